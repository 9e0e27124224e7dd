// older_setup: identities, settings, components and detector start of the older
// builds of vadscan.
#include <cstdio>
#include <cstring>
#include <utility>

#include "chanid.h"
#include "framer.h"
#include "older.h"
#include "paramet.h"

const char kOlderUsage[] =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm>\n";

// The current bands and Bark spacing, but ModLoud has no floor and one further value is added. The
// detectors are told to read only the first kOlderVadDetLen (24) of the 25 values.
const SPreFeatureForm kOlderPreFeatureForm = {
    .Bands = kPreSpecLen, .FirstBark = 1.0, .DeltaBark = 1.0, .ModLowFirst = 1, .ModLowLast = 13,
    .ModHighFirst = 17, .ModHighLast = 19, .ModLoudFloor = false, .Further = 1, .VadDetLen = kOlderVadDetLen};

// The spectrum start, the band count and the one further value must add up to exactly 25. If the
// band count changes, the build stops here instead of shifting the record.
static_assert(int(kFeatSpec) + int(kPreSpecLen) + 1 == int(kOlderRecordLen), "kOlderPreFeatureForm must give 25 values");
// The older record is written into vadscan's own sPreFeature, so that struct must have room for
// all 25 floats.
static_assert(kOlderRecordLen <= sizeof(sPreFeature) / sizeof(float), "the older record must fit in sPreFeature");

// Needs nrchanwav, nrpzm, ChanFile and PZMFile, which SplitArguments fills in. Each identity is
// taken from the file name alone.
void GetOlderIdentities(sOlderRun& run) {
  run.ChanId.assign(size_t(run.nrchanwav), std::string());
  run.PZMId.assign(size_t(run.nrpzm), std::string());
  // Deliberate: these builds start every signal at its first sample.
  run.ByteSkip.assign(size_t(run.nrchanwav), 0);
  run.ByteSkipPZM.assign(size_t(run.nrpzm), 0);
  for (int i = 0; i < run.nrchanwav; ++i) run.ChanId[size_t(i)] = GetChanIdentity(run.ChanFile[size_t(i)].c_str()).Id;
  for (int p = 0; p < run.nrpzm; ++p) run.PZMId[size_t(p)] = GetChanIdentity(run.PZMFile[size_t(p)].c_str()).Id;
}

int ReadOlderSettings(sOlderRun& run, const SOlderBuild& build) {
  FILE* f = run.chanfp;
  sVadScanSettings& s = run.Set;
  // Keys these builds do not have keep the values that make vadscan's stages
  // behave as the older ones.
  // Set up apart and moved in: GCC 12 at -O3 warns falsely on a label assigned over a temporary's.
  sVadScanSettings fresh;
  // The default is set before any key is read, so a settings file without the silent-label key
  // still ends with "-".
  fresh.SilentLabel = "-";
  s = std::move(fresh);
  // The keys are read in the order they appear in chanfp: the shared readers first, then this
  // build's own keys.
  ReadOutputKeys(f, s);
  ReadNormChanKeys(f, s);
  // No per-channel keys: every channel takes the one percentile.
  s.NormSpecialFeatChanPercIndiv.assign(size_t(run.nrchanwav), s.NormSpecialFeatChanPerc);
  s.NormSpecialFeatMix = ReadBoolKey("Tools.NormSpecialFeatMix", f, false);
  // Because of the short-circuit, a build without ReadsManualMinmax never reads this key, so
  // UseManualMinmax stays false there.
  run.UseManualMinmax = build.ReadsManualMinmax && ReadBoolKey("Tools.UseManualMinmax", f, false);
  s.UseModLoudTimesZCRate = ReadBoolKey("Tools.UseModLoudTimesZCRate", f, true);
  s.UsePZMEnergy = ReadBoolKey("Tools.UsePZMEnergy", f, false);
  s.CorrelationThres = ReadFloatKey("Tools.CorrelationThres", f, 1.0f);
  s.CorrelationWinLen = ReadIntKey("Tools.CorrelationWinLen", f, 768);
  s.CorrelationShift = ReadFloatKey("Tools.CorrelationShift", f, 100.0f);
  // A refused correlation form stops reading here, so the switch and control keys after it keep
  // their defaults.
  if (ReadCorrelUseAndResultKeys(f, s) != 0) return -1;
  ReadSwitchAndCtrlKeys(f, s);
  return CheckSettings(run, build.Setup.Module);
}

void InitOlderComponents(sOlderRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  PrintInitLine(run);
  // Every constructor here reads its section from the same open stream chanfp. The order of tool,
  // mix front-end, microphones and then channels must therefore stay as it is.
  run.Tool = new CTool(run.chanfp);
  run.Set.LabelKeyword = run.Tool->keyWord();
  run.OhrwerkMixFile = NewOlderLeanFront(run.chanfp);
  run.OhrwerkPZMFile.assign(size_t(m), nullptr);
  for (int p = 0; p < m; ++p) run.OhrwerkPZMFile[size_t(p)] = NewOlderLeanFront(run.chanfp);
  // The mix detector takes its model from vocselmixcfgfp. Every channel's first and second
  // detectors share vocselchancfgfp and vocselchancfgfp2.
  run.GmmMix = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselmixcfgfp);
  run.Ohrwerk.assign(size_t(n), nullptr);
  run.Gmm.assign(size_t(n), nullptr);
  run.Gmm2.assign(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    run.Ohrwerk[size_t(i)] = NewOlderLeanFront(run.chanfp);
    run.Gmm[size_t(i)] = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselchancfgfp);
    run.Gmm2[size_t(i)] = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselchancfgfp2);
  }
  EndComponentSetUp(run);
}

int CheckOlderModels(const sOlderRun& run, char** argv, const SOlderBuild& build) {
  const char* module = build.Setup.Module;
  // The check stops at the first model that fails, so no later detector is checked. Each channel's
  // first model is checked before its second, and the mix model is checked last.
  for (size_t i = 0; i < run.Gmm.size(); ++i) {
    if (VocSelCheckModel(*run.Gmm[i], module, build.NrModel.First, argv[2]) != 0) return -1;
    if (VocSelCheckModel(*run.Gmm2[i], module, build.NrModel.Second, argv[3]) != 0) return -1;
  }
  return VocSelCheckModel(*run.GmmMix, module, build.NrModel.Mix, argv[4]);
}

// Needs the detectors built by InitOlderComponents. The progress lines number the channels from 0.
void StartOlderDetectors(sOlderRun& run) {
  const int n = run.nrchanwav;
  std::fprintf(stderr, "Start VocSel of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    run.Gmm[size_t(i)]->start();
    run.Gmm2[size_t(i)]->start();
  }
  std::fputs("... DONE\n\n", stderr);
  std::fputs("Start VocSel of Mixfile ...\n", stderr);
  run.GmmMix->start();
  std::fputs("... DONE\n\n", stderr);
}
