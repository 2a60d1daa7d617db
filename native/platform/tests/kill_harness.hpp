#pragma once
// Saves killed with SIGKILL: a child process writes one file over and over
// with write_file_atomic, and is killed at a random moment of a write. After
// each kill the file must be exactly one of the versions written, and after
// the next write no temporary file may be left. Shared by the test and the
// benchmark (bench/atomic_write_kill.cpp).
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os_faults.hpp"
#include "fileio.hpp"

namespace kshell_test {

struct KillReport {
  int trials = 0;
  int exact = 0;                   // the file was exactly one of the versions afterwards
  int temporaries_after_kill = 0;  // temporary files seen right after the kills, in all
  int temporaries_after_next_write = 0;
  double mean_write_ms = 0;
  std::vector<std::string> problems;
};

inline int temporaries_in(const std::filesystem::path& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos) ++n;
  }
  return n;
}

inline std::string read_whole(const std::filesystem::path& p) {
  std::string out;
  kshell::detail::read_file(p, out);
  return out;
}

// named: the child's kernel refuses unnamed files, so the writes take the
// named-temporary way.
inline KillReport kill_trials(const std::filesystem::path& folder, int trials, std::size_t size, bool named,
                              unsigned seed = 1) {
  KillReport report;
  const std::filesystem::path target = folder / "world.kestrel";
  const std::string versions[2] = {"{\"v\":\"A\"}" + std::string(size, 'a'), "{\"v\":\"B\"}" + std::string(size, 'b')};
  kshell::detail::write_file_atomic(target, versions[0]);
  std::mt19937 random(seed);
  double total_ms = 0;
  int measured = 0;

  for (int trial = 0; trial < trials; ++trial) {
    int marks[2];
    if (::pipe(marks) != 0) {
      report.problems.push_back("no pipe");
      break;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(marks[0]);
      if (named && !refuse_in_this_process(Refuse::UnnamedFiles)) ::_exit(3);
      for (unsigned i = 0;; ++i) {
        if (::write(marks[1], "S", 1) != 1) ::_exit(4);
        if (kshell::detail::write_file_atomic(target, versions[(i + trial) % 2]) != 0) ::_exit(5);
        if (::write(marks[1], "E", 1) != 1) ::_exit(4);
      }
    }
    ::close(marks[1]);
    auto next_mark = [&]() -> char {
      char c = 0;
      while (::read(marks[0], &c, 1) < 0 && errno == EINTR) {
      }
      return c;
    };
    // One whole write first, to learn how long a write takes here.
    bool started = next_mark() == 'S';
    auto begin = std::chrono::steady_clock::now();
    bool ended = started && next_mark() == 'E';
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (ended) {
      total_ms += ms;
      ++measured;
    }
    // Then the kill, somewhere in the next write.
    if (ended && next_mark() == 'S') {
      std::uniform_real_distribution<double> at(0, ms * 1.1);
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(at(random)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (next_mark() != 0) {
    }
    ::close(marks[0]);
    if (!WIFSIGNALED(status)) {
      report.problems.push_back("trial " + std::to_string(trial) + ": the writer ended by itself, status " +
                                std::to_string(status));
      continue;
    }
    ++report.trials;

    const std::string now = read_whole(target);
    if (now == versions[0] || now == versions[1])
      ++report.exact;
    else
      report.problems.push_back("trial " + std::to_string(trial) + ": the file is neither version (" +
                                std::to_string(now.size()) + " bytes)");
    report.temporaries_after_kill += temporaries_in(folder);

    if (kshell::detail::write_file_atomic(target, versions[trial % 2]) != 0)
      report.problems.push_back("trial " + std::to_string(trial) + ": the next write failed");
    if (int left = temporaries_in(folder)) {
      report.temporaries_after_next_write += left;
      report.problems.push_back("trial " + std::to_string(trial) + ": " + std::to_string(left) +
                                " temporaries left after the next write");
    }
  }
  report.mean_write_ms = measured ? total_ms / measured : 0;
  return report;
}

}  // namespace kshell_test
