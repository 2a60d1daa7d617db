#pragma once
// Writes under a limit on the size of files (ulimit -f, RLIMIT_FSIZE): a
// write or resize past it raises SIGXFSZ, whose default ends the process,
// before it fails with EFBIG. Toolkit-free: the shell and its web extension
// both write files.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace kshell {

// While one lives, a write of this thread past the limit only fails with
// EFBIG, as it does on a full disk with ENOSPC, whatever the process does
// with SIGXFSZ: the signal is held back, and taken away unseen when the
// write is done. errno is kept.
class FileSizeLimitFails {
 public:
  FileSizeLimitFails() {
    sigset_t only = signal_set();
    pthread_sigmask(SIG_BLOCK, &only, &before_);
  }
  ~FileSizeLimitFails() {
    const int saved = errno;
    if (!sigismember(&before_, SIGXFSZ)) {
      sigset_t only = signal_set();
      timespec now{};
      while (sigtimedwait(&only, nullptr, &now) == SIGXFSZ) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = saved;
  }
  FileSizeLimitFails(const FileSizeLimitFails&) = delete;
  FileSizeLimitFails& operator=(const FileSizeLimitFails&) = delete;

 private:
  static sigset_t signal_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    return set;
  }
  sigset_t before_;
};

}  // namespace kshell
