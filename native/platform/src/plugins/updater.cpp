// "updater": finds, downloads, verifies and installs a new version of the
// program. Settings come from the "updater" plugin entry of the context:
// {"endpoints": [url templates], "pubkey": base64 of a minisign public-key
// file}. An endpoint answers 204 (no update) or a JSON release:
// {"version", "notes", "pub_date", "url", "signature"} or the same with
// "platforms": {"linux-x86_64": {"url", "signature"}}; "signature" is the
// base64 of a minisign signature file of the download, which is the new
// executable itself. Nothing that does not verify against the built-in key is
// installed (the signature check is minisign.cpp's, the transfers are
// download.cpp's). The signature's trusted comment names the version and the
// target the release was signed for ("version:1.10.0 target:linux-x86_64"):
// an old build, however genuinely signed, cannot be offered as a new one.
// Network work runs on worker threads; calls are answered on the main thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "plugins/download.hpp"
#include "fileio.hpp"
#include "plugins/minisign.hpp"
#include "plugins/updater.hpp"

namespace kshell::detail::updater {

namespace {

// Carries an update from an endpoint's answer to a replaced executable in two stages that share
// one State. check() asks the endpoints in order and records a newer release as the offer; the
// download and install operations work on that offer, so they are refused until a check has made
// one. Each stage does its transfers on a worker thread with copies of what it needs, then posts a
// closure back, and only such closures and dispatch() touch the offer, the downloaded bytes and
// the busy flag. Ending the plugin sets the cancel flag and joins the workers.
constexpr std::size_t kMaxManifest = 1024 * 1024;
// Handed to http_get as the limit for the executable. The whole body stays in memory, because it
// must pass the signature checks before a byte of it is written to the target.
constexpr std::size_t kMaxDownload = 512ull * 1024 * 1024;

// An empty pre means a full release, which ranks above every pre-release with the same three core
// numbers.
struct Version {
  std::uint64_t core[3] = {0, 0, 0};
  std::vector<std::string> pre;
};

std::optional<Version> parse_version(std::string s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.erase(0, 1);
  // Build metadata is cut before the dash is looked for, since it may hold a dash itself:
  // "1.0.0+a-b" is a full release, not a pre-release.
  if (auto plus = s.find('+'); plus != std::string::npos) s.resize(plus);
  std::string pre;
  if (auto dash = s.find('-'); dash != std::string::npos) {
    pre = s.substr(dash + 1);
    s.resize(dash);
    if (pre.empty()) return std::nullopt;
  }
  Version v;
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = s.find('.', pos);
    std::string part = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Eighteen digits always fit in 64 bits, so the stoull below cannot throw out of range; the
    // digit test also keeps out signs and spaces, which stoull would accept.
    if (part.empty() || part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    v.core[i] = std::stoull(part);
    if (i < 2) {
      if (end == std::string::npos) return std::nullopt;
      pos = end + 1;
    } else if (end != std::string::npos) {
      return std::nullopt;
    }
  }
  size_t i = 0;
  // The bound is <= so that a trailing dot is caught: for "rc." the second pass starts at 3, the
  // length, finds an empty identifier and rejects the version. Without a trailing dot, i ends one
  // past the length and the loop stops.
  while (!pre.empty() && i <= pre.size()) {
    size_t end = pre.find('.', i);
    if (end == std::string::npos) end = pre.size();
    if (end == i) return std::nullopt;
    v.pre.push_back(pre.substr(i, end - i));
    i = end + 1;
  }
  return v;
}

// True for an empty string too, but parse_version never stores an empty identifier.
bool numeric(const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

std::optional<int> compare_versions(const std::string& a, const std::string& b) {
  auto x = parse_version(a), y = parse_version(b);
  if (!x || !y) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (x->core[i] != y->core[i]) return x->core[i] < y->core[i] ? -1 : 1;
  // With equal cores, the side without a pre-release part is the newer: 1.10.0 ranks above
  // 1.10.0-rc.2. Two full releases are equal here, whatever their build metadata was.
  if (x->pre.empty() || y->pre.empty()) return x->pre.empty() == y->pre.empty() ? 0 : (x->pre.empty() ? 1 : -1);
  for (size_t i = 0; i < x->pre.size() && i < y->pre.size(); ++i) {
    const auto &p = x->pre[i], &q = y->pre[i];
    if (p == q) continue;
    bool np = numeric(p), nq = numeric(q);
    if (np && nq) {
      // Digit strings are ordered by length first and as text only when equally long, so "9" comes
      // before "10" and no identifier is too long to compare.
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      return p < q ? -1 : 1;
    }
    // A numeric identifier ranks below one with letters: 1.0.0-2 is older than 1.0.0-beta.
    if (np != nq) return np ? -1 : 1;
    return p < q ? -1 : 1;
  }
  // All shared identifiers are equal, so the longer list is the newer: "rc" is older than "rc.1".
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

std::string fill_endpoint(std::string url, const std::string& target, const std::string& arch,
                          const std::string& version) {
  auto replace_all = [&url](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text; otherwise a value containing its own placeholder
    // would be expanded forever.
    for (size_t pos = url.find(from); pos != std::string::npos; pos = url.find(from, pos + to.size()))
      url.replace(pos, from.size(), to);
  };
  replace_all("{{target}}", target);
  replace_all("{{arch}}", arch);
  replace_all("{{current_version}}", version);
  return url;
}

std::optional<std::string> refuse_signed_for(std::string_view trusted_comment, const std::string& offered,
                                             const std::string& running, const std::string& platform) {
  // Fields other than these two are ignored, and a repeated field keeps its last value. Doubled
  // blanks only produce empty fields, which match neither prefix.
  std::optional<std::string> version, target;
  size_t i = 0;
  while (i < trusted_comment.size()) {
    size_t end = trusted_comment.find_first_of(" \t", i);
    if (end == std::string_view::npos) end = trusted_comment.size();
    std::string_view field = trusted_comment.substr(i, end - i);
    if (field.starts_with("version:"))
      version = std::string(field.substr(8));
    else if (field.starts_with("target:"))
      target = std::string(field.substr(7));
    i = end + 1;
  }
  if (!version || !target || version->empty() || target->empty())
    return "the update's signature does not name the version and target it was made for";
  if (*target != platform) return "the update's signature is for " + *target + ", not for " + platform;
  // An unparsable version compares as nothing, which is also unequal to 0, so it is refused here.
  // The comparison is by meaning, not text: a signed "v1.10.0" matches an offered "1.10.0".
  if (compare_versions(*version, offered) != 0)
    return "the update's signature is for version " + *version + ", not for the offered " + offered;
  // Repeats the test of parse_release on the signed version rather than the server's claim. With
  // 1.9.2 running, a signed 1.10.0 passes, while 1.9.2 itself is refused.
  auto order = compare_versions(*version, running);
  if (!order || *order <= 0)
    return "the update's signed version " + *version + " is not newer than the running " + running;
  return std::nullopt;
}

std::string target_name() { return "linux"; }

// Fixed when the program is built, not read from the machine: a 32-bit x86 build asks for i686
// even on a 64-bit processor. Joined to target_name() it must equal both the key under "platforms"
// and the signed target.
std::string arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

namespace {

struct Release {
  std::string version;
  std::optional<std::string> notes, date;
  std::string url;
  std::string signature;  // the signature file's text
};

struct Settings {
  std::vector<std::string> endpoints;
  std::string public_key;  // the key file's text
};

// Endpoints that are not strings are skipped, and at least one must remain. Each key is tested
// with contains() first because operator[] on a const json object must not be given a missing key.
// Only the base64 of the public key is checked here; its content is first used by verify_minisign.
Settings read_settings(const App& app) {
  const json& plugins = app.context().plugins;
  if (!plugins.is_object() || !plugins.contains("updater") || !plugins["updater"].is_object())
    throw PluginError("the updater is not configured");
  const json& u = plugins["updater"];
  Settings s;
  if (u.contains("endpoints") && u["endpoints"].is_array())
    for (const auto& e : u["endpoints"])
      if (e.is_string()) s.endpoints.push_back(e.get<std::string>());
  if (s.endpoints.empty()) throw PluginError("the updater has no endpoint");
  auto key =
      u.contains("pubkey") && u["pubkey"].is_string() ? base64_decode(u["pubkey"].get<std::string>()) : std::nullopt;
  if (!key) throw PluginError("the updater's public key is not valid");
  s.public_key = *key;
  return s;
}

// The release an endpoint offers, or nothing when it has nothing newer.
std::optional<Release> parse_release(const std::string& body, const std::string& current) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so fails the next test.
  json doc = json::parse(body, nullptr, false);
  if (!doc.is_object()) throw PluginError("the update server's answer is not a JSON object");
  if (!doc.contains("version") || !doc["version"].is_string())
    throw PluginError("the update server's answer has no version");
  Release r;
  r.version = doc["version"].get<std::string>();
  auto order = compare_versions(r.version, current);
  if (!order) throw PluginError("the update server's version is not a version: " + r.version);
  // Decided before the download fields are looked at, so an answer naming the current version
  // without any url counts as "no update" rather than as an error.
  if (*order <= 0) return std::nullopt;
  if (doc.contains("notes") && doc["notes"].is_string()) r.notes = doc["notes"].get<std::string>();
  if (doc.contains("pub_date") && doc["pub_date"].is_string()) r.date = doc["pub_date"].get<std::string>();
  // Once "platforms" is present it alone counts: a top-level url is not used as a fallback when
  // this platform is not listed.
  const json* where = &doc;
  const std::string platform = target_name() + "-" + arch_name();
  if (doc.contains("platforms")) {
    if (!doc["platforms"].is_object() || !doc["platforms"].contains(platform))
      throw PluginError("the update has no download for " + platform);
    where = &doc["platforms"][platform];
  }
  if (!where->is_object() || !where->contains("url") || !(*where)["url"].is_string() || !where->contains("signature") ||
      !(*where)["signature"].is_string())
    throw PluginError("the update has no download for " + platform);
  r.url = (*where)["url"].get<std::string>();
  auto sig = base64_decode((*where)["signature"].get<std::string>());
  if (!sig) throw PluginError("the update's signature is not valid base64");
  r.signature = *sig;
  return r;
}

std::filesystem::path running_executable() {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || exe.empty()) throw PluginError("cannot find the running program");
  // After an earlier install in this run the old file is gone.
  const std::string deleted = " (deleted)";
  // Linux appends this mark to the link's text when the file has been replaced, so "/opt/app
  // (deleted)" becomes "/opt/app", where the new executable now lies.
  if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

// Held by shared_ptr in the plugin, the workers and their posted closures, so a closure that runs
// late still finds it. Only cancel is atomic, because workers read it while the main thread sets
// it.
struct State {
  std::atomic<bool> cancel{false};
  // Main thread only:
  std::optional<Release> offered;
  std::shared_ptr<const std::string> downloaded;  // verified bytes of the offered release
  bool busy = false;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(std::filesystem::path target) : target_(std::move(target)) {
    if (!minisign_ready()) throw std::runtime_error("the signature library cannot be used");
  }
  ~UpdaterPlugin() override { stop(); }

  std::string name() const override { return "updater"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { dispatch(app, op, call); });
  }

  void on_exit(App&) override { stop(); }

 private:
  // Called from both on_exit and the destructor; the second call finds no workers left. The cancel
  // flag is never cleared, so work started afterwards hands its responder back unanswered. Holding
  // the mutex while joining cannot deadlock, as no worker takes it.
  void stop() {
    state_->cancel = true;
    std::lock_guard lock(workers_mutex_);
    for (auto& w : workers_)
      if (w.thread.joinable()) w.thread.join();
    workers_.clear();
  }

  // A worker never keeps a reference to its call's responder: whichever
  // reference goes last destroys it, and a responder answers the page (and
  // releases the web view's objects) on the main thread only. So each worker
  // moves its responder into the work it posts back.
  static void hand_back(App& app, ResponderPtr responder) {
    app.post([r = std::move(responder)] {});
  }

  // A finished worker is joined when the next one starts: until it is, its
  // thread keeps its stack, and a page that checks again and again would
  // pile them up.
  void start(std::function<void()> work) {
    std::lock_guard lock(workers_mutex_);
    std::erase_if(workers_, [](Worker& w) {
      if (!w.finished->load()) return false;
      w.thread.join();
      return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([work = std::move(work), finished] {
                                work();
                                // Set as the thread's last step, so the join in start() has next
                                // to nothing to wait for.
                                finished->store(true);
                              }),
                              finished});
  }

  static std::string agent(const App& app) {
    const auto& c = app.context();
    return (c.product_name.empty() ? std::string("kshell") : c.product_name) + "-updater/" + c.version;
  }

  void dispatch(App& app, const std::string& op, Invoke& call) {
    if (op == "check") return check(app, call);
    if (op != "download" && op != "install" && op != "download_and_install") detail::unknown_operation("updater", op);
    auto& s = *state_;
    if (s.busy) throw PluginError("an update is already in progress");
    if (!s.offered) throw PluginError("no update is available; check for one first");
    // "download" only fetches, "install" only writes bytes fetched earlier, and
    // "download_and_install" does both.
    const bool fetch = op != "install";
    const bool write = op != "download";
    if (!fetch && !s.downloaded) throw PluginError("the update has not been downloaded");
    std::filesystem::path target = target_;
    // The target and the settings are settled before busy is set, so an error thrown by either
    // leaves the plugin free for another try.
    if (write && target.empty()) target = running_executable();
    Settings settings = read_settings(app);

    s.busy = true;
    App* a = &app;
    auto state = state_;
    // The worker gets its own copies of the release and settings, and shares the earlier bytes
    // through their pointer. The lambda is mutable so that the responder can be moved out of it.
    // The App is a bare pointer, so workers must be joined before it goes.
    start([a, state, settings, release = *s.offered, have = s.downloaded, fetch, write, target,
           responder = call.responder, ua = agent(app), running = app.context().version]() mutable {
      std::string error;
      std::shared_ptr<const std::string> bytes = have;
      if (fetch) {
        auto progress = [a](std::uint64_t done, std::optional<std::uint64_t> total) {
          // Progress is posted because events are emitted from the main thread; total is null when
          // the size is not known.
          a->post([a, done, total] {
            a->emit("kestrelon://update-progress",
                    {{"downloaded", done}, {"total", total ? json(*total) : json(nullptr)}});
          });
        };
        HttpResult got = http_get(release.url, kMaxDownload, state->cancel, ua, progress);
        std::string vouched;
        if (!got.error.empty())
          error = got.error;
        else if (got.status != 200)
          error = "the update server answered status " + std::to_string(got.status);
        else if (auto bad = verify_minisign(settings.public_key, release.signature, got.body, &vouched))
          error = "the update's signature does not verify: " + *bad;
        else if (auto refused = refuse_signed_for(vouched, release.version, running, target_name() + "-" + arch_name()))
          error = *refused;
        else
          bytes = std::make_shared<const std::string>(std::move(got.body));
      }
      if (error.empty() && write) {
        if (int err = write_file_atomic(target, *bytes))
          error = os_failure("failed to install the update at path: ", target.string(), err);
      }
      if (state->cancel.load()) return hand_back(*a, std::move(responder));  // the application is ending
      a->post([state, responder = std::move(responder), error, bytes, write] {
        // Cleared before the error test, so a failed attempt can be repeated. A failure also
        // leaves the offer and any earlier download as they were.
        state->busy = false;
        if (!error.empty()) return responder->reject(error);
        // Bytes are kept only after a plain "download", for a later "install". Once written they
        // are released along with the offer, and another install needs a new check.
        state->downloaded = write ? nullptr : bytes;
        if (write) state->offered.reset();
        responder->resolve_json("null");
      });
    });
  }

  void check(App& app, Invoke& call) {
    Settings settings = read_settings(app);
    const std::string current = app.context().version;
    App* a = &app;
    auto state = state_;
    start([a, state, settings, current, responder = call.responder, ua = agent(app)]() mutable {
      std::optional<Release> found;
      std::string error;
      bool answered = false;
      // The first endpoint with a usable answer ends the search, and "no update" is such an
      // answer. If the first gives status 500 and the second 204, the page gets null; if the
      // second gives 404 instead, the call is rejected with that last error.
      for (const auto& tmpl : settings.endpoints) {
        std::string url = fill_endpoint(tmpl, target_name(), arch_name(), current);
        HttpResult got = http_get(url, kMaxManifest, state->cancel, ua);
        if (!got.error.empty()) {
          error = got.error;
          continue;
        }
        if (got.status == 204) {
          answered = true;
          break;
        }
        if (got.status < 200 || got.status >= 300) {
          error = "the update server answered status " + std::to_string(got.status);
          continue;
        }
        // Caught here so that a malformed answer only moves on to the next endpoint; an exception
        // leaving the thread's function would end the whole program.
        try {
          found = parse_release(got.body, current);
          answered = true;
          break;
        } catch (const std::exception& e) {
          error = e.what();
        }
      }
      if (state->cancel.load()) return hand_back(*a, std::move(responder));
      a->post([state, responder = std::move(responder), found, error, answered, current] {
        if (!answered) return responder->reject(error);
        if (!found) return responder->resolve_json("null");
        // While a download or install runs, the page is still told of the release but the stored
        // offer is left alone, since the closure that ends that work updates the same fields.
        if (!state->busy) {
          if (!state->offered || state->offered->url != found->url) state->downloaded = nullptr;
          state->offered = found;
        }
        json info = {{"version", found->version}, {"currentVersion", current}};
        if (found->notes) info["body"] = *found->notes;
        if (found->date) info["date"] = *found->date;
        // Invalid UTF-8 is replaced, as dump() would otherwise throw on it.
        responder->resolve_json(info.dump(-1, ' ', false, json::error_handler_t::replace));
      });
    });
  }

  // Empty means the running executable, which is looked up at each install.
  std::filesystem::path target_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  struct Worker {
    std::thread thread;
    // Shared with the thread, which needs an address that stays put while Worker entries move
    // within the vector.
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex workers_mutex_;
  std::vector<Worker> workers_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater(std::filesystem::path install_target) {
  return std::make_unique<UpdaterPlugin>(std::move(install_target));
}

}  // namespace kshell::detail::updater

namespace kshell::plugins {

std::unique_ptr<Plugin> updater() { return detail::updater::make_updater({}); }

}  // namespace kshell::plugins
