/* The floor of the world benchmark's file step: a plain C write of a file
 * with fsync, or a read of it, timed.
 *
 *   floor_io write SOURCE TARGET   reads SOURCE into memory, then writes it to
 *                                  TARGET (open, write, fsync, close) and
 *                                  prints the milliseconds of the write
 *   floor_io read FILE             reads FILE whole and prints the milliseconds
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static char* read_whole(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return NULL;
  char* data = malloc((size_t)st.st_size + 1);
  size_t at = 0;
  while (at < (size_t)st.st_size) {
    ssize_t n = read(fd, data + at, (size_t)st.st_size - at);
    if (n <= 0) break;
    at += (size_t)n;
  }
  close(fd);
  *size = at;
  return data;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) {
    size_t size = 0;
    char* data = read_whole(argv[2], &size);
    if (!data) return 1;
    double t0 = now_ms();
    int fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    for (size_t at = 0; at < size;) {
      ssize_t n = write(fd, data + at, size - at);
      if (n <= 0) return 1;
      at += (size_t)n;
    }
    if (fsync(fd) != 0 || close(fd) != 0) return 1;
    printf("%.3f\n", now_ms() - t0);
    free(data);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "read") == 0) {
    double t0 = now_ms();
    size_t size = 0;
    char* data = read_whole(argv[2], &size);
    if (!data) return 1;
    printf("%.3f\n", now_ms() - t0);
    free(data);
    return 0;
  }
  fprintf(stderr, "usage: floor_io write SOURCE TARGET | floor_io read FILE\n");
  return 64;
}
