// live_fixture.h: what the end-to-end tests of vadlive and vadlivefit share:
// signals with one loud stretch in quiet noise, complete channel files of the
// 1996 generation written field by field, and the raw records and class
// moments of a signal taken through the library in the test process.
#ifndef LIVE_FIXTURE_H
#define LIVE_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "gen1996.h"
#include "paramet.h"
#include "paramfile.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace livetest {

enum { kFrameShift = 160, kRecLen = gen1996::kVadDetFeatureLen, kBands = gen1996::kPreSpecLen };

// frames x 160 samples: noise within +-40, and in the samples of frames from
// to to the library's test signal (tones and noise within +-20000).
inline std::vector<int16_t> SpeechSignal(long frames, long from, long to, uint32_t seed) {
  std::vector<int16_t> s(size_t(frames) * kFrameShift);
  std::vector<int16_t> loud = vadtest::makeTestSignal(s.size(), seed);
  vadtest::SeededNoise rng(vadtest::spreadSeed(seed, 1));
  for (size_t i = 0; i < s.size(); i++) {
    long f = long(i / kFrameShift);
    const int quiet = rng.within(40);
    s[i] = f >= from && f <= to ? loud[i] : int16_t(quiet);
  }
  return s;
}

// A Zar label file with the tag "???": leading silence 0..beg-1, speech
// beg..end, trailing silence end+1..last, with the default silence names.
inline std::string ZarLabels(long beg, long end, long last) {
  return "??? 0 " + std::to_string(beg - 1) + " sw_/;\n??? " + std::to_string(beg) + " " + std::to_string(end) +
         " speech;\n??? " + std::to_string(end + 1) + " " + std::to_string(last) + " sw_\\;\n";
}

// A signal of the end-to-end tests: frames, its loud stretch, the noise seed.
struct sSig {
  const char* Name;
  long Frames, From, To;
  uint32_t Seed;
};
inline std::string Labels(const sSig& s) { return ZarLabels(s.From, s.To, s.Frames - 1); }

using vadtest::vecEntry;

struct sModel {
  std::vector<double> SpMean = std::vector<double>(kRecLen, 0.0), SpVar = std::vector<double>(kRecLen, 1.0);
  std::vector<double> SiMean = std::vector<double>(kRecLen, 0.0), SiVar = std::vector<double>(kRecLen, 1.0);
};

// A complete channel file: every key the programs read, the channel
// compensation and the gain control without write-back, the detector with
// adaptation and write-back as given (Yes/No), device as given.
inline std::string ChannelCfg(const sModel& m, const char* meansAndVars = "No", const char* write = "No",
                              const char* device = "FileILS", const char* readMode = "P") {
  std::string s =
      "// channel file of the live programs\n"
      "Tools.Label.Keyword = ???\n"
      "Tools.Label.SilentNameBeg = sw_/\n"
      "Tools.Label.SilentNameEnd = sw_\\\n"
      "Ohrwerk.ReadMode = " + std::string(readMode) + "\n"
      "Ohrwerk.Device = " + std::string(device) + "\n"
      "Ohrwerk.SampleShift = 0\n"
      "Ohrwerk.Preemphase = 0.0\n"
      "LineNorm.TrainLongTime = No\n"
      "LineNorm.UpdateShortTime = No\n"
      "LineNorm.UpdateWrite = No\n"
      "LineNorm.UpdateUse = S\n"
      "LineNorm.UpdateTau = 1.0\n";
  s += vecEntry("LineNorm.Current.Mean", std::vector<double>(kBands, 0.0));
  s += vecEntry("LineNorm.Current.Var", std::vector<double>(kBands, 1.0));
  s += vecEntry("LineNorm.Train.Mean", std::vector<double>(kBands, 0.0));
  s += vecEntry("LineNorm.Train.Var", std::vector<double>(kBands, 1.0));
  s += "GainCtrl.TauRise = 1.0\nGainCtrl.TauFall = 1.0\nGainCtrl.UpdateUse = S\nGainCtrl.UpdateMax = No\n"
       "GainCtrl.UpdateWrite = No\n";
  s += vecEntry("GainCtrl.ShortTimeMax", std::vector<double>(4, 1.0));
  s += "GainCtrl.EnergyDelta = 40.0\n";
  s += "VadDet.Update.MeansAndVars = " + std::string(meansAndVars) + "\nVadDet.Update.ShortTime = No\n" +
       "VadDet.Update.Write = " + write + "\n" +
       "VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = P\n"
       "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n"
       "VadDet.Speech.MinTime = 0.2\nVadDet.Silent.MinTime = 0.2\n"
       "VadDet.Speech.UpdateTau = 1.0\n";
  s += vecEntry("VadDet.Speech.Mean", m.SpMean) + vecEntry("VadDet.Speech.Var", m.SpVar);
  s += "VadDet.Silent.UpdateTau = 1.0\n";
  s += vecEntry("VadDet.Silent.Mean", m.SiMean) + vecEntry("VadDet.Silent.Var", m.SiVar);
  return s;
}

// The raw records of the real frames of signal (the end fill left out),
// through the 1996 preprocessor on the channel file at cfgPath (which must
// not write back).
inline std::vector<std::vector<float>> RawRecords(const std::string& cfgPath, const std::string& signal) {
  std::vector<std::vector<float>> recs;
  FILE* cfg = std::fopen(cfgPath.c_str(), "r+");
  if (!cfg) return recs;
  {
    gen1996::COhrwerk pre(cfg);
    if (pre.startOhrwerk(signal.c_str()) == 0) {
      while (gen1996::sPreFeature* p = pre.getNextPre()) {
        if (pre.getRdNum() >= long(pre.getWrTotal())) continue;
        const float* x = reinterpret_cast<const float*>(p);
        recs.emplace_back(x, x + kRecLen);
      }
    }
    pre.clearOhrwerk();
  }
  std::fclose(cfg);
  return recs;
}

// Mean and variance (divisor n) per value of the records added.
struct sMoments {
  std::vector<double> Sum = std::vector<double>(kRecLen, 0.0), Sq = std::vector<double>(kRecLen, 0.0);
  long N = 0;
  void add(const std::vector<float>& x) {
    for (int i = 0; i < kRecLen; i++) {
      Sum[i] += x[i];
      Sq[i] += double(x[i]) * x[i];
    }
    N++;
  }
  std::vector<double> mean() const {
    std::vector<double> m(kRecLen);
    for (int i = 0; i < kRecLen; i++) m[i] = Sum[i] / double(N);
    return m;
  }
  std::vector<double> var() const {
    std::vector<double> v(kRecLen);
    for (int i = 0; i < kRecLen; i++) v[i] = Sq[i] / double(N) - (Sum[i] / double(N)) * (Sum[i] / double(N));
    return v;
  }
};

// A vector of the channel file at path as the parameter class reads it.
inline std::vector<double> ReadVec(const std::string& path, const char* key, unsigned len = kRecLen) {
  std::vector<double> v;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return v;
  CParFloatVec p(key, len, f, 0.0f);
  std::fclose(f);
  for (unsigned i = 0; i < len; i++) v.push_back(p.Vec[i]);
  return v;
}

}  // namespace livetest

#endif  // LIVE_FIXTURE_H
