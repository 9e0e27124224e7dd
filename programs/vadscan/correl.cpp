// correl.cpp: the correlation measurement of vadscan and the two rejection steps
// that use it (table microphones, then crosstalk between channel pairs).
#include "correl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "dbg_mess.h"
#include "row_pipeline.h"
#include "thread_pool.h"
#include "vocsel.h"

static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

int CorrelationLeadingRows(int WinLen) {
  const double z = double(float(WinLen / 2 - 80) / 160.0f) + 0.5;
  return z < 1.0 ? 0 : int(z);
}

// ---------------------------------------------------------------- what the stages judge

sCorrelationStages CorrelationStagesOf(const sVadScanSettings& s) {
  // The two forms are never both on (the settings refuse that).
  const ERejectionForm form = s.UseCorrelPerSpurt   ? ERejectionForm::PerSpurt
                              : s.UseCorrelPerFrame ? ERejectionForm::PerFrame
                                                    : ERejectionForm::None;
  sCorrelationStages st;
  st.PZM.Wanted = s.CorrelationToPZMMin != 0.0f;
  st.Crosstalk.Wanted = s.CorrelationThres < 1.0f;
  if (st.PZM.Wanted) st.PZM.Form = form;
  if (st.Crosstalk.Wanted) st.Crosstalk.Form = form;
  st.PZM.MinLen = s.BreathMinLen;
  st.PZM.MaxLen = s.BreathMaxLen;
  st.Crosstalk.MinLen = s.CorrelThresMinLen;
  return st;
}

std::vector<sFrameSpan> BreathCandidates(const sVadScanRun& run, int c, int MinLen, int MaxLen) {
  std::vector<sFrameSpan> spans;
  int start = 0;
  for (int f = 1; f < run.nrframe; ++f) {
    const bool cur = run.OverlapFlag(f, c) == 1;
    const bool prev = f > 1 && run.OverlapFlag(f - 1, c) == 1;
    if (cur && !prev) {
      start = f;
    } else if (!cur && prev) {
      const int L = f - start;
      if (L >= MinLen && L <= MaxLen) spans.push_back({start, f});
    }
  }
  return spans;
}

std::vector<sFrameSpan> JudgedJointSpurts(const sVadScanRun& run, int i, int j, int MinLen, bool withOpen) {
  std::vector<sFrameSpan> spans;
  const int F = run.nrframe;
  int start = -1, count = 0;
  for (int f = 1; f <= F; ++f) {
    if (f < F && run.OverlapFlag(f, i) == 1 && run.OverlapFlag(f, j) == 1) {
      if (start < 0) start = f, count = 0;
      if (run.SpeechFlag(f, i) == S && run.SpeechFlag(f, j) == S) ++count;
    } else if (start >= 0) {
      if (count > MinLen && count >= 1 && (f < F || withOpen)) spans.push_back({start, f});
      start = -1;
    }
  }
  return spans;
}

// ---------------------------------------------------------------- what is read

bool CCorrelationReads::sColumns::reads(int col, int r) const {
  if (All) return true;
  if (col < 0 || size_t(col) >= Spans.size()) return false;
  const std::vector<sFrameSpan>& spans = Spans[size_t(col)];
  // The first span that starts after r; the one before it may hold r.
  auto after = std::upper_bound(spans.begin(), spans.end(), r, [](int f, const sFrameSpan& s) { return f < s.First; });
  return after != spans.begin() && r < (after - 1)->End;
}

void CCorrelationReads::readForPZMStage(const sVadScanRun& run, const sRejectionStage& stage) {
  const int N = run.nrchanwav;
  PZM.All = stage.Form == ERejectionForm::PerFrame;
  PZM.Spans.clear();
  if (stage.Form != ERejectionForm::PerSpurt) return;
  for (int c = 0; c < N; ++c) PZM.Spans.push_back(BreathCandidates(run, c, stage.MinLen, stage.MaxLen));
}

void CCorrelationReads::readForCrosstalkStage(const sVadScanRun& run, const sRejectionStage& stage) {
  const int N = run.nrchanwav;
  Pairs.All = stage.Form == ERejectionForm::PerFrame;
  Pairs.Spans.clear();
  if (stage.Form != ERejectionForm::PerSpurt) return;
  // The stage of the table microphones runs first and may close a spurt open now.
  for (int i = 0; i < N; ++i)
    for (int j = i + 1; j < N; ++j)
      Pairs.Spans.push_back(JudgedJointSpurts(run, i, j, stage.MinLen, true));
}

// ---------------------------------------------------------------- what is measured

namespace {

// Column of the pair of channels a < b (a != b) among N.
int pairColumn(int a, int b, int N) {
  if (a > b) std::swap(a, b);
  return a * N - a * (a + 1) / 2 + (b - a - 1);
}

// Whether the measure of row r reads the window of signal idx: a flagged
// channel's when a table microphone or another flagged channel partners it in a
// cell that is read, a microphone's when some flagged channel's cells are.
bool correlationWindowWanted(sVadScanRun& run, const CCorrelationReads& reads, int r, int idx) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  if (idx >= N) {
    for (int c = 0; c < N; ++c)
      if (run.OverlapFlag(r, c) == 1 && reads.pzm(c, r)) return true;
    return false;
  }
  if (run.OverlapFlag(r, idx) != 1) return false;
  if (M > 0 && reads.pzm(idx, r)) return true;
  for (int c = 0; c < N; ++c)
    if (c != idx && run.OverlapFlag(r, c) == 1 && reads.pair(pairColumn(idx, c, N), r)) return true;
  return false;
}

// Row r: every pair of channels flagged together, then every flagged channel
// against every table microphone, where the cell is read.
void measureCorrelationRow(sVadScanRun& run, const CCorrelationReads& reads, int r, int WinLen, int S,
                           std::vector<sPreparedWin>& prep, std::vector<float>& cross) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  int p = 0;
  for (int i = 0; i < N; ++i) {
    const bool fi = run.OverlapFlag(r, i) == 1;
    for (int j = i + 1; j < N; ++j, ++p)
      if (fi && run.OverlapFlag(r, j) == 1 && reads.pair(p, r))
        run.Correl(r, p) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(j)], WinLen, S, cross);
  }
  for (int i = 0; i < N; ++i) {
    if (run.OverlapFlag(r, i) != 1 || !reads.pzm(i, r)) continue;
    for (int q = 0; q < M; ++q)
      run.correlPZM(r, i, q) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(N + q)], WinLen, S, cross);
  }
}

}  // namespace

int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source,
                                       bool readsBySignal, const CCorrelationReads& reads) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  std::fprintf(stderr, "Calculate crosscorrelation between indiv. channels (only for overlaps) ...\n");
  std::fprintf(stderr,
               "Calculate crosscorrelation between indiv. channels and pzm signals (only for speech segments) ...\n");
  // Zero-filled, so rows after an early end read as frames not measured.
  run.Correl.assign(F, run.pairs(), 0.0f);
  run.CorrelPZM.assign(F, N * M, 0.0f);
  const int Z = CorrelationLeadingRows(WinLen);
  const int rows = MeasureRows(
      Z, F, N + M, WinLen, source,
      [&run, &reads, WinLen, S](int r, std::vector<sPreparedWin>& prep, std::vector<float>& cross) {
        measureCorrelationRow(run, reads, r, WinLen, S, prep, cross);
      },
      readsBySignal, [&run, &reads](int r, int idx) { return correlationWindowWanted(run, reads, r, idx); });
  const int all = F > Z ? F - Z : 0;
  count = rows;
  if (rows < all) {
    DbgErrorF(kModule, 3850, "window data ended before the last frame:", "%d of %d frames measured\n", count, all);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- the windows of the rows

namespace {

// The windows of one round of rows. Signal idx keeps its wanted windows one
// after the other from (idx * rows per round) * WinLen on, so the round's
// windows lie close together in the cache however few are wanted.
struct sWindowRound {
  std::vector<float> Win;
  std::vector<int> Used;                        // per signal: windows kept
  std::vector<std::vector<sPreparedWin>> Prep;  // row, signal
  std::vector<unsigned char> Wanted;            // row g, signal idx at g * nwin + idx
};

}  // namespace

int MeasureRows(int first, int F, int nwin, int WinLen, const WindowSource& source, const RowMeasure& measure,
                bool readsBySignal, const WindowWanted& wanted) {
  if (nwin < 1) return 0;
  CThreadPool& pool = SharedPool();
  // One thread gains nothing from reading ahead, and a small round keeps its
  // windows in the cache.
  const int block = pool.threads() > 1 ? 256 : 4;
  const size_t winSize = size_t(WinLen > 0 ? WinLen : 1);
  const size_t n = size_t(nwin);
  sWindowRound round[2];
  for (sWindowRound& b : round) {
    b.Win.resize(size_t(block) * n * winSize);
    b.Prep.assign(size_t(block), std::vector<sPreparedWin>(n));
    b.Used.assign(n, 0);
    b.Wanted.assign(size_t(block) * n, 1);
  }
  // Most rows measure only a few of their windows: the others are stepped
  // past, which saves copying and mean removal, the bulk of the pass.
  auto readWindow = [&](sWindowRound& b, int r, int g, int idx) {
    const bool want = !wanted || wanted(r, idx);
    b.Wanted[size_t(g) * n + size_t(idx)] = want;
    float* w = want ? &b.Win[(size_t(idx) * size_t(block) + size_t(b.Used[size_t(idx)]++)) * winSize] : nullptr;
    if (source(idx, w) != 0) return false;
    if (want) b.Prep[size_t(g)][size_t(idx)].reset(w);
    return true;
  };
  // Independent signals are read one per job; otherwise one job reads in the
  // single-threaded order (the window buffers may share the pre-emphasis
  // memory) and stops at the first source that ends.
  auto read = [&](int slot, int job, int r, int count) {
    sWindowRound& b = round[slot];
    if (readsBySignal) {
      b.Used[size_t(job)] = 0;
      int g = 0;
      while (g < count && readWindow(b, r + g, g, job)) ++g;
      return g;
    }
    std::fill(b.Used.begin(), b.Used.end(), 0);
    for (int g = 0; g < count; ++g)
      for (int idx = 0; idx < nwin; ++idx)
        if (!readWindow(b, r + g, g, idx)) return g;
    return count;
  };
  // A row costs about as much as its wanted windows have partners.
  auto cost = [&](int slot, int g) {
    const unsigned char* w = &round[slot].Wanted[size_t(g) * n];
    return int(std::count(w, w + n, 1));
  };
  return RunRowPipeline(pool, {block, readsBySignal ? nwin : 1}, first, F, read, cost, [&](int slot, int g, int r) {
    thread_local std::vector<float> cross;
    measure(r, round[slot].Prep[size_t(g)], cross);
  });
}

// ---------------------------------------------------------------- rejection

namespace {

// Element n/2 of the ascending values: the median, or the upper median for even n.
float upperMedian(std::vector<float>& v) {
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(mid), v.end());
  return v[mid];
}

struct sCandidate {
  int First;
  int Last;
  float Median;
};

}  // namespace

void UseCorrelationsWithPZM(sVadScanRun& run, float min, int MinLen, int MaxLen, int MinDist, int MaxDist,
                            int NrConsecutive) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe;
  std::fprintf(stderr, "Use correlation-median per spurt to reject 'breath' regions (threshold: %f) ...\n", min);
  if (F < 1) return;
  std::vector<std::vector<sCandidate>> cand(static_cast<size_t>(N));
  std::vector<float> list;
  for (int c = 0; c < N; ++c) {
    // Frame 0 is cleared on purpose, so a spurt never starts before frame 1.
    run.OverlapFlag(0, c) = 0;
    for (const sFrameSpan& span : BreathCandidates(run, c, MinLen, MaxLen)) {
      float med = 0.0f;
      for (int q = 0; q < M; ++q) {
        list.clear();
        for (int f = span.First; f < span.End; ++f) list.push_back(run.correlPZM(f, c, q));
        const float m = upperMedian(list);
        if (m > med) med = m;
      }
      cand[size_t(c)].push_back({span.First, span.End - 1, med});
    }
  }
  for (int c = 0; c < N; ++c) {
    const std::vector<sCandidate>& cs = cand[size_t(c)];
    const long n = long(cs.size());
    auto linked = [&](long earlier, long later, long low) {
      const int d = cs[size_t(later)].First - cs[size_t(earlier)].First;
      return d > MinDist && d < MaxDist && cs[size_t(low)].Median < min;
    };
    for (long b = 0; b < n; ++b) {
      int chain = 0;
      for (long a = b; a + 1 < n && linked(a, a + 1, a + 1); ++a) ++chain;
      for (long a = b; a - 1 >= 0 && linked(a - 1, a, a - 1); --a) ++chain;
      if (chain + 1 >= NrConsecutive && cs[size_t(b)].Median < min)
        for (int f = cs[size_t(b)].First; f <= cs[size_t(b)].Last; ++f) run.OverlapFlag(f, c) = 0;
    }
  }
}

void UseCorrelationsWithPZMPerFrame(sVadScanRun& run, float min, int L) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe;
  std::fprintf(stderr,
               "Use median filtered (%d-point median) correlation with PZM signals to reject 'breath' regions "
               "(threshold: %f) ...\n",
               2 * L + 1, min);
  if (F < 1) return;
  std::vector<float> vals;
  for (int c = 0; c < N; ++c) {
    // Frame 0 is cleared on purpose, as in the per-spurt form.
    run.OverlapFlag(0, c) = 0;
    for (int f = 0; f < F; ++f) {
      if (run.OverlapFlag(f, c) != 1) continue;
      const long lo = std::max(long(f) - L, 0L);
      const long hi = std::min(long(f) + L, long(F) - 1);
      float m = 0.0f;
      for (int q = 0; q < M; ++q) {
        vals.clear();
        for (long k = lo; k <= hi; ++k) {
          const float v = run.correlPZM(int(k), c, q);
          if (v != 0.0f) vals.push_back(v);
        }
        if (vals.empty()) continue;
        const float med = upperMedian(vals);
        if (med > m) m = med;
      }
      if (m < min) run.OverlapFlag(f, c) = 0;
    }
  }
}

void UseCorrelations(sVadScanRun& run, float thr, int MinLen) {
  const int N = run.nrchanwav;
  const int F = run.nrframe;
  std::fprintf(stderr, "Use correlation-mean per spurt to reject unreliable 'speech' regions (threshold: %f) ...\n",
               thr);
  if (F < 1) return;
  std::vector<float> list;
  int p = 0;
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j, ++p) {
      // Found before the clears: clearing a spurt does not change the spurts found.
      for (const sFrameSpan& span : JudgedJointSpurts(run, i, j, MinLen)) {
        list.clear();
        float sumI = 0.0f, sumJ = 0.0f;
        for (int f = span.First; f < span.End; ++f) {
          if (run.SpeechFlag(f, i) != S || run.SpeechFlag(f, j) != S) continue;
          list.push_back(run.Correl(f, p));
          sumI += run.ModLoud(f, i);
          sumJ += run.ModLoud(f, j);
        }
        const float count = float(list.size());
        const float meanI = sumI / count;
        const float meanJ = sumJ / count;
        if (upperMedian(list) > thr) {
          const int quiet = meanI > meanJ ? j : i;
          for (int f = span.First; f < span.End; ++f) run.OverlapFlag(f, quiet) = 0;
        }
      }
    }
  }
}

void UseCorrelationsPerFrame(sVadScanRun& run, float thr, int L) {
  const int N = run.nrchanwav;
  const int F = run.nrframe;
  std::fprintf(stderr,
               "\nUse median filtered (%d-point median) correlations (per frame) to reject unreliable 'speech' "
               "regions (threshold: %f) ...\n",
               2 * L + 1, thr);
  if (F < 1) return;
  std::vector<char> joint(static_cast<size_t>(F));
  std::vector<float> vals;
  int p = 0;
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j, ++p) {
      for (int f = 0; f < F; ++f) joint[size_t(f)] = run.OverlapFlag(f, i) == 1 && run.OverlapFlag(f, j) == 1;
      for (int f = 0; f < F; ++f) {
        if (!joint[size_t(f)]) continue;
        const long lo = std::max(long(f) - L, 0L);
        const long hi = std::min(long(f) + L, long(F) - 1);
        vals.clear();
        float sumI = 0.0f, sumJ = 0.0f;
        for (long k = lo; k <= hi; ++k) {
          const float v = run.Correl(int(k), p);
          if (v != 0.0f) vals.push_back(v);
          sumI += run.ModLoud(int(k), i);
          sumJ += run.ModLoud(int(k), j);
        }
        if (vals.empty()) continue;
        // The means divide by the number of correlations, not the window length.
        const float n = float(vals.size());
        const float meanI = sumI / n;
        const float meanJ = sumJ / n;
        const float med = upperMedian(vals);
        if (med > thr) run.OverlapFlag(f, meanI > meanJ ? j : i) = 0;
      }
    }
  }
}
