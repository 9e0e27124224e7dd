// one_results: vadone's result bodies and table dumps.
#include "one_results.h"

#include "gen2001.h"
#include "row_dump.h"
#include "trs_head.h"
#include "vocsel.h"

namespace {

// Column nrchanwav is the mix, so speaks(run, f, nrchanwav) asks whether the mix speaks in frame
// f.
bool speaks(sVadOneRun& run, int f, int c) { return run.SpeechFlag(f, c) >= PUS; }

// Returns a reference to one of the caller's two strings, so the result lives only as long as
// those arguments.
const std::string& labelOf(sVadOneRun& run, int f, int c, const std::string& speech, const std::string& silent) {
  return speaks(run, f, c) ? speech : silent;
}

// Every body writer relies on this check. Each table must hold nrframe rows of its columns, and an
// empty run (F < 1) writes no body at all.
bool tablesReady(const sVadOneRun& run) {
  const int F = run.nrframe;
  return F >= 1 && run.SpeechFlag.covers(F, run.cols()) && run.Channel.covers(F, run.nrchanwav) &&
         run.Overlap.size() >= size_t(F) && run.ChanCount.covers(F, run.cols());
}

// Slot s of the global line prints Channel id and ChanCount(f, id + 1). ChanCount keeps id -1 in
// column 0, so an empty slot reads column 0.
void frameWiseBody(sVadOneRun& run, const std::string& speech, const std::string& silent) {
  const int n = run.nrchanwav;
  for (int f = 0; f < run.nrframe; ++f) {
    for (int c = 0; c < n; ++c) {
      // A null per-channel stream is skipped. A null global stream skips only the global line, so
      // channel lines are still written.
      FILE* fp = run.outfp[size_t(c)];
      if (fp) std::fprintf(fp, "%d: %s\n", f, labelOf(run, f, c, speech, silent).c_str());
    }
    FILE* g = run.globoutfp;
    if (!g) continue;
    std::fprintf(g, "%d: %s\t", f, labelOf(run, f, n, speech, silent).c_str());
    std::fputs("( ", g);
    for (int s = 0; s < n; ++s) {
      const int id = run.Channel(f, s);
      std::fprintf(g, "%d: %d ", id, run.ChanCount(f, id + 1));
    }
    std::fputs(")\n", g);
  }
}

void xmlBody(sVadOneRun& run, const std::string& speech, const std::string& silent) {
  const int n = run.nrchanwav;
  FILE* g = run.globoutfp;
  // The active channel last written to the global stream while the mix flag stayed the same; -1
  // when none is pending.
  int remembered = -1;
  for (int f = 0; f < run.nrframe; ++f) {
    // Frames are 1/100 s apart: frame 150 gives Sync time 1.500.
    const double t = double(f) / 100.0;
    for (int c = 0; c < n; ++c) {
      FILE* fp = run.outfp[size_t(c)];
      // The raw flag values are compared, not the labels. A change between two speech flags (for
      // example PUS to S) writes a fresh Sync with the same label again.
      if (!fp || (f > 0 && run.SpeechFlag(f, c) == run.SpeechFlag(f - 1, c))) continue;
      std::fprintf(fp, "<Sync time=\"%.3f\"/>\n", t);
      std::fprintf(fp, "%s\n", labelOf(run, f, c, speech, silent).c_str());
    }
    if (!g) continue;
    const bool mixSpeaks = speaks(run, f, n);
    const int active = run.Channel(f, 0);
    // In the global stream a speaking mix is written as its active channel id followed by ':'. The
    // speech label never appears there.
    if (f == 0 || run.SpeechFlag(f, n) != run.SpeechFlag(f - 1, n)) {
      std::fprintf(g, "<Sync time=\"%.3f\"/>\n", t);
      if (mixSpeaks)
        std::fprintf(g, "%d:\n", active);
      else
        std::fprintf(g, "%s\n", silent.c_str());
      // After frame 0 no channel is remembered, so its active channel is written again.
      remembered = (f > 0 && mixSpeaks) ? active : -1;
    } else if (mixSpeaks && active != -1 && active != remembered) {
      // While the mix flag stays the same, a new active channel gets its own Sync. Example: active
      // ids 2, 2, 3 over speaking frames 10 to 12 write Sync 0.120 and "3:" at frame 12.
      std::fprintf(g, "<Sync time=\"%.3f\"/>\n", t);
      std::fprintf(g, "%d:\n", active);
      remembered = active;
    }
  }
}

// Unlike xmlBody, channels here are compared by speaks() rather than by raw flag. In each frame,
// their Sync lines follow the mix's "default" Sync.
void xmlMultBody(sVadOneRun& run, const std::string& speech, const std::string& silent,
                 const std::string& overlap) {
  const int n = run.nrchanwav;
  FILE* g = run.globoutfp;
  if (!g) return;
  for (int f = 0; f < run.nrframe; ++f) {
    const double t = double(f) / 100.0;
    const bool mixSpeaks = speaks(run, f, n);
    const int active = run.Channel(f, 0);
    // Binarised overlap level, 0, 1 or 2.
    const int level = run.Overlap[size_t(f)];
    auto sync = [&] { std::fprintf(g, "<Sync time=\"%.3f\" chan=\"default\"/>\n", t); };
    // Frame 0 ignores the overlap level: a speaking mix writes its active channel even at level 1
    // or 2.
    if (f == 0) {
      sync();
      if (mixSpeaks)
        std::fprintf(g, "%d:\n", active);
      else
        std::fprintf(g, "%s\n", silent.c_str());
    } else if (run.SpeechFlag(f, n) != run.SpeechFlag(f - 1, n)) {
      sync();
      if (!mixSpeaks)
        std::fprintf(g, "%s\n", silent.c_str());
      else if (level < 1)
        std::fprintf(g, "%d:\n", active);
      else
        std::fprintf(g, "%s:\n", overlap.c_str());
    } else if (mixSpeaks) {
      // Inside unchanged speech, a Sync is written only on entering overlap (0 to at least 1), on
      // leaving it, or on a channel change at level 0. A move between levels 1 and 2 writes
      // nothing. Example: levels 0, 0, 1, 1, 0 write the overlap label at frame 2 and the active
      // id at frame 4.
      const int before = run.Overlap[size_t(f) - 1];
      if (before == 0 && level >= 1) {
        sync();
        std::fprintf(g, "%s:\n", overlap.c_str());
      } else if (before >= 1 && level == 0) {
        sync();
        std::fprintf(g, "%d:\n", active);
      } else if (level == 0 && active != run.Channel(f - 1, 0)) {
        sync();
        std::fprintf(g, "%d:\n", active);
      }
    }
    for (int c = 0; c < n; ++c) {
      const bool now = speaks(run, f, c);
      if (f > 0 && now == speaks(run, f - 1, c)) continue;
      std::fprintf(g, "<Sync time=\"%.3f\" chan=\"%d\"/>\n", t, c);
      std::fprintf(g, "%s\n", (now ? speech : silent).c_str());
    }
  }
}

}  // namespace

void PrintHeader(sVadOneRun& run, int mode) { TrsPrintHeader(run.outfp, run.globoutfp, mode); }

void PrintResults(sVadOneRun& run, bool overlapWanted, int mode, const std::string& speechLabel,
                  const std::string& silentLabel, const std::string& overlapLabel) {
  // With overlap wanted, only the message is printed; no body is written in any mode.
  if (overlapWanted) {
    std::fputs("Output WITH overlap\n\n", stderr);
    return;
  }
  std::fputs("Output WITHOUT overlap\n\n", stderr);
  // The mode line is already printed when unready tables, or fewer per-channel streams than
  // channels, stop the body. ZAR and ZAR_OLD fall through all branches.
  if (!tablesReady(run) || run.outfp.size() < size_t(run.nrchanwav)) return;
  if (mode == FrameWise)
    frameWiseBody(run, speechLabel, silentLabel);
  else if (mode == XML)
    xmlBody(run, speechLabel, silentLabel);
  else if (mode == XML_MULT)
    xmlMultBody(run, speechLabel, silentLabel, overlapLabel);
}

void PrintFooter(sVadOneRun& run, int mode) { TrsPrintFooter(run.outfp, run.globoutfp, mode, run.nrframe); }

void PrintEnergyArray(sVadOneRun& run, FILE* fp) {
  if (!fp || !run.Energy.covers(run.nrframe, run.cols())) return;
  // WriteRows calls the lambda once per frame; the lambda builds row f in out.
  WriteRows(fp, run.nrframe, [&](int f, std::string& out) {
    for (int c = 0; c < run.cols(); ++c) AppendIndexFloat(out, f, run.Energy(f, c));
    out += '\n';
  });
}

void PrintSpeechFlagArray(sVadOneRun& run, FILE* fp) {
  if (!fp || !run.SpeechFlag.covers(run.nrframe, run.cols())) return;
  WriteRows(fp, run.nrframe, [&](int f, std::string& out) {
    for (int c = 0; c < run.cols(); ++c) AppendIndexInt(out, f, gen2001::flagNumber(run.SpeechFlag(f, c)));
    out += '\n';
  });
}

void PrintChannelArray(sVadOneRun& run, FILE* fp) {
  if (!fp || !run.Channel.covers(run.nrframe, run.nrchanwav)) return;
  WriteRows(fp, run.nrframe, [&](int f, std::string& out) {
    for (int s = 0; s < run.nrchanwav; ++s) AppendIndexInt(out, f, run.Channel(f, s));
    out += '\n';
  });
}

void PrintOverlapArray(sVadOneRun& run, FILE* fp) {
  // A negative nrframe is clamped to 0 before the size_t conversion, so the check cannot wrap to a
  // huge size.
  if (!fp || run.Overlap.size() < size_t(run.nrframe > 0 ? run.nrframe : 0)) return;
  WriteRows(fp, run.nrframe, [&](int f, std::string& out) { AppendF(out, "%d\n", run.Overlap[size_t(f)]); });
}
