// Table stages of vadscan on hand-made tables.
#include "stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "correl_oracle.h"
#include "framer.h"
#include "result_guard.h"
#include "seeded_noise.h"
#include "table_fixture.h"
#include "testsupport.h"
#include "transcript.h"
#include "vocsel.h"

using vadtest::captureStderr;
using vadtest::directBest;
using vadtest::flagColumn;
using vadtest::flagRange;
using vadtest::makeRun;

namespace {

// Every stage of a run, the refused correlation pass named as vadscan names it.
int runStages(sVadScanRun& run) {
  return RunTableStagesAndResults(run, "vadscan-multiwav-mix-norm-pzm-correl-pfile", 3852);
}

}  // namespace

// ---------------------------------------------------------------- moving average

TEST(SmoothEnergies, ZeroDeltaLeavesTablesUnchanged) {
  sVadScanRun run = makeRun(2, 5);
  for (size_t i = 0; i < run.Energy.size(); ++i) {
    run.Energy[i] = float(i) * 1.5f - 3.0f;
    run.ModLoud[i] = float(i * i) * 0.25f;
  }
  const std::vector<float> e = run.Energy.cells(), m = run.ModLoud.cells();
  std::string err = captureStderr([&] {
    SmoothEnergies(run, 0);
    SmoothModLoud(run, 0);
  });
  EXPECT_EQ(err, "Smooth Energies (buflen: 1)\nSmooth ModLoud (buflen: 1)\n");
  EXPECT_EQ(run.Energy.cells(), e);
  EXPECT_EQ(run.ModLoud.cells(), m);
}

TEST(SmoothEnergies, InPlaceAscendingWithClampedEdges) {
  // One channel and the mix; column 0 = 3, 0, 0, 6, d = 1 (window 3):
  //   f0: (row0 + row0 + row1) / 3 = (3 + 3 + 0) / 3 = 2           (row 0 clamped)
  //   f1: (smoothed row0 2 + 0 + 0) / 3 = 2/3                       (in place)
  //   f2: (2/3 + 0 + 6) / 3 = 20/9
  //   f3: (20/9 + 6 + 6) / 3 = 128/27                               (row 3 clamped)
  // Mix column constant 5 stays 5; the ModLoud table is smoothed alike.
  sVadScanRun run = makeRun(1, 4);
  const float col[4] = {3, 0, 0, 6};
  for (int f = 0; f < 4; ++f) {
    run.Energy(f, 0) = col[f];
    run.Energy(f, 1) = 5.0f;
    run.ModLoud(f, 0) = col[f];
  }
  std::string err = captureStderr([&] {
    SmoothEnergies(run, 1);
    SmoothModLoud(run, 1);
  });
  EXPECT_EQ(err, "Smooth Energies (buflen: 3)\nSmooth ModLoud (buflen: 3)\n");
  const float want[4] = {2.0f, 2.0f / 3.0f, 20.0f / 9.0f, 128.0f / 27.0f};
  for (int f = 0; f < 4; ++f) {
    EXPECT_FLOAT_EQ(run.Energy(f, 0), want[f]) << f;
    EXPECT_FLOAT_EQ(run.ModLoud(f, 0), want[f]) << f;
    EXPECT_FLOAT_EQ(run.Energy(f, 1), 5.0f) << f;
  }
}

TEST(SmoothEnergies, NegativeDeltaZeroesEverything) {
  sVadScanRun run = makeRun(2, 3);
  std::fill(run.Energy.begin(), run.Energy.end(), 7.0f);
  std::string err = captureStderr([&] { SmoothEnergies(run, -2); });
  EXPECT_EQ(err, "Smooth Energies (buflen: -3)\n");
  for (float v : run.Energy) EXPECT_EQ(v, 0.0f);
}

// ---------------------------------------------------------------- energy correction

TEST(CorrectVocSelWithEnergyThres, ThresholdBoundaryAndFlagsLeftAlone) {
  struct Case {
    int flag;
    float energy;
    int want;
  } cases[] = {
      {S, -5.0f, P},     // at the threshold: corrected
      {S, -4.99f, S},    // above: kept
      {S, -20.0f, P},
      {PUS, -20.0f, PUS},  // only S is corrected
      {SUS, -20.0f, SUS},
      {P, -20.0f, P},
  };
  for (bool individual : {false, true}) {
    const int n = int(sizeof cases / sizeof cases[0]);
    sVadScanRun run = makeRun(2, n);
    for (int f = 0; f < n; ++f) {
      for (int c = 0; c < 2; ++c) {
        run.SpeechFlag(f, c) = cases[f].flag;
        run.Energy(f, c) = cases[f].energy;
      }
      run.SpeechFlag(f, 2) = S;  // the mix
      run.Energy(f, 2) = -100.0f;
      run.SpeechFlag2(f, 0) = S;
    }
    const float one = -5.0f;
    const float each[2] = {-5.0f, -5.0f};
    int rc = 0;
    std::string err = captureStderr([&] { rc = CorrectVocSelWithEnergyThres(run, individual ? 2 : 0, individual ? each : &one); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, "Use energy threshold to correct S/NS info\n");
    for (int f = 0; f < n; ++f) {
      EXPECT_EQ(run.SpeechFlag(f, 0), cases[f].want) << f;
      EXPECT_EQ(run.SpeechFlag(f, 1), cases[f].want) << f;
      EXPECT_EQ(run.SpeechFlag(f, 2), S) << "mix never changed";
      EXPECT_EQ(run.SpeechFlag2(f, 0), S) << "second detector never changed";
    }
  }
}

TEST(CorrectVocSelWithEnergyThres, PerChannelThresholds) {
  sVadScanRun run = makeRun(2, 1);
  run.SpeechFlag(0, 0) = S;
  run.SpeechFlag(0, 1) = S;
  run.Energy(0, 0) = 0.5f;
  run.Energy(0, 1) = 0.5f;
  const float t[2] = {1.0f, 0.0f};
  captureStderr([&] { EXPECT_EQ(CorrectVocSelWithEnergyThres(run, 2, t), 0); });
  EXPECT_EQ(run.SpeechFlag(0, 0), P);
  EXPECT_EQ(run.SpeechFlag(0, 1), S);
}

TEST(CorrectVocSelWithEnergyThres, BadCountChangesNothing) {
  sVadScanRun run = makeRun(3, 2);
  for (int c = 0; c < 3; ++c) {
    run.SpeechFlag(0, c) = S;
    run.Energy(0, c) = -50.0f;
  }
  const float t[2] = {-5.0f, -5.0f};
  int rc = 0;
  std::string err = captureStderr([&] { rc = CorrectVocSelWithEnergyThres(run, 2, t); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err,
            "Use energy threshold to correct S/NS info\n"
            "Sorry, can not perform comparison with energy threshold!\n"
            "You must either use one global threshold or one threshold for each channel!\n");
  for (int c = 0; c < 3; ++c) EXPECT_EQ(run.SpeechFlag(0, c), S);
}

// ---------------------------------------------------------------- active channel

TEST(GetActiveChannel, ChoiceTieBreakAndFallback) {
  // Frame 0: only channel 1 speech-like (PUS counts).
  // Frame 1: channels 0 and 2 (S, SUS); channel 2 louder.
  // Frame 2: channels 0 and 1 with equal ModLoud: both flagged, the lower index active.
  // Frame 3: none by the first detector; channels 1 and 2 by the second, 1 louder.
  // Frame 4: none at all (the mix speaking does not count).
  // Frame 5: first detector OUS (speech-like) on 0; the second detector is ignored.
  sVadScanRun run = makeRun(3, 6);
  run.SpeechFlag(0, 1) = PUS;
  run.ModLoud(0, 1) = -2e30f;  // the only speech-like channel is taken whatever its value
  run.SpeechFlag(1, 0) = S;
  run.SpeechFlag(1, 2) = SUS;
  run.ModLoud(1, 0) = 1.0f;
  run.ModLoud(1, 2) = 2.0f;
  run.SpeechFlag(2, 0) = S;
  run.SpeechFlag(2, 1) = S;
  run.ModLoud(2, 0) = 3.0f;
  run.ModLoud(2, 1) = 3.0f;
  run.SpeechFlag(3, 0) = O;  // below PUS: not speech-like
  run.SpeechFlag2(3, 1) = PUS;
  run.SpeechFlag2(3, 2) = S;
  run.ModLoud(3, 1) = 0.7f;
  run.ModLoud(3, 2) = 0.6f;
  run.SpeechFlag2(3, 0) = O;
  run.ModLoud(3, 0) = 9.0f;
  run.SpeechFlag(4, 3) = S;  // the mix
  run.SpeechFlag2(4, 3) = S;
  run.SpeechFlag(5, 0) = OUS;
  run.SpeechFlag2(5, 1) = S;
  run.ModLoud(5, 1) = 10.0f;
  run.OverlapFlag.clear();
  run.Channel.clear();

  std::string err = captureStderr([&] { GetActiveChannel(run, 0.25f); });
  EXPECT_EQ(err, "\nDecide which channel is active at each timeframe ...\n... DONE\n\n");
  ASSERT_EQ(run.Channel.size(), 6u);
  ASSERT_EQ(run.OverlapFlag.size(), 18u);
  const int wantChan[6] = {1, 2, 0, 1, -1, 0};
  const int wantFlags[6][3] = {{0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(run.Channel[size_t(f)], wantChan[f]) << f;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(run.OverlapFlag(f, c), wantFlags[f][c]) << f << "," << c;
  }
  EXPECT_EQ(run.SpeechFlag(3, 1), S) << "fallback overwrites the first detector's flag";
  EXPECT_EQ(run.SpeechFlag(3, 2), P);
  EXPECT_EQ(run.SpeechFlag(0, 1), PUS);
}

// ---------------------------------------------------------------- revision by ModLoud

namespace {

// One channel with a flagged run [from, from+len) and a constant ModLoud max in it.
sVadScanRun runWithSpurt(int F, int from, int len, float max) {
  sVadScanRun run = makeRun(1, F);
  flagRange(run, 0, from, from + len);
  for (int f = from; f < from + len; ++f) run.ModLoud(f, 0) = max - 1.0f;
  run.ModLoud(from + len / 2, 0) = max;
  return run;
}

}  // namespace

TEST(ReviseOverlapFlagsWithModLoudThres, RampFullThresholdAndOpenRuns) {
  // MinLen 10, SatLen 30, thr 1.0: ramp threshold for length 20 is 1/20*10 = 0.5.
  struct Case {
    int from, len;
    float max;
    bool cleared;
  } cases[] = {
      {5, 20, 0.49f, true},  {5, 20, 0.5f, false},  // ramp, strict comparison
      {5, 10, -9.0f, false},                         // at MinLen: always kept
      {5, 11, 0.04f, true},  {5, 11, 0.05f, false},  // ramp 1/20*1 = 0.05
      {5, 30, 0.99f, true},  {5, 30, 1.0f, false},   // L = SatLen still on the ramp (1.0)
      {5, 40, 0.99f, true},  {5, 40, 1.0f, false},   // above SatLen: full threshold
      {80, 20, 0.9f, true},                          // open at the end: full threshold
      {80, 20, 1.0f, false},
      {90, 10, -5.0f, false},                        // open, at MinLen: kept
      {0, 20, 0.49f, true},                          // run from frame 0
  };
  for (const Case& k : cases) {
    sVadScanRun run = runWithSpurt(100, k.from, k.len, k.max);
    std::string err = captureStderr([&] { ReviseOverlapFlagsWithModLoudThres(run, 1.0f, 10, 30); });
    EXPECT_EQ(err, "\nUse threshold (1.000000) on mod. loudness to correct S/NS-info ...\n");
    int flagged = 0;
    for (int v : flagColumn(run, 0)) flagged += v;
    EXPECT_EQ(flagged, k.cleared ? 0 : k.len) << k.from << " " << k.len << " " << k.max;
  }
}

TEST(ReviseOverlapFlagsWithModLoudThres, DefaultsClearOnlyNegativeRunsAndChannelsApart) {
  sVadScanRun run = makeRun(2, 30);
  flagRange(run, 0, 2, 6);
  for (int f = 2; f < 6; ++f) run.ModLoud(f, 0) = -0.1f;
  flagRange(run, 0, 10, 12);  // max 0.0: kept (strict)
  flagRange(run, 1, 2, 6);
  run.ModLoud(3, 1) = 0.2f;
  flagRange(run, 1, 20, 30);  // open at the end, max -1: cleared
  for (int f = 20; f < 30; ++f) run.ModLoud(f, 1) = -1.0f;
  captureStderr([&] { ReviseOverlapFlagsWithModLoudThres(run, 0.0f, 0, 0); });
  std::vector<int> want0(30, 0), want1(30, 0);
  want0[10] = want0[11] = 1;
  for (int f = 2; f < 6; ++f) want1[size_t(f)] = 1;
  EXPECT_EQ(flagColumn(run, 0), want0);
  EXPECT_EQ(flagColumn(run, 1), want1);
}

TEST(ReviseOverlapFlagsWithModLoudThres, SatLenNotAboveMinLenUsesFullThreshold) {
  for (int len : {6, 12}) {
    sVadScanRun run = runWithSpurt(40, 3, len, 0.9f);
    captureStderr([&] { ReviseOverlapFlagsWithModLoudThres(run, 1.0f, 5, 5); });
    for (int v : flagColumn(run, 0)) EXPECT_EQ(v, 0) << len;
  }
}

// ---------------------------------------------------------------- median smoothing

namespace {

// Direct form: a ring of W slots starting at 10, sorted after every write.
std::vector<int> medianOracle(const std::vector<int>& in, int W) {
  const int F = int(in.size());
  std::vector<int> out = in, ring(size_t(W), 10);
  int w = 0;
  for (int t = 0; t < F + W / 2; ++t) {
    ring[size_t(w)] = t < F ? in[size_t(t)] : 0;
    w = (w + 1) % W;
    std::vector<int> sorted = ring;
    std::stable_sort(sorted.begin(), sorted.end());
    const int f = t - W / 2;
    if (f >= 0) out[size_t(f)] = sorted[size_t(W / 2)];
  }
  return out;
}

}  // namespace

TEST(SmoothOverlapInfo, MatchesSortedRingOnSeededFlags) {
  vadtest::SeededNoise rng(12345);
  auto next = [&] { return rng.bits(16); };
  for (int W : {1, 2, 3, 4, 5, 8, 41, 150}) {
    const int F = 120;
    sVadScanRun run = makeRun(2, F);
    for (int f = 0; f < F; ++f) {
      run.OverlapFlag(f, 0) = (next() % 3) == 0;  // scattered
      run.OverlapFlag(f, 1) = ((f / 7) % 2) ^ ((next() % 11) == 0);  // runs with holes
    }
    const std::vector<int> in0 = flagColumn(run, 0), in1 = flagColumn(run, 1);
    std::string err = captureStderr([&] { SmoothOverlapInfo(run, W); });
    EXPECT_EQ(err, "Smoothing OverlapInfo... \n\n");
    EXPECT_EQ(flagColumn(run, 0), medianOracle(in0, W)) << W;
    EXPECT_EQ(flagColumn(run, 1), medianOracle(in1, W)) << W;
  }
}

TEST(SmoothOverlapInfo, Window41KeepsRunsAndFillsGaps) {
  const int F = 300;
  sVadScanRun run = makeRun(3, F);
  run.OverlapFlag(150, 0) = 1;  // lone frame: disappears
  flagRange(run, 1, 50, 150);   // stretch with a gap of 20
  flagRange(run, 1, 90, 110, 0);
  run.OverlapFlag(20, 2) = 1;   // within frames 0..20: frame 0 comes out flagged
  captureStderr([&] { SmoothOverlapInfo(run, 41); });
  for (int v : flagColumn(run, 0)) EXPECT_EQ(v, 0);
  for (int f = 50; f < 150; ++f) EXPECT_EQ(run.OverlapFlag(f, 1), 1) << f;
  EXPECT_EQ(run.OverlapFlag(49, 1), 0);
  EXPECT_EQ(run.OverlapFlag(150, 1), 0);
  EXPECT_EQ(run.OverlapFlag(0, 2), 1);
  EXPECT_EQ(run.OverlapFlag(1, 2), 0);
}

TEST(SmoothOverlapInfo, SmallAndInvalidWindows) {
  sVadScanRun run = makeRun(1, 6);
  const std::vector<int> in = {0, 1, 0, 0, 1, 1};
  for (int f = 0; f < 6; ++f) run.OverlapFlag(f, 0) = in[size_t(f)];
  std::string err = captureStderr([&] {
    SmoothOverlapInfo(run, 0);
    SmoothOverlapInfo(run, -3);
  });
  EXPECT_EQ(err, "") << "W < 1: no message";
  EXPECT_EQ(flagColumn(run, 0), in);
  captureStderr([&] { SmoothOverlapInfo(run, 1); });
  EXPECT_EQ(flagColumn(run, 0), in);
  captureStderr([&] { SmoothOverlapInfo(run, 2); });  // larger of f and f+1; 0 after the end
  EXPECT_EQ(flagColumn(run, 0), (std::vector<int>{1, 1, 0, 1, 1, 1}));
}

// ---------------------------------------------------------------- the whole run of the stages

namespace {

// A mono 16-bit little-endian NIST SPHERE file with a 1024-byte header.
void writeSphere(const std::string& path, const std::vector<short>& samples) {
  std::string h = "NIST_1A\n   1024\nsample_count -i " + std::to_string(samples.size()) +
                  "\nsample_rate -i 16000\nchannel_count -i 1\nsample_n_bytes -i 2\n"
                  "sample_byte_format -s2 01\nend_head\n";
  vadtest::Bytes b;
  b.str(h).padTo(1024, ' ');
  for (short s : samples) b.le16(uint16_t(s));
  vadtest::writeFile(path, b.data());
}

struct RunFiles {
  vadtest::TempDir dir;
  std::string out;
  void open(sVadScanRun& run) {
    out = dir.file("out");
    run.OutName = out;
    for (int c = 0; c < run.nrchanwav; ++c)
      run.outfp.push_back(std::fopen((out + "." + std::to_string(c) + ".trs").c_str(), "w"));
    run.globoutfp = std::fopen(out.c_str(), "w");
  }
  // Closes the result streams and names the intermediate transcripts the stages wrote.
  void close(sVadScanRun& run) {
    for (FILE* fp : run.outfp) std::fclose(fp);
    std::fclose(run.globoutfp);
    EXPECT_EQ(CommitResults("test", 1), 0);
  }
};

const char* const kEmptyMultiHead =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE Trans SYSTEM \"trans-13-vreb.dtd\">\n"
    "<Trans scribe=\"dummy\" audio_filename=\"dummy.wav\" version=\"4\" version_date=\"010102\">\n<Episode>\n";

}  // namespace

TEST(RunTableStagesAndResults, CrosstalkOnlyChannelEndsSilent) {
  // Channel 1 carries channel 0 at 0.3 of its level; the table microphone is other
  // noise. Both detectors say S on frames 10..249; channel 0 is louder by ModLoud.
  const int F = 300, W = 768;
  sVadScanRun run = makeRun(2, F, 1);
  RunFiles files;
  const size_t n = size_t(F + 10) * 160;
  std::vector<short> ch0(n), ch1(n), pzm(n);
  vadtest::SeededNoise rng(5);
  for (size_t i = 0; i < n; ++i) {
    ch0[i] = short(int(rng.bits(12)) - 2048);
    ch1[i] = short(ch0[i] * 3 / 10);
    pzm[i] = short(int(rng.bits(12)) - 2048);
  }
  writeSphere(files.dir.file("c0.sph"), ch0);
  writeSphere(files.dir.file("c1.sph"), ch1);
  writeSphere(files.dir.file("pzm.sph"), pzm);
  std::vector<std::unique_ptr<CFramerBuffer>> fb;
  for (const char* name : {"c0.sph", "c1.sph", "pzm.sph"}) {
    fb.emplace_back(new CFramerBuffer(160, W, "FileNIST", 0, 0.0f));
    ASSERT_EQ(fb.back()->startBuf(files.dir.file(name).c_str(), 0), 0);
    run.Framer.push_back(fb.back().get());
  }
  for (int f = 10; f < 250; ++f) {
    run.SpeechFlag(f, 0) = run.SpeechFlag(f, 1) = S;
    run.ModLoud(f, 0) = 2.0f;
    run.ModLoud(f, 1) = 1.0f;
  }
  run.Set.OutputMode = XML_MULT;
  run.Set.OverlapWanted = true;
  run.Set.SpeechLabel = "spk";
  run.Set.CorrelationThres = 0.5f;
  files.open(run);
  PrintHeader(run, XML_MULT);
  int rc = -1;
  std::string err = captureStderr([&] { rc = runStages(run); });
  files.close(run);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
  EXPECT_NE(err.find("CorrelThres: 0.500000, CorrelPzmMin: 0.000000\n"
                     "Calculate crosscorrelation between indiv. channels (only for overlaps) ...\n"),
            std::string::npos)
      << err;
  for (int f = 10; f < 250; ++f) EXPECT_NEAR(run.Correl(f, 0), 1.0f, 1e-4f) << f;

  const std::string foot = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";
  const std::string endLines =
      "<Section type=\"report\" startTime=\"0\" endTime=\"2.99000000e+00\">\n"
      "<Turn startTime=\"0\" endTime=\"2.99000000e+00\">\n";
  const std::string h = std::string(kEmptyMultiHead) + endLines;
  EXPECT_EQ(vadtest::readFile(files.out + ".1.trs"), h + "<Sync time=\"0.000\"/>\n..\n" + foot);
  // The median's start padding (10 before frame 0) flags channel 0 from frame 0 on,
  // as its speech begins within the first 21 frames.
  EXPECT_EQ(vadtest::readFile(files.out + ".0.trs"), h + "<Sync time=\"0.000\"/>\nspk\n<Sync time=\"2.500\"/>\n..\n" + foot);
  // Before the crosstalk rejection channel 1 still speaks; after it, it does not.
  const std::string before = vadtest::readFile(files.out + "-AfterPZMCorrel.trs");
  const std::string after = vadtest::readFile(files.out + "-AfterCorrelAndPZMCorrel.trs");
  EXPECT_NE(before.find("<Sync chan=\"1\" time=\"0.100\"/>\nspk\n"), std::string::npos) << before;
  EXPECT_EQ(after.find("<Sync chan=\"1\" time=\"0.100\"/>"), std::string::npos) << after;
  EXPECT_EQ(before.substr(0, h.size()), h);
  EXPECT_EQ(vadtest::readFile(files.out + "-BeforeMLThres.trs"), before);
  EXPECT_EQ(vadtest::readFile(files.out + "-AfterMLThresBeforeCorrel.trs"), before);
}

namespace {

// Window n of samples: WinLen samples from n * 160 on, mean removed (in double).
std::vector<float> windowOf(const std::vector<short>& samples, int n, int W) {
  const size_t at = size_t(n) * 160;
  double mean = 0.0;
  for (int k = 0; k < W; ++k) mean += samples[at + size_t(k)];
  mean /= W;
  std::vector<float> w(static_cast<size_t>(W));
  for (int k = 0; k < W; ++k) w[size_t(k)] = float(samples[at + size_t(k)] - mean);
  return w;
}

// The rows of one correlation dump ("%d: %f\t" per column, a line per row)
// from pos on; pos moves past them.
std::vector<std::vector<float>> dumpRows(const std::string& err, size_t& pos, int rows, int cols) {
  std::vector<std::vector<float>> v;
  for (int r = 0; r < rows; ++r) {
    const size_t end = err.find('\n', pos);
    std::istringstream line(err.substr(pos, end - pos));
    v.emplace_back();
    int f = 0;
    char colon = 0;
    float x = 0.0f;
    while (line >> f >> colon >> x) {
      EXPECT_EQ(f, r);
      v.back().push_back(x);
    }
    EXPECT_EQ(v.back().size(), size_t(cols)) << "row " << r;
    pos = end + 1;
  }
  return v;
}

}  // namespace

// With the dumps, the pass measures every cell of the flagged frames, also
// those no rejection stage reads: here the short joint spurt and the spurts
// too long or too short for breath candidates.
TEST(RunTableStagesAndResults, DumpsShowEveryCellMeasured) {
  // Channel 0 flagged on 10..249 (no breath candidate); channel 1 on 20..40
  // (a joint spurt of 21 frames, not judged with MinLen 30) and 100..180 (81
  // frames: a breath candidate and a judged joint spurt).
  const int F = 300, W = 768, kLags = 100, Z = 2;
  sVadScanRun run = makeRun(2, F, 1);
  RunFiles files;
  const size_t n = size_t(F + 10) * 160;
  std::vector<short> sig[3];
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return int(seed >> 20) - 2048;
  };
  for (std::vector<short>& v : sig) v.resize(n);
  for (size_t i = 0; i < n; ++i) {
    sig[0][i] = short(next());
    sig[1][i] = short((i >= 37 ? sig[0][i - 37] / 2 : 0) + next() / 2);
    sig[2][i] = short((i >= 5 ? sig[0][i - 5] / 3 : 0) + next());
  }
  std::vector<std::unique_ptr<CFramerBuffer>> fb;
  for (int k = 0; k < 3; ++k) {
    const std::string name = files.dir.file("s" + std::to_string(k) + ".sph");
    writeSphere(name, sig[k]);
    fb.emplace_back(new CFramerBuffer(160, W, "FileNIST", 0, 0.0f));
    ASSERT_EQ(fb.back()->startBuf(name.c_str(), 0), 0);
    run.Framer.push_back(fb.back().get());
  }
  auto flagged = [](int f, int c) {
    return c == 0 ? f >= 10 && f < 250 : (f >= 20 && f <= 40) || (f >= 100 && f <= 180);
  };
  for (int f = 0; f < F; ++f)
    for (int c = 0; c < 2; ++c)
      if (flagged(f, c)) run.SpeechFlag(f, c) = S;
  run.Set.CorrelationThres = 0.5f;
  run.Set.CorrelThresMinLen = 30;
  run.Set.CorrelationToPZMMin = 0.3f;
  run.Set.CtrlOutput = true;
  files.open(run);
  std::string err = captureStderr([&] { EXPECT_EQ(runStages(run), 0); });
  files.close(run);
  size_t pos = err.find("Correlations\n");
  ASSERT_NE(pos, std::string::npos) << err;
  pos += std::string("Correlations\n").size();
  const int rows = F - Z;
  const std::vector<std::vector<float>> pairs = dumpRows(err, pos, rows, 1);
  const std::vector<std::vector<float>> pzm = dumpRows(err, pos, rows, 2);
  for (int r = 0; r < Z; ++r) {
    EXPECT_EQ(pairs[size_t(r)][0], 0.0f) << "leading row " << r;
    EXPECT_EQ(pzm[size_t(r)], std::vector<float>(2, 0.0f)) << "leading row " << r;
  }
  for (int r = Z; r < rows; ++r) {
    // Row r reads window r - Z of every signal.
    const std::vector<float> w0 = windowOf(sig[0], r - Z, W), w1 = windowOf(sig[1], r - Z, W),
                             wp = windowOf(sig[2], r - Z, W);
    const float want01 = flagged(r, 0) && flagged(r, 1) ? directBest(w0.data(), w1.data(), W, kLags) : 0.0f;
    const float want0p = flagged(r, 0) ? directBest(w0.data(), wp.data(), W, kLags) : 0.0f;
    const float want1p = flagged(r, 1) ? directBest(w1.data(), wp.data(), W, kLags) : 0.0f;
    // The dump prints six decimals.
    EXPECT_NEAR(pairs[size_t(r)][0], want01, 2e-6f) << "frame " << r;
    EXPECT_NEAR(pzm[size_t(r)][0], want0p, 2e-6f) << "frame " << r;
    EXPECT_NEAR(pzm[size_t(r)][1], want1p, 2e-6f) << "frame " << r;
  }
}

TEST(RunTableStagesAndResults, DefaultsWriteEveryFileAndDumpsInOrder) {
  sVadScanRun run = makeRun(2, 4, 1);
  run.SpeechFlag(1, 0) = S;
  run.Set.CtrlOutput = true;
  RunFiles files;
  files.open(run);
  PrintHeader(run, run.Set.OutputMode);
  std::string err = captureStderr([&] { EXPECT_EQ(runStages(run), 0); });
  files.close(run);
  // FrameWise: the channel files hold their one head line, the rest stays empty.
  EXPECT_EQ(vadtest::readFile(files.out + ".0.trs"), "FILENAME: dummy.wav\n");
  EXPECT_EQ(vadtest::readFile(files.out), "");
  for (const char* s : {"-BeforeMLThres.trs", "-AfterMLThresBeforeCorrel.trs", "-AfterPZMCorrel.trs",
                        "-AfterCorrelAndPZMCorrel.trs"}) {
    EXPECT_TRUE(vadtest::fileExists(files.out + s)) << s;
    EXPECT_EQ(vadtest::readFile(files.out + s), "") << s;
  }
  const char* order[] = {"ENERGIES before smoothing\n",
                         "ENERGIES after smoothing\n",
                         "SPEECHFLAGS before energy thresholding\n",
                         "SPEECHFLAGS after energy thresholding\n",
                         "\nDecide which channel is active at each timeframe ...\n",
                         "Active CHANNEL before smoothing\n0: -1\n1: 0\n2: -1\n3: -1\n",
                         "Active OVERLAPFLAG before smoothing\n",
                         "Output WITHOUT overlap\n\n",
                         "\nUse threshold (0.000000) on mod. loudness",
                         "OVERLAPFLAG after revision (modloudthres for max)\n",
                         "Active CHANNEL after smoothing\n",
                         "Active OVERLAPFLAG after smoothing\n",
                         "CorrelThres: 1.000000, CorrelPzmMin: 0.000000\n",
                         "Smoothing OverlapInfo... \n\n",
                         "Output WITHOUT overlap\n\n"};
  size_t pos = 0;
  for (const char* s : order) {
    const size_t at = err.find(s, pos);
    ASSERT_NE(at, std::string::npos) << s << "\n---\n" << err;
    pos = at + 1;
  }
  EXPECT_EQ(err.find("Calculate crosscorrelation"), std::string::npos) << "no correlation stage by default";
  EXPECT_EQ(err.find("Correlations\n"), std::string::npos);
}

TEST(RunTableStagesAndResults, CorrelationPassEndingEarlyGoesOnOnlyPastTheWindowsTheSignalsHold) {
  // No window buffers at all: the pass reads no window. Six frames of every
  // signal hold 4 windows of 768 samples (frames 2 .. 5), which must be
  // measured; none of 1300 samples (10 blocks of ring, 8 in 4 requests).
  struct Case {
    int WinLen;
    int status;
    std::string lines;  // the pass's line, then the refusal
  } cases[] = {
      {768, -1,
       "ERROR vadscan-multiwav-mix-norm-pzm-correl-pfile 3850, window data ended before the last frame: 0 of 4 "
       "frames measured\n"
       "ERROR vadscan-multiwav-mix-norm-pzm-correl-pfile 3852, can't read correlation windows from: c0.sph (0 of 4 "
       "frames measured)\n"},
      {1300, 0,
       "ERROR vadscan-multiwav-mix-norm-pzm-correl-pfile 3850, window data ended before the last frame: 0 of 2 "
       "frames measured\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.WinLen);
    sVadScanRun run = makeRun(2, 6, 1);
    run.ChanFile = {"c0.sph", "c1.sph"};
    run.PZMFile = {"p.sph"};
    for (int f = 1; f < 5; ++f) run.SpeechFlag(f, 0) = run.SpeechFlag(f, 1) = S;
    run.Set.CorrelationThres = 0.5f;
    run.Set.CorrelationToPZMMin = 0.3f;
    run.Set.CorrelationWinLen = c.WinLen;
    run.Set.OutputMode = XML_MULT;
    RunFiles files;
    files.open(run);
    PrintHeader(run, XML_MULT);
    std::string err = captureStderr([&] { EXPECT_EQ(runStages(run), c.status); });
    files.close(run);
    EXPECT_NE(err.find("Calculate crosscorrelation between indiv. channels and pzm signals (only for speech "
                       "segments) ...\n" + c.lines),
              std::string::npos)
        << err;
    // A refused pass ends the stages at once; one past the signals' windows goes on.
    const bool on = c.status == 0;
    EXPECT_EQ(err.find("Use correlation-median per spurt") != std::string::npos, on);
    EXPECT_EQ(err.find("Use correlation-mean per spurt") != std::string::npos, on);
    EXPECT_EQ(err.find("Smoothing OverlapInfo") != std::string::npos, on);
    if (on) {
      EXPECT_EQ(vadtest::readFile(files.out).substr(0, std::string(kEmptyMultiHead).size()), kEmptyMultiHead);
    }
  }
}
