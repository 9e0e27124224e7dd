/*
 * Turns vadfit's command line into named arguments and its parameter file into the trainer's
 * settings, and derives the channel model length from two of them. ParseVadFitArgs leaves the
 * recording part to the shared parser and adds only the three parameter-file names.
 * ReadVadFitSettings reads the head and normalisation keys first, then the trainer's own keys from
 * the same open file, in a fixed order.
 */
#include "fit_setup.h"

const char* const kVadFitUsage =
    "usage: vadfit <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> "
    "<wavfile2> ... <wavfileN> <labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... "
    "<nrpzm>\n";

int ParseVadFitArgs(int argc, const char* const* argv, sVadFitArgs& args) {
  // note: deliberate: the pattern fits from eight arguments on, yet eight and
  // nine get the usage text, so one channel with fewer than three PZMs is refused
  enum { kLeading = 3, kMinArgs = 10 };
  // Filled in a local copy and assigned only on success, so args is left untouched when the
  // command line is refused.
  sVadFitArgs a;
  // The three leading arguments are the parameter files; they are stored only once the recording
  // part fits.
  if (ParseRecordingArgs(argc, argv, kLeading, kMinArgs, a) != 0) return -1;
  a.OhrwerkCfg = argv[1];
  a.ChanCfg = argv[2];
  a.MixCfg = argv[3];
  args = a;
  return 0;
}

unsigned ChannelModelLength(const sVadFitSettings& s) {
  // Both on: 24 + 1 + 1 = 26; PZM energy off and the product on: 24 + 0 + 1 = 25.
  return 24u + (s.UsePZMEnergy ? 1u : 0u) + (s.UseModLoudTimesZCRate ? 1u : 0u);
}

void ReadVadFitSettings(FILE* cfg, sVadFitSettings& s) {
  ReadToolHeadKeys(cfg, s);
  // Each read passes the current field as its default, so a missing key keeps the struct's initial
  // value.
  s.VadAutoUpdateSilent = ReadBoolKey("Tools.VadAutoUpdate.Silent", cfg, s.VadAutoUpdateSilent);
  s.VadAutoUpdateSpeech = ReadBoolKey("Tools.VadAutoUpdate.Speech", cfg, s.VadAutoUpdateSpeech);
  s.VadUseCommonForAllChan = ReadBoolKey("Tools.VadUseCommonForAllChan", cfg, s.VadUseCommonForAllChan);
  s.NormSpecialFeatChan = ReadBoolKey("Tools.NormSpecialFeatChan", cfg, s.NormSpecialFeatChan);
  s.NormSpecialFeatChanPerc = ReadFloatKey("Tools.NormSpecialFeatChanPerc", cfg, s.NormSpecialFeatChanPerc);
  s.NormSpecialFeatMix = ReadBoolKey("Tools.NormSpecialFeatMix", cfg, s.NormSpecialFeatMix);
  s.UsePZMEnergy = ReadBoolKey("Tools.UsePZMEnergy", cfg, s.UsePZMEnergy);
  s.UseModLoudTimesZCRate = ReadBoolKey("Tools.UseModLoudTimesZCRate", cfg, s.UseModLoudTimesZCRate);
  s.UseMaxToNormLoud = ReadBoolKey("Tools.UseMaxToNormLoud", cfg, s.UseMaxToNormLoud);
  s.CtrlOutput = ReadBoolKey("Tools.Ctrl.Output", cfg, s.CtrlOutput);
  s.SmoothWindowLen = ReadIntKey("Tools.Result.SmoothWindowLen", cfg, s.SmoothWindowLen);
  s.OverlapWanted = ReadBoolKey("Tools.Result.OverlapWanted", cfg, s.OverlapWanted);
  s.MixFeatFileOut = ReadBoolKey("Tools.MixFeatFileOut", cfg, s.MixFeatFileOut);
  s.ChanFeatFileOut = ReadBoolKey("Tools.ChanFeatFileOut", cfg, s.ChanFeatFileOut);
  s.MixLabFileOut = ReadBoolKey("Tools.MixLabFileOut", cfg, s.MixLabFileOut);
  s.ChanLabFileOut = ReadBoolKey("Tools.ChanLabFileOut", cfg, s.ChanLabFileOut);
  s.FeatEnding = ReadStringKey("Tools.FeatEnding", cfg, s.FeatEnding);
  s.LabEnding = ReadStringKey("Tools.LabEnding", cfg, s.LabEnding);
}
