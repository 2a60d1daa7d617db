// The launcher as it is started: the real executable, handing over to a
// running instance over the real socket, and becoming the window program when
// it cannot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_app.hpp"
#include "host/app_context.hpp"
#include "kshell/plugins.hpp"
#include "plugins/single_instance.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

namespace si = kshell::detail::single_instance;

const fs::path kLauncher = KESTRELON_LAUNCHER;
const fs::path kWindowProgram = KESTRELON_WINDOW_PROGRAM;

// The toolkit's libraries, by the start of their names.
bool toolkit_library(const std::string& name) {
  for (const char* prefix : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libglib", "libgobject", "libgio",
                             "libsoup", "libcairo", "libpango", "libX11", "libwayland"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The libraries an executable names itself (its DT_NEEDED entries).
std::vector<std::string> needed_libraries(const fs::path& executable) {
  auto r = host_test::run_process("readelf -d '" + executable.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  const std::string mark = "Shared library: [";
  for (size_t at = r.out.find(mark); at != std::string::npos; at = r.out.find(mark, at)) {
    at += mark.size();
    names.push_back(r.out.substr(at, r.out.find(']', at) - at));
  }
  return names;
}

struct LauncherFixture : ::testing::Test {
  kshell_test::TempDir home;
  fs::path runtime = home.path() / "runtime";
  fs::path books = home.path() / "books";
  std::string identifier = kestrelon::app_identifier();
  std::optional<std::string> runtime_before;

  // This process meets the launches in the test's runtime folder too.
  void SetUp() override {
    fs::create_directories(runtime);
    fs::create_directories(books);
    ::chmod(runtime.c_str(), 0700);
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) runtime_before = v;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    if (runtime_before)
      ::setenv("XDG_RUNTIME_DIR", runtime_before->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  fs::path socket_path() const { return si::file_names(runtime.string(), identifier)->second; }
  fs::path lock_path() const { return si::file_names(runtime.string(), identifier)->first; }

  // Runs `program` with these arguments after it in the books folder, with a
  // home and a runtime folder of the test's own and no display.
  kshell_test::Ended launch(const fs::path& program, std::vector<std::string> args) const {
    std::vector<std::string> env = {"HOME=" + home.str(),
                                    "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                    "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                                    "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
                                    "PATH=/usr/bin:/bin"};
    args.insert(args.begin(), program.string());
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(err[1], 2);
      if (::chdir(books.c_str()) != 0) ::_exit(120);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      for (auto& e : env) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(121);
    }
    return kshell_test::wait_for_child(pid, err);
  }
};

// A listener on the instances' socket that, for each peer, reads what the
// peer's process has mapped and whether the message came whole, and
// acknowledges it unless told to drop it.
struct Peer {
  std::string maps;
  std::optional<si::Message> message;
};
class Listener {
 public:
  Listener(const fs::path& socket_path, std::function<bool(int)> acknowledge) : acknowledge_(std::move(acknowledge)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path.c_str());
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
  }
  ~Listener() { ::close(fd_); }
  bool bound() const { return bound_; }

  // Serves `count` peers, one after the other.
  void serve(int count) {
    thread_ = std::thread([this, count] {
      for (int i = 0; i < count; ++i) {
        int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        Peer seen;
        seen.maps = host_test::slurp("/proc/" + std::to_string(cred.pid) + "/maps");
        unsigned char header[4];
        if (::recv(peer, header, 4, MSG_WAITALL) == 4) {
          std::string body((size_t(header[0]) << 24) | (size_t(header[1]) << 16) | (size_t(header[2]) << 8) | header[3],
                           '\0');
          if (::recv(peer, body.data(), body.size(), MSG_WAITALL) == static_cast<ssize_t>(body.size()))
            seen.message = si::decode_message(body);
        }
        if (acknowledge_(i)) [[maybe_unused]]
          ssize_t n = ::send(peer, "\1", 1, MSG_NOSIGNAL);
        ::close(peer);
        peers.push_back(std::move(seen));
      }
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Peer> peers;

 private:
  std::function<bool(int)> acknowledge_;
  int fd_ = -1;
  bool bound_ = false;
  std::thread thread_;
};

bool maps_webkit(const std::string& maps) { return maps.find("libwebkit2gtk") != std::string::npos; }

}  // namespace

TEST(Launcher, NamesNoLibraryOfTheToolkitWhileTheWindowProgramDoes) {
  const auto launcher = needed_libraries(kLauncher);
  ASSERT_FALSE(launcher.empty());
  for (const auto& name : launcher) EXPECT_FALSE(toolkit_library(name)) << kLauncher << " needs " << name;
  // The check itself catches the toolkit where it is.
  const auto window = needed_libraries(kWindowProgram);
  EXPECT_TRUE(std::any_of(window.begin(), window.end(), toolkit_library));
}

TEST_F(LauncherFixture, HandsOverToTheRunningInstanceWithoutLoadingTheToolkit) {
  Listener listener(socket_path(), [](int) { return true; });
  ASSERT_TRUE(listener.bound());
  listener.serve(1);
  kshell_test::Ended second = launch(kLauncher, {"--flag", "Saga.kestrel", "ação ✓"});
  listener.join();
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output, "");
  ASSERT_EQ(listener.peers.size(), 1u);
  const Peer& peer = listener.peers[0];
  EXPECT_NE(peer.maps.find(kLauncher.string() + "\n"), std::string::npos) << "the launcher itself was the peer";
  EXPECT_FALSE(maps_webkit(peer.maps)) << peer.maps;
  ASSERT_TRUE(peer.message);
  EXPECT_EQ(peer.message->args, (std::vector<std::string>{kLauncher.string(), "--flag", "Saga.kestrel", "ação ✓"}));
  EXPECT_EQ(peer.message->cwd, books.string());
}

// The running instance is the real plugin, and the launcher runs alone: with
// no window program to become, it can only have handed over itself.
TEST_F(LauncherFixture, ALauncherWithoutItsWindowProgramHandsOverToTheRealPlugin) {
  const fs::path alone = home.path() / "bin" / "kestrelon";
  fs::create_directories(alone.parent_path());
  fs::copy_file(kLauncher, alone);

  kshell_test::FakeApp first(home.path() / "first");
  first.mutable_context().identifier = identifier;
  std::vector<si::Message> received;
  auto plugin = kshell::plugins::single_instance([&](kshell::App&, std::vector<std::string> args, std::string cwd) {
    received.push_back({std::move(args), std::move(cwd)});
  });
  plugin->initialize(first);

  kshell_test::Ended second = launch(alone, {"Saga.kestrel"});
  EXPECT_EQ(second.status, 0) << second.output;
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{alone.string(), "Saga.kestrel"}));
  EXPECT_EQ(received[0].cwd, books.string());
  plugin->on_exit(first);

  // Nothing listens now: the launcher has to start the window program, and
  // says so when there is none.
  kshell_test::Ended third = launch(alone, {"Saga.kestrel"});
  EXPECT_EQ(third.status, 1);
  EXPECT_NE(third.output.find("Kestrelon cannot start its window program"), std::string::npos) << third.output;
}

TEST_F(LauncherFixture, WithNoInstanceOrAStaleSocketTheWindowProgramStarts) {
  // A socket left by a killed instance: a file, with nobody listening.
  {
    Listener stale(socket_path(), [](int) { return true; });
  }
  for (bool stale_socket : {true, false}) {
    SCOPED_TRACE(stale_socket ? "stale socket" : "no socket");
    if (!stale_socket) fs::remove(socket_path());
    ASSERT_EQ(fs::exists(fs::symlink_status(socket_path())), stale_socket);
    // The window program takes the lock and listens, then finds no display.
    kshell_test::Ended first = launch(kLauncher, {"Saga.kestrel"});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.output.find("cannot open a display"), std::string::npos) << first.output;
    EXPECT_TRUE(fs::exists(home.path() / "data" / identifier / ".instance.lock")) << "the window program ran";
    fs::remove(home.path() / "data" / identifier / ".instance.lock");
  }
}

// An instance that dropped the launcher's message gets it again from the
// window program, whose plugin, finding the lock held, hands over itself.
TEST_F(LauncherFixture, AMessageTheInstanceDroppedGoesAgainThroughTheWindowProgram) {
  int lock = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  Listener listener(socket_path(), [](int peer) { return peer == 1; });
  ASSERT_TRUE(listener.bound());
  listener.serve(2);
  kshell_test::Ended second = launch(kLauncher, {"Saga.kestrel"});
  listener.join();
  ::close(lock);
  EXPECT_EQ(second.status, 0) << second.output;
  ASSERT_EQ(listener.peers.size(), 2u);
  EXPECT_FALSE(maps_webkit(listener.peers[0].maps)) << "the launcher came first";
  EXPECT_TRUE(maps_webkit(listener.peers[1].maps)) << "then the window program";
  for (const Peer& peer : listener.peers) {
    ASSERT_TRUE(peer.message);
    EXPECT_EQ(peer.message->args, (std::vector<std::string>{kLauncher.string(), "Saga.kestrel"}));
  }
}
