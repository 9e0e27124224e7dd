// fit_settings.h: vadfit's own keys (Tools.*) and its CTool.
#ifndef FIT_SETTINGS_H
#define FIT_SETTINGS_H

#include <cstdio>
#include <string>

#include "tool_keys.h"

// The head keys (output and label modes, result labels), the normalisation
// keys, then the trainer's own.
struct sVadFitSettings : sToolHeadKeys, sNormKeys {
  bool VadAutoUpdateSilent = true;         // Tools.VadAutoUpdate.Silent
  bool VadAutoUpdateSpeech = true;         // Tools.VadAutoUpdate.Speech
  bool VadUseCommonForAllChan = true;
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
using CTool = CLabelKeywordTool;

#endif  // FIT_SETTINGS_H
