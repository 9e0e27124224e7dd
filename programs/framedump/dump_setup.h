// dump_setup.h: framedump's positional command line, its own keys (Tools.*)
// and its CTool.
#ifndef DUMP_SETUP_H
#define DUMP_SETUP_H

#include <cstdio>
#include <string>
#include <vector>

#include "rec_args.h"
#include "tool_keys.h"

// Printed on standard error, byte for byte, when the command line does not fit
// (the program name "vadfit" in it is deliberate: scripts match the text whole).
extern const char* const kFrameDumpUsage;

// The arguments by meaning: the two leading ones, then the recording
// (channels from argument 3, PZM 0 the last table microphone named).
struct sFrameDumpArgs : sRecordingArgs {
  std::string CfgFile;  // argument 1
  std::string OutPath;  // argument 2
};

// Fills args from argv: M is the last argument read as a decimal integer,
// N = (argc - M - 5) / 2. Returns 0, or -1 when there are fewer than seven
// arguments or the counts do not fit them exactly (N < 1, M < 0, M too large,
// an argument left over); the caller then prints the usage text.
int ParseFrameDumpArgs(int argc, const char* const* argv, sFrameDumpArgs& args);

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

#endif  // DUMP_SETUP_H
