// How the shell serves the page's files, and hands events to the page.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_script.hpp"
#include "kshell/kshell.hpp"
#include "page_answer.hpp"

TEST(Assets, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-a1b2c3d4.js", "text/javascript"},
      {"/assets/index-a1b2c3d4.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/assets/lora-latin-400.woff", "font/woff"},
      {"/assets/lora-latin-400.woff2", "font/woff2"},
  };
  for (auto& [path, type] : cases) EXPECT_EQ(kshell::content_type_for(path), type) << path;
}

namespace {

// Three files of a page, and the hash of the HTML's one inline script.
class PageFiles : public kshell::AssetProvider {
 public:
  std::optional<std::vector<std::uint8_t>> get(const std::string& key) const override {
    for (const auto& [name, text] : files_)
      if (key == name) return std::vector<std::uint8_t>(text.begin(), text.end());
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> list() const override { return {}; }
  std::vector<std::string> script_hashes(const std::string& key) const override {
    return key == "/index.html" ? std::vector<std::string>{"'sha256-abc='"} : std::vector<std::string>{};
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_ = {
      {"/index.html", "<!doctype html>"}, {"/assets/app.js", "run()"}, {"/notes.txt", "plain"}};
};

}  // namespace

TEST(Assets, ThePageSchemeServesTheTableAndNothingElse) {
  const PageFiles files;
  const std::string csp = "default-src 'self'; script-src 'self'";
  const struct {
    const kshell::AssetProvider* assets;
    std::string path;
    int status;
    const char* type;
    const char* body;
    const char* policy;
  } cases[] = {
      // Only the HTML carries the policy, with its scripts' hashes.
      {&files, "/index.html", 200, "text/html", "<!doctype html>",
       "default-src 'self'; script-src 'self' 'sha256-abc='"},
      {&files, "/assets/app.js", 200, "text/javascript", "run()", ""},
      // A plain text found is found, though "not found" has its type too.
      {&files, "/notes.txt", 200, "text/plain", "plain", ""},
      {&files, "/missing.html", 404, "text/plain", "not found", ""},
      {&files, "/INDEX.html", 404, "text/plain", "not found", ""},
      // A request that is not for the program's own page, and a shell without a page.
      {&files, "", 404, "text/plain", "not found", ""},
      {nullptr, "/index.html", 404, "text/plain", "not found", ""},
  };
  for (const auto& c : cases) {
    auto answer = kshell::detail::page_answer(c.assets, csp, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.type, c.type) << c.path;
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), c.body) << c.path;
    EXPECT_EQ(answer.policy, c.policy) << c.path;
  }
}

TEST(Assets, AnEventReachesThePageAsTheNameAndPayloadGiven) {
  const struct {
    std::string event;
    kshell::json payload;
    kshell::json read;  // what the page's _emit is handed
  } cases[] = {
      {"kestrelon://close-requested", nullptr, nullptr},
      {"a \"quoted\" </script> name", {{"paths", {"/a b/ç.kestrel"}}}, {{"paths", {"/a b/ç.kestrel"}}}},
      // A text that is not UTF-8 (a file name on disk) is mended, not refused.
      {"open", {{"path", "/x/\xff.kestrel"}}, {{"path", "/x/\xef\xbf\xbd.kestrel"}}},
  };
  const std::string head = "window.__KESTRELON__&&window.__KESTRELON__._emit(";
  for (const auto& c : cases) {
    const std::string script = kshell::event_script(c.event, c.payload);
    ASSERT_EQ(script.rfind(head, 0), 0u) << script;
    ASSERT_EQ(script.back(), ')') << script;
    const std::string arguments = script.substr(head.size(), script.size() - head.size() - 1);
    EXPECT_EQ(kshell::json::parse("[" + arguments + "]"), kshell::json::array({c.event, c.read})) << script;
  }
}
