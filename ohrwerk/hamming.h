// hamming.h: the scaled Hamming window of the spectral analysis and the
// zero-crossing count taken on each window before it is weighted.
#ifndef HAMMING_H
#define HAMMING_H

namespace hamming {

// Fills w[0 .. len-1] with norm * (0.54 - 0.46 cos(2 pi i / (len - 1))),
// computed in double and stored as float. len 1 gives the single value 0.08 * norm.
void fillTable(float* w, unsigned len, double norm);

// Zero crossings of x[0 .. len-1] with a hysteresis of +-0.05 (16-bit sample
// units): a crossing counts only when the signal passes the far threshold, so
// values between -0.05 and 0.05 never switch the state. 0 for len < 2.
float countZC(const float* x, unsigned len);

}  // namespace hamming

class CHammingWindow {
 public:
  // Table of len values scaled by norm (owned). FATAL 48 when out of memory.
  CHammingWindow(unsigned len, double norm);
  ~CHammingWindow();
  CHammingWindow(const CHammingWindow&) = delete;
  CHammingWindow& operator=(const CHammingWindow&) = delete;

  // Multiplies the scale and every table value by f.
  void setNorm(double f);
  // x[i] *= w[i] for the Len samples of x.
  void mult(float* x) const;
  // Removes the mean of x[0 .. Len-1] (float sum) and keeps it in WinAverage.
  void dcSub(float* x);
  // Zero crossings of x[0 .. Len-1], see hamming::countZC.
  float countZC(const float* x) const { return hamming::countZC(x, Len); }

  unsigned getLen() const { return Len; }
  float getNormFactor() const { return NormFactor; }
  const float* getTable() const { return WinDataPtr; }
  float getWinAverage() const { return WinAverage; }

 private:
  unsigned Len;
  float* WinDataPtr;
  float NormFactor;
  float WinAverage;
};

#endif  // HAMMING_H
