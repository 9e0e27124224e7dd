// older_setup: identities, settings, components and detector start of the older
// builds of vadscan.
#include <cstdio>
#include <cstring>

#include "chanid.h"
#include "framer.h"
#include "older.h"
#include "paramet.h"

const char kOlderUsage[] =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm>\n";

const SPreFeatureForm kOlderPreFeatureForm = {
    .Bands = kPreSpecLen, .FirstBark = 1.0, .DeltaBark = 1.0, .ModLowFirst = 1, .ModLowLast = 13,
    .ModHighFirst = 17, .ModHighLast = 19, .ModLoudFloor = false, .Further = 1, .VadDetLen = kOlderVadDetLen};

static_assert(int(kFeatSpec) + int(kPreSpecLen) + 1 == int(kOlderRecordLen), "kOlderPreFeatureForm must give 25 values");
static_assert(kOlderRecordLen <= sizeof(sPreFeature) / sizeof(float), "the older record must fit in sPreFeature");

// Window buffers step by one frame.
static const unsigned kFramerBlockLen = 160;

void GetOlderIdentities(sOlderRun& run) {
  run.ChanId.assign(size_t(run.nrchanwav), std::string());
  run.PZMId.assign(size_t(run.nrpzm), std::string());
  // Deliberate: these builds start every signal at its first sample.
  run.ByteSkip.assign(size_t(run.nrchanwav), 0);
  run.ByteSkipPZM.assign(size_t(run.nrpzm), 0);
  for (int i = 0; i < run.nrchanwav; ++i) run.ChanId[size_t(i)] = GetChanIdentity(run.ChanFile[size_t(i)].c_str()).Id;
  for (int p = 0; p < run.nrpzm; ++p) run.PZMId[size_t(p)] = GetChanIdentity(run.PZMFile[size_t(p)].c_str()).Id;
}

// One key each, read at once; the parameter classes report a missing key.
static bool readBool(FILE* f, const char* key, bool def) { return CParBool(key, f, def ? 1 : 0).Par != 0; }
static int readInt(FILE* f, const char* key, int def) { return CParInt(key, f, def).Par; }
static float readFloat(FILE* f, const char* key, float def) { return CParFloat(key, f, def).Par; }
static std::string readString(FILE* f, const char* key, const char* def) {
  CParString s(key, f, def);
  return s.Par ? std::string(s.Par) : std::string();
}

int ReadOlderSettings(sOlderRun& run, const SOlderBuild& build) {
  FILE* f = run.chanfp;
  sVadScanSettings& s = run.Set;
  // Keys these builds do not have keep the values that make vadscan's stages
  // behave as the older ones.
  s = sVadScanSettings();
  s.SilentLabel = "-";
  s.OutputMode = CParEnum("Tools.Result.OutputMode", kOutputModeNames, f, FrameWise).Par;
  s.SpeechLabel = readString(f, "Tools.Result.SpeechLabel", " ");
  s.SilentLabel = readString(f, "Tools.Result.SilentLabel", "-");
  // Deliberate order: the "Tools.NormSpecialFeatChan" prefix family shortest key first.
  s.NormSpecialFeatChan = readBool(f, "Tools.NormSpecialFeatChan", true);
  s.NormSpecialFeatChanSecondPass = readBool(f, "Tools.NormSpecialFeatChanSecondPass", false);
  s.NormSpecialFeatChanPerc = readFloat(f, "Tools.NormSpecialFeatChanPerc", 0.0f);
  // No per-channel keys: every channel takes the one percentile.
  s.NormSpecialFeatChanPercIndiv.assign(size_t(run.nrchanwav), s.NormSpecialFeatChanPerc);
  s.NormSpecialFeatMix = readBool(f, "Tools.NormSpecialFeatMix", false);
  run.UseManualMinmax = build.ReadsManualMinmax && readBool(f, "Tools.UseManualMinmax", false);
  s.UseModLoudTimesZCRate = readBool(f, "Tools.UseModLoudTimesZCRate", true);
  s.UsePZMEnergy = readBool(f, "Tools.UsePZMEnergy", false);
  s.CorrelationThres = readFloat(f, "Tools.CorrelationThres", 1.0f);
  s.CorrelationWinLen = readInt(f, "Tools.CorrelationWinLen", 768);
  s.CorrelationShift = readFloat(f, "Tools.CorrelationShift", 100.0f);
  s.UseCorrelPerFrame = readBool(f, "Tools.UseCorrelPerFrame", false);
  s.UseCorrelPerSpurt = readBool(f, "Tools.UseCorrelPerSpurt", true);
  if (s.UseCorrelPerSpurt && s.UseCorrelPerFrame) {
    std::fputs("Can't apply both methods for using correlations (per frame and per spurt) at the same time\n",
               stderr);
    return -1;
  }
  s.CorrelationSmoothLen = readInt(f, "Tools.CorrelationSmoothLen", 10);
  if (s.CorrelationSmoothLen < 1) {
    std::fputs("CorrelationSmoothLen must be greater than zero\n", stderr);
    return -1;
  }
  s.SmoothWindowLen = readInt(f, "Tools.Result.SmoothWindowLen", 41);
  s.OverlapWanted = readBool(f, "Tools.Result.OverlapWanted", false);
  s.SmoothEnergyWanted = readBool(f, "Tools.Result.SmoothEnergyWanted", false);
  s.SmoothEnergyDelta = readInt(f, "Tools.Result.SmoothEnergyDelta", 0);
  s.UseEnergyToCorrectVocSel = readBool(f, "Tools.UseEnergyToCorrectVocSel", false);
  s.UseIndividualThres = readBool(f, "Tools.UseIndividualThres", false);
  s.ModLoudMaxThres = readFloat(f, "Tools.ModLoudMaxThres", 0.0f);
  s.ChanSwitchRateUpThresPercent = readFloat(f, "Tools.ChanSwitchRateUpThresPercent", 0.8f);
  s.ChanSwitchRateLowThresPercent = readFloat(f, "Tools.ChanSwitchRateLowThresPercent", 0.5f);
  s.CtrlOutput = readBool(f, "Tools.Ctrl.Output", false);
  return CheckSettings(run, build.Setup.Module);
}

void InitOlderComponents(sOlderRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  std::fprintf(stderr, "Initializing Ohrwerk and VocSel of all %d channels and of MixFile '%s' ... \n", n,
               run.MixFile.c_str());
  run.Tool = new CTool(run.chanfp);
  run.Set.LabelKeyword = run.Tool->LabelKeyWord.Par ? run.Tool->LabelKeyWord.Par : "";
  run.OhrwerkMixFile = NewOlderLeanFront(run.chanfp);
  run.OhrwerkPZMFile.assign(size_t(m), nullptr);
  for (int p = 0; p < m; ++p) run.OhrwerkPZMFile[size_t(p)] = NewOlderLeanFront(run.chanfp);
  run.GmmMix = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselmixcfgfp);
  run.Ohrwerk.assign(size_t(n), nullptr);
  run.Gmm.assign(size_t(n), nullptr);
  run.Gmm2.assign(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    run.Ohrwerk[size_t(i)] = NewOlderLeanFront(run.chanfp);
    run.Gmm[size_t(i)] = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselchancfgfp);
    run.Gmm2[size_t(i)] = new gen2001::CSpeechNonSpeech(kOlderVadDetLen, kVadScanFramePeriod, run.vocselchancfgfp2);
  }
  // Every front-end reads the same file, so the first channel's values are the file's.
  const int shift = n > 0 ? run.Ohrwerk[0]->getSampleShift() : 0;
  const float preemph = n > 0 ? run.Ohrwerk[0]->getPreemphase() : 0.0f;
  run.Framer.assign(size_t(n + m), nullptr);
  for (int k = 0; k < n + m; ++k) {
    run.Framer[size_t(k)] =
        new CFramerBuffer(kFramerBlockLen, unsigned(run.Set.CorrelationWinLen), "FileNIST", shift, preemph);
  }
  std::fputs("... DONE\n\n", stderr);
  if (run.Set.SpeechLabel == "NONE") run.Set.SpeechLabel.clear();
  if (run.Set.SilentLabel == "NONE") run.Set.SilentLabel.clear();
}

int CheckOlderModels(const sOlderRun& run, char** argv, const SOlderBuild& build) {
  const char* module = build.Setup.Module;
  for (size_t i = 0; i < run.Gmm.size(); ++i) {
    if (VocSelCheckModel(*run.Gmm[i], module, build.NrModel.First, argv[2]) != 0) return -1;
    if (VocSelCheckModel(*run.Gmm2[i], module, build.NrModel.Second, argv[3]) != 0) return -1;
  }
  return VocSelCheckModel(*run.GmmMix, module, build.NrModel.Mix, argv[4]);
}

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
