// result_guard.h: result files written under temporary names and given their
// names together when the run has finished, so that a run that does not finish
// (SIGINT, SIGTERM, SIGHUP, an error, an exit on FATAL) leaves every earlier
// file of an output's name as it was and no file that looks like a result.
//
// A result is written under the hidden name "<dir>/.<name>.tmp-<pid>-<n>" in
// the folder of its own file, so that naming it is one rename(2). The names of
// these files are kept in a list that the signal handler can walk without
// allocating. The live programs (vadlive, vadlivefit) keep signal rules of
// their own and use none of this.
#ifndef RESULT_GUARD_H
#define RESULT_GUARD_H

#include <cstdio>
#include <string>

// Installs, once per process: handlers of SIGINT, SIGTERM and SIGHUP that
// write the one line "ERROR: interrupted by SIGINT; the run's outputs were not
// written\n" (SIGTERM, SIGHUP likewise) on standard error, remove every
// temporary result file and end the process by the same signal under its
// default action (status 128 + signo in a shell); and an exit hook that
// removes the temporary files of results not yet named. A signal that the
// process was started with ignored stays ignored (nohup).
// Every program that writes result files calls it first; OpenResult calls it.
// In a forked child it starts anew: the child never removes its parent's files.
void GuardResults();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, so that they reach
// the main thread, which the handler interrupts between two of its steps.
// Every worker thread calls it before its first job.
void BlockRunSignals();

// True when name is written directly: it exists and is no regular file (a
// device, a pipe, a socket, a directory, which then fails to open), or it
// lies under /dev or /proc or is reached through a link that passes there
// (/dev/stdout).
bool IsDirectResult(const std::string& name);

// The functions below are called from one thread (the main one).

// Opens the result file name for writing with mode ("w", "wb", "w+", ...), as
// std::fopen would: null with errno set when it cannot. A direct result
// (IsDirectResult) is opened as it is. Any other is created under its
// temporary name in the folder of the file name (of the file a link names),
// with the owner and permission bits of an existing file of that name, which
// stays untouched until CommitResults; an existing file that may not be
// written is refused (EACCES). When no temporary file can be made there (a
// folder that may not be written) the file is opened directly, as before.
FILE* OpenResult(const std::string& name, const char* mode);

// Closes a stream from OpenResult (any other stream is just closed): 0, or EOF
// when the stream met an error before (std::ferror), failedBefore is true, or
// std::fclose fails (errno then tells why; else errno is kept). A result closed
// with EOF is never named by CommitResults.
int CloseResultStream(FILE* f, bool failedBefore = false);

// Gives every result opened since the last commit its name, one rename each,
// with the interrupting signals held back until all are named (a signal that
// came meanwhile then ends the process after the naming, without the interrupt
// line). 0; or -1 with every result of the run left unnamed and its temporary
// file removed: when one was not closed successfully (the close reported it),
// after "ERROR <module> <nr>, result file not closed: <name>\n" for one still
// open, or after "ERROR <module> <nr>, can't give result file its name; <name>:
// <reason>\n" for a failed rename (results named before it keep their names).
int CommitResults(const char* module, int nr);

// Removes the temporary file of every result not yet named; their streams stay
// open (what they still write goes nowhere). The exit hook calls it.
void AbandonResults();

#endif  // RESULT_GUARD_H
