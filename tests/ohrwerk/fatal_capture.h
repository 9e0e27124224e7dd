// fatal_capture.h: runs a statement that is expected to end the process and
// returns its exit status and everything it wrote to standard error, so a test
// can compare a FATAL line byte for byte (death-test matchers take regexes).
#ifndef FATAL_CAPTURE_H
#define FATAL_CAPTURE_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace b2test {

struct FatalResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string err;
};

inline FatalResult runToExit(const std::function<void()>& fn) {
  FatalResult res;
  int fds[2];
  if (pipe(fds) != 0) return res;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    fn();
    std::fflush(stderr);
    _exit(99);  // the statement returned
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) res.err.append(buf, size_t(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) res.status = WEXITSTATUS(st);
  return res;
}

}  // namespace b2test

#endif  // FATAL_CAPTURE_H
