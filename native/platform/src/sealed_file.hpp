#pragma once
// Memory files (memfd) that carry a call's payload or its answer between
// the program and its page's web process. The sender seals the file before
// it hands the descriptor over: sealed, it can never shrink, grow or change,
// so that its size, once read, holds, and reading or mapping it cannot fault
// however the sender behaves afterwards. Toolkit-free: the shell and its web
// extension both use it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kshell {

// The parts, one after another, in a new memory file sealed against
// shrinking, growing and writing; its descriptor (close-on-exec), or -1 with
// errno set when it could not be made (EFBIG past a limit on the size of
// files, which never ends the process).
int sealed_file(const char* name, const std::string_view* parts, std::size_t count);
inline int sealed_file(const char* name, std::string_view content) { return sealed_file(name, &content, 1); }

// What is left to read of the regular file `from`, copied by the kernel into
// a new memory file, sealed as above; -1 when it could not be (then nothing
// of `from` was consumed: its offset is left where it was).
int sealed_copy(const char* name, int from);

// The size of the file behind fd when it is a memory file with all three
// seals; nothing when it is anything else (a plain file, a pipe, an unsealed
// or partly sealed memory file).
std::optional<std::size_t> sealed_size(int fd);

// The first `size` bytes of the file, read into `into` with pread; false when
// the file holds fewer.
bool read_exactly(int fd, char* into, std::size_t size);

// A sealed memory file mapped for reading: its pages are the file's own, so
// nothing is copied into fresh memory (whose first touch costs far more than
// the copy). Sealed, the file cannot shrink under the mapping, and reading it
// cannot fault.
class SealedMapping {
 public:
  // The mapping of fd's file; empty (`!mapped()`) when it is not a sealed
  // memory file or cannot be mapped. The descriptor may be closed afterwards.
  explicit SealedMapping(int fd);
  ~SealedMapping();
  SealedMapping(const SealedMapping&) = delete;
  SealedMapping& operator=(const SealedMapping&) = delete;

  bool mapped() const { return mapped_; }
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace kshell
