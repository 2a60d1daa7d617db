/*
 * Fills memory files and reads them back. Both writers create a memfd that allows sealing, fill it
 * and seal it last, since the write seal would refuse the filling; a failure on the way closes the
 * descriptor and gives -1. On the reading side, SealedMapping asks sealed_size first and maps only
 * a file that passes, at the size it gave.
 */
#include "sealed_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_size_limit.hpp"

namespace kshell {

namespace {
// What sealed_size insists on; the writers add F_SEAL_SEAL, which refuses any further seal.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

int sealed_file(const char* name, const std::string_view* parts, std::size_t count) {
  const FileSizeLimitFails limit_fails;
  int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += parts[i].size();
  // The whole size at once: the writes then only fill pages.
  bool ok = ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  off_t at = 0;
  for (std::size_t i = 0; ok && i < count; ++i) {
    std::string_view part = parts[i];
    while (ok && !part.empty()) {
      // A write may take fewer bytes than asked: if 6 of 10 go in, the part keeps its last 4 and
      // `at` moves on by 6.
      ssize_t n = ::pwrite(fd, part.data(), part.size(), at);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) {
        part.remove_prefix(static_cast<std::size_t>(n));
        at += n;
      }
    }
  }
  if (ok) ok = ::fcntl(fd, F_ADD_SEALS, kSeals | F_SEAL_SEAL) == 0;
  if (!ok) {
    // close may overwrite errno, which the caller is to read.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int sealed_copy(const char* name, int from) {
  const FileSizeLimitFails limit_fails;
  struct stat st {};
  // Copying starts at the current offset: at 100 in a file of 250 bytes, 150 are copied. A pipe
  // has no offset and is refused here.
  off_t at = ::lseek(from, 0, SEEK_CUR);
  if (at < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool ok = true;
  for (;;) {
    // The offset is sendfile's own: the file's stays where it is.
    ssize_t n = ::sendfile(fd, from, &at, 1 << 30);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the source, a negative result a failure.
      ok = n == 0;
      break;
    }
  }
  if (ok) ok = ::fcntl(fd, F_ADD_SEALS, kSeals | F_SEAL_SEAL) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::size_t> sealed_size(int fd) {
  int seals = ::fcntl(fd, F_GET_SEALS);
  // The mask lets a file with further seals pass.
  if (seals < 0 || (seals & kSeals) != kSeals) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::size_t>(st.st_size);
}

bool read_exactly(int fd, char* into, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::pread(fd, into + have, size - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

SealedMapping::SealedMapping(int fd) {
  auto size = sealed_size(fd);
  if (!size) return;
  size_ = *size;
  // mmap refuses a length of zero, so an empty file counts as mapped with a null data_.
  if (size_ == 0) {
    mapped_ = true;  // nothing to map
    return;
  }
  // Every page mapped at once: its readers go through the whole file, and
  // one fault a page cost them more than the reading.
  data_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (data_ == MAP_FAILED) {
    // MAP_FAILED is not null, and the destructor would try to unmap it.
    data_ = nullptr;
    size_ = 0;
    return;
  }
  mapped_ = true;
}

SealedMapping::~SealedMapping() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace kshell
