// one_stages: energy smoothing and correction, active channel and its smoothing.
#include "one_stages.h"

#include <cstdio>

#include "vocsel.h"

const char kOverlapLabel[] = "OVL";

// The window of frame f holds frame 0 once for every k <= 0 in f - d .. f + d,
// frame F - 1 once for every k >= F - 1, and the frames between once each; the
// frames before f already hold their smoothed values. Prefix sums of the old
// and of the smoothed values give each mean in constant time, in double, so a
// wide window costs no more than a narrow one.
void SmoothEnergies(sVadOneRun& run, int d) {
  const int F = run.nrframe;
  if (d < 1 || F < 1) return;
  const int cols = run.cols();
  const double width = 2.0 * double(d) + 1.0;
  const size_t rows = static_cast<size_t>(F);
  std::vector<double> oldv(rows), preOld(rows + 1), preNew(rows + 1);
  for (int c = 0; c < cols; ++c) {
    for (int j = 0; j < F; ++j) {
      oldv[size_t(j)] = run.Energy(j, c);
      preOld[size_t(j) + 1] = preOld[size_t(j)] + oldv[size_t(j)];
    }
    for (int f = 0; f < F; ++f) {
      const long long lo = (long long)f - d, hi = (long long)f + d;
      auto val = [&](int j) { return j < f ? double(run.Energy(j, c)) : oldv[size_t(j)]; };
      double sum;
      if (F == 1) {
        sum = width * oldv[0];
      } else {
        const long long m0 = lo <= 0 ? 1 - lo : 0;
        const long long mLast = hi >= F - 1 ? hi - F + 2 : 0;
        sum = double(m0) * val(0) + double(mLast) * val(F - 1);
        const long long a = lo > 1 ? lo : 1;
        const long long b = hi < F - 2 ? hi : F - 2;
        if (a <= b) {
          const long long newEnd = b < f - 1 ? b : f - 1;  // smoothed: a .. newEnd
          const long long oldBeg = a > f ? a : f;          // as they were: oldBeg .. b
          if (a <= newEnd) sum += preNew[size_t(newEnd) + 1] - preNew[size_t(a)];
          if (oldBeg <= b) sum += preOld[size_t(b) + 1] - preOld[size_t(oldBeg)];
        }
      }
      run.Energy(f, c) = float(sum / width);
      preNew[size_t(f) + 1] = preNew[size_t(f)] + double(run.Energy(f, c));
    }
  }
}

void CorrectVocSelWithEnergyThres(sVadOneRun& run, int count, const float* thres) {
  const int n = run.nrchanwav;
  if (count != 0 && count != n) {
    std::fputs("Sorry, can not perform comparison with energy threshold!\n", stderr);
    std::fputs("You must either use one global threshold or one threshold for each channel!\n", stderr);
    return;
  }
  for (int f = 0; f < run.nrframe; ++f) {
    for (int c = 0; c < n; ++c) {
      const float t = count == 0 ? thres[0] : thres[c];
      if (run.SpeechFlag(f, c) == S && run.Energy(f, c) <= t) run.SpeechFlag(f, c) = P;
    }
  }
}

void GetActiveChannel(sVadOneRun& run) {
  const int n = run.nrchanwav;
  const int F = run.nrframe;
  std::fputs("\nDecide which channel is active at each timeframe ...\n", stderr);
  run.Channel.assign(F, n, -1);
  for (int f = 0; f < F; ++f) {
    if (run.SpeechFlag(f, n) < PUS) {
      run.SpeechFlag(f, n) = P;
      continue;
    }
    int speaking = 0, which = -1;
    for (int c = 0; c < n; ++c) {
      if (run.SpeechFlag(f, c) >= PUS) {
        ++speaking;
        which = c;
      }
    }
    if (speaking != 1) {
      which = -1;
      float best = -1e30f;
      for (int c = 0; c < n; ++c) {
        if (run.Energy(f, c) > best) {
          best = run.Energy(f, c);
          which = c;
        }
      }
    }
    // No channel energy to go by (all NaN): nobody is found speaking.
    if (which < 0) run.SpeechFlag(f, n) = P;
    run.Channel(f, 0) = which;
  }
  std::fputs("... DONE\n\n", stderr);
}

void BinariseOverlap(std::vector<int>& ov, int t1, int t2) {
  const long F = long(ov.size());
  for (int& v : ov) v = v < t1 ? 0 : (v < t2 ? 1 : 2);
  int p = 0;
  for (long f = 0; f < F;) {
    const int v = ov[size_t(f)];
    if (v != 1) {
      p = v;
      ++f;
    } else if (p == 2) {
      ov[size_t(f)] = 2;
      ++f;
    } else if (f >= F - 2) {
      ov[size_t(f)] = 0;
      ++f;
    } else {
      long e = f + 1;
      while (e < F && ov[size_t(e)] == 1) ++e;
      const int level = e < F ? ov[size_t(e)] : 0;
      for (long k = f; k < e; ++k) ov[size_t(k)] = level;
      f = e + 1;
    }
  }
}

// The window of frame f is the ring of the smoothing as it stands once frame
// t = f + L/2 has entered it: frames t - L + 1 .. t, ids taken before any
// smoothing, -1 for frames outside 0 .. F - 1. Pairs outside the signal never
// differ, and the ids outside it are all -1, so prefix sums of the changes and a
// sliding count of the ids inside the signal give the same results as the ring
// at a cost that does not grow with L.
void SmoothChannelInfo(sVadOneRun& run, int L, int t1, int t2) {
  const int n = run.nrchanwav;
  const int F = run.nrframe > 0 ? run.nrframe : 0;
  run.Overlap.assign(size_t(F), 0);
  run.ChanCount.assign(F, run.cols(), 0);
  if (L < 1) {
    std::fputs("... DONE\n\n", stderr);
    return;
  }
  std::fputs("Smoothing ... \n\n", stderr);
  std::vector<int> id(static_cast<size_t>(F));
  for (int f = 0; f < F; ++f) id[size_t(f)] = run.Channel(f, 0);
  auto idAt = [&](long long k) { return (k < 0 || k >= F) ? -1 : id[size_t(k)]; };
  // changes[k + 1]: pairs (j, j + 1) for j = -1 .. k - 1 whose ids differ.
  std::vector<long long> changes(size_t(F) + 2, 0);
  for (long long j = -1; j <= F - 1; ++j)
    changes[size_t(j + 2)] = changes[size_t(j + 1)] + (idAt(j) != idAt(j + 1) ? 1 : 0);
  auto changesUpTo = [&](long long j) {  // pairs starting at -1 .. j
    if (j < -1) return 0LL;
    if (j > F - 1) j = F - 1;
    return changes[size_t(j + 2)];
  };

  const long long h = L / 2;
  std::vector<int> inside(size_t(n + 1), 0);  // ids of the window's frames inside the signal
  long long inLo = 0, inHi = -1;              // those frames: inLo .. inHi
  for (int f = 0; f < F; ++f) {
    const long long hi = f + h;
    const long long lo = hi - L + 1;
    // Pairs (j, j + 1) with lo <= j <= hi - 1.
    run.Overlap[size_t(f)] = int(changesUpTo(hi - 1) - changesUpTo(lo - 1));
    std::fprintf(stderr, "[%d]: %d\t%f\n", f, run.Overlap[size_t(f)], double(run.Energy(f, n)));

    const long long newLo = lo < 0 ? 0 : lo;
    const long long newHi = hi > F - 1 ? F - 1 : hi;
    for (; inHi < newHi; ++inHi) ++inside[size_t(idAt(inHi + 1) + 1)];
    for (; inLo < newLo; ++inLo) --inside[size_t(idAt(inLo) + 1)];
    if (run.Channel(f, 0) == -1) continue;
    const long long outside = L - (inHi - inLo + 1);
    int best = -1;
    for (int e = 0; e <= n; ++e) {
      int cnt = inside[size_t(e)] + (e == 0 ? int(outside) : 0);
      run.ChanCount(f, e) = cnt;
      if (cnt > run.ChanCount(f, best + 1)) best = e - 1;
    }
    run.Channel(f, 0) = best;
    if (best == -1) run.SpeechFlag(f, n) = P;
  }

  std::fputs("Overlaparray before binarisation!\n", stderr);
  for (int f = 0; f < F; ++f) std::fprintf(stderr, "%d\n", run.Overlap[size_t(f)]);
  BinariseOverlap(run.Overlap, t1, t2);
  std::fputs("Overlaparray after binarisation!\n", stderr);
  for (int f = 0; f < F; ++f) std::fprintf(stderr, "%d\n", run.Overlap[size_t(f)]);
  std::fputs("... DONE\n\n", stderr);
}
