// dbg_mess.h: the one place that formats the library's diagnostic lines.
//
// Every module names itself once (static const char* const kModule = "paramet";)
// and passes a literal message number at the call site, so grep finds each report.
// All lines go to standard error, each on a line of its own (see
// dbg::LineOpenOnStderr):
//   ERROR <module padded to 12> <number in 3>, <text>[ <text2>]
//   FATAL ... (then exit status 1)
//   !Warn ...
#ifndef DBG_MESS_H
#define DBG_MESS_H

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dbg {

// True while standard error holds a line without its end (a notice written
// with none). The library cannot see what else the process writes there: the
// program's watch on standard error answers (run_signals.h); unset, every line
// counts as ended.
inline bool (*LineOpenOnStderr)() = nullptr;

}  // namespace dbg

// Ends a line left open on standard error, so that the diagnostic written next
// starts a line of its own; nothing when none is open. Every layout below calls
// it; a module with plain diagnostic lines of its own calls it before each.
inline void DbgBeginLine() {
  if (dbg::LineOpenOnStderr && dbg::LineOpenOnStderr()) std::fputc('\n', stderr);
}

namespace dbg {

inline void head(const char* kind, const char* module, int nr, const char* text, const char* sep) {
  DbgBeginLine();
  std::fprintf(stderr, "%s %-12s %3d, %s%s", kind, module, nr, text, sep);
}

inline void tailf(const char* fmt, va_list ap) { std::vfprintf(stderr, fmt, ap); }

}  // namespace dbg

// "ERROR %-12s %3d, %s\n"
inline void DbgError(const char* module, int nr, const char* text) {
  dbg::head("ERROR", module, nr, text, "\n");
}

// "ERROR %-12s %3d, %s %s\n" (text2 is usually a key or a file name)
inline void DbgError(const char* module, int nr, const char* text, const char* text2) {
  dbg::head("ERROR", module, nr, text, " ");
  std::fprintf(stderr, "%s\n", text2);
}

// "ERROR %-12s %3d, %s " followed by a printf-formatted tail that brings its own line end.
inline void DbgErrorF(const char* module, int nr, const char* text, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
inline void DbgErrorF(const char* module, int nr, const char* text, const char* fmt, ...) {
  dbg::head("ERROR", module, nr, text, " ");
  va_list ap;
  va_start(ap, fmt);
  dbg::tailf(fmt, ap);
  va_end(ap);
}

// "ERROR %-12s %3d, %s; " followed by the system's report for name ("name: error text\n").
// errno is taken as it stands on entry.
inline void DbgErrorSys(const char* module, int nr, const char* text, const char* name) {
  int err = errno;
  dbg::head("ERROR", module, nr, text, "; ");
  std::fprintf(stderr, "%s: %s\n", name, std::strerror(err));
}

// "ERROR %-12s %3d, %s; " followed by the system's error text alone ("error text\n"),
// as perror("") gives it. errno is taken as it stands on entry.
inline void DbgErrorSysText(const char* module, int nr, const char* text) {
  int err = errno;
  dbg::head("ERROR", module, nr, text, "; ");
  std::fprintf(stderr, "%s\n", std::strerror(err));
}

// "FATAL %-12s %3d, %s\n", then exit status 1.
[[noreturn]] inline void DbgFatal(const char* module, int nr, const char* text) {
  dbg::head("FATAL", module, nr, text, "\n");
  std::fflush(stderr);
  std::exit(1);
}

// "FATAL %-12s %3d, %s %s\n", then exit status 1.
[[noreturn]] inline void DbgFatal(const char* module, int nr, const char* text, const char* text2) {
  dbg::head("FATAL", module, nr, text, " ");
  std::fprintf(stderr, "%s\n", text2);
  std::fflush(stderr);
  std::exit(1);
}

// "FATAL %-12s %3d, %s %s\n", then status 1 through _Exit: for a forked child
// that failed to execute its program, which must not run the parent's exit
// handlers or flush the parent's copied output buffers.
[[noreturn]] inline void DbgFatalChild(const char* module, int nr, const char* text, const char* text2) {
  dbg::head("FATAL", module, nr, text, " ");
  std::fprintf(stderr, "%s\n", text2);
  std::fflush(stderr);
  std::_Exit(1);
}

// "FATAL %-12s %3d, %s " followed by a printf-formatted tail, then exit status 1.
[[noreturn]] inline void DbgFatalF(const char* module, int nr, const char* text, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] inline void DbgFatalF(const char* module, int nr, const char* text, const char* fmt, ...) {
  dbg::head("FATAL", module, nr, text, " ");
  va_list ap;
  va_start(ap, fmt);
  dbg::tailf(fmt, ap);
  va_end(ap);
  std::fflush(stderr);
  std::exit(1);
}

// "!Warn %-12s %3d, %s\n"
inline void DbgWarn(const char* module, int nr, const char* text) {
  dbg::head("!Warn", module, nr, text, "\n");
}

// "!Warn %-12s %3d, %s %s\n"
inline void DbgWarn(const char* module, int nr, const char* text, const char* text2) {
  dbg::head("!Warn", module, nr, text, " ");
  std::fprintf(stderr, "%s\n", text2);
}

// "!Warn %-12s %3d, %s " followed by a printf-formatted tail that brings its own line end.
inline void DbgWarnF(const char* module, int nr, const char* text, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
inline void DbgWarnF(const char* module, int nr, const char* text, const char* fmt, ...) {
  dbg::head("!Warn", module, nr, text, " ");
  va_list ap;
  va_start(ap, fmt);
  dbg::tailf(fmt, ap);
  va_end(ap);
}

// Allocation that ends the process with the module's FATAL line when memory runs out.
template <class T>
inline T* DbgNewArray(size_t n, const char* module, int nr, const char* text, const char* text2 = nullptr) {
  T* p = new (std::nothrow) T[n > 0 ? n : 1]();
  if (!p) {
    if (text2) DbgFatal(module, nr, text, text2);
    DbgFatal(module, nr, text);
  }
  return p;
}

namespace dbg {
inline const char* NoMemoryModule = "ohrwerk";
inline int NoMemoryNr = 0;
}  // namespace dbg

// Makes memory exhaustion anywhere in the process, a throwing new included, end
// with "FATAL <module> <nr>, out of memory\n" and status 1 instead of an uncaught
// exception; the allocations that report their own FATAL line then end with this
// one. Every program's main calls it first.
inline void DbgFatalOnNoMemory(const char* module, int nr) {
  dbg::NoMemoryModule = module;
  dbg::NoMemoryNr = nr;
  std::set_new_handler([] { DbgFatal(dbg::NoMemoryModule, dbg::NoMemoryNr, "out of memory"); });
}

#endif  // DBG_MESS_H
