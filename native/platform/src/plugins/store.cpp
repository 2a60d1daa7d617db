// "store": key-value stores kept as JSON files. All handles on one file share
// one in-memory store; saving replaces the file atomically. A damaged file is
// moved aside as a backup and the store starts empty.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "fileio.hpp"

namespace kshell::plugins {

namespace {

using detail::PluginError;

struct Store {
  std::string path;  // lexically normalised; checked against the scope at every use of the file
  json data = json::object();
};

// The store's file as the system is given it, while the scope allows it.
std::string scoped(App& app, const std::string& path) {
  auto real = app.fs_scope().permit(path);
  if (!real) throw PluginError(FsScope::forbidden(path));
  return *real;
}

// Fills the store from its file: a missing file gives an empty store, a file
// that is not a JSON object (or nests too deep to be read) is kept aside
// under a new name and the store starts empty. Any other failure (the file
// cannot be read, the backup cannot be made) is an error and leaves the
// store as it was.
void read_store_file(App& app, Store& store) {
  const std::string real = scoped(app, store.path);
  std::string text;
  int err = detail::read_file(real, text);
  if (err == ENOENT) {
    store.data = json::object();
    return;
  }
  if (err) throw PluginError(detail::os_failure("failed to load store at path: ", store.path, err));
  json parsed = detail::parse_json_text(detail::drop_bom(text));
  if (parsed.is_object()) {
    store.data = std::move(parsed);
    return;
  }
  // Moving the file aside is a rename: both names must be within the scope.
  auto source = app.fs_scope().permit_removal(store.path);
  if (!source) throw PluginError(FsScope::forbidden(store.path));
  std::string backup = store.path + ".damaged";
  struct stat st {};
  for (int n = 1; ::lstat(scoped(app, backup).c_str(), &st) == 0; ++n)
    backup = store.path + ".damaged-" + std::to_string(n);
  if (std::rename(source->c_str(), scoped(app, backup).c_str()) != 0)
    throw PluginError(detail::os_failure("failed to keep the damaged store aside at path: ", backup, errno));
  store.data = json::object();
}

class StorePlugin final : public Plugin {
 public:
  std::string name() const override { return "store"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { dispatch(app, op, call); });
  }

 private:
  std::map<std::string, std::shared_ptr<Store>> by_path_;
  std::map<std::uint64_t, std::shared_ptr<Store>> by_rid_;
  std::uint64_t next_rid_ = 1;

  // A relative name lies in the application data folder and must stay there;
  // either way the file must be within the file-system scope (checked again
  // whenever the file is used).
  static std::string resolve(App& app, const std::string& given) {
    std::optional<std::string> normal;
    if (!given.empty() && given[0] == '/') {
      normal = normalize_absolute(given);
    } else if (auto folder = normalize_absolute(app.base_dir(BaseDir::Data).string())) {
      normal = normalize_absolute(*folder + "/" + given);
      if (given.empty() || !normal || normal->size() <= folder->size() + 1 ||
          normal->compare(0, folder->size() + 1, *folder + "/") != 0)
        normal.reset();
    }
    if (!normal || !app.fs_scope().allows(*normal)) throw PluginError(FsScope::forbidden(given));
    return *normal;
  }

  std::uint64_t new_handle(std::shared_ptr<Store> store) {
    std::uint64_t rid = next_rid_++;
    by_rid_[rid] = std::move(store);
    return rid;
  }

  Store& store_of(const Invoke& call, const std::string& op) {
    std::uint64_t rid = detail::required_u64(call, op, "rid");
    auto it = by_rid_.find(rid);
    if (it == by_rid_.end()) throw PluginError("no store is loaded under the handle " + std::to_string(rid));
    return *it->second;
  }

  void dispatch(App& app, const std::string& op, Invoke& call) {
    if (op == "load") {
      std::string path = resolve(app, detail::required_string(call, op, "path"));
      auto it = by_path_.find(path);
      if (it == by_path_.end()) {
        auto store = std::make_shared<Store>();
        store->path = path;
        read_store_file(app, *store);
        it = by_path_.emplace(path, std::move(store)).first;
      }
      detail::answer(call, new_handle(it->second));
    } else if (op == "get_store") {
      std::string path = resolve(app, detail::required_string(call, op, "path"));
      auto it = by_path_.find(path);
      if (it == by_path_.end()) return detail::answer(call, nullptr);
      detail::answer(call, new_handle(it->second));
    } else if (op == "get") {
      Store& s = store_of(call, op);
      std::string key = detail::required_string(call, op, "key");
      auto it = s.data.find(key);
      if (it == s.data.end()) return detail::answer(call, json::array({nullptr, false}));
      detail::answer(call, json::array({*it, true}));
    } else if (op == "set") {
      Store& s = store_of(call, op);
      std::string key = detail::required_string(call, op, "key");
      s.data[key] = detail::required_arg(call, op, "value");
      detail::answer(call, nullptr);
    } else if (op == "has") {
      Store& s = store_of(call, op);
      detail::answer(call, s.data.contains(detail::required_string(call, op, "key")));
    } else if (op == "delete") {
      Store& s = store_of(call, op);
      detail::answer(call, s.data.erase(detail::required_string(call, op, "key")) > 0);
    } else if (op == "clear" || op == "reset") {
      store_of(call, op).data = json::object();
      detail::answer(call, nullptr);
    } else if (op == "keys" || op == "values" || op == "entries") {
      Store& s = store_of(call, op);
      json out = json::array();
      for (auto& [k, v] : s.data.items()) {
        if (op == "keys")
          out.push_back(k);
        else if (op == "values")
          out.push_back(v);
        else
          out.push_back(json::array({k, v}));
      }
      detail::answer(call, out);
    } else if (op == "length") {
      detail::answer(call, store_of(call, op).data.size());
    } else if (op == "reload") {
      read_store_file(app, store_of(call, op));
      detail::answer(call, nullptr);
    } else if (op == "save") {
      Store& s = store_of(call, op);
      std::string text = s.data.dump(2, ' ', false, json::error_handler_t::replace);
      std::string real = scoped(app, s.path);
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(real).parent_path(), ec);
      if (int err = detail::write_file_atomic(real, text))
        throw PluginError(detail::os_failure("failed to save store at path: ", s.path, err));
      detail::answer(call, nullptr);
    } else {
      detail::unknown_operation("store", op);
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> store() { return std::make_unique<StorePlugin>(); }

}  // namespace kshell::plugins
