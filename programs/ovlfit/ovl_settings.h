// ovl_settings.h: the overlap trainer's own keys (Tools.*), its CTool and the
// complete new parameter file it writes at the end of a run.
#ifndef OVL_SETTINGS_H
#define OVL_SETTINGS_H

#include <cstdio>
#include <string>

#include "ohrwerk.h"
#include "ovl_labels.h"
#include "paramet.h"
#include "tool_keys.h"

// The program's holder of Tools.Label.Keyword (default "???").
using CTool = CLabelKeywordTool;

// Read from cfg in declaration order; a missing key keeps its default after the
// parameter classes' ERROR line.
class COvlFitSettings {
 public:
  explicit COvlFitSettings(FILE* cfg);

  CParEnum OutputPar;              // Tools.Result.OutputMode, FrameWise; copied only
  CParEnum InputPar;               // Tools.Label.InputMode, FrameWise; XML: XML labels
  CParString SpeechLabel;          // Tools.Result.SpeechLabel, "SPEECH"; copied only
  CParString NonspeechLabel;       // Tools.Result.SilentLabel, "-"; copied only
  CParString OverlapLabel;         // Tools.Result.OverlapLabel, "OVERLAP"; copied (three classes)
  CParBool UpdateVocSelAutoSil;    // Tools.VadAutoUpdate.Silent, Yes: the detector picks the mixture
  CParBool UpdateVocSelAutoSp;     // Tools.VadAutoUpdate.Speech, Yes
  CParBool UpdateVocSelAutoOv;     // Tools.VadAutoUpdate.Overlap, Yes
  CParBool ControlOutput;          // Tools.Ctrl.Output, No: trace lines on stderr
};

// The result labels with "NONE" read as the empty text.
struct sOvlResultLabels {
  std::string Speech;
  std::string Silent;
  std::string Overlap;
};
sOvlResultLabels ReadResultLabels(const COvlFitSettings& s);

// Keyword of the label lists: "XML" in the XML input mode, else Tools.Label.Keyword.
std::string OvlLabelListKeyword(const COvlFitSettings& s, const CTool& tool);

// Writes the new parameter file from out's current position: the label
// keyword, the modes and update switches, the label names per mixture, the
// result labels (an empty one as "NONE"), Tools.Ctrl.Output and every
// preprocessing and detector parameter (COhrwerk::appendPar), the trained
// mixtures included; the overlap entries, and "Ohrwerk.UseVocSelOverlap = Yes"
// before the preprocessor's block, only with the three-class detector.
// 0, or -1 when any part could not be written.
int WriteNewCfg(FILE* out, CTool& tool, COvlFitSettings& s, const sOvlResultLabels& labels,
                const sOvlLabelNames& names, COhrwerk& ohrwerk);

#endif  // OVL_SETTINGS_H
