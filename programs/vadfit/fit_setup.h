// fit_setup.h: vadfit's positional command line, its own keys (Tools.*) and
// its CTool.
#ifndef FIT_SETUP_H
#define FIT_SETUP_H

#include <cstdio>
#include <string>

#include "rec_args.h"
#include "tool_keys.h"

// Printed on standard error, byte for byte, when the command line does not fit.
extern const char* const kVadFitUsage;

// The arguments by meaning: the three parameter files, then the recording
// (channels from argument 4, PZM 0 the last table microphone named).
struct sVadFitArgs : sRecordingArgs {
  std::string OhrwerkCfg;  // argument 1: program and front-end keys
  std::string ChanCfg;     // argument 2: model file of every channel model
  std::string MixCfg;      // argument 3: model file of the mix model
};

// Fills args from argv: M is the last argument read as a decimal integer,
// N = (argc - M - 6) / 2. Returns 0, or -1 when there are fewer than ten
// arguments or the counts do not fit them exactly (N < 1, M < 0, M too large,
// an argument left over); the caller then prints the usage text.
int ParseVadFitArgs(int argc, const char* const* argv, sVadFitArgs& args);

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

#endif  // FIT_SETUP_H
