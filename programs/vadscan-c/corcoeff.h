// corcoeff.h: the Pearson correlation coefficient of value pairs, accumulated
// pair by pair (vadscan-c carries it; no stage of the program calls it).
#ifndef VADSCAN_CORCOEFF_H
#define VADSCAN_CORCOEFF_H

#include <cmath>
#include <cstdint>
#include <cstdio>

template <typename T>
class CCorCoeff {
 public:
  // All sums, the coefficient and the count start at 0.
  CCorCoeff() : CorCoeff(0.0), Mx(0.0), My(0.0), Mxy(0.0), Mxx(0.0), Myy(0.0), NrSamples(0) {}
  ~CCorCoeff() {}

  // Adds one pair; the products are formed in T and added to the double sums.
  void AddXY(T x, T y) {
    Mx += x;
    My += y;
    NrSamples += 1;
    Mxy += T(x * y);
    Myy += T(y * y);
    Mxx += T(x * x);
  }

  // Turns the sums into means (in place), prints NrSamples and the five means on
  // standard output and sets CorCoeff. Meant for one call after all pairs: a
  // second call divides the means again. Without pairs the sums stay 0 and
  // CorCoeff is 0.0 (no division by zero).
  void CalcCorCoeff() {
    if (NrSamples > 0) {
      const double n = double(NrSamples);
      Mx /= n;
      My /= n;
      Mxy /= n;
      Mxx /= n;
      Myy /= n;
    }
    std::printf("NrSamples: %d\n", int(NrSamples));
    std::printf("Mx: %lf\n", Mx);
    std::printf("My: %lf\n", My);
    std::printf("Mxx: %lf\n", Mxx);
    std::printf("Myy: %lf\n", Myy);
    std::printf("Mxy: %lf\n", Mxy);
    CorCoeff = NrSamples > 0 ? (Mxy - Mx * My) / std::sqrt((Mxx - Mx * Mx) * (Myy - My * My)) : 0.0;
  }

  double CorCoeff;  // valid after CalcCorCoeff
  double Mx, My, Mxy, Mxx, Myy;  // sums while pairs are added, means after CalcCorCoeff
  int32_t NrSamples;
};

#endif  // VADSCAN_CORCOEFF_H
