// cli_fixture.h: the generated meeting of vadone's end-to-end tests: two
// channels with crosstalk and their mix, models written through
// CSpeechNonSpeech's append form, the program's parameter file.
#ifndef VADONE_CLI_FIXTURE_H
#define VADONE_CLI_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "seeded_noise.h"
#include "testsupport.h"
#include "vocsel.h"

namespace onecli {

using vadtest::RunResult;
using vadtest::TempDir;

// Speech stretches of the script, in frames (10 ms).
struct Turn {
  int chan, beg, end;
};
const Turn kScript[] = {{0, 50, 150}, {1, 200, 320}};
const int kSeconds = 4;  // 64000 samples = 200 reads of 320: 398 frames
const int kFrames = 2 * (kSeconds * 16000 / 320) - 2;

// Low seeded noise everywhere; loud test signal in the speaker's turns; each
// channel hears the other speaker at a tenth of the amplitude (crosstalk).
// burst: channel 0 (and the mix) also carry the loud signal in frames 0 to 2.
inline std::vector<std::vector<int16_t>> makeChannels(int seconds, bool burst = false) {
  const size_t n = size_t(seconds) * 16000;
  std::vector<int16_t> loud = vadtest::makeTestSignal(n, 5);
  std::vector<std::vector<double>> x(2, std::vector<double>(n, 0.0));
  vadtest::SeededNoise rng(11);
  for (int c = 0; c < 2; ++c)
    for (size_t i = 0; i < n; ++i) x[size_t(c)][i] = double(rng.within(50));
  if (burst)
    for (size_t i = 0; i < 3 * 160; ++i) x[0][i] += loud[i];
  for (const Turn& t : kScript)
    for (size_t i = size_t(t.beg) * 160; i < size_t(t.end) * 160 && i < n; ++i) {
      x[size_t(t.chan)][i] += loud[i];
      x[size_t(1 - t.chan)][i] += 0.1 * loud[i];
    }
  std::vector<std::vector<int16_t>> out(3, std::vector<int16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    out[0][i] = int16_t(x[0][i]);
    out[1][i] = int16_t(x[1][i]);
    out[2][i] = int16_t((x[0][i] + x[1][i]) / 2.0);  // the mix
  }
  return out;
}

// The program settings: every key present, so no report of a missing one.
inline std::string ohrwerkCfg(const std::string& mode, const std::string& extra = "") {
  return extra +
         "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n"
         "Tools.Label.Keyword = ???\n"
         "Tools.Result.OutputMode = " + mode + "\n"
         "Tools.Result.SpeechLabel = spk\nTools.Result.SilentLabel = NONE\n"
         "Tools.Result.SmoothWindowLen = 41\nTools.Result.OverlapWanted = No\n"
         "Tools.Result.SmoothEnergyWanted = No\nTools.Result.SmoothEnergyDelta = 0\n"
         "Tools.UseEnergyToCorrectVocSel = No\nTools.UseIndividualThres = No\n";
}

// A 24-value model that tells the classes apart by the relative energy alone
// (every other value has the same density in both classes), adapting on line
// slowly (a 100 s time constant keeps the equal densities nearly equal) and
// asking for the write-back that vadone must never do.
inline void writeModel(const TempDir& dir, const std::string& name, float spE, float spV, float siE, float siV) {
  const std::string base = dir.file(name + ".base");
  vadtest::writeFile(base,
                     "VadDet.Update.MeansAndVars = Yes\nVadDet.Update.ShortTime = Yes\nVadDet.Update.Write = Yes\n"
                     "VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = P\n"
                     "VadDet.Speech.NrGauss = 1\nVadDet.Silent.NrGauss = 1\n"
                     "VadDet.Speech.UpdateTau = 100.0\nVadDet.Silent.UpdateTau = 100.0\n"
                     "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n"
                     "VadDet.Speech.MinTime = 0.1\nVadDet.Silent.MinTime = 0.1\n");
  FILE* f = std::fopen(base.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  vadtest::captureStderr([&] {  // the vectors are not in the file yet
    CSpeechNonSpeech d(24, 0.01, f);
    for (int k = 0; k < 24; ++k) {
      d.getMixSp(0)->getMean()[k] = d.getMixSi(0)->getMean()[k] = k < 4 ? 0.5f : 0.05f;
      d.getMixSp(0)->getVar()[k] = d.getMixSi(0)->getVar()[k] = 1.0f;
    }
    d.getMixSp(0)->getMean()[0] = spE;
    d.getMixSp(0)->getVar()[0] = spV;
    d.getMixSi(0)->getMean()[0] = siE;
    d.getMixSi(0)->getVar()[0] = siV;
    FILE* out = std::fopen(dir.file(name).c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(d.appendPar(out), 0);
    std::fclose(out);
    d.getUpdateWrite() = 0;  // not into the base file either
  });
  std::fclose(f);
}

struct Meeting {
  TempDir Dir;
  std::vector<std::string> Chan;
  std::string Mix, Out;

  // shortChan1: channel 1 lasts only 2 s; burst: see makeChannels.
  explicit Meeting(const std::string& mode, const std::string& extra = "", bool shortChan1 = false,
                   bool burst = false) {
    std::vector<std::vector<int16_t>> s = makeChannels(kSeconds, burst);
    if (shortChan1) s[1].resize(2 * 16000);
    for (int c = 0; c < 2; ++c) {
      Chan.push_back(Dir.file("chan" + std::to_string(c) + ".sph"));
      vadtest::writeAudioFile(Chan.back(), vadtest::AudioFormat::NIST, s[size_t(c)]);
    }
    Mix = Dir.file("mix.sph");
    vadtest::writeAudioFile(Mix, vadtest::AudioFormat::NIST, s[2]);
    Out = Dir.file("result");
    vadtest::writeFile(Dir.file("ohrwerk.cfg"), ohrwerkCfg(mode, extra));
    writeModel(Dir, "chan.cfg", 10.0f, 20.0f, -3.0f, 40.0f);
    writeModel(Dir, "mix.cfg", 5.0f, 2.0f, 0.0f, 2.0f);
  }
  std::vector<std::string> args() const {
    return {Dir.file("ohrwerk.cfg"), Dir.file("chan.cfg"), Dir.file("mix.cfg"), Chan[0], Chan[1], Mix, Out};
  }
  RunResult run(const std::vector<std::string>& a) const { return vadtest::runProgram(vadtest::binPath("vadone"), a); }
  RunResult run() const { return run(args()); }
};

}  // namespace onecli

#endif  // VADONE_CLI_FIXTURE_H
