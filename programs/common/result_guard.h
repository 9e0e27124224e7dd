// result_guard.h: the result files of a run. A result is one record here: its
// name, the file it goes to, the stream the program writes, how it is written
// and the first failure met on it; one close ends it and one commit names all
// of a run's results together when the run has finished, so that a run that
// does not finish (a signal, an error, an exit on FATAL) leaves every earlier
// file of an output's name as it was and no file that looks like a result.
//
// A result is written under the hidden name "<dir>/.<name>.tmp-<pid>-<n>" in
// the folder of its own file, so that naming it is one rename(2). One that goes
// to a device, a pipe or a socket is written directly; when that cannot be
// repositioned (a pipe, a terminal), the program writes an unnamed temporary
// file instead (in $TMPDIR, else /tmp), which the commit copies to it whole, so
// that it gets the bytes a file would have got, and nothing when the run fails.
// The names of the temporary files are kept on the signal handler's list
// (run_signals.h), which it can walk without allocating.
#ifndef RESULT_GUARD_H
#define RESULT_GUARD_H

#include <cstdio>
#include <string>
#include <vector>

// Guards the results of the run: the signal handler and the watch on standard
// error (GuardRunSignals, run_signals.h), and an exit hook that removes the
// temporary files of results not yet named. Every program that writes result
// files calls it first; OpenResult calls it. In a forked child it starts anew:
// the child never removes its parent's files.
void GuardResults();
// A guarded process that ends (returns from main, exits, FATAL) after opening
// results without naming them all removes their temporary files and writes, as
// its last line on standard error and on a line of its own, "ERROR: the run's
// outputs were not written\n"; each temporary file it cannot remove (its folder
// made read-only) gets "ERROR: can't remove the hidden file of result <name>;
// <temp>: <reason>\n" first.

// The functions below are called from one thread (the main one).

// Opens the result file name for writing with mode ("w", "wb", "w+", ...), as
// std::fopen would: null with errno set when it cannot. A direct result (name
// exists and is no regular file: a device, a pipe, a socket, a directory, which
// then fails to open; or it lies under /dev or /proc or is reached through a
// link that passes there, /dev/stdout) is opened as it is, a pipe waiting for
// its reader as fopen does; the stream is its temporary file when it cannot be
// repositioned (when none can be made there: null, with errno, after "ERROR:
// can't keep the bytes of <name> until the run has finished; spool folder
// <folder>: <reason>\n"). Any
// other is created under its temporary name in the folder of the file name (of
// the file a link names), with the owner and permission bits of an existing
// file of that name, which stays untouched until CommitResults; an existing file
// that may not be written is refused (EACCES). When no temporary file can be
// made there (a folder that may not be written) the file is opened directly.
FILE* OpenResult(const std::string& name, const char* mode);

// Whether a result of that name can be opened and named, as far as its name
// decides it (nothing is made): 0; or -1 with errno, ENAMETOOLONG when the last
// component of the file it goes to (after links), that file's whole path or its
// hidden name is longer than the system takes, EISDIR for a directory at the
// name, ENOENT or ENOTDIR when the folder of that file is missing. OpenResult
// checks it first, so that a run fails at the open, not at the naming after
// its work; a program that opens a result only after its passes checks it
// before them.
int CheckResultName(const std::string& name);

// The check above for every name, with its report: 0, or -1 after "ERROR
// <module> <nr>, can't give result file its name; <name>: <reason>\n" for the
// first that fails.
int CheckResultNames(const std::vector<std::string>& names, const char* module, int nr);

// std::fflush for a result stream that stays open: 0 or EOF as fflush. The
// system's reason of a failure is kept for CloseResult, since the stream drops
// what it could not write and a later flush no longer meets the fault.
int FlushResult(FILE* f);

// Records that a write the stream cannot see failed on result f (a seek or a
// truncation, errno err): the result is then closed as failed, with that reason.
void FailResult(FILE* f, int err);

// The close of every result: flushes f and closes it (standard output and error,
// which may stand in for a result, are flushed and stay open). 0; or -1 with
// errno telling why when any write, the flush or the close failed on it, the
// reason of the first failure kept (EIO when the stream lost it). A result
// closed with -1 is never named. f may be null (0, nothing to do). Any stream
// other than standard output or error must come from OpenResult.
int CloseResult(FILE* f);

// The same with the report: 0, or -1 after "ERROR <module> <nr>, can't write
// result file; <name>: <reason>\n", name as given to OpenResult ("standard
// output", "standard error" for those).
int CloseResult(FILE* f, const char* module, int nr);

// Gives every result opened since the last commit its name: first the results
// written to a device or pipe through a temporary file get its bytes, then each
// other is named by one rename, with the signals from outside held back until
// all are named (one that came meanwhile then ends the process after the
// naming, its line saying whether the outputs were written). An earlier file of
// each name is kept under a hidden name (a hard link; moved there where links
// cannot be made) until all are named, so that the naming is all or nothing.
// 0; or -1 with no result named (those named before a failure give their names
// back to the earlier files, or are removed where there were none) and every
// temporary file removed: when one was not
// closed successfully (the close reported it), after "ERROR <module> <nr>,
// result file not closed: <name>\n" for one still open, after "ERROR <module>
// <nr>, can't write result file; <name>: <reason>\n" for a device or pipe that
// did not take its bytes, after "ERROR <module> <nr>, can't give result file its
// name; <name>: <reason>\n" for a failed rename, or when a write on standard error or output failed with EPIPE
// or EFBIG (its reader gone, a file-size limit), which would have ended the run
// by SIGPIPE or SIGXFSZ (no line for standard error, which could not take it;
// "ERROR <module> <nr>, can't write result file; standard output: <reason>\n").
int CommitResults(const char* module, int nr);

#endif  // RESULT_GUARD_H
