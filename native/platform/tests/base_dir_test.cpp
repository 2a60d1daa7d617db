// The application's folders from the user's folders, and the scope patterns
// that name them.
#include <gtest/gtest.h>

#include "base_dir.hpp"

namespace {

using kshell::BaseDir;
using kshell::detail::base_dir;
using kshell::detail::expand_base_dirs;
using kshell::detail::UserFolders;

// Checks how the application's folders are derived from a user's folders, and how scope patterns
// are expanded from the result. Both tests start from this constant, whose last member, the base
// for local data, is left empty. They set that base on a copy, so the shared value stays the same
// for the other test. The first test calls base_dir directly; the second wraps it in the callback
// through which expand_base_dirs learns where a folder lies.
const UserFolders kFolders{"/home/ana/.config", "/home/ana/.local/share", "/home/ana/.cache", "/home/ana/.local/state",
                           std::nullopt};

TEST(BaseDir, EachKindLiesInItsUserFolderUnderTheIdentifier) {
  UserFolders local = kFolders;
  local.local_data = "/srv/local";
  const struct {
    BaseDir dir;
    // A reference, so a row names either the constant or the copy with its own local base; both
    // outlive the loop.
    const UserFolders& folders;
    const char* path;
  } cases[] = {
      {BaseDir::Config, kFolders, "/home/ana/.config/dev.example.app"},
      {BaseDir::Data, kFolders, "/home/ana/.local/share/dev.example.app"},
      {BaseDir::Cache, kFolders, "/home/ana/.cache/dev.example.app"},
      {BaseDir::State, kFolders, "/home/ana/.local/state/dev.example.app"},
      {BaseDir::Log, kFolders, "/home/ana/.local/share/dev.example.app/logs"},
      // The local data lies with the data unless the environment names its own base.
      {BaseDir::LocalData, kFolders, "/home/ana/.local/share/dev.example.app"},
      {BaseDir::LocalData, local, "/srv/local/dev.example.app"},
      {BaseDir::Data, local, "/home/ana/.local/share/dev.example.app"},
      {BaseDir::Log, local, "/home/ana/.local/share/dev.example.app/logs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base_dir(c.dir, "dev.example.app", c.folders), c.path) << static_cast<int>(c.dir);
}

TEST(BaseDir, ScopePatternsNameTheFoldersByTheirLeadingVariable) {
  UserFolders folders = kFolders;
  folders.local_data = "/srv/local";
  // The expansion sees no user folders itself, so the identifier and the changed local base reach
  // it through this callback alone.
  auto folder_of = [&](BaseDir dir) { return base_dir(dir, "id", folders); };
  const std::vector<std::string> patterns = {
      "$APPCONFIG/settings.json",
      "$APPLOCALDATA/EBWebView/**",
      "$APPDATA/**",
      "$APPCACHE",
      "$APPLOG/*.log",
      "/home/ana/Books/**",
      "/x/$APPDATA/**",
      "",
  };
  EXPECT_EQ(expand_base_dirs(patterns, folder_of), (std::vector<std::string>{
                                                       "/home/ana/.config/id/settings.json",
                                                       "/srv/local/id/EBWebView/**",
                                                       "/home/ana/.local/share/id/**",
                                                       "/home/ana/.cache/id",
                                                       "/home/ana/.local/share/id/logs/*.log",
                                                       "/home/ana/Books/**",
                                                       "/x/$APPDATA/**",
                                                       "",
                                                   }));
}

}  // namespace
