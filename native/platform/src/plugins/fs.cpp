// "fs": whole-file reads and writes, folders and removal, within the
// file-system scope. Every whole-file write replaces the file atomically.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "fileio.hpp"

namespace kshell::plugins {

namespace {

using detail::PluginError;

class FsPlugin final : public Plugin {
 public:
  std::string name() const override { return "fs"; }

  // The autosave copy and the preferences are written into the data folder
  // all the time: what a killed run left there goes at the next start.
  void initialize(App& app) override { detail::remove_stale_temporaries(app.base_dir(BaseDir::Data)); }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { dispatch(app, op, call); });
  }

  // A write's body carries the file's whole content: at most a gibibyte,
  // fifty times a world of 300,000 words with twenty snapshots. A read's
  // carries a path and its options.
  std::size_t body_limit(const std::string& op) const override {
    if (op == "write_text_file" || op == "write_file") return std::size_t{1} << 30;
    if (op == "read_text_file" || op == "read_file") return 64 * 1024;
    return 0;
  }

 private:
  // A path argument once the scope allows it: as the messages name it
  // (lexically normalised) and as the system is given it (links resolved, so
  // what was checked is what is used).
  struct Scoped {
    std::string shown;
    std::string real;
  };

  static Scoped scoped_path(App& app, const Invoke& call, const std::string& op) {
    std::string given = detail::required_string(call, op, "path");
    auto normal = normalize_absolute(given);
    auto real = normal ? (op == "remove" ? app.fs_scope().permit_removal(*normal) : app.fs_scope().permit(*normal))
                       : std::nullopt;
    if (!real) throw PluginError(FsScope::forbidden(given));
    return {*normal, *real};
  }

  static void dispatch(App& app, const std::string& op, Invoke& call) {
    if (op == "exists") {
      auto path = scoped_path(app, call, op);
      struct stat st {};
      detail::answer(call, ::stat(path.real.c_str(), &st) == 0);
    } else if (op == "read_text_file" || op == "read_file") {
      auto path = scoped_path(app, call, op);
      int fd = -1;
      int err = detail::open_for_reading(path.real, fd);
      if (!err) {
        err = call.responder->resolve_file(fd, op == "read_text_file");
        ::close(fd);
      }
      if (err) throw PluginError(detail::os_failure("failed to open file at path: ", path.shown, err));
    } else if (op == "write_text_file") {
      auto path = scoped_path(app, call, op);
      // The text as a string, or as its UTF-8 bytes (the road for large
      // payloads sends it so), mended like any text of a call.
      const json& given = detail::required_arg(call, op, "text");
      if (given.is_binary()) {
        const auto& bytes = given.get_binary();
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (detail::is_well_formed_utf8(text))
          write(path, text);
        else
          write(path, detail::sanitize_utf8(text));
      } else {
        write(path, detail::required_string(call, op, "text"));
      }
      detail::answer(call, nullptr);
    } else if (op == "write_file") {
      auto path = scoped_path(app, call, op);
      const json& data = detail::required_arg(call, op, "data");
      if (data.is_binary())
        write(path, {reinterpret_cast<const char*>(data.get_binary().data()), data.get_binary().size()});
      else
        write(path, bytes_from_json(data, op));
      detail::answer(call, nullptr);
    } else if (op == "mkdir") {
      auto path = scoped_path(app, call, op);
      bool recursive = detail::optional_bool(call, op, "recursive", false);
      make_folder(path, recursive);
      detail::answer(call, nullptr);
    } else if (op == "remove") {
      auto path = scoped_path(app, call, op);
      bool recursive = detail::optional_bool(call, op, "recursive", false);
      remove(path, recursive);
      detail::answer(call, nullptr);
    } else if (op == "read_dir") {
      auto path = scoped_path(app, call, op);
      detail::answer(call, list_folder(path));
    } else {
      detail::unknown_operation("fs", op);
    }
  }

  static void write(const Scoped& path, std::string_view bytes) {
    if (int err = detail::write_file_atomic(path.real, bytes))
      throw PluginError(detail::os_failure("failed to write file at path: ", path.shown, err));
  }

  static void make_folder(const Scoped& path, bool recursive) {
    if (!recursive) {
      if (::mkdir(path.real.c_str(), 0777) != 0)
        throw PluginError(detail::os_failure("failed to create directory at path: ", path.shown, errno));
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.real, ec);
    if (!ec && !std::filesystem::is_directory(path.real, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw PluginError(detail::os_failure("failed to create directory at path: ", path.shown, ec.value()));
  }

  // The entry itself goes: a link is removed, not what it leads to.
  static void remove(const Scoped& path, bool recursive) {
    const char* real = path.real.c_str();
    struct stat st {};
    if (::lstat(real, &st) != 0) throw PluginError(detail::os_failure("failed to remove path: ", path.shown, errno));
    if (S_ISDIR(st.st_mode)) {
      if (recursive) {
        // remove_all never follows symbolic links inside the folder.
        std::error_code ec;
        std::filesystem::remove_all(path.real, ec);
        if (ec) throw PluginError(detail::os_failure("failed to remove path: ", path.shown, ec.value()));
      } else if (::rmdir(real) != 0) {
        throw PluginError(detail::os_failure("failed to remove path: ", path.shown, errno));
      }
    } else if (::unlink(real) != 0) {
      throw PluginError(detail::os_failure("failed to remove path: ", path.shown, errno));
    }
  }

  static json list_folder(const Scoped& path) {
    DIR* dir = ::opendir(path.real.c_str());
    if (!dir) throw PluginError(detail::os_failure("failed to read directory at path: ", path.shown, errno));
    json entries = json::array();
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat lst {
      }, st{};
      std::string full = path.real == "/" ? "/" + name : path.real + "/" + name;
      bool is_link = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
      bool known = ::stat(full.c_str(), &st) == 0;
      entries.push_back({{"name", detail::sanitize_utf8(name)},
                         {"isDirectory", known && S_ISDIR(st.st_mode)},
                         {"isFile", known && S_ISREG(st.st_mode)},
                         {"isSymlink", is_link}});
    }
    ::closedir(dir);
    return entries;
  }

  static std::string bytes_from_json(const json& v, const std::string& op) {
    if (!v.is_array())
      detail::invalid_arg(op, "data", "invalid type: " + detail::describe(v) + ", expected a sequence");
    std::string out;
    out.reserve(v.size());
    for (const auto& n : v) {
      if (n.is_number_unsigned() || n.is_number_integer()) {
        auto value = n.get<std::int64_t>();
        if (value >= 0 && value <= 255) {
          out += static_cast<char>(value);
          continue;
        }
        detail::invalid_arg(op, "data", "invalid value: " + detail::describe(n) + ", expected u8");
      }
      detail::invalid_arg(op, "data", "invalid type: " + detail::describe(n) + ", expected u8");
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }

}  // namespace kshell::plugins
