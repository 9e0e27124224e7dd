// setup: vadscan's command line, identities, settings, components and result files.
#include "setup.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chanid.h"
#include "count_arg.h"
#include "dbg_mess.h"
#include "framer.h"
#include "io_guard.h"
#include "leanfront.h"
#include "par_range.h"
#include "transcript.h"
#include "vocsel.h"

static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

const char kVadScanUsage[] =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm> [skip=skipframes]\n";

const char kOutputModeNames[] = "FrameWise, ZAR, XML, ZAR_OLD, XML_MULT";

const SVadScanSetupForm kVadScanSetupForm = {
    kModule, {3492, 3494, 3496, 3498}, {3736, 3738, 3740}, {3732, 3748}, kVadScanUsage,
    "ERROR: at least one PZM-file is required for this version\n", true};

// Window buffers step by one frame.
static const unsigned kFramerBlockLen = 160;

int OpenParameterFiles(char** argv, sVadScanRun& run) { return OpenParameterFiles(argv, run, kVadScanSetupForm); }

int OpenParameterFiles(char** argv, sVadScanRun& run, const SVadScanSetupForm& form) {
  struct {
    FILE** fp;
    const char* text;
  } files[4] = {
      {&run.chanfp, "can't open ohrwerk-cfg-file:"},
      {&run.vocselchancfgfp, "can't open first channel-specific vocsel-cfg-file:"},
      {&run.vocselchancfgfp2, "can't open second channel-specific vocsel-cfg-file:"},
      {&run.vocselmixcfgfp, "can't open vocsel-cfg-file:"},
  };
  run.ParFile.assign(argv + 1, argv + 5);
  for (int k = 0; k < 4; ++k) {
    *files[k].fp = std::fopen(argv[k + 1], "r+");
    if (!*files[k].fp) {
      DbgError(form.Module, form.NrOpen[k], files[k].text, argv[k + 1]);
      return -1;
    }
  }
  return 0;
}

// The integer at the start of text (base 10, leading blanks and a sign allowed);
// 0 without leading digits, clamped to the int range.
static int leadingInt(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

int SplitArguments(int argc, char** argv, sVadScanRun& run) {
  return SplitArguments(argc, argv, run, kVadScanSetupForm);
}

int SplitArguments(int argc, char** argv, sVadScanRun& run, const SVadScanSetupForm& form) {
  bool skip = form.AcceptSkip && std::strncmp(argv[argc - 1], "skip=", 5) == 0;
  // Positions below are derived in long so that an absurd count cannot overflow.
  long m = leadingInt(argv[skip ? argc - 2 : argc - 1]);
  long n = long(argc) - m - (skip ? 9 : 8);
  if (m <= 0) {
    std::fputs(form.NoPZMText, stderr);
    std::fputs(form.Usage, stderr);
    return -1;
  }
  if (n < 1) {
    std::fputs(form.Usage, stderr);
    return -1;
  }
  run.nrpzm = int(m);
  run.nrchanwav = int(n);
  run.totnrwav = run.nrchanwav + 1;
  run.nrskip = 0;
  run.wavfileoffset = 5;
  run.mixfileindex = run.nrchanwav + 5;
  run.outfileindex = run.nrchanwav + 6;
  run.pzmfileindex = run.nrchanwav + 7;
  run.ChanFile.assign(argv + run.wavfileoffset, argv + run.wavfileoffset + run.nrchanwav);
  run.MixFile = argv[run.mixfileindex];
  run.OutName = argv[run.outfileindex];
  run.PZMFile.assign(argv + run.pzmfileindex, argv + run.pzmfileindex + run.nrpzm);
  return 0;
}

void GetIdentities(sVadScanRun& run) {
  run.ChanId.assign(size_t(run.nrchanwav), std::string());
  run.ByteSkip.assign(size_t(run.nrchanwav), 0);
  run.PZMId.assign(size_t(run.nrpzm), std::string());
  run.ByteSkipPZM.assign(size_t(run.nrpzm), 0);
  for (int i = 0; i < run.nrchanwav; ++i) {
    sChanIdentity id = GetChanIdentity(run.ChanFile[size_t(i)].c_str());
    run.ChanId[size_t(i)] = id.Id;
    run.ByteSkip[size_t(i)] = id.Skew;
    if (id.Valid) std::fprintf(stderr, "chan: %d, Id: %s, skew: %d\n", i, id.Id.c_str(), id.Skew);
  }
  for (int p = 0; p < run.nrpzm; ++p) {
    sChanIdentity id = GetChanIdentity(run.PZMFile[size_t(p)].c_str());
    run.PZMId[size_t(p)] = id.Id;
    run.ByteSkipPZM[size_t(p)] = id.Skew;
    if (id.Valid) std::fprintf(stderr, "pzm: %d, Id: %s, skew: %d\n", p, id.Id.c_str(), id.Skew);
  }
}

// One key each, read at once; the parameter classes report a missing key.
static bool readBool(FILE* f, const char* key, bool def) { return CParBool(key, f, def ? 1 : 0).Par != 0; }
static int readInt(FILE* f, const char* key, int def) { return CParInt(key, f, def).Par; }
static float readFloat(FILE* f, const char* key, float def) { return CParFloat(key, f, def).Par; }
static std::string readString(FILE* f, const char* key, const char* def) {
  CParString s(key, f, def);
  return s.Par ? std::string(s.Par) : std::string();
}

int ReadSettings(sVadScanRun& run) {
  FILE* f = run.chanfp;
  sVadScanSettings& s = run.Set;
  s.OutputMode = CParEnum("Tools.Result.OutputMode", kOutputModeNames, f, FrameWise).Par;
  s.SpeechLabel = readString(f, "Tools.Result.SpeechLabel", " ");
  s.SilentLabel = readString(f, "Tools.Result.SilentLabel", "..");
  s.SpeechOffset = readFloat(f, "Tools.Result.SpeechOffset", 0.0f);
  // Deliberate order: the whole "Tools.NormSpecialFeatChan" prefix family is read
  // shortest key first, as the parameter files list it.
  s.NormSpecialFeatChan = readBool(f, "Tools.NormSpecialFeatChan", true);
  s.NormSpecialFeatChanSecondPass = readBool(f, "Tools.NormSpecialFeatChanSecondPass", false);
  s.NormSpecialFeatChanPerc = readFloat(f, "Tools.NormSpecialFeatChanPerc", 0.0f);
  s.NormSpecialFeatChanPercIndiv.assign(size_t(run.nrchanwav), 0.1f);
  for (int c = 0; c < run.nrchanwav; ++c) {
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + run.ChanId[size_t(c)];
    s.NormSpecialFeatChanPercIndiv[size_t(c)] = readFloat(f, key.c_str(), 0.1f);
  }
  s.NormSpecialFeatMix = readBool(f, "Tools.NormSpecialFeatMix", false);
  s.UseMaxToNormLoud = readBool(f, "Tools.UseMaxToNormLoud", true);
  s.LoudnessTauRise = readFloat(f, "Tools.LoudnessTauRise", 0.0f);
  s.LoudnessTauFall = readFloat(f, "Tools.LoudnessTauFall", 0.0f);
  s.UseModLoudTimesZCRate = readBool(f, "Tools.UseModLoudTimesZCRate", true);
  s.UsePZMEnergy = readBool(f, "Tools.UsePZMEnergy", false);
  s.CorrelationThres = readFloat(f, "Tools.CorrelationThres", 1.0f);
  s.CorrelThresMinLen = readInt(f, "Tools.CorrelThresMinLen", 0);
  s.CorrelationWinLen = readInt(f, "Tools.CorrelationWinLen", 768);
  s.CorrelationShift = readFloat(f, "Tools.CorrelationShift", 100.0f);
  s.CorrelationToPZMMin = readFloat(f, "Tools.CorrelationToPZMMin", 0.0f);
  s.BreathMinLen = readInt(f, "Tools.BreathMinLen", 50);
  s.BreathMaxLen = readInt(f, "Tools.BreathMaxLen", 125);
  s.BreathMinDist = readInt(f, "Tools.BreathMinDist", 150);
  s.BreathMaxDist = readInt(f, "Tools.BreathMaxDist", 500);
  s.NrConsecutiveBreath = readInt(f, "Tools.NrConsecutiveBreath", 3);
  s.Amplify = readBool(f, "Tools.Amplify", false);
  s.BegFrameAmplify = readInt(f, "Tools.BegFrameAmplify", 100);
  s.NrFrameForMean = readInt(f, "Tools.NrFrameForMean", 50);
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
  s.ModLoudThresMinLen = readInt(f, "Tools.ModLoudThresMinLen", 0);
  s.ModLoudThresSaturationLen = readInt(f, "Tools.ModLoudThresSaturationLen", 0);
  s.ChanSwitchRateUpThresPercent = readFloat(f, "Tools.ChanSwitchRateUpThresPercent", 0.8f);
  s.ChanSwitchRateLowThresPercent = readFloat(f, "Tools.ChanSwitchRateLowThresPercent", 0.5f);
  s.CtrlOutput = readBool(f, "Tools.Ctrl.Output", false);
  // Tools.Label.Keyword is read by CTool at set-up.
  return CheckSettings(run, kModule);
}

long LongestWindow(const sVadScanRun& run) {
  std::vector<std::string> names(run.ChanFile);
  names.insert(names.end(), run.PZMFile.begin(), run.PZMFile.end());
  long longest = SmallestFileBytes(names);
  if (longest < 0) longest = kMaxRecordingFrames * kSamplesPerFrame;
  return std::min(longest, long(INT_MAX));
}

int CheckSettings(const sVadScanRun& run, const char* module) {
  const sVadScanSettings& s = run.Set;
  bool ok = CheckSettingRange(module, 3480, "Tools.CorrelationWinLen", long(s.CorrelationWinLen), 1L,
                              LongestWindow(run));
  ok = ok && CheckSettingRange(module, 3480, "Tools.CorrelationSmoothLen", long(s.CorrelationSmoothLen), 1L,
                               kMaxRecordingFrames);
  ok = ok && CheckSettingRange(module, 3480, "Tools.Result.SmoothEnergyDelta", long(s.SmoothEnergyDelta), 0L,
                               kMaxRecordingFrames);
  ok = ok && CheckSettingRange(module, 3480, "Tools.ModLoudThresMinLen", long(s.ModLoudThresMinLen), 0L,
                               long(INT_MAX));
  ok = ok && CheckSettingRange(module, 3480, "Tools.ModLoudThresSaturationLen", long(s.ModLoudThresSaturationLen),
                               0L, long(INT_MAX));
  ok = ok && CheckSettingRange(module, 3480, "Tools.NormSpecialFeatChanPerc", double(s.NormSpecialFeatChanPerc),
                               0.0, 100.0);
  for (size_t c = 0; ok && c < s.NormSpecialFeatChanPercIndiv.size(); ++c) {
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + (c < run.ChanId.size() ? run.ChanId[c] : "");
    ok = CheckSettingRange(module, 3480, key.c_str(), double(s.NormSpecialFeatChanPercIndiv[c]), 0.0, 100.0);
  }
  return ok ? 0 : -1;
}

CTool::CTool(FILE* cfg) : LabelKeyWord("Tools.Label.Keyword", cfg, "???") {}

void InitOhrwerkAndVocSel(sVadScanRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  std::fprintf(stderr, "Initializing Ohrwerk and VocSel of all %d channels and of MixFile '%s' ... \n", n,
               run.MixFile.c_str());
  run.Tool = new CTool(run.chanfp);
  run.Set.LabelKeyword = run.Tool->LabelKeyWord.Par ? run.Tool->LabelKeyWord.Par : "";
  run.OhrwerkMixFile = new CLeanFront(run.chanfp);
  run.OhrwerkPZMFile.assign(size_t(m), nullptr);
  for (int p = 0; p < m; ++p) run.OhrwerkPZMFile[size_t(p)] = new CLeanFront(run.chanfp);
  run.VocSelMixFile = new CSpeechNonSpeechANN(kVadScanFramePeriod, run.vocselmixcfgfp);
  run.Ohrwerk.assign(size_t(n), nullptr);
  run.VocSel.assign(size_t(n), nullptr);
  run.VocSel2.assign(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    run.Ohrwerk[size_t(i)] = new CLeanFront(run.chanfp);
    run.VocSel[size_t(i)] = new CSpeechNonSpeechANN(kVadScanFramePeriod, run.vocselchancfgfp);
    run.VocSel2[size_t(i)] = new CSpeechNonSpeechANN(kVadScanFramePeriod, run.vocselchancfgfp2);
  }
  // Every front-end reads the same file, so the first channel's values are the file's.
  // The settings a front-end read, not read again: that would repeat the ERROR
  // lines of missing keys.
  const int shift = run.Ohrwerk[0]->getSampleShift();
  const float preemph = run.Ohrwerk[0]->getPreemphase();
  run.Framer.assign(size_t(n + m), nullptr);
  for (int k = 0; k < n + m; ++k) {
    run.Framer[size_t(k)] =
        new CFramerBuffer(kFramerBlockLen, unsigned(run.Set.CorrelationWinLen), "FileNIST", shift, preemph);
  }
  std::fputs("... DONE\n\n", stderr);
  if (run.Set.SpeechLabel == "NONE") run.Set.SpeechLabel.clear();
  if (run.Set.SilentLabel == "NONE") run.Set.SilentLabel.clear();
}

int StartOhrwerkAll(sVadScanRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  std::fprintf(stderr, "Start Ohrwerk of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    const char* name = run.ChanFile[size_t(i)].c_str();
    if (run.Ohrwerk[size_t(i)]->startOhrwerk(name, run.ByteSkip[size_t(i)]) == -1) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, name);
      return -1;
    }
  }
  std::fputs("... DONE\n\n", stderr);

  std::fputs("Start Ohrwerk of Mixfile ...\n", stderr);
  if (run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str(), 0) == -1) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    return -1;
  }
  std::fputs("... DONE\n\n", stderr);

  std::fprintf(stderr, "Start Ohrwerk of all %d PZMfiles ...\n", m);
  std::fprintf(stderr, "Start FramerBuffer of all %d PZMfiles ... \n", m);
  for (int p = 0; p < m; ++p) {
    const char* name = run.PZMFile[size_t(p)].c_str();
    if (run.OhrwerkPZMFile[size_t(p)]->startOhrwerk(name, run.ByteSkipPZM[size_t(p)]) == -1) {
      std::fprintf(stderr, "Can't open pzmfile '%s'\n", name);
      return -1;
    }
    // A window buffer that cannot start only matters to the correlation pass,
    // which finds it empty.
    (void)run.Framer[size_t(n + p)]->startBuf(name, run.ByteSkipPZM[size_t(p)]);
  }
  std::fputs("... DONE\n\n", stderr);

  std::fprintf(stderr, "Start FramerBuffer of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    (void)run.Framer[size_t(i)]->startBuf(run.ChanFile[size_t(i)].c_str(), run.ByteSkip[size_t(i)]);
  }
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

int StartVocSelAll(sVadScanRun& run) {
  const int n = run.nrchanwav;
  std::fprintf(stderr, "Start VocSel of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    std::string name = run.ChanFile[size_t(i)] + ".apost";
    if (run.VocSel[size_t(i)]->start(name.c_str()) < 0 || run.VocSel2[size_t(i)]->start(name.c_str()) < 0) {
      std::fprintf(stderr, "Can't open %d-th  pfile '%s'\n", i, name.c_str());
      return -1;
    }
  }
  std::fputs("... DONE\n\n", stderr);

  std::fputs("Start VocSel of Mixfile ...\n", stderr);
  std::string name = run.MixFile + ".apost";
  if (run.VocSelMixFile->start(name.c_str()) < 0) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", name.c_str());
    return -1;
  }
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

std::string ChannelResultName(const std::string& out, int i, int mode) {
  return out + "." + std::to_string(i) + (mode == FrameWise ? ".fwise" : ".trs");
}

std::vector<std::string> RunInputNames(const sVadScanRun& run, bool posteriors) {
  std::vector<std::string> ins = run.ParFile;
  ins.insert(ins.end(), run.ChanFile.begin(), run.ChanFile.end());
  ins.push_back(run.MixFile);
  ins.insert(ins.end(), run.PZMFile.begin(), run.PZMFile.end());
  if (posteriors) {
    for (const std::string& c : run.ChanFile) ins.push_back(c + ".apost");
    ins.push_back(run.MixFile + ".apost");
  }
  return ins;
}

namespace {

// The checks of OpenResultFiles before anything is created: 0 or -1 after the line.
int checkResultNames(const sVadScanRun& run, const SVadScanSetupForm& form, bool own) {
  std::vector<std::string> outs;
  for (int i = 0; i < run.nrchanwav; ++i) outs.push_back(ChannelResultName(run.OutName, i, run.Set.OutputMode));
  const std::string logName = run.OutName + ".log";
  outs.push_back(run.OutName);
  outs.push_back(logName);
  if (own)
    for (const char* suffix : kIntermediateSuffix) outs.push_back(run.OutName + suffix);
  if (RefuseSharedFiles(form.Module, form.NrFiles[0], outs, RunInputNames(run, own)) != 0) return -1;
  // A run refused here must not leave empty per-channel files behind.
  long bad = FindUncreatable({run.OutName, logName});
  if (bad == 0) DbgError(form.Module, form.NrResult[1], "can't open global outfile:", run.OutName.c_str());
  if (bad == 1) DbgError(form.Module, form.NrResult[2], "can't open min/max report:", logName.c_str());
  return bad < 0 ? 0 : -1;
}

int openResultFiles(sVadScanRun& run, const SVadScanSetupForm& form, bool own) {
  if (checkResultNames(run, form, own) != 0) return -1;
  run.outfp.assign(size_t(run.nrchanwav), nullptr);
  for (int i = 0; i < run.nrchanwav; ++i) {
    std::string name = ChannelResultName(run.OutName, i, run.Set.OutputMode);
    FILE* fp = std::fopen(name.c_str(), "w");
    if (!fp) {
      std::string text = "can't open " + std::to_string(i) + "-th outfile " + name + "!";
      DbgError(form.Module, form.NrResult[0], text.c_str());
      fp = stderr;
    }
    run.outfp[size_t(i)] = fp;
  }
  run.globoutfp = std::fopen(run.OutName.c_str(), "w");
  if (!run.globoutfp) {
    DbgError(form.Module, form.NrResult[1], "can't open global outfile:", run.OutName.c_str());
    return -1;
  }
  std::string logName = run.OutName + ".log";
  run.logfp = std::fopen(logName.c_str(), "w");
  if (!run.logfp) {
    DbgError(form.Module, form.NrResult[2], "can't open min/max report:", logName.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int OpenResultFiles(sVadScanRun& run) { return openResultFiles(run, kVadScanSetupForm, true); }

int OpenResultFiles(sVadScanRun& run, const SVadScanSetupForm& form) { return openResultFiles(run, form, false); }

int EndOfRun(sVadScanRun& run) { return EndOfRun(run, kVadScanSetupForm); }

int EndOfRun(sVadScanRun& run, const SVadScanSetupForm& form) {
  std::fputs("Free memory ...\n", stderr);
  int status = 0;
  for (size_t i = 0; i < run.outfp.size(); ++i) {
    // A channel whose file could not be created writes to standard error, which stays open.
    const std::string name = ChannelResultName(run.OutName, int(i), run.Set.OutputMode);
    if (CloseResult(run.outfp[i], run.outfp[i] == stderr ? "standard error" : name, form.Module,
                    form.NrFiles[1]) != 0)
      status = -1;
    run.outfp[i] = nullptr;
  }
  if (CloseResult(run.globoutfp, run.OutName, form.Module, form.NrFiles[1]) != 0) status = -1;
  if (CloseResult(run.logfp, run.OutName + ".log", form.Module, form.NrFiles[1]) != 0) status = -1;
  run.globoutfp = run.logfp = nullptr;
  for (size_t i = 0; i < run.Ohrwerk.size(); ++i) {
    if (run.Ohrwerk[i]) {
      run.Ohrwerk[i]->clearOhrwerk();
      delete run.Ohrwerk[i];
      run.Ohrwerk[i] = nullptr;
    }
  }
  if (run.OhrwerkMixFile) {
    run.OhrwerkMixFile->clearOhrwerk();
    delete run.OhrwerkMixFile;
    run.OhrwerkMixFile = nullptr;
  }
  run.Channel.clear();
  run.Channel.shrink_to_fit();
  run.energymin.clear();
  run.prefp.clear();
  std::fputs("Done\n", stderr);
  return status;
}
