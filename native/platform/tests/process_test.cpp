// The per-user base folder, from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kshell/kshell.hpp"

namespace {

// Puts the variables back as they were.
class EnvGuard {
 public:
  // Records the value each name has now, so the guard has to be built before the test first
  // changes the environment.
  explicit EnvGuard(std::vector<std::string> names) : names_(std::move(names)) {
    for (auto& n : names_) {
      const char* v = std::getenv(n.c_str());
      // An unset variable is kept as nullopt, apart from one set to an empty string. The text is
      // copied because a later setenv may invalidate what getenv returned.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  // Runs on an early return too; a variable that was unset is removed again, not left behind as an
  // empty string.
  ~EnvGuard() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i])
        ::setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
      else
        ::unsetenv(names_[i].c_str());
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

// The order is LOCALAPPDATA, XDG_DATA_HOME, then HOME with /.local/share appended. With "x/rel"
// and an empty HOME no candidate is left, so the result is nullopt.
TEST(LocalAppData, FallsBackThroughTheEnvironment) {
  EnvGuard guard({"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"});
  struct Case {
    const char* local;
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/l", "/x", "/h", "/l"},
      {nullptr, "/x", "/h", "/x"},
      {nullptr, nullptr, "/h", "/h/.local/share"},
      {"", "/x", "/h", "/x"},     // empty counts as unset
      {"rel", "/x", "/h", "/x"},  // relative counts as unset
      {"", "", "/h", "/h/.local/share"},
      {nullptr, "x/rel", "", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (auto& c : cases) {
    // A null pointer unsets the variable while "" sets it to empty, so the table can test both.
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    set("LOCALAPPDATA", c.local);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    auto got = kshell::local_app_data_base();
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.expected)
        << (c.local ? c.local : "-") << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}
