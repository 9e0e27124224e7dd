// controlled_run.h: running a built program that a test interrupts or starves
// of disk: a signal sent once a given line has come on its standard error, a
// limit on the size of the files it writes; and an image of a folder, to show
// that a run left it exactly as it was.
#ifndef CONTROLLED_RUN_H
#define CONTROLLED_RUN_H

#include <map>
#include <string>
#include <vector>

namespace vadtest {

struct RunControl {
  // Signal sent once a whole line of standard error begins with this text
  // (empty: no signal). The program must then be unable to finish on its own
  // (blocked on a pipe the test never opens, say), or the test races it.
  std::string SignalAfter;
  int Signal = 0;
  // RLIMIT_FSIZE of the program in bytes, SIGXFSZ ignored, so that a write past
  // it fails with EFBIG; -1: no limit. Its streams are pipes, which no limit
  // touches.
  long FileSizeLimit = -1;
};

struct ControlledRun {
  int status = -1;         // exit status 0..255, or -1 when a signal ended it
  int termSignal = 0;      // the signal that ended it, 0 when it exited
  bool signalled = false;  // the test sent RunControl::Signal
  bool timedOut = false;   // silent for two minutes, so ended by SIGKILL
  std::string out, err;
};

// Runs program with args in directory cwd (empty: the current one), standard
// input /dev/null, standard output and error through pipes read to their end,
// in programEnvironment(), under control.
ControlledRun runControlled(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const RunControl& control);

// The last line of text without its line end ("" when text is empty).
std::string lastLine(const std::string& text);

// Every entry below dir (hidden ones included) by its path relative to dir:
// "file <mode bits in octal>\n" and the bytes of a regular file, "link " and
// the target of a symbolic link, "dir", "fifo" or "other".
std::map<std::string, std::string> folderImage(const std::string& dir);

// The names of folderImage(dir) that differ from before (added, gone or
// changed), for a failure message; empty when none.
std::vector<std::string> changedEntries(const std::map<std::string, std::string>& before, const std::string& dir);

}  // namespace vadtest

#endif  // CONTROLLED_RUN_H
