// controlled_run.h: running a built program that a test interrupts or starves
// of disk: a signal sent once a given line has come on its standard error, a
// limit on the size of the files it writes; and an image of a folder, to show
// that a run left it exactly as it was.
#ifndef CONTROLLED_RUN_H
#define CONTROLLED_RUN_H

#include <sys/types.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vadtest {

struct RunControl {
  // Signal sent once a whole line of standard error begins with this text
  // (empty: no signal). The program must then be unable to finish on its own
  // (blocked on a pipe the test never opens, say), or the test races it.
  std::string SignalAfter;
  int Signal = 0;
  // RLIMIT_FSIZE of the program in bytes, SIGXFSZ under its default action (a
  // write past the limit raises it); -1: no limit. Its streams are pipes, which
  // no limit touches.
  long FileSizeLimit = -1;
  // Standard error is a pipe whose reader has gone before the program starts
  // (err stays empty): every write there raises SIGPIPE.
  bool ErrReaderGone = false;
  // The same for standard output ("program | true").
  bool OutReaderGone = false;
  // The program's standard output and error go through a cat(1), both in a new
  // process group, cat's output read as err; Signal goes to the whole group, as
  // a Ctrl-C on "program 2>&1 | cat" in a terminal does.
  bool ThroughCat = false;
  // Standard output goes to /dev/null and out holds what the program writes on
  // descriptor 3, a pipe: an output named /dev/fd/3 (or a link to it) is one.
  bool OutOnFd3 = false;
  // Once Signal is due, standard error becomes a full pipe nobody reads (the
  // test stops reading it and fills it), so a handler that writes a line there
  // blocks; once the program's main thread is found asleep in the handler of
  // Signal (held back, not pending), SIGKILL ends it (killedInHandler).
  bool ErrFullAtSignal = false;
};

struct ControlledRun {
  int status = -1;         // the program's exit status 0..255, or -1 when a signal ended it
  int termSignal = 0;      // the signal that ended it, 0 when it exited
  bool signalled = false;  // the test sent RunControl::Signal
  bool timedOut = false;   // silent for two minutes, so ended by SIGKILL
  bool killedInHandler = false;  // ErrFullAtSignal: SIGKILL sent to the handler blocked on its line
  std::string out, err;
};

// Runs program with args in directory cwd (empty: the current one), standard
// input /dev/null, standard output and error through pipes read to their end,
// in programEnvironment(), under control.
ControlledRun runControlled(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const RunControl& control);

// A FIFO made at path and read to its end by a thread of its own, as a reader
// at the end of a pipe would: the program under test writes its output there.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  // Everything read, once the writer has closed (call after the program ended;
  // a FIFO nobody opened reads as empty).
  std::string take();

 private:
  std::string Path, Got;
  std::thread Reader;
};

// A reader of the FIFO at path in a process of its own, as "cat path": it waits
// for a writer, then reads to the end; it exits 0 once it met end of file. Its
// pid (-1 when the fork failed).
pid_t startFifoReader(const std::string& path);

// Whether the process pid ended by itself within seconds (it is killed and
// reaped otherwise); its wait status in *status.
bool endsWithin(pid_t pid, int seconds, int* status);

// The last line of text without its line end ("" when text is empty).
std::string lastLine(const std::string& text);

// The last line that a run which opened results and ended without naming them
// writes on standard error, with its line end.
inline constexpr const char* kNotWritten = "ERROR: the run's outputs were not written\n";

// The line before that one: text's last line but one when text ends with
// kNotWritten, else "(no closing line)" so that a comparison fails.
std::string lineBeforeNotWritten(const std::string& text);

// The line, without its line end, that a run ended by the signal named signame
// ("SIGINT", "SIGRTMIN+1") writes last: "ERROR: interrupted by SIGINT; the
// run's outputs were not written", "... were written" when written.
std::string interruptLine(const std::string& signame, bool written = false);

// Every entry below dir (hidden ones included) by its path relative to dir:
// "file <mode bits in octal>\n" and the bytes of a regular file, "link " and
// the target of a symbolic link, "dir", "fifo" or "other".
std::map<std::string, std::string> folderImage(const std::string& dir);

// The names of folderImage(dir) that differ from before (added, gone or
// changed), for a failure message; empty when none.
std::vector<std::string> changedEntries(const std::map<std::string, std::string>& before, const std::string& dir);

}  // namespace vadtest

#endif  // CONTROLLED_RUN_H
