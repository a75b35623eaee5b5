/* Runs one program as a CGI process the way the SOAP benchmarks need it: an exact
 * environment, standard input from a file, standard output drained through a pipe.
 * Prints the wall time of every run, its peak resident size (KiB) and the bytes it wrote.
 *
 *   soap_measure RUNS INPUT_FILE|- VAR=VALUE... -- PROGRAM ARGS...
 *
 * One line per run: "seconds maxrss_kib output_bytes exit_status".
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s RUNS INPUT|- VAR=VALUE... -- PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char* input = argv[2];
  int sep = 3;
  while (sep < argc && strcmp(argv[sep], "--") != 0) ++sep;
  if (sep + 1 >= argc) return 2;
  char** envp = calloc((size_t)(sep - 3 + 1), sizeof(char*));
  for (int i = 3; i < sep; ++i) envp[i - 3] = argv[i];
  char** cmd = argv + sep + 1;
  static char buffer[1 << 20];

  for (int run = 0; run < runs; ++run) {
    int out[2];
    if (pipe(out) != 0) return 1;
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
      int in = strcmp(input, "-") == 0 ? open("/dev/null", O_RDONLY) : open(input, O_RDONLY);
      dup2(in, 0);
      dup2(out[1], 1);
      close(out[0]);
      execve(cmd[0], cmd, envp);
      _exit(127);
    }
    close(out[1]);
    long long bytes = 0;
    for (;;) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      bytes += n;
    }
    close(out[0]);
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    const double seconds = now() - start;
    printf("%.6f %ld %lld %d\n", seconds, ru.ru_maxrss, bytes, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return 0;
}
