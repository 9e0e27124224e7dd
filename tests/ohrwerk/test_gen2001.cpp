// The January-2001 generation: its front-end against the current one on the
// same files, and its detector against the current detector on the same model.
#include "gen2001.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "leanfront.h"
#include "paramfile.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

using vadtest::AudioFormat;

class Gen2001Test : public vadtest::ParamFileTest {};

// Test noise for the first half, then a 6.4 kHz tone whose loudness lies in the
// top bands, so that the modulation loudness turns negative there.
std::vector<int16_t> mixedSignal(size_t n) {
  std::vector<int16_t> s = vadtest::makeTestSignal(n, 3);
  for (size_t i = n / 2; i < n; ++i) s[i] = int16_t(12000.0 * std::sin(2.0 * M_PI * 6400.0 * double(i) / 16000.0));
  return s;
}

TEST_F(Gen2001Test, RecordsAreTheCurrentOnesWithoutFloorAndFurtherValues) {
  const unsigned reads = 20;
  std::string path = Dir.file("sig.sph");
  vadtest::writeAudioFile(path, AudioFormat::NIST, mixedSignal(320 * reads));
  const char* cfg = "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n";
  gen2001::CLeanFront old(open(cfg));
  CLeanFront cur(open(cfg));
  EXPECT_EQ(old.getVadDetFeatureLen(), 24u);
  ASSERT_EQ(old.startOhrwerk(path.c_str()), 0);
  ASSERT_EQ(cur.startOhrwerk(path.c_str(), 0), 0);
  unsigned frames = 0, negative = 0;
  for (;;) {
    gen2001::sPreFeature* a = old.getNextPre();
    sPreFeature* b = cur.getNextPre();
    ASSERT_EQ(a == nullptr, b == nullptr) << frames;
    if (!a) break;
    const float* av = reinterpret_cast<const float*>(a);
    const float* bv = reinterpret_cast<const float*>(b);
    for (int k = 0; k < 24; ++k) {
      if (k == kFeatModLoud) continue;
      EXPECT_EQ(av[k], bv[k]) << "frame " << frames << " value " << k;
    }
    EXPECT_EQ(b->ModLoud, a->ModLoud > 0.0f ? a->ModLoud : 0.0f) << frames;
    if (a->ModLoud < 0.0f) ++negative;
    ++frames;
  }
  EXPECT_EQ(frames, 2 * reads - 2);  // started at the first sample
  EXPECT_GT(negative, 5u);
}

TEST_F(Gen2001Test, StartFailsAsTheCurrentOne) {
  std::string rate8k = Dir.file("8k.sph");
  vadtest::writeAudioFile(rate8k, AudioFormat::NIST, vadtest::makeTestSignal(3200, 1), 8000);
  gen2001::CLeanFront fe(open("Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n"));
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(fe.startOhrwerk(rate8k.c_str()), -1); });
  EXPECT_NE(err.find("ERROR leanfront     98, 'COhrwerk' startOhrwerk: sampling frq. of " + rate8k +
                     " is 8000 Hz, wanted 16000 Hz\n"),
            std::string::npos)
      << err;
  fe.clearOhrwerk();
  std::string missing = Dir.file("none.sph");
  err = vadtest::captureStderr([&] { EXPECT_EQ(fe.startOhrwerk(missing.c_str()), -1); });
  EXPECT_NE(err.find("ERROR leanfront     96, 'COhrwerk' startOhrwerk failed\n"), std::string::npos) << err;
}

// A one-dimensional model: speech around +5, silence around -5.
std::string model(const std::string& settings) {
  return settings +
         "VadDet.Update.MeansAndVars = Yes\n"
         "VadDet.Speech.NrGauss = 1\nVadDet.Silent.NrGauss = 1\n"
         "VadDet.Speech.UpdateTau = 1.0\nVadDet.Silent.UpdateTau = 1.0\n"
         "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n"
         "VadDet.Speech.MinTime = 0.05\nVadDet.Silent.MinTime = 0.05\n"
         "VadDet.Update.ShortTime = Yes\nVadDet.Update.Write = No\n"
         "VadDet.Speech.0.Mean [1]\n   0: 5.0\n\nVadDet.Speech.0.Var [1]\n   0: 1.0\n\n"
         "VadDet.Silent.0.Mean [1]\n   0: -5.0\n\nVadDet.Silent.0.Var [1]\n   0: 1.0\n\n";
}

TEST_F(Gen2001Test, DetectorDecidesAndAdaptsAsTheCurrentOne) {
  const std::string text = model("VadDet.Update.Speech.Use = PUS\nVadDet.Update.Silent.Use = P\n");
  gen2001::CSpeechNonSpeech old(1, 0.01, open(text));
  CSpeechNonSpeech cur(1, 0.01, open(text));
  for (int f = 0; f < 400; ++f) {
    const float x = float(6.0 * std::sin(f / 17.0) + ((f * 7) % 5) - 2.0);
    ASSERT_EQ(old.detectandupdate(&x), cur.detectandupdate(&x)) << f;
    EXPECT_EQ(old.getProbSp(), cur.getProbSp()) << f;
  }
  EXPECT_EQ(old.getMixSp(0)->getMean()[0], cur.getMixSp(0)->getMean()[0]);
  EXPECT_EQ(old.getMixSi(0)->getMean()[0], cur.getMixSi(0)->getMean()[0]);
}

TEST_F(Gen2001Test, FlagSettingsUseTheListWithoutInvalid) {
  // PUS by name is the same position in both lists: PUS adapts speech, O does not.
  const float x = 1.0f;
  gen2001::CSpeechNonSpeech pus(1, 0.01, open(model("VadDet.Update.Speech.Use = PUS\nVadDet.Update.Silent.Use = P\n")));
  pus.update(&x, O);
  EXPECT_EQ(pus.getMixSp(0)->getMean()[0], 5.0f);
  pus.update(&x, PUS);
  EXPECT_NE(pus.getMixSp(0)->getMean()[0], 5.0f);

  // INVALID is no name of this generation: reported, the default P kept, so P
  // adapts silence. The current list knows it, and P then lies above it.
  const std::string text = model("VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = INVALID\n");
  std::string err;
  err = vadtest::captureStderr([&] {
    gen2001::CSpeechNonSpeech old(1, 0.01, open(text));
    old.update(&x, P);
    EXPECT_NE(old.getMixSi(0)->getMean()[0], -5.0f);
  });
  EXPECT_EQ(err, "ERROR paramet      681, 'CParEnum' read wrong value for: VadDet.Update.Silent.Use\n");
  err = vadtest::captureStderr([&] {
    CSpeechNonSpeech cur(1, 0.01, open(text));
    cur.update(&x, P);
    EXPECT_EQ(cur.getMixSi(0)->getMean()[0], -5.0f);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(gen2001::flagNumber(U), 0);
  EXPECT_EQ(gen2001::flagNumber(P), 1);
  EXPECT_EQ(gen2001::flagNumber(PUS), 9);
  EXPECT_EQ(gen2001::flagNumber(S), 12);
}

}  // namespace
