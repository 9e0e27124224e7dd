// Runs that do not finish: a signal part way through or a result that cannot
// be written leaves the output folder exactly as it was before the run; a run
// that finishes names all its results at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "controlled_run.h"
#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

using vadfix::kResultSuffixes;
using vadfix::writeEarlierResults;

TEST(VadScanCliUnfinished, ASignalPartWayLeavesTheFolderAsItWas) {
  const struct {
    int signo;
    const char* name;
  } cases[] = {
      {SIGINT, "SIGINT"},
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    writeEarlierResults(m);
    // The last intermediate transcript is a pipe nobody reads: the run stops
    // there for good, after every other result was opened and the first
    // intermediate transcripts were written.
    const std::string pipe = m.Out + "-AfterCorrelAndPZMCorrel.trs";
    ASSERT_EQ(0, ::unlink(pipe.c_str()));
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
    const auto before = vadtest::folderImage(dir.path());
    vadtest::RunControl ctl;
    ctl.SignalAfter = "CorrelThres: ";  // printed after the second intermediate transcript
    ctl.Signal = c.signo;
    const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
    ASSERT_TRUE(r.signalled) << r.err;
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, c.signo) << r.err;
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(r.err.back(), '\n');
    EXPECT_EQ(vadtest::lastLine(r.err), vadtest::interruptLine(c.name)) << r.err;
    EXPECT_EQ(r.err.find("interrupted"), r.err.rfind("interrupted")) << "one line";
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

TEST(VadScanCliUnfinished, AReaderOfAFifoOutputGetsEndOfFileWhenTheRunIsInterrupted) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  // The run stops for good on the third intermediate transcript, a FIFO nobody
  // reads; the fourth, opened only after it, has a reader waiting.
  const std::string stuck = m.Out + "-AfterPZMCorrel.trs", waited = m.Out + "-AfterCorrelAndPZMCorrel.trs";
  ASSERT_EQ(0, ::mkfifo(stuck.c_str(), 0644));
  ASSERT_EQ(0, ::mkfifo(waited.c_str(), 0644));
  const pid_t reader = vadtest::startFifoReader(waited);
  ASSERT_GT(reader, 0);
  vadtest::RunControl ctl;
  ctl.SignalAfter = "CorrelThres: ";  // printed after the second intermediate transcript
  ctl.Signal = SIGTERM;
  const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
  EXPECT_TRUE(r.signalled);
  EXPECT_EQ(r.termSignal, SIGTERM) << r.err;
  int st = 0;
  EXPECT_TRUE(vadtest::endsWithin(reader, 30, &st)) << "the reader still waits for the run";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST(VadScanCliUnfinished, AResultThatCannotBeWrittenLeavesTheOthersAsTheyWere) {
  for (const char* full : {".1.trs", "-AfterPZMCorrel.trs", ""}) {
    SCOPED_TRACE(full);
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    writeEarlierResults(m);
    ASSERT_EQ(0, ::unlink((m.Out + full).c_str()));
    ASSERT_EQ(0, ::symlink("/dev/full", (m.Out + full).c_str()));
    const auto before = vadtest::folderImage(dir.path());
    const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(
        r.err.find("ERROR " + kMod + " 3748, can't write result file; " + m.Out + full + ": No space left on device\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

TEST(VadScanCliUnfinished, ANameNoFileCanHaveIsRefusedBeforeTheWork) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  // The output goes through a link to a folder; 238 bytes leave room for the
  // per-channel names (".0.trs") but not for "-BeforeMLThres.trs" (256 > 255).
  ASSERT_EQ(0, ::mkdir(dir.file("res").c_str(), 0755));
  ASSERT_EQ(0, ::symlink("res", dir.file("ln").c_str()));
  m.Out = dir.file("ln/" + std::string(238, 'x'));
  const auto before = vadtest::folderImage(dir.path());
  const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR " + kMod + " 3748, can't give result file its name; " + m.Out +
                       "-BeforeMLThres.trs: File name too long\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("nr of frames in mixfile"), std::string::npos) << "refused before the passes";
  EXPECT_EQ(vadtest::lastLine(r.err) + "\n", vadtest::kNotWritten) << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

TEST(VadScanCliUnfinished, ARenameThatFailsPartWayGivesEveryNameBack) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no strace to fail a rename";
  }
  // Eight results, one rename each: the first, one in the middle, the last; a
  // name with no earlier file must be gone again.
  const struct {
    int when;
    const char* fresh;  // a result with no earlier file ("-": none)
  } cases[] = {{1, "-"}, {4, ".0.trs"}, {8, ".log"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    writeEarlierResults(m);
    if (std::string(c.fresh) != "-") {
      ASSERT_EQ(0, ::unlink((m.Out + c.fresh).c_str()));
    }
    const auto before = vadtest::folderImage(dir.path());
    // LeakSanitizer cannot run under ptrace and would end a sanitizer build's run with its own status.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noLeaks = "ASAN_OPTIONS=" + std::string(asan && *asan ? asan : "") +
                                (asan && *asan ? ":" : "") + "detect_leaks=0";
    std::vector<std::string> args = {"-f", "-qq", "-o", "/dev/null", "-E", noLeaks, "-e",
                                     "inject=rename,renameat,renameat2:error=EACCES:when=" + std::to_string(c.when),
                                     vadtest::binPath("vadscan")};
    for (const std::string& a : m.args()) args.push_back(a);
    const vadtest::RunResult r = vadtest::runProgram(strace, args);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("ERROR " + kMod + " 3748, can't give result file its name; " + m.Out), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(": Permission denied\n"), std::string::npos) << r.err;
    // Said last, and no closing "Done" before it.
    EXPECT_EQ(vadtest::lastLine(r.err) + "\n", vadtest::kNotWritten) << r.err;
    EXPECT_EQ(r.err.find("\nDone\n"), std::string::npos) << r.err;
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

TEST(VadScanCliUnfinished, AFinishedRunNamesEveryResultAndWritesDevicesDirectly) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  writeEarlierResults(m);
  // The report goes to a device through a link, which stays as it is.
  ASSERT_EQ(0, ::unlink((m.Out + ".log").c_str()));
  ASSERT_EQ(0, ::symlink("/dev/null", (m.Out + ".log").c_str()));
  auto before = vadtest::folderImage(dir.path());
  const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto after = vadtest::folderImage(dir.path());
  EXPECT_EQ(after.at("out.log"), "link /dev/null");
  for (const std::string& s : kResultSuffixes) {
    if (s == ".log") continue;
    const std::string text = vadtest::readFile(m.Out + s);
    EXPECT_EQ(text.find("earlier run"), std::string::npos) << s;
    // XML_MULT transcripts, each whole
    EXPECT_EQ(text.rfind("</Trans>\n"), text.size() - 9) << s;
  }
  // Nothing else is left: the same names as before.
  before.erase("out.log");
  std::vector<std::string> names, want;
  for (const auto& e : after) names.push_back(e.first);
  for (const auto& e : before) want.push_back(e.first);
  want.push_back("out.log");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

}  // namespace
