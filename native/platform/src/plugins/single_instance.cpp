// "single-instance": one running instance per user. The first instance holds
// an flock on a lock file and listens on a Unix-domain socket beside it; a
// later launch fails to take the lock, hands its arguments and working folder
// over the socket and exits 0. Both files lie in $XDG_RUNTIME_DIR, or in a
// private folder of the user's under /tmp when that is unset.
//
// Message: a 4-byte big-endian length, then a JSON object {"args": [...],
// "cwd": "..."}; the running instance answers one byte once it has taken it.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kshell/plugins.hpp"
#include "plugins/common.hpp"
#include "plugins/single_instance.hpp"

namespace {

bool private_folder(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

namespace kshell::plugins {

namespace detail_si = kshell::detail::single_instance;

namespace {

constexpr int kIoTimeoutMs = 5000;

// Waits for fd to become ready; false on timeout or error.
bool wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, timeout_ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 && (p.revents & (events | POLLHUP)) != 0 && (p.revents & POLLNVAL) == 0;
  }
}

bool read_exact(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    if (!wait_fd(fd, POLLIN, kIoTimeoutMs)) return false;
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool write_exact(int fd, const void* buf, size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (!wait_fd(fd, POLLOUT, kIoTimeoutMs)) return false;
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
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == ::getuid();
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

enum class HandOver { Delivered, Unreachable, Refused };

HandOver hand_over(const std::string& socket_path, const std::string& message) {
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
  bool sent = write_exact(fd, header, 4) && write_exact(fd, message.data(), message.size());
  char ack = 0;
  bool acked = sent && read_exact(fd, &ack, 1);
  ::close(fd);
  if (!sent) return HandOver::Unreachable;
  return acked ? HandOver::Delivered : HandOver::Refused;
}

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceFn fn) : callback_(std::move(fn)) {}
  ~SingleInstancePlugin() override { stop(); }

  std::string name() const override { return "single-instance"; }

  void initialize(App& app) override {
    auto dir = detail_si::runtime_folder();
    if (!dir) return;  // no safe place: run as a normal instance
    auto names = detail_si::file_names(*dir, app.context().identifier);
    if (!names) return;
    lock_path_ = names->first;
    socket_path_ = names->second;

    lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return;

    const std::string message = detail_si::encode_message(app.args(), current_folder());
    // The running instance may be starting (lock taken, socket not bound yet)
    // or ending (socket gone, lock not yet released): try for a while.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
        serve(app);
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (message.size() > detail_si::kMaxMessage) break;
      HandOver result = hand_over(socket_path_, message);
      if (result == HandOver::Delivered) {
        std::fflush(nullptr);
        ::_exit(0);
      }
      if (result == HandOver::Refused) break;
      ::usleep(50 * 1000);
    }
    // The running instance cannot be reached: start as a normal instance.
    ::close(lock_fd_);
    lock_fd_ = -1;
  }

  void handle(App&, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { detail::unknown_operation("single-instance", op); });
  }

  void on_exit(App&) override { stop(); }

 private:
  static std::string current_folder() {
    char* cwd = ::getcwd(nullptr, 0);
    std::string out = cwd ? cwd : "";
    std::free(cwd);
    return out;
  }

  void serve(App& app) {
    // Nothing can be listening: we hold the lock. A socket left by a crashed
    // instance is removed first.
    ::unlink(socket_path_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

  void accept_loop(App& app) {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0 || fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      auto received = receive(client);
      ::close(client);
      if (!received) continue;
      auto fn = callback_;
      app.post([&app, fn, got = std::move(*received)]() mutable {
        if (fn) fn(app, std::move(got.args), std::move(got.cwd));
      });
    }
  }

  static std::optional<detail_si::Message> receive(int client) {
    if (!peer_is_same_user(client)) return std::nullopt;
    unsigned char header[4];
    if (!read_exact(client, header, 4)) return std::nullopt;
    size_t size = (size_t(header[0]) << 24) | (size_t(header[1]) << 16) | (size_t(header[2]) << 8) | header[3];
    if (size > detail_si::kMaxMessage) return std::nullopt;
    std::string body(size, '\0');
    if (!read_exact(client, body.data(), size)) return std::nullopt;
    auto message = detail_si::decode_message(body);
    if (!message) return std::nullopt;
    const char ack = 1;
    write_exact(client, &ack, 1);
    return message;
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
  std::string lock_path_, socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceFn on_second_instance) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

}  // namespace kshell::plugins

// ---------------------------------------------------------------------------

namespace kshell::detail::single_instance {

std::optional<std::string> runtime_folder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && private_folder(xdg)) return std::string(xdg);
  std::string dir = "/tmp/kshell-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_folder(dir)) return std::nullopt;  // someone else's, or open to others
  return dir;
}

std::optional<std::pair<std::string, std::string>> file_names(const std::string& folder, const std::string& identifier) {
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
