// End-to-end runs of the built scorecmp on segment lists the tests write.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

class ScoreCmpCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("scorecmp");

  void SetUp() override {
    vadtest::writeFile(dir.file("ref.lst"), "spk1 100 199\nspk2 0 5000\n");
    vadtest::writeFile(dir.file("hyp.lst"), "other 0 50\nchan1 1 2\n");
  }
  vadtest::RunResult Run(const std::vector<std::string>& args) {
    return vadtest::runProgram(bin, args, dir.path());
  }
};

TEST_F(ScoreCmpCli, ResultLines) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      // Frames 100-199 against 100-200; the range ends at 200, not counted.
      {{"ref.lst", "hyp.lst", "spk1", "chan1"}, "100.00\t100.00\t100\n"},
      {{"ref.lst", "hyp.lst", "spk1", "chan1", "e=150"}, "100.00\t100.00\t50\n"},
      // An end of 1,000,000 or more is the tables' length: the lists' ends are used.
      {{"ref.lst", "hyp.lst", "spk1", "chan1", "e=1000000"}, "100.00\t100.00\t100\n"},
      {{"ref.lst", "hyp.lst", "spk1", "chan1", "e=2000000"}, "100.00\t100.00\t100\n"},
      // A hypothesis channel with no line marks nothing: precision undefined.
      {{"ref.lst", "hyp.lst", "spk1", "none", "s=150", "e=200"}, "-100.00\t0.00\t50\n"},
      {{"ref.lst", "hyp.lst", "none", "none"}, "-100.00\t-100.00\t0\n"},
      // Half the hypothesis (frames 100-200) lies in the reference (0-5000), the
      // range ends at the reference's last end 5000: recall 101/5000.
      {{"ref.lst", "hyp.lst", "spk2", "chan1"}, "100.00\t2.02\t5000\n"},
      // 0-50 s are frames 0-5000, the same as the reference; e= beyond both ends.
      {{"ref.lst", "hyp.lst", "spk2", "other", "e=10000"}, "100.00\t100.00\t5001\n"},
      // More than six arguments: s= and e= are not examined.
      {{"ref.lst", "hyp.lst", "spk1", "chan1", "e=150", "s=0", "x"}, "100.00\t100.00\t100\n"},
  };
  for (const Case& c : cases) {
    vadtest::RunResult r = Run(c.args);
    EXPECT_EQ(0, r.status) << c.out;
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST_F(ScoreCmpCli, FractionalSecondsAndLongLines) {
  // 2.9 s reads as 2: frames 100-200. The padding makes the line far longer than
  // any fixed line buffer.
  vadtest::writeFile(dir.file("h.lst"), "c 1 2.9 " + std::string(20000, 'x') + "\n");
  vadtest::RunResult r = Run({"ref.lst", "h.lst", "spk1", "c", "e=300"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("99.01\t100.00\t100\n", r.out);  // 100 of 101 hypothesis frames
}

// Frames beyond the first million and below 0 neither crash nor spill: they count
// where the range reaches them and vanish below 0.
TEST_F(ScoreCmpCli, FramesOutsideTheDefaultTables) {
  vadtest::writeFile(dir.file("r.lst"), "a -50 49\na 2000000 2000099\n");
  vadtest::writeFile(dir.file("h.lst"), "b -1 0\nb 20000 20001\n");
  vadtest::RunResult r = Run({"r.lst", "h.lst", "a", "b", "s=-100"});
  EXPECT_EQ(0, r.status);
  // ref 0-49 and 2,000,000-2,000,099 (150 frames); hyp -100..0 and 2,000,000-2,000,100,
  // the range ends at 2,000,100 (not counted): hyp frames 0 and 2,000,000-2,000,099,
  // 101 frames, all in the reference: precision 101/101, recall 101/150.
  EXPECT_EQ("100.00\t67.33\t150\n", r.out);
}

// Lists with CR LF line ends score as the same lists with LF ones; a list
// name that does not open (here with the CR a CR LF script leaves on its last
// argument) shows its invisible bytes.
TEST_F(ScoreCmpCli, CrLfListsAndInvisibleBytesInANameThatDoesNotOpen) {
  vadtest::writeFile(dir.file("ref.crlf"), "spk1 100 199\r\nspk2 0 5000\r\n");
  vadtest::writeFile(dir.file("hyp.crlf"), "other 0 50\r\nchan1 1 2\r\n");
  for (const auto& chans : std::vector<std::pair<std::string, std::string>>{{"spk1", "chan1"}, {"spk2", "other"}}) {
    vadtest::RunResult lf = Run({"ref.lst", "hyp.lst", chans.first, chans.second});
    vadtest::RunResult crlf = Run({"ref.crlf", "hyp.crlf", chans.first, chans.second});
    EXPECT_EQ(0, crlf.status) << chans.first;
    EXPECT_EQ("", crlf.err);
    EXPECT_EQ(lf.out, crlf.out) << chans.first;
  }
  vadtest::RunResult r = Run({"ref.lst", "hyp.lst\r", "spk1", "chan1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(bin + ": can't open hyp-file 'hyp.lst\\r'\n", r.err);
}

TEST_F(ScoreCmpCli, Errors) {
  const std::string usage =
      bin + " <ref-file.lst> <hyp-file.lst> <refchan> <hypchan> [s=startframe] [e=endframe]\n";
  vadtest::RunResult r = Run({"ref.lst", "hyp.lst", "spk1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(usage, r.err);
  EXPECT_EQ("", r.out);

  r = Run({"ref.lst", "hyp.lst", "spk1", "chan1", "e=12q"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(usage, r.err);

  r = Run({"nope.lst", "hyp.lst", "spk1", "chan1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(bin + ": can't open ref-file 'nope.lst'\n", r.err);
  EXPECT_EQ("", r.out);

  r = Run({"ref.lst", "nope.lst", "spk1", "chan1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(bin + ": can't open hyp-file 'nope.lst'\n", r.err);

  vadtest::writeFile(dir.file("bad.lst"), "chan1 1\n");
  r = Run({"ref.lst", "bad.lst", "spk1", "chan1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(bin + ": wrong line in hyp-file 'bad.lst'\n", r.err);
  EXPECT_EQ("", r.out);

  // a directory is no segment file, not an empty one
  r = Run({dir.path(), "hyp.lst", "spk1", "chan1"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(bin + ": can't open ref-file '" + dir.path() + "'\n", r.err);

  // the result line cannot be written
  r = vadtest::runProgram("/bin/sh", {"-c", "exec \"$0\" ref.lst hyp.lst spk1 chan1 > /dev/full", bin}, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR scorecmp       1, can't write result file; standard output: No space left on device\n", r.err);
}

}  // namespace
