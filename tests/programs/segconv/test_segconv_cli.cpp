// End-to-end runs of the built segconv on time-mark files the tests write.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controlled_run.h"
#include "label_pfile_oracle.h"
#include "testsupport.h"

namespace {

class SegConvCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("segconv");

  vadtest::RunResult Run(const std::vector<std::string>& args) {
    return vadtest::runProgram(bin, args, dir.path());
  }
  std::string StartLine(long s, long e) {
    return "start: " + std::to_string(s) + ", end: " + std::to_string(e) +
           ", nrframe: " + std::to_string(e - s + 1) + "\n";
  }
  // Labels of frames first..last from runs [b, e) of label 1.
  static std::vector<int32_t> Labels(long first, long last, const std::vector<std::pair<long, long>>& ones) {
    std::vector<int32_t> l;
    for (long f = first; f <= last; ++f) {
      int32_t v = 0;
      for (auto& r : ones)
        if (r.first <= f && f < r.second) v = 1;
      l.push_back(v);
    }
    return l;
  }
};

TEST_F(SegConvCli, TwoChannelsWholeFiles) {
  vadtest::writeFile(dir.file("m.stm"),
                     "rec 0 spkA 1.50 2.00 <o,f0,male> hello there\n"
                     "rec 1 spkB 1.00 1.20 <o> [noise]\n"
                     "rec 1 spkB 1.20 1.40 <o> [noise] yes\n"
                     "rec 1 spkB 1.40 1.60 <o> [mouth]\n"
                     "rec 1 spkB 1.60 1.80 <o> ()\n"
                     "rec 1 spkB 3.90 9.00 <o> beyond the end\n");
  vadtest::RunResult r = Run({"m.stm", "out", "2", "100", "399"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(StartLine(100, 399), r.err);
  EXPECT_EQ("", r.out);
  // Frames 100-149 and 200-399 silent, 150-199 speech; rows numbered 0 to 299.
  EXPECT_EQ(oracle::LabelFileBytes(Labels(100, 399, {{150, 200}})), vadtest::readFile(dir.file("out0.lab")));
  // Only the segment with a real word beside "[noise]" speaks; the last one is cut at 399.
  EXPECT_EQ(oracle::LabelFileBytes(Labels(100, 399, {{120, 140}, {390, 900}})),
            vadtest::readFile(dir.file("out1.lab")));
  EXPECT_FALSE(vadtest::fileExists(dir.file("out2.lab")));
}

TEST_F(SegConvCli, SegmentBeforeTheRangeAndEmptyRange) {
  vadtest::writeFile(dir.file("m.stm"), "rec 0 s 0.50 1.20 t word\nrec 0 s 1.30 1.35 t word\n");
  vadtest::RunResult r = Run({"m.stm", "o", "1", "100", "199"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(oracle::LabelFileBytes(Labels(100, 199, {{50, 120}, {130, 135}})), vadtest::readFile(dir.file("o0.lab")));

  // End one before start: a file of no rows, the header text alone.
  r = Run({"m.stm", "e", "1", "100", "99"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("start: 100, end: 99, nrframe: 0\n", r.err);
  EXPECT_EQ(oracle::LabelHeaderText(0), vadtest::readFile(dir.file("e0.lab")));
}

// A segment that begins before frame 0: -0.05 s gives -5 + 0.5 = -4.5, truncated
// toward zero -4; it covers the frames -4 .. 9, of which the range 0 .. 19
// holds 0 .. 9.
TEST_F(SegConvCli, SegmentBeforeFrameZero) {
  vadtest::writeFile(dir.file("m.stm"), "rec 0 s -0.05 0.10 t word\nrec 0 s 0.15 0.17 t more\n");
  vadtest::RunResult r = Run({"m.stm", "n", "1", "0", "19"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(StartLine(0, 19), r.err);
  EXPECT_EQ(oracle::LabelFileBytes(Labels(0, 19, {{0, 10}, {15, 17}})), vadtest::readFile(dir.file("n0.lab")));
}

// Out-of-order and overlapping segments still give one row per frame, in order,
// each labelled 1 when any segment with words covers it.
TEST_F(SegConvCli, UnorderedSegmentsKeepTheHeaderCount) {
  vadtest::writeFile(dir.file("m.stm"),
                     "rec 0 s 1.00 2.00 t a\n"
                     "rec 0 s 0.50 0.80 t b\n"
                     "rec 0 s 1.50 2.50 t c\n"
                     "rec 0 s 1.10 1.20 t [noise]\n"
                     "rec 0 s 3.00 3.10 t d\n");
  vadtest::RunResult r = Run({"m.stm", "u", "1", "0", "399"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(oracle::LabelFileBytes(Labels(0, 399, {{50, 80}, {100, 250}, {300, 310}})),
            vadtest::readFile(dir.file("u0.lab")));
}

// A line far longer than any fixed line buffer is read whole.
TEST_F(SegConvCli, VeryLongLine) {
  std::string words;
  while (words.size() < 30000) words += " [noise]";
  vadtest::writeFile(dir.file("m.stm"), "rec 0 s 0.10 0.20 t" + words + "\nrec 0 s 0.30 0.40 t [noise]\n");
  vadtest::RunResult r = Run({"m.stm", "l", "1", "0", "49"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(oracle::LabelFileBytes(Labels(0, 49, {{10, 20}})), vadtest::readFile(dir.file("l0.lab")));
}

TEST_F(SegConvCli, NoChannels) {
  vadtest::RunResult r = Run({"missing.stm", "o", "0", "100", "399"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(StartLine(100, 399), r.err);
  EXPECT_FALSE(vadtest::fileExists(dir.file("o0.lab")));
}

TEST_F(SegConvCli, Usage) {
  const std::string usage = bin + " <stmfile> <outfile> <nrchan> <startframe> <endframe>\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"m.stm", "o", "1", "100"}, {"m.stm", "o", "one", "100", "399"}, {"m.stm", "o", "1", "100", "98"}}) {
    vadtest::RunResult r = Run(args);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(usage, r.err);
  }
}

TEST_F(SegConvCli, MissingSegmentFile) {
  vadtest::RunResult r = Run({"missing.stm", "o", "1", "0", "9"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(StartLine(0, 9) + "Can't open file 'missing.stm' for reading\n", r.err);
  EXPECT_FALSE(vadtest::fileExists(dir.file("o0.lab")));
}

TEST_F(SegConvCli, OutputCannotBeCreated) {
  vadtest::writeFile(dir.file("m.stm"), "rec 0 s 0.01 0.05 t a\n");
  ASSERT_EQ(0, ::mkdir(dir.file("o1.lab").c_str(), 0755));  // channel 1's name is taken by a directory
  vadtest::RunResult r = Run({"m.stm", "o", "2", "0", "9"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(StartLine(0, 9) + "Can't open file 'o1.lab' for writing\n" + vadtest::kNotWritten, r.err);
  // The earlier channel stays complete.
  EXPECT_EQ(oracle::LabelFileBytes(Labels(0, 9, {{1, 5}})), vadtest::readFile(dir.file("o0.lab")));
}

// An output named as the segment file is refused before any file is written.
TEST_F(SegConvCli, OutputNamedAsTheSegmentFileIsRefused) {
  const std::string text = "rec 1 s 0.01 0.05 t a\n";
  vadtest::writeFile(dir.file("o1.lab"), text);
  vadtest::RunResult r = Run({"o1.lab", "o", "2", "0", "9"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(StartLine(0, 9) + "ERROR segconv        1, two files would be one: 'o1.lab' and 'o1.lab'\n", r.err);
  EXPECT_EQ(text, vadtest::readFile(dir.file("o1.lab")));
  EXPECT_FALSE(vadtest::fileExists(dir.file("o0.lab")));
  // a directory is no segment file
  ASSERT_EQ(0, ::mkdir(dir.file("d").c_str(), 0755));
  r = Run({"d", "o", "1", "0", "9"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(StartLine(0, 9) + "Can't open file 'd' for reading\n", r.err);
  EXPECT_FALSE(vadtest::fileExists(dir.file("o0.lab")));
}

// A line without its tag field, or with a channel or time that is not a number,
// ends the run, also when it belongs to another channel.
TEST_F(SegConvCli, BadLines) {
  struct Case {
    const char* second;  // the line after a good one
    std::string err;
  } cases[] = {
      {"rec 1 s 1.50 2.00\n", "Empty line found: channel 1, beg 150, end 200\n"},
      {"rec one s 1.50 2.00 t w\n", "ERROR segconv       91, channel or time not a number in line 2: rec one s 1.50 2.00 t w\n"},
      {"rec 1 s 1,5 2.00 t w\r\n", "ERROR segconv       91, channel or time not a number in line 2: rec 1 s 1,5 2.00 t w\n"},
      {"rec 1 s 1.50 end t\n", "ERROR segconv       91, channel or time not a number in line 2: rec 1 s 1.50 end t\n"},
  };
  for (const Case& c : cases) {
    vadtest::writeFile(dir.file("m.stm"), std::string("rec 0 s 0.01 0.05 t a\n") + c.second);
    vadtest::RunResult r = Run({"m.stm", "o", "1", "0", "9"});
    EXPECT_EQ(255, r.status) << c.second;
    EXPECT_EQ(StartLine(0, 9) + c.err + vadtest::kNotWritten, r.err);
    // the channel's file is not left half written, nor a temporary one
    EXPECT_EQ(vadtest::folderImage(dir.path()).size(), 1u) << "only m.stm";
  }
}

}  // namespace
