// segconv on a label file that cannot be written: the line says why.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "controlled_run.h"
#include "testsupport.h"

namespace {

TEST(SegConvCliFull, AFileThatCannotBeWrittenSaysWhy) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("m.stm"), "rec 0 spkA 0.50 0.60 <o> hello\n");
  ASSERT_EQ(0, ::symlink("/dev/full", dir.file("out0.lab").c_str()));
  const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("segconv"), {"m.stm", "out", "1", "0", "99"}, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "start: 0, end: 99, nrframe: 100\nCan't write file 'out0.lab'; No space left on device\n" +
                       std::string(vadtest::kNotWritten));
}

}  // namespace
