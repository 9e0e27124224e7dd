// vadone's transcripts written directly, through a FIFO and through a pipe, get
// the bytes the same run writes into files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "cli_fixture.h"
#include "controlled_run.h"
#include "testsupport.h"

namespace {

using onecli::Meeting;

TEST(VadOneCliDirect, AFifoAndAPipeGetTheBytesOfTheFiles) {
  for (const char* mode : {"XML", "XML_MULT", "FrameWise"}) {
    SCOPED_TRACE(mode);
    Meeting m(mode);
    const vadtest::RunResult plain = m.run();
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string ext = std::string(mode) == "FrameWise" ? ".fwise" : ".trs";
    const std::string chan1 = m.Out + ".1" + ext;
    const std::string global = vadtest::readFile(m.Out), channel = vadtest::readFile(chan1);
    if (std::string(mode) == "XML") {
      // 398 frames: both end times (398 - 1) / 100 s
      EXPECT_NE(global.find("<Turn startTime=\"0\" endTime=\"3.97000000e+00\">\n"), std::string::npos) << global;
    }
    ASSERT_EQ(0, ::unlink(m.Out.c_str()));
    ASSERT_EQ(0, ::unlink(chan1.c_str()));
    ASSERT_EQ(0, ::symlink("/dev/stdout", chan1.c_str()));
    vadtest::FifoReader fifo(m.Out);
    const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("vadone"), m.args(), "", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(fifo.take(), global);
    EXPECT_EQ(r.out, channel);
  }
}

}  // namespace
