// correl.cpp: the correlation measurement of vadscan and the two rejection steps
// that use it (table microphones, then crosstalk between channel pairs).
#include "correl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbg_mess.h"
#include "vocsel.h"

static const char* const kModule = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

namespace {

// The lag loop runs over four-lane float vectors (a GCC/Clang vector extension):
// each lane still sums its own lag in ascending k order, one multiply and one add
// per term, so the values equal those of the direct per-lag sums to the bit.
typedef float v4f __attribute__((vector_size(16)));

inline v4f load4(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out[j] = sum over k = S .. WinLen-S-1 of x[k] * yp(k)[j], j = 0 .. 2S-1, where
// yp(k) = rev + (WinLen-1-S) - k, so that yp(k)[j] = y[k - (j - S)].
void lagSums(const float* x, const float* rev, int WinLen, int S, float* out) {
  const int lags = 2 * S;
  const float* base = rev + (WinLen - 1 - S);
  int j0 = 0;
  for (; j0 + 16 <= lags; j0 += 16) {
    v4f a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int k = S; k < WinLen - S; ++k) {
      const float xk = x[k];
      const v4f xv = {xk, xk, xk, xk};
      const float* yp = base + j0 - k;
      a0 += xv * load4(yp);
      a1 += xv * load4(yp + 4);
      a2 += xv * load4(yp + 8);
      a3 += xv * load4(yp + 12);
    }
    std::memcpy(out + j0, &a0, sizeof a0);
    std::memcpy(out + j0 + 4, &a1, sizeof a1);
    std::memcpy(out + j0 + 8, &a2, sizeof a2);
    std::memcpy(out + j0 + 12, &a3, sizeof a3);
  }
  for (; j0 + 4 <= lags; j0 += 4) {
    v4f a0 = {};
    for (int k = S; k < WinLen - S; ++k) {
      const float xk = x[k];
      const v4f xv = {xk, xk, xk, xk};
      a0 += xv * load4(base + j0 - k);
    }
    std::memcpy(out + j0, &a0, sizeof a0);
  }
  for (; j0 < lags; ++j0) {
    float a = 0.0f;
    for (int k = S; k < WinLen - S; ++k) a += x[k] * base[j0 - k];
    out[j0] = a;
  }
}

// Per lag j: sum of y[k - s]^2, the same terms in the same order as lagSums.
void lagEnergies(const float* rev, int WinLen, int S, float* out) {
  const int lags = 2 * S;
  const float* base = rev + (WinLen - 1 - S);
  int j0 = 0;
  for (; j0 + 16 <= lags; j0 += 16) {
    v4f e0 = {}, e1 = {}, e2 = {}, e3 = {};
    for (int k = S; k < WinLen - S; ++k) {
      const float* yp = base + j0 - k;
      const v4f y0 = load4(yp), y1 = load4(yp + 4), y2 = load4(yp + 8), y3 = load4(yp + 12);
      e0 += y0 * y0;
      e1 += y1 * y1;
      e2 += y2 * y2;
      e3 += y3 * y3;
    }
    std::memcpy(out + j0, &e0, sizeof e0);
    std::memcpy(out + j0 + 4, &e1, sizeof e1);
    std::memcpy(out + j0 + 8, &e2, sizeof e2);
    std::memcpy(out + j0 + 12, &e3, sizeof e3);
  }
  for (; j0 + 4 <= lags; j0 += 4) {
    v4f e = {};
    for (int k = S; k < WinLen - S; ++k) {
      const v4f y = load4(base + j0 - k);
      e += y * y;
    }
    std::memcpy(out + j0, &e, sizeof e);
  }
  for (; j0 < lags; ++j0) {
    float e = 0.0f;
    for (int k = S; k < WinLen - S; ++k) e += base[j0 - k] * base[j0 - k];
    out[j0] = e;
  }
}

// One window of a frame, prepared on first use: as the first operand it needs its
// energy, as the second its reversed samples and its per-lag energies. Each is
// computed once per frame however many partners the window has.
struct sPreparedWin {
  const float* X = nullptr;
  bool HasEnergy = false, HasLags = false;
  float Energy = 0.0f;           // sum of x[k]^2 over k = S .. WinLen-S-1
  std::vector<float> Rev;        // the window reversed
  std::vector<float> LagEnergy;  // per lag j = s + S

  void reset(const float* x) {
    X = x;
    HasEnergy = HasLags = false;
  }
  void needEnergy(int WinLen, int S) {
    if (HasEnergy) return;
    Energy = 0.0f;
    for (int k = S; k < WinLen - S; ++k) Energy += X[k] * X[k];
    HasEnergy = true;
  }
  void needLags(int WinLen, int S) {
    if (HasLags) return;
    Rev.resize(size_t(WinLen));
    for (int m = 0; m < WinLen; ++m) Rev[size_t(m)] = X[WinLen - 1 - m];
    LagEnergy.resize(size_t(2 * S));
    lagEnergies(Rev.data(), WinLen, S, LagEnergy.data());
    HasLags = true;
  }
};

// Largest |a / sqrt(ex * ey)| over the 2S lags; -1.0 when no lag gives a number.
float bestPrepared(sPreparedWin& x, sPreparedWin& y, int WinLen, int S, std::vector<float>& cross) {
  if (S <= 0 || WinLen <= 2 * S) return -1.0f;
  x.needEnergy(WinLen, S);
  y.needLags(WinLen, S);
  const int lags = 2 * S;
  cross.resize(size_t(lags));
  lagSums(x.X, y.Rev.data(), WinLen, S, cross.data());
  float best = -1.0f;
  for (int j = 0; j < lags; ++j) {
    const float b = x.Energy * y.LagEnergy[size_t(j)];
    const float v = std::fabs(float(double(cross[size_t(j)]) / std::sqrt(double(b))));
    if (v > best) best = v;  // a NaN never compares larger
  }
  return best;
}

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

float BestNormCrossCorrelation(const float* x, const float* y, int WinLen, int S) {
  if (S <= 0 || WinLen <= 2 * S) return -1.0f;
  sPreparedWin px, py;
  px.reset(x);
  py.reset(y);
  std::vector<float> cross;
  return bestPrepared(px, py, WinLen, S, cross);
}

int CorrelationLeadingRows(int WinLen) {
  const double z = double(float(WinLen / 2 - 80) / 160.0f) + 0.5;
  return z < 1.0 ? 0 : int(z);
}

int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source) {
  const int N = run.nrchanwav;
  const int M = run.nrpzm;
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  std::fprintf(stderr, "Calculate crosscorrelation between indiv. channels (only for overlaps) ...\n");
  std::fprintf(stderr,
               "Calculate crosscorrelation between indiv. channels and pzm signals (only for speech segments) ...\n");
  // Zero-filled, so rows after an early end read as frames not measured.
  run.Correl.assign(size_t(F) * size_t(run.pairs()), 0.0f);
  run.CorrelPZM.assign(size_t(F) * size_t(N) * size_t(M), 0.0f);
  const int Z = CorrelationLeadingRows(WinLen);
  count = 0;
  const int nwin = N + M;
  const size_t winSize = size_t(WinLen > 0 ? WinLen : 0);
  std::vector<std::vector<float>> win(size_t(nwin), std::vector<float>(winSize > 0 ? winSize : 1));
  std::vector<sPreparedWin> prep(static_cast<size_t>(nwin));
  std::vector<float> cross;
  for (int r = Z; r < F; ++r) {
    for (int idx = 0; idx < nwin; ++idx) {
      if (source(idx, win[size_t(idx)].data()) != 0) {
        count = r - Z;
        DbgErrorF(kModule, 3850, "window data ended before the last frame:", "%d of %d frames measured\n", count,
                  F - Z);
        return -1;
      }
      prep[size_t(idx)].reset(win[size_t(idx)].data());
    }
    int p = 0;
    for (int i = 0; i < N; ++i) {
      const bool fi = run.overlapFlag(r, i) == 1;
      for (int j = i + 1; j < N; ++j, ++p) {
        if (fi && run.overlapFlag(r, j) == 1) run.correl(r, p) = bestPrepared(prep[size_t(i)], prep[size_t(j)], WinLen, S, cross);
      }
    }
    for (int i = 0; i < N; ++i) {
      if (run.overlapFlag(r, i) != 1) continue;
      for (int q = 0; q < M; ++q) run.correlPZM(r, i, q) = bestPrepared(prep[size_t(i)], prep[size_t(N + q)], WinLen, S, cross);
    }
  }
  count = F > Z ? F - Z : 0;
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
    run.overlapFlag(0, c) = 0;
    int start = 0;
    for (int f = 1; f < F; ++f) {
      const int cur = run.overlapFlag(f, c);
      const int prev = run.overlapFlag(f - 1, c);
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
        for (int f = cs[size_t(b)].First; f <= cs[size_t(b)].Last; ++f) run.overlapFlag(f, c) = 0;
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
    run.overlapFlag(0, c) = 0;
    for (int f = 0; f < F; ++f) {
      if (run.overlapFlag(f, c) != 1) continue;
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
      if (m < min) run.overlapFlag(f, c) = 0;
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
      for (int f = 1; f < F; ++f) joint[size_t(f)] = run.overlapFlag(f, i) == 1 && run.overlapFlag(f, j) == 1;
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
          if (run.speechFlag(f, i) == S && run.speechFlag(f, j) == S) {
            list.push_back(run.correl(f, p));
            sumI += run.modLoud(f, i);
            sumJ += run.modLoud(f, j);
            ++count;
          }
        } else if (prev && count >= 1) {
          const float med = upperMedian(list);
          const float meanI = sumI / float(count);
          const float meanJ = sumJ / float(count);
          if (med > thr && count > MinLen) {
            const int quiet = meanI > meanJ ? j : i;
            for (int k = start; k < f; ++k) run.overlapFlag(k, quiet) = 0;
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
      for (int f = 0; f < F; ++f) joint[size_t(f)] = run.overlapFlag(f, i) == 1 && run.overlapFlag(f, j) == 1;
      for (int f = 0; f < F; ++f) {
        if (!joint[size_t(f)]) continue;
        const long lo = std::max(long(f) - L, 0L);
        const long hi = std::min(long(f) + L, long(F) - 1);
        vals.clear();
        float sumI = 0.0f, sumJ = 0.0f;
        for (long k = lo; k <= hi; ++k) {
          const float v = run.correl(int(k), p);
          if (v != 0.0f) vals.push_back(v);
          sumI += run.modLoud(int(k), i);
          sumJ += run.modLoud(int(k), j);
        }
        if (vals.empty()) continue;
        // The means divide by the number of correlations, not the window length.
        const float n = float(vals.size());
        const float meanI = sumI / n;
        const float meanJ = sumJ / n;
        const float med = upperMedian(vals);
        if (med > thr) run.overlapFlag(f, meanI > meanJ ? j : i) = 0;
      }
    }
  }
}
