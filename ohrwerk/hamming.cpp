// hamming.cpp: Hamming table and hysteresis zero crossings.
#include "hamming.h"

#include <cmath>
#include <cstdint>

#include "dbg_mess.h"
#include "vec_kernels.h"
#if VK_SSE2
#include <emmintrin.h>
#endif

static const char* const kModule = "hamming";

namespace hamming {

void fillTable(float* w, unsigned len, double norm) {
  if (len < 2) {
    // i / (len - 1) is undefined for one value; the cosine of 0 is what i = 0 would give.
    if (len == 1) w[0] = float(norm * (0.54 - 0.46));
    return;
  }
  const double twoPi = 2.0 * 3.14159265358979323846;
  for (unsigned i = 0; i < len; i++)
    w[i] = float(norm * (0.54 - 0.46 * std::cos(twoPi * double(i) / double(len - 1))));
}

// For float x, x < -0.05 and x > 0.05 taken in double are x <= -0.05f and
// x >= 0.05f: the float nearest 0.05 lies just above it.
static_assert(double(0.05f) > 0.05, "threshold rounding");

// Set bits of x. In plain arithmetic: without a popcount instruction in the
// target, the builtin is a library call per word.
static inline unsigned popcount64(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return unsigned((x * 0x0101010101010101ull) >> 56);
}

// Bit b of *up / *down: x[b] above 0.05 / below -0.05, for n <= 64 values;
// unit: the vector unit in use.
static void thresholdMasks(const float* x, unsigned n, int unit, uint64_t* up, uint64_t* down) {
  uint64_t u = 0, d = 0;
  unsigned b = 0;
#if VK_SSE2
  if (unit >= vecunit::kFour) {
    const __m128 hi = vk::splat4(0.05f), lo = vk::splat4(-0.05f);
    for (; b + 4 <= n; b += 4) {
      __m128 v = _mm_loadu_ps(x + b);
      u |= uint64_t(_mm_movemask_ps(_mm_cmpge_ps(v, hi))) << b;
      d |= uint64_t(_mm_movemask_ps(_mm_cmple_ps(v, lo))) << b;
    }
  }
#else
  (void)unit;
#endif
  for (; b < n; b++) {
    u |= uint64_t(x[b] > 0.05) << b;
    d |= uint64_t(x[b] < -0.05) << b;
  }
  *up = u;
  *down = d;
}

float countZC(const float* x, unsigned len) {
  if (len < 2) return 0.0f;
  // The state is a latch: a value above 0.05 sets it, one below -0.05 resets
  // it, anything between keeps it; each change of state is one crossing. It is
  // run on 64 samples at once: adding the set bits to (set | neutral) carries
  // each set (and the incoming state) through the neutral bits up to the next
  // reset bit, so the carries give the state after every sample.
  uint64_t state = x[0] >= 0.0f ? 1 : 0;
  unsigned count = 0;
  const int unit = vk::unit();
  for (unsigned i = 1; i < len; i += 64) {
    const unsigned n = len - i < 64 ? len - i : 64;
    uint64_t up, down;
    thresholdMasks(x + i, n, unit, &up, &down);
    const uint64_t pass = ~down;  // set or neutral
    const uint64_t carries = (pass + up + state) ^ pass ^ up;
    const uint64_t q = up | (carries & ~down);
    const uint64_t valid = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    count += popcount64((q ^ ((q << 1) | state)) & valid);
    state = (q >> (n - 1)) & 1;
  }
  return float(count);
}

}  // namespace hamming

CHammingWindow::CHammingWindow(unsigned len, double norm)
    : Len(len), WinDataPtr(nullptr), NormFactor(float(norm)), WinAverage(0.0f) {
  WinDataPtr = DbgNewArray<float>(len, kModule, 48, "'CHammingWindow' out of memory");
  hamming::fillTable(WinDataPtr, Len, NormFactor);
}

CHammingWindow::~CHammingWindow() { delete[] WinDataPtr; }

void CHammingWindow::setNorm(double f) {
  NormFactor *= f;
  for (unsigned i = 0; i < Len; i++) WinDataPtr[i] *= f;
}

void CHammingWindow::mult(float* x) const {
  unsigned i = 0;
  if (vk::unit() >= vecunit::kFour)
    for (; i + 4 <= Len; i += 4) vk::store(x + i, vk::load4(x + i) * vk::load4(WinDataPtr + i));
  for (; i < Len; i++) x[i] *= WinDataPtr[i];
}

void CHammingWindow::dcSub(float* x) {
  float sum = 0.0f;
  for (unsigned i = 0; i < Len; i++) sum += x[i];
  WinAverage = Len > 0 ? sum / float(Len) : 0.0f;
  for (unsigned i = 0; i < Len; i++) x[i] -= WinAverage;
}
