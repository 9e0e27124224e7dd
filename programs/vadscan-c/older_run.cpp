// older_run: the passes, stages and results of the older builds of vadscan, in
// their own order, on vadscan's stages.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "correl.h"
#include "correl_windows.h"
#include "dbg_mess.h"
#include "detect.h"
#include "framer.h"
#include "io_guard.h"
#include "keep_alive.h"
#include "older.h"
#include "result_guard.h"
#include "round_reader.h"
#include "stages.h"
#include "stats.h"
#include "transcript.h"
#include "vocsel.h"
#include "xcorrel.h"

// Seconds from a fall's frame to the time written for it.
static const double kOlderFallOffset = 0.05;

void GetOlderMinAndMax(sOlderRun& run) {
  const sVadScanSettings& s = run.Set;
  if (!run.UseManualMinmax) {
    GetMinAndMax(run, s.NormSpecialFeatChanPerc, 0.0f, 0.0f, s.NormSpecialFeatChanPercIndiv);
    return;
  }
  std::fputs("Use manual minima and maxima of special features ...\n", stderr);
  // Subtracting 0 and dividing by 1 leaves every record as the front-end gave it.
  const size_t total = size_t(run.nrchanwav + 1 + run.nrpzm);
  for (std::vector<float>* v : {&run.energymin, &run.zcratemin, &run.sumloudmin, &run.modloudmin})
    v->assign(total, 0.0f);
  run.sumloudmax.assign(total, 1.0f);
  run.modloudmax.assign(total, 1.0f);
  std::fputs("... DONE\n\n", stderr);
  if (run.logfp) {
    WriteMinMaxReport(run, run.logfp);
    FlushResult(run.logfp);
  }
}

WindowSource OlderFramerSource(sVadScanRun& run, int WinLen) { return FramerWindowSource(run, WinLen); }

// Every pair of every frame; readsBySignal as for MeasureRows.
static int correlateEveryFrame(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source,
                               bool readsBySignal) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  std::fputs("Calculate crosscorrelation between indiv. channels ...\n", stderr);
  std::fputs("Calculate crosscorrelation between indiv. channels and pzm signals ...\n", stderr);
  if (run.logfp) std::fputs("#[frame] \tchan \tpzm \tcorrel \tshift \n", run.logfp);
  // Zero-filled, so rows after an early end read as frames not measured.
  run.Correl.assign(F, run.pairs(), 0.0f);
  run.CorrelPZM.assign(F, N * M, 0.0f);
  count = MeasureRows(0, F, N + M, WinLen, source,
                      [&](int r, std::vector<sPreparedWin>& prep, std::vector<float>& cross) {
    int p = 0;
    for (int i = 0; i < N; ++i)
      for (int j = i + 1; j < N; ++j, ++p)
        run.Correl(r, p) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(j)], WinLen, S, cross);
    for (int i = 0; i < N; ++i)
      for (int q = 0; q < M; ++q)
        run.correlPZM(r, i, q) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(N + q)], WinLen, S, cross);
  }, readsBySignal);
  // The windows are longer than the frames, so every signal runs out of
  // windows a few frames before its last frame: no message for that.
  return count < F ? -1 : 0;
}

int GetCorrelations(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source) {
  return correlateEveryFrame(run, count, WinLen, S, source, false);
}

void SmoothChannelInfo(sOlderRun& run, int W) {
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  const int N = run.nrchanwav;
  const size_t cols = size_t(N + 1);
  std::fputs("Smoothing MaxChanInfo... \n\n", stderr);
  run.ChanCount.assign(F, int(cols), 0);
  if (W >= 1 && run.Channel.size() >= size_t(F)) {
    // The window of frame f is f-W/2 .. f-W/2+W-1 clamped to the run; both ends
    // only move forward with f, so the counts slide along with one add and one
    // removal per frame.
    std::vector<int> counts(cols, 0);
    auto column = [&](long k) {
      const int c = run.Channel[size_t(k)];
      return size_t(c >= 0 && c < N ? c : N);
    };
    long a = 0, b = 0;  // counts hold frames a .. b-1
    for (int f = 0; f < F; ++f) {
      const long lo = long(f) - W / 2;
      const long from = lo < 0 ? 0 : lo;
      const long to = lo + W < long(F) ? lo + W : long(F);
      for (; b < to; ++b) ++counts[column(b)];
      for (; a < from; ++a) --counts[column(a)];
      if (run.Channel[size_t(f)] < 0) continue;
      std::copy(counts.begin(), counts.end(), &run.ChanCount(f, 0));
    }
  }
  std::fputs("... DONE\n\n", stderr);
}

namespace {

bool mixSpeaks(sVadScanRun& run, int f) { return run.SpeechFlag(f, run.nrchanwav) >= PUS; }
bool chanSpeaks(sVadScanRun& run, int f, int c) { return run.OverlapFlag(f, c) == 1; }

void mixLines(FILE* fp, double t, bool speaks, const std::string& speech, const std::string& silent) {
  if (!fp) return;
  std::fprintf(fp, "<Sync time=\"%.3f\" chan=\"default\"/>\n", t);
  if (speaks)
    std::fprintf(fp, "%s:\n", speech.c_str());
  else
    std::fprintf(fp, "%s\n", silent.c_str());
}

void chanLines(sOlderRun& run, int c, double t, const std::string& label) {
  if (FILE* g = run.globoutfp) std::fprintf(g, "<Sync time=\"%.3f\" chan=\"%s\"/>\n%s\n", t,
                                            run.ChanId[size_t(c)].c_str(), label.c_str());
  if (FILE* o = size_t(c) < run.outfp.size() ? run.outfp[size_t(c)] : nullptr)
    std::fprintf(o, "<Sync time=\"%.3f\"/>\n%s\n", t, label.c_str());
}

}  // namespace

void PrintOlderResults(sOlderRun& run, bool OverlapWanted, int mode, const std::string& SpeechLabel,
                       const std::string& SilentLabel) {
  std::fputs(OverlapWanted ? "Output WITH overlap\n\n" : "Output WITHOUT overlap\n\n", stderr);
  const int F = run.nrframe;
  const int N = run.nrchanwav;
  if (!OverlapWanted || mode != XML_MULT || F < 1) return;
  if (!run.SpeechFlag.covers(F, run.cols()) || !run.OverlapFlag.covers(F, N) || run.ChanId.size() < size_t(N))
    return;
  mixLines(run.globoutfp, 0.0, mixSpeaks(run, 0), SpeechLabel, SilentLabel);
  for (int c = 0; c < N; ++c) chanLines(run, c, 0.0, chanSpeaks(run, 0, c) ? SpeechLabel : SilentLabel);
  for (int f = 1; f < F; ++f) {
    const double t = double(f) / 100.0;
    const double tFall = t + kOlderFallOffset;
    const bool mixNow = mixSpeaks(run, f);
    if (mixNow != mixSpeaks(run, f - 1)) mixLines(run.globoutfp, mixNow ? t : tFall, mixNow, SpeechLabel, SilentLabel);
    for (int c = 0; c < N; ++c) {
      const bool now = chanSpeaks(run, f, c);
      if (now != chanSpeaks(run, f - 1, c)) chanLines(run, c, now ? t : tFall, now ? SpeechLabel : SilentLabel);
    }
  }
}

void PrintOlderSpeechFlagArray(sVadScanRun& run, FILE* fp) {
  PrintNumberedSpeechFlagArray(run, fp, [](int flag) { return gen2001::flagNumber(ESpeechFlag(flag)); });
}

namespace {

void dumpChannels(sVadScanRun& run, const char* chanTitle, const char* flagTitle) {
  std::fputs(chanTitle, stderr);
  PrintChannelArray(run, stderr);
  std::fputs(flagTitle, stderr);
  PrintOverlapFlagArray(run, stderr);
}

// The table stages of a run, from the detection tables to the results.
void runOlderStages(sOlderRun& run) {
  const sVadScanSettings& s = run.Set;
  SmoothAndCorrectEnergies(run, PrintOlderSpeechFlagArray);

  GetActiveChannel(run, 0.25f, true);
  if (s.CtrlOutput) dumpChannels(run, "Active CHANNEL before smoothing\n", "Active OVERLAPFLAG before smoothing\n");
  SmoothChannelInfo(run, s.SmoothWindowLen);
  if (s.CtrlOutput) dumpChannels(run, "Active CHANNEL after smoothing\n", "Active OVERLAPFLAG after smoothing\n");
  // The threshold alone: every ended run is judged whatever its length.
  ReviseOverlapFlagsWithModLoudThres(run, s.ModLoudMaxThres, 0, 0, true);
  if (s.CtrlOutput) {
    std::fputs("OVERLAPFLAG after revision (modloudthres for max)\n", stderr);
    PrintOverlapFlagArray(run, stderr);
  }
  if (s.CorrelationThres < 1.0f) {
    if (s.UseCorrelPerSpurt)
      UseCorrelations(run, s.CorrelationThres, 0);
    else if (s.UseCorrelPerFrame)
      UseCorrelationsPerFrame(run, s.CorrelationThres, s.CorrelationSmoothLen);
  }
  PrintOlderResults(run, s.OverlapWanted, s.OutputMode, s.SpeechLabel, s.SilentLabel);
  PrintFooter(run, s.OutputMode);
}

}  // namespace

int StepOlderDetector(sOlderRun& run, int which, int signal, const float* x) {
  if (which == kStepMix) return run.GmmMix->detectandupdate(x);
  return (which == kStepChan1 ? run.Gmm : run.Gmm2)[size_t(signal)]->detectandupdate(x);
}

int OlderBuildMain(int argc, char** argv, const SOlderBuild& build, const OlderStepMaker& makeStep) {
  DbgFatalOnNoMemory(build.Setup.Module, 999);
  GuardResults();
  if (argc < 5) {
    std::fputs(kOlderUsage, stderr);
    return -1;
  }
  return RunOlderBuild(argc, argv, build, makeStep);
}

int RunOlderBuild(int argc, char** argv, const SOlderBuild& build, const OlderStepMaker& makeStep) {
  // Kept to the end of the process and never destroyed: the detectors it holds
  // must not write anything back into their parameter files.
  sOlderRun& run = MakeKeptAlive<sOlderRun>();
  if (OpenParameterFiles(argv, run, build.Setup) != 0) return -1;
  if (SplitArguments(argc, argv, run, build.Setup) != 0) return -1;
  GetOlderIdentities(run);
  if (ReadOlderSettings(run, build) != 0) return -1;
  InitOlderComponents(run);
  if (CheckOlderModels(run, argv, build) != 0) return -1;
  if (StartOhrwerkAll(run, build.Setup) != 0) {
    std::fputs("ERROR: Could not start acoustic preprocessing of all channels!\n", stderr);
    return -1;
  }
  StartOlderDetectors(run);
  if (OpenResultFiles(run, build.Setup) != 0) return -1;
  PrintHeader(run, run.Set.OutputMode);

  const sVadScanSettings& s = run.Set;
  GetOlderMinAndMax(run);
  run.nrframe = CountFrames(run);
  std::fprintf(stderr, "nr of frames in mixfile: %d\n", run.nrframe);

  int count = 0;
  const int shift = truncToInt(s.CorrelationShift);
  // Each window buffer reads its own file; only the shared pre-emphasis memory ties them.
  correlateEveryFrame(run, count, s.CorrelationWinLen, shift, FramerWindowSource(run, s.CorrelationWinLen),
                      !ReadsInOrder(run.Ohrwerk));
  if (s.CtrlOutput) {
    std::fputs("Correlations\n", stderr);
    PrintCorrelationArray(run, stderr, count);
    PrintPZMCorrelationArray(run, stderr, count);
  }
  // Stages over unfilled tables would report silence as a result.
  if (GetVocSelAndEnergy(run, s.NormSpecialFeatChan, s.NormSpecialFeatMix, s.NormSpecialFeatChanPerc,
                         s.UseMaxToNormLoud, makeStep(run)) != 0)
    return -1;
  // Only now is the run as long as its shortest signal, which tells the windows
  // every signal holds.
  if (CheckCorrelationWindows(run, 0, count, build.Setup.Module, build.Setup.NrWindows[1]) != 0) return -1;
  runOlderStages(run);
  if (EndOfRun(run, build.Setup) != 0) return -1;
  return CommitRunResults(build.Setup.Module, build.Setup.NrFiles[1]);
}
