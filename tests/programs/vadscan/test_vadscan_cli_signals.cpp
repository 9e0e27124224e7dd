// Every signal that ends a run, and the two that make a write fail instead,
// leave the output folder exactly as it was before the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "controlled_run.h"
#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// A meeting with files of an earlier run under every result's name.
vadfix::Meeting earlierRun(const vadtest::TempDir& dir) {
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  vadfix::writeEarlierResults(m);
  return m;
}

// The last intermediate transcript a pipe nobody reads: the run stops there
// for good, after every other result was opened and written to.
void stopAtTheLastIntermediate(const vadfix::Meeting& m) {
  const std::string pipe = m.Out + "-AfterCorrelAndPZMCorrel.trs";
  ASSERT_EQ(0, ::unlink(pipe.c_str()));
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0644));
}

TEST(VadScanCliSignals, EverySignalThatEndsTheRunLeavesTheFolderAsItWas) {
  const struct {
    int signo;
    bool throughCat;   // vadscan ... 2>&1 | cat, the signal to both (Ctrl-C in a terminal)
    const char* name;  // in the interrupt line; null: cat may be gone before the handler writes it
  } cases[] = {
      {SIGQUIT, false, "SIGQUIT"}, {SIGUSR1, false, "SIGUSR1"}, {SIGALRM, false, "SIGALRM"},
      {SIGXCPU, false, "SIGXCPU"}, {SIGINT, true, nullptr},     {SIGINT, true, nullptr},
      {SIGINT, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signo);
    vadtest::TempDir dir;
    const vadfix::Meeting m = earlierRun(dir);
    stopAtTheLastIntermediate(m);
    const auto before = vadtest::folderImage(dir.path());
    vadtest::RunControl ctl;
    ctl.SignalAfter = "CorrelThres: ";  // printed after the second intermediate transcript
    ctl.Signal = c.signo;
    ctl.ThroughCat = c.throughCat;
    const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
    ASSERT_TRUE(r.signalled) << r.err;
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.termSignal, c.signo) << r.err;
    if (c.name) {
      EXPECT_EQ(vadtest::lastLine(r.err), vadtest::interruptLine(c.name)) << r.err;
    }
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

// The handler removes the hidden files before it writes its line: with
// standard error a full pipe nobody reads it blocks on the line, and a SIGKILL
// then finds nothing of the run left to leave behind.
TEST(VadScanCliSignals, AHandlerBlockedOnItsLineHasRemovedTheFilesAlready) {
  vadtest::TempDir dir;
  const vadfix::Meeting m = earlierRun(dir);
  stopAtTheLastIntermediate(m);
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunControl ctl;
  ctl.SignalAfter = "CorrelThres: ";
  ctl.Signal = SIGTERM;
  ctl.ErrFullAtSignal = true;
  const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
  ASSERT_TRUE(r.signalled) << r.err;
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(r.killedInHandler) << "ended by signal " << r.termSignal << ", status " << r.status;
  EXPECT_EQ(r.termSignal, SIGKILL);
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

TEST(VadScanCliSignals, AReaderThatHasGoneFailsTheRun) {
  const struct {
    const char* what;
    bool errGone;        // else standard output's reader, the global transcript linked to /dev/stdout
    std::string last;    // the line before the closing one on standard error, "<out>" standing for the output name
  } cases[] = {
      {"vadscan ... 2>&1 | head -1", true, ""},
      {"vadscan ... | true", false, "ERROR " + kMod + " 3748, can't write result file; <out>: Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    const vadfix::Meeting m = earlierRun(dir);
    vadtest::RunControl ctl;
    ctl.ErrReaderGone = c.errGone;
    ctl.OutReaderGone = !c.errGone;
    if (!c.errGone) {
      ASSERT_EQ(0, ::unlink(m.Out.c_str()));
      ASSERT_EQ(0, ::symlink("/dev/stdout", m.Out.c_str()));
    }
    const auto before = vadtest::folderImage(dir.path());
    const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
    EXPECT_EQ(r.termSignal, 0) << "not ended by SIGPIPE";
    EXPECT_EQ(r.status, 255);
    std::string last = c.last;
    if (last.find("<out>") != std::string::npos) last.replace(last.find("<out>"), 5, m.Out);
    if (c.errGone) {
      EXPECT_EQ(r.err, "") << "standard error has no reader";
    } else {
      EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err), last) << r.err;
    }
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
  }
}

TEST(VadScanCliSignals, AFileSizeLimitFailsTheRunWithItsLine) {
  // ulimit -f: every transcript's head alone is longer than the limit.
  vadtest::TempDir dir;
  const vadfix::Meeting m = earlierRun(dir);
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunControl ctl;
  ctl.FileSizeLimit = 100;
  const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadscan"), m.args(), "", ctl);
  EXPECT_EQ(r.termSignal, 0) << "not ended by SIGXFSZ";
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR " + kMod + " 3748, can't write result file; " + m.Out + ".0.trs: File too large\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

}  // namespace
