// result_guard: results under temporary names, named together at the end.
#include "result_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "dbg_mess.h"
#include "run_signals.h"

namespace {

enum eState { kOpen, kClosedOk, kClosedBad };

struct sResult {
  std::string Name;    // as the program gave it
  std::string Target;  // the file rename gives the result to
  std::string Temp;    // empty: written directly
  size_t Slot = 0;     // in the handler's list
  FILE* Fp = nullptr;  // what the program writes (a spooled one is kept past its close)
  // Spooled: the device or pipe that gets Fp's bytes at the commit (written by fd).
  FILE* Direct = nullptr;
  int Err = 0;  // errno of the first failure the stream could not keep
  eState State = kOpen;
};

// The results of the run not yet named or removed. Never freed, so the exit
// hook finds it whatever is destroyed before it.
std::vector<sResult>& results() {
  static std::vector<sResult>* const list = new std::vector<sResult>;
  return *list;
}

sResult* openResultOf(FILE* f) {
  std::vector<sResult>& list = results();
  for (size_t k = list.size(); k-- > 0;)
    if (list[k].Fp == f && list[k].State == kOpen) return &list[k];
  return nullptr;
}

// The first failed flush of standard output and error (they are no results).
int gStdFailure[2] = {0, 0};

int* failureOf(FILE* f) {
  if (f == stdout) return &gStdFailure[0];
  if (f == stderr) return &gStdFailure[1];
  sResult* r = openResultOf(f);
  return r ? &r->Err : nullptr;
}

// Removes the temporary file of every result not yet named; their streams stay
// open (what they still write goes nowhere). The exit hook calls it on the main
// thread; on another (an exit on FATAL inside a pool job) the hook removes the
// files through the handler's list and leaves the table to the main thread.
void abandonResults() {
  std::vector<sResult>& list = results();
  for (sResult& r : list) {
    if (!r.Temp.empty()) {
      // A folder made read-only or removed meanwhile: say what stays behind.
      if (::unlink(r.Temp.c_str()) != 0 && errno != ENOENT) {
        const std::string text = "ERROR: can't remove the hidden file of result " + r.Name;
        std::fprintf(stderr, "%s; %s: %s\n", text.c_str(), r.Temp.c_str(), std::strerror(errno));
      }
      UnlistRunFile(r.Slot);
    }
    // A spool the program has closed is the table's; the device or pipe gets nothing.
    if (r.Direct) {
      if (r.State != kOpen && r.Fp) std::fclose(r.Fp);
      std::fclose(r.Direct);
    }
  }
  list.clear();
}

std::atomic<pid_t> gGuardedFor{0};  // a forked child never removes its parent's files
pthread_t gMainThread;              // the thread that guards the results, set with gGuardedFor

// A result was opened or refused since the last commit: an exit now ends a run
// that failed, and says so last.
std::atomic<bool> gUnnamed{false};

// The FIFOs among the outputs since the last commit, by name, with their slots
// on the handler's list.
std::vector<std::pair<std::string, size_t>>& fifos() {
  static std::vector<std::pair<std::string, size_t>>* const list = new std::vector<std::pair<std::string, size_t>>;
  return *list;
}

void noteFifo(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  for (const auto& f : fifos())
    if (f.first == name) return;
  fifos().emplace_back(name, ListRunFifo(name));
}

void sayNotWritten() {
  if (!StandardErrorAtLineStart()) std::fputs("\n", stderr);
  std::fputs("ERROR: the run's outputs were not written\n", stderr);
}

void exitHook() {
  if (getpid() != gGuardedFor.load()) return;
  // The table belongs to the main thread, which goes on while a pool thread exits.
  if (pthread_equal(pthread_self(), gMainThread))
    abandonResults();
  else
    RemoveListedRunFiles();
  if (gUnnamed.exchange(false)) {
    ReleaseListedFifos();
    sayNotWritten();
  }
}

bool underDevOrProc(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0 || path == "/dev" || path == "/proc";
}

std::string dirPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that name's result goes to, following links (a dangling one names the
// file writing through it would create); false for a direct result.
bool fileTarget(const std::string& name, std::string* target) {
  std::string path = name;
  for (int hop = 0;; ++hop) {
    if (underDevOrProc(path)) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) break;  // a new file
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) return false;
      break;
    }
    if (hop == 40) return false;  // a loop of links: fopen reports it
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size()) return false;
    std::string to(buf.data(), size_t(n));
    path = to[0] == '/' ? to : dirPart(path) + "/" + to;
  }
  *target = path;
  return true;
}

unsigned long gTempCounter = 0;

// The bytes one component of a name in folder dir may have.
size_t nameMax(const std::string& dir) {
  const long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? size_t(n) : size_t(NAME_MAX);
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string tempName(const std::string& target, unsigned long n) {
  const size_t slash = target.find_last_of('/');
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = baseName(target);
  const std::string suffix = ".tmp-" + std::to_string(long(getpid())) + "-" + std::to_string(n);
  const size_t most = nameMax(dirPart(target));
  if (1 + base.size() + suffix.size() > most) base.resize(most - 1 - suffix.size());
  return prefix + "." + base + suffix;
}

// Whether the file target can be created and then given its name, as far as
// names decide it; 0, or -1 with errno. The hidden name counts too, as the
// result is written there first.
int checkTarget(const std::string& target) {
  if (baseName(target).size() > nameMax(dirPart(target)) || target.size() >= PATH_MAX ||
      tempName(target, gTempCounter).size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  struct stat st;
  if (::stat(dirPart(target).c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  return 0;
}

// Creates the file temp with the permission bits mode (less the umask), listed
// for the handler before it exists, so that a signal in between finds nothing
// to remove; its descriptor, or -1 with errno.
int createListed(const std::string& temp, int flags, mode_t mode, size_t* slot) {
  *slot = ListRunFile(temp);
  const int fd = ::open(temp.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    UnlistRunFile(*slot);
    errno = err;
  }
  return fd;
}

int openFlags(const char* mode) { return std::strchr(mode, '+') ? O_RDWR : O_WRONLY; }

// Creates target's temporary file with the owner and mode of an existing file
// of that name; its stream, or null (nothing left behind).
FILE* openTemp(const std::string& target, const char* mode, sResult& r) {
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    r.Temp = tempName(target, gTempCounter++);
    int fd = createListed(r.Temp, openFlags(mode), 0666, &r.Slot);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // left by an earlier process of this id
      break;
    }
    if (exists) {
      // Best effort, as a rename would otherwise hand the file to whoever runs the program.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
      if (::fchmod(fd, old.st_mode & 07777) != 0) errno = 0;
    }
    FILE* f = ::fdopen(fd, mode);
    if (f) return f;
    const int err = errno;
    ::close(fd);
    ::unlink(r.Temp.c_str());
    UnlistRunFile(r.Slot);
    errno = err;
    break;
  }
  r.Temp.clear();
  return nullptr;
}

// The folder of the spool files: $TMPDIR, else (unset or empty) /tmp.
std::string spoolFolder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

// An unnamed file in spoolFolder() for a result that cannot be repositioned;
// null with errno when none can be made.
FILE* openSpool() {
  const std::string dir = spoolFolder();
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  // A file system without unnamed files: a named one, unlinked at once, which
  // no one else may read meanwhile either.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string temp = tempName(dir + "/vad-spool", gTempCounter++);
    size_t slot = 0;
    fd = createListed(temp, O_RDWR, 0600, &slot);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return nullptr;
    ::unlink(temp.c_str());
    UnlistRunFile(slot);
  }
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

// The failure on standard output that SIGPIPE or SIGXFSZ would have ended the
// run with (EPIPE, EFBIG), else 0. A failure met before (the stream lost its
// reason) counts when the pipe has no reader now.
int stdoutEndingFailure() {
  errno = 0;
  if (std::fflush(stdout) != 0) return errno == EPIPE || errno == EFBIG ? errno : 0;
  if (!std::ferror(stdout)) return 0;
  pollfd p{::fileno(stdout), POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) ? EPIPE : 0;
}

bool repositionable(FILE* f) { return ::lseek(::fileno(f), 0, SEEK_CUR) != -1 || errno != ESPIPE; }

// Writes all of spool's bytes to the descriptor of direct and closes both. 0, or
// -1 with errno.
int deliverSpool(sResult& r) {
  int err = 0;
  std::vector<char> buf(65536);
  const int from = ::fileno(r.Fp), to = ::fileno(r.Direct);
  for (off_t at = 0; !err;) {
    const ssize_t got = ::pread(from, buf.data(), buf.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    at += got;
    for (ssize_t done = 0; done < got && !err;) {
      const ssize_t w = ::write(to, buf.data() + done, size_t(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        err = w < 0 ? errno : EIO;
      else
        done += w;
    }
  }
  std::fclose(r.Fp);
  r.Fp = nullptr;
  errno = 0;
  if (std::fclose(r.Direct) != 0 && !err) err = errno ? errno : EIO;
  r.Direct = nullptr;
  errno = err;
  return err ? -1 : 0;
}

// An earlier file of a result's name, kept under a hidden name while the
// results are named, so that a failure can give it its name back.
struct sBackup {
  std::string Name;    // empty: no earlier file (or none could be kept)
  bool Moved = false;  // renamed away (no hard links there), not linked
};

// Keeps the earlier file target, when there is one, under a hidden name: a
// second link, so that the name never goes missing; where links cannot be made,
// the file itself is moved there. 0, or -1 with errno.
int backUp(const std::string& target, sBackup& b) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;  // the rename decides
  for (int attempt = 0; attempt < 100; ++attempt) {
    b.Name = tempName(target, gTempCounter++);
    if (::link(target.c_str(), b.Name.c_str()) == 0) return 0;
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) break;
    if (::rename(target.c_str(), b.Name.c_str()) == 0) {
      b.Moved = true;
      return 0;
    }
    break;
  }
  b.Name.clear();
  return -1;
}

// Gives target its earlier file back, or removes the result named there when
// there was none (named: the result's rename was done).
// A backup that cannot be renamed back stays, as the only copy of the earlier
// file, and its line says where.
void restore(const std::string& target, const sBackup& b, bool named) {
  errno = 0;
  if (b.Name.empty()) {
    if (named && ::unlink(target.c_str()) != 0 && errno != ENOENT)
      std::fprintf(stderr, "ERROR: can't remove the result of a failed run; %s: %s\n", target.c_str(),
                   std::strerror(errno));
  } else if (named || b.Moved) {
    if (::rename(b.Name.c_str(), target.c_str()) != 0)
      std::fprintf(stderr, "ERROR: can't give %s its earlier file back; it is kept as %s: %s\n", target.c_str(),
                   b.Name.c_str(), std::strerror(errno));
  } else if (::unlink(b.Name.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "ERROR: can't remove the hidden copy of %s; %s: %s\n", target.c_str(), b.Name.c_str(),
                 std::strerror(errno));
  }
}

}  // namespace

void GuardResults() {
  const pid_t self = getpid();
  if (gGuardedFor.load() == self) return;
  // A forked child starts with no results: those it inherited are its parent's.
  if (gGuardedFor.load() != 0) {
    results().clear();
    fifos().clear();
    gUnnamed.store(false);
  }
  else
    std::atexit(exitHook);  // a registration a child inherits
  gMainThread = pthread_self();
  gGuardedFor.store(self);
  results();
  GuardRunSignals();
}

FILE* OpenResult(const std::string& name, const char* mode) {
  GuardResults();
  gUnnamed.store(true);
  // Before any file is made: from here a signal has something to remove again.
  SetRunPhase(kRunWriting);
  sResult r;
  r.Name = name;
  FILE* f = nullptr;
  bool direct = !fileTarget(name, &r.Target);
  if (!direct) {
    if (checkTarget(r.Target) != 0) return nullptr;
    if (::access(r.Target.c_str(), F_OK) == 0 && ::access(r.Target.c_str(), W_OK) != 0) return nullptr;
    f = openTemp(r.Target, mode, r);
    // A folder that may not be written: the file itself may still be.
    direct = !f && (errno == EACCES || errno == EPERM || errno == EROFS);
    if (!f && !direct) return nullptr;
  }
  if (direct) {
    noteFifo(name);
    f = std::fopen(name.c_str(), mode);
    if (!f) return nullptr;
    if (!repositionable(f)) {
      FILE* spool = openSpool();
      if (!spool) {
        // The output is fine, the folder of its spool is not: the line says so.
        const int err = errno;
        std::fclose(f);
        std::fprintf(stderr, "ERROR: can't keep the bytes of %s until the run has finished; spool folder %s: %s\n",
                     name.c_str(), spoolFolder().c_str(), std::strerror(err));
        errno = err;
        return nullptr;
      }
      r.Direct = f;
      f = spool;
    }
  }
  r.Fp = f;
  results().push_back(std::move(r));
  return f;
}

int CheckResultName(const std::string& name) {
  noteFifo(name);
  std::string target;
  if (fileTarget(name, &target)) return checkTarget(target);
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return 0;
}

int CheckResultNames(const std::vector<std::string>& names, const char* module, int nr) {
  for (const std::string& name : names) {
    if (CheckResultName(name) != 0) {
      gUnnamed.store(true);
      DbgErrorSys(module, nr, "can't give result file its name", name.c_str());
      return -1;
    }
  }
  return 0;
}

int FlushResult(FILE* f) {
  errno = 0;
  const int rc = std::fflush(f);
  if (rc != 0) FailResult(f, errno ? errno : EIO);
  return rc;
}

void FailResult(FILE* f, int err) {
  int* noted = failureOf(f);
  if (noted && *noted == 0) *noted = err ? err : EIO;
}

int CloseResult(FILE* f) {
  if (!f) return 0;
  int* noted = failureOf(f);
  sResult* r = f == stdout || f == stderr ? nullptr : openResultOf(f);
  int err = noted ? *noted : 0;
  if (noted) *noted = 0;
  if (!err && std::ferror(f)) err = EIO;  // the failed write's own reason is gone unless a flush meets it again
  errno = 0;
  if (std::fflush(f) != 0 && (!err || err == EIO)) err = errno ? errno : EIO;
  if (f != stdout && f != stderr && !(r && r->Direct)) {
    errno = 0;
    if (std::fclose(f) != 0 && (!err || err == EIO)) err = errno ? errno : EIO;
    if (r) r->Fp = nullptr;
  }
  if (r) r->State = err ? kClosedBad : kClosedOk;
  if (!err) return 0;
  errno = err;
  return -1;
}

int CloseResult(FILE* f, const char* module, int nr) {
  std::string name = f == stdout ? "standard output" : f == stderr ? "standard error" : "";
  if (const sResult* r = f && name.empty() ? openResultOf(f) : nullptr) name = r->Name;
  if (CloseResult(f) == 0) return 0;
  DbgErrorSys(module, nr, "can't write result file", name.c_str());
  return -1;
}

int CommitResults(const char* module, int nr) {
  std::vector<sResult>& list = results();
  bool ok = true;
  for (const sResult& r : list) {
    if (r.State == kClosedBad) ok = false;
    if (r.State == kOpen) {
      DbgError(module, nr, "result file not closed:", r.Name.c_str());
      ok = false;
    }
  }
  // The signals that would have ended the run end it here, as they could not.
  const int errFailure = StandardErrorFailure();
  if (errFailure == EPIPE || errFailure == EFBIG) ok = false;
  if (const int outFailure = ok ? stdoutEndingFailure() : 0) {
    errno = outFailure;
    DbgErrorSys(module, nr, "can't write result file", "standard output");
    ok = false;
  }
  if (!ok) {
    abandonResults();
    return -1;
  }
  // The devices and pipes first: what they got cannot be taken back, a name can.
  for (sResult& r : list) {
    if (!r.Direct) continue;
    if (deliverSpool(r) != 0) {
      DbgErrorSys(module, nr, "can't write result file", r.Name.c_str());
      abandonResults();
      return -1;
    }
  }
  SetRunPhase(kRunNaming);
  std::vector<sBackup> backups(list.size());
  size_t k = 0;
  for (; k < list.size() && ok; ++k) {
    sResult& r = list[k];
    if (r.Temp.empty()) continue;
    errno = 0;
    if (backUp(r.Target, backups[k]) != 0 || ::rename(r.Temp.c_str(), r.Target.c_str()) != 0) {
      DbgErrorSys(module, nr, "can't give result file its name", r.Name.c_str());
      ok = false;
      restore(r.Target, backups[k], false);
      break;
    }
  }
  if (ok) {
    for (size_t j = 0; j < list.size(); ++j) {
      if (!list[j].Temp.empty()) UnlistRunFile(list[j].Slot);
      if (!backups[j].Name.empty()) ::unlink(backups[j].Name.c_str());
    }
    list.clear();
    for (const auto& f : fifos()) UnlistRunFifo(f.second);
    fifos().clear();
    gUnnamed.store(false);
  } else {
    // The results named before the failure give their names back.
    for (size_t j = k; j-- > 0;)
      if (!list[j].Temp.empty()) restore(list[j].Target, backups[j], true);
    abandonResults();
  }
  EndRunNaming(ok);
  return ok ? 0 : -1;
}
