// correl_oracle.h: the best normalised cross-correlation of two windows computed
// directly, every lag on its own, for the tests of the correlation pass.
#ifndef VADSCAN_CORREL_ORACLE_H
#define VADSCAN_CORREL_ORACLE_H

#include <cmath>

namespace vadtest {

// Lags -S .. S-1 over k = S .. W-S-1 in single-precision sums; the best |a / sqrt(b)|
// (-1 when none), its first lag in *lagOut (S when none).
inline float directBest(const float* x, const float* y, int W, int S, int* lagOut = nullptr) {
  float best = -1.0f;
  int lag = S;
  for (int s = -S; s < S; ++s) {
    float a = 0.0f, ex = 0.0f, ey = 0.0f;
    for (int k = S; k < W - S; ++k) {
      a += x[k] * y[k - s];
      ex += x[k] * x[k];
      ey += y[k - s] * y[k - s];
    }
    const float b = ex * ey;
    const float v = std::fabs(float(double(a) / std::sqrt(double(b))));
    if (v > best) {
      best = v;
      lag = s;
    }
  }
  if (lagOut) *lagOut = lag;
  return best;
}

}  // namespace vadtest

#endif  // VADSCAN_CORREL_ORACLE_H
