// older_fixture.h: a small meeting for the older builds (vadscan-c, vadscan-e):
// the signals that meetgen writes, a parameter file with the older builds' keys,
// and mixture models fitted in the test to the energies of the signals.
//
// The models differ between speech and silence only in the energy (value 0);
// every other value has the same mean and variance in both classes, so it adds
// the same to both scores. Energies are taken unnormalised
// (Tools.NormSpecialFeatChan No), as the front-end of the builds computes them.
#ifndef OLDER_FIXTURE_H
#define OLDER_FIXTURE_H

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chanid.h"
#include "meetgen.h"
#include "older.h"
#include "paramfile.h"
#include "testsupport.h"

namespace olderfix {

// The keys in the order the builds read them (vadscan-c reads Tools.UseManualMinmax).
inline std::vector<std::pair<std::string, std::string>> toolKeys(bool manualMinmax) {
  std::vector<std::pair<std::string, std::string>> k = {
      {"Tools.Result.OutputMode", "XML_MULT"},
      {"Tools.Result.SpeechLabel", "speech"},
      {"Tools.Result.SilentLabel", "NONE"},
      {"Tools.NormSpecialFeatChan", "No"},
      {"Tools.NormSpecialFeatChanSecondPass", "No"},
      {"Tools.NormSpecialFeatChanPerc", "0.0"},
      {"Tools.NormSpecialFeatMix", "No"}};
  if (manualMinmax) k.push_back({"Tools.UseManualMinmax", "No"});
  std::vector<std::pair<std::string, std::string>> rest = {
      {"Tools.UseModLoudTimesZCRate", "Yes"},
      {"Tools.UsePZMEnergy", "No"},
      {"Tools.CorrelationThres", "0.6"},
      // Short windows and lags keep the every-frame measurement cheap.
      {"Tools.CorrelationWinLen", "400"},
      {"Tools.CorrelationShift", "20.0"},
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
      {"Tools.ChanSwitchRateUpThresPercent", "0.8"},
      {"Tools.ChanSwitchRateLowThresPercent", "0.5"},
      {"Tools.Ctrl.Output", "No"},
      {"Tools.Label.Keyword", "???"}};
  k.insert(k.end(), rest.begin(), rest.end());
  return k;
}

// Parameter file text: the three Ohrwerk keys, then the Tools keys; over gives a
// value, or "" to leave a key out.
inline std::string cfgText(bool manualMinmax, const std::map<std::string, std::string>& over) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Ohrwerk.Device", "FileNIST"}, {"Ohrwerk.SampleShift", "0"}, {"Ohrwerk.Preemphase", "0.0"}};
  for (auto& kv : toolKeys(manualMinmax)) keys.push_back(kv);
  return vadtest::keyLines(keys, over);
}

// Mean and variance of one class's energies.
struct sMoments {
  double Mean = 0.0, Var = 1.0;
};

inline sMoments moments(const std::vector<float>& v) {
  sMoments m;
  if (v.empty()) return m;
  double s = 0.0, q = 0.0;
  for (float x : v) s += x;
  m.Mean = s / double(v.size());
  for (float x : v) q += (x - m.Mean) * (x - m.Mean);
  m.Var = q / double(v.size()) + 1.0;  // + 1 dB^2 keeps a near-constant class usable
  return m;
}

// A one-component-per-class model whose classes differ only in the energy.
inline std::string modelText(const sMoments& sp, const sMoments& si) {
  std::string t =
      "VadDet.Update.MeansAndVars = No\nVadDet.Update.ShortTime = No\nVadDet.Update.Write = No\n"
      "VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = P\nVadDet.Speech.NrGauss = 1     \n"
      "VadDet.Silent.NrGauss = 1     \nVadDet.Speech.UpdateTau = 1.0\nVadDet.Silent.UpdateTau = 1.0\n"
      "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\nVadDet.Speech.MinTime = 0.2\n"
      "VadDet.Silent.MinTime = 0.2\n";
  std::vector<double> mean(kOlderVadDetLen, 0.0), var(kOlderVadDetLen, 1.0e4);
  mean[0] = sp.Mean, var[0] = sp.Var;
  t += vadtest::vecEntry("VadDet.Speech.0.Mean", mean) + vadtest::vecEntry("VadDet.Speech.0.Var", var);
  mean[0] = si.Mean, var[0] = si.Var;
  t += vadtest::vecEntry("VadDet.Silent.0.Mean", mean) + vadtest::vecEntry("VadDet.Silent.0.Var", var);
  return t;
}

struct sOlderMeeting {
  meetgen::sMeeting Meet;
  std::string Cfg, VocChan, VocChan2, VocMix, Out;
  // Arguments after the program name.
  std::vector<std::string> args() const {
    std::vector<std::string> a = {Cfg, VocChan, VocChan2, VocMix};
    a.insert(a.end(), Meet.ChanFiles.begin(), Meet.ChanFiles.end());
    a.push_back(Meet.MixFile);
    a.push_back(Out);
    a.insert(a.end(), Meet.PZMFiles.begin(), Meet.PZMFiles.end());
    a.push_back(std::to_string(Meet.PZMFiles.size()));
    return a;
  }
};

// Speaker truth of frame k of a signal whose file starts with skewSamples leading
// samples (the builds read every file from its first sample).
inline bool speaksAt(const std::vector<meetgen::sTurn>& script, int speaker, long k, int skewSamples) {
  const double t = double(160 * k + 128 - skewSamples) / 16000.0;
  for (const meetgen::sTurn& turn : script)
    if ((speaker < 0 || turn.Speaker == speaker) && t >= turn.Beg && t < turn.End) return true;
  return false;
}

// Energies of one signal split by the truth of speaker (-1: anyone).
inline void classEnergies(const std::string& cfg, const std::string& file, const meetgen::sMeeting& m,
                          int speaker, int skewSamples, std::vector<float>& sp, std::vector<float>& si) {
  FILE* fp = std::fopen(cfg.c_str(), "r");
  CLeanFront fe(fp, kOlderPreFeatureForm);
  std::fclose(fp);
  if (fe.startOhrwerk(file.c_str(), 0) != 0) return;
  long k = 0;
  for (sPreFeature* r = fe.getNextPre(); r; r = fe.getNextPre(), ++k)
    (speaksAt(m.Script, speaker, k, skewSamples) ? sp : si).push_back(r->TotalEnergy);
  fe.clearOhrwerk();
}

// Writes the meeting (2 speakers, 2 table microphones, seconds long) and its
// parameter and model files into dir; over changes Tools keys.
inline sOlderMeeting writeMeeting(const vadtest::TempDir& dir, bool manualMinmax, double seconds = 30.0,
                                  const std::map<std::string, std::string>& over = {}) {
  sOlderMeeting o;
  meetgen::sMeetingPlan plan;
  plan.Seconds = seconds;
  plan.NrChannels = 2;
  plan.NrPZM = 2;
  plan.CrosstalkSeat = false;
  if (meetgen::WriteMeeting(dir.path(), plan, o.Meet) != 0) return o;
  o.Cfg = dir.file("older.cfg");
  vadtest::writeFile(o.Cfg, cfgText(manualMinmax, over));
  std::vector<float> sp, si;
  for (int c = 0; c < 2; ++c) {
    const int skew = GetChanIdentity(o.Meet.ChanFiles[size_t(c)].c_str()).Skew / 2;
    classEnergies(o.Cfg, o.Meet.ChanFiles[size_t(c)], o.Meet, c, skew, sp, si);
  }
  o.VocChan = dir.file("older-chan.cfg");
  o.VocChan2 = dir.file("older-chan2.cfg");
  vadtest::writeFile(o.VocChan, modelText(moments(sp), moments(si)));
  vadtest::writeFile(o.VocChan2, modelText(moments(sp), moments(si)));
  sp.clear();
  si.clear();
  classEnergies(o.Cfg, o.Meet.MixFile, o.Meet, -1, 0, sp, si);
  o.VocMix = dir.file("older-mix.cfg");
  vadtest::writeFile(o.VocMix, modelText(moments(sp), moments(si)));
  o.Out = dir.file("out");
  return o;
}

}  // namespace olderfix

#endif  // OLDER_FIXTURE_H
