// result_guard: results under temporary names, named together at the end.
#include "result_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbg_mess.h"

namespace {

// The signals that end a run; the handler's lines are ready-made, as it may not
// format anything.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* kLines[] = {
    "ERROR: interrupted by SIGINT; the run's outputs were not written\n",
    "ERROR: interrupted by SIGTERM; the run's outputs were not written\n",
    "ERROR: interrupted by SIGHUP; the run's outputs were not written\n",
};

int lineIndex(int signo) {
  for (int k = 0; k < 3; ++k)
    if (kRunSignals[k] == signo) return k;
  return -1;
}

// The temporary names as the handler sees them. A full list is replaced by a
// larger copy and never freed (a handler may still walk it); each list keeps
// the one it replaced. A name whose result was named or removed is cut to ""
// (one byte's store).
struct sSignalList {
  size_t Cap = 0;
  std::atomic<size_t> Count{0};
  char** Names = nullptr;
  sSignalList* Older = nullptr;
};
std::atomic<sSignalList*> gList{nullptr};

// Running: a signal removes the temporary files; naming: the signal waits for
// the naming to end; named: nothing is left to remove.
enum { kRunning, kNaming, kNamed };
std::atomic<int> gPhase{kRunning};
std::atomic<int> gPending{0};
std::atomic<pid_t> gOwner{0};  // a forked child never removes its parent's files

static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<sSignalList*>::is_always_lock_free,
              "the handler reads these without locks");

size_t addSignalName(const std::string& temp) {
  sSignalList* l = gList.load(std::memory_order_acquire);
  const size_t n = l ? l->Count.load(std::memory_order_relaxed) : 0;
  if (!l || n == l->Cap) {
    sSignalList* bigger = new sSignalList;
    bigger->Cap = l && l->Cap > 0 ? 2 * l->Cap : 16;
    bigger->Names = new char*[bigger->Cap];
    for (size_t i = 0; i < n; ++i) bigger->Names[i] = l->Names[i];
    bigger->Count.store(n, std::memory_order_relaxed);
    bigger->Older = l;
    gList.store(bigger, std::memory_order_release);
    l = bigger;
  }
  char* copy = new char[temp.size() + 1];
  std::memcpy(copy, temp.c_str(), temp.size() + 1);
  l->Names[n] = copy;
  l->Count.store(n + 1, std::memory_order_release);
  return n;
}

void dropSignalName(size_t slot) {
  sSignalList* l = gList.load(std::memory_order_acquire);
  if (!l || slot >= l->Count.load(std::memory_order_acquire)) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  l->Names[slot][0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

[[noreturn]] void endBySignal(int signo) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, nullptr);
  raise(signo);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, signo);
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
  _exit(128 + signo);  // not reached: the default action ends the process
}

// Async-signal-safe: write(2), unlink(2), sigaction, raise, no allocation.
void onRunSignal(int signo) {
  const int saved = errno;
  if (getpid() != gOwner.load()) endBySignal(signo);
  const int phase = gPhase.load();
  if (phase == kNaming) {
    gPending.store(signo);
    errno = saved;
    return;
  }
  if (phase == kRunning) {
    const int k = lineIndex(signo);
    if (k >= 0) {
      const char* line = kLines[k];
      size_t left = std::strlen(line);
      while (left > 0) {
        ssize_t w = write(2, line, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        line += w;
        left -= size_t(w);
      }
    }
    if (sSignalList* l = gList.load()) {
      const size_t n = l->Count.load();
      for (size_t i = 0; i < n; ++i)
        if (l->Names[i][0] != '\0') unlink(l->Names[i]);
    }
  }
  endBySignal(signo);
}

enum eState { kOpen, kClosedOk, kClosedBad };

struct sResult {
  std::string Name;    // as the program gave it
  std::string Target;  // the file rename gives the result to
  std::string Temp;    // empty: written directly
  size_t Slot = 0;     // in the handler's list
  FILE* Fp = nullptr;
  eState State = kOpen;
};

// The results of the run not yet named or removed. Never freed, so the exit
// hook finds it whatever is destroyed before it.
std::vector<sResult>& results() {
  static std::vector<sResult>* const list = new std::vector<sResult>;
  return *list;
}

void exitHook() {
  if (getpid() == gOwner.load()) AbandonResults();
}

bool underDevOrProc(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0 || path == "/dev" || path == "/proc";
}

std::string dirPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that name's result goes to, following links (a dangling one names the
// file writing through it would create); false for a direct result.
bool fileTarget(const std::string& name, std::string* target) {
  std::string path = name;
  for (int hop = 0;; ++hop) {
    if (underDevOrProc(path)) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) break;  // a new file
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) return false;
      break;
    }
    if (hop == 40) return false;  // a loop of links: fopen reports it
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size()) return false;
    std::string to(buf.data(), size_t(n));
    path = to[0] == '/' ? to : dirPart(path) + "/" + to;
  }
  *target = path;
  return true;
}

std::string tempName(const std::string& target, unsigned long n) {
  const size_t slash = target.find_last_of('/');
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string suffix = ".tmp-" + std::to_string(long(getpid())) + "-" + std::to_string(n);
  constexpr size_t kNameMax = 255;  // bytes of one path component
  if (1 + base.size() + suffix.size() > kNameMax) base.resize(kNameMax - 1 - suffix.size());
  return prefix + "." + base + suffix;
}

int openFlags(const char* mode) { return (std::strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC; }

// Creates target's temporary file with the owner and mode of an existing file
// of that name; its stream, or null (nothing left behind).
FILE* openTemp(const std::string& target, const char* mode, sResult& r) {
  static unsigned long counter = 0;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    r.Temp = tempName(target, counter++);
    // Listed before it exists: a signal in between finds nothing to remove.
    r.Slot = addSignalName(r.Temp);
    int fd = ::open(r.Temp.c_str(), openFlags(mode), 0666);
    if (fd < 0) {
      const int err = errno;
      dropSignalName(r.Slot);
      if (err == EEXIST) continue;  // left by an earlier process of this id
      errno = err;
      break;
    }
    if (exists) {
      // Best effort, as a rename would otherwise hand the file to whoever runs the program.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
      if (::fchmod(fd, old.st_mode & 07777) != 0) errno = 0;
    }
    FILE* f = ::fdopen(fd, mode);
    if (f) return f;
    const int err = errno;
    ::close(fd);
    ::unlink(r.Temp.c_str());
    dropSignalName(r.Slot);
    errno = err;
    break;
  }
  r.Temp.clear();
  return nullptr;
}

}  // namespace

void GuardResults() {
  static pid_t installedFor = 0;
  const pid_t self = getpid();
  if (installedFor == self) return;
  // A forked child starts with no results: those it inherited are its parent's.
  if (installedFor != 0) {
    results().clear();
    sSignalList* fresh = new sSignalList;
    fresh->Older = gList.load();
    gList.store(fresh);
    gPending.store(0);
  } else {
    std::atexit(exitHook);  // a registration a child inherits
  }
  installedFor = self;
  gOwner.store(self);
  gPhase.store(kRunning);
  results();
  for (int signo : kRunSignals) {
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onRunSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kRunSignals) sigaddset(&sa.sa_mask, other);
    // A signal held back while the results are named lets the interrupted call go on.
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, nullptr);
  }
}

void BlockRunSignals() {
  sigset_t s;
  sigemptyset(&s);
  for (int signo : kRunSignals) sigaddset(&s, signo);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

bool IsDirectResult(const std::string& name) {
  std::string target;
  return !fileTarget(name, &target);
}

FILE* OpenResult(const std::string& name, const char* mode) {
  GuardResults();
  // Before any file is made: from here a signal has something to remove again.
  gPhase.store(kRunning);
  sResult r;
  r.Name = name;
  FILE* f = nullptr;
  bool direct = !fileTarget(name, &r.Target);
  if (!direct) {
    if (::access(r.Target.c_str(), F_OK) == 0 && ::access(r.Target.c_str(), W_OK) != 0) return nullptr;
    f = openTemp(r.Target, mode, r);
    // A folder that may not be written: the file itself may still be.
    direct = !f && (errno == EACCES || errno == EPERM || errno == EROFS);
    if (!f && !direct) return nullptr;
  }
  if (direct) f = std::fopen(name.c_str(), mode);
  if (!f) return nullptr;
  r.Fp = f;
  results().push_back(std::move(r));
  return f;
}

int CloseResultStream(FILE* f, bool failedBefore) {
  if (!f) return EOF;
  bool bad = failedBefore || std::ferror(f) != 0;
  const int before = errno;  // the reason of a failed write, for the caller's report
  if (std::fclose(f) != 0)
    bad = true;
  else
    errno = before;
  std::vector<sResult>& list = results();
  for (size_t k = list.size(); k-- > 0;) {
    if (list[k].Fp != f || list[k].State != kOpen) continue;
    list[k].Fp = nullptr;
    list[k].State = bad ? kClosedBad : kClosedOk;
    break;
  }
  return bad ? EOF : 0;
}

int CommitResults(const char* module, int nr) {
  std::vector<sResult>& list = results();
  bool ok = true;
  for (const sResult& r : list) {
    if (r.State == kClosedBad) ok = false;
    if (r.State == kOpen) {
      DbgError(module, nr, "result file not closed:", r.Name.c_str());
      ok = false;
    }
  }
  if (!ok) {
    AbandonResults();
    return -1;
  }
  gPhase.store(kNaming);
  size_t k = 0;
  for (; k < list.size(); ++k) {
    sResult& r = list[k];
    if (r.Temp.empty()) continue;
    if (::rename(r.Temp.c_str(), r.Target.c_str()) != 0) {
      DbgErrorSys(module, nr, "can't give result file its name", r.Name.c_str());
      ok = false;
      break;
    }
    dropSignalName(r.Slot);
  }
  list.erase(list.begin(), list.begin() + long(k));
  if (!ok) AbandonResults();
  gPhase.store(kNamed);
  if (const int signo = gPending.exchange(0)) endBySignal(signo);
  return ok ? 0 : -1;
}

void AbandonResults() {
  std::vector<sResult>& list = results();
  for (sResult& r : list) {
    if (r.Temp.empty()) continue;
    ::unlink(r.Temp.c_str());
    dropSignalName(r.Slot);
  }
  list.clear();
}
