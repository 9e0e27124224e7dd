/*
 * Reads vadfit's settings from a parameter file, one key at a time, through the CPar* parameter
 * classes. Each key gets the field's current value as its default. Also gives the channel model's
 * feature count and the label keyword text.
 */
#include "fit_settings.h"

// A null Par becomes an empty string instead of being passed to std::string.
std::string FitParText(const CParString& p) { return p.Par ? std::string(p.Par) : std::string(); }

CTool::CTool(FILE* cfg) : LabelKeyWord("Tools.Label.Keyword", cfg, "???") {}

std::string CTool::keyWord() const { return FitParText(LabelKeyWord); }

// 24 base features plus one for each enabled option: both on gives 26, both off gives 24.
unsigned ChannelModelLength(const sVadFitSettings& s) {
  return 24u + (s.UsePZMEnergy ? 1u : 0u) + (s.UseModLoudTimesZCRate ? 1u : 0u);
}

namespace {

// Each helper builds a temporary parameter object and keeps only its value. Bool maps the default
// to 1 or 0, and any nonzero value to true.
bool Bool(const char* key, FILE* f, bool def) { return CParBool(key, f, def ? 1 : 0).Par != 0; }
int Int(const char* key, FILE* f, int def) { return CParInt(key, f, def).Par; }
float Float(const char* key, FILE* f, float def) { return CParFloat(key, f, def).Par; }
std::string Str(const char* key, FILE* f, const std::string& def) {
  return FitParText(CParString(key, f, def.c_str()));
}
// Enum values are looked up in kFitModeList.
int Enum(const char* key, FILE* f, int def) { return CParEnum(key, kFitModeList, f, def).Par; }

}  // namespace

// Each field passes its own current value as the default, so what s holds before the call decides
// every default.
void ReadVadFitSettings(FILE* cfg, sVadFitSettings& s) {
  s.OutputMode = Enum("Tools.Result.OutputMode", cfg, s.OutputMode);
  s.LabelInputMode = Enum("Tools.Label.InputMode", cfg, s.LabelInputMode);
  s.SpeechLabel = Str("Tools.Result.SpeechLabel", cfg, s.SpeechLabel);
  s.SilentLabel = Str("Tools.Result.SilentLabel", cfg, s.SilentLabel);
  s.VadAutoUpdateSilent = Bool("Tools.VadAutoUpdate.Silent", cfg, s.VadAutoUpdateSilent);
  s.VadAutoUpdateSpeech = Bool("Tools.VadAutoUpdate.Speech", cfg, s.VadAutoUpdateSpeech);
  s.VadUseCommonForAllChan = Bool("Tools.VadUseCommonForAllChan", cfg, s.VadUseCommonForAllChan);
  s.NormSpecialFeatChan = Bool("Tools.NormSpecialFeatChan", cfg, s.NormSpecialFeatChan);
  s.NormSpecialFeatChanPerc = Float("Tools.NormSpecialFeatChanPerc", cfg, s.NormSpecialFeatChanPerc);
  s.NormSpecialFeatMix = Bool("Tools.NormSpecialFeatMix", cfg, s.NormSpecialFeatMix);
  s.UsePZMEnergy = Bool("Tools.UsePZMEnergy", cfg, s.UsePZMEnergy);
  s.UseModLoudTimesZCRate = Bool("Tools.UseModLoudTimesZCRate", cfg, s.UseModLoudTimesZCRate);
  s.UseMaxToNormLoud = Bool("Tools.UseMaxToNormLoud", cfg, s.UseMaxToNormLoud);
  s.CtrlOutput = Bool("Tools.Ctrl.Output", cfg, s.CtrlOutput);
  s.SmoothWindowLen = Int("Tools.Result.SmoothWindowLen", cfg, s.SmoothWindowLen);
  s.OverlapWanted = Bool("Tools.Result.OverlapWanted", cfg, s.OverlapWanted);
  s.MixFeatFileOut = Bool("Tools.MixFeatFileOut", cfg, s.MixFeatFileOut);
  s.ChanFeatFileOut = Bool("Tools.ChanFeatFileOut", cfg, s.ChanFeatFileOut);
  s.MixLabFileOut = Bool("Tools.MixLabFileOut", cfg, s.MixLabFileOut);
  s.ChanLabFileOut = Bool("Tools.ChanLabFileOut", cfg, s.ChanLabFileOut);
  s.FeatEnding = Str("Tools.FeatEnding", cfg, s.FeatEnding);
  s.LabEnding = Str("Tools.LabEnding", cfg, s.LabEnding);
}
