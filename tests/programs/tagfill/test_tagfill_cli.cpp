// End-to-end runs of the built tagfill, and its command line.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../segconv/label_pfile_oracle.h"
#include "pfile.h"
#include "tagfill.h"
#include "controlled_run.h"
#include "testsupport.h"

namespace {

// Each test gets its own temporary directory, and the program runs inside it, so relative output
// names land there.
class TagFillCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("tagfill");

  vadtest::RunResult Run(const std::vector<std::string>& args) {
    return vadtest::runProgram(bin, args, dir.path());
  }
};

TEST_F(TagFillCli, ConstantLabelFiles) {
  struct Case {
    long frames;
    int32_t label;
  } cases[] = {{3, 0}, {5, -1}, {250, 7}, {0, 1}};
  for (const Case& c : cases) {
    vadtest::RunResult r = Run({std::to_string(c.frames), std::to_string(c.label), "t.lab"});
    // A run that completes exits with status 1, not 0.
    EXPECT_EQ(1, r.status);  // a completed run ends with 1
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    std::string got = vadtest::readFile(dir.file("t.lab"));
    // The vector holds one label per frame, so the oracle numbers the rows 0 .. frames - 1.
    EXPECT_EQ(oracle::LabelFileBytes(std::vector<int32_t>(size_t(c.frames), c.label)), got) << c.frames;
    if (c.frames > 0) {
      // Each row is three big-endian 32-bit words after the 32768-byte header: 250 frames give
      // 32768 + 3000 bytes.
      EXPECT_EQ(size_t(32768 + 12 * c.frames), got.size());
    }
  }
  // Three frames of label 0: rows (0,0,0), (0,1,0), (0,2,0), 36 bytes from 32768.
  vadtest::RunResult r = Run({"3", "0", "three.lab"});
  EXPECT_EQ(1, r.status);
  std::string three = vadtest::readFile(dir.file("three.lab"));
  ASSERT_EQ(32768u + 36u, three.size());
  // The third row starts at 32768 + 24: sentence 0, frame 2 and label 0.
  EXPECT_EQ(std::string("\0\0\0\0\0\0\0\x02\0\0\0\0", 12), three.substr(32768 + 24));

  // The library's pfile reader agrees about the header and the rows.
  r = Run({"4", "-1", "neg.lab"});
  EXPECT_EQ(1, r.status);
  FILE* f = std::fopen(dir.file("neg.lab").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  SPfileHeader h;
  ASSERT_EQ(0, pfileReadHeader(f, &h));
  EXPECT_EQ(4, h.NumFrames);
  EXPECT_EQ(0, h.NumFeatures);
  EXPECT_EQ(1, h.NumLabels);
  ASSERT_EQ(0, pfileSeekData(f));
  // Setting these to 9 first makes a row that leaves them unset fail the checks.
  int32_t sent = 9, frame = 9, lab = 9;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(1, pfileReadRow(f, 0, 1, &sent, &frame, nullptr, &lab));
    EXPECT_EQ(0, sent);
    EXPECT_EQ(i, frame);
    EXPECT_EQ(-1, lab);
  }
  // A fifth read returns 0, so the file holds exactly four rows.
  EXPECT_EQ(0, pfileReadRow(f, 0, 1, &sent, &frame, nullptr, &lab));
  std::fclose(f);
}

TEST_F(TagFillCli, Errors) {
  const std::string usage = "USAGE: " + bin + " <nrframes> <label> <outfile>\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"3", "0"}, {"3", "0", "a", "b"}, {"three", "0", "a"}, {"3", "1x", "a"}, {"-2", "0", "a"}}) {
    vadtest::RunResult r = Run(args);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(usage, r.err);
    EXPECT_FALSE(vadtest::fileExists(dir.file("a")));
  }
  // When the output cannot be opened, its message is followed by the kNotWritten line.
  vadtest::RunResult r = Run({"3", "0", "no/such/dir.lab"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Can't open outfile: no/such/dir.lab\n" + std::string(vadtest::kNotWritten), r.err);
}

TEST(TagFillArgs, Values) {
  const char* argv[] = {"tagfill", "12", "-3", "out.lab"};
  sTagFillArgs a;
  ASSERT_EQ(0, ParseTagFillArgs(4, argv, &a));
  EXPECT_EQ(12, a.NrFrames);
  EXPECT_EQ(-3, a.Label);
  EXPECT_EQ("out.lab", a.OutFile);
  const char* big[] = {"tagfill", "1", "4294967296", "out.lab"};  // label beyond 32 bits
  // 4294967296 is 2^32, one past what 32 bits can hold, so it is refused.
  EXPECT_EQ(-1, ParseTagFillArgs(4, big, &a));
  // frames: 0 .. 1,080,001, the longest recording
  const char* most[] = {"tagfill", "1080001", "1", "out.lab"};
  EXPECT_EQ(0, ParseTagFillArgs(4, most, &a));
  // Frame counts above 1080001, up to INT_MAX, and negative counts are all refused.
  for (const char* n : {"1080002", "2147483647", "-1"}) {
    const char* over[] = {"tagfill", n, "1", "out.lab"};
    EXPECT_EQ(-1, ParseTagFillArgs(4, over, &a)) << n;
  }
}

}  // namespace
