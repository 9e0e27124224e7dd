// Results written directly: a transcript and the log through FIFOs, a
// transcript through a link to /dev/stdout into a pipe, each with the bytes the
// same run writes into a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "controlled_run.h"
#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

using vadfix::kResultSuffixes;

TEST(VadScanCliDirect, AFifoAndAPipeGetTheBytesOfTheFiles) {
  vadtest::TempDir dir;
  const vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  const std::string bin = vadtest::binPath("vadscan");
  const vadtest::RunResult plain = vadtest::runProgram(bin, m.args());
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::map<std::string, std::string> files;
  for (const std::string& s : kResultSuffixes) {
    files[s] = vadtest::readFile(m.Out + s);
    ASSERT_EQ(0, ::unlink((m.Out + s).c_str()));
  }
  // The heads were rewritten with the run's end time (XML_MULT transcripts).
  EXPECT_EQ(files[""].find("endTime=\"0.00000000e+00\""), std::string::npos) << files[""];
  EXPECT_EQ(files[".0.trs"].find("endTime=\"0.00000000e+00\""), std::string::npos);

  ASSERT_EQ(0, ::symlink("/dev/stdout", (m.Out + ".0.trs").c_str()));
  vadtest::FifoReader global(m.Out), log(m.Out + ".log");
  const vadtest::ControlledRun r = vadtest::runControlled(bin, m.args(), "", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, plain.err);
  EXPECT_EQ(global.take(), files[""]);
  EXPECT_EQ(log.take(), files[".log"]);
  EXPECT_EQ(r.out, files[".0.trs"]);
  for (const std::string& s : kResultSuffixes) {
    if (s != "" && s != ".0.trs" && s != ".log") {
      EXPECT_EQ(vadtest::readFile(m.Out + s), files[s]) << s;
    }
  }
}

}  // namespace
