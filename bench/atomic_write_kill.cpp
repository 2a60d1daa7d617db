// Kill-9 benchmark of the all-or-nothing save: a writer process saves one
// file over and over and is killed with SIGKILL at a random moment of a
// save, hundreds of times. Prints, for the unnamed temporary (O_TMPFILE, the
// way every save takes) beside the named temporary (the fallback, and the
// way saves went before): whether the file was exactly the old or the new
// version after every kill, how many temporary files the kills left behind,
// and whether the next save removed them.
//
//     bench/atomic_write_kill.sh [TRIALS] [MEGABYTES] [FOLDER]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kill_harness.hpp"

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 16;
  std::string base = argc > 3 ? argv[3] : "/tmp";
  std::string tmpl = base + "/atomic-write-kill-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const auto size = static_cast<std::size_t>(megabytes * 1024 * 1024);
  std::printf("%d kills of a %.1f MB save in %s\n\n", trials, megabytes, base.c_str());
  std::printf("%-22s %8s %8s %14s %16s %10s\n", "way", "kills", "exact", "temps by kill", "after next save", "save ms");
  bool sound = true;
  for (bool named : {false, true}) {
    std::filesystem::path folder = std::filesystem::path(tmpl) / (named ? "named" : "unnamed");
    std::filesystem::create_directories(folder);
    auto r = kshell_test::kill_trials(folder, trials, size, named, named ? 11 : 5);
    std::printf("%-22s %8d %8d %14d %16d %10.1f\n", named ? "named temporary" : "unnamed (O_TMPFILE)", r.trials,
                r.exact, r.temporaries_after_kill, r.temporaries_after_next_write, r.mean_write_ms);
    for (const auto& p : r.problems) std::printf("  problem: %s\n", p.c_str());
    sound = sound && r.problems.empty() && r.exact == r.trials;
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  std::printf("\n%s\n", sound ? "every kill left the old or the new file, and no temporary survived the next save"
                              : "FAULTS FOUND");
  return sound ? 0 : 1;
}
