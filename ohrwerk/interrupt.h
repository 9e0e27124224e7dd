// interrupt.h: Interrupt_handler, a signal handler object whose interrupt()
// runs when its signal arrives.
//
// This is the one service the live input takes from a coroutine task library;
// here it is a thin layer over sigaction. Handlers are registered per signal:
// the newest handler of a signal is the one called; destroying it puts the one
// registered before it back, and destroying the last puts back the disposition
// the signal had before the first registration.
//
// interrupt() runs inside the signal handler: it may only set flags of type
// volatile sig_atomic_t (or call other async-signal-safe functions). Signals are
// installed without SA_RESTART, so a blocking read that a handled signal
// interrupts returns with EINTR instead of being restarted.
//
// Single-threaded use only (the process has one thread).
#ifndef INTERRUPT_H
#define INTERRUPT_H

#include <csignal>

class Interrupt_handler {
 public:
  // Registers this object for signal signo (1 .. NSIG-1). An invalid number or
  // a failing sigaction leaves the object unregistered (isRegistered() false).
  explicit Interrupt_handler(int signo);
  // Unregisters (see above).
  virtual ~Interrupt_handler();
  Interrupt_handler(const Interrupt_handler&) = delete;
  Interrupt_handler& operator=(const Interrupt_handler&) = delete;

  // Called from the signal handler each time the signal arrives while this is
  // the newest handler of the signal. The default does nothing.
  virtual void interrupt() {}

  int getSignal() const { return Signo; }
  bool isRegistered() const { return Registered; }

 private:
  static void dispatch(int signo);

  const int Signo;
  bool Registered;
  Interrupt_handler* Prev;  // handler of the same signal registered before this one
};

#endif  // INTERRUPT_H
