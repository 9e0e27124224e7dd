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

// Module name carried by every ERROR line of this form and handed to CheckSettings by
// ReadSettings.
static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// Printed by main when fewer than five arguments are given, and by SplitArguments whenever the
// counts it derives do not fit.
const char kVadScanUsage[] =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm> [skip=skipframes]\n";

// The numbers tag this program's ERROR lines: four for the parameter files in argument order,
// three for the result-file failures, and two pairs for the window buffers and the result files;
// the last field lets a trailing skip= argument through.
const SVadScanSetupForm kVadScanSetupForm = {
    kModule, {3492, 3494, 3496, 3498}, {3736, 3738, 3740}, {3732, 3748}, {3750, 3852}, kVadScanUsage,
    "ERROR: at least one PZM-file is required for this version\n", true};

// Window buffers step by one frame.
static const unsigned kFramerBlockLen = 160;

// Forwards with this program's form; the form overload lets another setup form reuse the same
// opening.
int OpenParameterFiles(char** argv, sVadScanRun& run) { return OpenParameterFiles(argv, run, kVadScanSetupForm); }

int OpenParameterFiles(char** argv, sVadScanRun& run, const SVadScanSetupForm& form) {
  // The slots follow the first four arguments of the usage line; the first file (chanfp) is the
  // one that ReadSettings, CTool and every CLeanFront read.
  return OpenParameterFileSlots(
      argv,
      {{&run.chanfp, form.NrOpen[0], "can't open ohrwerk-cfg-file:"},
       {&run.vocselchancfgfp, form.NrOpen[1], "can't open first channel-specific vocsel-cfg-file:"},
       {&run.vocselchancfgfp2, form.NrOpen[2], "can't open second channel-specific vocsel-cfg-file:"},
       {&run.vocselmixcfgfp, form.NrOpen[3], "can't open vocsel-cfg-file:"}},
      form.Module, run);
}

// The integer at the start of text (base 10, leading blanks and a sign allowed);
// 0 without leading digits, clamped to the int range.
static int leadingInt(const char* text) {
  // strtol stops at the first non-digit, so "12x" gives 12 and "skip=3" gives 0; an out-of-range
  // count saturates at LONG_MAX or LONG_MIN and is then clamped to int.
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

int SplitArguments(int argc, char** argv, sVadScanRun& run) {
  return SplitArguments(argc, argv, run, kVadScanSetupForm);
}

int SplitArguments(int argc, char** argv, sVadScanRun& run, const SVadScanSetupForm& form) {
  // With a trailing skip= argument the table-microphone count is the argument before it; the value
  // after skip= is not parsed here.
  bool skip = form.AcceptSkip && std::strncmp(argv[argc - 1], "skip=", 5) == 0;
  // Positions below are derived in long so that an absurd count cannot overflow.
  long m = leadingInt(argv[skip ? argc - 2 : argc - 1]);
  // argv holds the program, four parameter files, N channels, mix, outfile, M table microphones
  // and the count, so argc = N + M + 8 (+1 with skip); e.g. argc 13 with count "2" gives N = 13 -
  // 2 - 8 = 3.
  long n = long(argc) - m - (skip ? 9 : 8);
  // A missing or non-numeric count reads as 0 and lands here as well, so the PZM text comes before
  // the usage.
  if (m <= 0) {
    std::fputs(form.NoPZMText, stderr);
    std::fputs(form.Usage, stderr);
    return -1;
  }
  // Too few arguments for the stated count leave no room for a channel.
  if (n < 1) {
    std::fputs(form.Usage, stderr);
    return -1;
  }
  run.nrpzm = int(m);
  run.nrchanwav = int(n);
  // Channels plus the mix.
  run.totnrwav = run.nrchanwav + 1;
  run.nrskip = 0;
  // argv indices of the layout above; with N = 3 the channels are 5..7, the mix 8, the outfile 9
  // and the table microphones from 10.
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

// Must run before ReadSettings and CheckSettings, which build per-channel keys from ChanId; the
// skews become the byte offsets at which the front-ends and window buffers start. A file whose
// identity is not valid still gets whatever Id and skew GetChanIdentity returned, only without the
// line.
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

void ReadNormChanKeys(FILE* f, sVadScanSettings& s) {
  // Deliberate order: the whole "Tools.NormSpecialFeatChan" prefix family is read
  // shortest key first, as the parameter files list it.
  s.NormSpecialFeatChan = ReadBoolKey("Tools.NormSpecialFeatChan", f, s.NormSpecialFeatChan);
  s.NormSpecialFeatChanSecondPass =
      ReadBoolKey("Tools.NormSpecialFeatChanSecondPass", f, s.NormSpecialFeatChanSecondPass);
  s.NormSpecialFeatChanPerc = ReadFloatKey("Tools.NormSpecialFeatChanPerc", f, s.NormSpecialFeatChanPerc);
}

// Each key is read with the current setting as its fallback; a conflict or a smoothing length
// below 1 returns before the result keys and ModLoudMaxThres are read.
int ReadCorrelUseAndResultKeys(FILE* f, sVadScanSettings& s) {
  s.UseCorrelPerFrame = ReadBoolKey("Tools.UseCorrelPerFrame", f, s.UseCorrelPerFrame);
  s.UseCorrelPerSpurt = ReadBoolKey("Tools.UseCorrelPerSpurt", f, s.UseCorrelPerSpurt);
  if (s.UseCorrelPerSpurt && s.UseCorrelPerFrame) {
    std::fputs("Can't apply both methods for using correlations (per frame and per spurt) at the same time\n",
               stderr);
    return -1;
  }
  // CheckSettings bounds this again from above, at kMaxRecordingFrames.
  s.CorrelationSmoothLen = ReadIntKey("Tools.CorrelationSmoothLen", f, s.CorrelationSmoothLen);
  if (s.CorrelationSmoothLen < 1) {
    std::fputs("CorrelationSmoothLen must be greater than zero\n", stderr);
    return -1;
  }
  ReadResultKeys(f, s);
  s.ModLoudMaxThres = ReadFloatKey("Tools.ModLoudMaxThres", f, s.ModLoudMaxThres);
  return 0;
}

void ReadSwitchAndCtrlKeys(FILE* f, sVadScanSettings& s) {
  s.ChanSwitchRateUpThresPercent =
      ReadFloatKey("Tools.ChanSwitchRateUpThresPercent", f, s.ChanSwitchRateUpThresPercent);
  s.ChanSwitchRateLowThresPercent =
      ReadFloatKey("Tools.ChanSwitchRateLowThresPercent", f, s.ChanSwitchRateLowThresPercent);
  s.CtrlOutput = ReadBoolKey("Tools.Ctrl.Output", f, s.CtrlOutput);
}

// Every key comes from the ohrwerk file; each read passes the value already in run.Set as the
// fallback, so keys absent from the file keep those values.
int ReadSettings(sVadScanRun& run) {
  FILE* f = run.chanfp;
  sVadScanSettings& s = run.Set;
  ReadOutputKeys(f, s);
  s.SpeechOffset = ReadFloatKey("Tools.Result.SpeechOffset", f, s.SpeechOffset);
  ReadNormChanKeys(f, s);
  // One percentile per channel, keyed by its identity: a channel with Id "3" reads
  // "Tools.NormSpecialFeatChanPercIndiv.Chan3".
  s.NormSpecialFeatChanPercIndiv.assign(size_t(run.nrchanwav), s.kChanPercIndivDefault);
  for (int c = 0; c < run.nrchanwav; ++c) {
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + run.ChanId[size_t(c)];
    s.NormSpecialFeatChanPercIndiv[size_t(c)] = ReadFloatKey(key.c_str(), f, s.NormSpecialFeatChanPercIndiv[size_t(c)]);
  }
  s.NormSpecialFeatMix = ReadBoolKey("Tools.NormSpecialFeatMix", f, s.NormSpecialFeatMix);
  s.UseMaxToNormLoud = ReadBoolKey("Tools.UseMaxToNormLoud", f, s.UseMaxToNormLoud);
  s.LoudnessTauRise = ReadFloatKey("Tools.LoudnessTauRise", f, s.LoudnessTauRise);
  s.LoudnessTauFall = ReadFloatKey("Tools.LoudnessTauFall", f, s.LoudnessTauFall);
  s.UseModLoudTimesZCRate = ReadBoolKey("Tools.UseModLoudTimesZCRate", f, s.UseModLoudTimesZCRate);
  s.UsePZMEnergy = ReadBoolKey("Tools.UsePZMEnergy", f, s.UsePZMEnergy);
  s.CorrelationThres = ReadFloatKey("Tools.CorrelationThres", f, s.CorrelationThres);
  s.CorrelThresMinLen = ReadIntKey("Tools.CorrelThresMinLen", f, s.CorrelThresMinLen);
  s.CorrelationWinLen = ReadIntKey("Tools.CorrelationWinLen", f, s.CorrelationWinLen);
  s.CorrelationShift = ReadFloatKey("Tools.CorrelationShift", f, s.CorrelationShift);
  s.CorrelationToPZMMin = ReadFloatKey("Tools.CorrelationToPZMMin", f, s.CorrelationToPZMMin);
  s.BreathMinLen = ReadIntKey("Tools.BreathMinLen", f, s.BreathMinLen);
  s.BreathMaxLen = ReadIntKey("Tools.BreathMaxLen", f, s.BreathMaxLen);
  s.BreathMinDist = ReadIntKey("Tools.BreathMinDist", f, s.BreathMinDist);
  s.BreathMaxDist = ReadIntKey("Tools.BreathMaxDist", f, s.BreathMaxDist);
  s.NrConsecutiveBreath = ReadIntKey("Tools.NrConsecutiveBreath", f, s.NrConsecutiveBreath);
  s.Amplify = ReadBoolKey("Tools.Amplify", f, s.Amplify);
  s.BegFrameAmplify = ReadIntKey("Tools.BegFrameAmplify", f, s.BegFrameAmplify);
  s.NrFrameForMean = ReadIntKey("Tools.NrFrameForMean", f, s.NrFrameForMean);
  // A rejected correlation setting ends the reading here, leaving the keys below at their earlier
  // values.
  if (ReadCorrelUseAndResultKeys(f, s) != 0) return -1;
  s.ModLoudThresMinLen = ReadIntKey("Tools.ModLoudThresMinLen", f, s.ModLoudThresMinLen);
  s.ModLoudThresSaturationLen = ReadIntKey("Tools.ModLoudThresSaturationLen", f, s.ModLoudThresSaturationLen);
  ReadSwitchAndCtrlKeys(f, s);
  // Tools.Label.Keyword is read by CTool at set-up.
  return CheckSettings(run, kModule);
}

// Upper bound for Tools.CorrelationWinLen: the smallest size among the channel and
// table-microphone files (the mix is not included); a negative result from SmallestFileBytes falls
// back to the size of the longest recording, and the bound is clamped to INT_MAX because the
// window length is an int.
long LongestWindow(const sVadScanRun& run) {
  std::vector<std::string> names(run.ChanFile);
  names.insert(names.end(), run.PZMFile.begin(), run.PZMFile.end());
  long longest = SmallestFileBytes(names);
  if (longest < 0) longest = kMaxRecordingFrames * kSamplesPerFrame;
  return std::min(longest, long(INT_MAX));
}

// The checks chain on ok, so only the first setting out of range is reported; all share ERROR
// number 3480.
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
    // Within ReadSettings the percentile list has one entry per ChanId; the empty suffix only
    // covers a caller whose lists differ in length.
    std::string key = "Tools.NormSpecialFeatChanPercIndiv.Chan" + (c < run.ChanId.size() ? run.ChanId[c] : "");
    ok = CheckSettingRange(module, 3480, key.c_str(), double(s.NormSpecialFeatChanPercIndiv[c]), 0.0, 100.0);
  }
  return ok ? 0 : -1;
}

// Builds one front-end for the mix, one per table microphone and one per channel, all from the
// ohrwerk file, plus two detectors per channel (first- and second-pass files) and one for the mix;
// the objects are held by run and not released here.
void InitOhrwerkAndVocSel(sVadScanRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  PrintInitLine(run);
  run.Tool = new CTool(run.chanfp);
  // Taken from CTool, which reads Tools.Label.Keyword when it is built.
  run.Set.LabelKeyword = run.Tool->keyWord();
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
  EndComponentSetUp(run);
}

// The window buffers must be built after the front-ends, since device, sample shift and
// pre-emphasis are copied from the first channel's front-end; SplitArguments guarantees at least
// one channel, so the fallbacks apply only to callers that skip it.
void EndComponentSetUp(sVadScanRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  // Every front-end reads the same file, so the first channel's values are the
  // file's (read from the front-end: reading the file again would repeat the
  // ERROR lines of missing keys). The window buffers read each signal as its
  // front-end does.
  const CLeanFront* first = n > 0 ? run.Ohrwerk[0] : nullptr;
  const char* device = first ? first->getDevice() : "???";
  const int shift = first ? first->getSampleShift() : 0;
  const float preemph = first ? first->getPreemphase() : 0.0f;
  // Layout: buffers 0..n-1 are the channels and n..n+m-1 the table microphones, the order by which
  // CheckCorrelationWindows names a buffer's file.
  run.Framer.assign(size_t(n + m), nullptr);
  for (int k = 0; k < n + m; ++k) {
    run.Framer[size_t(k)] =
        new CFramerBuffer(kFramerBlockLen, unsigned(run.Set.CorrelationWinLen), device, shift, preemph);
  }
  std::fputs("... DONE\n\n", stderr);
  ClearNoneLabels(run.Set);
}

int StartOhrwerkAll(sVadScanRun& run) { return StartOhrwerkAll(run, kVadScanSetupForm); }

// Starts window buffer k on name at skew bytes; -1 after the line naming it.
static int startWindowBuffer(sVadScanRun& run, const SVadScanSetupForm& form, int k, const char* name, int skew) {
  // Started at the same byte skew as the signal's front-end, so window k lines up with frame k.
  if (run.Framer[size_t(k)]->startBuf(name, skew) == 0) return 0;
  // The correlation pass would find it empty and measure nothing.
  DbgError(form.Module, form.NrWindows[0], "can't start correlation window buffer on:", name);
  return -1;
}

// Order: channel and mix front-ends, then each table microphone's front-end and window buffer,
// then the channel window buffers; the first failure returns -1 and leaves everything started
// before it running.
int StartOhrwerkAll(sVadScanRun& run, const SVadScanSetupForm& form) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  const int started = StartChannelsAndMix(
      run,
      [&run](int i) { return run.Ohrwerk[size_t(i)]->startOhrwerk(run.ChanFile[size_t(i)].c_str(),
                                                                  run.ByteSkip[size_t(i)]); },
      [&run] { return run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str(), 0); });
  if (started != 0) return -1;

  std::fprintf(stderr, "Start Ohrwerk of all %d PZMfiles ...\n", m);
  std::fprintf(stderr, "Start FramerBuffer of all %d PZMfiles ... \n", m);
  for (int p = 0; p < m; ++p) {
    const char* name = run.PZMFile[size_t(p)].c_str();
    // Only a return of exactly -1 counts as a failure here.
    if (run.OhrwerkPZMFile[size_t(p)]->startOhrwerk(name, run.ByteSkipPZM[size_t(p)]) == -1) {
      std::fprintf(stderr, "Can't open pzmfile '%s'\n", name);
      return -1;
    }
    if (startWindowBuffer(run, form, n + p, name, run.ByteSkipPZM[size_t(p)]) != 0) return -1;
  }
  std::fputs("... DONE\n\n", stderr);

  std::fprintf(stderr, "Start FramerBuffer of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    if (startWindowBuffer(run, form, i, run.ChanFile[size_t(i)].c_str(), run.ByteSkip[size_t(i)]) != 0) return -1;
  }
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

// Both detectors of a channel read the same posterior file, the input name with ".apost" appended;
// with || the second detector is not started when the first fails. Must follow
// InitOhrwerkAndVocSel, which builds the detectors.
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

// Order: parameter files, channels, mix, table microphones, then the posterior files when asked
// for.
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

// The result form takes the first file number, the three result numbers, a ".log" suffix and the
// second file number.
sResultForm resultForm(const SVadScanSetupForm& form) {
  return {form.Module, form.NrFiles[0], form.NrResult[0], form.NrResult[1], form.NrResult[2], ".log",
          form.NrFiles[1]};
}

// With own (this program's form) the intermediate files OutName + suffix are added and the
// posterior files count as inputs; another form passes neither.
int openResultFiles(sVadScanRun& run, const SVadScanSetupForm& form, bool own) {
  std::vector<std::string> more;
  if (own)
    for (const char* suffix : kIntermediateSuffix) more.push_back(run.OutName + suffix);
  return OpenRunResults(run, run.Set.OutputMode, resultForm(form), RunInputNames(run, own), more);
}

}  // namespace

int OpenResultFiles(sVadScanRun& run) { return openResultFiles(run, kVadScanSetupForm, true); }

int OpenResultFiles(sVadScanRun& run, const SVadScanSetupForm& form) { return openResultFiles(run, form, false); }

int EndOfRun(sVadScanRun& run) { return EndOfRun(run, kVadScanSetupForm); }

// The channel data and energy minima are released whatever EndRunFiles returned; the status is
// passed on so main can fail the run after the tables are freed.
int EndOfRun(sVadScanRun& run, const SVadScanSetupForm& form) {
  const int status = EndRunFiles(run, resultForm(form), run.Ohrwerk, run.OhrwerkMixFile);
  run.Channel.clear();
  run.Channel.shrink_to_fit();
  run.energymin.clear();
  return status;
}
