// tagfill's label file written directly: through a FIFO, through a pipe (a link
// to a descriptor), and to a device that cannot take it.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../segconv/label_pfile_oracle.h"
#include "controlled_run.h"
#include "testsupport.h"

namespace {

const std::string kBin = vadtest::binPath("tagfill");

TEST(TagFillCliDirect, AFifoAndAPipeGetTheBytesOfTheFile) {
  for (long frames : {1998L, 0L}) {
    SCOPED_TRACE(frames);
    const std::string want = oracle::LabelFileBytes(std::vector<int32_t>(size_t(frames), 0));
    vadtest::TempDir dir;
    {
      vadtest::FifoReader fifo(dir.file("f2"));
      const vadtest::ControlledRun r = vadtest::runControlled(kBin, {std::to_string(frames), "0", "f2"}, dir.path(), {});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(fifo.take() == want) << "FIFO";
    }
    // tagfill 1998 0 /dev/stdout | cat
    const vadtest::ControlledRun r = vadtest::runControlled(kBin, {std::to_string(frames), "0", "/dev/stdout"}, "", {});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == want) << "pipe: " << r.out.size() << " bytes for " << want.size();
  }
}

TEST(TagFillCliDirect, AFileThatCannotBeWrittenSaysWhy) {
  const vadtest::RunResult r = vadtest::runProgram(kBin, {"1998", "0", "/dev/full"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Can't write outfile: /dev/full; No space left on device\n" + std::string(vadtest::kNotWritten));
}

}  // namespace
