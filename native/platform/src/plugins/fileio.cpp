/*
 * Reads and replaces whole files with plain system calls, and mends text that may not be valid
 * UTF-8. The file functions return 0 or an errno value and do not throw for a failed system call;
 * os_failure and os_error_text turn such a number into a message. A write resolves links first,
 * then fills a temporary file beside the target and renames it into place, so the steps before the
 * rename leave the old content alone.
 */
#include "plugins/fileio.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kshell::detail {

namespace fs = std::filesystem;

namespace {

// Follows symbolic links (also dangling ones) to the file they name.
fs::path through_links(fs::path file) {
  // The limit ends a circle of links, such as a to b and back to a. A name that does not exist
  // fails lstat and is returned as it is, which lets a dangling link's target be created.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    fs::path next = fs::read_symlink(file, ec);
    if (ec) break;
    // A relative link counts from the folder it lies in: /a/cur leading to ../b/x becomes
    // /a/../b/x.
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

// write may take only part of the bytes: if 60 of 100 are taken, the next call starts at byte 60
// with 40 left. A result of zero becomes EIO so that the loop cannot run forever.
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

}  // namespace

int write_file_atomic(const fs::path& file, std::string_view bytes) {
  // rename would replace a link itself, so the file behind it must be found first.
  const fs::path target = through_links(file);
  if (target.filename().empty()) return EISDIR;

  struct stat old {};
  bool have_old = false;
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    have_old = S_ISREG(old.st_mode);
  } else if (errno != ENOENT) {
    return errno;
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file lies in the target's folder because rename does not work across file
  // systems. For a.json the name is .a.json.tmp- and twelve hex digits.
  const fs::path temp = folder / ("." + target.filename().string() + ".tmp-" + random_suffix());

  // O_EXCL refuses a name already in use, and this early return does not unlink it, as that file
  // belongs to someone else.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // The errno value is passed in before close and unlink can change it.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  if (have_old) {
    // The new file keeps the old one's permissions and, where allowed, owner.
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
  }
  if (int err = write_all(fd, bytes)) return fail(err);
  // The content must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  int rc = ::close(fd);
  // Marks the descriptor as closed so that fail does not close it a second time.
  fd = -1;
  if (rc != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

  // The rename is durable only once the folder is synced; the new content is
  // in place either way, so a failure here is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int read_file(const fs::path& file, std::string& out) {
  out.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return EISDIR;
    }
    // The size is only a hint for the reservation; the loop reads to the real end, as files in
    // /proc may report a size of 0.
    if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

std::string os_error_text(int err) {
  char buf[256];
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::string os_failure(const std::string& what, const std::string& path, int err) {
  return what + path + " with error: " + os_error_text(err);
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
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
    size_t good = 0;
    if (len > 0) {
      good = 1;
      while (good < len && i + good < n) {
        unsigned b = p[i + good];
        // Only the second byte has a narrower range. It shuts out overlong forms (after E0 and
        // F0), surrogates (after ED) and values above U+10FFFF (after F4).
        unsigned min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
        if (b < min || b > max) break;
        ++good;
      }
    }
    if (len > 0 && good == len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // For E2 82 41, good is 2: both bytes become one U+FFFD and 41 is read again as "A". A stray
      // 80 has good 0 and is skipped alone.
      i += good > 0 ? good : 1;  // one replacement per maximal ill-formed part
    }
  }
  return out;
}

std::string_view drop_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace kshell::detail
