// The result guard: results under hidden names beside their files until
// CommitResults names them all; abandoning them, a signal or an exit without a
// commit leaves every earlier file as it was; devices and pipes are written
// directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controlled_run.h"
#include "dbg_mess.h"
#include "io_guard.h"
#include "result_guard.h"
#include "testsupport.h"
#include "thread_pool.h"

namespace {

using vadtest::folderImage;
using vadtest::readFile;
using vadtest::TempDir;
using vadtest::writeFile;

// Names of dir's entries that begin with a dot.
std::vector<std::string> hidden(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : folderImage(dir))
    if (e.first[0] == '.' && e.first.find('/') == std::string::npos) names.push_back(e.first);
  return names;
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

int put(FILE* f, const std::string& text) { return std::fputs(text.c_str(), f) < 0 ? -1 : 0; }

// Runs body in a child process whose standard error goes to errPath; its wait status.
int inChild(const std::string& errPath, const std::function<void()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    body();
    std::_Exit(100);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return st;
}

// A folder holding an earlier run's "out", for a run in a child that must leave
// it as it was.
struct sEarlierOut {
  TempDir dir;
  std::map<std::string, std::string> before;  // its image
  sEarlierOut() {
    writeFile(dir.file("out"), "earlier");
    before = folderImage(dir.path());
  }
  // In the child: guards the run and writes "this run" to the result "out",
  // beside an empty result "out.log" when withLog; exits with 101 when one
  // cannot be opened.
  FILE* startRun(bool withLog) const {
    GuardResults();
    FILE* f = OpenResult(dir.file("out"), "w");
    if (!f || (withLog && !OpenResult(dir.file("out.log"), "w"))) std::_Exit(101);
    put(f, "this run");
    return f;
  }
  std::vector<std::string> changed() const { return vadtest::changedEntries(before, dir.path()); }
};

// The same with standard error a pipe whose reader has gone.
int inChildWithoutReader(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(fds[1], 2);
    body();
    std::_Exit(100);
  }
  ::close(fds[1]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return st;
}

TEST(progcommon_ResultGuard, CommitNamesEveryResultTogether) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  const std::string old = dir.file("report.log"), fresh = dir.file("sub/new.trs");
  writeFile(old, "earlier run\n");
  ASSERT_EQ(0, ::chmod(old.c_str(), 0640));
  FILE* a = OpenResult(old, "w");
  FILE* b = OpenResult(fresh, "wb");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(0, put(a, "this run\n"));
  EXPECT_EQ(0, put(b, "new file\n"));
  // Each result is one hidden file in the folder of its own name.
  const std::string pid = std::to_string(long(::getpid()));
  ASSERT_EQ(hidden(dir.path()).size(), 1u);
  EXPECT_EQ(hidden(dir.path())[0].rfind(".report.log.tmp-" + pid + "-", 0), 0u) << hidden(dir.path())[0];
  ASSERT_EQ(hidden(dir.file("sub")).size(), 1u);
  EXPECT_EQ(hidden(dir.file("sub"))[0].rfind(".new.trs.tmp-" + pid + "-", 0), 0u);
  EXPECT_EQ(0, CloseResult(a, "mod", 5));
  EXPECT_EQ(0, CloseResult(b, "mod", 5));
  // Closed is not named: the earlier file stays until the commit.
  EXPECT_EQ(readFile(old), "earlier run\n");
  EXPECT_FALSE(vadtest::fileExists(fresh));
  EXPECT_EQ(0, CommitResults("mod", 5));
  EXPECT_EQ(readFile(old), "this run\n");
  EXPECT_EQ(modeOf(old), 0640u) << "the earlier file's permission bits are kept";
  EXPECT_EQ(readFile(fresh), "new file\n");
  EXPECT_TRUE(hidden(dir.path()).empty());
  EXPECT_TRUE(hidden(dir.file("sub")).empty());
}

TEST(progcommon_ResultGuard, TheCloseReportsAFailedWriteWithItsReason) {
  const struct {
    const char* what;
    std::function<void(FILE*)> write;
    std::string err;  // "" when the close succeeds
  } cases[] = {
      // several buffers: some writes fail before the close
      {"a full device", [](FILE* f) { for (int i = 0; i < 10000; i++) std::fprintf(f, "row %d\n", i); },
       "ERROR mod            9, can't write result file; /dev/full: No space left on device\n"},
      {"a failure the stream cannot see", [](FILE* f) { FailResult(f, ESPIPE); },
       "ERROR mod            9, can't write result file; /dev/full: Illegal seek\n"},
      {"nothing written", [](FILE*) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = OpenResult("/dev/full", "w");
    ASSERT_NE(nullptr, f);
    c.write(f);
    int rc = 0;
    const std::string err = vadtest::captureStderr([&] { rc = CloseResult(f, "mod", 9); });
    EXPECT_EQ(rc, c.err.empty() ? 0 : -1);
    EXPECT_EQ(err, c.err);
    std::string commitErr = vadtest::captureStderr([&] { rc = CommitResults("mod", 9); });
    EXPECT_EQ(rc, c.err.empty() ? 0 : -1) << "a failed result fails the commit";
    EXPECT_EQ(commitErr, "");
  }
  EXPECT_EQ(0, CloseResult(nullptr, "mod", 9));
}

TEST(progcommon_ResultGuard, ResultReadBackAndRewrittenInPlace) {
  // The head of a transcript is rewritten at the end through the same stream.
  TempDir dir;
  const std::string name = dir.file("out");
  FILE* f = OpenResult(name, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, put(f, "end=0000 body\n"));
  ASSERT_EQ(0, std::fseek(f, 0, SEEK_SET));
  EXPECT_EQ(0, put(f, "end=1234"));
  EXPECT_EQ(0, CloseResult(f, "mod", 5));
  EXPECT_EQ(0, CommitResults("mod", 5));
  EXPECT_EQ(readFile(name), "end=1234 body\n");
}

TEST(progcommon_ResultGuard, UnfinishedResultsLeaveEarlierFilesAsTheyWere) {
  enum { kLeftOpen, kClosed, kFailed };
  // An exit without a commit: AnExitWithoutCommitRemovesTheResults.
  const struct {
    const char* what;
    int first, second;
    std::string err;  // CommitResults' standard error, "<first>" standing for the first result's name
  } cases[] = {
      {"one closed after a failed write", kFailed, kClosed, ""},
      {"one still open", kLeftOpen, kClosed, "ERROR mod            5, result file not closed: <first>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string first = dir.file("a.pfile"), second = dir.file("b.pflab");
    writeFile(first, "earlier a");
    writeFile(second, "earlier b");
    const auto before = folderImage(dir.path());
    FILE* a = OpenResult(first, "wb");
    FILE* b = OpenResult(second, "wb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    put(a, "partial a");
    put(b, "whole b");
    auto end = [](FILE*& f, int how) {
      if (how == kLeftOpen) return;
      if (how == kFailed) FailResult(f, ENOSPC);
      CloseResult(f);
      f = nullptr;
    };
    end(a, c.first);
    end(b, c.second);
    int rc = 0;
    const std::string err = vadtest::captureStderr([&] { rc = CommitResults("mod", 5); });
    EXPECT_EQ(rc, -1);
    std::string want = c.err;
    if (want.find("<first>") != std::string::npos) want.replace(want.find("<first>"), 7, first);
    EXPECT_EQ(err, want);
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
    // What a stream left open still writes goes nowhere.
    for (FILE* f : {a, b})
      if (f) {
        put(f, " and more");
        EXPECT_EQ(0, CloseResult(f));
      }
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

TEST(progcommon_ResultGuard, DevicesAndPipesAreWrittenDirectly) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0644));
  writeFile(dir.file("plain"), "x");
  ASSERT_EQ(0, ::symlink("/dev/null", dir.file("to-null").c_str()));
  ASSERT_EQ(0, ::symlink("fifo", dir.file("to-fifo").c_str()));
  ASSERT_EQ(0, ::symlink("plain", dir.file("to-plain").c_str()));
  ASSERT_EQ(0, ::symlink("later", dir.file("dangling").c_str()));
  ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
  // A file gets a hidden file beside the one it names; a device or a pipe none.
  {
    int pipeFds[2];  // named as /dev/stdout would name standard output
    ASSERT_EQ(0, ::pipe(pipeFds));
    const std::string viaFd = std::to_string(pipeFds[1]);
    const struct {
      std::string name;
      bool direct;
    } cases[] = {
        {"/dev/null", true},           {"/dev/fd/" + viaFd, true},    {"/proc/self/fd/" + viaFd, true},
        {dir.file("fifo"), true},      {dir.file("to-null"), true},   {dir.file("to-fifo"), true},
        {dir.file("plain"), false},    {dir.file("new"), false},      {dir.file("to-plain"), false},
        {dir.file("dangling"), false},
    };
    const int rd = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);  // a FIFO opens for a reader
    ASSERT_GE(rd, 0);
    std::vector<FILE*> opened;
    for (const auto& c : cases) {
      const size_t hiddenBefore = hidden(dir.path()).size();
      FILE* f = OpenResult(c.name, "w");
      ASSERT_NE(f, nullptr) << c.name;
      opened.push_back(f);
      EXPECT_EQ(hidden(dir.path()).size() - hiddenBefore, c.direct ? 0u : 1u) << c.name;
    }
    // One failed result fails the commit: none is named, no device or pipe gets anything.
    FailResult(opened[0], EIO);
    for (FILE* f : opened) CloseResult(f);
    EXPECT_EQ(CommitResults("mod", 5), -1);
    char buf[4];
    EXPECT_EQ(::read(rd, buf, sizeof buf), 0) << "the FIFO got nothing";
    ::close(rd);
    ::close(pipeFds[1]);
    EXPECT_EQ(::read(pipeFds[0], buf, sizeof buf), 0) << "the pipe got nothing";
    ::close(pipeFds[0]);
    EXPECT_TRUE(hidden(dir.path()).empty());
    EXPECT_EQ(readFile(dir.file("plain")), "x");
    EXPECT_FALSE(vadtest::fileExists(dir.file("new")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("later")));
  }

  // A folder fails as fopen fails (it is opened directly), leaving nothing behind.
  errno = 0;
  EXPECT_EQ(OpenResult(dir.file("folder"), "w"), nullptr);
  EXPECT_EQ(errno, EISDIR);

  // What goes into a pipe arrives whole at the commit, and the pipe stays one.
  int rd = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  FILE* f = OpenResult(dir.file("to-fifo"), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(0, put(f, "first head\nbody\n"));
  EXPECT_EQ(0, FlushResult(f));
  ASSERT_EQ(0, std::fseek(f, 0, SEEK_SET));
  EXPECT_EQ(0, put(f, "final"));
  char buf[32] = {};
  EXPECT_EQ(::read(rd, buf, sizeof buf), -1) << "nothing before the commit";
  FILE* null = OpenResult("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(0, CloseResult(f, "mod", 5));
  EXPECT_EQ(0, CloseResult(null, "mod", 5));

  // Through a link the file it names is written; the link stays a link.
  FILE* viaLink = OpenResult(dir.file("to-plain"), "w");
  FILE* viaDangling = OpenResult(dir.file("dangling"), "w");
  ASSERT_NE(viaLink, nullptr);
  ASSERT_NE(viaDangling, nullptr);
  put(viaLink, "y");
  put(viaDangling, "z");
  EXPECT_EQ(0, CloseResult(viaLink, "mod", 5));
  EXPECT_EQ(0, CloseResult(viaDangling, "mod", 5));
  EXPECT_EQ(readFile(dir.file("plain")), "x");
  EXPECT_EQ(0, CommitResults("mod", 5));
  EXPECT_EQ(::read(rd, buf, sizeof buf), 16);
  EXPECT_EQ(std::string(buf), "final head\nbody\n");
  ::close(rd);
  const auto image = folderImage(dir.path());
  EXPECT_EQ(image.at("fifo"), "fifo");
  EXPECT_EQ(image.at("to-plain"), "link plain");
  EXPECT_EQ(image.at("plain"), "file 0644\ny");
  EXPECT_EQ(image.at("dangling"), "link later");
  EXPECT_EQ(readFile(dir.file("later")), "z");
  EXPECT_TRUE(hidden(dir.path()).empty());
}

TEST(progcommon_ResultGuard, SignalsRemoveTheResultsAndEndTheRunByTheSignal) {
  const struct {
    int signo;
    const char* name;
  } cases[] = {
      {SIGINT, "SIGINT"},
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
      {SIGQUIT, "SIGQUIT"},
      {SIGUSR1, "SIGUSR1"},
      {SIGALRM, "SIGALRM"},
      {SIGABRT, "SIGABRT"},
      {SIGRTMIN + 1, "SIGRTMIN+1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signo);
    TempDir dir, io;
    writeFile(dir.file("out"), "earlier global");
    writeFile(dir.file("out.0.trs"), "earlier channel");
    const auto before = folderImage(dir.path());
    const int st = inChild(io.file("err"), [&] {
      GuardResults();
      FILE* closed = OpenResult(dir.file("out.0.trs"), "w");
      FILE* open = OpenResult(dir.file("out"), "w");
      FILE* added = OpenResult(dir.file("out.log"), "w");
      if (!closed || !open || !added) std::_Exit(101);
      put(closed, "this run");
      put(open, "this run");
      if (CloseResult(closed, "mod", 5) != 0) std::_Exit(102);
      FlushResult(open);
      // More results than the handler's first list holds.
      for (int k = 0; k < 40; ++k)
        if (!OpenResult(dir.file("many" + std::to_string(k)), "w")) std::_Exit(103);
      ::raise(c.signo);
    });
    ASSERT_TRUE(WIFSIGNALED(st)) << "exit status " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    EXPECT_EQ(WTERMSIG(st), c.signo);
    EXPECT_EQ(readFile(io.file("err")), vadtest::interruptLine(c.name) + "\n");
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

// What every run that ends without naming its results says last.
const std::string kNotWritten = "ERROR: the run's outputs were not written\n";

TEST(progcommon_ResultGuard, AnExitWithoutCommitRemovesTheResultsAndSaysSoLast) {
  const struct {
    const char* what;
    int status;
    std::string err;
    std::function<void()> end;
  } cases[] = {
      {"an error's return from main", 255, kNotWritten, [] { std::exit(-1); }},
      {"a FATAL line", 1, "FATAL mod            9, out of memory\n" + kNotWritten,
       [] { DbgFatal("mod", 9, "out of memory"); }},
      {"a line left open", 255, "partial\n" + kNotWritten,
       [] {
         std::fputs("partial", stderr);
         std::exit(-1);
       }},
      {"a commit that failed", 255, "ERROR mod            5, result file not closed: <g>\n" + kNotWritten,
       [] { std::exit(CommitResults("mod", 5) == 0 ? 0 : -1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, io;
    writeFile(dir.file("vocsel-chan0.cfg"), "earlier model");
    const auto before = folderImage(dir.path());
    const int st = inChild(io.file("err"), [&] {
      GuardResults();
      FILE* f = OpenResult(dir.file("vocsel-chan0.cfg"), "w");
      FILE* g = OpenResult(dir.file("vocsel-mix.cfg"), "w");
      if (!f || !g) std::_Exit(101);
      put(f, "new model");
      CloseResult(f);
      c.end();
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), c.status);
    std::string want = c.err;
    if (want.find("<g>") != std::string::npos) want.replace(want.find("<g>"), 3, dir.file("vocsel-mix.cfg"));
    EXPECT_EQ(readFile(io.file("err")), want);
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
  // A run that named its results says nothing more.
  TempDir dir, io;
  const int st = inChild(io.file("err"), [&] {
    GuardResults();
    FILE* f = OpenResult(dir.file("out"), "w");
    if (!f || CloseResult(f) != 0 || CommitResults("mod", 5) != 0) std::_Exit(101);
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(readFile(io.file("err")), "");
}

TEST(progcommon_ResultGuard, SignalsOutsideAnUnfinishedRun) {
  // Ignored when the run started (nohup): the run goes on and finishes.
  {
    TempDir dir, io;
    const int st = inChild(io.file("err"), [&] {
      ::signal(SIGHUP, SIG_IGN);
      GuardResults();
      FILE* f = OpenResult(dir.file("out"), "w");
      if (!f) std::_Exit(101);
      put(f, "this run");
      ::raise(SIGHUP);
      CloseResult(f);
      std::_Exit(CommitResults("mod", 5) == 0 ? 0 : 102);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(readFile(dir.file("out")), "this run");
    EXPECT_EQ(readFile(io.file("err")), "");
  }
  // After the naming: the signal ends the process, the results stay, and the line says so.
  {
    TempDir dir, io;
    const int st = inChild(io.file("err"), [&] {
      FILE* f = OpenResult(dir.file("out"), "w");
      if (!f) std::_Exit(101);
      put(f, "this run");
      CloseResult(f);
      if (CommitResults("mod", 5) != 0) std::_Exit(102);
      ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    EXPECT_EQ(readFile(dir.file("out")), "this run");
    EXPECT_EQ(readFile(io.file("err")), vadtest::interruptLine("SIGTERM", true) + "\n");
    EXPECT_TRUE(hidden(dir.path()).empty());
  }
}

TEST(progcommon_ResultGuard, WorkerThreadsLeaveTheSignalsToTheMainThread) {
  CThreadPool pool(3);
  std::mutex lock;
  std::map<std::thread::id, bool> blocked;  // per thread: the signals from outside blocked
  pool.run(64, [&](int) {
    sigset_t s;
    pthread_sigmask(SIG_BLOCK, nullptr, &s);
    bool all = true;
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1}) all = all && sigismember(&s, signo) == 1;
    // Those a write or a fault raises go to the thread that met them.
    for (int signo : {SIGPIPE, SIGXFSZ, SIGSEGV}) all = all && sigismember(&s, signo) == 0;
    std::lock_guard<std::mutex> g(lock);
    blocked[std::this_thread::get_id()] = all;
  });
  for (const auto& b : blocked) EXPECT_EQ(b.second, b.first != std::this_thread::get_id());
}

TEST(progcommon_ResultGuard, TheInterruptLineStartsALineOfItsOwn) {
  const struct {
    const char* before;  // written on standard error before the signal
    const char* err;     // standard error before the interrupt line
  } cases[] = {
      {"... appendUPDparameter called", "... appendUPDparameter called\n"},
      {"a whole line\n", "a whole line\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir io;
    const int st = inChild(io.file("err"), [&] {
      GuardResults();
      std::fputs(c.before, stderr);
      ::raise(SIGINT);
    });
    ASSERT_TRUE(WIFSIGNALED(st));
    EXPECT_EQ(readFile(io.file("err")), c.err + vadtest::interruptLine("SIGINT") + "\n");
  }
}

TEST(progcommon_ResultGuard, EveryDiagnosticStartsALineOfItsOwn) {
  const std::string notice = "'CSpeechNonSpeech' appendUPDparameter called";  // written without a line end
  const struct {
    const char* what;
    std::string before;  // written on standard error before the diagnostic
    std::function<void()> say;
    std::string err;  // all of standard error
  } cases[] = {
      {"ERROR after an open line", notice, [] { DbgError("mod", 5, "can't write"); },
       notice + "\nERROR mod            5, can't write\n"},
      {"ERROR after an ended line", notice + "\n", [] { DbgError("mod", 5, "can't write", "f"); },
       notice + "\nERROR mod            5, can't write f\n"},
      {"ERROR first", "", [] { DbgErrorF("mod", 5, "can't write", "%d\n", 7); }, "ERROR mod            5, can't write 7\n"},
      {"!Warn after an open line", "x", [] { DbgWarn("mod", 6, "odd"); }, "x\n!Warn mod            6, odd\n"},
      {"FATAL after an open line", "x", [] { DbgFatal("mod", 7, "out of memory"); },
       "x\nFATAL mod            7, out of memory\n"},
      {"a plain diagnostic after an open line", "x",
       [] {
         DbgBeginLine();
         std::fputs("CSpeechNonSpeechANN::start: Can't open file 'p'\n", stderr);
       },
       "x\nCSpeechNonSpeechANN::start: Can't open file 'p'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir io;
    const int st = inChild(io.file("err"), [&] {
      GuardResults();
      std::fputs(c.before.c_str(), stderr);
      c.say();
      std::_Exit(100);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(readFile(io.file("err")), c.err);
  }
}

TEST(progcommon_ResultGuard, ALineThatCannotBeWrittenStillLeavesNothing) {
  // Ctrl-C on "program 2>&1 | cat": cat has gone before the handler writes.
  const sEarlierOut run;
  const int st = inChildWithoutReader([&] {
    run.startRun(true);
    ::raise(SIGINT);
  });
  ASSERT_TRUE(WIFSIGNALED(st)) << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  EXPECT_EQ(WTERMSIG(st), SIGINT);
  EXPECT_EQ(run.changed(), std::vector<std::string>());
}

TEST(progcommon_ResultGuard, WritesPastALimitOrIntoAPipeWithoutReaderFailAsWrites) {
  // SIGXFSZ: the write fails with EFBIG, the close says so, nothing is named.
  {
    const sEarlierOut run;
    TempDir io;
    const int st = inChild(io.file("err"), [&] {
      ::signal(SIGXFSZ, SIG_DFL);
      FILE* f = run.startRun(false);
      rlimit lim{100, 100};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) std::_Exit(102);
      for (int i = 0; i < 100; ++i) put(f, "a row of the result\n");
      if (CloseResult(f, "mod", 5) == 0) std::_Exit(103);
      std::_Exit(CommitResults("mod", 5) == -1 ? 0 : 104);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(readFile(io.file("err")), "ERROR mod            5, can't write result file; " + run.dir.file("out") +
                                            ": File too large\n");
    EXPECT_EQ(run.changed(), std::vector<std::string>());
  }
  // SIGPIPE on standard error: the run may not finish as if it had been read.
  {
    const sEarlierOut run;
    const int st = inChildWithoutReader([&] {
      FILE* f = run.startRun(false);
      std::fputs("a progress line\n", stderr);
      if (CloseResult(f, "mod", 5) != 0) std::_Exit(102);
      std::_Exit(CommitResults("mod", 5) == -1 ? 0 : 103);
    });
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(run.changed(), std::vector<std::string>());
  }
}

TEST(progcommon_ResultGuard, NamesThatCouldNotBeGivenAreRefusedAtTheOpen) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("gone/new", dir.file("dangling").c_str()));
  ASSERT_EQ(0, ::symlink(std::string(256, 'y').c_str(), dir.file("tolong").c_str()));
  std::string deep = dir.path();
  while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
  const struct {
    std::string name;
    int err;  // 0: a result of that name can be opened and named
  } cases[] = {
      {dir.file(std::string(255, 'x')), 0},
      // 255 is the most a component takes; the hidden name alone was shortened before.
      {dir.file(std::string(256, 'x')), ENAMETOOLONG},
      {deep, ENAMETOOLONG},
      {dir.file("sub"), EISDIR},
      {dir.file("none/out"), ENOENT},
      {dir.file("dangling"), ENOENT},
      {dir.file("tolong"), ENAMETOOLONG},
      {"/dev/null", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    errno = 0;
    const int rc = CheckResultName(c.name);
    EXPECT_EQ(rc, c.err ? -1 : 0);
    if (c.err) {
      EXPECT_EQ(errno, c.err);
    }
    FILE* f = OpenResult(c.name, "w");
    EXPECT_EQ(f != nullptr, c.err == 0);
    if (f) {
      EXPECT_EQ(0, CloseResult(f));
    }
  }
  const std::string err = vadtest::captureStderr([&] {
    EXPECT_EQ(-1, CheckResultNames({dir.file("fine"), dir.file("sub")}, "mod", 7));
  });
  EXPECT_EQ(err, "ERROR mod            7, can't give result file its name; " + dir.file("sub") + ": Is a directory\n");
  EXPECT_EQ(0, CommitResults("mod", 7));
  EXPECT_TRUE(vadtest::fileExists(dir.file(std::string(255, 'x'))));
  EXPECT_TRUE(hidden(dir.path()).empty());
}

// The descriptors the process has open.
size_t openDescriptors() { return folderImage("/proc/self/fd").size(); }

TEST(progcommon_ResultGuard, AFailedCommitClosesEveryPipeOutputAndItsSpool) {
  const struct {
    const char* what;
    bool readerGone;  // the pipe's bytes cannot be delivered; else another result fails
  } cases[] = {{"another result failed", false}, {"the pipe lost its reader", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const size_t before = openDescriptors();
    FILE* p = OpenResult("/dev/fd/" + std::to_string(fds[1]), "w");
    FILE* other = OpenResult(dir.file("other"), "w");
    ASSERT_TRUE(p && other);
    put(p, "spooled");
    ASSERT_EQ(0, CloseResult(p));
    if (c.readerGone) {
      ::close(fds[0]);
    } else {
      FailResult(other, EIO);
    }
    CloseResult(other);
    vadtest::captureStderr([] { EXPECT_EQ(CommitResults("mod", 5), -1); });
    EXPECT_EQ(openDescriptors(), before - (c.readerGone ? 1 : 0)) << "the output and its spool are closed";
    ::close(fds[1]);
    if (!c.readerGone) {
      pollfd pf{fds[0], POLLIN, 0};
      EXPECT_EQ(::poll(&pf, 1, 0), 1);
      EXPECT_TRUE(pf.revents & POLLHUP) << "no writer is left";
      char buf[8];
      EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0) << "nothing delivered";
      ::close(fds[0]);
    }
  }
}

TEST(progcommon_ResultGuard, AFailedRunLetsTheReaderOfAFifoItNeverOpenedGo) {
  TempDir dir, io;
  const std::string fifo = dir.file("late.trs");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  const pid_t reader = vadtest::startFifoReader(fifo);
  ASSERT_GT(reader, 0);
  // The run checks the name of a result it would open after its passes, then fails.
  const int st = inChild(io.file("err"), [&] {
    GuardResults();
    if (CheckResultNames({fifo}, "mod", 5) != 0) std::_Exit(101);
    FILE* f = OpenResult(dir.file("out"), "w");
    if (!f) std::_Exit(101);
    std::exit(-1);
  });
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 255);
  EXPECT_EQ(readFile(io.file("err")), kNotWritten);
  int rst = 0;
  EXPECT_TRUE(vadtest::endsWithin(reader, 30, &rst)) << "the reader still waits for the run";
  EXPECT_TRUE(WIFEXITED(rst) && WEXITSTATUS(rst) == 0);
}

TEST(progcommon_ResultGuard, ASpoolFolderThatCannotTakeTheBytesIsNamed) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  const std::string name = "/dev/fd/" + std::to_string(fds[1]);
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  const struct {
    const char* tmpdir;  // null: unset
    bool opens;
  } cases[] = {{"/nonexistent", false}, {nullptr, true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "unset");
    if (c.tmpdir)
      ::setenv("TMPDIR", c.tmpdir, 1);
    else
      ::unsetenv("TMPDIR");
    FILE* f = nullptr;
    int err = 0;
    const std::string line = vadtest::captureStderr([&] {
      f = OpenResult(name, "w");
      err = errno;
    });
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
      // Unset or empty: the spool is in /tmp, as the pipe cannot seek.
      EXPECT_EQ(line, "");
      EXPECT_EQ(0, CloseResult(f));
    } else {
      EXPECT_EQ(err, ENOENT);
      EXPECT_EQ(line, "ERROR: can't keep the bytes of " + name +
                          " until the run has finished; spool folder /nonexistent: No such file or directory\n");
    }
  }
  if (was)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(0, CommitResults("mod", 5));
  ::close(fds[1]);
  char buf[8];
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 0) << "two empty results, then end of file";
  ::close(fds[0]);
}

TEST(progcommon_ResultGuard, AFailedRenameTakesBackTheResultsNamedBeforeIt) {
  TempDir dir;
  writeFile(dir.file("d"), "earlier d");
  ASSERT_EQ(0, ::chmod(dir.file("d").c_str(), 0640));
  writeFile(dir.file("c"), "earlier c");
  const auto before = folderImage(dir.path());
  FILE* a = OpenResult(dir.file("a"), "w");
  FILE* d = OpenResult(dir.file("d"), "w");
  FILE* b = OpenResult(dir.file("b"), "w");
  FILE* c = OpenResult(dir.file("c"), "w");
  ASSERT_TRUE(a && b && c && d);
  for (FILE* f : {a, d, b, c}) {
    put(f, "this run");
    ASSERT_EQ(0, CloseResult(f, "mod", 5));
  }
  // b's name is taken by a folder meanwhile: its rename fails.
  ASSERT_EQ(0, ::mkdir(dir.file("b").c_str(), 0755));
  writeFile(dir.file("b/inside"), "x");
  int rc = 0;
  const std::string err = vadtest::captureStderr([&] { rc = CommitResults("mod", 5); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "ERROR mod            5, can't give result file its name; " + dir.file("b") + ": Is a directory\n");
  // a and d were named before the failure, then given back: the folder is as it
  // was but for the folder at b.
  auto after = folderImage(dir.path());
  after.erase("b");
  after.erase("b/inside");
  EXPECT_EQ(after, before);

  // The folder itself removed during the run: the line names the result lost,
  // and no hidden file is left to report.
  TempDir top;
  const std::string sub = top.file("sub");
  ASSERT_EQ(0, ::mkdir(sub.c_str(), 0755));
  FILE* e = OpenResult(sub + "/e", "w");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(0, CloseResult(e, "mod", 5));
  ASSERT_EQ(0, std::system(("rm -r " + sub).c_str()));
  const std::string gone = vadtest::captureStderr([&] { rc = CommitResults("mod", 5); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(gone, "ERROR mod            5, can't give result file its name; " + sub + "/e: No such file or directory\n");
}

TEST(progcommon_ResultGuard, AnExitOnAnotherThreadRemovesTheResults) {
  // A FATAL out of memory inside a job ends the process from a pool thread.
  const sEarlierOut run;
  TempDir io;
  const int st = inChild(io.file("err"), [&] {
    run.startRun(true);
    std::thread job([] { DbgFatal("mod", 9, "out of memory"); });
    job.join();
  });
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_EQ(readFile(io.file("err")), "FATAL mod            9, out of memory\n" + kNotWritten);
  EXPECT_EQ(run.changed(), std::vector<std::string>());
}

volatile int gNever = -1;

// Deeper than any stack: each call keeps a kilobyte, and none is a tail call.
[[gnu::noinline]] int recurseDeeply(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (depth == gNever) return frame[0];
  return recurseDeeply(depth + 1) + frame[0];
}

TEST(progcommon_ResultGuard, ACrashFromAnExhaustedStackStillRemovesTheResults) {
  struct sigaction segv;
  ASSERT_EQ(0, ::sigaction(SIGSEGV, nullptr, &segv));
  // A sanitizer's handler (ASan's takes siginfo) keeps the faults: nothing of ours to test.
  if (segv.sa_flags & SA_SIGINFO) GTEST_SKIP() << "a sanitizer meets the faults";
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "a worker thread" : "the main thread");
    const sEarlierOut run;
    TempDir io;
    const int st = inChild(io.file("err"), [&] {
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      run.startRun(true);
      if (!onWorker) recurseDeeply(0);
      CThreadPool pool(2);
      const std::thread::id mainThread = std::this_thread::get_id();
      // The main thread waits in the job it takes, so the other one goes to the worker.
      pool.run(2, [mainThread](int) {
        if (std::this_thread::get_id() == mainThread)
          for (;;) ::pause();
        recurseDeeply(0);
      });
    });
    ASSERT_TRUE(WIFSIGNALED(st)) << "exit status " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    EXPECT_EQ(WTERMSIG(st), SIGSEGV);
    EXPECT_EQ(readFile(io.file("err")), vadtest::interruptLine("SIGSEGV") + "\n");
    EXPECT_EQ(run.changed(), std::vector<std::string>());
  }
}

TEST(progcommon_ResultGuard, AProgramStartedFromARunHasTheWriteSignalsAtTheirDefault) {
  // The run catches SIGPIPE and SIGXFSZ with a handler that does nothing; an
  // ignore would pass to every program it starts, which then could not end by
  // SIGPIPE at the end of a pipe. cat shows the mask of the program exec made.
  TempDir io;
  const int st = inChild(io.file("err"), [&] {
    for (int signo : {SIGPIPE, SIGXFSZ}) ::signal(signo, SIG_DFL);
    GuardResults();
    for (int signo : {SIGPIPE, SIGXFSZ}) {
      struct sigaction sa;
      if (::sigaction(signo, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL) std::_Exit(101);
    }
    const int fd = ::open(io.file("status").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) != 1) std::_Exit(102);
    ::execl("/bin/cat", "cat", "/proc/self/status", static_cast<char*>(nullptr));
    std::_Exit(103);
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0) << readFile(io.file("err"));
  const std::string status = readFile(io.file("status"));
  const size_t at = status.find("\nSigIgn:\t");
  ASSERT_NE(at, std::string::npos) << status;
  // A hexadecimal mask, bit signo - 1 for each ignored signal.
  const unsigned long long ignored = std::stoull(status.substr(at + 9, 16), nullptr, 16);
  EXPECT_EQ(ignored >> (SIGPIPE - 1) & 1u, 0u) << status.substr(at, 26);
  EXPECT_EQ(ignored >> (SIGXFSZ - 1) & 1u, 0u) << status.substr(at, 26);
}

}  // namespace
