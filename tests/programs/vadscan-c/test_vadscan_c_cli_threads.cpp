// End to end: the built older builds (vadscan-c, and vadscan-e on the same
// code) on a small meeting under 1, 2 and 8 threads: every file, both streams
// and the exit status are the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "../common/threads_fixture.h"
#include "older_fixture.h"
#include "testsupport.h"

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> keys;               // changed settings
  std::function<void(const olderfix::sOlderMeeting&)> change;  // files changed before the runs
  int status;
  const char* line;  // a line of standard error that shows the case was run
};

void runCases(const std::string& program, bool manualMinmax) {
  const Case cases[] = {
      {"per spurt with dumps", {{"Tools.Ctrl.Output", "Yes"}}, nullptr, 0,
       "Use correlation-mean per spurt to reject unreliable 'speech' regions"},
      {"per frame", {{"Tools.UseCorrelPerFrame", "Yes"}, {"Tools.UseCorrelPerSpurt", "No"}}, nullptr, 0,
       "correlations (per frame) to reject unreliable 'speech' regions"},
      {"pre-emphasis on", {{"Ohrwerk.Preemphase", "0.97"}}, nullptr, 0, "Use correlation-mean per spurt"},
      {"a channel that ends early", {},
       [](const olderfix::sOlderMeeting& o) { threadfix::cutFile(o.Meet.ChanFiles[1], 0.6); }, 0,
       "Unexpected EOF reached for file '"},
      {"a channel that ends early, pre-emphasis on", {{"Ohrwerk.Preemphase", "0.97"}},
       [](const olderfix::sOlderMeeting& o) { threadfix::cutFile(o.Meet.ChanFiles[0], 0.7); }, 0,
       "Unexpected EOF reached for file '"},
      {"a failed start", {}, [](const olderfix::sOlderMeeting& o) { std::remove(o.Meet.PZMFiles[1].c_str()); }, 255,
       "ERROR: Could not start acoustic preprocessing of all channels!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, manualMinmax, 6.0, c.keys);
    ASSERT_FALSE(o.Out.empty());
    if (c.change) c.change(o);
    o.Out = dir.file("out") + "/meeting";
    threadfix::sRunImage one = threadfix::expectSameForThreadCounts(program, o.args(), dir.file("out"));
    EXPECT_EQ(one.Status, c.status) << one.Err;
    EXPECT_NE(one.Err.find(c.line), std::string::npos) << one.Err;
  }
}

TEST(VadScanCThreads, SameBytesForEveryThreadCount) { runCases(vadtest::binPath("vadscan-c"), true); }

TEST(VadScanEThreads, SameBytesForEveryThreadCount) { runCases(vadtest::binPath("vadscan-e"), false); }

}  // namespace
