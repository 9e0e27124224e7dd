// xcorrel.h: the normalised cross-correlation of two sample windows over a lag
// range, the kernel of vadscan's correlation pass and of lagestim.
//
// Lags and window lengths are in samples. For a lag s the value is
// |a / sqrt(ex * ey)| with, over k = S .. WinLen-S-1 in ascending order and in
// single precision, a = sum x[k] * y[k-s], ex = sum x[k]^2, ey = sum y[k-s]^2;
// the energy product is formed in float, root and quotient in double, and the
// quotient is rounded to float. The lags tried are s = -S .. S-1 (+S is not).
#ifndef XCORREL_H
#define XCORREL_H

#include <vector>

// One window, prepared on first use: as the first operand it needs its energy,
// as the second its reversed samples and its per-lag energies. Each is computed
// once however many partners the window has (reset for every new window), and
// the energy is the lag-0 energy when those are there already.
struct sPreparedWin {
  const float* X = nullptr;  // WinLen samples, not owned
  bool HasEnergy = false, HasLags = false;
  float Energy = 0.0f;           // sum of x[k]^2 over k = S .. WinLen-S-1
  std::vector<float> Rev;        // the window reversed
  std::vector<float> LagEnergy;  // per lag j = s + S

  void reset(const float* x) {
    X = x;
    HasEnergy = HasLags = false;
  }
  void needEnergy(int WinLen, int S);
  void needLags(int WinLen, int S);
};

// Largest value over the lags of two windows of WinLen samples, the first lag in
// ascending order winning ties. A lag whose value is not a number (an energy of
// zero: 0/0) never counts. Returns -1.0 when no lag gives a value (S <= 0,
// WinLen <= 2S, silent windows); lag (when not null) receives the lag of the
// best value, or S then.
float BestNormCrossCorrelation(const float* x, const float* y, int WinLen, int S, int* lag = nullptr);

// The same on prepared windows; x and y must have been reset on windows of the
// same WinLen and are prepared here as needed. cross is scratch (2S floats).
float BestNormCrossCorrelation(sPreparedWin& x, sPreparedWin& y, int WinLen, int S,
                               std::vector<float>& cross, int* lag = nullptr);

#endif  // XCORREL_H
