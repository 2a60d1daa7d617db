// "path": the application folders and lexical path operations.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "kshell/plugins.hpp"
#include "json_args.hpp"

namespace kshell::plugins {

namespace {

using detail::PluginError;

// "." and ".." resolved without touching the disk; a relative path stays
// relative (leading ".." kept), an empty one becomes ".".
std::string normalize(const std::string& path) {
  // Decides both the leading slash of the result and what happens to a ".." that has nothing left
  // to cancel.
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    // Cuts out the text up to the next slash or the end. After the last part i becomes size() + 1,
    // which ends the loop.
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    i = j + 1;
    // Doubled and trailing slashes give empty parts, so "a//b/./" comes out as "a/b".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the part before it unless that is itself a kept "..": "a/../../b" becomes
      // "../b". At the root there is nothing above, so "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // Reached with nothing left, as for "a/..", where the parts cancel out.
  return out.empty() ? "." : out;
}

// An absolute part discards everything gathered before it: {"a", "/b", "../c"} gives "/b/../c",
// then "/c". No parts, or only empty ones, give ".".
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    // Must come before the look at p[0]; an empty part also adds no slash.
    if (p.empty()) continue;
    if (p[0] == '/' || out.empty())
      out = p;
    else
      out += "/" + p;
  }
  return normalize(out);
}

// One element that is not a string rejects the whole list; an empty array is accepted.
std::vector<std::string> string_list(const Invoke& call, const std::string& op, const std::string& key) {
  const json& v = detail::required_arg(call, op, key);
  if (!v.is_array()) detail::invalid_arg(op, key, "invalid type: " + detail::describe(v) + ", expected a sequence");
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string())
      detail::invalid_arg(op, key, "invalid type: " + detail::describe(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The last component of a path, ignoring trailing slashes; empty for "/", "." and "..".
std::string last_component(const std::string& path) {
  // Stripping stops at one character so that "/" survives; the text after its slash is then empty.
  // "a/b//" gives "b".
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return name == "." || name == ".." ? std::string() : name;
}

// The operations work on the text of paths, and no branch checks that a path exists. Only
// `resolve` reads the process's working folder.
class PathPlugin final : public Plugin {
 public:
  std::string name() const override { return "path"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { dispatch(app, op, call); });
  }

 private:
  static void dispatch(App& app, const std::string& op, Invoke& call) {
    if (op == "resolve_directory") {
      std::string name = detail::required_string(call, op, "directory");
      static const std::pair<const char*, BaseDir> kDirs[] = {
          {"AppConfig", BaseDir::Config}, {"AppData", BaseDir::Data}, {"AppLocalData", BaseDir::LocalData},
          {"AppCache", BaseDir::Cache},   {"AppLog", BaseDir::Log},
      };
      // Points into the static table, which the loop binds by reference, so it stays valid after
      // the loop.
      const BaseDir* dir = nullptr;
      for (const auto& [n, d] : kDirs)
        if (name == n) dir = &d;
      // This call must not return, because dir is dereferenced right after it.
      if (!dir)
        detail::invalid_arg(op, "directory",
                            "unknown variant `" + name +
                                "`, expected one of `AppConfig`, `AppData`, `AppLocalData`, `AppCache`, `AppLog`");
      std::string base = app.base_dir(*dir).string();
      auto sub = detail::optional_string(call, op, "path");
      // A missing or empty "path" yields the folder itself; both branches end in normalize.
      detail::answer(call, sub && !sub->empty() ? join({base, *sub}) : normalize(base));
    } else if (op == "join") {
      detail::answer(call, join(string_list(call, op, "paths")));
    } else if (op == "resolve") {
      // With a null buffer getcwd allocates the result, hence the free once it is copied. If it
      // fails, "/" stands in, so the answer is still absolute.
      char* cwd = ::getcwd(nullptr, 0);
      std::vector<std::string> parts{cwd ? cwd : "/"};
      std::free(cwd);
      for (auto& p : string_list(call, op, "paths")) parts.push_back(std::move(p));
      detail::answer(call, join(parts));
    } else if (op == "normalize") {
      detail::answer(call, normalize(detail::required_string(call, op, "path")));
    } else if (op == "is_absolute") {
      std::string p = detail::required_string(call, op, "path");
      detail::answer(call, !p.empty() && p[0] == '/');
    } else if (op == "dirname") {
      std::string p = normalize(detail::required_string(call, op, "path"));
      // After normalizing, an empty last component means "/", "." or a path ending in "..", such
      // as "../..".
      if (p == "/" || last_component(p).empty()) throw PluginError("Path does not have a parent");
      auto slash = p.rfind('/');
      // "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
      detail::answer(call, slash == std::string::npos ? std::string(".")
                           : slash == 0               ? std::string("/")
                                                      : p.substr(0, slash));
    } else if (op == "basename") {
      std::string name = last_component(detail::required_string(call, op, "path"));
      if (name.empty()) throw PluginError("Path does not have a basename");
      auto ext = detail::optional_string(call, op, "ext");
      // The suffix is compared as plain text, dot included: "a.txt" with ".txt" gives "a", with
      // "txt" gives "a.". A name equal to the suffix is kept whole, so the answer is never empty.
      if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
        name.resize(name.size() - ext->size());
      detail::answer(call, name);
    } else if (op == "extname") {
      std::string name = last_component(detail::required_string(call, op, "path"));
      auto dot = name.rfind('.');
      // A leading dot marks a hidden file, not an extension, and a final dot has nothing after it:
      // ".profile" and "a." both fail, while "a.tar.gz" gives "gz".
      if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        throw PluginError("Path does not have an extension");
      detail::answer(call, name.substr(dot + 1));
    } else {
      detail::unknown_operation("path", op);
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> path() { return std::make_unique<PathPlugin>(); }

}  // namespace kshell::plugins
