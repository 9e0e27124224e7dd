// recpump.h: CSigInputRecpump, the live sample input of the 1996 library
// generation. It starts the outside recording program "recpump" as a child,
// receives its 16-bit samples (host order, no header) through a pipe and paces
// it with signals.
//
// Protocol (the recorder is started as "recpump <samples per request> <rate>",
// e.g. "recpump 320 16000", found through PATH, its standard output being the
// pipe):
//   recorder -> reader  SIGUSR1  ready to record (once, after start-up)
//   reader -> recorder  SIGUSR1  start, and ask for each further request
//   recorder -> reader  samples  one request of BlockSize x 2 samples per SIGUSR1
//   recorder -> reader  SIGUSR2  its data has ended (the request being read is
//                                still completed, then not delivered)
//   reader -> recorder  SIGUSR2  stop;  SIGINT  clear (drop what it holds);
//                       SIGKILL  end (destruction)
// The recorder's two signals only set flags (CSigRecpumpReady, CSigRecpumpEnd)
// that the reader polls; there is no thread.
//
// The reader keeps count of the bytes it has asked for and not yet read. Before
// it sends SIGINT (clear) or SIGUSR2 (stop) it reads them to their end and drops
// them, so the recorder has answered every SIGUSR1 before it hears the other
// signal: nothing of the request in flight is left in the pipe, and no SIGUSR1
// taken after the clear makes the recorder start the next recording early.
//
// While a recorder lives, SIGHUP, SIGINT, SIGPIPE and SIGTERM to this process
// (each unless it was ignored when the reader was made) first kill and reap
// every recorder the process runs, then end the process as the signal's default
// does. Exiting through exit() (a FATAL report among them) kills and reaps them
// too, and on Linux a recorder is killed when its parent dies.
//
// Module name in diagnostics: "siginput".
#ifndef RECPUMP_H
#define RECPUMP_H

#include <csignal>
#include <functional>
#include <sys/types.h>

#include "interrupt.h"
#include "siginput.h"

// SIGUSR1 from the recorder: it is ready. Registered for SIGUSR1 while it lives.
class CSigRecpumpReady : public Interrupt_handler {
 public:
  CSigRecpumpReady() : Interrupt_handler(SIGUSR1), AdcFlag(0) {}
  void interrupt() override { AdcFlag = 1; }
  int testADC() const { return AdcFlag; }
  void setADC(int v) { AdcFlag = v; }

 private:
  volatile sig_atomic_t AdcFlag;
};

// SIGUSR2 from the recorder: its data has ended. Registered for SIGUSR2.
class CSigRecpumpEnd : public Interrupt_handler {
 public:
  CSigRecpumpEnd() : Interrupt_handler(SIGUSR2), AdcFlag(0) {}
  void interrupt() override { AdcFlag = 1; }
  int testADC() const { return AdcFlag; }
  void setADC(int v) { AdcFlag = v; }

 private:
  volatile sig_atomic_t AdcFlag;
};

// Waits for the recorder's ready signal: tests ready's flag up to tests times,
// sleeping one second (sleeper(1)) after each test that finds it unset, and
// tests once more after the last sleep (a signal cuts a sleep short). true as
// soon as the flag is found set: at once without sleeping when it is set
// already; false after tests sleeps, or as soon as ended (when given, asked
// after each test that finds the flag unset) says the recorder has ended.
// The live input passes 11, ::sleep and a look at its child.
bool recpumpWaitReady(const CSigRecpumpReady& ready, int tests, unsigned (*sleeper)(unsigned),
                      const std::function<bool()>& ended = {});

// A terminating signal while recorders live: every recorder of this process
// is killed and reaped, then the process ends as the signal's default does
// (its status tells the signal). Not registered for a signal that is ignored
// when it is made (a program started in the background keeps ignoring SIGINT).
class CSigRecpumpTerm : public Interrupt_handler {
 public:
  explicit CSigRecpumpTerm(int signo);
  void interrupt() override;
};

class CSigInputRecpump : public CSigInput {
 public:
  enum {
    kReadyTests = 11,      // tests of the ready flag, one second apart
    kMaxEmptyReads = 101   // empty reads in a row that end a request
  };

  // blockSize: samples per block (the window buffer passes 160); frqSample: Hz,
  // reported by getFrqSamp() from construction on (also while idle).
  // Two blocks per request. Starts "recpump" and returns only when it has
  // signalled readiness; ends the process otherwise (FATAL siginput 301: no
  // pipe; 340: no ready signal within 11 tests, about 11 s, or at once when
  // the recorder ends before it is ready, as after a failed fork or a failed
  // execution, the child reporting 330). While it waits, SIGCHLD has a handler
  // that does nothing but cut the wait's sleep short; the disposition from
  // before is put back when it returns.
  explicit CSigInputRecpump(unsigned blockSize, unsigned long frqSample = 16000);
  // The same with another program in place of "recpump" (found through PATH,
  // given the same two arguments); for tests.
  CSigInputRecpump(unsigned blockSize, unsigned long frqSample, const char* program);
  // SIGKILL to the recorder, close of the pipe, and the recorder is reaped
  // (no zombie is left); then the handlers are unregistered.
  ~CSigInputRecpump() override;

  // Starts delivery (name and offset are not used: the samples come from the
  // recorder): SIGUSR1 to the recorder, SampleAnz 0. 0; -1 with !Warn 368 when
  // already started (nothing is sent).
  int startRead(const char* name, int offset) override;
  int startRead(const char* name) { return startRead(name, 0); }
  // Stop: the request in flight is read and dropped, then SIGUSR2 to the
  // recorder, not started; 0, or -1 with !Warn 393 when not started. Clear:
  // when started, the request in flight is read to its end and dropped, then
  // SIGINT to the recorder, not started; when not started nothing. 0. The
  // pipe stays open in both cases (the recorder lives on).
  int stopRead(EStopMode mode) override;
  // One request (BlockSize x 2 samples, host order) into buf. 0 when it arrived
  // and the recorder's data goes on (the next request is then asked for with
  // SIGUSR1). -1 when the recorder has signalled its end during or before the
  // request (the request is read to completion but not delivered, nothing is
  // asked for), after 101 empty reads in a row (!Warn 427; a read that ends
  // the file or is interrupted by a signal is empty; a recorder that pauses
  // is waited for however long it pauses), and at once while not started.
  // SampleAnz grows by the samples read.
  int sigReadBlock(short* buf) override;

  pid_t getChildPid() const { return ChildPid; }
  int isStarted() const { return Started; }
  int testEnd() const { return End.testADC(); }
  // Bytes asked for with SIGUSR1 and not yet read.
  unsigned long getPending() const { return Pending; }

 private:
  void launch(const char* program);
  // One read of up to n bytes, blocking until some arrive: bytes read, 0 for
  // an empty read (end of file, interrupted, error).
  long readSome(char* p, unsigned long n);
  // Reads and drops the bytes still owed (at most until 101 empty reads in a
  // row show the recorder gone); Pending is 0 afterwards.
  void dropPending();
  // Sends sig to the recorder when there is one.
  void signalChild(int sig) const;

  CSigRecpumpReady Ready;
  CSigRecpumpEnd End;
  CSigRecpumpTerm TermHup, TermInt, TermPipe, TermTerm;
  pid_t ChildPid;  // -1 when there is none
  int Started;
  unsigned long Pending;  // bytes
};

// Maker for the 1996 window buffer's device table ("recpump"): rate 16000.
CSigInput* newSigInputRecpump(unsigned blockSize);

#endif  // RECPUMP_H
