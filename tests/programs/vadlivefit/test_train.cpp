// The training loop of vadlivefit, run on a stand-in preprocessor.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../vadlive/fake_ohrwerk.h"
#include "../vadlive/live_fixture.h"
#include "gen1996.h"
#include "testsupport.h"
#include "vadlivefit.h"

using livetest::CFakeOhrwerk;
using livetest::SpeechRun;
using livetest::ZarLabels;

namespace {

// The updates expected for n real frames of a signal labelled start..stop and
// its five end-fill copies, numbered n to n + 4.
std::vector<std::pair<long, ESpeechFlag>> Expected(long n, long start, long stop) {
  std::vector<std::pair<long, ESpeechFlag>> v;
  for (long k = 0; k < n + 5; k++) v.emplace_back(k, k >= start && k <= stop ? S : P);
  return v;
}

}  // namespace

TEST(vadlivefit_Train, SpanIsSpeechEverythingElseSilence) {
  CFakeOhrwerk pre;
  pre.Signals["a"] = SpeechRun(400, 0, 0);  // the detector's own flags do not matter
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  EXPECT_EQ(405, TrainSignal(pre, 100, 250));
  // frames 100..250 as speech, 99 and 251 as silence, and the five end-fill
  // copies (numbers 400..404) as silence
  EXPECT_EQ(Expected(400, 100, 250), pre.Updates);
  // A span that reaches past the last frame takes the copies it covers as speech.
  pre.Updates.clear();
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  EXPECT_EQ(405, TrainSignal(pre, 390, 402));
  EXPECT_EQ(Expected(400, 390, 402), pre.Updates);
}

class VadLiveFitLoop : public ::testing::Test {
 protected:
  // Report: what the loop made of the lines.
  void Run(const std::string& catalog) {
    vadtest::writeFile(Dir.file("cat"), catalog);
    FILE* cat = std::fopen(Dir.file("cat").c_str(), "r");
    Err = vadtest::captureStderr([&] { Report = RunVadLiveFitCatalog(Pre, Labels, *Tool, cat, "cat"); });
    std::fclose(cat);
  }
  std::string F(const char* name) const { return Dir.file(name); }
  void SetUp() override {
    vadtest::writeFile(Dir.file("cfg"), "Tools.Label.Keyword = ???\n");
    FILE* cfg = std::fopen(Dir.file("cfg").c_str(), "r");
    vadtest::captureStderr([&] { Tool.reset(new CTool(cfg)); });
    std::fclose(cfg);
  }

  vadtest::TempDir Dir;
  std::unique_ptr<CTool> Tool;
  gen1996::CListOfLabel Labels{"???"};
  CFakeOhrwerk Pre;
  sCatalogReport Report;
  std::string Err;
};

TEST_F(VadLiveFitLoop, FailingLinesTrainNothingAndAreCleared) {
  vadtest::writeFile(F("a.lab"), ZarLabels(10, 19, 39));
  vadtest::writeFile(F("c.lab"), "??? 0 9 sw_/;\n??? 10 39 sw_\\;\n");  // no speech between the pauses
  Pre.Signals[F("a.sig")] = SpeechRun(40, 0, 0);
  Pre.Signals[F("b.sig")] = SpeechRun(40, 0, 0);
  Pre.Signals[F("c.sig")] = SpeechRun(40, 0, 0);
  std::string cat = F("x.sig") + " " + F("a.lab") + "\n" + F("b.sig") + " " + F("b.lab") + "\n" + F("c.sig") + " " +
                    F("c.lab") + "\n" + F("a.sig") + " " + F("a.lab") + "\n";
  Run(cat);
  EXPECT_EQ("Can't start ohrwerk with signalfile " + F("x.sig") + "\n" +
                "ERROR vadfit        93, can't open label-file: " + F("b.lab") + "\n" +
                "ERROR lab_list     284, CListOfLabel :: getStartStop: no valid speech portion found\n" +
                "ERROR vadfit       102, can't read start and stop in label-file: " + F("c.lab") + "\n",
            Err);
  EXPECT_EQ(Expected(40, 10, 19), Pre.Updates);  // only a.sig trained
  EXPECT_EQ(1, Report.Used);
  EXPECT_EQ((std::vector<long>{1, 2, 3}), Report.Skipped);
  EXPECT_EQ(3, Pre.Clears);
  EXPECT_EQ(0, Pre.StartsWhileOpen);  // the failing lines were cleared too
}

TEST_F(VadLiveFitLoop, OneTokenLineEndsTheCatalogue) {
  vadtest::writeFile(F("a.lab"), ZarLabels(10, 19, 39));
  Pre.Signals[F("a.sig")] = SpeechRun(40, 0, 0);
  std::string line = F("a.sig") + " " + F("a.lab") + "\n";
  Run(line + "lonely\n" + line);
  EXPECT_EQ(1u, Pre.Started.size());
  EXPECT_TRUE(Report.complete());
  EXPECT_EQ(
      "!Warn vadfit        79, catalog-file ends at its line without label-file: cat, line 2; line 3 and after are "
      "not read\n",
      Err);
  Run(line + "\n" + line);
  EXPECT_EQ("!Warn vadfit        78, catalog-file ends at its empty line: cat, line 2; line 3 and after are not read\n",
            Err);
}
