// lagsum.h: the per-lag sums of a normalised cross-correlation search, on the
// widest vector unit the processor offers (vecunit.h).
//
// Each lag is one lane that adds its own terms in ascending k order, one float
// multiply and one float add per term (never fused), so every unit gives the
// values of the plain per-lag loops to the bit.
//
// Notation: WinLen samples per window, lags j = 0 .. 2S-1 for the shifts
// s = j - S, terms k = S .. WinLen-S-1; rev is the second window reversed
// (rev[m] = y[WinLen-1-m]), so that the term of lag j is y[k - s].
#ifndef LAGSUM_H
#define LAGSUM_H

namespace lagsum {

// rev[m] = y[WinLen-1-m] for m < WinLen: the second window reversed, as the
// sums below read it.
void reversed(const float* y, int WinLen, float* rev);
// out[j] = sum over k of x[k] * y[k - s] (2S floats). Needs S > 0, WinLen > 2S.
void crossSums(const float* x, const float* rev, int WinLen, int S, float* out);
// out[j] = sum over k of y[k - s] * y[k - s] (2S floats). Same conditions; each
// square is formed once and serves every lag it falls in.
void energySums(const float* rev, int WinLen, int S, float* out);
// v[j] = |float(double(cross[j]) / sqrt(double(ex * energy[j])))| for j < n, the
// energy product taken in float: the normalised correlation of each lag (NaN
// where both energies are 0).
void normRatios(const float* cross, float ex, const float* energy, int n, float* v);

}  // namespace lagsum

#endif  // LAGSUM_H
