#pragma once
// The application's per-user folders and the scope variables that name them,
// computed from the user's folders as the desktop gives them (the toolkit
// reads those from the environment; see app_gtk.cpp).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kshell/kshell.hpp"

namespace kshell::detail {

// The user's folders the application's folders lie in.
struct UserFolders {
  std::filesystem::path config;  // $XDG_CONFIG_HOME, ~/.config
  std::filesystem::path data;    // $XDG_DATA_HOME, ~/.local/share
  std::filesystem::path cache;   // $XDG_CACHE_HOME, ~/.cache
  std::filesystem::path state;   // $XDG_STATE_HOME, ~/.local/state
  // Where the local application data lies when the environment says so
  // (local_app_data_base()); otherwise in `data`.
  std::optional<std::filesystem::path> local_data;
};

// The application's folder of this kind: the user's folder and the
// application's identifier (logs in the data folder's "logs").
std::filesystem::path base_dir(BaseDir dir, const std::string& identifier, const UserFolders& folders);

// The scope's patterns with a leading $APPCONFIG, $APPLOCALDATA, $APPDATA,
// $APPCACHE or $APPLOG replaced by the folder `folder_of` gives for it;
// other patterns as they are.
std::vector<std::string> expand_base_dirs(std::vector<std::string> patterns,
                                          const std::function<std::filesystem::path(BaseDir)>& folder_of);

}  // namespace kshell::detail
