// End to end: the built vadscan on a generated meeting of short turns and
// crosstalk-only seats, with the correlation stages on. A run with the
// Tools.Ctrl.Output dumps prints every correlation the pass measures; one
// without them measures only what the rejection stages read. Both must write
// the same files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/threads_fixture.h"
#include "meetgen.h"
#include "testsupport.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> keys;  // lines replaced in the parameter file
  const char* line;                                       // a line of standard error the run must print
  bool breathClears, crosstalkClears;                     // the stages change the flags
};

TEST(VadScanCorrelationCells, SameFilesWithAndWithoutTheDumpsOfEveryCell) {
  const Case cases[] = {
      {"both stages per spurt", {}, "Use correlation-median per spurt to reject 'breath' regions", true, true},
      {"crosstalk alone",
       {{"Tools.CorrelationToPZMMin = 0.95", "Tools.CorrelationToPZMMin = 0.0"}},
       "Use correlation-mean per spurt to reject unreliable 'speech' regions", false, true},
      {"table microphones alone",
       {{"Tools.CorrelationThres = 0.6", "Tools.CorrelationThres = 1.0"}},
       "Use correlation-median per spurt to reject 'breath' regions", true, false},
      {"per frame",
       {{"Tools.UseCorrelPerFrame = No", "Tools.UseCorrelPerFrame = Yes"},
        {"Tools.UseCorrelPerSpurt = Yes", "Tools.UseCorrelPerSpurt = No"}},
       "correlations (per frame) to reject unreliable 'speech' regions", true, true},
      {"neither form", {{"Tools.UseCorrelPerSpurt = Yes", "Tools.UseCorrelPerSpurt = No"}},
       "Calculate crosscorrelation between indiv. channels and pzm signals", false, false},
  };
  vadtest::TempDir dir;
  meetgen::sMeetingPlan plan;
  plan.Seconds = 60.0;
  plan.NrChannels = 4;
  plan.NrPZM = 2;
  plan.CrosstalkSeats = 2;
  plan.ShortTurns = true;
  meetgen::sMeeting m;
  ASSERT_EQ(meetgen::WriteMeeting(dir.path(), plan, m), 0);
  // A minute is too short for the energy minima (frames 50,001 on): the
  // loudness is divided by the maxima, so the flagged runs outlive the revision.
  threadfix::editFile(m.OhrwerkCfg, "Tools.UseMaxToNormLoud = No", "Tools.UseMaxToNormLoud = Yes");
  threadfix::editFile(m.OhrwerkCfg, "Tools.CorrelationThres = 0.5", "Tools.CorrelationThres = 0.6");
  threadfix::editFile(m.OhrwerkCfg, "Tools.CorrelThresMinLen = 0", "Tools.CorrelThresMinLen = 10");
  threadfix::editFile(m.OhrwerkCfg, "Tools.CorrelationToPZMMin = 0.2", "Tools.CorrelationToPZMMin = 0.95");
  const std::string base = vadtest::readFile(m.OhrwerkCfg);
  const std::string outDir = dir.file("out");
  const std::vector<std::string> args = meetgen::VadscanArgs(m, outDir + "/meeting");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::writeFile(m.OhrwerkCfg, base);
    for (const auto& k : c.keys) threadfix::editFile(m.OhrwerkCfg, k.first, k.second);
    const threadfix::sRunImage quiet = threadfix::runImage(vadtest::binPath("vadscan"), args, outDir);
    threadfix::editFile(m.OhrwerkCfg, "Tools.Ctrl.Output = No", "Tools.Ctrl.Output = Yes");
    const threadfix::sRunImage dumps = threadfix::runImage(vadtest::binPath("vadscan"), args, outDir);
    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    ASSERT_EQ(dumps.Status, 0) << dumps.Err;
    EXPECT_NE(quiet.Err.find(c.line), std::string::npos) << quiet.Err;
    EXPECT_NE(dumps.Err.find("Correlations\n"), std::string::npos);
    EXPECT_EQ(quiet.Files.size(), 10u);  // 4 channels, global, report, 4 intermediate
    EXPECT_EQ(quiet.Files.size(), dumps.Files.size());
    for (const auto& kv : dumps.Files) {
      auto it = quiet.Files.find(kv.first);
      if (it == quiet.Files.end())
        ADD_FAILURE() << kv.first << " missing";
      else
        EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
    }
    // The stages had something to do: the intermediate transcripts tell.
    const std::string before = quiet.Files.at("meeting-AfterMLThresBeforeCorrel.trs");
    const std::string breath = quiet.Files.at("meeting-AfterPZMCorrel.trs");
    const std::string cross = quiet.Files.at("meeting-AfterCorrelAndPZMCorrel.trs");
    EXPECT_EQ(breath != before, c.breathClears);
    EXPECT_EQ(cross != breath, c.crosstalkClears);
  }
}

}  // namespace
