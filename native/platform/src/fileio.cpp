#include "fileio.hpp"

#include "file_size_limit.hpp"
#include "kshell/kshell.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kshell::detail {

namespace fs = std::filesystem;

namespace {

// Follows symbolic links (also dangling ones) to the file they name.
fs::path through_links(fs::path file) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    fs::path next = fs::read_symlink(file, ec);
    if (ec) break;
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  return file;
}

std::string random_suffix() {
  unsigned char raw[6];
  ssize_t n = ::getrandom(raw, sizeof raw, 0);
  if (n != static_cast<ssize_t>(sizeof raw)) {
    // getrandom cannot really fail here; fall back to something unique enough.
    auto v = static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<unsigned long>(&n);
    std::memcpy(raw, &v, sizeof raw);
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kSuffixDigits = 12;

fs::path temporary_for(const fs::path& folder, const fs::path& target) {
  return folder / ("." + target.filename().string() + std::string(kTempMark) + random_suffix());
}

// A write in progress holds this lock on its temporary file until the
// temporary has been renamed or removed; a killed write's lock is gone.
bool lock_temporary(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

struct Temporary {
  int fd = -1;
  fs::path name;  // empty while the file has no name
};

// The file is given its name only once its content is complete: a write
// killed before that leaves nothing behind.
int link_unnamed(Temporary& temp, const fs::path& folder, const fs::path& target) {
  const std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path name = temporary_for(folder, target);
    // Through /proc; or directly, where the process may (it needs the
    // capability to read any folder).
    int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno != EEXIST) rc = ::linkat(temp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (rc == 0) {
      temp.name = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int open_named(Temporary& temp, const fs::path& folder, const fs::path& target) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path name = temporary_for(folder, target);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.fd = fd;
      temp.name = std::move(name);
      lock_temporary(fd);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

enum class Way { Unnamed, Named };

// One attempt at the whole write. Gives -1 when the unnamed way cannot be
// finished here (the file system or the system lacks a step of it).
int write_once(const fs::path& folder, const fs::path& target, const struct stat* old, std::string_view bytes,
               Way way) {
  Temporary temp;
  if (way == Way::Unnamed) {
    temp.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp.fd < 0) return -1;
    lock_temporary(temp.fd);
  } else if (int err = open_named(temp, folder, target)) {
    return err;
  }
  auto fail = [&](int err) {
    if (!temp.name.empty()) ::unlink(temp.name.c_str());
    ::close(temp.fd);  // also releases the lock
    return err;
  };
  if (old) {
    // The new file keeps the old one's permissions and, where allowed, owner.
    if (::fchmod(temp.fd, old->st_mode & 07777) != 0) return fail(errno);
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(temp.fd, old->st_uid, old->st_gid);
    }
  }
  if (int err = write_all(temp.fd, bytes)) return fail(err);
  if (::fsync(temp.fd) != 0) return fail(errno);
  if (temp.name.empty()) {
    if (int err = link_unnamed(temp, folder, target)) {
      ::close(temp.fd);
      // Without /proc, or where the file system cannot link it: the named way.
      return err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EINVAL ? -1 : err;
    }
  }
  if (::rename(temp.name.c_str(), target.c_str()) != 0) return fail(errno);
  ::close(temp.fd);
  return 0;
}

// ".NAME.tmp-" and twelve lower-case hexadecimal digits; with a name given,
// only the temporaries of that target.
bool is_temporary_name(std::string_view entry, std::string_view target) {
  if (entry.size() < 1 + kTempMark.size() + kSuffixDigits + 1 || entry[0] != '.') return false;
  std::string_view suffix = entry.substr(entry.size() - kSuffixDigits);
  if (suffix.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  std::string_view rest = entry.substr(1, entry.size() - 1 - kSuffixDigits);
  if (rest.size() <= kTempMark.size() || rest.substr(rest.size() - kTempMark.size()) != kTempMark) return false;
  std::string_view name = rest.substr(0, rest.size() - kTempMark.size());
  return target.empty() ? !name.empty() : name == target;
}

void sweep(const fs::path& folder, std::string_view target) {
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  std::vector<std::string> candidates;
  while (dirent* e = ::readdir(listing))
    if (is_temporary_name(e->d_name, target)) candidates.emplace_back(e->d_name);
  for (const auto& name : candidates) {
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, now{};
    // Only a regular file of ours that no write holds any more.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_ino == held.st_ino && now.st_dev == held.st_dev)
      ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(listing);  // closes dir too
}

}  // namespace

void remove_stale_temporaries(const fs::path& folder) { sweep(folder, {}); }

int write_file_atomic(const fs::path& file, std::string_view bytes) {
  const fs::path target = through_links(file);
  if (target.filename().empty()) return EISDIR;

  struct stat old {};
  bool have_old = false;
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    have_old = S_ISREG(old.st_mode);
    // The new file takes the old one's place by its name, which the folder
    // allows even when the file itself is read-only: a file its owner made
    // read-only is refused, as a write into it would be.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  } else if (errno != ENOENT) {
    return errno;
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // What killed writes of this file left behind goes first.
  sweep(folder, target.filename().string());

  const FileSizeLimitFails limit_fails;

  int rc = write_once(folder, target, have_old ? &old : nullptr, bytes, Way::Unnamed);
  if (rc < 0) rc = write_once(folder, target, have_old ? &old : nullptr, bytes, Way::Named);
  if (rc != 0) return rc;

  // The rename is durable only once the folder is synced; the new content is
  // in place either way, so a failure here is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int open_for_reading(const fs::path& file, int& fd) {
  fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return EISDIR;
  }
  return 0;
}

int read_rest(int fd, std::string& out) {
  out.clear();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return 0;
}

int read_file(const fs::path& file, std::string& out) {
  out.clear();
  int fd = -1;
  if (int err = open_for_reading(file, fd)) return err;
  int err = read_rest(fd, out);
  ::close(fd);
  return err;
}

std::string os_error_text(int err) {
  char buf[256];
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::string os_failure(const std::string& what, const std::string& path, int err) {
  return what + path + " with error: " + os_error_text(err);
}

namespace {

// The length of the well-formed UTF-8 sequence at p[i], or 0 when there is
// none there; `good` is then the length of its well-formed start (at least
// 1), which one U+FFFD replaces. A run of ASCII counts as one sequence.
size_t well_formed_at(const unsigned char* p, size_t i, size_t n, size_t& good) {
  unsigned char c = p[i];
  if (c < 0x80) {
    // A run of ASCII in one piece (large texts are mostly that), eight bytes
    // at a time while they last.
    size_t end = i + 1;
    for (; end + 8 <= n; end += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + end, 8);
      if (word & 0x8080808080808080ull) break;
    }
    while (end < n && p[end] < 0x80) ++end;
    return end - i;
  }
  size_t len = 0;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  good = 1;
  if (len == 0) return 0;
  while (good < len && i + good < n) {
    unsigned b = p[i + good];
    unsigned min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
    if (b < min || b > max) break;
    ++good;
  }
  return good == len ? len : 0;
}

// Where the first ill-formed sequence starts; the size when there is none.
size_t first_ill_formed(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t good = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = well_formed_at(p, i, s.size(), good);
    if (len == 0) return i;
    i += len;
  }
  return s.size();
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  std::string out;
  out.reserve(n);
  size_t i = first_ill_formed(s);
  out.append(s.substr(0, i));
  while (i < n) {
    size_t good = 0;
    size_t len = well_formed_at(p, i, n, good);
    if (len > 0) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += good;  // one replacement per maximal ill-formed part
    }
  }
  return out;
}

bool is_well_formed_utf8(std::string_view text) { return first_ill_formed(text) == text.size(); }

std::string sanitized_utf8(std::string&& text) {
  if (is_well_formed_utf8(text)) return std::move(text);
  return sanitize_utf8(text);
}

std::string_view drop_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace kshell::detail

namespace kshell {

int Responder::resolve_file(int fd, bool text) {
  std::string bytes;
  if (int err = detail::read_rest(fd, bytes)) return err;
  if (!text) {
    resolve_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return 0;
  }
  if (detail::drop_bom(bytes).size() != bytes.size()) bytes.erase(0, 3);
  resolve_text(detail::sanitized_utf8(std::move(bytes)));
  return 0;
}

}  // namespace kshell
