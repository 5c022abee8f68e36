// peak-rss FILE COMMAND [ARG...]: runs the command with this program's
// standard streams, writes "KIB EXIT USER SYSTEM" into FILE, the command's
// own peak resident memory in KiB, its exit code (128 + the signal when a
// signal ended it) and the processor time it took in user and in system mode
// in microseconds, and exits with that code. bench/run.sh builds it statically,
// so that the few pages this program holds before the exec stay far below the
// command's own: the kernel counts them in the child's peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static long long microseconds(const struct timeval& t) {
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak-rss FILE COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peak-rss: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("peak-rss: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("peak-rss: wait");
    return 2;
  }
  const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : 2;
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr ||
      std::fprintf(out, "%ld %d %lld %lld\n", usage.ru_maxrss, code,
                   microseconds(usage.ru_utime),
                   microseconds(usage.ru_stime)) < 0 ||
      std::fclose(out) != 0) {
    std::perror("peak-rss: result file");
    return 2;
  }
  return code;
}
