/*
 * Joins the per-user application-data base with the identifier from the built-in configuration,
 * and uses that folder to decide at start-up whether the stored web view profile can be kept.
 * guard_webview_profile takes the lock first, so only its holder checks the marker, deletes the
 * profile and writes a new marker. clear_running_marker has to run at a normal exit, or the next
 * guarded start deletes the profile.
 */
#include "webview_profile/webview_profile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "kshell/kshell.hpp"
#include "lib/app_context.hpp"

namespace fs = std::filesystem;

namespace kestrelon {

std::string identifier_from_config(std::string_view text) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line tests for.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) kshell::fatal("the built-in configuration file is unreadable");
  if (!doc.is_object() || !doc.contains("identifier") || !doc["identifier"].is_string())
    kshell::fatal("the built-in configuration file has no identifier");
  return doc["identifier"].get<std::string>();
}

const std::string& app_identifier() {
  static const std::string id = identifier_from_config(config_text);
  return id;
}

fs::path running_marker_path(const fs::path& base) { return base / app_identifier() / ".running"; }

std::optional<fs::path> profile_folder() {
  auto base = kshell::local_app_data_base();
  if (!base) return std::nullopt;
  return *base / app_identifier();
}

ProfileGuard guard_webview_profile() {
  ProfileGuard result;
  auto base = kshell::local_app_data_base();
  if (!base) return result;
  const fs::path dir = *base / app_identifier();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return result;

  int fd = ::open((dir / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return result;
  // LOCK_NB makes a second instance return at once with holds_lock false instead of waiting.
  // Closing the descriptor would release a held lock, so it is handed to the caller.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return result;
  }

  if (fs::symlink_status(dir / ".running", ec).type() != fs::file_type::not_found && !ec) {
    // remove_all removes a symbolic link itself, never what it points to.
    const fs::path profile = dir / "EBWebView";
    if (fs::symlink_status(profile, ec).type() != fs::file_type::not_found) fs::remove_all(profile, ec);
  }
  fs::create_directories(dir, ec);
  { std::ofstream marker(dir / ".running", std::ios::trunc | std::ios::binary); }

  result.holds_lock = true;
  result.lock_fd = fd;
  return result;
}

void clear_running_marker() {
  auto base = kshell::local_app_data_base();
  if (!base) return;
  std::error_code ec;
  fs::remove(running_marker_path(*base), ec);
}

}  // namespace kestrelon
