// recpump: the live sample input, a child recorder paced by signals over a pipe.
#include "recpump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "dbg_mess.h"

static const char* const kModule = "siginput";

bool recpumpWaitReady(const CSigRecpumpReady& ready, int tests, unsigned (*sleeper)(unsigned),
                      const std::function<bool()>& ended) {
  for (int i = 0; i < tests; ++i) {
    if (ready.testADC()) return true;
    if (ended && ended()) return false;
    sleeper(1);
  }
  return ready.testADC() != 0;
}

static unsigned sleepSeconds(unsigned s) { return ::sleep(s); }

namespace {

// The recorders this process runs, for the signal handlers and the exit hook:
// a slot holds a recorder's process id and the id of the process that started
// it (a forked copy of this process must not end its parent's recorders).
// Only whole sig_atomic_t values are stored, with the terminating signals
// blocked, so a handler never sees half an entry.
enum { kMaxRecorders = 16 };
volatile sig_atomic_t gRecorder[kMaxRecorders];
volatile sig_atomic_t gOwner[kMaxRecorders];
bool gExitHook = false;

const int kTermSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// Blocks the terminating signals while it lives.
class CTermBlock {
 public:
  CTermBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kTermSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &Old);
  }
  ~CTermBlock() { release(); }
  CTermBlock(const CTermBlock&) = delete;
  CTermBlock& operator=(const CTermBlock&) = delete;
  // Puts the mask from before back now.
  void release() {
    if (Held) sigprocmask(SIG_SETMASK, &Old, nullptr);
    Held = false;
  }

 private:
  sigset_t Old;
  bool Held = true;
};

// n taken off what is owed, never below 0.
void payOff(unsigned long& owed, unsigned long n) { owed = n < owed ? owed - n : 0; }

// Kills and reaps a child: it leaves neither a process nor a zombie.
// Async-signal-safe.
void killChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Every recorder this process started. Async-signal-safe.
void killRecorders() {
  const sig_atomic_t self = sig_atomic_t(::getpid());
  for (int i = 0; i < kMaxRecorders; ++i) {
    const sig_atomic_t pid = gRecorder[i];
    if (pid > 0 && gOwner[i] == self) {
      gRecorder[i] = 0;
      killChild(pid_t(pid));
    }
  }
}

void killRecordersAtExit() { killRecorders(); }

// Call with the terminating signals blocked.
void addRecorder(pid_t pid) {
  if (!gExitHook) gExitHook = std::atexit(killRecordersAtExit) == 0;
  for (int i = 0; i < kMaxRecorders; ++i) {
    if (gRecorder[i] <= 0 || gOwner[i] != sig_atomic_t(::getpid())) {
      gOwner[i] = sig_atomic_t(::getpid());
      gRecorder[i] = sig_atomic_t(pid);
      return;
    }
  }
}

// Call with the terminating signals blocked.
void removeRecorder(pid_t pid) {
  for (int i = 0; i < kMaxRecorders; ++i)
    if (gRecorder[i] == sig_atomic_t(pid)) gRecorder[i] = 0;
}

// signo, or 0 (no registration) when the signal is ignored now.
int unlessIgnored(int signo) {
  struct sigaction old;
  if (sigaction(signo, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return 0;
  return signo;
}

}  // namespace

CSigRecpumpTerm::CSigRecpumpTerm(int signo) : Interrupt_handler(unlessIgnored(signo)) {}

void CSigRecpumpTerm::interrupt() {
  killRecorders();
  // Ended by the signal itself, with its default action, so that the status
  // tells the signal (a shell reports 128 + its number).
  const int sig = getSignal();
  struct sigaction dfl;
  dfl.sa_handler = SIG_DFL;
  dfl.sa_flags = 0;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::raise(sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

CSigInputRecpump::CSigInputRecpump(unsigned blockSize, unsigned long frqSample)
    : CSigInputRecpump(blockSize, frqSample, "recpump") {}

CSigInputRecpump::CSigInputRecpump(unsigned blockSize, unsigned long frqSample, const char* program)
    : CSigInput(blockSize, kSigBlocksPerRequest),
      Ready(),
      End(),
      TermHup(SIGHUP),
      TermInt(SIGINT),
      TermPipe(SIGPIPE),
      TermTerm(SIGTERM),
      ChildPid(-1),
      Started(0),
      Pending(0) {
  FrqSample = static_cast<unsigned int>(frqSample);
  launch(program ? program : "recpump");
}

void CSigInputRecpump::launch(const char* program) {
  int fds[2];
  if (::pipe(fds) != 0) DbgFatal(kModule, 301, "'CSigInputRecpump' can't open pipe to recpump");
  // Neither end may leak into other programs this process starts.
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  // A recorder that ends before it is ready (it refused to run, or could not
  // be executed) is noticed at once: its SIGCHLD cuts the wait's sleep short.
  Interrupt_handler childEnd(SIGCHLD);
  char perRequest[24];
  char rate[24];
  std::snprintf(perRequest, sizeof perRequest, "%d", int(BlockSize * BlocksPerRequest));
  std::snprintf(rate, sizeof rate, "%d", int(FrqSample));
  Ready.setADC(0);
  // The child must not write out a copy of what the parent still buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid;
  {
    // A terminating signal between the fork and the registration would end
    // this process with the new recorder left running.
    CTermBlock block;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      // The copies of the parent's recorders are not this child's to end.
      for (int i = 0; i < kMaxRecorders; ++i) gRecorder[i] = 0;
#ifdef __linux__
      // A parent that dies unannounced (SIGKILL) takes the recorder with it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) std::_Exit(1);
#else
      (void)parent;
#endif
      ::close(fds[0]);
      if (fds[1] != STDOUT_FILENO) {
        ::dup2(fds[1], STDOUT_FILENO);  // the copy is not close-on-exec
        ::close(fds[1]);
      } else {
        ::fcntl(STDOUT_FILENO, F_SETFD, 0);
      }
      // The block is inherited through exec: the recorder gets the mask the
      // parent had.
      block.release();
      ::execlp(program, program, perRequest, rate, static_cast<char*>(nullptr));
      DbgFatalChild(kModule, 330, "'CSigInputRecpump' (child) can't execute prg.: ", program);
    }
    if (pid > 0) addRecorder(pid);
  }
  ChildPid = pid > 0 ? pid : -1;
  // A failed fork leaves no child, which counts as one that has ended. A child
  // found ended is reaped here and leaves the list, so nothing signals its
  // process id again.
  bool reaped = false;
  auto ended = [&]() {
    if (ChildPid <= 0) return true;
    CTermBlock block;
    const pid_t r = ::waitpid(ChildPid, nullptr, WNOHANG);
    reaped = r == ChildPid || (r < 0 && errno == ECHILD);
    if (reaped) removeRecorder(ChildPid);
    return reaped;
  };
  if (!recpumpWaitReady(Ready, kReadyTests, sleepSeconds, ended)) {
    // A recorder that never got ready is not left running behind us.
    if (!reaped) {
      CTermBlock block;
      removeRecorder(ChildPid);
      killChild(ChildPid);
    }
    ChildPid = -1;
    DbgFatal(kModule, 340, "'CSigInputRecpump' (parant) timeout waiting for: ", program);
  }
  ::close(fds[1]);
  FileDes = fds[0];
  Started = 0;
  Pending = 0;
}

CSigInputRecpump::~CSigInputRecpump() {
  CTermBlock block;
  if (FileDes >= 0) {
    signalChild(SIGKILL);
    closeFile();
  }
  removeRecorder(ChildPid);
  killChild(ChildPid);
  ChildPid = -1;
}

void CSigInputRecpump::signalChild(int sig) const {
  if (ChildPid > 0) ::kill(ChildPid, sig);  // never kill(-1, ...): that is every process
}

int CSigInputRecpump::startRead(const char* name, int offset) {
  (void)name;
  (void)offset;
  if (Started) {
    DbgWarn(kModule, 368, "'CSigInputRecpump' startRead ADC: device already started");
    return -1;
  }
  End.setADC(0);
  signalChild(SIGUSR1);
  Pending += requestBytes();
  Started = 1;
  SampleAnz = 0;
  return 0;
}

int CSigInputRecpump::stopRead(EStopMode mode) {
  if (mode == Stop) {
    if (!Started) {
      DbgWarn(kModule, 393, "'CSigInputRecpump' stopRead ADC: device not started");
      return -1;
    }
    Started = 0;
    dropPending();
    signalChild(SIGUSR2);
    return 0;
  }
  if (Started) {
    // The recorder answers every SIGUSR1 before it hears the clear: a request
    // asked for and still arriving (maybe in pieces) is read to its end here,
    // so nothing of it is left to shift the next start, and no SIGUSR1 is
    // still pending with the recorder when the SIGINT arrives (the recorder
    // would start the next recording on it, and that first request would be
    // lost).
    dropPending();
    signalChild(SIGINT);
    Started = 0;
  }
  return 0;
}

long CSigInputRecpump::readSome(char* p, unsigned long n) {
  if (FileDes < 0) return 0;
  const ssize_t got = ::read(FileDes, p, n);
  return got > 0 ? long(got) : 0;
}

void CSigInputRecpump::dropPending() {
  char drop[640];
  int empty = 0;
  while (Pending > 0 && FileDes >= 0) {
    const long n = readSome(drop, Pending < sizeof drop ? Pending : sizeof drop);
    if (n > 0) {
      payOff(Pending, static_cast<unsigned long>(n));
      empty = 0;
    } else if (++empty >= kMaxEmptyReads) {
      break;  // the recorder is gone
    }
  }
  Pending = 0;
}

int CSigInputRecpump::sigReadBlock(short* buf) {
  // An idle recorder sends nothing: waiting for it would only run into the
  // empty-read limit.
  if (!Started || FileDes < 0) return -1;
  const unsigned long want = requestBytes();
  char* p = reinterpret_cast<char*>(buf);
  unsigned long got = 0;
  int empty = 0;
  while (got < want) {
    const long n = readSome(p + got, want - got);
    if (n > 0) {
      got += static_cast<unsigned long>(n);
      payOff(Pending, static_cast<unsigned long>(n));
      empty = 0;
    } else if (++empty >= kMaxEmptyReads) {
      DbgWarn(kModule, 427, "'CSigInputRecpump' ADC process terminated during read");
      return -1;
    }
  }
  SampleAnz += want / 2;
  // The recorder has ended: the block read last is not data.
  if (End.testADC()) return -1;
  signalChild(SIGUSR1);
  Pending += want;
  return 0;
}

CSigInput* newSigInputRecpump(unsigned blockSize) {
  return new (std::nothrow) CSigInputRecpump(blockSize, 16000);
}
