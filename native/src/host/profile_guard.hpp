#pragma once
// Guards the web view's profile: one process owns it at a time (the lock),
// and a run that did not end normally (the marker left behind) has its
// profile deleted at the next start. The guard works in the folder named
// after the application identifier under the local application-data base.
#include <filesystem>
#include <string>

namespace kestrelon {

struct ProfileGuard {
  bool holds_lock = false;
  int lock_fd = -1;  // kept open for the life of the process, never closed
};

// The marker in the profile folder under this base folder.
std::filesystem::path running_marker_path(const std::filesystem::path& base, const std::string& identifier);

// Never fails.
ProfileGuard guard_webview_profile(const std::string& identifier);
void clear_running_marker(const std::string& identifier);

}  // namespace kestrelon
