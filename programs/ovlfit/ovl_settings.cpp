/*
 * Reads the overlap trainer's Tools.* settings from the parameter file and writes the complete new
 * parameter file. WriteNewCfg sends every write through CNewCfgWriter. The writer only records a
 * failed write and lets the later writes go on, so one -1 at the end reports any failure. Result
 * labels come in with "NONE" read as empty text and go back out as "NONE".
 */
#include "ovl_settings.h"

// Each member reads its key from cfg in declaration order; the last argument is the default kept
// when the key is missing.
COvlFitSettings::COvlFitSettings(FILE* cfg)
    : OutputPar("Tools.Result.OutputMode", kToolModeList, cfg, FrameWise),
      InputPar("Tools.Label.InputMode", kToolModeList, cfg, FrameWise),
      SpeechLabel("Tools.Result.SpeechLabel", cfg, "SPEECH"),
      NonspeechLabel("Tools.Result.SilentLabel", cfg, "-"),
      OverlapLabel("Tools.Result.OverlapLabel", cfg, "OVERLAP"),
      UpdateVocSelAutoSil("Tools.VadAutoUpdate.Silent", cfg, 1),
      UpdateVocSelAutoSp("Tools.VadAutoUpdate.Speech", cfg, 1),
      UpdateVocSelAutoOv("Tools.VadAutoUpdate.Overlap", cfg, 1),
      ControlOutput("Tools.Ctrl.Output", cfg, 0) {}

// Maps "NONE" to the empty string; CNewCfgWriter::label writes an empty value back as "NONE", so
// the label passes into the new file unchanged.
static std::string labelText(const CParString& p) {
  std::string t = ParText(p);
  return t == "NONE" ? std::string() : t;
}

sOvlResultLabels ReadResultLabels(const COvlFitSettings& s) {
  return {labelText(s.SpeechLabel), labelText(s.NonspeechLabel), labelText(s.OverlapLabel)};
}

std::string OvlLabelListKeyword(const COvlFitSettings& s, const CTool& tool) {
  return s.InputPar.Par == XML ? std::string("XML") : tool.keyWord();
}

namespace {

// Collects the result of every write: one failure makes the whole file fail.
class CNewCfgWriter {
 public:
  explicit CNewCfgWriter(FILE* out) : Out(out) {}
  void text(const char* t) {
    if (std::fputs(t, Out) < 0) Failed = true;
  }
  // Any non-zero result from a parameter's appendPar counts as a failed write.
  void step(int result) {
    if (result != 0) Failed = true;
  }
  void names(const char* keyBase, const std::vector<std::string>& names) {
    // Writes keyBase plus the 0-based mixture index, one line per name in index order, e.g.
    // "Tools.Label.SpeechName.0 = speech".
    for (size_t i = 0; i < names.size(); i++)
      if (std::fprintf(Out, "%s%d = %s\n", keyBase, int(i), names[i].c_str()) < 0) Failed = true;
  }
  // A result label entry; the empty text is written as "NONE".
  void label(const char* key, const std::string& value) {
    CParString p(key, value.empty() ? "NONE" : value.c_str());
    step(p.appendPar(Out));
  }
  int result() const { return Failed ? -1 : 0; }

 private:
  FILE* Out;
  bool Failed = false;
};

}  // namespace

int WriteNewCfg(FILE* out, CTool& tool, COvlFitSettings& s, const sOvlResultLabels& labels,
                const sOvlLabelNames& names, COhrwerk& ohrwerk) {
  // Overlap keys, names and labels are written only when the detector uses the overlap class, so a
  // two-class file has none of them.
  const bool three = ohrwerk.getVocSelUseOverlap() != 0;
  CNewCfgWriter w(out);
  w.text("// some old label used to define labels in labelfiles!\n");
  w.step(tool.LabelKeyWord.appendPar(out));
  w.text("\n// specify Input and Output format\n");
  w.step(s.OutputPar.appendPar(out));
  w.step(s.InputPar.appendPar(out));
  w.step(s.UpdateVocSelAutoSil.appendPar(out));
  w.step(s.UpdateVocSelAutoSp.appendPar(out));
  if (three) w.step(s.UpdateVocSelAutoOv.appendPar(out));
  w.text("\n// which labels are used for the different speech resp. nonspeech classes?\n");
  w.text("// labels must match the labelfile, e.g. if only \"speech\" and \"nonspeech\"\n");
  w.text("// is contained in labelfile, then no explicit update is possible. In this case,\n");
  w.text("// set all Names to \"speech\" resp. \"nonspeech\"!\n");
  w.names("Tools.Label.SilentName.", names.Silent);
  w.names("Tools.Label.SpeechName.", names.Speech);
  if (three) w.names("Tools.Label.OverlapName.", names.Overlap);
  w.text("\n// which labels do you want to be used for classification results?\n");
  w.label("Tools.Result.SpeechLabel", labels.Speech);
  w.label("Tools.Result.SilentLabel", labels.Silent);
  if (three) w.label("Tools.Result.OverlapLabel", labels.Overlap);
  w.text("\n// do you want some additional output?\n");
  w.step(s.ControlOutput.appendPar(out));
  w.text("\n// Params for ohrwerk, vocsel, linenorm and gainctrl!\n");
  // Without it a file handed back to ovlfit or the preprocessor builds the
  // two-class detector and the overlap mixtures and names are lost.
  if (three) w.step(CParBool("Ohrwerk.UseVocSelOverlap", 1).appendPar(out));
  w.step(ohrwerk.appendPar(out));
  // -1 if any earlier text, name or parameter write failed, even though the later writes were
  // still attempted.
  return w.result();
}
