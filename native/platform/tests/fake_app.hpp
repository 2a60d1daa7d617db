#pragma once
// A small application for plugin tests: real folders under a temporary root,
// a real file-system scope, and a queue standing in for the main loop.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "kshell/kshell.hpp"

namespace kshell_test {

using kshell::json;
namespace fs = std::filesystem;

// How a child process ended (its exit status, -1 after a signal), and what it
// wrote into the pipe whose ends are `pipe_ends` (standard error, say) until
// then.
struct Ended {
  int status = -1;
  std::string output;
};
inline Ended wait_for_child(pid_t pid, const int pipe_ends[2]) {
  ::close(pipe_ends[1]);
  Ended out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buf, sizeof buf)) > 0;) out.output.append(buf, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A fresh folder, removed again at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kshell-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str(const std::string& sub = "") const { return sub.empty() ? path_.string() : (path_ / sub).string(); }

 private:
  fs::path path_;
};

struct Answer : kshell::Responder {
  std::optional<std::string> value;  // JSON text
  std::optional<std::string> error;
  int calls = 0;
  void resolve_json(std::string text) override {
    value = std::move(text);
    ++calls;
  }
  void reject(std::string text) override {
    error = std::move(text);
    ++calls;
  }
  // A text or bytes answer is kept as such, and as the JSON the
  // script-message road would carry.
  void resolve_text(std::string t) override {
    text = t;
    Responder::resolve_text(std::move(t));
  }
  void resolve_bytes(std::vector<std::uint8_t> b) override {
    bytes = b;
    Responder::resolve_bytes(std::move(b));
  }
  std::optional<std::string> text;
  std::optional<std::vector<std::uint8_t>> bytes;
  json json_value() const { return json::parse(value.value()); }
  bool done() const { return calls > 0; }
};

// A window that records what is done to it.
class FakeWindow : public kshell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  void set_focus() override { ++focused; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return true; }
  bool is_visible() const override { return !destroyed; }
  bool is_focused() const override { return focused > 0; }
  std::string title() const override { return "Kestrelon"; }
  int scale_factor() const override { return 1; }
  std::optional<std::pair<int, int>> inner_size() const override {
    if (destroyed) return std::nullopt;
    return std::make_pair(800, 600);
  }
  void destroy() override { destroyed = true; }
  void hold_close(bool) override {}

  int focused = 0;
  bool destroyed = false;

 private:
  std::string label_;
};

class FakeApp : public kshell::App {
 public:
  // The application folders lie under root/<kind>; the scope allows the data
  // folder and refuses its "secret" folder, as the real configuration does
  // with the application folders and the web view's profile.
  explicit FakeApp(const fs::path& root, std::vector<std::string> allow = {}, std::vector<std::string> deny = {},
                   std::vector<std::string> urls = {"mailto:*", "tel:*", "http://*", "https://*"})
      : root_(root), scope_(std::move(allow), std::move(deny)), urls_(std::move(urls)) {
    context_.product_name = "Kestrelon";
    context_.version = "1.9.0";
    context_.identifier = "dev.example.kshelltest";
  }

  kshell::Context& mutable_context() { return context_; }
  const kshell::Context& context() const override { return context_; }
  kshell::Window* window(const std::string& label) override {
    for (auto& w : windows_)
      if (w->label() == label) return w.get();
    return nullptr;
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (auto& w : windows_) labels.push_back(w->label());
    return labels;
  }
  FakeWindow& add_window(const std::string& label) {
    return *windows_.emplace_back(std::make_unique<FakeWindow>(label));
  }
  void emit(const std::string& event, const json& payload) override { events.emplace_back(event, payload); }
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }
  fs::path base_dir(kshell::BaseDir dir) const override {
    switch (dir) {
      case kshell::BaseDir::Config:
        return root_ / "config";
      case kshell::BaseDir::Data:
        return root_ / "data";
      case kshell::BaseDir::LocalData:
        return root_ / "local";
      case kshell::BaseDir::Cache:
        return root_ / "cache";
      case kshell::BaseDir::Log:
        return root_ / "log";
      case kshell::BaseDir::State:
        return root_ / "state";
    }
    return root_;
  }
  kshell::FsScope& fs_scope() override { return scope_; }
  const kshell::UrlScope& url_scope() const override { return urls_; }
  void add_plugin(std::unique_ptr<kshell::Plugin> p) override { plugins_.push_back(std::move(p)); }
  kshell::Plugin* plugin(const std::string& name) override {
    for (auto& p : plugins_)
      if (p->name() == name) return p.get();
    return nullptr;
  }
  void exit(int code) override { exit_code = code; }
  void restart() override { restarted = true; }
  const std::vector<std::string>& args() const override { return args_; }
  std::vector<std::string> set_spell_checking(const std::vector<std::string>& languages) override {
    spell_languages = languages;
    return languages;
  }
  void set_spell_words(const std::vector<std::string>& words) override { spell_words = words; }
  std::vector<std::string> spell_languages;
  std::vector<std::string> spell_words;
  void set_args(std::vector<std::string> a) { args_ = std::move(a); }
  // Managed state, as the builder gives it to the real application.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    states_[std::type_index(typeid(T))] = std::move(state);
  }

  // Runs posted work on this thread until done() holds. The time limit only
  // keeps a broken test from hanging; no test depends on it.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_until(lock, until, [&] { return !queue_.empty(); })) return false;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
    return true;
  }

  std::vector<std::pair<std::string, json>> events;
  bool restarted = false;
  int exit_code = -1;

 private:
  fs::path root_;
  kshell::Context context_;
  kshell::FsScope scope_;
  kshell::UrlScope urls_;
  std::vector<std::unique_ptr<kshell::Plugin>> plugins_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  std::vector<std::string> args_ = {"/usr/bin/kestrelon"};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Calls one plugin operation and gives its answer (possibly still pending).
inline std::shared_ptr<Answer> call(kshell::Plugin& plugin, kshell::App& app, const std::string& op,
                                    json args = json::object()) {
  auto answer = std::make_shared<Answer>();
  kshell::Invoke invoke;
  invoke.command = "plugin:" + plugin.name() + "|" + op;
  invoke.args = std::move(args);
  invoke.window_label = "main";
  invoke.responder = answer;
  plugin.handle(app, op, invoke);
  return answer;
}

inline std::string read_all(const fs::path& p) {
  std::string out;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline void write_all(const fs::path& p, const std::string& bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace kshell_test
