// stages.cpp: the table stages of vadscan and the run from the detection tables to
// the transcripts.
#include "stages.h"

#include <cstdio>
#include <vector>

#include "correl.h"
#include "correl_windows.h"
#include "transcript.h"
#include "vocsel.h"

namespace {

// Flags compare by position: PUS, OUS, SUS and S end in speech.
bool speechLike(int flag) { return flag >= PUS; }

// Moving average of one (N+1)-column table, in place.
void smoothTable(sVadScanRun& run, CFrameTable<float>& table, int d) {
  // Both bounds come from the run, not the table, so a table that does not cover F rows and cols()
  // columns is left untouched rather than read out of range.
  const int F = run.nrframe;
  const int cols = run.cols();
  if (F < 1 || !table.covers(F, cols)) return;
  // In long: 2d + 1 must not overflow for any int d.
  const float len = float(2L * d + 1L);
  // Rows are overwritten in ascending order, so for row f the window rows below f already hold
  // smoothed values while rows above still hold raw ones. With d = 1 and F = 3, row 0 averages
  // rows 0, 0 and 1, and row 1 then uses the new row 0.
  for (int f = 0; f < F; ++f) {
    for (int c = 0; c < cols; ++c) {
      float sum = 0.0f;
      for (long k = long(f) - d; k <= long(f) + d; ++k) {
        // Clamping repeats the edge rows instead of shrinking the window, so the divisor stays 2d
        // + 1 at both ends of the table.
        long r = k < 0 ? 0 : (k > F - 1 ? F - 1 : k);
        sum += table(int(r), c);
      }
      table(f, c) = sum / len;
    }
  }
}

// Speech-like channel (by flags) with the largest ModLoud, lowest index on ties; -1.
int loudestChannel(sVadScanRun& run, const CFrameTable<int>& flags, int f) {
  const int N = run.nrchanwav;
  int best = -1;
  // The start value lies below any ModLoud the table can hold, so the first speech-like channel
  // always sets best. The strict comparison keeps the lower index on ties. best stays -1 when no
  // channel in the given flag table is speech-like.
  float max = -1.0e30f;
  for (int c = 0; c < N; ++c) {
    if (!speechLike(flags(f, c))) continue;
    if (run.ModLoud(f, c) > max) {
      max = run.ModLoud(f, c);
      best = c;
    }
  }
  return best;
}

// What the rejection stages called below (and the dumps) will read of the
// correlation tables; the dumps read every cell.
CCorrelationReads stageReads(const sVadScanRun& run, const sRejectionStage& pzm, const sRejectionStage& crosstalk) {
  CCorrelationReads reads;
  // With Tools.Ctrl.Output the default reads object is returned without narrowing to the two
  // stages, since the dumps afterwards read every cell.
  if (run.Set.CtrlOutput) return reads;
  reads.readForPZMStage(run, pzm);
  reads.readForCrosstalkStage(run, crosstalk);
  return reads;
}

void dumpEnergies(sVadScanRun& run, const char* title) {
  std::fputs(title, stderr);
  PrintEnergyArray(run, stderr);
  PrintModLoudArray(run, stderr);
}

}  // namespace

void SmoothEnergies(sVadScanRun& run, int d) {
  std::fprintf(stderr, "Smooth Energies (buflen: %ld)\n", 2L * d + 1L);
  smoothTable(run, run.Energy, d);
}

void SmoothModLoud(sVadScanRun& run, int d) {
  std::fprintf(stderr, "Smooth ModLoud (buflen: %ld)\n", 2L * d + 1L);
  smoothTable(run, run.ModLoud, d);
}

int CorrectVocSelWithEnergyThres(sVadScanRun& run, int count, const float* thresholds) {
  const int N = run.nrchanwav;
  std::fprintf(stderr, "Use energy threshold to correct S/NS info\n");
  // The check runs before the frame loop, so a refused count leaves every flag as it was.
  if ((count != 0 && count != N) || thresholds == nullptr) {
    std::fprintf(stderr, "Sorry, can not perform comparison with energy threshold!\n");
    std::fprintf(stderr, "You must either use one global threshold or one threshold for each channel!\n");
    return -1;
  }
  for (int f = 0; f < run.nrframe; ++f) {
    for (int c = 0; c < N; ++c) {
      // With count = N each channel uses its own entry. With count = 0 only thresholds[0] is read.
      // Column N, the mix, is never visited.
      const float thr = count == N && count != 0 ? thresholds[c] : thresholds[0];
      // Only S frames are lowered. PUS, OUS and SUS keep their flag even at low energy.
      if (run.SpeechFlag(f, c) == S && run.Energy(f, c) <= thr) run.SpeechFlag(f, c) = P;
    }
  }
  return 0;
}

void GetActiveChannel(sVadScanRun& run, float /*value*/, bool mixGate) {
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  const int N = run.nrchanwav;
  std::fprintf(stderr, "\nDecide which channel is active at each timeframe ...\n");
  // Both tables are rebuilt from scratch on every call, so the active channel of a frame without
  // any speech stays -1 and its OverlapFlag row stays 0.
  run.Channel.assign(size_t(F), -1);
  run.OverlapFlag.assign(F, N, 0);
  for (int f = 0; f < F; ++f) {
    // The mix column is rewritten to P only when mixGate is set, which the default of false never
    // does.
    if (mixGate && !speechLike(run.SpeechFlag(f, N))) {
      run.SpeechFlag(f, N) = P;
      continue;
    }
    int k = 0;
    int only = -1;
    for (int c = 0; c < N; ++c) {
      if (speechLike(run.SpeechFlag(f, c))) {
        ++k;
        only = c;
        // Every speech-like channel is marked in OverlapFlag, even though only one of them becomes
        // the active channel of the frame.
        run.OverlapFlag(f, c) = 1;
      }
    }
    if (k == 1) {
      run.Channel[size_t(f)] = only;
    } else if (k >= 2) {
      // With two or more speech-like channels the louder one wins. For example, channels 0 and 2
      // flagged S with ModLoud 3.0 and 5.0 give channel 2.
      run.Channel[size_t(f)] = loudestChannel(run, run.SpeechFlag, f);
    } else {
      // No channel by the first detector: the second detector's loudest speaker.
      const int c = loudestChannel(run, run.SpeechFlag2, f);
      if (c >= 0) {
        run.OverlapFlag(f, c) = 1;
        run.Channel[size_t(f)] = c;
        // The fallback writes S back into SpeechFlag, so later stages see this frame as speech by
        // the first detector on that channel.
        run.SpeechFlag(f, c) = S;
      }
    }
  }
  std::fprintf(stderr, "... DONE\n\n");
}

void ReviseOverlapFlagsWithModLoudThres(sVadScanRun& run, float thr, int MinLen, int SatLen, bool keepOpenRun) {
  const int F = run.nrframe;
  const int N = run.nrchanwav;
  std::fprintf(stderr, "\nUse threshold (%f) on mod. loudness to correct S/NS-info ...\n", thr);
  if (F < 1) return;
  for (int c = 0; c < N; ++c) {
    int start = 0;
    float max = 0.0f;
    // A run that begins at frame 0 is never seen as a 0-to-1 edge by the loop below, so its
    // maximum is seeded here and start stays 0.
    if (run.OverlapFlag(0, c) == 1) max = run.ModLoud(0, c);
    for (int f = 1; f < F; ++f) {
      const int cur = run.OverlapFlag(f, c);
      const int prev = run.OverlapFlag(f - 1, c);
      if (cur == 1 && prev != 1) {
        start = f;
        max = run.ModLoud(f, c);
      } else if (cur == 1 && prev == 1) {
        if (run.ModLoud(f, c) > max) max = run.ModLoud(f, c);
      } else if (cur != 1 && prev == 1) {
        // L counts the frames start .. f-1 of the run that has just ended.
        const int L = f - start;
        bool clear = false;
        if (L > SatLen) {
          clear = max < thr;
        } else if (L > MinLen) {
          // This is a linear ramp between MinLen and SatLen. With thr = 1.0, MinLen = 10, SatLen =
          // 30 and L = 20 the limit is 1.0 / 20 * 10 = 0.5, so the run is cleared only if its
          // largest ModLoud is below 0.5. L == SatLen gives the full threshold.
          clear = max < thr / float(long(SatLen) - MinLen) * float(long(L) - MinLen);
        }
        // Frame f itself is already 0; clearing start .. f is kept as it was.
        if (clear)
          for (int k = start; k <= f; ++k) run.OverlapFlag(k, c) = 0;
      }
    }
    // A run reaching frame F-1 never meets a 1-to-0 edge inside the loop, so it is judged only
    // here.
    if (!keepOpenRun && run.OverlapFlag(F - 1, c) == 1) {
      // An open run gets the full threshold at every length above MinLen.
      const int L = F - start;
      // Unlike a closed run, this check has no ramp and no saturation case. Any open run longer
      // than MinLen frames is cleared when its maximum is below thr.
      if (L > MinLen && max < thr)
        for (int k = start; k < F; ++k) run.OverlapFlag(k, c) = 0;
    }
  }
}

void SmoothOverlapInfo(sVadScanRun& run, int W) {
  if (W < 1) return;
  std::fprintf(stderr, "Smoothing OverlapInfo... \n\n");
  const int N = run.nrchanwav;
  const int F = run.nrframe;
  if (N < 1 || F < 1) return;
  // The window holds only 0, 1 and the start value 10, so the element at index W/2
  // of its ascending values follows from counting the ones and the tens.
  const long long h = W / 2;
  std::vector<long long> ones(size_t(F) + 1);
  for (int c = 0; c < N; ++c) {
    ones[0] = 0;
    // The prefix counts are taken from the column before any of its frames is overwritten, so
    // every median below reads the original flags, unlike the in-place moving average. Values
    // other than 1 count as zeros.
    for (int f = 0; f < F; ++f) ones[size_t(f) + 1] = ones[size_t(f)] + (run.OverlapFlag(f, c) == 1 ? 1 : 0);
    for (int f = 0; f < F; ++f) {
      const long long hi = f + h;
      const long long lo = hi - W + 1;
      // Window positions before frame 0 count as tens. Positions after F-1 fall outside [a, b] and
      // so end up among the zeros.
      const long long tens = lo < 0 ? (hi < 0 ? W : -lo) : 0;
      const long long a = lo < 0 ? 0 : lo;
      const long long b = hi > F - 1 ? F - 1 : hi;
      const long long n1 = b >= a ? ones[size_t(b) + 1] - ones[size_t(a)] : 0;
      const long long zeros = W - tens - n1;
      // The sorted window is zeros, then ones, then tens. For W = 5 at f = 0, the window covers -2
      // .. 2 with two tens; if frames 0 .. 2 hold 1, 0, 1, then zeros = 1 and n1 = 2, so index 2
      // gives 1.
      run.OverlapFlag(f, c) = h < zeros ? 0 : (h < zeros + n1 ? 1 : 10);
    }
  }
}

void SmoothAndCorrectEnergies(sVadScanRun& run, void (*printFlags)(sVadScanRun&, FILE*)) {
  const sVadScanSettings& s = run.Set;
  const int N = run.nrchanwav;
  if (s.CtrlOutput) dumpEnergies(run, "ENERGIES before smoothing\n");
  if (s.SmoothEnergyWanted) {
    SmoothEnergies(run, s.SmoothEnergyDelta);
    SmoothModLoud(run, s.SmoothEnergyDelta);
  }
  if (s.CtrlOutput) dumpEnergies(run, "ENERGIES after smoothing\n");

  if (s.CtrlOutput) {
    std::fputs("SPEECHFLAGS before energy thresholding\n", stderr);
    printFlags(run, stderr);
  }
  if (s.UseEnergyToCorrectVocSel) {
    // The threshold is fixed; no key sets it.
    const float kEnergyThres = -5.0f;
    if (s.UseIndividualThres) {
      // Every entry gets the same fixed value. The vector has at least one entry, so data() points
      // to a usable thresholds[0] even when N is 0.
      std::vector<float> t(size_t(N > 0 ? N : 1), kEnergyThres);
      CorrectVocSelWithEnergyThres(run, N, t.data());
    } else {
      CorrectVocSelWithEnergyThres(run, 0, &kEnergyThres);
    }
  }
  if (s.CtrlOutput) {
    std::fputs("SPEECHFLAGS after energy thresholding\n", stderr);
    printFlags(run, stderr);
  }
}

int RunTableStagesAndResults(sVadScanRun& run, const char* module, int nrWindows) {
  const sVadScanSettings& s = run.Set;

  SmoothAndCorrectEnergies(run, PrintSpeechFlagArray);

  GetActiveChannel(run, 0.25f);
  if (s.CtrlOutput) {
    std::fputs("Active CHANNEL before smoothing\n", stderr);
    PrintChannelArray(run, stderr);
    std::fputs("Active OVERLAPFLAG before smoothing\n", stderr);
    PrintOverlapFlagArray(run, stderr);
  }
  // status starts from the first transcript's result. Each later transcript can only lower it to
  // -1, and the stages run on regardless.
  int status = WriteIntermediateTranscript(run, kIntermediateSuffix[0]);

  ReviseOverlapFlagsWithModLoudThres(run, s.ModLoudMaxThres, s.ModLoudThresMinLen, s.ModLoudThresSaturationLen);
  if (s.CtrlOutput) {
    std::fputs("OVERLAPFLAG after revision (modloudthres for max)\n", stderr);
    PrintOverlapFlagArray(run, stderr);
    std::fputs("Active CHANNEL after smoothing\n", stderr);
    PrintChannelArray(run, stderr);
    std::fputs("Active OVERLAPFLAG after smoothing\n", stderr);
    PrintOverlapFlagArray(run, stderr);
  }
  if (WriteIntermediateTranscript(run, kIntermediateSuffix[1]) != 0) status = -1;

  std::fprintf(stderr, "CorrelThres: %f, CorrelPzmMin: %f\n", s.CorrelationThres, s.CorrelationToPZMMin);
  const sCorrelationStages stages = CorrelationStagesOf(s);
  const sRejectionStage &pzmStage = stages.PZM, &crosstalkStage = stages.Crosstalk;
  // The run ends early only when the correlation pass fails and CheckCorrelationWindows also
  // refuses the count it reached. A short signal that leaves only trailing rows unmeasured lets
  // the run go on.
  if (stages.measured()) {
    int count = 0;
    // A signal that ends early leaves its last rows unmeasured; one that could
    // not be read fails the run.
    if (GetCorrelationsOnOverlapsAndSpeech(run, count, s.CorrelationWinLen, truncToInt(s.CorrelationShift),
                                           stageReads(run, pzmStage, crosstalkStage)) != 0 &&
        CheckCorrelationWindows(run, CorrelationLeadingRows(s.CorrelationWinLen), count, module, nrWindows) != 0)
      return -1;
    if (s.CtrlOutput) {
      std::fputs("Correlations\n", stderr);
      PrintCorrelationArray(run, stderr, count);
      PrintPZMCorrelationArray(run, stderr, count);
    }
  }
  // Each rejection stage runs in at most one form. A form that is neither per-spurt nor per-frame
  // skips the stage, but its intermediate transcript is still written.
  if (pzmStage.Form == ERejectionForm::PerSpurt)
    UseCorrelationsWithPZM(run, s.CorrelationToPZMMin, pzmStage.MinLen, pzmStage.MaxLen, s.BreathMinDist,
                           s.BreathMaxDist, s.NrConsecutiveBreath);
  else if (pzmStage.Form == ERejectionForm::PerFrame)
    UseCorrelationsWithPZMPerFrame(run, s.CorrelationToPZMMin, s.CorrelationSmoothLen);
  if (WriteIntermediateTranscript(run, kIntermediateSuffix[2]) != 0) status = -1;
  if (crosstalkStage.Form == ERejectionForm::PerSpurt)
    UseCorrelations(run, s.CorrelationThres, crosstalkStage.MinLen);
  else if (crosstalkStage.Form == ERejectionForm::PerFrame)
    UseCorrelationsPerFrame(run, s.CorrelationThres, s.CorrelationSmoothLen);
  if (WriteIntermediateTranscript(run, kIntermediateSuffix[3]) != 0) status = -1;

  // The median smoothing comes last, after all transcripts, so only the final results and footers
  // see the smoothed OverlapFlag.
  SmoothOverlapInfo(run, s.SmoothWindowLen);
  PrintResults(run, s.OverlapWanted, s.OutputMode, s.SpeechLabel, s.SilentLabel, s.SpeechOffset);
  PrintFooter(run, s.OutputMode);
  return status;
}
