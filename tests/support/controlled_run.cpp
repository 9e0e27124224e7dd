#include "controlled_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "testsupport.h"

namespace vadtest {

namespace {

constexpr int kQuietLimit = 120;  // seconds

// True once err holds a whole line that begins with prefix.
bool hasLine(const std::string& err, const std::string& prefix) {
  size_t pos = 0;
  while (pos < err.size()) {
    size_t eol = err.find('\n', pos);
    if (eol == std::string::npos) return false;
    if (err.compare(pos, prefix.size(), prefix) == 0) return true;
    pos = eol + 1;
  }
  return false;
}

// A line "<key>:\t<hexadecimal mask>" of /proc/<pid>/status as a number (0 when missing).
unsigned long long statusMask(const std::string& status, const char* key) {
  std::string label = "\n";  // built in steps: GCC 12 at -O3 warns (-Wrestrict) on "\n" + key
  label.append(key).append(":\t");
  const size_t at = status.find(label);
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + std::strlen(key) + 3), nullptr, 16);
}

// The main thread of pid asleep inside its handler of signo: signo held back
// (a handler runs with its signal blocked) and not pending, the state S.
bool asleepInHandler(pid_t pid, int signo) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ull << (signo - 1);
  return status.find("\nState:\tS") != std::string::npos && (statusMask(status, "SigBlk") & bit) != 0 &&
         ((statusMask(status, "SigPnd") | statusMask(status, "ShdPnd")) & bit) == 0;
}

// Fills the pipe that fd writes to, without blocking; fd is closed.
void fillPipe(int fd) {
  const std::string chunk(4096, 'f');
  for (size_t size = chunk.size(); size > 0; size /= 2)
    while (::write(fd, chunk.data(), size) > 0) {
    }
  ::close(fd);
}

void imageOf(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& image) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : names) {
    const std::string path = dir + "/" + n, key = rel.empty() ? n : rel + "/" + n;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      char mode[32];
      std::snprintf(mode, sizeof mode, "file %04o\n", unsigned(st.st_mode & 07777));
      image[key] = mode + readFile(path);
    } else if (S_ISLNK(st.st_mode)) {
      std::vector<char> buf(4096);
      ssize_t len = ::readlink(path.c_str(), buf.data(), buf.size());
      image[key] = "link " + std::string(buf.data(), size_t(len > 0 ? len : 0));
    } else if (S_ISDIR(st.st_mode)) {
      image[key] = "dir";
      imageOf(path, key, image);
    } else {
      image[key] = S_ISFIFO(st.st_mode) ? "fifo" : "other";
    }
  }
}

// The pipes of one run: the program's standard output and error, and the one
// through cat (-1 without it). An end the test does not read is -1.
struct RunPipes {
  int Out[2] = {-1, -1}, Err[2] = {-1, -1}, Cat[2] = {-1, -1};
  // ErrFullAtSignal: a description of the error pipe's own, so that O_NONBLOCK
  // leaves the program's writes blocking.
  int Filler = -1;
};

// In the forked child: its streams, folder, limits and signal dispositions as
// control asks, then program. Never returns.
[[noreturn]] void execControlled(const std::string& program, ExecLists& lists, const std::string& cwd,
                                 const RunControl& control, const RunPipes& p) {
  if (control.ThroughCat) ::setpgid(0, 0);
  int in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  ::dup2(control.ThroughCat ? p.Cat[1] : p.Out[1], 1);
  ::dup2(control.ThroughCat ? p.Cat[1] : p.Err[1], 2);
  if (control.OutOnFd3) {
    if (p.Out[1] == 3)
      ::fcntl(3, F_SETFD, 0);
    else
      ::dup2(p.Out[1], 3);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
  }
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
  // A signal whose default action dumps core (SIGQUIT) must not leave a core file.
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // The test's own dispositions are not the program's: a shell starts it with the defaults.
  for (int signo : {SIGPIPE, SIGXFSZ, SIGQUIT, SIGINT}) ::signal(signo, SIG_DFL);
  if (control.FileSizeLimit >= 0) {
    rlimit lim{rlim_t(control.FileSizeLimit), rlim_t(control.FileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
  }
  ::execve(program.c_str(), lists.Argv.data(), lists.Envp.data());
  _exit(127);
}

// The cat(1) that the program pid writes into, in pid's process group, its
// output the error pipe; closes the cat pipe here. Its pid.
pid_t forkCat(pid_t pid, RunPipes& p) {
  ::setpgid(pid, pid);  // also here: the signal may go before the child has run
  const pid_t cat = ::fork();
  if (cat < 0) throw std::runtime_error("fork failed");
  if (cat == 0) {
    ::setpgid(0, pid);
    ::dup2(p.Cat[0], 0);
    ::dup2(p.Err[1], 1);
    ::dup2(p.Err[1], 2);
    for (int signo : {SIGPIPE, SIGINT, SIGQUIT}) ::signal(signo, SIG_DFL);
    ::execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::setpgid(cat, pid);
  ::close(p.Cat[0]);
  ::close(p.Cat[1]);
  return cat;
}

// Reads the read ends of p into r.out and r.err until both are closed, sends
// control's signal once its line has come, and ends a program silent for
// kQuietLimit seconds with SIGKILL.
void readUntilClosed(pid_t pid, const RunControl& control, RunPipes& p, ControlledRun& r) {
  pollfd fds[2] = {{p.Out[0], POLLIN, 0}, {p.Err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open = (p.Out[0] < 0 ? 0 : 1) + (p.Err[0] < 0 ? 0 : 1);
  int quiet = 0;  // milliseconds without a byte from the program
  int heldErr = -1;  // ErrFullAtSignal: the reading end of standard error, no longer read
  while (open > 0) {
    const bool watching = heldErr >= 0 && !r.killedInHandler && !r.timedOut;
    if (watching && asleepInHandler(pid, control.Signal)) {
      ::kill(pid, SIGKILL);
      r.killedInHandler = true;
    }
    const int wait = watching ? 20 : 1000;
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // A program that hangs fails its test instead of the suite's timeout.
      if ((quiet += wait) >= kQuietLimit * 1000 && !r.timedOut) {
        ::kill(pid, SIGKILL);
        r.timedOut = true;
      }
      continue;
    }
    quiet = 0;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        into[k]->append(buf, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ::close(fds[k].fd);
      fds[k].fd = -1;
      --open;
    }
    if (!r.signalled && !control.SignalAfter.empty() && hasLine(r.err, control.SignalAfter)) {
      if (control.ErrFullAtSignal && fds[1].fd >= 0) {
        heldErr = fds[1].fd;
        fds[1].fd = -1;
        --open;
        fillPipe(p.Filler);
        p.Filler = -1;
      }
      ::kill(control.ThroughCat ? -pid : pid, control.Signal);
      r.signalled = true;
    }
  }
  if (p.Filler >= 0) ::close(p.Filler);
  if (heldErr >= 0) ::close(heldErr);
}

// Waits for pid, through EINTR; its status.
int reap(pid_t pid) {
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

}  // namespace

ControlledRun runControlled(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const RunControl& control) {
  ExecLists lists(program, args);
  RunPipes p;
  if (::pipe2(p.Out, O_CLOEXEC) != 0 || ::pipe2(p.Err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (control.ThroughCat && ::pipe2(p.Cat, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (control.ErrReaderGone) {
    ::close(p.Err[0]);
    p.Err[0] = -1;
  }
  if (control.OutReaderGone) {
    ::close(p.Out[0]);
    p.Out[0] = -1;
  }
  if (control.ErrFullAtSignal) {
    ::fcntl(p.Err[1], F_SETPIPE_SZ, 4096);
    p.Filler = ::open(("/proc/self/fd/" + std::to_string(p.Err[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (p.Filler < 0) throw std::runtime_error("cannot open the pipe of standard error again");
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) execControlled(program, lists, cwd, control, p);
  const pid_t cat = control.ThroughCat ? forkCat(pid, p) : -1;
  ::close(p.Out[1]);
  ::close(p.Err[1]);
  ControlledRun r;
  readUntilClosed(pid, control, p, r);
  const int st = reap(pid);
  if (cat > 0) reap(cat);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.termSignal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  return r;
}

FifoReader::FifoReader(const std::string& path) : Path(path) {
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path);
  Reader = std::thread([this] {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      Got.append(buf, size_t(n));
    }
    ::close(fd);
  });
}

FifoReader::~FifoReader() { take(); }

std::string FifoReader::take() {
  if (Reader.joinable()) {
    // A reader still waiting for a writer that never came gets one that writes nothing.
    const int w = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w >= 0) ::close(w);
    Reader.join();
  }
  return Got;
}

pid_t startFifoReader(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buf[4096];
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
    ::_exit(fd < 0 ? 2 : 0);
  }
  return pid;
}

bool endsWithin(pid_t pid, int seconds, int* status) {
  for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    ::usleep(100000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, status, 0);
  return false;
}

std::string interruptLine(const std::string& signame, bool written) {
  return "ERROR: interrupted by " + signame + "; the run's outputs were " + (written ? "written" : "not written");
}

std::string lastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t eol = t.rfind('\n');
  return eol == std::string::npos ? t : t.substr(eol + 1);
}

std::string lineBeforeNotWritten(const std::string& text) {
  const std::string closing = kNotWritten;
  if (text.size() < closing.size() || text.compare(text.size() - closing.size(), closing.size(), closing) != 0)
    return "(no closing line)";
  return lastLine(text.substr(0, text.size() - closing.size()));
}

std::map<std::string, std::string> folderImage(const std::string& dir) {
  std::map<std::string, std::string> image;
  imageOf(dir, "", image);
  return image;
}

std::vector<std::string> changedEntries(const std::map<std::string, std::string>& before, const std::string& dir) {
  const std::map<std::string, std::string> after = folderImage(dir);
  std::vector<std::string> changed;
  for (const auto& b : before) {
    auto a = after.find(b.first);
    if (a == after.end())
      changed.push_back(b.first + " (gone)");
    else if (a->second != b.second)
      changed.push_back(b.first + " (changed)");
  }
  for (const auto& a : after)
    if (!before.count(a.first)) changed.push_back(a.first + " (added)");
  return changed;
}

}  // namespace vadtest
