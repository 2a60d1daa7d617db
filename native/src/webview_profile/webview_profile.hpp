#pragma once
// Guards the web view's profile: one process owns it at a time (the lock),
// and a run that did not end normally (the marker left behind) has its
// profile deleted at the next start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon {

struct ProfileGuard {
  bool holds_lock = false;
  int lock_fd = -1;  // kept open for the life of the process, never closed
};

// The application identifier, read once from the built-in configuration text.
const std::string& app_identifier();
// Same, from a given text (fatal stop when unreadable or without identifier).
std::string identifier_from_config(std::string_view text);

// The per-user profile folder: the local application-data base joined with the identifier.
std::optional<std::filesystem::path> profile_folder();
std::filesystem::path running_marker_path(const std::filesystem::path& base);

// Never fails.
ProfileGuard guard_webview_profile();
void clear_running_marker();

}  // namespace kestrelon
