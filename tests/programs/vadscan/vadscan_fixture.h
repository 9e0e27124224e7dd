// vadscan_fixture.h: a small meeting written by the tests themselves: channel,
// mix and table-microphone signals as NIST SPHERE files, the posterior files
// "%s.apost" beside the channels and the mix, and the four parameter files.
//
// Channel c speaks in the frames where (f / 60) % (N + 1) == c (turns of 0.6 s,
// one silent turn per cycle); its posteriors follow that script.
#ifndef VADSCAN_FIXTURE_H
#define VADSCAN_FIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles.h"
#include "paramfile.h"
#include "pfile.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace vadfix {

constexpr int kTurnFrames = 60;
constexpr int kHop = 160;  // samples per frame
constexpr double kPi = 3.14159265358979323846;

// Samples a front-end needs after its skew to yield exactly frames frames
// (frames even: R whole reads of 320 samples give 2R - 2 frames).
inline size_t samplesForFrames(int frames) { return size_t(320) * size_t(frames / 2 + 1); }

inline bool speaks(int chan, int f, int nChan) { return (f / kTurnFrames) % (nChan + 1) == chan; }

// Deterministic samples of channel chan (chan < 0: a quiet room tone only).
inline std::vector<int16_t> channelSamples(int chan, int nChan, size_t n, uint32_t seed) {
  std::vector<int16_t> s(n);
  vadtest::SeededNoise rng(vadtest::spreadSeed(seed));
  for (size_t k = 0; k < n; ++k) {
    double noise = (double((rng.next() >> 8) & 0xffff) / 65535.0 - 0.5) * 400.0;
    int f = int(k / kHop);
    double v = noise;
    if (chan >= 0 && speaks(chan, f, nChan))
      v += 6000.0 * std::sin(2.0 * kPi * (200.0 + 90.0 * chan) * double(k) / 16000.0) +
           2500.0 * std::sin(2.0 * kPi * 1100.0 * double(k) / 16000.0);
    s[k] = int16_t(std::lround(v));
  }
  return s;
}

struct Meeting;

// The small meeting writeMeeting lays out: file names, frame counts (each
// signal and posterior file may differ to test the checks) and key overrides.
struct MeetingPlan {
  std::vector<std::string> ChanNames = {"spk1.sph", "spk2.sph"};
  std::vector<std::string> PZMNames = {"pzmE.sph"};
  std::string MixName = "mix.sph";
  int Frames = 400;                       // frames of every signal unless overridden
  std::map<int, int> ChanFrames;          // channel index -> frames
  std::map<int, int> PZMFrames;           // table microphone index -> frames
  int MixFrames = -1;                     // -1: Frames
  std::map<int, int> ChanPostRows;        // rows of a channel posterior file (default: its frames)
  int MixPostRows = -1;
  std::vector<int> NoPosterior;           // channels without a posterior file
  // Tools. keys: value override, or "" to leave the key out. Ohrwerk. keys likewise.
  std::map<std::string, std::string> Tools;
  // Changes the written files before anything reads them (may be empty).
  std::function<void(const Meeting&)> Edit;
};

struct Meeting {
  std::string Cfg, Voc1, Voc2, VocMix;
  std::vector<std::string> Chans, PZMs;
  std::string Mix, Out;
  // Arguments after the program name.
  std::vector<std::string> args() const {
    std::vector<std::string> a = {Cfg, Voc1, Voc2, VocMix};
    a.insert(a.end(), Chans.begin(), Chans.end());
    a.push_back(Mix);
    a.push_back(Out);
    a.insert(a.end(), PZMs.begin(), PZMs.end());
    a.push_back(std::to_string(PZMs.size()));
    return a;
  }
};

// The program keys in the order vadscan reads them; the per-channel percentile
// keys follow Tools.NormSpecialFeatChanPerc.
inline std::vector<std::pair<std::string, std::string>> toolKeys(const std::vector<std::string>& ids) {
  std::vector<std::pair<std::string, std::string>> k = {
      {"Tools.Result.OutputMode", "XML_MULT"},
      {"Tools.Result.SpeechLabel", "speech"},
      {"Tools.Result.SilentLabel", "NONE"},
      {"Tools.Result.SpeechOffset", "0.0"},
      {"Tools.NormSpecialFeatChan", "Yes"},
      {"Tools.NormSpecialFeatChanSecondPass", "No"},
      {"Tools.NormSpecialFeatChanPerc", "0.0"}};
  for (const std::string& id : ids) k.push_back({"Tools.NormSpecialFeatChanPercIndiv.Chan" + id, "0.1"});
  std::vector<std::pair<std::string, std::string>> rest = {
      {"Tools.NormSpecialFeatMix", "No"},
      {"Tools.UseMaxToNormLoud", "Yes"},
      {"Tools.LoudnessTauRise", "0.0"},
      {"Tools.LoudnessTauFall", "0.0"},
      {"Tools.UseModLoudTimesZCRate", "Yes"},
      {"Tools.UsePZMEnergy", "No"},
      {"Tools.CorrelationThres", "1.0"},
      {"Tools.CorrelThresMinLen", "0"},
      {"Tools.CorrelationWinLen", "768"},
      {"Tools.CorrelationShift", "100.0"},
      {"Tools.CorrelationToPZMMin", "0.0"},
      {"Tools.BreathMinLen", "50"},
      {"Tools.BreathMaxLen", "125"},
      {"Tools.BreathMinDist", "150"},
      {"Tools.BreathMaxDist", "500"},
      {"Tools.NrConsecutiveBreath", "3"},
      {"Tools.Amplify", "No"},
      {"Tools.BegFrameAmplify", "100"},
      {"Tools.NrFrameForMean", "50"},
      {"Tools.UseCorrelPerFrame", "No"},
      {"Tools.UseCorrelPerSpurt", "Yes"},
      {"Tools.CorrelationSmoothLen", "10"},
      {"Tools.Result.SmoothWindowLen", "41"},
      {"Tools.Result.OverlapWanted", "Yes"},
      {"Tools.Result.SmoothEnergyWanted", "No"},
      {"Tools.Result.SmoothEnergyDelta", "0"},
      {"Tools.UseEnergyToCorrectVocSel", "No"},
      {"Tools.UseIndividualThres", "No"},
      {"Tools.ModLoudMaxThres", "0.0"},
      {"Tools.ModLoudThresMinLen", "0"},
      {"Tools.ModLoudThresSaturationLen", "0"},
      {"Tools.ChanSwitchRateUpThresPercent", "0.8"},
      {"Tools.ChanSwitchRateLowThresPercent", "0.5"},
      {"Tools.Ctrl.Output", "No"},
      {"Tools.Label.Keyword", "???"}};
  k.insert(k.end(), rest.begin(), rest.end());
  return k;
}

inline std::string idOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot - 1, 1);
}

inline std::string chanCfgText(const MeetingPlan& plan) {
  std::vector<std::string> ids;
  for (const std::string& n : plan.ChanNames) ids.push_back(idOf(n));
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Ohrwerk.Device", "FileNIST"}, {"Ohrwerk.SampleShift", "0"}, {"Ohrwerk.Preemphase", "0.0"}};
  for (auto& kv : toolKeys(ids)) keys.push_back(kv);
  return vadtest::keyLines(keys, plan.Tools);
}

inline std::string vocCfgText(float thres) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", double(thres));
  return std::string("VadDet.Speech.Threshold = ") + buf + "\nVadDet.Silent.Threshold = " + buf +
         "\nVadDet.Speech.MinTime = 0.2\nVadDet.Silent.MinTime = 0.2\n"
         "VadDet.Speech.Prior = 0.5\nVadDet.Silent.Prior = 0.5\n";
}

// Posterior file of rows frames following the script of chan (chan = nChan: the
// mix, speech whenever any channel speaks).
inline void writePosteriors(const std::string& path, int chan, int nChan, int rows) {
  std::vector<float> si(size_t(rows > 0 ? rows : 0)), sp(si.size());
  for (int f = 0; f < rows; ++f) {
    bool on = chan == nChan ? (f / kTurnFrames) % (nChan + 1) != nChan : speaks(chan, f, nChan);
    sp[size_t(f)] = on ? 0.95f : 0.05f;
    si[size_t(f)] = 1.0f - sp[size_t(f)];
  }
  pfileWritePosteriors(path.c_str(), si.data(), sp.data(), rows);
}

inline int skewSamples(const std::string& name) {
  std::string id = idOf(name);
  if (id.size() != 1) return 0;
  char c = id[0];
  int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? 10 + c - 'A' : 15;
  return (15 - v) * 128 / 2;
}

inline Meeting writeMeeting(const vadtest::TempDir& dir, const MeetingPlan& plan) {
  Meeting m;
  const int n = int(plan.ChanNames.size());
  m.Cfg = dir.file("ohrwerk.cfg");
  m.Voc1 = dir.file("vocsel1.cfg");
  m.Voc2 = dir.file("vocsel2.cfg");
  m.VocMix = dir.file("vocselmix.cfg");
  vadtest::writeFile(m.Cfg, chanCfgText(plan));
  vadtest::writeFile(m.Voc1, vocCfgText(0.5f));
  vadtest::writeFile(m.Voc2, vocCfgText(0.7f));
  vadtest::writeFile(m.VocMix, vocCfgText(0.5f));
  auto frames = [&](const std::map<int, int>& over, int i) {
    auto it = over.find(i);
    return it == over.end() ? plan.Frames : it->second;
  };
  for (int c = 0; c < n; ++c) {
    std::string path = dir.file(plan.ChanNames[size_t(c)]);
    int fr = frames(plan.ChanFrames, c);
    size_t skew = size_t(skewSamples(plan.ChanNames[size_t(c)]));
    std::vector<int16_t> s = channelSamples(c, n, samplesForFrames(fr) + skew, uint32_t(c + 1));
    vadtest::writeAudioFile(path, vadtest::AudioFormat::NIST, s);
    bool noPost = false;
    for (int k : plan.NoPosterior) noPost = noPost || k == c;
    if (!noPost) {
      auto r = plan.ChanPostRows.find(c);
      writePosteriors(path + ".apost", c, n, r == plan.ChanPostRows.end() ? fr : r->second);
    }
    m.Chans.push_back(path);
  }
  int mixFrames = plan.MixFrames < 0 ? plan.Frames : plan.MixFrames;
  {
    std::vector<int16_t> mix(samplesForFrames(mixFrames), 0);
    for (int c = 0; c < n; ++c) {
      std::vector<int16_t> s = channelSamples(c, n, mix.size(), uint32_t(c + 1));
      for (size_t k = 0; k < mix.size(); ++k) mix[k] = int16_t(mix[k] + s[k] / n);
    }
    m.Mix = dir.file(plan.MixName);
    vadtest::writeAudioFile(m.Mix, vadtest::AudioFormat::NIST, mix);
    writePosteriors(m.Mix + ".apost", n, n, plan.MixPostRows < 0 ? mixFrames : plan.MixPostRows);
  }
  for (size_t p = 0; p < plan.PZMNames.size(); ++p) {
    std::string path = dir.file(plan.PZMNames[p]);
    int fr = frames(plan.PZMFrames, int(p));
    size_t skew = size_t(skewSamples(plan.PZMNames[p]));
    std::vector<int16_t> s(samplesForFrames(fr) + skew, 0);
    for (int c = 0; c < n; ++c) {
      std::vector<int16_t> x = channelSamples(c, n, s.size(), uint32_t(c + 1));
      for (size_t k = 0; k < s.size(); ++k) s[k] = int16_t(s[k] + x[k] / (2 * n));
    }
    vadtest::writeAudioFile(path, vadtest::AudioFormat::NIST, s);
    m.PZMs.push_back(path);
  }
  m.Out = dir.file("out");
  if (plan.Edit) plan.Edit(m);
  return m;
}

// Every result of a run of the meeting's two channels, as suffixes of the output name.
inline const std::vector<std::string> kResultSuffixes = {"",
                                                         ".0.trs",
                                                         ".1.trs",
                                                         ".log",
                                                         "-BeforeMLThres.trs",
                                                         "-AfterMLThresBeforeCorrel.trs",
                                                         "-AfterPZMCorrel.trs",
                                                         "-AfterCorrelAndPZMCorrel.trs"};

// Files of an earlier run under every result's name.
inline void writeEarlierResults(const Meeting& m) {
  for (const std::string& s : kResultSuffixes) vadtest::writeFile(m.Out + s, "earlier run: " + s + "\n");
}

}  // namespace vadfix

#endif  // VADSCAN_FIXTURE_H
