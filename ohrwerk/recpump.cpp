// recpump: the live sample input, a child recorder paced by signals over a pipe.
#include "recpump.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbg_mess.h"

static const char* const kModule = "siginput";

bool recpumpWaitReady(const CSigRecpumpReady& ready, int tests, unsigned (*sleeper)(unsigned)) {
  for (int i = 0; i < tests; ++i) {
    if (ready.testADC()) return true;
    sleeper(1);
  }
  return ready.testADC() != 0;
}

static unsigned sleepSeconds(unsigned s) { return ::sleep(s); }

// Kills and reaps a child: it leaves neither a process nor a zombie.
static void killChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

CSigInputRecpump::CSigInputRecpump(unsigned blockSize, unsigned long frqSample)
    : CSigInputRecpump(blockSize, frqSample, "recpump") {}

CSigInputRecpump::CSigInputRecpump(unsigned blockSize, unsigned long frqSample, const char* program)
    : CSigInput(blockSize, 2), Ready(), End(), ChildPid(-1), Started(0) {
  FrqSample = static_cast<unsigned int>(frqSample);
  launch(program ? program : "recpump");
}

void CSigInputRecpump::launch(const char* program) {
  int fds[2];
  if (::pipe(fds) != 0) DbgFatal(kModule, 301, "'CSigInputRecpump' can't open pipe to recpump");
  // Neither end may leak into other programs this process starts.
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  char perRequest[24];
  char rate[24];
  std::snprintf(perRequest, sizeof perRequest, "%d", int(BlockSize * BlocksPerRequest));
  std::snprintf(rate, sizeof rate, "%d", int(FrqSample));
  Ready.setADC(0);
  // The child must not write out a copy of what the parent still buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (fds[1] != STDOUT_FILENO) {
      ::dup2(fds[1], STDOUT_FILENO);  // the copy is not close-on-exec
      ::close(fds[1]);
    } else {
      ::fcntl(STDOUT_FILENO, F_SETFD, 0);
    }
    ::execlp(program, program, perRequest, rate, static_cast<char*>(nullptr));
    DbgFatalChild(kModule, 330, "'CSigInputRecpump' (child) can't execute prg.: ", program);
  }
  // A failed fork leaves no child: the wait below then runs out.
  ChildPid = pid > 0 ? pid : -1;
  if (!recpumpWaitReady(Ready, kReadyTests, sleepSeconds)) {
    // A recorder that never got ready is not left running behind us.
    killChild(ChildPid);
    ChildPid = -1;
    DbgFatal(kModule, 340, "'CSigInputRecpump' (parant) timeout waiting for: ", program);
  }
  ::close(fds[1]);
  FileDes = fds[0];
  Started = 0;
}

CSigInputRecpump::~CSigInputRecpump() {
  if (FileDes >= 0) {
    signalChild(SIGKILL);
    closeFile();
  }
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
    signalChild(SIGUSR2);
    return 0;
  }
  if (Started) {
    signalChild(SIGINT);
    // The request asked for last may still be on its way: wait for it once,
    // then drop whatever the pipe holds, so the next start begins clean.
    char drop[4096];
    unsigned long n = requestBytes() < sizeof drop ? requestBytes() : sizeof drop;
    if (readSome(drop, n, kEmptyWaitMs) > 0) {
      while (readSome(drop, sizeof drop, 0) > 0) {
      }
    }
    Started = 0;
  }
  return 0;
}

long CSigInputRecpump::readSome(char* p, unsigned long n, int waitMs) {
  if (FileDes < 0) return 0;
  struct pollfd pfd;
  pfd.fd = FileDes;
  pfd.events = POLLIN;
  pfd.revents = 0;
  if (::poll(&pfd, 1, waitMs) <= 0) return 0;  // nothing within waitMs, or a signal
  const ssize_t got = ::read(FileDes, p, n);
  return got > 0 ? long(got) : 0;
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
    const long n = readSome(p + got, want - got, kEmptyWaitMs);
    if (n > 0) {
      got += static_cast<unsigned long>(n);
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
  return 0;
}

CSigInput* newSigInputRecpump(unsigned blockSize) {
  return new (std::nothrow) CSigInputRecpump(blockSize, 16000);
}
