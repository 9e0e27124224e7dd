// run_signals: the handler of the signals that end a run, its list of files to
// remove and the watch on standard error.
#include "run_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbg_mess.h"

namespace {

// How a signal whose default action ends the process is met during a run.
enum eSignalKind {
  kOutside,    // sent from outside (a terminal, kill): ends the run, waits while results are named
  kFault,      // raised by the faulting instruction: ends the run at once
  kWriteFault  // SIGPIPE, SIGXFSZ: the write that raised it fails instead
};

struct sEndingSignal {
  int Signo;
  const char* Name;
  eSignalKind Kind;
};

constexpr sEndingSignal kEndingSignals[] = {
    {SIGHUP, "SIGHUP", kOutside},     {SIGINT, "SIGINT", kOutside},       {SIGQUIT, "SIGQUIT", kOutside},
    {SIGILL, "SIGILL", kFault},       {SIGTRAP, "SIGTRAP", kFault},       {SIGABRT, "SIGABRT", kFault},
    {SIGBUS, "SIGBUS", kFault},       {SIGFPE, "SIGFPE", kFault},         {SIGUSR1, "SIGUSR1", kOutside},
    {SIGSEGV, "SIGSEGV", kFault},     {SIGUSR2, "SIGUSR2", kOutside},     {SIGPIPE, "SIGPIPE", kWriteFault},
    {SIGALRM, "SIGALRM", kOutside},   {SIGTERM, "SIGTERM", kOutside},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT", kOutside},
#endif
    {SIGXCPU, "SIGXCPU", kOutside},   {SIGXFSZ, "SIGXFSZ", kWriteFault},  {SIGVTALRM, "SIGVTALRM", kOutside},
    {SIGPROF, "SIGPROF", kOutside},   {SIGIO, "SIGIO", kOutside},
#ifdef SIGPWR
    {SIGPWR, "SIGPWR", kOutside},
#endif
    {SIGSYS, "SIGSYS", kFault},
};

// The real-time signals end the process too; their numbers are known at run time.
template <class F>
void forEachEndingSignal(F f) {
  for (const sEndingSignal& s : kEndingSignals) f(s.Signo, std::string(s.Name), s.Kind);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    f(signo, signo == SIGRTMIN ? std::string("SIGRTMIN") : "SIGRTMIN+" + std::to_string(signo - SIGRTMIN), kOutside);
}

bool isFault(int signo) {
  for (const sEndingSignal& s : kEndingSignals)
    if (s.Signo == signo) return s.Kind == kFault;
  return false;
}

// The handler's lines, made when it is installed, as it may not format anything.
struct sSignalLines {
  char NotWritten[96];  // empty: the signal has no handler of this kind
  char Written[96];
};
sSignalLines gLines[NSIG];

// The temporary names as the handler sees them. A full list is replaced by a
// larger copy and never freed (a handler may still walk it); each list keeps
// the one it replaced. A name whose result was named or removed is cut to ""
// (one atomic byte's store: a fault handler on another thread may read it).
struct sSignalList {
  size_t Cap = 0;
  std::atomic<size_t> Count{0};
  char** Names = nullptr;
  sSignalList* Older = nullptr;
};
std::atomic<sSignalList*> gList{nullptr};
// The FIFOs among the outputs: their readers get end of file when the run ends unfinished.
std::atomic<sSignalList*> gFifos{nullptr};

std::atomic<int> gPhase{kRunWriting};
std::atomic<int> gPending{0};
std::atomic<pid_t> gOwner{0};  // a forked child never removes its parent's files

// What the program last wrote on standard error, and the first failure there.
std::atomic<char> gErrLast{'\n'};
std::atomic<int> gErrFailure{0};

static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<char>::is_always_lock_free && std::atomic_ref<char>::is_always_lock_free &&
                  std::atomic<sSignalList*>::is_always_lock_free,
              "the handler reads these without locks");

// Async-signal-safe: unlink(2) of every listed temporary file.
void removeListed() {
  if (sSignalList* l = gList.load()) {
    const size_t n = l->Count.load();
    for (size_t i = 0; i < n; ++i)
      if (std::atomic_ref<char>(l->Names[i][0]).load(std::memory_order_acquire) != '\0') unlink(l->Names[i]);
  }
}

// Async-signal-safe: a reader waiting on a listed FIFO gets a writer that
// closes at once, so it reads end of file; a FIFO without reader stays as it is.
void releaseFifos() {
  if (sSignalList* l = gFifos.load()) {
    const size_t n = l->Count.load();
    for (size_t i = 0; i < n; ++i) {
      if (std::atomic_ref<char>(l->Names[i][0]).load(std::memory_order_acquire) == '\0') continue;
      const int fd = open(l->Names[i], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  }
}

size_t listIn(std::atomic<sSignalList*>& list, const std::string& path) {
  sSignalList* l = list.load(std::memory_order_acquire);
  const size_t n = l ? l->Count.load(std::memory_order_relaxed) : 0;
  if (!l || n == l->Cap) {
    sSignalList* bigger = new sSignalList;
    bigger->Cap = l && l->Cap > 0 ? 2 * l->Cap : 16;
    bigger->Names = new char*[bigger->Cap];
    for (size_t i = 0; i < n; ++i) bigger->Names[i] = l->Names[i];
    bigger->Count.store(n, std::memory_order_relaxed);
    bigger->Older = l;
    list.store(bigger, std::memory_order_release);
    l = bigger;
  }
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  l->Names[n] = copy;
  l->Count.store(n + 1, std::memory_order_release);
  return n;
}

void unlistIn(std::atomic<sSignalList*>& list, size_t slot) {
  sSignalList* l = list.load(std::memory_order_acquire);
  if (!l || slot >= l->Count.load(std::memory_order_acquire)) return;
  std::atomic_ref<char>(l->Names[slot][0]).store('\0', std::memory_order_release);
}

// Async-signal-safe: the interrupt line on standard error, on a line of its own.
void writeInterruptLine(int signo, bool written) {
  const char* line = signo > 0 && signo < NSIG ? (written ? gLines[signo].Written : gLines[signo].NotWritten) : nullptr;
  if (!line || line[0] == '\0') return;
  if (gErrLast.load() != '\n') {
    while (write(2, "\n", 1) < 0 && errno == EINTR) {
    }
  }
  size_t left = std::strlen(line);
  while (left > 0) {
    ssize_t w = write(2, line, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    line += w;
    left -= size_t(w);
  }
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

// Async-signal-safe: write(2), unlink(2), sigaction, raise, no allocation. Every
// other signal is held back while it runs. The files go first: the line may
// block or fail (a pipe whose reader the same Ctrl-C ended).
void onRunSignal(int signo) {
  const int saved = errno;
  if (getpid() != gOwner.load()) endBySignal(signo);
  const int phase = gPhase.load();
  if (phase == kRunNaming && !isFault(signo)) {
    gPending.store(signo);
    errno = saved;
    return;
  }
  if (phase != kRunNamed) {
    removeListed();
    releaseFifos();
  }
  writeInterruptLine(signo, phase == kRunNamed);
  endBySignal(signo);
}

// The handler's own stack for the calling thread, so that a thread that has
// exhausted its stack still removes the files; kept while the thread lives.
// One set already (a sanitizer's) is left as it is.
struct sSignalStack {
  void* Mem = nullptr;
  ~sSignalStack() {
    if (!Mem) return;
    stack_t off;
    std::memset(&off, 0, sizeof off);
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(Mem);
  }
};

void giveSignalStack() {
  static thread_local sSignalStack own;
  stack_t now;
  if (own.Mem || sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE)) return;
  // note: SIGSTKSZ is no constant in newer C libraries.
  const size_t size = std::max<size_t>(65536, size_t(SIGSTKSZ));
  void* mem = std::malloc(size);
  if (!mem) return;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = mem;
  ss.ss_size = size;
  if (sigaltstack(&ss, nullptr) != 0) {
    std::free(mem);
    return;
  }
  own.Mem = mem;
}

// SIGPIPE, SIGXFSZ: nothing; the write that raised it returns EPIPE or EFBIG.
// A handler rather than SIG_IGN, which a program started from here would inherit.
void onWriteSignal(int) {}

// Standard error as the program writes it, so that the handler knows whether a
// line is open and the commit whether a reader went away.
ssize_t watchErrWrite(void* cookie, const char* buf, size_t n) {
  FILE* under = static_cast<FILE*>(cookie);
  if (n == 0) return 0;
  // Noted before the write: a signal sent by whoever read the line finds it ended.
  const char before = gErrLast.exchange(buf[n - 1]);
  errno = 0;
  const size_t done = std::fwrite(buf, 1, n, under);
  if (done == n) return ssize_t(n);
  gErrLast.store(done > 0 ? buf[done - 1] : before);
  int none = 0;
  gErrFailure.compare_exchange_strong(none, errno ? errno : EIO);
  std::clearerr(under);  // the next line tries again
  return done > 0 ? ssize_t(done) : -1;
}

void watchStandardError() {
  cookie_io_functions_t io;
  std::memset(&io, 0, sizeof io);
  io.write = watchErrWrite;
  FILE* watched = fopencookie(stderr, "w", io);
  if (!watched) return;
  std::setvbuf(watched, nullptr, _IONBF, 0);
  stderr = watched;
  dbg::LineOpenOnStderr = [] { return gErrLast.load() != '\n'; };
}

}  // namespace

void WatchStandardError() {
  static bool watched = false;
  if (watched) return;
  watched = true;
  watchStandardError();
}

void GuardRunSignals() {
  static pid_t installedFor = 0;
  const pid_t self = getpid();
  if (installedFor == self) return;
  // A forked child starts with an empty list: the files it inherited are its parent's.
  if (installedFor != 0) {
    sSignalList* fresh = new sSignalList;
    fresh->Older = gList.load();
    gList.store(fresh);
    sSignalList* freshFifos = new sSignalList;
    freshFifos->Older = gFifos.load();
    gFifos.store(freshFifos);
    gPending.store(0);
    gErrFailure.store(0);
  } else {
    WatchStandardError();  // a child inherits it
  }
  installedFor = self;
  gOwner.store(self);
  gPhase.store(kRunWriting);
  giveSignalStack();
  forEachEndingSignal([](int signo, const std::string& name, eSignalKind kind) {
    if (signo > 0 && signo < NSIG && gLines[signo].NotWritten[0] == '\0') {
      const char* head = "ERROR: interrupted by %s; the run's outputs were %s\n";
      std::snprintf(gLines[signo].NotWritten, sizeof gLines[signo].NotWritten, head, name.c_str(), "not written");
      std::snprintf(gLines[signo].Written, sizeof gLines[signo].Written, head, name.c_str(), "written");
    }
    struct sigaction old;
    if (sigaction(signo, nullptr, &old) != 0) return;
    const bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    const bool own = !(old.sa_flags & SA_SIGINFO) && (old.sa_handler == onRunSignal || old.sa_handler == onWriteSignal);
    const bool byDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    if (ignored) return;
    // A fault already caught (a sanitizer reports it) keeps its handler.
    if (kind == kFault && !byDefault && !own) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = kind == kWriteFault ? onWriteSignal : onRunSignal;
    sigfillset(&sa.sa_mask);
    // A signal held back while the results are named lets the interrupted call go on.
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(signo, &sa, nullptr);
  });
}

void BlockRunSignals() {
  sigset_t s;
  sigemptyset(&s);
  forEachEndingSignal([&s](int signo, const std::string&, eSignalKind kind) {
    if (kind == kOutside) sigaddset(&s, signo);
  });
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
  giveSignalStack();
}

size_t ListRunFile(const std::string& path) { return listIn(gList, path); }

void UnlistRunFile(size_t slot) { unlistIn(gList, slot); }

void RemoveListedRunFiles() { removeListed(); }

size_t ListRunFifo(const std::string& path) { return listIn(gFifos, path); }

void UnlistRunFifo(size_t slot) { unlistIn(gFifos, slot); }

void ReleaseListedFifos() { releaseFifos(); }

void SetRunPhase(eRunPhase phase) { gPhase.store(phase); }

void EndRunNaming(bool named) {
  gPhase.store(named ? kRunNamed : kRunWriting);
  if (const int signo = gPending.exchange(0)) {
    writeInterruptLine(signo, named);
    endBySignal(signo);
  }
}

int StandardErrorFailure() { return gErrFailure.load(); }

bool StandardErrorAtLineStart() { return gErrLast.load() == '\n'; }
