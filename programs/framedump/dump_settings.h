// dump_settings.h: framedump's own keys (Tools.*) and its CTool.
#ifndef DUMP_SETTINGS_H
#define DUMP_SETTINGS_H

#include <cstdio>
#include <string>
#include <vector>

#include "paramet.h"

// Label and result modes the exporter accepts, in the order of its value list.
inline constexpr char kDumpModeList[] = "FrameWise, ZAR, XML, ZAR_OLD";
enum { kDumpModeFrameWise = 0, kDumpModeZar = 1, kDumpModeXML = 2, kDumpModeZarOld = 3 };

struct sFrameDumpSettings {
  int OutputMode = kDumpModeFrameWise;      // Tools.Result.OutputMode; no effect
  int LabelInputMode = kDumpModeFrameWise;  // Tools.Label.InputMode
  std::string SpeechLabel = " ";            // "NONE" becomes ""; no other effect
  std::string SilentLabel = "-";
  bool NormSpecialFeatChan = true;
  float NormSpecialFeatChanPerc = 0.0f;
  std::vector<float> NormSpecialFeatChanPercIndiv;  // one per channel; read, no effect
  bool NormSpecialFeatMix = false;
  bool NormSpecialFeatPzm = false;
  bool UsePZMEnergy = true;
  bool UseModLoudTimesZCRate = true;
  bool CtrlOutput = false;        // Tools.Ctrl.Output
  int SmoothWindowLen = 41;       // no effect
  bool OverlapWanted = false;     // no effect
  bool MixFeatFileOut = false;
  bool ChanFeatFileOut = false;
  bool PzmFeatFileOut = false;
  bool MixLabFileOut = false;
  bool ChanLabFileOut = false;
  bool PzmLabFileOut = false;
  std::string FeatEnding = "pfile";
  std::string LabEnding = "pflab";
  int MinMaxBegFrame = 60000;     // no effect
  int MinMaxRunLen = 6000;        // no effect
  int MinMaxNrRun = 5;            // no effect
  bool CorrectLabelInfo = false;
  bool CorrectForSkew = true;
};

// Reads the keys from cfg in their fixed order, down to Tools.CorrectForSkew;
// one percentile key per channel id right after Tools.NormSpecialFeatChanPerc.
// A missing key keeps its default after the parameter classes' ERROR line.
void ReadFrameDumpSettings(FILE* cfg, const std::vector<std::string>& chanIds,
                           sFrameDumpSettings& s);

// The program's holder of Tools.Label.Keyword (default "???").
class CTool {
 public:
  explicit CTool(FILE* cfg);
  // The keyword as text ("" when the parameter holds none).
  std::string keyWord() const;
  CParString LabelKeyWord;
};

// A CParString value as text: null counts as "".
std::string ParText(const CParString& p);

#endif  // DUMP_SETTINGS_H
