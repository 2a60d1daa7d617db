// What the shell takes from and does to its own process: the per-user base
// folder from the environment, and the fatal stop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "kshell/kshell.hpp"

namespace kshell {

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

namespace {
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}
}  // namespace

std::optional<std::filesystem::path> local_app_data_base() {
  if (auto p = absolute_env("LOCALAPPDATA")) return p;
  if (auto p = absolute_env("XDG_DATA_HOME")) return p;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace kshell
