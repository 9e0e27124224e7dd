// transcript.cpp: vadscan's transcripts and table dumps.
#include "transcript.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "dbg_mess.h"
#include "io_guard.h"
#include "result_guard.h"
#include "row_dump.h"
#include "trs_head.h"
#include "vocsel.h"

// Module name given with every error this file reports through DbgErrorSys and CloseResult.
static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

namespace {

// The mix is column nrchanwav of SpeechFlag, and any flag at or above PUS counts as speech.
bool mixSpeaks(sVadScanRun& run, int f) { return run.SpeechFlag(f, run.nrchanwav) >= PUS; }

// Only OverlapFlag value 1 counts as speech for a channel; every other value reads as silence.
bool chanSpeaks(sVadScanRun& run, int f, int c) { return run.OverlapFlag(f, c) == 1; }

void syncLine(FILE* fp, int chan, double t) {
  if (fp) std::fprintf(fp, "<Sync chan=\"%d\" time=\"%.3f\"/>\n", chan, t);
}

// The two formats differ only by the space before "/>"; the blank one is used for the first mix
// line of an intermediate transcript.
void syncMix(FILE* fp, double t, bool blank) {
  if (fp) std::fprintf(fp, blank ? "<Sync chan=\"default\" time=\"%.3f\" />\n" : "<Sync chan=\"default\" time=\"%.3f\"/>\n", t);
}

void syncOwn(FILE* fp, double t) {
  if (fp) std::fprintf(fp, "<Sync time=\"%.3f\"/>\n", t);
}

void labelLine(FILE* fp, const std::string& label) {
  if (fp) std::fprintf(fp, "%s\n", label.c_str());
}

// A speech label is written with a trailing colon and a silent label without one.
void mixLabel(FILE* fp, bool speaks, const std::string& speech, const std::string& silent) {
  if (!fp) return;
  if (speaks)
    std::fprintf(fp, "%s:\n", speech.c_str());
  else
    std::fprintf(fp, "%s\n", silent.c_str());
}

// Channels beyond run.outfp get a null stream, and every writer here skips null streams, so they
// get no per-channel lines.
FILE* chanStream(sVadScanRun& run, int c) {
  return size_t(c) < run.outfp.size() ? run.outfp[size_t(c)] : nullptr;
}

// One body: the global lines into glob, the per-channel lines into the channel
// streams when perChannel is set. intermediate selects the blank of the first mix line.
void writeBody(sVadScanRun& run, const std::string& speech, const std::string& silent, float offset, FILE* glob,
               bool perChannel, bool intermediate) {
  const int F = run.nrframe;
  const int N = run.nrchanwav;
  // Frame 0 states the mix and every channel in full at time 0, so the loop from frame 1 only has
  // to mark changes.
  syncMix(glob, 0.0, intermediate);
  mixLabel(glob, mixSpeaks(run, 0), speech, silent);
  for (int c = 0; c < N; ++c) {
    const std::string& label = chanSpeaks(run, 0, c) ? speech : silent;
    syncLine(glob, c, 0.0);
    labelLine(glob, label);
    if (perChannel) {
      syncOwn(chanStream(run, c), 0.0);
      labelLine(chanStream(run, c), label);
    }
  }
  for (int f = 1; f < F; ++f) {
    const double t = double(f) / 100.0;
    // Rises are stamped at the frame time and falls are shifted by offset: for frame 250 with
    // offset 0.2, a rise is at 2.500 and a fall at 2.700.
    const double tFall = t + double(offset);
    const bool mixNow = mixSpeaks(run, f);
    const bool mixBefore = mixSpeaks(run, f - 1);
    // A mix line is written only when its speech state differs from the previous frame's.
    if (mixNow && !mixBefore) {
      syncMix(glob, t, false);
      mixLabel(glob, true, speech, silent);
    } else if (!mixNow && mixBefore) {
      syncMix(glob, tFall, false);
      mixLabel(glob, false, speech, silent);
    }
    for (int c = 0; c < N; ++c) {
      const bool now = chanSpeaks(run, f, c);
      const bool before = chanSpeaks(run, f - 1, c);
      if (now == before) continue;
      // The channel's time and label follow the direction of the change, matching the mix lines
      // above.
      const double tc = now ? t : tFall;
      const std::string& label = now ? speech : silent;
      syncLine(glob, c, tc);
      labelLine(glob, label);
      if (perChannel) {
        syncOwn(chanStream(run, c), tc);
        labelLine(chanStream(run, c), label);
      }
    }
  }
}

// A body needs the mix column and the flags of every frame.
bool tablesReady(const sVadScanRun& run) {
  const int F = run.nrframe;
  // writeBody indexes SpeechFlag and OverlapFlag for frames 0 to F-1 without checks, so both
  // tables must cover F rows first.
  return F >= 0 && run.SpeechFlag.covers(F, run.cols()) && run.OverlapFlag.covers(F, run.nrchanwav);
}

bool announceBody(bool OverlapWanted) {
  // The message goes to stderr even when the body is then skipped; the flag is returned so callers
  // can stop on it.
  std::fputs(OverlapWanted ? "Output WITH overlap\n\n" : "Output WITHOUT overlap\n\n", stderr);
  return OverlapWanted;
}

void dumpFloatTable(sVadScanRun& run, FILE* fp, const CFrameTable<float>& table) {
  const int F = run.nrframe;
  const size_t cols = size_t(run.cols());
  // A table that doesn't cover F rows of run.cols() columns produces no output at all, not a
  // partial dump.
  if (!fp || F < 1 || !table.covers(F, int(cols))) return;
  WriteRows(fp, F, [&](int f, std::string& out) {
    for (size_t c = 0; c < cols; ++c) AppendIndexFloat(out, f, table(f, int(c)));
    out += '\n';
  });
}

void dumpRows(sVadScanRun& run, FILE* fp, const CFrameTable<float>& table, int cols, int count) {
  if (!fp || count < 1 || cols < 0) return;
  // Count is clamped to the frame count: a count of 500 with 300 frames writes 300 rows.
  if (count > run.nrframe) count = run.nrframe;
  if (!table.covers(count, cols)) return;
  WriteRows(fp, count, [&](int r, std::string& out) {
    for (int c = 0; c < cols; ++c) AppendIndexFloat(out, r, table(r, c));
    out += '\n';
  });
}

}  // namespace

void PrintHeader(sVadScanRun& run, int mode) { TrsPrintHeader(run.outfp, run.globoutfp, mode); }

void PrintIntermediateHeader(int mode, FILE* fp) {
  if (mode == XML_MULT) TrsWriteHead(fp, mode, 0.0);
}

void PrintResults(sVadScanRun& run, bool OverlapWanted, int mode, const std::string& SpeechLabel,
                  const std::string& SilentLabel, float SpeechOffset) {
  if (!announceBody(OverlapWanted)) return;
  // The final body goes to the global stream and to every per-channel stream, without the blank
  // first mix line.
  if (mode != XML_MULT || run.nrframe < 1 || !tablesReady(run)) return;
  writeBody(run, SpeechLabel, SilentLabel, SpeechOffset, run.globoutfp, true, false);
}

void PrintIntermediateResults(sVadScanRun& run, bool OverlapWanted, int mode, const std::string& SpeechLabel,
                              const std::string& SilentLabel, float SpeechOffset, FILE* fp) {
  if (!announceBody(OverlapWanted)) return;
  if (mode != XML_MULT || run.nrframe < 1 || !tablesReady(run)) return;
  // An intermediate body skips the per-channel streams and uses the blank form of the first mix
  // line.
  writeBody(run, SpeechLabel, SilentLabel, SpeechOffset, fp, false, true);
}

void PrintFooter(sVadScanRun& run, int mode) { TrsPrintFooter(run.outfp, run.globoutfp, mode, run.nrframe); }

void PrintIntermediateFooter(sVadScanRun& run, int mode, FILE* fp) {
  // The end time comes from TrsFinalEndTime over the frame count.
  if (mode == XML_MULT) TrsWriteFoot(fp, mode, TrsFinalEndTime(run.nrframe));
}

const char* const kIntermediateSuffix[4] = {"-BeforeMLThres.trs", "-AfterMLThresBeforeCorrel.trs",
                                             "-AfterPZMCorrel.trs", "-AfterCorrelAndPZMCorrel.trs"};

int WriteIntermediateTranscript(sVadScanRun& run, const char* suffix) {
  const std::string name = run.OutName + suffix;
  // errno is cleared so the value seen after a failed open comes from this attempt.
  errno = 0;
  FILE* fp = OpenResult(name, "w");
  if (!fp) {
    DbgErrorSys(kModule, 3745, "can't open intermediate transcript", name.c_str());
    return -1;
  }
  const sVadScanSettings& s = run.Set;
  PrintIntermediateHeader(s.OutputMode, fp);
  PrintIntermediateResults(run, s.OverlapWanted, s.OutputMode, s.SpeechLabel, s.SilentLabel, s.SpeechOffset, fp);
  PrintIntermediateFooter(run, s.OutputMode, fp);
  // The file's result is CloseResult's, so a failed write or close also reports -1.
  return CloseResult(fp, kModule, 3748);
}

void PrintSpeechFlagArray(sVadScanRun& run, FILE* fp) { PrintNumberedSpeechFlagArray(run, fp, nullptr); }

void PrintNumberedSpeechFlagArray(sVadScanRun& run, FILE* fp, int (*number)(int flag)) {
  const int F = run.nrframe;
  const int cols = run.cols();
  if (!fp || F < 1 || !run.SpeechFlag.covers(F, cols)) return;
  WriteRows(fp, F, [&](int f, std::string& out) {
    int nract = 0;
    for (int c = 0; c < cols; ++c) {
      // Only the printed value goes through number; the nract count below tests the raw flag.
      AppendIndexInt(out, f, number ? number(run.SpeechFlag(f, c)) : run.SpeechFlag(f, c));
      // Uses the same PUS test as mixSpeaks, applied to every column of the row.
      if (run.SpeechFlag(f, c) >= PUS) ++nract;
    }
    AppendF(out, "nract: %d\n", nract);
  });
}

void PrintChannelArray(sVadScanRun& run, FILE* fp) {
  const int F = run.nrframe;
  if (!fp || F < 1 || run.Channel.size() < size_t(F)) return;
  WriteRows(fp, F, [&](int f, std::string& out) {
    AppendIndexInt(out, f, run.Channel[size_t(f)]);
    // Overwrites the last character that AppendIndexInt appended with the line end, so each row
    // holds a single value.
    out.back() = '\n';
  });
}

void PrintEnergyArray(sVadScanRun& run, FILE* fp) { dumpFloatTable(run, fp, run.Energy); }

void PrintModLoudArray(sVadScanRun& run, FILE* fp) { dumpFloatTable(run, fp, run.ModLoud); }

void PrintOverlapFlagArray(sVadScanRun& run, FILE* fp) {
  const int F = run.nrframe;
  const int N = run.nrchanwav;
  if (!fp || F < 1 || !run.OverlapFlag.covers(F, N)) return;
  WriteRows(fp, F, [&](int f, std::string& out) {
    for (int c = 0; c < N; ++c) AppendIndexInt(out, f, run.OverlapFlag(f, c));
    out += '\n';
  });
}

void PrintCorrelationArray(sVadScanRun& run, FILE* fp, int count) {
  // Correl has one column per channel pair: with 4 channels, 4*3/2 = 6 columns.
  dumpRows(run, fp, run.Correl, run.pairs(), count);
}

void PrintPZMCorrelationArray(sVadScanRun& run, FILE* fp, int count) {
  // One column per channel and table microphone: with 3 channels and 2 microphones, 6 columns,
  // channel c and microphone p at c*2+p.
  dumpRows(run, fp, run.CorrelPZM, run.nrchanwav * run.nrpzm, count);
}
