/*
 * Computes framedump's first-pass statistics: MakeMinMaxWindows fixes the energy windows once from
 * the frame count, and AddDumpStatFrame then takes each frame in ascending order, so that a
 * window's reset comes before its interior frames. PercentileFromTop selects a value through
 * PercentileIndex and NthSmallest.
 */
#include "dump_stats.h"

#include <algorithm>
#include <climits>
#include <cmath>

sMinMaxWindows MakeMinMaxWindows(long n) {
  sMinMaxWindows w;
  for (int k = 0; k < kDumpNrWindows; k++) {
    // Example n = 1000: the windows start at 200, 400, 600 and 800 and end at 249, 449, 649 and
    // 849.
    w.RunStart[k] = (k + 1) * (n / 5);
    w.RunEnd[k] = w.RunStart[k] + n / 20 - 1;
  }
  return w;
}

void AddDumpStatFrame(const sMinMaxWindows& w, long f, float energy, float sumLoud,
                      float modLoud, sDumpSignalStats& s) {
  for (int k = 0; k < kDumpNrWindows; k++) {
    if (f == w.RunStart[k]) {
      s.energymintmp = 1e30f;
      break;
    }
    if (f == w.RunEnd[k]) {
      // energymin only rises, so it ends as the largest window minimum.
      if (s.energymintmp > s.energymin) s.energymin = s.energymintmp;
      break;
    }
    if (w.RunStart[k] < f && f < w.RunEnd[k]) {
      if (energy < s.energymintmp) s.energymintmp = energy;
      break;
    }
  }
  if (sumLoud > s.sumloudmax) s.sumloudmax = sumLoud;
  if (modLoud > s.modloudmax) s.modloudmax = modLoud;
}

float NthSmallest(std::vector<float>& values, long k) {
  long last = long(values.size()) - 1;
  if (k < 0) k = 0;
  if (k > last) k = last;
  // a total order, so a NaN cannot break the selection
  auto less = [](float a, float b) {
    if (std::isnan(a)) return !std::isnan(b);
    if (std::isnan(b)) return false;
    return a < b;
  };
  std::nth_element(values.begin(), values.begin() + k, values.end(), less);
  return values[size_t(k)];
}

int PercentileIndex(long usedFrames, float perc) {
  float x = float(usedFrames) * perc / 100.0f;
  if (std::isnan(x)) return 0;
  if (x >= 2147483520.0f) return INT_MAX;  // largest float below 2^31
  if (x <= -2147483648.0f) return INT_MIN;
  return int(x);
}

bool PercentileFromTop(std::vector<float>& values, long usedFrames, float perc, float* out) {
  if (values.empty()) return false;
  int idx = PercentileIndex(usedFrames, perc);
  // Example: 10 values, usedFrames 100, perc 5 give idx 5 and k 4, five steps below the largest;
  // an idx beyond the list makes k negative, and NthSmallest clamps it to 0.
  long k = long(values.size()) - 1 - long(idx);
  *out = NthSmallest(values, k);
  return true;
}
