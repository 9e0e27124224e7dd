// xcorrel.cpp: normalised cross-correlation over a lag range.
#include "xcorrel.h"

#include <cmath>
#include <cstring>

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

}  // namespace

void sPreparedWin::needEnergy(int WinLen, int S) {
  if (HasEnergy) return;
  Energy = 0.0f;
  for (int k = S; k < WinLen - S; ++k) Energy += X[k] * X[k];
  HasEnergy = true;
}

void sPreparedWin::needLags(int WinLen, int S) {
  if (HasLags) return;
  Rev.resize(size_t(WinLen));
  for (int m = 0; m < WinLen; ++m) Rev[size_t(m)] = X[WinLen - 1 - m];
  LagEnergy.resize(size_t(2 * S));
  lagEnergies(Rev.data(), WinLen, S, LagEnergy.data());
  HasLags = true;
}

float BestNormCrossCorrelation(sPreparedWin& x, sPreparedWin& y, int WinLen, int S,
                               std::vector<float>& cross, int* lag) {
  if (lag) *lag = S;
  if (S <= 0 || long(WinLen) <= 2L * S) return -1.0f;
  x.needEnergy(WinLen, S);
  y.needLags(WinLen, S);
  const int lags = 2 * S;
  cross.resize(size_t(lags));
  lagSums(x.X, y.Rev.data(), WinLen, S, cross.data());
  float best = -1.0f;
  for (int j = 0; j < lags; ++j) {
    const float b = x.Energy * y.LagEnergy[size_t(j)];
    const float v = std::fabs(float(double(cross[size_t(j)]) / std::sqrt(double(b))));
    if (v > best) {  // a NaN never compares larger
      best = v;
      if (lag) *lag = j - S;
    }
  }
  return best;
}

float BestNormCrossCorrelation(const float* x, const float* y, int WinLen, int S, int* lag) {
  if (lag) *lag = S;
  if (S <= 0 || long(WinLen) <= 2L * S) return -1.0f;
  sPreparedWin px, py;
  px.reset(x);
  py.reset(y);
  std::vector<float> cross;
  return BestNormCrossCorrelation(px, py, WinLen, S, cross, lag);
}
