// fft.h: in-place radix-2 complex FFT with bit-reversed twiddle tables.
#ifndef FFT_H
#define FFT_H

#include <cstdint>

namespace fft {

// i with its lowest `order` bits reversed (order 0 .. 16).
unsigned bitReverse(unsigned i, unsigned order);

}  // namespace fft

class CFastFourier {
 public:
  // N must be a power of two from 4 to 65536: FATAL 54 when it is no power of
  // two, FATAL 55 when out of range, FATAL 61 when out of memory.
  explicit CFastFourier(unsigned N);
  ~CFastFourier();
  CFastFourier(const CFastFourier&) = delete;
  CFastFourier& operator=(const CFastFourier&) = delete;

  // Forward DFT of the N values (re[n], im[n]) in place, unscaled:
  // X[k] = sum_n x[n] e^(-2 pi i k n / N).
  void transform(float* re, float* im) const;
  // Inverse DFT in place, scaled by 1/N.
  void invers(float* re, float* im) const;

  unsigned getOrder() const { return Order; }
  unsigned getLen() const { return Len; }

 private:
  void reorder(float* re, float* im) const;

  unsigned Order;
  unsigned Len;
  float* BfRePtr;      // N/2 twiddles, bit-reversed order
  float* BfImPtr;
  uint16_t* SpBitPtr;  // N bit-reversed indices
  uint32_t* SwapPtr;   // pairs i < SpBitPtr[i] to swap: i in the high, SpBitPtr[i] in the low 16 bits
  unsigned SwapAnz;
  float* LanePtr;      // N >= 16: twiddles of the last two stages, 24 per group of four groups
};

#endif  // FFT_H
