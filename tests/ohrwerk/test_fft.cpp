// CFastFourier against a naive DFT computed here in double.
#include "fft.h"

#include <gtest/gtest.h>

#include "fatal_capture.h"

#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

typedef std::complex<double> cplx;

std::vector<cplx> naiveDft(const std::vector<float>& re, const std::vector<float>& im, int sign) {
  const size_t n = re.size();
  std::vector<cplx> out(n);
  for (size_t k = 0; k < n; k++) {
    cplx sum(0.0, 0.0);
    for (size_t t = 0; t < n; t++) {
      // Reducing k t modulo n first keeps the angle below 2π, so products up to 1023 * 1023 cost
      // no accuracy in cos and sin.
      double a = sign * 2.0 * M_PI * double((k * t) % n) / double(n);
      sum += cplx(re[t], im[t]) * cplx(std::cos(a), std::sin(a));
    }
    out[k] = sum;
  }
  return out;
}

void randomSignal(unsigned n, unsigned seed, std::vector<float>* re, std::vector<float>* im) {
  std::mt19937 gen(seed);
  // One generator feeds both parts in turn, so a seed fixes the whole complex signal.
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  re->resize(n);
  im->resize(n);
  for (unsigned i = 0; i < n; i++) {
    (*re)[i] = dist(gen);
    (*im)[i] = dist(gen);
  }
}

// Largest deviation relative to the largest magnitude of the reference.
double relError(const std::vector<float>& re, const std::vector<float>& im, const std::vector<cplx>& ref) {
  double maxRef = 0.0, maxErr = 0.0;
  for (size_t k = 0; k < ref.size(); k++) {
    // Dividing by the largest reference magnitude keeps near-zero bins from inflating the error.
    maxRef = std::max(maxRef, std::abs(ref[k]));
    maxErr = std::max(maxErr, std::abs(cplx(re[k], im[k]) - ref[k]));
  }
  return maxErr / maxRef;
}

TEST(FftBitReverse, ReversesTheLowBits) {
  EXPECT_EQ(fft::bitReverse(0, 8), 0u);
  EXPECT_EQ(fft::bitReverse(1, 8), 128u);
  // 6 is 110 in three bits; reversed it reads 011, that is 3.
  EXPECT_EQ(fft::bitReverse(6, 3), 3u);
  EXPECT_EQ(fft::bitReverse(0xffff, 16), 0xffffu);
  EXPECT_EQ(fft::bitReverse(1, 16), 0x8000u);
  for (unsigned i = 0; i < 256; i++) EXPECT_EQ(fft::bitReverse(fft::bitReverse(i, 8), 8), i);
}

TEST(FastFourier, MatchesNaiveDftForEverySize) {
  for (unsigned order = 2; order <= 10; order++) {
    const unsigned n = 1u << order;
    CFastFourier f(n);
    EXPECT_EQ(f.getOrder(), order);
    EXPECT_EQ(f.getLen(), n);
    std::vector<float> re, im;
    randomSignal(n, 17 + order, &re, &im);
    // transform matches the DFT with exponent sign -1 and no scaling.
    std::vector<cplx> ref = naiveDft(re, im, -1);
    f.transform(re.data(), im.data());
    EXPECT_LT(relError(re, im, ref), 1e-5) << "N = " << n;
  }
}

TEST(FastFourier, InverseUndoesTheTransformAndMatchesNaiveInverse) {
  const unsigned n = 256;
  CFastFourier f(n);
  std::vector<float> re, im;
  randomSignal(n, 5, &re, &im);
  // invers matches sign +1 with the result divided by n.
  std::vector<cplx> ref = naiveDft(re, im, +1);
  for (cplx& c : ref) c /= double(n);
  std::vector<float> r2 = re, i2 = im;
  f.invers(r2.data(), i2.data());
  EXPECT_LT(relError(r2, i2, ref), 1e-5);

  std::vector<float> r3 = re, i3 = im;
  f.transform(r3.data(), i3.data());
  f.invers(r3.data(), i3.data());
  std::vector<cplx> orig(n);
  for (unsigned i = 0; i < n; i++) orig[i] = cplx(re[i], im[i]);
  EXPECT_LT(relError(r3, i3, orig), 1e-5);
}

TEST(FastFourier, ImpulseGivesAllOnes) {
  const unsigned n = 256;
  CFastFourier f(n);
  std::vector<float> re(n, 0.0f), im(n, 0.0f);
  re[0] = 1.0f;
  f.transform(re.data(), im.data());
  for (unsigned k = 0; k < n; k++) {
    EXPECT_EQ(re[k], 1.0f) << k;
    EXPECT_EQ(im[k], 0.0f) << k;
  }
}

TEST(FastFourier, CosineOnAnExactBinHitsTwoBins) {
  const unsigned n = 64, bin = 5;
  CFastFourier f(n);
  std::vector<float> re(n), im(n, 0.0f);
  for (unsigned t = 0; t < n; t++) re[t] = float(std::cos(2.0 * M_PI * bin * t / n));
  f.transform(re.data(), im.data());
  for (unsigned k = 0; k < n; k++) {
    // A unit cosine at bin 5 of 64 splits into n / 2 = 32 at bins 5 and 59, with zero elsewhere.
    double expect = (k == bin || k == n - bin) ? n / 2.0 : 0.0;
    EXPECT_NEAR(re[k], expect, 1e-4) << k;
    EXPECT_NEAR(im[k], 0.0, 1e-4) << k;
  }
}

// The butterfly order of the transform, written plainly: the production code
// must give exactly these floats (later stages compare stored numbers).
void plainTransform(std::vector<float>& re, std::vector<float>& im, bool conj) {
  const unsigned n = unsigned(re.size());
  unsigned order = 0;
  while ((1u << order) < n) order++;
  // Stages halve the butterfly span h from n / 2 down to 1, take natural-order input and leave the
  // output in bit-reversed order.
  for (unsigned h = n / 2; h >= 1; h /= 2) {
    for (unsigned g = 0; g < n / (2 * h); g++) {
      // All butterflies of group g share one twiddle from bitReverse(2 g): for n = 8, h = 2 and g
      // = 1, bitReverse(2, 3) = 2 gives -2π * 2 / 8 = -π/2; cos and sin are taken in double and
      // rounded to float.
      double angle = -2.0 * 3.14159265358979323846 * double(fft::bitReverse(2 * g, order)) / double(n);
      float c = float(std::cos(angle)), s = float(std::sin(angle));
      for (unsigned j = g * 2 * h; j < g * 2 * h + h; j++) {
        // For the inverse the sign of s flips, which multiplies by the conjugate twiddle.
        float tr = conj ? c * re[j + h] + s * im[j + h] : c * re[j + h] - s * im[j + h];
        float ti = conj ? c * im[j + h] - s * re[j + h] : c * im[j + h] + s * re[j + h];
        re[j + h] = re[j] - tr;
        im[j + h] = im[j] - ti;
        re[j] = re[j] + tr;
        im[j] = im[j] + ti;
      }
    }
  }
  for (unsigned i = 0; i < n; i++) {
    unsigned k = fft::bitReverse(i, order);
    // Swapping only when i < k exchanges each pair once; swapping at both indices would undo the
    // first swap.
    if (i < k) {
      std::swap(re[i], re[k]);
      std::swap(im[i], im[k]);
    }
  }
  // The inverse scales by 1/n in float after reordering, as the exact comparison requires.
  if (conj)
    for (unsigned i = 0; i < n; i++) {
      re[i] /= float(n);
      im[i] /= float(n);
    }
}

TEST(FastFourier, GivesExactlyThePlainButterflyResults) {
  for (unsigned n : {4u, 8u, 16u, 256u, 2048u}) {
    CFastFourier f(n);
    std::vector<float> re, im;
    randomSignal(n, n, &re, &im);
    for (bool conj : {false, true}) {
      std::vector<float> r1 = re, i1 = im, r2 = re, i2 = im;
      plainTransform(r1, i1, conj);
      if (conj)
        f.invers(r2.data(), i2.data());
      else
        f.transform(r2.data(), i2.data());
      // Exact equality of every float, for sizes from 4 to 2048 in both directions.
      EXPECT_EQ(r1, r2) << n << (conj ? " invers" : " transform");
      EXPECT_EQ(i1, i2) << n << (conj ? " invers" : " transform");
    }
  }
}

TEST(FastFourier, LargestSizeIsAccepted) {
  CFastFourier f(65536);
  // 65536 = 2^16 is the largest size the constructor accepts.
  EXPECT_EQ(f.getOrder(), 16u);
}

TEST(FastFourierFatal, BadSizesEndTheProgram) {
  // 0 and 100 are not powers of two; 2 and 131072 = 2^17 are, but fall outside 4 to 2^16; each
  // kind ends with its own FATAL line and status 1.
  struct Case {
    unsigned n;
    const char* err;
  } cases[] = {
      {100, "FATAL fft           54, 'CFastFourier' N is not power of 2\n"},
      {0, "FATAL fft           54, 'CFastFourier' N is not power of 2\n"},
      {2, "FATAL fft           55, 'CFastFourier'  N < 4 or N > 2^16\n"},
      {131072, "FATAL fft           55, 'CFastFourier'  N < 4 or N > 2^16\n"},
  };
  for (const Case& c : cases) {
    b2test::FatalResult r = b2test::runToExit([&] { CFastFourier f(c.n); });
    EXPECT_EQ(r.status, 1) << c.n;
    EXPECT_EQ(r.err, c.err) << c.n;
  }
}

}  // namespace
