// xcorrel.cpp: normalised cross-correlation over a lag range.
#include "xcorrel.h"

#include <cmath>

#include "lagsum.h"

void sPreparedWin::needEnergy(int WinLen, int S) {
  if (HasEnergy) return;
  HasEnergy = true;
  // The sum of lag 0 adds the same rounded squares in the same order.
  if (HasLags) {
    Energy = LagEnergy[size_t(S)];
    return;
  }
  Energy = 0.0f;
  for (int k = S; k < WinLen - S; ++k) Energy += X[k] * X[k];
}

void sPreparedWin::needLags(int WinLen, int S) {
  if (HasLags) return;
  Rev.resize(size_t(WinLen));
  lagsum::reversed(X, WinLen, Rev.data());
  LagEnergy.resize(size_t(2 * S));
  lagsum::energySums(Rev.data(), WinLen, S, LagEnergy.data());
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
  lagsum::crossSums(x.X, y.Rev.data(), WinLen, S, cross.data());
  // Per lag |a / sqrt(ex * ey)|, written over the sums.
  lagsum::normRatios(cross.data(), x.Energy, y.LagEnergy.data(), lags, cross.data());
  float best = -1.0f;
  for (int j = 0; j < lags; ++j) {
    const float v = cross[size_t(j)];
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
