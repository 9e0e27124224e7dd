/*
 * Checks how ParseVadFitArgs splits vadfit's command line into three config files, N channel wavs,
 * N label files, a mix file, the PZM files and a trailing PZM count. Parse passes each word list
 * through progtest::ParseWords under the name vadfit. The tests check where each word lands, which
 * counts are refused, and the exact usage text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/prog_fixture.h"
#include "fit_setup.h"

namespace {

// The tests read the result as 0 for an accepted line and -1 for a refused one.
int Parse(const std::vector<std::string>& words, sVadFitArgs& a) {
  return progtest::ParseWords("vadfit", words, ParseVadFitArgs, a);
}

}  // namespace

TEST(vadfit_Args, PositionsFollowTheCounts) {
  sVadFitArgs a;
  // Ten words with a count of 1 leave 10 - 5 - 1 = 4 words for channels and labels, so N = 2.
  ASSERT_EQ(0, Parse({"o.cfg", "c.cfg", "m.cfg", "c1.wav", "c2.wav", "l1", "l2", "mix.wav", "p.wav", "1"}, a));
  EXPECT_EQ("o.cfg", a.OhrwerkCfg);
  EXPECT_EQ("c.cfg", a.ChanCfg);
  EXPECT_EQ("m.cfg", a.MixCfg);
  EXPECT_EQ((std::vector<std::string>{"c1.wav", "c2.wav"}), a.ChanFile);
  EXPECT_EQ((std::vector<std::string>{"l1", "l2"}), a.LabFile);
  EXPECT_EQ("mix.wav", a.MixFile);
  EXPECT_EQ((std::vector<std::string>{"p.wav"}), a.PzmFile);
  // one channel with three PZMs: PZM 0 is the last named
  ASSERT_EQ(0, Parse({"o.cfg", "c.cfg", "m.cfg", "c1.wav", "l1", "mix.wav", "pa", "pb", "pc", "3"}, a));
  // PZM files are stored in the reverse of their order on the line.
  EXPECT_EQ((std::vector<std::string>{"pc", "pb", "pa"}), a.PzmFile);
  EXPECT_EQ("mix.wav", a.MixFile);
}

TEST(vadfit_Args, CountsThatDoNotFitAreRefused) {
  // With a count of 2, the ten words leave 3, which cannot split into N wavs and N labels.
  const std::vector<std::vector<std::string>> bad = {
      {"o.cfg", "c.cfg", "m.cfg", "c1.wav", "l1", "mix.wav", "p.wav", "1"},  // eight arguments
      {"o.cfg", "c.cfg", "m.cfg", "c1", "c2", "l1", "l2", "mix", "p", "-1"},
      {"o.cfg", "c.cfg", "m.cfg", "c1", "c2", "l1", "l2", "mix", "p", "9"},
      {"o.cfg", "c.cfg", "m.cfg", "c1", "c2", "l1", "l2", "mix", "p", "2"},  // one left over
      {"o.cfg", "c.cfg", "m.cfg", "c1", "l1", "mix", "p", "q", "r", "5"},    // N would be 0
  };
  for (const auto& words : bad) {
    sVadFitArgs a;
    EXPECT_EQ(-1, Parse(words, a)) << "last " << words.back();
  }
}

TEST(vadfit_Args, UsageTextAsItStands) {
  EXPECT_STREQ(
      "usage: vadfit <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> "
      "<wavfile2> ... <wavfileN> <labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... "
      "<nrpzm>\n",
      kVadFitUsage);
}
