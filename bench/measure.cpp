// measure [-d DIR] [-q] [-e] COMMAND [ARGUMENT...]: runs COMMAND as a child
// (in DIR when given, its standard output sent to /dev/null with -q, its
// standard error with -e) and prints
// one line: wall seconds, the child's peak resident memory in KiB (from
// wait4's rusage, so it is the child's own figure) and its exit status
// (128 + signal when it was killed).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* folder = nullptr;
  bool quiet = false;
  bool no_errors = false;
  int first = 1;
  while (first < argc && argv[first][0] == '-') {
    if (std::strcmp(argv[first], "-d") == 0 && first + 1 < argc) {
      folder = argv[first + 1];
      first += 2;
    } else if (std::strcmp(argv[first], "-q") == 0) {
      quiet = true;
      ++first;
    } else if (std::strcmp(argv[first], "-e") == 0) {
      no_errors = true;
      ++first;
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fprintf(stderr,
                 "usage: measure [-d DIR] [-q] [-e] COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 1;
  }
  if (child == 0) {
    if (folder != nullptr && chdir(folder) != 0) {
      std::perror(folder);
      _exit(127);
    }
    if (quiet || no_errors) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0 && quiet) dup2(null, STDOUT_FILENO);
      if (null >= 0 && no_errors) dup2(null, STDERR_FILENO);
    }
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure: wait4");
      return 1;
    }
  }
  const auto stop = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(stop - start).count();
  const int exit_status = WIFEXITED(status)     ? WEXITSTATUS(status)
                          : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                : 255;
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, exit_status);
  return 0;
}
