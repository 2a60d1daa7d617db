/*
 * Application folders are joined here from the user's folders and the identifier, and scope
 * patterns that start with a folder variable are made into real paths. The two functions meet only
 * through the callback given to expand_base_dirs, which decides the folder for each kind; neither
 * touches the disk.
 */
#include "base_dir.hpp"

#include <cstring>
#include <utility>

namespace fs = std::filesystem;

namespace kshell::detail {

fs::path base_dir(BaseDir dir, const std::string& identifier, const UserFolders& folders) {
  switch (dir) {
    case BaseDir::Config:
      return folders.config / identifier;
    case BaseDir::Data:
      return folders.data / identifier;
    case BaseDir::LocalData:
      return folders.local_data.value_or(folders.data) / identifier;
    case BaseDir::Cache:
      return folders.cache / identifier;
    case BaseDir::Log:
      return folders.data / identifier / "logs";
    case BaseDir::State:
      return folders.state / identifier;
  }
  // Reached only by a value that is none of the enumerators; the path is then empty.
  return {};
}

std::vector<std::string> expand_base_dirs(std::vector<std::string> patterns,
                                          const std::function<fs::path(BaseDir)>& folder_of) {
  static const std::pair<const char*, BaseDir> vars[] = {{"$APPCONFIG", BaseDir::Config},
                                                         {"$APPLOCALDATA", BaseDir::LocalData},
                                                         {"$APPDATA", BaseDir::Data},
                                                         {"$APPCACHE", BaseDir::Cache},
                                                         {"$APPLOG", BaseDir::Log}};
  for (auto& p : patterns)
    for (auto& [name, dir] : vars)
      if (p.rfind(name, 0) == 0) {
        // Only the variable's own length is cut, so "$APPDATA/x" keeps "/x" behind the folder.
        p = folder_of(dir).string() + p.substr(std::strlen(name));
        // One replacement a pattern: the folder's own text is not searched for variables again.
        break;
      }
  return patterns;
}

}  // namespace kshell::detail
