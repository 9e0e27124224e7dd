/*
 * Tests for the framedump command line as parsed by ParseFrameDumpArgs. The words are the config
 * file, the output path, N channel files, N label files, the mix file, M table-microphone files
 * and finally M. M is read first, and N is half of what remains after the four fixed words and the
 * M files. ParseCountArg is tested on its own, and the usage text is compared byte for byte.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/prog_fixture.h"
#include "count_arg.h"
#include "dump_setup.h"

namespace {

// Returns ParseWords' result: 0 when the words are accepted, -1 when refused.
int Parse(const std::vector<std::string>& words, sFrameDumpArgs& a) {
  return progtest::ParseWords("framedump", words, ParseFrameDumpArgs, a);
}

}  // namespace

TEST(framedump_Args, PositionsFollowTheCounts) {
  sFrameDumpArgs a;
  // Ten words with M = 2 leave 10 - 4 - 2 = 4 words, so N = 2.
  ASSERT_EQ(0, Parse({"o.cfg", "out", "c1.wav", "c2.wav", "l1", "l2", "mix.wav", "pa.wav", "pb.wav", "2"}, a));
  EXPECT_EQ("o.cfg", a.CfgFile);
  EXPECT_EQ("out", a.OutPath);
  EXPECT_EQ((std::vector<std::string>{"c1.wav", "c2.wav"}), a.ChanFile);
  EXPECT_EQ((std::vector<std::string>{"l1", "l2"}), a.LabFile);
  EXPECT_EQ("mix.wav", a.MixFile);
  // PZM 0 is the last table microphone named
  EXPECT_EQ((std::vector<std::string>{"pb.wav", "pa.wav"}), a.PzmFile);
}

TEST(framedump_Args, SmallestCommandLines) {
  sFrameDumpArgs a;
  // seven arguments: one channel, one PZM
  ASSERT_EQ(0, Parse({"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "1"}, a));
  EXPECT_EQ(1u, a.ChanFile.size());
  EXPECT_EQ("p.wav", a.PzmFile.at(0));
  // no PZM at all fits with two channels
  ASSERT_EQ(0, Parse({"o.cfg", "out", "c1", "c2", "l1", "l2", "mix", "0"}, a));
  EXPECT_EQ(2u, a.ChanFile.size());
  EXPECT_TRUE(a.PzmFile.empty());
  EXPECT_EQ("mix", a.MixFile);
}

TEST(framedump_Args, CountsThatDoNotFitAreRefused) {
  // The remainder after the fixed words and the M files must be even and above zero. Seven words
  // with M = 3 leave 0. "x" parses as M = 0 and leaves 3, which is odd.
  const std::vector<std::vector<std::string>> bad = {
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "1"},                 // six arguments
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "-1"},       // negative M
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "5"},        // M beyond the arguments
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "99999999999999"},
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p", "q", "1"},       // one argument left over
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "3"},        // would leave N = 0
      {"o.cfg", "out", "c.wav", "l", "mix.wav", "p.wav", "x"},        // no digits: M = 0, odd rest
  };
  for (const auto& words : bad) {
    sFrameDumpArgs a;
    EXPECT_EQ(-1, Parse(words, a)) << words.size() << " words, last " << words.back();
  }
}

// ParseCountArg keeps a sign and the leading digits, stops at the first non-digit, gives 0 with no
// digits and caps a large positive value at 2147483647.
TEST(framedump_Args, CountParsing) {
  EXPECT_EQ(0, ParseCountArg(""));
  EXPECT_EQ(0, ParseCountArg("abc"));
  EXPECT_EQ(12, ParseCountArg("12x"));
  EXPECT_EQ(-3, ParseCountArg("-3"));
  EXPECT_EQ(2147483647L, ParseCountArg("99999999999999999999"));
}

TEST(framedump_Args, UsageTextAsItStands) {
  EXPECT_STREQ(
      "usage: vadfit <ohrwerk-cfg-file> <outpath> <wavfile1> <wavfile2> ... <wavfileN> "
      "<labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... <nrpzm>\n",
      kFrameDumpUsage);
}
