// run_signals.h: the signals that end a run. One handler meets every signal
// whose default action ends the process: it removes the files on its list (the
// temporary files of the results, result_guard.h), writes the interrupt line
// and ends the process by the same signal. What it does depends on the phase
// of the run: while results are written, while they are named, once they are.
//
// The process-wide `stderr` is replaced: GuardRunSignals points it at an
// unbuffered stream that writes through the original one and notes the last
// byte written (so that the interrupt line and the library's diagnostics,
// dbg_mess.h, start a line of their own) and the
// first failure (StandardErrorFailure). A pointer to `stderr` taken before the
// call still names the original stream.
#ifndef RUN_SIGNALS_H
#define RUN_SIGNALS_H

#include <cstddef>
#include <string>

// Installs, once per process, for every signal whose default action ends the
// process (but one ignored when the process started, nohup, and a fault signal
// that already has a handler, a sanitizer's), a handler that removes every
// listed file, lets the readers of the listed FIFOs go, and then writes the one line "ERROR: interrupted by SIGINT; the
// run's outputs were not written\n" (the signal's name; "were written" once the
// results were named) on standard error, on a line of its own, and ends the
// process by the same signal under its default action (status 128 + signo in a
// shell); no other signal interrupts it. The handler runs on a stack of its
// own (sigaltstack, in this thread and in those of BlockRunSignals), so that a
// thread that has exhausted its stack still removes the files. SIGPIPE and
// SIGXFSZ end nothing: the write that raised one fails (EPIPE, EFBIG) and is
// reported as any failed write. Also the watch on standard error (above).
// GuardResults calls it. In a forked child it starts anew: the list is empty
// (the child never removes its parent's files), no signal is held back,
// standard error has no failure.
void GuardRunSignals();

// The watch on standard error alone (above), once per process: for a program
// that guards no results, so that its diagnostics too start a line of their
// own. GuardRunSignals installs it as well.
void WatchStandardError();

// Blocks the signals that come from outside (SIGINT, SIGTERM, SIGQUIT, ...) in
// the calling thread, so that they reach the main thread, which the handler
// interrupts between two of its steps, and gives the thread a stack for the
// handler of its own faults. Every worker thread calls it before its first job.
void BlockRunSignals();

// Puts path (copied) on the handler's list before the file is made, so that a
// signal in between finds nothing to remove; its slot. The main thread only.
size_t ListRunFile(const std::string& path);

// Takes the file of slot off the list, once it was named or removed.
void UnlistRunFile(size_t slot);

// Async-signal-safe: unlink(2) of every listed file; any thread.
void RemoveListedRunFiles();

// The same for a FIFO among the run's outputs: when the run ends unfinished (a
// signal, an exit without naming the results), ReleaseListedFifos opens each
// for writing without waiting and closes it, so that a reader waiting for the
// run gets end of file. The main thread only.
size_t ListRunFifo(const std::string& path);
void UnlistRunFifo(size_t slot);
// Async-signal-safe; the handler calls it after removing the files.
void ReleaseListedFifos();

// What a signal that ends the run meets.
enum eRunPhase {
  kRunWriting,  // the listed files are removed, the line says "not written"
  kRunNaming,   // a signal from outside waits for EndRunNaming; a fault ends the run at once
  kRunNamed     // nothing is removed, the line says "written"
};
void SetRunPhase(eRunPhase phase);

// Ends kRunNaming: kRunNamed when named, else kRunWriting. A signal from
// outside held back meanwhile then writes its line (saying whether the outputs
// were written) and ends the process.
void EndRunNaming(bool named);

// The errno of the first failed write on standard error since GuardRunSignals,
// 0 when none failed.
int StandardErrorFailure();

// Whether what the program last wrote on standard error ended its line (true
// before anything was written), so that a closing line starts one of its own.
bool StandardErrorAtLineStart();

#endif  // RUN_SIGNALS_H
