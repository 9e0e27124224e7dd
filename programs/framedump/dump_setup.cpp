/*
 * Parses framedump's command line and reads its configuration keys with the shared readers of
 * tool_keys. ParseFrameDumpArgs leaves the channel, label, mix and PZM arguments to
 * ParseRecordingArgs, then takes the cfg file and output path. ReadFrameDumpSettings reads, in one
 * fixed order, the head keys, the normalisation keys, one percentile key per channel id, and then
 * the exporter's own keys. Each key uses the field's current value as its default.
 */
#include "dump_setup.h"

const char* const kFrameDumpUsage =
    "usage: vadfit <ohrwerk-cfg-file> <outpath> <wavfile1> <wavfile2> ... <wavfileN> "
    "<labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... <nrpzm>\n";

int ParseFrameDumpArgs(int argc, const char* const* argv, sFrameDumpArgs& args) {
  enum { kLeading = 2, kMinArgs = 7 };
  // Filling a local copy means args changes only when the whole command line fits.
  sFrameDumpArgs a;
  if (ParseRecordingArgs(argc, argv, kLeading, kMinArgs, a) != 0) return -1;
  a.CfgFile = argv[1];
  a.OutPath = argv[2];
  args = a;
  return 0;
}

void ReadFrameDumpSettings(FILE* cfg, const std::vector<std::string>& chanIds,
                           sFrameDumpSettings& s) {
  // The head keys come first: output mode, label input mode, then the speech and silent labels.
  ReadToolHeadKeys(cfg, s);
  s.NormSpecialFeatChan = ReadBoolKey("Tools.NormSpecialFeatChan", cfg, s.NormSpecialFeatChan);
  s.NormSpecialFeatChanPerc = ReadFloatKey("Tools.NormSpecialFeatChanPerc", cfg, s.NormSpecialFeatChanPerc);
  s.NormSpecialFeatChanPercIndiv.clear();
  // One key is read per channel id, in chanIds order, so entry k of the list belongs to channel k.
  for (const std::string& id : chanIds) {
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + id;
    // Each per-channel percentile defaults to 0.1, whatever the list held before.
    s.NormSpecialFeatChanPercIndiv.push_back(ReadFloatKey(key.c_str(), cfg, 0.1f));
  }
  s.NormSpecialFeatMix = ReadBoolKey("Tools.NormSpecialFeatMix", cfg, s.NormSpecialFeatMix);
  s.NormSpecialFeatPzm = ReadBoolKey("Tools.NormSpecialFeatPzm", cfg, s.NormSpecialFeatPzm);
  s.UsePZMEnergy = ReadBoolKey("Tools.UsePZMEnergy", cfg, s.UsePZMEnergy);
  s.UseModLoudTimesZCRate = ReadBoolKey("Tools.UseModLoudTimesZCRate", cfg, s.UseModLoudTimesZCRate);
  s.CtrlOutput = ReadBoolKey("Tools.Ctrl.Output", cfg, s.CtrlOutput);
  s.SmoothWindowLen = ReadIntKey("Tools.Result.SmoothWindowLen", cfg, s.SmoothWindowLen);
  s.OverlapWanted = ReadBoolKey("Tools.Result.OverlapWanted", cfg, s.OverlapWanted);
  s.MixFeatFileOut = ReadBoolKey("Tools.MixFeatFileOut", cfg, s.MixFeatFileOut);
  s.ChanFeatFileOut = ReadBoolKey("Tools.ChanFeatFileOut", cfg, s.ChanFeatFileOut);
  s.PzmFeatFileOut = ReadBoolKey("Tools.PzmFeatFileOut", cfg, s.PzmFeatFileOut);
  s.MixLabFileOut = ReadBoolKey("Tools.MixLabFileOut", cfg, s.MixLabFileOut);
  s.ChanLabFileOut = ReadBoolKey("Tools.ChanLabFileOut", cfg, s.ChanLabFileOut);
  s.PzmLabFileOut = ReadBoolKey("Tools.PzmLabFileOut", cfg, s.PzmLabFileOut);
  // The current endings act as defaults, so "pfile" and "pflab" stay when the keys are absent.
  s.FeatEnding = ReadStringKey("Tools.FeatEnding", cfg, s.FeatEnding);
  s.LabEnding = ReadStringKey("Tools.LabEnding", cfg, s.LabEnding);
  s.MinMaxBegFrame = ReadIntKey("Tools.MinMaxBegFrame", cfg, s.MinMaxBegFrame);
  s.MinMaxRunLen = ReadIntKey("Tools.MinMaxRunLen", cfg, s.MinMaxRunLen);
  s.MinMaxNrRun = ReadIntKey("Tools.MinMaxNrRun", cfg, s.MinMaxNrRun);
  s.CorrectLabelInfo = ReadBoolKey("Tools.CorrectLabelInfo", cfg, s.CorrectLabelInfo);
  s.CorrectForSkew = ReadBoolKey("Tools.CorrectForSkew", cfg, s.CorrectForSkew);
}
