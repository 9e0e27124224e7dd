// correl.cpp: the correlation measurement of vadscan and the two rejection steps
// that use it (table microphones, then crosstalk between channel pairs).
#include "correl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbg_mess.h"
#include "thread_pool.h"
#include "vocsel.h"

static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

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

int CorrelationLeadingRows(int WinLen) {
  const double z = double(float(WinLen / 2 - 80) / 160.0f) + 0.5;
  return z < 1.0 ? 0 : int(z);
}

namespace {

// The windows of one round of rows. Signal idx keeps its wanted windows one
// after the other from (idx * rows per round) * WinLen on, so the round's
// windows lie close together in the cache however few are wanted.
struct sWindowRound {
  std::vector<float> Win;
  std::vector<int> Used;  // per signal: windows kept
  std::vector<std::vector<sPreparedWin>> Prep;  // row, signal
  std::vector<int> Got;  // per signal: windows read (reads by signal)
  std::vector<unsigned char> Wanted;  // row g, signal idx at g * nwin + idx
  std::vector<int> Order;             // the complete rows, most windows wanted first
  int First = 0;         // row of the round's row 0
  int Rows = 0;          // complete rows
  bool Ended = false;    // a source ended in this round
};

}  // namespace

int MeasureRows(int first, int F, int nwin, int WinLen, const WindowSource& source, const RowMeasure& measure,
                bool readsBySignal, const WindowWanted& wanted) {
  // Rows per round. While the rows of one round are measured on the pool, the
  // windows of the next are read: in the single-threaded order in one job (the
  // window buffers may share the pre-emphasis memory), or one job per signal
  // when its reads are independent of the others.
  // One thread gains nothing from reading ahead, and a small round keeps its
  // windows in the cache.
  const int block = PoolThreadCount() > 1 ? 256 : 4;
  if (nwin < 1 || first >= F) return 0;
  const size_t winSize = size_t(WinLen > 0 ? WinLen : 1);
  sWindowRound round[2];
  for (sWindowRound& b : round) {
    b.Win.resize(size_t(block) * size_t(nwin) * winSize);
    b.Prep.assign(size_t(block), std::vector<sPreparedWin>(size_t(nwin)));
    b.Got.assign(size_t(nwin), 0);
    b.Used.assign(size_t(nwin), 0);
    b.Wanted.assign(size_t(block) * size_t(nwin), 1);
  }
  // Most rows measure only a few of their windows: the others are stepped
  // past, which saves copying and mean removal, the bulk of the pass.
  auto read = [&](sWindowRound& b, int g, int idx) {
    const bool want = !wanted || wanted(b.First + g, idx);
    b.Wanted[size_t(g) * size_t(nwin) + size_t(idx)] = want;
    float* w = want ? &b.Win[(size_t(idx) * size_t(block) + size_t(b.Used[size_t(idx)]++)) * winSize] : nullptr;
    if (source(idx, w) != 0) return false;
    if (want) b.Prep[size_t(g)][size_t(idx)].reset(w);
    return true;
  };
  // Read job j of a round of want rows into b; readJobs(want) jobs in all.
  const int perRound = readsBySignal ? nwin : 1;
  auto readJob = [&](sWindowRound& b, int want, int j) {
    if (readsBySignal) {
      int g = 0;
      while (g < want && read(b, g, j)) ++g;
      b.Got[size_t(j)] = g;
      return;
    }
    // The reads stop at the first source that ends; that row is not measured.
    for (int g = 0; g < want; ++g)
      for (int idx = 0; idx < nwin; ++idx)
        if (!read(b, g, idx)) {
          b.Rows = g;
          b.Ended = true;
          return;
        }
    b.Rows = want;
  };
  auto startRound = [&](sWindowRound& b, int r) {
    b.First = r;
    std::fill(b.Used.begin(), b.Used.end(), 0);
    b.Rows = 0;
    b.Ended = false;
  };
  // A row costs about as much as its wanted windows have partners, so the
  // dearest rows go first and the round does not wait for one taken last.
  auto orderRows = [&](sWindowRound& b) {
    // A counting sort on the windows not wanted, so rows of equal cost keep their order.
    std::vector<int> key(size_t(b.Rows)), start(size_t(nwin) + 2, 0);
    for (int g = 0; g < b.Rows; ++g) {
      for (int idx = 0; idx < nwin; ++idx) key[size_t(g)] += !b.Wanted[size_t(g) * size_t(nwin) + size_t(idx)];
      ++start[size_t(key[size_t(g)]) + 1];
    }
    for (int k = 1; k <= nwin + 1; ++k) start[size_t(k)] += start[size_t(k) - 1];
    b.Order.resize(size_t(b.Rows));
    for (int g = 0; g < b.Rows; ++g) b.Order[size_t(start[size_t(key[size_t(g)])]++)] = g;
  };
  auto finishRound = [&](sWindowRound& b, int want) {
    if (readsBySignal) {
      b.Rows = want;
      for (int got : b.Got) b.Rows = std::min(b.Rows, got);
      b.Ended = b.Rows < want;
    }
    orderRows(b);
  };

  int cur = 0;
  int r0 = first;
  int want = std::min(block, F - r0);
  startRound(round[cur], r0);
  RunJobs(perRound, false, [&](int j) { readJob(round[cur], want, j); });
  finishRound(round[cur], want);
  for (;;) {
    sWindowRound& b = round[cur];
    sWindowRound& next = round[1 - cur];
    const int r1 = r0 + b.Rows;
    const int nextWant = b.Ended ? 0 : std::min(block, F - r1);
    const int reads = nextWant > 0 ? perRound : 0;
    startRound(next, r1);
    RunJobs(reads + b.Rows, false, [&](int j) {
      if (j < reads) {
        readJob(next, nextWant, j);
        return;
      }
      thread_local std::vector<float> cross;
      const int g = b.Order[size_t(j - reads)];
      measure(r0 + g, b.Prep[size_t(g)], cross);
    });
    if (b.Ended || nextWant == 0) return r1 - first;
    finishRound(next, nextWant);
    r0 = r1;
    cur = 1 - cur;
  }
}

int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source,
                                       bool readsBySignal) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  std::fprintf(stderr, "Calculate crosscorrelation between indiv. channels (only for overlaps) ...\n");
  std::fprintf(stderr,
               "Calculate crosscorrelation between indiv. channels and pzm signals (only for speech segments) ...\n");
  // Zero-filled, so rows after an early end read as frames not measured.
  RunJobs(2, false, [&run, F, N, M](int t) {
    if (t == 0)
      run.Correl.assign(F, run.pairs(), 0.0f);
    else
      run.CorrelPZM.assign(F, N * M, 0.0f);
  });
  const int Z = CorrelationLeadingRows(WinLen);
  // The windows the measure below reads: a flagged channel's when a table
  // microphone or another flagged channel partners it, a microphone's when
  // any channel is flagged.
  auto wanted = [&run, N, M](int r, int idx) {
    if (idx < N && run.OverlapFlag(r, idx) != 1) return false;
    if (idx < N && M > 0) return true;
    for (int c = 0; c < N; ++c)
      if (c != idx && run.OverlapFlag(r, c) == 1) return true;
    return false;
  };
  const int rows = MeasureRows(Z, F, N + M, WinLen, source,
                               [&](int r, std::vector<sPreparedWin>& prep, std::vector<float>& cross) {
    int p = 0;
    for (int i = 0; i < N; ++i) {
      const bool fi = run.OverlapFlag(r, i) == 1;
      for (int j = i + 1; j < N; ++j, ++p) {
        if (fi && run.OverlapFlag(r, j) == 1) run.Correl(r, p) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(j)], WinLen, S, cross);
      }
    }
    for (int i = 0; i < N; ++i) {
      if (run.OverlapFlag(r, i) != 1) continue;
      for (int q = 0; q < M; ++q) run.correlPZM(r, i, q) = BestNormCrossCorrelation(prep[size_t(i)], prep[size_t(N + q)], WinLen, S, cross);
    }
  }, readsBySignal, wanted);
  const int all = F > Z ? F - Z : 0;
  count = rows;
  if (rows < all) {
    DbgErrorF(kModule, 3850, "window data ended before the last frame:", "%d of %d frames measured\n", count, all);
    return -1;
  }
  return 0;
}

void UseCorrelationsWithPZM(sVadScanRun& run, float min, int MinLen, int MaxLen, int MinDist, int MaxDist,
                            int NrConsecutive) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe;
  std::fprintf(stderr, "Use correlation-median per spurt to reject 'breath' regions (threshold: %f) ...\n", min);
  if (F < 1) return;
  std::vector<std::vector<sCandidate>> cand(static_cast<size_t>(N));
  std::vector<std::vector<float>> lists(static_cast<size_t>(M));
  std::vector<float> scratch;
  for (int c = 0; c < N; ++c) {
    // Frame 0 is cleared on purpose, so a spurt never starts before frame 1.
    run.OverlapFlag(0, c) = 0;
    int start = 0;
    for (int f = 1; f < F; ++f) {
      const int cur = run.OverlapFlag(f, c);
      const int prev = run.OverlapFlag(f - 1, c);
      if (cur == 1 && prev != 1) {
        start = f;
        for (int q = 0; q < M; ++q) lists[size_t(q)].assign(1, run.correlPZM(f, c, q));
      } else if (cur == 1 && prev == 1) {
        for (int q = 0; q < M; ++q) lists[size_t(q)].push_back(run.correlPZM(f, c, q));
      } else if (cur != 1 && prev == 1) {
        const int L = f - start;
        if (L >= MinLen && L <= MaxLen) {
          float med = 0.0f;
          for (int q = 0; q < M; ++q) {
            scratch = lists[size_t(q)];
            const float m = upperMedian(scratch);
            if (m > med) med = m;
          }
          cand[size_t(c)].push_back({start, f - 1, med});
        }
      }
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
  std::vector<char> joint(static_cast<size_t>(F));
  std::vector<float> list;
  int p = 0;
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j, ++p) {
      // Built before the scan: clearing a spurt does not change the spurts found.
      joint[0] = 0;
      for (int f = 1; f < F; ++f) joint[size_t(f)] = run.OverlapFlag(f, i) == 1 && run.OverlapFlag(f, j) == 1;
      int start = 0, count = 0;
      float sumI = 0.0f, sumJ = 0.0f;
      for (int f = 1; f < F; ++f) {
        const bool cur = joint[size_t(f)], prev = joint[size_t(f) - 1];
        if (cur && !prev) {
          start = f;
          list.clear();
          count = 0;
          sumI = sumJ = 0.0f;
        }
        if (cur) {
          if (run.SpeechFlag(f, i) == S && run.SpeechFlag(f, j) == S) {
            list.push_back(run.Correl(f, p));
            sumI += run.ModLoud(f, i);
            sumJ += run.ModLoud(f, j);
            ++count;
          }
        } else if (prev && count >= 1) {
          const float med = upperMedian(list);
          const float meanI = sumI / float(count);
          const float meanJ = sumJ / float(count);
          if (med > thr && count > MinLen) {
            const int quiet = meanI > meanJ ? j : i;
            for (int k = start; k < f; ++k) run.OverlapFlag(k, quiet) = 0;
          }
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
