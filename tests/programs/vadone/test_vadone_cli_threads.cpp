// End to end: the built vadone on a small generated meeting under 1, 2 and 8
// threads: every file, both streams and the exit status are the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../common/threads_fixture.h"
#include "cli_fixture.h"
#include "testsupport.h"

namespace {

TEST(VadOneThreads, SameBytesForEveryThreadCount) {
  struct Case {
    const char* what;
    const char* mode;
    std::string extra;  // keys placed before the file's own
    bool shortChan1;
    bool noMix;
    int status;
    const char* line;  // a line of standard error that shows the case was run
  } cases[] = {
      {"XML_MULT with overlap", "XML_MULT", "Tools.Result.OverlapWanted = Yes\n", false, false, 0,
       "Output WITH overlap\n"},
      {"pre-emphasis on", "XML", "Ohrwerk.Preemphase = 0.97\n", false, false, 0, "Output WITHOUT overlap\n"},
      {"a channel that ends early", "FrameWise", "", true, false, 0, "Unexpected EOF reached for file '"},
      {"a channel that ends early, pre-emphasis on", "FrameWise", "Ohrwerk.Preemphase = 0.97\n", true, false, 0,
       "Unexpected EOF reached for file '"},
      {"a failed start", "FrameWise", "", false, true, 255,
       "ERROR: Could not start acoustic preprocessing of all channels!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    onecli::Meeting m(c.mode, c.extra, c.shortChan1);
    if (c.noMix) std::remove(m.Mix.c_str());
    const std::string outDir = m.Dir.file("out");
    std::vector<std::string> args = m.args();
    args.back() = outDir + "/result";
    threadfix::sRunImage one = threadfix::expectSameForThreadCounts(vadtest::binPath("vadone"), args, outDir);
    EXPECT_EQ(one.Status, c.status) << one.Err;
    EXPECT_NE(one.Err.find(c.line), std::string::npos) << one.Err;
  }
}

}  // namespace
