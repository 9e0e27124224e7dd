// fit_settings.h: vadfit's own keys (Tools.*) and its CTool.
#ifndef FIT_SETTINGS_H
#define FIT_SETTINGS_H

#include <cstdio>
#include <string>

#include "paramet.h"

// Label and result modes the trainer accepts, in the order of its value list.
inline constexpr char kFitModeList[] = "FrameWise, ZAR, XML, ZAR_OLD";
enum { kFitModeFrameWise = 0, kFitModeZar = 1, kFitModeXML = 2, kFitModeZarOld = 3 };

struct sVadFitSettings {
  int OutputMode = kFitModeFrameWise;      // Tools.Result.OutputMode; no effect
  int LabelInputMode = kFitModeFrameWise;  // Tools.Label.InputMode
  std::string SpeechLabel = " ";           // "NONE" becomes ""; no other effect
  std::string SilentLabel = "-";
  bool VadAutoUpdateSilent = true;         // Tools.VadAutoUpdate.Silent
  bool VadAutoUpdateSpeech = true;         // Tools.VadAutoUpdate.Speech
  bool VadUseCommonForAllChan = true;
  bool NormSpecialFeatChan = true;
  float NormSpecialFeatChanPerc = 0.0f;
  bool NormSpecialFeatMix = false;
  bool UsePZMEnergy = true;
  bool UseModLoudTimesZCRate = true;
  bool UseMaxToNormLoud = true;
  bool CtrlOutput = false;                 // Tools.Ctrl.Output
  int SmoothWindowLen = 41;                // no effect
  bool OverlapWanted = false;              // no effect
  bool MixFeatFileOut = false;
  bool ChanFeatFileOut = false;
  bool MixLabFileOut = false;
  bool ChanLabFileOut = false;
  std::string FeatEnding = "pfile";
  std::string LabEnding = "pflab";
};

// Reads the keys from cfg in their fixed order, down to Tools.LabEnding. A
// missing key keeps its default after the parameter classes' ERROR line.
void ReadVadFitSettings(FILE* cfg, sVadFitSettings& s);

// Values of the channel model: 26 with both PZM energy and the modulation
// product on, 25 with exactly one of them, 24 with neither.
unsigned ChannelModelLength(const sVadFitSettings& s);

// The program's holder of Tools.Label.Keyword (default "???").
class CTool {
 public:
  explicit CTool(FILE* cfg);
  std::string keyWord() const;  // "" when the parameter holds none
  CParString LabelKeyWord;
};

// A CParString value as text: null counts as "".
std::string FitParText(const CParString& p);

#endif  // FIT_SETTINGS_H
