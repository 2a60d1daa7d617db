/* Runs a program to its end and prints its exit status, its wall time and the
 * processor time (user + system) of it and its children, in milliseconds,
 * from the kernel's own accounts (wait4), finer than /proc's clock ticks.
 *
 *   cc -O2 -o run_timed bench/run_timed.c
 *   run_timed PROGRAM [ARGS...]   ->   "STATUS WALL_MS CPU_MS"
 */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static double ms(struct timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  if (posix_spawn(&pid, argv[1], NULL, NULL, argv + 1, environ) != 0) return 127;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  clock_gettime(CLOCK_MONOTONIC, &end);
  double wall = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  printf("%d %.3f %.3f\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, ms(usage.ru_utime) + ms(usage.ru_stime));
  return 0;
}
