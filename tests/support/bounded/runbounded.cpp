// Test support: runs one program with a time bound and reports how it
// ended and its peak memory:  runbounded SECONDS REPORT PROGRAM ARGS...
// (PROGRAM is looked up on PATH when it names no directory: an emulator).
// The report file gets "<exit status or -1> <signal or 0> <peak KB>". A
// process of its own, so that the peak is the program's alone: a child
// forked from a large test process inherits that process's resident pages
// into its peak, also across exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: runbounded SECONDS REPORT PROGRAM ARGS...\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    alarm(static_cast<unsigned>(std::atoi(argv[1])));
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  std::FILE* report = std::fopen(argv[2], "w");
  if (report == nullptr) return 2;
  std::fprintf(report, "%d %d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss);
  return std::fclose(report) == 0 ? 0 : 2;
}
