// hdrfix on an output that cannot be written: the line says why.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "controlled_run.h"
#include "testsupport.h"

namespace {

TEST(HdrFixCliFull, AFileThatCannotBeWrittenSaysWhy) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("a.raw"), std::string(32000, '\1'));
  vadtest::writeFile(dir.file("cat.txt"), "spk1 a.raw\n");
  ASSERT_EQ(0, ::symlink("/dev/full", dir.file("a.raw16").c_str()));
  const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("hdrfix"), {"cat.txt"}, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Can't write output file!; No space left on device\n" + std::string(vadtest::kNotWritten));
}

}  // namespace
