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

}  // namespace

ControlledRun runControlled(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const RunControl& control) {
  ExecLists lists(program, args);
  int outPipe[2], errPipe[2], catPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (control.ThroughCat && ::pipe2(catPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (control.ErrReaderGone) {
    ::close(errPipe[0]);
    errPipe[0] = -1;
  }
  if (control.OutReaderGone) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (control.ThroughCat) ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(control.ThroughCat ? catPipe[1] : outPipe[1], 1);
    ::dup2(control.ThroughCat ? catPipe[1] : errPipe[1], 2);
    if (control.OutOnFd3) {
      if (outPipe[1] == 3)
        ::fcntl(3, F_SETFD, 0);
      else
        ::dup2(outPipe[1], 3);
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
  pid_t cat = -1;
  if (control.ThroughCat) {
    ::setpgid(pid, pid);  // also here: the signal may go before the child has run
    cat = ::fork();
    if (cat < 0) throw std::runtime_error("fork failed");
    if (cat == 0) {
      ::setpgid(0, pid);
      ::dup2(catPipe[0], 0);
      ::dup2(errPipe[1], 1);
      ::dup2(errPipe[1], 2);
      for (int signo : {SIGPIPE, SIGINT, SIGQUIT}) ::signal(signo, SIG_DFL);
      ::execlp("cat", "cat", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::setpgid(cat, pid);
    ::close(catPipe[0]);
    ::close(catPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ControlledRun r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open = (outPipe[0] < 0 ? 0 : 1) + (errPipe[0] < 0 ? 0 : 1);
  int quiet = 0;  // seconds without a byte from the program
  while (open > 0) {
    const int ready = ::poll(fds, 2, 1000);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // A program that hangs fails its test instead of the suite's timeout.
      if (++quiet == kQuietLimit && !r.timedOut) {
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
      ::kill(control.ThroughCat ? -pid : pid, control.Signal);
      r.signalled = true;
    }
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (cat > 0) {
    int catSt = 0;
    while (::waitpid(cat, &catSt, 0) < 0 && errno == EINTR) {
    }
  }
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
