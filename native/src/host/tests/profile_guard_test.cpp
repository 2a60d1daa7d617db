// The web view profile guard, in a temporary LOCALAPPDATA.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/app_context.hpp"
#include "host/profile_guard.hpp"
#include "kshell/kshell.hpp"

namespace fs = std::filesystem;

namespace {

// Each test gets an empty base folder, named after the process id, with LOCALAPPDATA pointing at
// it, so that the guard works on dir_ and not on the user's own data. The lock descriptors stay
// open in fds_ until release_all or TearDown, which lets a test play a run that is still going and
// then its end.
class ProfileGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("kestrelon-guard-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    const char* old = std::getenv("LOCALAPPDATA");
    // saved_ stays empty when the variable was not set, so TearDown can tell unsetting it from
    // restoring an empty value.
    if (old) saved_ = old;
    ::setenv("LOCALAPPDATA", base_.c_str(), 1);
    dir_ = base_ / "dev.qorv.kestrelon";
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    saved_ ? (void)::setenv("LOCALAPPDATA", saved_->c_str(), 1) : (void)::unsetenv("LOCALAPPDATA");
    fs::remove_all(base_);
  }
  kestrelon::ProfileGuard guard() {
    auto g = kestrelon::guard_webview_profile(kestrelon::app_identifier());
    // Any descriptor is kept, whatever holds_lock says; a negative one means there is nothing to
    // close.
    if (g.lock_fd >= 0) fds_.push_back(g.lock_fd);
    return g;
  }
  void make_profile() {
    fs::create_directories(dir_ / "EBWebView" / "data");
    std::ofstream(dir_ / "EBWebView" / "data" / "cookies") << "x";
  }
  void release_all() {
    for (int fd : fds_) ::close(fd);
    // Without this TearDown would close the same numbers again, and by then they could belong to
    // other files.
    fds_.clear();
  }

  fs::path base_, dir_;
  std::optional<std::string> saved_;
  std::vector<int> fds_;
};

TEST_F(ProfileGuardTest, FirstStartCreatesLockAndMarker) {
  auto g = guard();
  EXPECT_TRUE(g.holds_lock);
  EXPECT_TRUE(fs::exists(dir_ / ".lock"));
  ASSERT_TRUE(fs::exists(dir_ / ".running"));
  EXPECT_EQ(fs::file_size(dir_ / ".running"), 0u);
  EXPECT_EQ(kestrelon::running_marker_path(base_, kestrelon::app_identifier()), dir_ / ".running");
}

TEST_F(ProfileGuardTest, ProfileDeletedOnlyAfterAnUncleanEnd) {
  // Last run ended normally: the profile stays.
  make_profile();
  EXPECT_TRUE(guard().holds_lock);
  EXPECT_TRUE(fs::exists(dir_ / "EBWebView" / "data" / "cookies"));
  // A normal end removes the marker while the lock is still held; release_all comes after it.
  kestrelon::clear_running_marker(kestrelon::app_identifier());
  EXPECT_FALSE(fs::exists(dir_ / ".running"));
  release_all();

  // A crash leaves the marker: the next start deletes the profile.
  std::ofstream(dir_ / ".running") << "left over";
  EXPECT_TRUE(guard().holds_lock);
  EXPECT_FALSE(fs::exists(dir_ / "EBWebView"));
  // The marker held nine bytes before this start, so a size of 0 shows that it was rewritten and
  // not just left there.
  EXPECT_EQ(fs::file_size(dir_ / ".running"), 0u) << "the marker is written again, empty";
  release_all();

  // Marker without a profile: nothing to delete, marker rewritten.
  EXPECT_TRUE(guard().holds_lock);
  EXPECT_TRUE(fs::exists(dir_ / ".running"));
}

TEST_F(ProfileGuardTest, ASecondProcessTouchesNothing) {
  EXPECT_TRUE(guard().holds_lock);
  // Made after the first guard, so the second one finds both a marker and a profile, the state in
  // which the test above loses its profile. Only the held lock makes the difference. Both calls
  // come from one process, so a lock owned by the process, such as a POSIX record lock, would not
  // refuse the second.
  make_profile();
  auto second = guard();
  EXPECT_FALSE(second.holds_lock);
  EXPECT_TRUE(fs::exists(dir_ / "EBWebView" / "data" / "cookies")) << "the marker exists, yet the profile stays";
}

TEST_F(ProfileGuardTest, LockContentIsKeptAndLinksAreNotFollowed) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / ".lock") << "from elsewhere";
  fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "precious") << "keep";
  fs::create_directory_symlink(outside, dir_ / "EBWebView");
  // The marker sends the guard down the path that deletes the profile, here a link to a folder
  // outside.
  std::ofstream(dir_ / ".running");

  EXPECT_TRUE(guard().holds_lock);
  // symlink_status looks at the link itself. A plain exists would follow it, and would also report
  // false for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "EBWebView")));
  EXPECT_TRUE(fs::exists(outside / "precious"));
  std::ifstream in(dir_ / ".lock");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "from elsewhere");
}

TEST_F(ProfileGuardTest, NoUsableBaseFolderDoesNothing) {
  ::setenv("LOCALAPPDATA", "relative/path", 1);
  ::setenv("XDG_DATA_HOME", "also-relative", 1);
  const char* home = std::getenv("HOME");
  // Copied, because changing the environment may invalidate the pointer from getenv; afterwards
  // `home` is only tested for null.
  std::string saved_home = home ? home : "";
  ::unsetenv("HOME");
  auto g = guard();
  EXPECT_FALSE(g.holds_lock);
  // A relative base, if it were accepted, would create folders under the current directory.
  EXPECT_FALSE(fs::exists("relative"));
  kestrelon::clear_running_marker(kestrelon::app_identifier());  // nothing to do, nothing thrown
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
