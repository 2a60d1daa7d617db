// The hand-over between two real processes over the real socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <thread>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"
#include "plugins/single_instance.hpp"

using namespace kshell_test;
namespace si = kshell::detail::single_instance;

namespace {

struct Received {
  std::vector<std::string> args;
  std::string cwd;
};

struct SingleInstanceFixture : ::testing::Test {
  TempDir runtime;
  TempDir root;
  std::vector<Received> received;

  void SetUp() override {
    ::chmod(runtime.str().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
  }
  std::unique_ptr<kshell::Plugin> make_plugin() {
    return kshell::plugins::single_instance([this](kshell::App&, std::vector<std::string> args, std::string cwd) {
      received.push_back({std::move(args), std::move(cwd)});
    });
  }
  std::string socket_path() { return si::file_names(runtime.str(), "dev.example.kshelltest")->second; }

  struct Launch {
    int status = -1;  // the exit status; 7 when it started as a normal instance
    std::string stderr_text;
  };

  // What a launch in a child process said on its standard error (the pipe's
  // read end), and how it ended.
  Launch finished(pid_t pid, const int err[2]) {
    Ended ended = wait_for_child(pid, err);
    return {ended.status, std::move(ended.output)};
  }

  // A launch in a child process, its standard error read; status 7 when
  // `start` returned (the launch went on to start as a normal instance).
  Launch in_child(const std::function<void()>& start) {
    int err[2];
    if (::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      start();
      ::_exit(7);
    }
    return finished(pid, err);
  }

  // A second launch of the program.
  Launch launch(std::vector<std::string> args, const std::string& cwd, si::Deadlines deadlines = {}) {
    return in_child([&] {
      if (::chdir(cwd.c_str()) != 0) ::_exit(5);
      FakeApp second(root.path());
      second.set_args(std::move(args));
      auto plugin = si::make_plugin([](kshell::App&, std::vector<std::string>, std::string) {}, deadlines);
      plugin->initialize(second);
    });
  }
  int second_launch(std::vector<std::string> args, const std::string& cwd) {
    return launch(std::move(args), cwd).status;
  }
  // A launcher's hand-over.
  Launch early_launch(const std::vector<std::string>& args, si::Deadlines deadlines) {
    return in_child([&] { si::hand_over_early("dev.example.kshelltest", "Kestrelon", args, deadlines); });
  }
};

std::string current_folder_of_this_process() {
  char* cwd = ::getcwd(nullptr, 0);
  std::string out = cwd ? cwd : "";
  std::free(cwd);
  return out;
}

int connect_to(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends a framed message; true when the running instance acknowledged it.
bool send_framed(int fd, std::uint32_t declared, const std::string& body) {
  unsigned char h[4] = {static_cast<unsigned char>(declared >> 24), static_cast<unsigned char>(declared >> 16),
                        static_cast<unsigned char>(declared >> 8), static_cast<unsigned char>(declared)};
  if (::send(fd, h, 4, MSG_NOSIGNAL) != 4) return false;
  if (!body.empty()) ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  char ack = 0;
  return ::recv(fd, &ack, 1, 0) == 1;
}

}  // namespace

TEST_F(SingleInstanceFixture, ASecondLaunchHandsOverAndExitsZero) {
  FakeApp first(root.path());
  auto plugin = make_plugin();
  plugin->initialize(first);
  struct stat st {};
  ASSERT_EQ(::stat(socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string cwd = root.str();
  EXPECT_EQ(second_launch({"/usr/bin/kestrelon", "--flag", "Mundos/Saga.kestrel", "ação ✓"}, cwd), 0);
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args,
            (std::vector<std::string>{"/usr/bin/kestrelon", "--flag", "Mundos/Saga.kestrel", "ação ✓"}));
  EXPECT_EQ(received[0].cwd, cwd);

  EXPECT_EQ(second_launch({"/usr/bin/kestrelon"}, "/"), 0);
  ASSERT_TRUE(first.pump_until([&] { return received.size() == 2; }));
  EXPECT_EQ(received[1].cwd, "/");

  plugin->on_exit(first);
  EXPECT_NE(::stat(socket_path().c_str(), &st), 0) << "the socket goes away at exit";
}

TEST_F(SingleInstanceFixture, RecoversFromACrashedInstance) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t crashed = ::fork();
  if (crashed == 0) {
    FakeApp doomed(root.path());
    auto plugin = kshell::plugins::single_instance([](kshell::App&, std::vector<std::string>, std::string) {});
    plugin->initialize(doomed);
    [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(crashed, SIGKILL);
  ::waitpid(crashed, nullptr, 0);
  ASSERT_TRUE(fs::exists(socket_path())) << "the crash leaves the socket behind";

  FakeApp next(root.path());
  auto plugin = make_plugin();
  plugin->initialize(next);  // takes the lock, replaces the stale socket
  EXPECT_EQ(second_launch({"/usr/bin/kestrelon", "World.kestrel"}, root.str()), 0);
  ASSERT_TRUE(next.pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args.at(1), "World.kestrel");
}

TEST_F(SingleInstanceFixture, OversizedAndMalformedMessagesAreDropped) {
  FakeApp first(root.path());
  auto plugin = make_plugin();
  plugin->initialize(first);

  int fd = connect_to(socket_path());
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(send_framed(fd, si::kMaxMessage + 1, "")) << "refused on the declared size alone";
  ::close(fd);

  for (std::string junk :
       {std::string("not json"), std::string("{\"args\":[1],\"cwd\":\"/\"}"), std::string("{\"args\":[]}")}) {
    fd = connect_to(socket_path());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(send_framed(fd, junk.size(), junk)) << junk;
    ::close(fd);
  }

  std::string good = si::encode_message({"/usr/bin/kestrelon", "ok.kestrel"}, "/");
  fd = connect_to(socket_path());
  EXPECT_TRUE(send_framed(fd, good.size(), good));
  ::close(fd);
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u) << "only the well-formed message arrives";
  EXPECT_EQ(received[0].args.at(1), "ok.kestrel");
}

TEST_F(SingleInstanceFixture, PeersOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  FakeApp first(root.path());
  auto plugin = make_plugin();
  plugin->initialize(first);
  // Let another user reach the socket at all; the peer check must still refuse it.
  ::chmod(runtime.str().c_str(), 0755);
  ::chmod(socket_path().c_str(), 0777);

  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
    int fd = connect_to(socket_path());
    if (fd < 0) ::_exit(3);
    std::string msg = si::encode_message({"/usr/bin/kestrelon", "intruder.kestrel"}, "/");
    ::_exit(send_framed(fd, msg.size(), msg) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's message was not acknowledged";

  std::string good = si::encode_message({"/usr/bin/kestrelon", "mine.kestrel"}, "/");
  int fd = connect_to(socket_path());
  EXPECT_TRUE(send_framed(fd, good.size(), good));
  ::close(fd);
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.at(1), "mine.kestrel");
}

// While someone holds the lock a launch never starts on its own: when
// nobody takes its arguments in time it says so and fails.
TEST_F(SingleInstanceFixture, ALaunchThatCannotHandOverFailsInsteadOfStarting) {
  // The lock is held but nobody listens (a hung holder).
  auto names = si::file_names(runtime.str(), "dev.example.kshelltest");
  int lock = ::open(names->first.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const si::Deadlines quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
  Launch a = launch({"/usr/bin/kestrelon", "Saga.kestrel"}, "/", quick);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.stderr_text,
            "Kestrelon is already running, but it did not take this launch's arguments in time. Try again.\n");

  // Someone listens but never answers.
  int wedged = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, names->second.c_str());
  ASSERT_EQ(::bind(wedged, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(wedged, 16), 0);
  EXPECT_EQ(launch({"/usr/bin/kestrelon"}, "/", quick).status, 1);

  // Arguments too long for any hand-over.
  Launch huge = launch({"/usr/bin/kestrelon", std::string(si::kMaxMessage, 'x')}, "/", quick);
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.stderr_text.find("too long"), std::string::npos) << huge.stderr_text;
  ::close(wedged);
  ::close(lock);
}

// Same-user peers that stall, or send one byte at a time, hold nobody up: a
// real second launch hands over beside them, and each of them is dropped once
// its time for the whole message is up.
TEST_F(SingleInstanceFixture, StallingPeersDoNotBlockTheHandOver) {
  FakeApp first(root.path());
  auto plugin = make_plugin();
  plugin->initialize(first);

  int silent = connect_to(socket_path());
  ASSERT_GE(silent, 0);
  const unsigned char half_header[2] = {0, 0};
  ASSERT_EQ(::send(silent, half_header, 2, MSG_NOSIGNAL), 2);

  // A trickling peer: its message would take a minute at this pace.
  const std::string message = si::encode_message({"/usr/bin/kestrelon", "trickle.kestrel"}, "/");
  int trickle = connect_to(socket_path());
  ASSERT_GE(trickle, 0);
  std::atomic<bool> trickle_cut{false};
  std::thread trickler([&] {
    std::string framed = {char(0), char(0), char(0), static_cast<char>(message.size())};
    framed += message;
    for (char c : framed) {
      if (::send(trickle, &c, 1, MSG_NOSIGNAL) != 1) {
        trickle_cut = true;
        return;
      }
      pollfd p{trickle, POLLIN, 0};
      if (::poll(&p, 1, 1000) > 0) {  // the instance closed it (nothing else comes on this socket)
        trickle_cut = true;
        return;
      }
    }
  });

  EXPECT_EQ(second_launch({"/usr/bin/kestrelon", "Saga.kestrel"}, root.str()), 0);
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args.at(1), "Saga.kestrel");

  // The silent peer is closed by the instance (its read sees the end).
  pollfd p{silent, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 60000), 1);
  char byte;
  EXPECT_LE(::recv(silent, &byte, 1, 0), 0);
  trickler.join();
  EXPECT_TRUE(trickle_cut) << "the trickling peer was cut off";
  ::close(silent);
  ::close(trickle);

  first.pump_until([] { return false; }, std::chrono::seconds(0));
  ASSERT_EQ(received.size(), 1u) << "nothing arrived from the stalling peers";
}

TEST(SingleInstanceNames, FoldersAndNames) {
  TempDir open_dir, data;
  ::chmod(open_dir.str().c_str(), 0755);
  ::setenv("XDG_RUNTIME_DIR", open_dir.str().c_str(), 1);
  auto folder = si::runtime_folder(data.str());
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, "/tmp/kshell-" + std::to_string(::getuid())) << "a folder open to others is not used";
  struct stat st {};
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto names = si::file_names("/run/user/1000", "dev.qorv.kestrelon");
  EXPECT_EQ(names->first, "/run/user/1000/dev.qorv.kestrelon.lock");
  EXPECT_EQ(names->second, "/run/user/1000/dev.qorv.kestrelon.sock");
  EXPECT_EQ(si::file_names("/r", "../../etc/x y")->second, "/r/.._.._etc_x_y.sock");
  auto long_names = si::file_names("/r", std::string(200, 'a'));
  ASSERT_TRUE(long_names.has_value());
  EXPECT_LT(long_names->second.size(), sizeof(sockaddr_un::sun_path));
}

// Without a runtime folder of its own, a user meets their instances in a
// folder of theirs under the shared one; a folder there that is not theirs
// (another user's, a link, one others may enter) is never trusted, and the
// instances meet in their data folder instead. Whatever folder launches
// meet in, a data folder has one instance.
TEST_F(SingleInstanceFixture, AFolderThatIsNotTheUsersOwnIsNeverTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder as another user";
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string mine = "kshell-" + std::to_string(::getuid());
  TempDir elsewhere;
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> make;
    bool trusted;
  } cases[] = {
      {"another user's",
       [](const std::string& f) { ::mkdir(f.c_str(), 0700), (void)!::chown(f.c_str(), 65534, 65534); }, false},
      {"a link to a private folder of the user's",
       [&](const std::string& f) { (void)!::symlink(elsewhere.str().c_str(), f.c_str()); }, false},
      {"the user's, open to others", [](const std::string& f) { ::mkdir(f.c_str(), 0755), ::chmod(f.c_str(), 0755); },
       false},
      {"the user's and private", [](const std::string& f) { ::mkdir(f.c_str(), 0700); }, true},
      {"none yet: made", [](const std::string&) {}, true},
  };
  for (const auto& c : cases) {
    // Each case on a data folder of its own: an instance keeps its locks
    // until its process ends.
    TempDir shared, home;
    const std::string data = (home.path() / "data").string();
    const std::string folder = shared.str() + "/" + mine;
    c.make(folder);
    const std::string meeting = c.trusted ? folder : data;
    EXPECT_EQ(si::runtime_folder(data, shared.str()), meeting) << c.what;

    // A launch in a child process, with this runtime folder (none: unset).
    auto launch_here = [&](const std::string& runtime) {
      int err[2];
      if (::pipe(err) != 0) return Launch{};
      pid_t pid = ::fork();
      if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        FakeApp app(home.path());
        app.set_args({"kestrelon", c.what});
        auto other = si::make_plugin([](kshell::App&, std::vector<std::string>, std::string) {},
                                     {std::chrono::milliseconds(2000), std::chrono::milliseconds(1000)}, shared.str());
        other->initialize(app);
        ::_exit(7);  // started as a normal instance
      }
      return finished(pid, err);
    };

    // The first launch serves there, and a second one hands over to it
    // instead of running beside it on the same data folder.
    FakeApp first(home.path());
    auto plugin = si::make_plugin(
        [this](kshell::App&, std::vector<std::string> args, std::string cwd) {
          received.push_back({std::move(args), std::move(cwd)});
        },
        {}, shared.str());
    plugin->initialize(first);
    struct stat st {};
    EXPECT_EQ(::lstat(si::file_names(meeting, "dev.example.kshelltest")->second.c_str(), &st), 0) << c.what;
    received.clear();
    EXPECT_EQ(launch_here("").status, 0) << c.what << ": the second launch ran on its own";
    ASSERT_TRUE(first.pump_until([&] { return !received.empty(); })) << c.what;
    EXPECT_EQ(received[0].args, (std::vector<std::string>{"kestrelon", c.what}));

    // A launch that meets no instance in its runtime folder (one of another
    // session) still finds the data folder taken, says so and ends.
    TempDir other_runtime;
    ::chmod(other_runtime.str().c_str(), 0700);
    auto launched = launch_here(other_runtime.str());
    EXPECT_EQ(launched.status, 1) << c.what;
    EXPECT_NE(launched.stderr_text.find("is already running on its data folder " + data), std::string::npos)
        << c.what << ": " << launched.stderr_text;
    plugin->on_exit(first);
  }
}

// A launcher's hand-over ends the launch only where the plugin would have
// ended it; whatever else it meets it leaves to the program it starts.
TEST_F(SingleInstanceFixture, TheEarlyHandOverEndsOnlyWhereThePluginWould) {
  const si::Deadlines quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
  const std::vector<std::string> args = {"/usr/bin/kestrelon", "Saga.kestrel"};
  EXPECT_EQ(early_launch(args, quick).status, 7) << "nothing listens";

  // A listener that takes the connection: it drops the message at once, or
  // never answers.
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  std::thread dropper([&] { ::close(::accept(listener, nullptr, nullptr)); });
  EXPECT_EQ(early_launch(args, quick).status, 7) << "the message dropped before the deadline";
  dropper.join();
  Launch wedged = early_launch(args, quick);
  EXPECT_EQ(wedged.status, 1);
  EXPECT_EQ(wedged.stderr_text,
            "Kestrelon is already running, but it did not take this launch's arguments in time. Try again.\n");
  ::close(listener);
  ::unlink(socket_path().c_str());

  FakeApp first(root.path());
  auto plugin = make_plugin();
  plugin->initialize(first);
  Launch handed = early_launch(args, quick);
  EXPECT_EQ(handed.status, 0) << handed.stderr_text;
  ASSERT_TRUE(first.pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].args, args);
  EXPECT_EQ(received[0].cwd, current_folder_of_this_process());
  plugin->on_exit(first);

  if (::geteuid() != 0) return;
  // A listener of another user under our socket's name: bound here, it
  // listens as that user, whose credentials the connection then carries.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t other = ::fork();
  if (other == 0) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) ::_exit(4);
    [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  Launch refused = early_launch(args, quick);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.stderr_text,
            "Kestrelon is already running, but its socket " + socket_path() + " belongs to another user.\n");
}
