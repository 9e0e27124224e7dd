// CTool, the labelled span and the catalogue loop of vadlive, run on a
// stand-in preprocessor.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_ohrwerk.h"
#include "live_fixture.h"
#include "gen1996.h"
#include "testsupport.h"
#include "vadlive.h"

using livetest::CFakeOhrwerk;
using livetest::SpeechRun;
using livetest::ZarLabels;

namespace {

// An open file holding text ("r" or "r+"); closed with the object.
struct sOpenFile {
  sOpenFile(const vadtest::TempDir& dir, const std::string& name, const std::string& text, const char* mode = "r")
      : Path(dir.file(name)) {
    vadtest::writeFile(Path, text);
    F = std::fopen(Path.c_str(), mode);
  }
  ~sOpenFile() {
    if (F) std::fclose(F);
  }
  std::string Path;
  FILE* F = nullptr;
};

std::string ReadBack(FILE* f) {
  std::string s;
  std::rewind(f);
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(char(c));
  return s;
}

const char* const kCfg =
    "Tools.Label.Keyword = ###\nTools.Label.SilentNameBeg = pau_a\nTools.Label.SilentNameEnd = pau_e\n";

}  // namespace

TEST(vadlive_Tool, KeysAndDefaults) {
  vadtest::TempDir dir;
  sOpenFile cfg(dir, "cfg", kCfg);
  CTool tool(cfg.F);
  EXPECT_EQ("###", tool.keyWord());
  EXPECT_EQ("pau_a", tool.silentNameBeg());
  EXPECT_EQ("pau_e", tool.silentNameEnd());

  sOpenFile empty(dir, "empty", "// nothing\n");
  std::string err = vadtest::captureStderr([&] {
    CTool def(empty.F);
    EXPECT_EQ("???", def.keyWord());
    EXPECT_EQ("sw_/", def.silentNameBeg());
    EXPECT_EQ("sw_\\", def.silentNameEnd());
  });
  EXPECT_EQ(
      "ERROR paramet      566, 'CParString' can't read value for: Tools.Label.Keyword\n"
      "ERROR paramet      566, 'CParString' can't read value for: Tools.Label.SilentNameBeg\n"
      "ERROR paramet      566, 'CParString' can't read value for: Tools.Label.SilentNameEnd\n",
      err);
}

TEST(vadlive_Span, ReadNotOpenedAndUnreadable) {
  vadtest::TempDir dir;
  sOpenFile cfg(dir, "cfg", "Tools.Label.Keyword = ???\n");
  CTool tool(cfg.F);  // default silence names
  gen1996::CListOfLabel list("???");
  vadtest::writeFile(dir.file("good"), ZarLabels(100, 249, 399));
  long start = 0, stop = 0;
  EXPECT_EQ(kSpanRead, ReadLabelSpan(list, dir.file("good").c_str(), tool, start, stop));
  EXPECT_EQ(100, start);
  EXPECT_EQ(249, stop);

  start = stop = 7;
  EXPECT_EQ(kSpanNoFile, ReadLabelSpan(list, dir.file("missing").c_str(), tool, start, stop));
  EXPECT_EQ(7, start);
  EXPECT_EQ(7, stop);

  // 101 instead of 100: the labels do not tile the frames.
  vadtest::writeFile(dir.file("gap"), "??? 0 99 sw_/;\n??? 101 249 speech;\n??? 250 399 sw_\\;\n");
  vadtest::captureStderr([&] {
    EXPECT_EQ(kSpanUnreadable, ReadLabelSpan(list, dir.file("gap").c_str(), tool, start, stop));
  });
  // Only silence: no span between the two silence labels.
  vadtest::writeFile(dir.file("sil"), "??? 0 99 sw_/;\n??? 100 399 sw_\\;\n");
  vadtest::captureStderr([&] {
    EXPECT_EQ(kSpanUnreadable, ReadLabelSpan(list, dir.file("sil").c_str(), tool, start, stop));
  });
}

TEST(vadlive_Detect, FirstAndLastSpeechFrame) {
  CFakeOhrwerk pre;
  pre.Signals["a"] = {P, P, PUP, P, PUS, S, S, SUP, P, SUS, S, P, P};
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  sVadSpan span = DetectSpeechSpan(pre);
  EXPECT_EQ(4, span.Start);
  EXPECT_EQ(10, span.Stop);

  pre.Signals["none"] = {P, P, PUP, SUP, P};
  ASSERT_EQ(0, pre.startOhrwerk("none"));
  span = DetectSpeechSpan(pre);
  EXPECT_EQ(-1, span.Start);
  EXPECT_EQ(-1, span.Stop);
}

TEST(vadlive_Detect, FirstGapEndsTheSignalsLoop) {
  // Read mode PUS: the silence between the two speech runs is a gap, and the
  // loop ends there; the second run is not read.
  CFakeOhrwerk pre;
  pre.ReadMode = PUS;
  pre.Signals["a"] = SpeechRun(400, 100, 149);
  for (size_t i = 250; i < 300; i++) pre.Signals["a"][i] = S;
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  sVadSpan span = DetectSpeechSpan(pre);
  EXPECT_EQ(100, span.Start);
  EXPECT_EQ(149, span.Stop);
  // Leading frames below the read mode are skipped without a gap.
  pre.Signals["late"] = SpeechRun(60, 10, 19);
  for (size_t i = 40; i < 50; i++) pre.Signals["late"][i] = S;
  ASSERT_EQ(0, pre.startOhrwerk("late"));
  span = DetectSpeechSpan(pre);
  EXPECT_EQ(10, span.Start);
  EXPECT_EQ(19, span.Stop);
}

TEST(vadlive_Detect, UndecidedFramesReportTheReadMode) {
  CFakeOhrwerk pre;
  pre.ReadMode = U;
  pre.Signals["a"] = {P, U, U, S, U, P};
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  sVadSpan span;
  std::string err = vadtest::captureStderr([&] { span = DetectSpeechSpan(pre); });
  std::string line = "ERROR vadscan      127, wrong cfg-file use: Ohrwerk.ReadMode = P\n";
  EXPECT_EQ(line + line + line, err);
  EXPECT_EQ(3, span.Start);
  EXPECT_EQ(3, span.Stop);
}

TEST(vadlive_Detect, StuckReaderEnds) {
  CFakeOhrwerk pre;
  pre.Signals["a"] = SpeechRun(10, 2, 5);
  ASSERT_EQ(0, pre.startOhrwerk("a"));
  pre.Stuck = true;
  sVadSpan span = DetectSpeechSpan(pre);
  EXPECT_EQ(-1, span.Start);
}

class VadLiveLoop : public ::testing::Test {
 protected:
  // Runs the catalogue text over pre; out gets the result lines, Err stderr,
  // Report what the loop made of the lines.
  void Run(const std::string& catalog) {
    vadtest::writeFile(Dir.file("cat"), catalog);
    FILE* cat = std::fopen(Dir.file("cat").c_str(), "r");
    FILE* out = std::tmpfile();
    Err = vadtest::captureStderr([&] {
      Report = RunVadLiveCatalog(Pre, Labels, *Tool, cat, "cat", out, Stats);
    });
    Out = ReadBack(out);
    std::fclose(out);
    std::fclose(cat);
  }
  std::string F(const char* name) const { return Dir.file(name); }

  void SetUp() override {
    Cfg.reset(new sOpenFile(Dir, "cfg", "Tools.Label.Keyword = ???\n"));
    vadtest::captureStderr([&] { Tool.reset(new CTool(Cfg->F)); });
  }

  vadtest::TempDir Dir;
  std::unique_ptr<sOpenFile> Cfg;
  std::unique_ptr<CTool> Tool;
  gen1996::CListOfLabel Labels{"???"};
  CFakeOhrwerk Pre;
  sLiveStats Stats;
  sCatalogReport Report;
  std::string Out, Err;
};

TEST_F(VadLiveLoop, EveryKindOfLine) {
  vadtest::writeFile(F("a.lab"), ZarLabels(100, 249, 399));
  vadtest::writeFile(F("c.lab"), "no labels here\n");
  Pre.Signals[F("a.sig")] = SpeechRun(400, 103, 246);  // +3, -3
  Pre.Signals[F("b.sig")] = SpeechRun(400, 20, 30);    // label file missing
  Pre.Signals[F("c.sig")] = SpeechRun(400, 50, 60);    // label file unreadable
  std::string cat = F("a.sig") + " " + F("a.lab") + "\n" + F("x.sig") + " " + F("a.lab") + "\n" + F("b.sig") +
                    "," + F("b.lab") + "\n" + F("c.sig") + "\t" + F("c.lab") + "\n";
  Run(cat);
  // Only a.sig has a labelled span to be measured against: the signal that did
  // not start and those without labels get no line and no histogram entry.
  EXPECT_EQ("vadscan > signal: " + F("a.sig") + ", start=100, stop=249; VadDet: start=103, stop=246\n", Out);
  EXPECT_EQ("ERROR vadscan      102, can't open label-file: " + F("b.lab") + "\n" +
                "ERROR lab_list     228, 'CListOfLabel' can't find labels in file\n" +
                "ERROR vadscan      109, can't read start and stop in label-file: " + F("c.lab") + "\n",
            Err);
  EXPECT_EQ(1, Stats.N);
  EXPECT_EQ(1, Stats.HistoDstart.count(3));
  EXPECT_EQ(0, Stats.HistoDstart.count(0));
  EXPECT_EQ(1, Stats.HistoDstop.count(-3));
  EXPECT_EQ(1, Report.Used);
  EXPECT_EQ((std::vector<long>{2, 3, 4}), Report.Skipped);
  // b.sig and c.sig are still read to their end: the detector adapts on them.
  EXPECT_EQ(3u, Pre.Started.size());  // x.sig refused
  EXPECT_EQ(3, Pre.Clears);
  EXPECT_EQ(0, Pre.StartsWhileOpen);
}

TEST_F(VadLiveLoop, EmptyThirdLineEndsTheCatalogue) {
  vadtest::writeFile(F("a.lab"), ZarLabels(100, 249, 399));
  Pre.Signals[F("a.sig")] = SpeechRun(400, 100, 249);
  std::string line = F("a.sig") + " " + F("a.lab") + "\n";
  Run(line + line + "\n" + line);
  EXPECT_EQ(2u, Pre.Started.size());
  EXPECT_EQ(2, Stats.N);
  EXPECT_TRUE(Report.complete());
  EXPECT_EQ("!Warn vadscan       82, catalog-file ends at its empty line: cat, line 3; line 4 and after are not read\n",
            Err);
}

TEST_F(VadLiveLoop, OneTokenLineEndsTheCatalogue) {
  vadtest::writeFile(F("a.lab"), ZarLabels(100, 249, 399));
  Pre.Signals[F("a.sig")] = SpeechRun(400, 100, 249);
  std::string line = F("a.sig") + " " + F("a.lab") + "\n";
  Run(line + F("a.sig") + "\n" + line);
  EXPECT_EQ(1u, Pre.Started.size());
  EXPECT_EQ(1, Stats.N);
  EXPECT_TRUE(Report.complete());
  EXPECT_EQ(
      "!Warn vadscan       83, catalog-file ends at its line without label-file: cat, line 2; line 3 and after are "
      "not read\n",
      Err);
  // As the last line it ends the catalogue silently.
  Run(line + F("a.sig") + "\n");
  EXPECT_EQ("", Err);
}
