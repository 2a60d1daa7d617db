// The memory files of the payload road: what is read is what was written,
// and only a file sealed against every change of size and content is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>

#include "os_faults.hpp"
#include "sealed_file.hpp"

using kshell::SealedMapping;

namespace {
// The content of a sealed memory file, read through its mapping; nothing
// when it is not one.
std::optional<std::string> read_sealed(int fd) {
  SealedMapping mapping(fd);
  if (!mapping.mapped()) return std::nullopt;
  return std::string(mapping.view());
}
}  // namespace
using kshell::sealed_file;
using kshell::sealed_size;

TEST(SealedFile, HoldsItsPartsInOrderAndCannotChange) {
  const std::string large(3 << 20, 'x');
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {""},
      {"{\"path\":\"/a\"}", "", std::string_view("\0\xff\x80", 3)},
      {"ação 😀", large, "fim"},
  };
  for (const auto& parts : cases) {
    std::string joined;
    for (auto p : parts) joined += p;
    int fd = sealed_file("test", parts.data(), parts.size());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sealed_size(fd), joined.size());
    EXPECT_EQ(read_sealed(fd), joined);
    // Neither its size nor its bytes can change any more, nor its seals.
    if (!joined.empty()) {
      EXPECT_NE(ftruncate(fd, 0), 0);
    }
    EXPECT_NE(ftruncate(fd, static_cast<off_t>(joined.size() + 4096)), 0);
    EXPECT_LT(pwrite(fd, "y", 1, 0), 0);
    EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), 0);
    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    // The mapping holds the file after its descriptor is closed.
    SealedMapping mapping(fd);
    close(fd);
    ASSERT_TRUE(mapping.mapped());
    EXPECT_EQ(mapping.view(), joined);
  }
}

TEST(SealedFile, AnythingButAFullySealedMemoryFileIsRefused) {
  auto memory_file = [](int seals) {
    int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(pwrite(fd, "abc", 3, 0), 3);
    if (seals) {
      EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    return fd;
  };
  char plain_name[] = "/tmp/kshell-sealed-XXXXXX";
  int plain = mkstemp(plain_name);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(write(plain, "abc", 3), 3);
  unlink(plain_name);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "abc", 3), 3);
  const std::pair<const char*, int> cases[] = {
      {"a plain file", plain},
      {"a pipe", pipe_ends[0]},
      {"an unsealed memory file", memory_file(0)},
      // Each seal missing leaves a way for the sender to change the file
      // under the reader: shrinking it would make a mapping fault.
      {"a memory file that can shrink", memory_file(F_SEAL_GROW | F_SEAL_WRITE)},
      {"a memory file that can grow", memory_file(F_SEAL_SHRINK | F_SEAL_WRITE)},
      {"a memory file that can be written", memory_file(F_SEAL_SHRINK | F_SEAL_GROW)},
      {"a closed descriptor", 1 << 20},
  };
  for (const auto& [what, fd] : cases) {
    EXPECT_EQ(sealed_size(fd), std::nullopt) << what;
    EXPECT_EQ(read_sealed(fd), std::nullopt) << what;
  }
  for (const auto& [what, fd] : cases)
    if (fd != 1 << 20) close(fd);
  close(pipe_ends[1]);
  // With all three, the same file is read.
  int fd = memory_file(F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  EXPECT_EQ(read_sealed(fd), "abc");
  close(fd);
}

TEST(SealedFile, CopiesTheRestOfAFileAndLeavesItsOffset) {
  char name[] = "/tmp/kshell-sealed-XXXXXX";
  int file = mkstemp(name);
  ASSERT_GE(file, 0);
  unlink(name);
  const std::string content = "skip" + std::string(1 << 20, 'z') + "ação";
  ASSERT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ASSERT_EQ(lseek(file, 4, SEEK_SET), 4);
  int copy = kshell::sealed_copy("test", file);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(read_sealed(copy), content.substr(4));
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), 4);
  close(copy);
  close(file);

  // Only a regular file: what a pipe holds is not consumed.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  EXPECT_EQ(kshell::sealed_copy("test", ends[0]), -1);
  char back[4] = {};
  EXPECT_EQ(read(ends[0], back, 3), 3);
  EXPECT_STREQ(back, "abc");
  close(ends[0]);
  close(ends[1]);
}

// A memory file counts against a limit on the size of files like any
// other: a larger one is not made, and the process that asked lives.
TEST(SealedFile, PastTheFileSizeLimitItIsNotMadeAndTheProcessLives) {
  std::string failure = kshell_test::in_child([]() -> std::string {
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small {};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return "no limit";
    const std::string big(100000, 'x');
    errno = 0;
    if (sealed_file("big", big) >= 0) return "a file past the limit was made";
    if (errno != EFBIG) return "errno " + std::to_string(errno);
    int fd = sealed_file("small", std::string_view("fits"));
    if (fd < 0) return "a file within the limit was not made";
    ::close(fd);
    return "";
  });
  EXPECT_EQ(failure, "");
}
