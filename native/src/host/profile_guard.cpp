/*
 * Takes a lock in the identifier's folder, and only as its holder looks for a leftover marker,
 * clears the profile and writes a marker for this run. A start that fails before it has the lock
 * gets a default guard and touches neither profile nor marker. The caller removes the marker at a
 * normal exit, if its guard holds the lock.
 */
#include "host/profile_guard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "kshell/kshell.hpp"

namespace fs = std::filesystem;

namespace kestrelon {

fs::path running_marker_path(const fs::path& base, const std::string& identifier) {
  return base / identifier / ".running";
}

ProfileGuard guard_webview_profile(const std::string& identifier) {
  ProfileGuard result;
  auto base = kshell::local_app_data_base();
  if (!base) return result;
  const fs::path dir = *base / identifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return result;

  // O_CLOEXEC keeps programs started from this process from inheriting the descriptor, which would
  // hold the lock after this process has ended.
  int fd = ::open((dir / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return result;
  // LOCK_NB makes a second process fail here at once instead of waiting for the first to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return result;
  }

  // The old marker stays in place during the deletion, so a start cut short here repeats it next
  // time.
  if (fs::symlink_status(dir / ".running", ec).type() != fs::file_type::not_found && !ec) {
    // remove_all removes a symbolic link itself, never what it points to.
    const fs::path profile = dir / kshell::kWebViewProfileFolder;
    if (fs::symlink_status(profile, ec).type() != fs::file_type::not_found) fs::remove_all(profile, ec);
  }
  fs::create_directories(dir, ec);
  { std::ofstream marker(dir / ".running", std::ios::trunc | std::ios::binary); }

  result.holds_lock = true;
  result.lock_fd = fd;
  return result;
}

void clear_running_marker(const std::string& identifier) {
  auto base = kshell::local_app_data_base();
  if (!base) return;
  std::error_code ec;
  fs::remove(running_marker_path(*base, identifier), ec);
}

}  // namespace kestrelon
