// The older builds' own parts on hand-made runs: settings, the record form, the
// stage variants, the every-frame correlation pass, the channel counts, the
// statistics without a pass, the bodies and the 2001 flag dump.
#include "older.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../vadscan/table_fixture.h"
#include "older_fixture.h"
#include "seeded_noise.h"
#include "stages.h"
#include "stats.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

// N channels, M table microphones, F frames: flags P, values 0, no flags set.
sOlderRun makeRun(int N, int F, int M = 1) {
  sOlderRun run;
  vadtest::fillTables(run, N, F, M);
  return run;
}

std::string readStream(FILE* fp) {
  std::fflush(fp);
  std::rewind(fp);
  std::string s;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  return s;
}

SOlderBuild testBuild(const char* module, bool readsManualMinmax) {
  return {.Setup = {.Module = module, .NrOpen = {1, 2, 3, 4}, .NrResult = {5, 6, 7}, .NrFiles = {11, 12},
                    .NrWindows = {13, 14},
                    .Usage = kOlderUsage, .NoPZMText = "pzm\n", .AcceptSkip = false},
          .ReadsManualMinmax = readsManualMinmax,
          .NrModel = {.First = 8, .Second = 9, .Mix = 10}};
}
const SOlderBuild kBuildC = testBuild("mod-c", true);
const SOlderBuild kBuildE = testBuild("mod-e", false);

// Keys reported missing, in the order of their ERROR lines (the key ends each line).
std::vector<std::string> missingKeys(const std::string& err) {
  std::vector<std::string> keys;
  size_t at = 0;
  for (size_t eol; (eol = err.find('\n', at)) != std::string::npos; at = eol + 1) {
    std::string line = err.substr(at, eol - at);
    keys.push_back(line.substr(line.rfind(' ') + 1));
  }
  return keys;
}

int readFrom(const std::string& text, const SOlderBuild& build, sOlderRun& run, std::string& err) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("cfg"), text);
  run.chanfp = std::fopen(dir.file("cfg").c_str(), "r+");
  int ret = 0;
  err = vadtest::captureStderr([&] { ret = ReadOlderSettings(run, build); });
  std::fclose(run.chanfp);
  run.chanfp = nullptr;
  return ret;
}

TEST(OlderSettings, KeysInTheirOrderWithTheirDefaults) {
  const std::vector<std::string> before = {"Tools.Result.OutputMode",      "Tools.Result.SpeechLabel",
                                           "Tools.Result.SilentLabel",     "Tools.NormSpecialFeatChan",
                                           "Tools.NormSpecialFeatChanSecondPass", "Tools.NormSpecialFeatChanPerc",
                                           "Tools.NormSpecialFeatMix"};
  const std::vector<std::string> after = {
      "Tools.UseModLoudTimesZCRate",     "Tools.UsePZMEnergy",           "Tools.CorrelationThres",
      "Tools.CorrelationWinLen",         "Tools.CorrelationShift",       "Tools.UseCorrelPerFrame",
      "Tools.UseCorrelPerSpurt",         "Tools.CorrelationSmoothLen",   "Tools.Result.SmoothWindowLen",
      "Tools.Result.OverlapWanted",      "Tools.Result.SmoothEnergyWanted", "Tools.Result.SmoothEnergyDelta",
      "Tools.UseEnergyToCorrectVocSel",  "Tools.UseIndividualThres",     "Tools.ModLoudMaxThres",
      "Tools.ChanSwitchRateUpThresPercent", "Tools.ChanSwitchRateLowThresPercent", "Tools.Ctrl.Output"};
  for (const SOlderBuild* build : {&kBuildC, &kBuildE}) {
    SCOPED_TRACE(build->Setup.Module);
    sOlderRun run = makeRun(2, 1);
    run.Set.SpeechOffset = 0.25f;  // not a key of these builds: reset
    std::string err;
    ASSERT_EQ(readFrom("x = 1\n", *build, run, err), 0);
    std::vector<std::string> want = before;
    if (build->ReadsManualMinmax) want.push_back("Tools.UseManualMinmax");
    want.insert(want.end(), after.begin(), after.end());
    EXPECT_EQ(missingKeys(err), want);
    const sVadScanSettings& s = run.Set;
    EXPECT_EQ(s.OutputMode, FrameWise);
    EXPECT_EQ(s.SpeechLabel, " ");
    EXPECT_EQ(s.SilentLabel, "-");
    EXPECT_EQ(s.SpeechOffset, 0.0f);
    EXPECT_TRUE(s.NormSpecialFeatChan);
    EXPECT_TRUE(s.UseMaxToNormLoud);
    EXPECT_EQ(s.CorrelationThres, 1.0f);
    EXPECT_EQ(s.CorrelationWinLen, 768);
    EXPECT_EQ(s.CorrelationShift, 100.0f);
    EXPECT_TRUE(s.UseCorrelPerSpurt);
    EXPECT_EQ(s.CorrelationSmoothLen, 10);
    EXPECT_EQ(s.SmoothWindowLen, 41);
    EXPECT_FALSE(run.UseManualMinmax);
  }
}

TEST(OlderSettings, OnePercentileForEveryChannelAndManualMinmaxOnlyInC) {
  const std::string text =
      "Tools.NormSpecialFeatChan = No\nTools.NormSpecialFeatChanPerc = 0.4\nTools.UseManualMinmax = Yes\n"
      "Tools.Result.SilentLabel = ..\n";
  sOlderRun c = makeRun(3, 1), e = makeRun(3, 1);
  std::string err;
  ASSERT_EQ(readFrom(text, kBuildC, c, err), 0);
  ASSERT_EQ(readFrom(text, kBuildE, e, err), 0);
  EXPECT_EQ(c.Set.NormSpecialFeatChanPercIndiv, (std::vector<float>{0.4f, 0.4f, 0.4f}));
  EXPECT_FALSE(c.Set.NormSpecialFeatChan);
  EXPECT_EQ(c.Set.SilentLabel, "..");
  EXPECT_TRUE(c.UseManualMinmax);
  EXPECT_FALSE(e.UseManualMinmax);
}

TEST(OlderSettings, RefusalsComeRightAfterTheirKey) {
  // Every key after the refused one is missing: none of them may be reported.
  std::map<std::string, std::string> later = {{"Tools.Result.SmoothWindowLen", ""}, {"Tools.Ctrl.Output", ""}};
  auto both = later, zero = later;
  both["Tools.UseCorrelPerFrame"] = "Yes";
  both["Tools.CorrelationSmoothLen"] = "";
  zero["Tools.CorrelationSmoothLen"] = "0";
  for (const SOlderBuild* build : {&kBuildC, &kBuildE}) {
    SCOPED_TRACE(build->Setup.Module);
    sOlderRun run = makeRun(1, 1);
    std::string err;
    EXPECT_EQ(readFrom(olderfix::cfgText(build->ReadsManualMinmax, both), *build, run, err), -1);
    EXPECT_EQ(err, "Can't apply both methods for using correlations (per frame and per spurt) at the same time\n");
    EXPECT_EQ(readFrom(olderfix::cfgText(build->ReadsManualMinmax, zero), *build, run, err), -1);
    EXPECT_EQ(err, "CorrelationSmoothLen must be greater than zero\n");
  }
}

TEST(OlderRecordForm, ModLoudIsNotFlooredAndTheFurtherValueStaysZero) {
  CPreFeatureCore older(kLeanPowerSpecLen, double(kLeanFrqSamp), kOlderPreFeatureForm);
  CPreFeatureCore current(kLeanPowerSpecLen, double(kLeanFrqSamp), kPreFeatureForm);
  EXPECT_EQ(older.getRecordLen(), unsigned(kOlderRecordLen));
  EXPECT_EQ(older.getVadDetFeatureLen(), unsigned(kOlderVadDetLen));
  // Power only in the top bins: bands 17..19 louder than bands 1..13.
  std::vector<float> spec(kLeanPowerSpecLen, 0.0f);
  for (int k = 100; k < kLeanPowerSpecLen; ++k) spec[size_t(k)] = 1.0e6f;
  float a[26], b[26];
  for (float& v : a) v = 7.0f;
  for (float& v : b) v = 7.0f;
  older.convPowSpecVec(spec.data(), 3.0f, a);
  current.convPowSpecVec(spec.data(), 3.0f, b);
  EXPECT_LT(a[kFeatModLoud], 0.0f);
  EXPECT_EQ(b[kFeatModLoud], 0.0f);
  for (int i = 0; i < kFeatModLoud; ++i) EXPECT_EQ(a[i], b[i]);
  for (int i = kFeatSpec; i < int(kFeatSpec) + int(kPreSpecLen); ++i) EXPECT_EQ(a[i], b[i]);
  EXPECT_EQ(a[kOlderRecordLen - 1], 0.0f);
  EXPECT_EQ(a[kOlderRecordLen], 7.0f);  // past the record: not touched
}

TEST(OlderActiveChannel, FramesWithoutMixSpeechGetNoChannel) {
  sOlderRun run = makeRun(2, 4);
  const int N = 2;
  // Frame 0: mix S, channel 0 S. Frame 1: mix P, both channels S. Frame 2: mix U,
  // no first-detector speech but the second detector's channel 0 speaks. Frame 3:
  // mix PUS, the same fallback, which now applies.
  run.SpeechFlag(0, N) = S, run.SpeechFlag(0, 0) = S;
  run.SpeechFlag(1, N) = P, run.SpeechFlag(1, 0) = S, run.SpeechFlag(1, 1) = S;
  run.SpeechFlag(2, N) = U, run.SpeechFlag2(2, 0) = S;
  run.SpeechFlag(3, N) = PUS, run.SpeechFlag2(3, 1) = S;
  vadtest::captureStderr([&] { GetActiveChannel(run, 0.25f, true); });
  EXPECT_EQ(run.Channel, (std::vector<int>{0, -1, -1, 1}));
  EXPECT_EQ(run.OverlapFlag.cells(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(run.SpeechFlag(1, N), P);
  EXPECT_EQ(run.SpeechFlag(2, N), P);   // U below PUS becomes P
  EXPECT_EQ(run.SpeechFlag(3, N), PUS);
  EXPECT_EQ(run.SpeechFlag(2, 0), P);   // no fallback in a frame without mix speech
  EXPECT_EQ(run.SpeechFlag(3, 1), S);   // the fallback's S
  EXPECT_EQ(run.SpeechFlag(1, 0), S);   // channel flags of a gated frame stay
}

TEST(OlderRevision, EveryEndedRunByTheThresholdAloneOpenRunKept) {
  // One channel: runs at 1 (one frame), 3..5 and 7..9 (open at the end), all with
  // ModLoud below the threshold 0.5 except run 3..5, whose largest value is 0.5.
  sOlderRun run = makeRun(1, 10);
  const int flags[10] = {0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
  const float loud[10] = {0, 0.4f, 0, 0.1f, 0.5f, 0.2f, 0, 0.1f, 0.1f, 0.1f};
  for (int f = 0; f < 10; ++f) {
    run.OverlapFlag(f, 0) = flags[f];
    run.ModLoud(f, 0) = loud[f];
  }
  std::string err = vadtest::captureStderr([&] { ReviseOverlapFlagsWithModLoudThres(run, 0.5f, 0, 0, true); });
  EXPECT_EQ(err, "\nUse threshold (0.500000) on mod. loudness to correct S/NS-info ...\n");
  EXPECT_EQ(run.OverlapFlag.cells(), (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 1, 1, 1}));
  // vadscan's form clears the open run as well.
  for (int f = 0; f < 10; ++f) run.OverlapFlag(f, 0) = flags[f];
  vadtest::captureStderr([&] { ReviseOverlapFlagsWithModLoudThres(run, 0.5f, 0, 0); });
  EXPECT_EQ(run.OverlapFlag.cells(), (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(OlderChannelInfo, CountsOfTheActiveChannelsAroundEachActiveFrame) {
  sOlderRun run = makeRun(2, 5);
  run.Channel = {-1, 0, 0, 1, -1};
  std::string err = vadtest::captureStderr([&] { SmoothChannelInfo(run, 3); });
  EXPECT_EQ(err, "Smoothing MaxChanInfo... \n\n... DONE\n\n");
  // Rows of (channel 0, channel 1, none); window f-1 .. f+1 clamped to the run.
  EXPECT_EQ(run.ChanCount.cells(), (std::vector<int>{0, 0, 0, 2, 0, 1, 2, 1, 0, 1, 1, 1, 0, 0, 0}));
  vadtest::captureStderr([&] { SmoothChannelInfo(run, 0); });
  EXPECT_EQ(run.ChanCount.cells(), std::vector<int>(15, 0));
}

// The counts as the window defines them: every frame of the window counted
// again for every active frame.
std::vector<int> quadraticChanCount(const std::vector<int>& channel, int N, int W) {
  const int F = int(channel.size());
  std::vector<int> count(size_t(F) * size_t(N + 1), 0);
  if (W < 1) return count;
  for (int f = 0; f < F; ++f) {
    if (channel[size_t(f)] < 0) continue;
    for (int k = f - W / 2; k < f - W / 2 + W; ++k) {
      if (k < 0 || k >= F) continue;
      const int c = channel[size_t(k)];
      ++count[size_t(f) * size_t(N + 1) + size_t(c >= 0 && c < N ? c : N)];
    }
  }
  return count;
}

TEST(OlderChannelInfo, SlidingCountsEqualTheWindowCountedAnew) {
  // Three channels over 60 frames: runs of each channel, gaps without one, and
  // single frames; windows odd and even, shorter and longer than the table.
  const int N = 3, F = 60;
  std::vector<int> channel(F, -1);
  vadtest::SeededNoise rng(7, vadtest::kLcgAnsiC);
  for (int f = 0; f < F; ++f) {
    const int r = int(rng.bits(16) % 8);
    channel[size_t(f)] = r < 4 && f > 0 ? channel[size_t(f) - 1] : r < 7 ? r % 4 - 1 : -1;
  }
  for (int W : {1, 2, 3, 4, 7, 41, 59, 60, 61, 200}) {
    SCOPED_TRACE(W);
    sOlderRun run = makeRun(N, F);
    run.Channel = channel;
    vadtest::captureStderr([&] { SmoothChannelInfo(run, W); });
    EXPECT_EQ(run.ChanCount.cells(), quadraticChanCount(channel, N, W));
  }
}

TEST(OlderCorrelations, EveryFrameFromTheFirstAndEveryCombination) {
  // Two channels (a sine and its negation), one silent table microphone; no
  // channel is flagged, yet every frame and pair is measured.
  const int WinLen = 64, S = 4, F = 3;
  sOlderRun run = makeRun(2, F);
  run.logfp = std::tmpfile();
  std::vector<std::vector<float>> wins;
  for (int r = 0; r < F; ++r) {
    std::vector<float> x(WinLen);
    for (int k = 0; k < WinLen; ++k) x[size_t(k)] = float(std::sin(0.3 * (k + 7 * r)) + 0.2 * std::cos(1.1 * k * r));
    wins.push_back(x);
  }
  const std::vector<float> silent(WinLen, 0.0f);
  int reads = 0;
  auto source = [&](int index, float* win) -> int {
    const int r = reads++ / 3;
    if (r >= F) return -1;
    for (int k = 0; k < WinLen; ++k) win[k] = index == 0 ? wins[size_t(r)][size_t(k)] : index == 1 ? -wins[size_t(r)][size_t(k)] : 0.0f;
    return 0;
  };
  int count = -1;
  std::string err;
  int ret = 0;
  err = vadtest::captureStderr([&] { ret = GetCorrelations(run, count, WinLen, S, source); });
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(count, F);
  EXPECT_EQ(err,
            "Calculate crosscorrelation between indiv. channels ...\n"
            "Calculate crosscorrelation between indiv. channels and pzm signals ...\n");
  for (int r = 0; r < F; ++r) {
    std::vector<float> neg(wins[size_t(r)]);
    for (float& v : neg) v = -v;
    EXPECT_EQ(run.Correl(r, 0), BestNormCrossCorrelation(wins[size_t(r)].data(), neg.data(), WinLen, S)) << r;
    EXPECT_NEAR(run.Correl(r, 0), 1.0f, 1e-5f);
    EXPECT_EQ(run.correlPZM(r, 0, 0), -1.0f);  // a silent window gives no value
    EXPECT_EQ(run.correlPZM(r, 1, 0), -1.0f);
  }
  EXPECT_EQ(readStream(run.logfp), "#[frame] \tchan \tpzm \tcorrel \tshift \n");
  std::fclose(run.logfp);

  // A source that ends early: the rows left stay 0.0, quietly.
  run.logfp = nullptr;
  run.nrframe = F + 2;
  reads = 0;
  err = vadtest::captureStderr([&] { ret = GetCorrelations(run, count, WinLen, S, source); });
  EXPECT_EQ(ret, -1);
  EXPECT_EQ(count, F);
  EXPECT_EQ(err.find("ERROR"), std::string::npos);
  EXPECT_EQ(run.Correl(F, 0), 0.0f);
  EXPECT_EQ(run.correlPZM(F + 1, 1, 0), 0.0f);
}

TEST(OlderMinMax, ManualMinmaxReadsNothingAndLeavesRecordsAsTheyAre) {
  sOlderRun run = makeRun(1, 0, 1);
  run.UseManualMinmax = true;  // no front-ends exist: the pass must not read
  run.logfp = std::tmpfile();
  std::string err = vadtest::captureStderr([&] { GetOlderMinAndMax(run); });
  EXPECT_EQ(err, "Use manual minima and maxima of special features ...\n... DONE\n\n");
  for (const std::vector<float>* v : {&run.energymin, &run.zcratemin, &run.sumloudmin, &run.modloudmin})
    EXPECT_EQ(*v, std::vector<float>(3, 0.0f));
  EXPECT_EQ(run.sumloudmax, std::vector<float>(3, 1.0f));
  EXPECT_EQ(run.modloudmax, std::vector<float>(3, 1.0f));
  const std::string log = readStream(run.logfp);
  std::fclose(run.logfp);
  EXPECT_EQ(log.find("channel 0: Min energy: 0.000000\nchannel 0: Max sumloud: 1.000000\n"), 0u);
  EXPECT_NE(log.find("pzmfile 0: Min zcrate: 0.000000\n"), std::string::npos);
}

TEST(OlderResults, TimeBeforeChanIdentityAsChanFallsFiveFramesLate) {
  sOlderRun run = makeRun(2, 6);
  const int N = 2;
  run.ChanId = {"3", "A"};
  for (int f = 1; f <= 3; ++f) run.SpeechFlag(f, N) = S;  // mix speaks 1..3
  run.OverlapFlag(0, 0) = run.OverlapFlag(1, 0) = 1;      // channel 0 speaks 0..1
  run.OverlapFlag(4, 1) = run.OverlapFlag(5, 1) = 1;      // channel 1 speaks 4..5
  run.globoutfp = std::tmpfile();
  run.outfp = {std::tmpfile(), std::tmpfile()};
  std::string err = vadtest::captureStderr([&] { PrintOlderResults(run, true, XML_MULT, "sp", "-"); });
  EXPECT_EQ(err, "Output WITH overlap\n\n");
  EXPECT_EQ(readStream(run.globoutfp),
            "<Sync time=\"0.000\" chan=\"default\"/>\n-\n"
            "<Sync time=\"0.000\" chan=\"3\"/>\nsp\n"
            "<Sync time=\"0.000\" chan=\"A\"/>\n-\n"
            "<Sync time=\"0.010\" chan=\"default\"/>\nsp:\n"
            "<Sync time=\"0.070\" chan=\"3\"/>\n-\n"
            "<Sync time=\"0.090\" chan=\"default\"/>\n-\n"
            "<Sync time=\"0.040\" chan=\"A\"/>\nsp\n");
  EXPECT_EQ(readStream(run.outfp[0]), "<Sync time=\"0.000\"/>\nsp\n<Sync time=\"0.070\"/>\n-\n");
  EXPECT_EQ(readStream(run.outfp[1]), "<Sync time=\"0.000\"/>\n-\n<Sync time=\"0.040\"/>\nsp\n");

  // Without overlap output, or outside XML_MULT: no body.
  for (int pass = 0; pass < 2; ++pass) {
    FILE* g = std::tmpfile();
    std::swap(g, run.globoutfp);
    err = vadtest::captureStderr([&] { PrintOlderResults(run, pass == 1, pass == 0 ? XML_MULT : XML, "sp", "-"); });
    EXPECT_EQ(err, pass == 0 ? "Output WITHOUT overlap\n\n" : "Output WITH overlap\n\n");
    EXPECT_EQ(readStream(run.globoutfp), "");
    std::fclose(run.globoutfp);
    run.globoutfp = g;
  }
  std::fclose(run.globoutfp);
  for (FILE* fp : run.outfp) std::fclose(fp);
}

TEST(OlderDumps, SpeechFlagsByTheir2001Numbers) {
  sOlderRun run = makeRun(1, 2);
  run.SpeechFlag(0, 0) = S, run.SpeechFlag(0, 1) = P;
  run.SpeechFlag(1, 0) = U, run.SpeechFlag(1, 1) = PUS;
  FILE* fp = std::tmpfile();
  PrintOlderSpeechFlagArray(run, fp);
  EXPECT_EQ(readStream(fp), "0: 12\t0: 1\tnract: 1\n1: 0\t1: 9\tnract: 1\n");
  std::fclose(fp);
}

}  // namespace

TEST(OlderSettings, HostileSizesAreRefusedWithTheBuildsModule) {
  const struct {
    const char* text;
    std::string tail;
  } cases[] = {
      {"Tools.CorrelationWinLen = -1\n", "Tools.CorrelationWinLen = -1 (allowed 1 .. 172800160)\n"},
      {"Tools.Result.SmoothEnergyDelta = 2147483647\n",
       "Tools.Result.SmoothEnergyDelta = 2147483647 (allowed 0 .. 1080001)\n"},
      {"Tools.NormSpecialFeatChanPerc = 250\n", "Tools.NormSpecialFeatChanPerc = 250 (allowed 0 .. 100)\n"},
  };
  for (const SOlderBuild* build : {&kBuildC, &kBuildE}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(build->Setup.Module) + ": " + c.text);
      // No signal files: the window is bounded by the samples of the longest
      // recording, 1,080,001 frames of 160 samples.
      sOlderRun run = makeRun(2, 1);
      std::string err;
      EXPECT_EQ(readFrom(c.text, *build, run, err), -1);
      char head[128];
      std::snprintf(head, sizeof head, "ERROR %-12s 3480, setting out of range: ", build->Setup.Module);
      std::string line = head + c.tail;
      ASSERT_GE(err.size(), line.size());
      EXPECT_EQ(err.substr(err.size() - line.size()), line);
    }
  }
}
