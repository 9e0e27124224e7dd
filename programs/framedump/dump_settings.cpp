/*
 * Reads framedump's Tools.* keys into sFrameDumpSettings through the paramet parameter classes,
 * and provides CTool, the holder of the label keyword. Each local wrapper builds one parameter
 * object on the cfg stream with the field's current value as the default, so the struct's
 * initialisers act as the defaults. ReadFrameDumpSettings reads every key in one fixed sequence.
 * Right after the channel percentile it adds one per-channel key for each id in chanIds.
 */
#include "dump_settings.h"

// CParString may hold a null Par; it becomes the empty string.
std::string ParText(const CParString& p) { return p.Par ? std::string(p.Par) : std::string(); }

CTool::CTool(FILE* cfg) : LabelKeyWord("Tools.Label.Keyword", cfg, "???") {}

std::string CTool::keyWord() const { return ParText(LabelKeyWord); }

namespace {

// The bool default goes to CParBool as 1 or 0, and any non-zero Par counts as true.
bool Bool(const char* key, FILE* f, bool def) { return CParBool(key, f, def ? 1 : 0).Par != 0; }
int Int(const char* key, FILE* f, int def) { return CParInt(key, f, def).Par; }
float Float(const char* key, FILE* f, float def) { return CParFloat(key, f, def).Par; }
std::string Str(const char* key, FILE* f, const char* def) { return ParText(CParString(key, f, def)); }
// Values map by position in kDumpModeList. For example, "XML" gives 2, which is kDumpModeXML.
int Enum(const char* key, FILE* f, int def) { return CParEnum(key, kDumpModeList, f, def).Par; }

}  // namespace

void ReadFrameDumpSettings(FILE* cfg, const std::vector<std::string>& chanIds,
                           sFrameDumpSettings& s) {
  s.OutputMode = Enum("Tools.Result.OutputMode", cfg, s.OutputMode);
  s.LabelInputMode = Enum("Tools.Label.InputMode", cfg, s.LabelInputMode);
  // The current string is the default, so an absent key leaves SpeechLabel as it was.
  s.SpeechLabel = Str("Tools.Result.SpeechLabel", cfg, s.SpeechLabel.c_str());
  s.SilentLabel = Str("Tools.Result.SilentLabel", cfg, s.SilentLabel.c_str());
  s.NormSpecialFeatChan = Bool("Tools.NormSpecialFeatChan", cfg, s.NormSpecialFeatChan);
  s.NormSpecialFeatChanPerc = Float("Tools.NormSpecialFeatChanPerc", cfg, s.NormSpecialFeatChanPerc);
  // The list is cleared first, so a second call does not append to an old list. It ends up with
  // one entry per id, in chanIds order.
  s.NormSpecialFeatChanPercIndiv.clear();
  for (const std::string& id : chanIds) {
    // For example, id "3" gives key "Tools.NormSpecialFeatChanPercIndiv.Chan3". Its default is a
    // fixed 0.1, not an earlier value.
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + id;
    s.NormSpecialFeatChanPercIndiv.push_back(Float(key.c_str(), cfg, 0.1f));
  }
  s.NormSpecialFeatMix = Bool("Tools.NormSpecialFeatMix", cfg, s.NormSpecialFeatMix);
  s.NormSpecialFeatPzm = Bool("Tools.NormSpecialFeatPzm", cfg, s.NormSpecialFeatPzm);
  s.UsePZMEnergy = Bool("Tools.UsePZMEnergy", cfg, s.UsePZMEnergy);
  s.UseModLoudTimesZCRate = Bool("Tools.UseModLoudTimesZCRate", cfg, s.UseModLoudTimesZCRate);
  s.CtrlOutput = Bool("Tools.Ctrl.Output", cfg, s.CtrlOutput);
  s.SmoothWindowLen = Int("Tools.Result.SmoothWindowLen", cfg, s.SmoothWindowLen);
  s.OverlapWanted = Bool("Tools.Result.OverlapWanted", cfg, s.OverlapWanted);
  s.MixFeatFileOut = Bool("Tools.MixFeatFileOut", cfg, s.MixFeatFileOut);
  s.ChanFeatFileOut = Bool("Tools.ChanFeatFileOut", cfg, s.ChanFeatFileOut);
  s.PzmFeatFileOut = Bool("Tools.PzmFeatFileOut", cfg, s.PzmFeatFileOut);
  s.MixLabFileOut = Bool("Tools.MixLabFileOut", cfg, s.MixLabFileOut);
  s.ChanLabFileOut = Bool("Tools.ChanLabFileOut", cfg, s.ChanLabFileOut);
  s.PzmLabFileOut = Bool("Tools.PzmLabFileOut", cfg, s.PzmLabFileOut);
  s.FeatEnding = Str("Tools.FeatEnding", cfg, s.FeatEnding.c_str());
  s.LabEnding = Str("Tools.LabEnding", cfg, s.LabEnding.c_str());
  s.MinMaxBegFrame = Int("Tools.MinMaxBegFrame", cfg, s.MinMaxBegFrame);
  s.MinMaxRunLen = Int("Tools.MinMaxRunLen", cfg, s.MinMaxRunLen);
  s.MinMaxNrRun = Int("Tools.MinMaxNrRun", cfg, s.MinMaxNrRun);
  s.CorrectLabelInfo = Bool("Tools.CorrectLabelInfo", cfg, s.CorrectLabelInfo);
  s.CorrectForSkew = Bool("Tools.CorrectForSkew", cfg, s.CorrectForSkew);
}
