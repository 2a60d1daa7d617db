#include "host/handover.hpp"

#include <filesystem>

#include "kshell/kshell.hpp"

namespace kestrelon {

namespace {
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

bool is_world_file_arg(const std::string& arg) {
  if (arg.empty() || arg[0] == '-') return false;
  return ends_with(arg, ".kestrel") || ends_with(arg, ".kestrel.json");
}

std::optional<std::string> pending_file_from_args(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (is_world_file_arg(args[i])) return args[i];
  return std::nullopt;
}

void store_pending_file(PendingFile& pending, const std::vector<std::string>& args) {
  auto path = pending_file_from_args(args);
  if (!path) return;
  std::lock_guard lock(pending.mutex);
  pending.path = std::move(*path);
}

std::string absolute_against(const std::string& path, const std::string& cwd) {
  std::filesystem::path p(path);
  if (p.is_absolute() || cwd.empty()) return path;
  return (std::filesystem::path(cwd) / p).lexically_normal().string();
}

void on_second_instance(kshell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  if (auto path = pending_file_from_args(args)) {
    // The running instance has its own working folder: a relative path is
    // only meaningful against the second launch's.
    std::string absolute = absolute_against(*path, cwd);
    // The page opens it through the file system plugin, so it joins the scope.
    if (std::filesystem::path(absolute).is_absolute()) app.fs_scope().add(absolute);
    try {
      app.emit("open-kestrel-file", absolute);
    } catch (...) {
    }
  }
  if (auto* w = app.window("main")) {
    try {
      w->set_focus();
    } catch (...) {
    }
  }
}

}  // namespace kestrelon
