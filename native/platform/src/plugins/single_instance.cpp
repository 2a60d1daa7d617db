// "single-instance": one running instance per user. The first instance holds
// an flock on a lock file and listens on a Unix-domain socket beside it; a
// later launch fails to take the lock, hands its arguments and working folder
// over the socket and exits 0. Both files lie in $XDG_RUNTIME_DIR, or in a
// private folder of the user's under /tmp when that is unset, or, when that
// folder is not the user's own (another user made it first, it is a link,
// others may enter it), in the program's data folder. Whichever folder a
// launch meets the others in, an instance also holds a lock on its data
// folder: a launch that finds it held by an instance it cannot reach (one
// of another session) says so and exits 1.
//
// Message: a 4-byte big-endian length, then a JSON object {"args": [...],
// "cwd": "..."}; the running instance answers one byte once it has taken it.
// Each peer has one deadline for its whole message, and peers are served side
// by side. A launch that finds the lock held never starts on its own: when it
// cannot hand over in time it says so on standard error and exits 1.
//
// A launcher that links no toolkit can hand over before the program proper
// loads (`hand_over_to_running_instance`): it only connects to the socket,
// and whatever it cannot settle (nothing listens, the message was dropped)
// it leaves to the plugin of the program it then starts.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "plugins/single_instance.hpp"

namespace {

// A folder of the user's own, itself and not a link to one, whose mode
// gives nobody else any of these rights.
bool own_folder(const std::string& dir, mode_t others) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & others) == 0;
}
bool private_folder(const std::string& dir) { return own_folder(dir, 077); }

}  // namespace

namespace kshell::plugins {

namespace detail_si = kshell::detail::single_instance;

namespace {

using Clock = std::chrono::steady_clock;

// Connections served at once; more wait in the listening queue.
constexpr std::size_t kMaxPeers = 32;

int ms_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits for fd to become ready until the deadline; false on timeout or error.
bool wait_fd(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, ms_until(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0 && Clock::now() < deadline) continue;
    return rc > 0 && (p.revents & (events | POLLHUP)) != 0 && (p.revents & POLLNVAL) == 0;
  }
}

bool read_exact(int fd, void* buf, size_t n, Clock::time_point deadline) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    if (!wait_fd(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool write_exact(int fd, const void* buf, size_t n, Clock::time_point deadline) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (!wait_fd(fd, POLLOUT, deadline)) return false;
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// Unreachable: nothing listens on the socket. Dropped: a listener took the
// connection but not the message (it dropped it, or did not answer in time).
enum class HandOver { Delivered, Unreachable, Dropped, Refused };

HandOver hand_over(const std::string& socket_path, const std::string& message, Clock::time_point deadline) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOver::Unreachable;
  sockaddr_un addr = socket_address(socket_path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return HandOver::Unreachable;
  }
  // The listener must be ours too, not someone else's socket under our name.
  if (!peer_is_same_user(fd)) {
    ::close(fd);
    return HandOver::Refused;
  }
  unsigned char header[4] = {
      static_cast<unsigned char>(message.size() >> 24), static_cast<unsigned char>(message.size() >> 16),
      static_cast<unsigned char>(message.size() >> 8), static_cast<unsigned char>(message.size())};
  bool sent = write_exact(fd, header, 4, deadline) && write_exact(fd, message.data(), message.size(), deadline);
  char ack = 0;
  bool acked = sent && read_exact(fd, &ack, 1, deadline);
  ::close(fd);
  return acked ? HandOver::Delivered : HandOver::Dropped;
}

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(nullptr);
  ::_exit(1);
}

[[noreturn]] void handed_over() {
  std::fflush(nullptr);
  ::_exit(0);
}

std::string current_folder() {
  char* cwd = ::getcwd(nullptr, 0);
  std::string out = cwd ? cwd : "";
  std::free(cwd);
  return out;
}

std::string product_or_default(const std::string& product) { return product.empty() ? "The program" : product; }

std::string other_users_socket(const std::string& product, const std::string& socket_path) {
  return product + " is already running, but its socket " + socket_path + " belongs to another user.";
}
std::string not_taken_in_time(const std::string& product) {
  return product + " is already running, but it did not take this launch's arguments in time. Try again.";
}

// One peer of the running instance, read without blocking anyone else.
struct Peer {
  int fd = -1;
  Clock::time_point deadline;
  unsigned char header[4] = {0, 0, 0, 0};
  size_t header_got = 0;
  std::string body;
  size_t body_size = 0;
};

enum class Step { More, Done, Drop };

// Takes what the peer has sent so far.
Step take(Peer& peer) {
  for (;;) {
    char buf[16384];
    size_t want = peer.header_got < 4 ? 4 - peer.header_got : std::min(sizeof buf, peer.body_size - peer.body.size());
    if (want == 0) return Step::Done;
    ssize_t r = ::recv(peer.fd, buf, want, MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::More;
    if (r <= 0) return Step::Drop;
    if (peer.header_got < 4) {
      std::memcpy(peer.header + peer.header_got, buf, static_cast<size_t>(r));
      peer.header_got += static_cast<size_t>(r);
      if (peer.header_got == 4) {
        peer.body_size = (size_t(peer.header[0]) << 24) | (size_t(peer.header[1]) << 16) |
                         (size_t(peer.header[2]) << 8) | peer.header[3];
        if (peer.body_size > detail_si::kMaxMessage) return Step::Drop;
        peer.body.reserve(peer.body_size);
      }
    } else {
      peer.body.append(buf, static_cast<size_t>(r));
    }
  }
}

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(SecondInstanceFn fn, detail_si::Deadlines deadlines, std::string shared_base)
      : callback_(std::move(fn)), deadlines_(deadlines), shared_base_(std::move(shared_base)) {}
  ~SingleInstancePlugin() override {
    stop();
    if (data_fd_ >= 0) ::close(data_fd_);
  }

  std::string name() const override { return "single-instance"; }

  void initialize(App& app) override {
    const std::string data = app.base_dir(BaseDir::Data).string();
    const std::string product = product_or_default(app.context().product_name);
    const auto deadline = Clock::now() + deadlines_.hand_over;
    const bool first = take_runtime_lock(app, data, product, deadline);
    // Whichever folder the instances meet in (another session may have
    // another runtime folder), one instance at a time runs on a data folder.
    hold_data_folder(data, product, deadline);
    if (first) serve(app);
  }
  void handle(App&, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { detail::unknown_operation("single-instance", op); });
  }

  void on_exit(App&) override { stop(); }

 private:
  // True when this launch holds the lock of the instances' meeting folder
  // and is the first; a later launch hands over and ends here. False when
  // there is no such folder or lock to be had.
  bool take_runtime_lock(App& app, const std::string& data, const std::string& product, Clock::time_point deadline) {
    auto dir = detail_si::runtime_folder(data, shared_base_);
    if (!dir) return false;
    auto names = detail_si::file_names(*dir, app.context().identifier);
    if (!names) return false;
    lock_path_ = names->first;
    socket_path_ = names->second;

    lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return false;

    const std::string message = detail_si::encode_message(app.args(), current_folder());
    // The running instance may be starting (lock taken, socket not bound yet),
    // busy, or ending (socket gone, lock not yet released): try until the
    // deadline. While another process holds the lock this one never starts.
    for (;;) {
      if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) break;  // the lock cannot be used
      if (message.size() > detail_si::kMaxMessage)
        give_up(product + " is already running, and these arguments are too long to hand over to it.");
      HandOver result = hand_over(socket_path_, message, deadline);
      if (result == HandOver::Delivered) handed_over();
      if (result == HandOver::Refused) give_up(other_users_socket(product, socket_path_));
      if (Clock::now() >= deadline) give_up(not_taken_in_time(product));
      ::usleep(50 * 1000);
    }
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }

  // Takes the data folder's lock for the life of the process; a launch that
  // finds it held past the deadline (an instance ending lets go of it a
  // moment after its other lock) says so and ends. Where no lock can be
  // made at all, the launch runs.
  void hold_data_folder(const std::string& data, const std::string& product, Clock::time_point deadline) {
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    data_fd_ = ::open(detail_si::data_folder_lock(data).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (data_fd_ < 0) return;
    while (::flock(data_fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (Clock::now() >= deadline)
        give_up(product + " is already running on its data folder " + data +
                ", started in another session. Close it there first.");
      ::usleep(50 * 1000);
    }
  }

  void serve(App& app) {
    // Nothing can be listening: we hold the lock. A socket left by a crashed
    // instance is removed first.
    ::unlink(socket_path_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_un addr = socket_address(socket_path_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return;
    }
    ::chmod(socket_path_.c_str(), 0600);
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
      ::close(fd);
      ::unlink(socket_path_.c_str());
      return;
    }
    listen_fd_ = fd;
    App* a = &app;
    thread_ = std::thread([this, a] { accept_loop(*a); });
  }

  // Every peer is read at once, each within its own deadline: a peer that
  // stalls delays nobody else, and is dropped when its time is up.
  void accept_loop(App& app) {
    std::vector<Peer> peers;
    for (;;) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0},
                                 {listen_fd_, static_cast<short>(peers.size() < kMaxPeers ? POLLIN : 0), 0}};
      auto next = Clock::time_point::max();
      for (const auto& p : peers) {
        fds.push_back({p.fd, POLLIN, 0});
        next = std::min(next, p.deadline);
      }
      int rc = ::poll(fds.data(), fds.size(), peers.empty() ? -1 : ms_until(next));
      if (rc < 0 && errno != EINTR) break;
      if (rc > 0 && fds[0].revents) break;
      if (rc > 0 && (fds[1].revents & POLLIN)) {
        for (int client; peers.size() < kMaxPeers &&
                         (client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
          if (!peer_is_same_user(client)) {
            ::close(client);
            continue;
          }
          Peer peer;
          peer.fd = client;
          peer.deadline = Clock::now() + deadlines_.message;
          peers.push_back(std::move(peer));
        }
      }
      const auto now = Clock::now();
      for (size_t i = 0; i < peers.size();) {
        Peer& p = peers[i];
        Step step = Step::More;
        if (rc > 0 && 2 + i < fds.size() && fds[2 + i].revents) step = take(p);
        if (step == Step::More && now >= p.deadline) step = Step::Drop;
        if (step == Step::Done) deliver(app, p);
        if (step != Step::More) {
          ::close(p.fd);
          peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
          if (2 + i < fds.size()) fds.erase(fds.begin() + 2 + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        ++i;
      }
    }
    for (auto& p : peers) ::close(p.fd);
  }

  void deliver(App& app, Peer& peer) {
    auto message = detail_si::decode_message(peer.body);
    if (!message) return;
    // The acknowledgement is one byte into an empty socket buffer: it does not block.
    const char ack = 1;
    [[maybe_unused]] ssize_t n = ::send(peer.fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    auto fn = callback_;
    app.post([&app, fn, got = std::move(*message)]() mutable {
      if (fn) fn(app, std::move(got.args), std::move(got.cwd));
    });
  }

  void stop() {
    if (thread_.joinable()) {
      const char byte = 0;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
      thread_.join();
    }
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
      ::unlink(socket_path_.c_str());  // only the lock holder ever listens
    }
    for (int& fd : wake_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    // The lock itself stays until the process ends.
  }

  SecondInstanceFn callback_;
  detail_si::Deadlines deadlines_;
  std::string shared_base_;
  std::string lock_path_, socket_path_;
  int lock_fd_ = -1;
  int data_fd_ = -1;  // the data folder's lock, held until the process ends
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceFn on_second_instance) {
  return detail_si::make_plugin(std::move(on_second_instance), {});
}

void hand_over_to_running_instance(const std::string& identifier, const std::string& product_name,
                                   const std::vector<std::string>& args) {
  detail_si::hand_over_early(identifier, product_name, args, {});
}

}  // namespace kshell::plugins

// ---------------------------------------------------------------------------

namespace kshell::detail::single_instance {

std::unique_ptr<Plugin> make_plugin(plugins::SecondInstanceFn on_second_instance, Deadlines deadlines,
                                    std::string shared_base) {
  return std::make_unique<plugins::SingleInstancePlugin>(std::move(on_second_instance), deadlines,
                                                         std::move(shared_base));
}

void hand_over_early(const std::string& identifier, const std::string& product_name,
                     const std::vector<std::string>& args, Deadlines deadlines, const std::string& shared_base) {
  using namespace kshell::plugins;
  // Only the folders every launch of the user shares: the data folder, the
  // last resort, is the program's to find.
  auto dir = runtime_folder("", shared_base);
  if (!dir) return;
  auto names = file_names(*dir, identifier);
  if (!names) return;
  const std::string message = encode_message(args, current_folder());
  if (message.size() > kMaxMessage) return;
  const auto deadline = Clock::now() + deadlines.hand_over;
  switch (hand_over(names->second, message, deadline)) {
    case HandOver::Delivered:
      handed_over();
    case HandOver::Refused:
      give_up(other_users_socket(product_or_default(product_name), names->second));
    case HandOver::Dropped:
      // The time is up: the program would wait no longer either.
      if (Clock::now() >= deadline) give_up(not_taken_in_time(product_or_default(product_name)));
      return;
    case HandOver::Unreachable:
      return;
  }
}

std::optional<std::string> runtime_folder(const std::string& own, const std::string& shared_base) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && private_folder(xdg)) return std::string(xdg);
  std::string dir = shared_base + "/kshell-" + std::to_string(::getuid());
  if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && private_folder(dir)) return dir;
  // Someone else's, a link, or open to others: never used. The data folder
  // is the user's own.
  std::error_code ec;
  std::filesystem::create_directories(own, ec);
  if (!own.empty() && own[0] == '/' && own_folder(own, 022)) return own;
  return std::nullopt;
}

std::string data_folder_lock(const std::string& own) { return own + "/.instance.lock"; }

std::optional<std::pair<std::string, std::string>> file_names(const std::string& folder,
                                                              const std::string& identifier) {
  std::string base;
  for (unsigned char c : identifier) base += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? char(c) : '_';
  if (base.empty() || base == "." || base == "..") base = "kshell";
  std::string sock = folder + "/" + base + ".sock";
  if (sock.size() >= sizeof(sockaddr_un::sun_path)) {
    // Too long for a socket address: a short name derived from the identifier.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : identifier) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    base = std::string("kshell-") + hex;
    sock = folder + "/" + base + ".sock";
    if (sock.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  }
  return std::make_pair(folder + "/" + base + ".lock", sock);
}

std::string encode_message(const std::vector<std::string>& args, const std::string& cwd) {
  json m = {{"args", args}, {"cwd", cwd}};
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Message> decode_message(const std::string& body) {
  json m = json::parse(body, nullptr, false);
  if (!m.is_object() || !m.contains("args") || !m["args"].is_array() || !m.contains("cwd") || !m["cwd"].is_string())
    return std::nullopt;
  Message out;
  for (const auto& a : m["args"]) {
    if (!a.is_string()) return std::nullopt;
    out.args.push_back(a.get<std::string>());
  }
  out.cwd = m["cwd"].get<std::string>();
  return out;
}

}  // namespace kshell::detail::single_instance
