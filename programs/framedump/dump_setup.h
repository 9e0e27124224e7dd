// dump_settings.h: framedump's own keys (Tools.*) and its CTool.
#ifndef DUMP_SETTINGS_H
#define DUMP_SETTINGS_H

#include <cstdio>
#include <string>
#include <vector>

#include "tool_keys.h"

// The head keys (output and label modes, result labels), the normalisation
// keys, then the exporter's own.
struct sFrameDumpSettings : sToolHeadKeys, sNormKeys {
  std::vector<float> NormSpecialFeatChanPercIndiv;  // one per channel; read, no effect
  bool NormSpecialFeatPzm = false;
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
using CTool = CLabelKeywordTool;

#endif  // DUMP_SETTINGS_H
