// End-to-end runs of the built framedump on recordings the tests write.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controlled_run.h"
#include "e2e_fixture.h"

using e2e::sLab;

namespace {

const char* const kUsage =
    "usage: vadfit <ohrwerk-cfg-file> <outpath> <wavfile1> <wavfile2> ... <wavfileN> "
    "<labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... <nrpzm>\n";

// Frame counts: every file holds 1504 reads of 320 samples. Channel spk0 starts
// 1920 bytes (960 samples, 3 reads) in: 1501 reads, 3000 frames; spkA 640 bytes
// (320 samples): 3004 frames; the mix and pzmF (skew 0) 3006 frames.
constexpr long kFileFrames = 3006;
constexpr long kNrFrame = 3000;

struct sWindowStats {
  float energymin, sumloudmax, modloudmax;
};

// The statistics by brute force: each window's minimum over the frames strictly
// inside it, the largest of those; maxima over the first `frames` records.
sWindowStats NaiveStats(const std::vector<sPreFeature>& r, long n, long frames) {
  sWindowStats s{-1e30f, -1e30f, -1e30f};
  for (int k = 0; k < 4; k++) {
    long beg = (k + 1) * (n / 5), end = beg + n / 20 - 1;
    float m = 1e30f;
    for (long f = beg + 1; f < end && f < long(r.size()); f++) m = std::min(m, r[size_t(f)].TotalEnergy);
    if (end < long(r.size())) s.energymin = std::max(s.energymin, m);
  }
  for (long f = 0; f < frames && f < long(r.size()); f++) {
    s.sumloudmax = std::max(s.sumloudmax, r[size_t(f)].SumLoud);
    s.modloudmax = std::max(s.modloudmax, r[size_t(f)].ModLoud);
  }
  return s;
}

bool Near(float want, float got) { return std::fabs(want - got) <= 1e-4f * (1.0f + std::fabs(want)); }

bool InRuns(const std::vector<std::pair<long, long>>& runs, long f) {
  for (auto& r : runs)
    if (r.first <= f && f <= r.second) return true;
  return false;
}

class FrameDumpCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("framedump");

  void SetUp() override { ASSERT_EQ(0, ::mkdir(dir.file("rec").c_str(), 0755)); }

  void WriteRecording() {
    std::vector<int16_t> c0 = e2e::MakeSignal(kFileFrames, {{500, 999}, {2000, 2399}}, 1);
    std::vector<int16_t> c1 = e2e::MakeSignal(kFileFrames, {{1200, 1599}, {2300, 2599}}, 2);
    std::vector<int16_t> mix = e2e::MixOf({c0, c1}, 0.5);
    std::vector<int16_t> pzm = e2e::MixOf({c0, c1, e2e::MakeSignal(kFileFrames, {}, 3)}, 0.3);
    vadtest::writeAudioFile(dir.file("rec/spk0.wav"), vadtest::AudioFormat::ILS, c0);
    vadtest::writeAudioFile(dir.file("rec/spkA.wav"), vadtest::AudioFormat::ILS, c1);
    vadtest::writeAudioFile(dir.file("rec/mix.wav"), vadtest::AudioFormat::ILS, mix);
    vadtest::writeAudioFile(dir.file("rec/pzmF.wav"), vadtest::AudioFormat::ILS, pzm);
    vadtest::writeFile(dir.file("rec/spk0.lab"),
                       e2e::ZarText("LAB", {{0, 499, "sil"}, {500, 999, "speech"}, {1000, 1999, "sil"},
                                            {2000, 2399, "speech"}, {2400, 2999, "sil"}}));
    vadtest::writeFile(dir.file("rec/spkA.lab"),
                       e2e::ZarText("LAB", {{0, 1199, "sil"}, {1200, 1499, "speech"}, {1500, 1599, "laugh"},
                                            {1600, 2299, "sil"}, {2300, 2599, "speech"}, {2600, 2999, "sil"}}));
  }

  std::string Cfg(const std::string& extra) {
    return std::string(e2e::kFrontEndKeys) +
           "Tools.Label.InputMode = ZAR\n"
           "Tools.Label.Keyword = LAB\n"
           "Tools.NrSiLabel = 1\n"
           "Tools.Label.SilentName.0 = sil\n"
           "Tools.NrSpLabel = 1\n"
           "Tools.Label.SpeechName.0 = speech\n" +
           extra;
  }

  // Runs with XML labels rec/spk0.trs and rec/spkA.trs, no table microphone and
  // the outputs under o/, the parameter file holding extra.
  vadtest::RunResult RunXmlNoPzm(const std::string& extra) {
    std::string cfg = Cfg(extra);
    cfg.replace(cfg.find("InputMode = ZAR"), 15, "InputMode = XML");
    vadtest::writeFile(dir.file("p.cfg"), cfg);
    ::mkdir(dir.file("o").c_str(), 0755);
    ::mkdir(dir.file("o/rec").c_str(), 0755);
    return vadtest::runProgram(
        bin, {"p.cfg", "o", "rec/spk0.wav", "rec/spkA.wav", "rec/spk0.trs", "rec/spkA.trs", "rec/mix.wav", "0"},
        dir.path());
  }

  std::vector<std::string> Args4() {
    return {"p.cfg", "out", "rec/spk0.wav", "rec/spkA.wav", "rec/spk0.lab", "rec/spkA.lab",
            "rec/mix.wav", "rec/pzmF.wav", "1"};
  }
};

const char* const kAllOut =
    "Tools.ChanFeatFileOut = Yes\nTools.ChanLabFileOut = Yes\nTools.MixFeatFileOut = Yes\n"
    "Tools.MixLabFileOut = Yes\nTools.PzmFeatFileOut = Yes\nTools.PzmLabFileOut = Yes\n";

TEST_F(FrameDumpCli, WritesNormalisedFeaturesAndCorrectedLabels) {
  WriteRecording();
  vadtest::writeFile(dir.file("p.cfg"), Cfg(std::string(kAllOut) + "Tools.CorrectLabelInfo = Yes\nTools.Ctrl.Output = Yes\n"));
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  vadtest::RunResult r = vadtest::runProgram(bin, Args4(), dir.path());
  ASSERT_EQ(0, r.status) << r.err;

  // progress on standard output, in set-up order
  EXPECT_EQ(0u, r.out.find("Initializing Ohrwerk of all 2 channels and of MixFile 'rec/mix.wav' ... \n"
                           "... Done\nOpen Outfiles ...\n... Done\nInitLabelInfo ...\nKeyword read\n"
                           "... Done\nOpen labfiles for all channels ...\n... DONE\n\n"
                           "Define 'runs' for all channels ...\n"
                           "chan 0: 0: start: 500 stop: 1001\nchan 0: 1: start: 2000 stop: 2401\n"
                           "chan 1: 0: start: 1200 stop: 1601\nchan 1: 1: start: 2300 stop: 2601\n"
                           "... DONE\n\nStart Ohrwerk of all 2 channels ... \n... 0\n... 1\n... DONE\n\n"
                           "Start Ohrwerk of Mixfile ...\n... DONE\n\nStart Ohrwerk of all PZMfiles ...\n"
                           "rec/pzmF.wav\n... DONE\n\n"
                           "Determine minima and maxima of special features ...\n"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("... DONE\n\nNormalize Special features of individual channels ...\n"
                                          "... Clear and restart Ohrwerk of all 2 channels ... \n... 0\n... 1\n"));
  const std::string tail = "... DONE\n\nFree memory ...\nDone\n";
  EXPECT_EQ(r.out.size() - tail.size(), r.out.rfind(tail)) << r.out;
  // reports on standard error
  for (const char* line : {"chan: 0, Id: 0, skew: 1920\n", "chan: 1, Id: A, skew: 640\n", "chan: 2, Id: F, skew: 0\n",
                           "Correction of Labels of Chan 0 by 6 frames\n", "Correction of Labels of Chan A by 2 frames\n",
                           "Determine length of signal-files ...\n... DONE\n\n",
                           "MinMax: RunStart[0]: 600, RunEnd[0]: 749\n", "MinMax: RunStart[3]: 2400, RunEnd[3]: 2549\n"})
    EXPECT_NE(std::string::npos, r.err.find(line)) << line;
  EXPECT_EQ(std::string::npos, r.out.find("skew"));

  // the oracle: the front-end's records at the same skews
  std::string cfg = dir.file("p.cfg");
  auto raw0 = e2e::FrontEndRecords(cfg, dir.file("rec/spk0.wav"), 1920);
  auto raw1 = e2e::FrontEndRecords(cfg, dir.file("rec/spkA.wav"), 640);
  auto rawm = e2e::FrontEndRecords(cfg, dir.file("rec/mix.wav"), 0);
  auto rawp = e2e::FrontEndRecords(cfg, dir.file("rec/pzmF.wav"), 0);
  ASSERT_EQ(size_t(kNrFrame), raw0.size());
  ASSERT_EQ(size_t(kNrFrame + 4), raw1.size());
  ASSERT_EQ(size_t(kFileFrames), rawm.size());
  sWindowStats s0 = NaiveStats(raw0, kNrFrame, long(raw0.size()));
  sWindowStats s1 = NaiveStats(raw1, kNrFrame, long(raw1.size()));  // channels: maxima over all frames
  sWindowStats sp = NaiveStats(rawp, kNrFrame, kNrFrame);           // PZM: up to usedframes
  ASSERT_GT(s0.energymin, -1e29f);
  char line[96];
  std::snprintf(line, sizeof line, "channel 0: Min energy: %f\n", double(s0.energymin));
  EXPECT_NE(std::string::npos, r.err.find(line)) << line << r.err;
  std::snprintf(line, sizeof line, "channel 1: Max sumloud: %f\n", double(s1.sumloudmax));
  EXPECT_NE(std::string::npos, r.err.find(line)) << line;

  e2e::sPfile f0 = e2e::ReadPfile(dir.file("out/rec/spk0.wav.pfile"), 28);
  e2e::sPfile f1 = e2e::ReadPfile(dir.file("out/rec/spkA.wav.pfile"), 28);
  e2e::sPfile fm = e2e::ReadPfile(dir.file("out/rec/mix.wav.pfile"), 26);
  e2e::sPfile fp = e2e::ReadPfile(dir.file("out/rec/pzmF.wav.pfile"), 26);
  ASSERT_TRUE(f0.Ok && f1.Ok && fm.Ok && fp.Ok);
  EXPECT_EQ((std::vector<std::string>{"-pfile_header version 0 size 32768", "-num_sentences 1", "-num_frames 3000",
                                      "-first_feature_column 2", "-num_features 26", "-first_label_column 28",
                                      "-num_labels 0", "-format 2d26f",
                                      "-data size 84000 offset 0 ndim 2 nrow 3000 ncol 28"}),
            f0.Header);
  EXPECT_EQ("-format 2d24f", fm.Header[7]);
  EXPECT_EQ("-first_label_column 26", fp.Header[5]);
  EXPECT_EQ(size_t(32768 + 4 * 28 * kNrFrame), f0.Size);
  EXPECT_TRUE(f0.ZeroGap);
  ASSERT_EQ(size_t(kNrFrame), f1.Rows.size());
  ASSERT_EQ(size_t(kNrFrame), fp.Rows.size());

  int bad = 0;
  for (long f = 0; f < kNrFrame && bad < 5; f++) {
    size_t k = size_t(f);
    const sPreFeature& a = raw0[k];
    const sPreFeature& b = raw1[k];
    float e0 = a.TotalEnergy - s0.energymin, e1 = b.TotalEnergy - s1.energymin, c = (e0 + e1) / 2;
    float pe = rawp[k].TotalEnergy - sp.energymin;
    EXPECT_EQ(0, f0.i(k, 0));
    EXPECT_EQ(int32_t(f), f0.i(k, 1));
    bool ok = Near(e0 - c, f0.f(k, 2)) && Near(e1 - c, f1.f(k, 2)) &&
              std::fabs(f0.f(k, 2) + f1.f(k, 2)) < 1e-3f &&         // channel energies sum to 0
              f0.f(k, 3) == a.ZCRate && Near(a.SumLoud / s0.sumloudmax, f0.f(k, 4)) &&
              Near(b.ModLoud / s1.modloudmax, f1.f(k, 5)) &&
              Near(a.ZCRate * (a.ModLoud / s0.modloudmax), f0.f(k, 26)) &&
              Near(e1 - c - pe, f1.f(k, 27));
    for (int band = 0; band < 20; band++) ok = ok && f0.f(k, size_t(6 + band)) == a.Spec[band];
    // the mix is not normalised: its first 24 values as the front-end gave them
    for (int v = 0; v < 24; v++) ok = ok && fm.f(k, size_t(2 + v)) == reinterpret_cast<const float*>(&rawm[k])[v];
    ok = ok && Near(pe, fp.f(k, 2)) && Near(rawp[k].SumLoud / sp.sumloudmax, fp.f(k, 4));
    if (!ok) {
      bad++;
      ADD_FAILURE() << "frame " << f;
    }
  }

  // labels: starts moved by 6 and 2 frames, stops stay, two extra frames per run
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("out/rec/spk0.wav.pflab"), 3);
  e2e::sPfile l1 = e2e::ReadPfile(dir.file("out/rec/spkA.wav.pflab"), 3);
  e2e::sPfile lm = e2e::ReadPfile(dir.file("out/rec/mix.wav.pflab"), 3);
  e2e::sPfile lp = e2e::ReadPfile(dir.file("out/rec/pzmF.wav.pflab"), 3);
  ASSERT_TRUE(l0.Ok && l1.Ok && lm.Ok && lp.Ok);
  EXPECT_EQ("-format 2dd", l0.Header[7]);
  EXPECT_EQ("-data size 9000 offset 0 ndim 2 nrow 3000 ncol 3", l0.Header[8]);
  std::vector<std::pair<long, long>> runs0{{494, 1001}, {1994, 2401}}, runs1{{1198, 1601}, {2298, 2601}};
  ASSERT_EQ(size_t(kNrFrame), lp.Rows.size());
  for (long f = 0; f < kNrFrame; f++) {
    int a = InRuns(runs0, f), b = InRuns(runs1, f);
    ASSERT_EQ(a, l0.i(size_t(f), 2)) << f;
    ASSERT_EQ(b, l1.i(size_t(f), 2)) << f;
    ASSERT_EQ(a | b, lm.i(size_t(f), 2)) << f;
    ASSERT_EQ(a | b, lp.i(size_t(f), 2)) << f;
  }
}

TEST_F(FrameDumpCli, RefusalsEndWithMinusOne) {
  WriteRecording();
  vadtest::writeFile(dir.file("p.cfg"), Cfg(kAllOut));

  // six arguments: the usage text
  vadtest::RunResult r = vadtest::runProgram(bin, {"p.cfg", "out", "rec/spk0.wav", "rec/spk0.lab", "rec/mix.wav", "1"},
                                             dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(kUsage, r.err);
  // counts that do not fit: the usage text, no read past the arguments
  r = vadtest::runProgram(bin, {"p.cfg", "out", "rec/spk0.wav", "rec/spk0.lab", "rec/mix.wav", "rec/pzmF.wav", "-4"},
                          dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(kUsage, r.err);

  // no parameter file
  std::vector<std::string> args = Args4();
  args[0] = "none.cfg";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("can't open ohrwerk-cfg-file: none.cfg\nCan't open all cfg-files, aborting!\n", r.err);

  // a missing output directory: an ERROR line, nothing read further
  r = vadtest::runProgram(bin, Args4(), dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find("ERROR framedump    368, can't open outfile; out/rec/spk0.wav.pfile: No such file or directory\n"))
      << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("InitLabelInfo"));

  // two outputs that are one file: refused before any file is created
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  args = Args4();
  args[3] = "rec/../rec/spk0.wav";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR framedump    361, two files would be one: "
                                          "'out/rec/../rec/spk0.wav.pfile' and 'out/rec/spk0.wav.pfile'\n"))
      << r.err;
  EXPECT_FALSE(vadtest::fileExists(dir.file("out/rec/spk0.wav.pfile")));

  // a label name left at "???"
  std::string q = Cfg("");
  q.replace(q.find("Tools.NrSpLabel = 1"), 19, "Tools.NrSpLabel = 2");
  vadtest::writeFile(dir.file("q.cfg"), q);
  args = Args4();
  args[0] = "q.cfg";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR: can't find 1-th SpeechLabel in cfg-file 'q.cfg'\n")) << r.err;

  // a label file that is not there
  args = Args4();
  args[5] = "rec/none.lab";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR framedump    397, can't open label-file: rec/none.lab\n")) << r.err;

  // a signal that cannot be started
  args = Args4();
  args[6] = "rec/nomix.wav";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("Can't open mixfile 'rec/nomix.wav'\n"
                                          "Could not start ohrwerk of all files! Aborting ...\n"))
      << r.err;
}

TEST_F(FrameDumpCli, XmlLabelsWithoutTurnAndNoPzm) {
  WriteRecording();
  // channel 0 without its Turn line: its last run (from 2000) ends at stop 1,
  // is kept once and covers nothing; channel 1 with it
  vadtest::writeFile(dir.file("rec/spk0.trs"),
                     e2e::XmlText({{0, 0, "sil"}, {500, 0, "speech"}, {1000, 0, "sil"}, {2000, 0, "speech"}}, 0, false));
  vadtest::writeFile(dir.file("rec/spkA.trs"),
                     e2e::XmlText({{0, 0, "sil"}, {1200, 0, "speech"}, {1600, 0, "sil"}}, 30.0, true));
  vadtest::RunResult r = RunXmlNoPzm("Tools.ChanLabFileOut = Yes\nTools.MixLabFileOut = Yes\n"
                                     "Tools.ChanFeatFileOut = Yes\nTools.Ctrl.Output = Yes\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("chan 0: 0: start: 500 stop: 1001\nchan 0: 1: start: 2000 stop: 1\n"
                                          "chan 1: 0: start: 1200 stop: 1601\n... DONE\n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.err.find("!Warn framedump    289, no pzmfile: Tools.UsePZMEnergy sets the pzm value of every channel to 0\n"));
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("o/rec/spk0.wav.pflab"), 3);
  e2e::sPfile l1 = e2e::ReadPfile(dir.file("o/rec/spkA.wav.pflab"), 3);
  e2e::sPfile f1 = e2e::ReadPfile(dir.file("o/rec/spkA.wav.pfile"), 28);
  ASSERT_TRUE(l0.Ok && l1.Ok && f1.Ok);
  ASSERT_EQ(size_t(kNrFrame), l0.Rows.size());
  for (long f = 0; f < kNrFrame; f++) {
    ASSERT_EQ((f >= 500 && f <= 1001) ? 1 : 0, l0.i(size_t(f), 2)) << f;  // no correction without the key
    ASSERT_EQ((f >= 1200 && f <= 1601) ? 1 : 0, l1.i(size_t(f), 2)) << f;
    ASSERT_EQ(0.0f, f1.f(size_t(f), 27)) << f;  // no PZM: the PZM value is 0
  }
}

TEST_F(FrameDumpCli, ShortPzmEndsThePassWithItsMessage) {
  WriteRecording();
  // a table microphone of 1000 frames: the statistics cover 1000 frames, the
  // writing pass stops at its end
  vadtest::writeAudioFile(dir.file("rec/pzmF.wav"), vadtest::AudioFormat::ILS, e2e::MakeSignal(1000, {}, 9));
  vadtest::writeFile(dir.file("p.cfg"), Cfg("Tools.PzmFeatFileOut = Yes\nTools.ChanLabFileOut = Yes\n"));
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  vadtest::RunResult r = vadtest::runProgram(bin, Args4(), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Unexpected EOF reached for file 'rec/pzmF.wav'\n")) << r.err;
  e2e::sPfile fp = e2e::ReadPfile(dir.file("out/rec/pzmF.wav.pfile"), 26);
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("out/rec/spk0.wav.pflab"), 3);
  ASSERT_TRUE(fp.Ok && l0.Ok);
  // the headers are rewritten for the rows the files hold, not channel 0's 3000
  EXPECT_EQ("-num_frames 1000", fp.Header[2]);
  EXPECT_EQ("-data size 26000 offset 0 ndim 2 nrow 1000 ncol 26", fp.Header[8]);
  EXPECT_EQ("-num_frames 1000", l0.Header[2]);
  EXPECT_EQ("-data size 3000 offset 0 ndim 2 nrow 1000 ncol 3", l0.Header[8]);
  EXPECT_EQ(1000u, fp.Rows.size());
  EXPECT_EQ(1000u, l0.Rows.size());  // no frame is written half
  EXPECT_EQ(size_t(32768 + 4 * 26 * 1000), fp.Size);
  EXPECT_TRUE(fp.ZeroGap && l0.ZeroGap);  // no byte of the longer old header is left
}

TEST_F(FrameDumpCli, LabelTimesThatDoNotRunForwardOrAreNoNumbers) {
  // Channel 0: XML Sync times out of order (one typed as 1e7 s, 1e9 frames);
  // channel 1: a Zar pause that ends before it begins sits first. Neither may
  // hang the run search: each ends after the runs it can find. A "nan"
  // time is refused by the label list: the file cannot be read and the run
  // goes on with no runs for that channel.
  WriteRecording();
  std::string xml = e2e::XmlText({{0, 0, "sil"}, {500, 0, "speech"}, {1000, 0, "sil"}, {2000, 0, "speech"}}, 30.0, true);
  xml.replace(xml.find("<Sync time=\"10.00\"/>"), 20, "<Sync time=\"1e7\"/>");
  vadtest::writeFile(dir.file("rec/spk0.trs"), xml);
  vadtest::writeFile(dir.file("rec/spkA.trs"),
                     e2e::XmlText({{0, 0, "sil"}, {1200, 0, "speech"}, {1600, 0, "sil"}}, 30.0, true));
  std::string nan = vadtest::readFile(dir.file("rec/spkA.trs"));
  nan.replace(nan.find("<Sync time=\"12.00\"/>"), 20, "<Sync time=\"nan\"/>");
  vadtest::writeFile(dir.file("rec/spkA.trs"), nan);
  vadtest::RunResult r = RunXmlNoPzm("Tools.ChanLabFileOut = Yes\nTools.Ctrl.Output = Yes\n");
  ASSERT_EQ(0, r.status) << r.err;
  // labels sil 0-499, speech 500-999999999, sil 1e9-1999, speech 2000-3000:
  // the first run starts at 500 and stops at 1e9 + 1; the next query from there
  // finds nothing later
  EXPECT_NE(std::string::npos, r.out.find("chan 0: 0: start: 500 stop: 1000000001\n... DONE\n")) << r.out;
  EXPECT_NE(std::string::npos,
            r.err.find("ERROR lab_list     306, 'CListOfLabel' label time out of range: <Sync time=\"nan\"/>\n"
                       "ERROR framedump    432, can't read label-file: rec/spkA.trs\n"))
      << r.err;
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("o/rec/spk0.wav.pflab"), 3);
  e2e::sPfile l1 = e2e::ReadPfile(dir.file("o/rec/spkA.wav.pflab"), 3);
  ASSERT_TRUE(l0.Ok && l1.Ok);
  ASSERT_EQ(size_t(kNrFrame), l0.Rows.size());
  for (long f = 0; f < kNrFrame; f++) {
    ASSERT_EQ(f >= 500 ? 1 : 0, l0.i(size_t(f), 2)) << f;
    ASSERT_EQ(0, l1.i(size_t(f), 2)) << f;
  }
}

// Labels that begin before frame 0, in the Zar and the XML form, are read as
// they stand. The run search starts at frame 0 and walks to the first label
// that begins there or later: channel 0's speech from 0 to 499 is a run (stop
// two past it, 501), the next search from 501 finds the speech from 1000;
// channel 1's speech from -20 to 99 begins before the search and starts no
// run, so its frames 0 to 99 are 0.
TEST_F(FrameDumpCli, LabelsBeforeFrameZero) {
  WriteRecording();
  const std::vector<sLab> lab0{{-30, -1, "sil"}, {0, 499, "speech"}, {500, 999, "sil"}, {1000, 2999, "speech"}};
  const std::vector<sLab> lab1{{-20, 99, "speech"}, {100, 1199, "sil"}, {1200, 1599, "speech"}, {1600, 2999, "sil"}};
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    vadtest::RunResult r;
    std::string out;
    if (xml) {
      // "-0.30" s and "-0.20" s give the frames -30 and -20; the turn ends at 3000
      vadtest::writeFile(dir.file("rec/spk0.trs"), e2e::XmlText(lab0, 30.0, true));
      vadtest::writeFile(dir.file("rec/spkA.trs"), e2e::XmlText(lab1, 30.0, true));
      r = RunXmlNoPzm("Tools.ChanLabFileOut = Yes\nTools.Ctrl.Output = Yes\n");
      out = "o/";
    } else {
      vadtest::writeFile(dir.file("rec/spk0.lab"), e2e::ZarText("LAB", lab0));
      vadtest::writeFile(dir.file("rec/spkA.lab"), e2e::ZarText("LAB", lab1));
      vadtest::writeFile(dir.file("p.cfg"), Cfg("Tools.ChanLabFileOut = Yes\nTools.Ctrl.Output = Yes\n"));
      ::mkdir(dir.file("out").c_str(), 0755);
      ::mkdir(dir.file("out/rec").c_str(), 0755);
      r = vadtest::runProgram(bin, Args4(), dir.path());
      out = "out/";
    }
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("lab_list")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("can't read label-file")) << r.err;
    const std::string lastStop = xml ? "3002" : "3001";
    EXPECT_NE(std::string::npos, r.out.find("chan 0: 0: start: 0 stop: 501\nchan 0: 1: start: 1000 stop: " + lastStop +
                                            "\nchan 1: 0: start: 1200 stop: 1601\n"))
        << r.out;
    e2e::sPfile l0 = e2e::ReadPfile(dir.file(out + "rec/spk0.wav.pflab"), 3);
    e2e::sPfile l1 = e2e::ReadPfile(dir.file(out + "rec/spkA.wav.pflab"), 3);
    ASSERT_TRUE(l0.Ok && l1.Ok);
    ASSERT_EQ(size_t(kNrFrame), l0.Rows.size());
    ASSERT_EQ(size_t(kNrFrame), l1.Rows.size());
    for (long f = 0; f < kNrFrame; f++) {
      ASSERT_EQ(f <= 501 || f >= 1000 ? 1 : 0, l0.i(size_t(f), 2)) << f;
      ASSERT_EQ(f >= 1200 && f <= 1601 ? 1 : 0, l1.i(size_t(f), 2)) << f;
    }
  }
}

// The eight outputs of Args4 with every output on.
const char* const kEightOutputs[] = {"spk0.wav.pfile", "spk0.wav.pflab", "spkA.wav.pfile", "spkA.wav.pflab",
                                     "mix.wav.pfile",  "mix.wav.pflab",  "pzmF.wav.pfile", "pzmF.wav.pflab"};

// A run refused after its outputs were opened leaves none of them: an empty
// folder stays empty, earlier files of the outputs' names keep their bytes.
TEST_F(FrameDumpCli, RefusedRunsLeaveNoOutputFile) {
  WriteRecording();
  vadtest::writeFile(dir.file("p.cfg"), Cfg(kAllOut));
  std::string q = Cfg(kAllOut);
  q.replace(q.find("Tools.NrSpLabel = 1"), 19, "Tools.NrSpLabel = 2");
  vadtest::writeFile(dir.file("q.cfg"), q);
  const struct {
    const char* what;
    int arg;
    const char* value;
    std::string err;
  } cases[] = {
      {"a label file that is not there", 5, "rec/none.lab",
       "ERROR framedump    397, can't open label-file: rec/none.lab\n"},
      {"a signal that cannot be started", 6, "rec/nomix.wav",
       "Can't open mixfile 'rec/nomix.wav'\nCould not start ohrwerk of all files! Aborting ...\n"},
      {"a label name left at ???", 0, "q.cfg", "ERROR: can't find 1-th SpeechLabel in cfg-file 'q.cfg'\n"},
  };
  int k = 0;
  for (const auto& c : cases)
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier files" : ", empty folder"));
      const std::string out = "out" + std::to_string(k++);
      ASSERT_EQ(0, ::mkdir(dir.file(out).c_str(), 0755));
      ASSERT_EQ(0, ::mkdir(dir.file(out + "/rec").c_str(), 0755));
      if (earlier)
        for (const char* name : kEightOutputs) vadtest::writeFile(dir.file(out + "/rec/" + name), name);
      const auto before = vadtest::folderImage(dir.file(out));
      std::vector<std::string> args = Args4();
      args[1] = out;
      args[size_t(c.arg)] = c.value;
      vadtest::RunResult r = vadtest::runProgram(bin, args, dir.path());
      EXPECT_EQ(255, r.status);
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
      EXPECT_NE(std::string::npos, r.out.find("Open Outfiles ...\n... Done\n")) << "the outputs were opened";
      EXPECT_EQ(vadtest::changedEntries(before, dir.file(out)), std::vector<std::string>());
    }
}

// SIGINT while the label files are opened (one is a pipe nobody writes, so the
// run stops there for good): every file of the folder stays as it was.
TEST_F(FrameDumpCli, ASignalAfterTheOutputsWereOpenedLeavesTheFolderAsItWas) {
  WriteRecording();
  std::string cfg = Cfg(kAllOut);
  // Its ERROR line comes right after the outputs are opened.
  cfg.erase(cfg.find("Tools.NrSiLabel = 1\n"), 20);
  vadtest::writeFile(dir.file("p.cfg"), cfg);
  ASSERT_EQ(0, ::unlink(dir.file("rec/spkA.lab").c_str()));
  ASSERT_EQ(0, ::mkfifo(dir.file("rec/spkA.lab").c_str(), 0644));
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  for (const char* name : kEightOutputs) vadtest::writeFile(dir.file(std::string("out/rec/") + name), name);
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunControl ctl;
  ctl.SignalAfter = "ERROR paramet      125, 'CParInt' can't read value for: Tools.NrSiLabel";
  ctl.Signal = SIGINT;
  const vadtest::ControlledRun r = vadtest::runControlled(bin, Args4(), dir.path(), ctl);
  ASSERT_TRUE(r.signalled) << r.err;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGINT);
  // The last two lines (the missing keys of the settings come before them).
  const std::string tail =
      "\nERROR paramet      125, 'CParInt' can't read value for: Tools.NrSiLabel\n" +
      vadtest::interruptLine("SIGINT") + "\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

}  // namespace

namespace {

// Frame files written directly, one through a FIFO and one through a pipe (a
// link to descriptor 3), get the bytes of the files of the same run: the gap
// before the rows and the row count written in order.
TEST_F(FrameDumpCli, AFifoAndAPipeGetTheBytesOfTheFiles) {
  WriteRecording();
  vadtest::writeFile(dir.file("p.cfg"), Cfg(kAllOut));
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  const vadtest::RunResult plain = vadtest::runProgram(bin, Args4(), dir.path());
  ASSERT_EQ(0, plain.status) << plain.err;
  const std::string feat = dir.file("out/rec/spk0.wav.pfile"), lab = dir.file("out/rec/pzmF.wav.pflab");
  const std::string wantFeat = vadtest::readFile(feat), wantLab = vadtest::readFile(lab);
  ASSERT_GT(wantFeat.size(), 32768u);
  ASSERT_EQ(0, ::unlink(feat.c_str()));
  ASSERT_EQ(0, ::unlink(lab.c_str()));
  ASSERT_EQ(0, ::symlink("/dev/fd/3", lab.c_str()));
  vadtest::FifoReader fifo(feat);
  vadtest::RunControl ctl;
  ctl.OutOnFd3 = true;
  const vadtest::ControlledRun r = vadtest::runControlled(bin, Args4(), dir.path(), ctl);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(r.err, plain.err);
  EXPECT_TRUE(fifo.take() == wantFeat) << "FIFO";
  EXPECT_TRUE(r.out == wantLab) << "pipe: " << r.out.size() << " bytes for " << wantLab.size();
}

}  // namespace

namespace {

// framedump ... | head -1: the progress lines on standard output find no
// reader, as SIGPIPE once told the run; it fails and leaves the folder as it was.
TEST_F(FrameDumpCli, AReaderOfTheProgressThatHasGoneFailsTheRun) {
  WriteRecording();
  vadtest::writeFile(dir.file("p.cfg"), Cfg(kAllOut));
  ASSERT_EQ(0, ::mkdir(dir.file("out").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.file("out/rec").c_str(), 0755));
  for (const char* name : kEightOutputs) vadtest::writeFile(dir.file(std::string("out/rec/") + name), name);
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunControl ctl;
  ctl.OutReaderGone = true;
  const vadtest::ControlledRun r = vadtest::runControlled(bin, Args4(), dir.path(), ctl);
  EXPECT_EQ(r.termSignal, 0) << "not ended by SIGPIPE";
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err),
            "ERROR framedump    470, can't write result file; standard output: Broken pipe")
      << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

}  // namespace
