// probgauss.h: one Gaussian density with diagonal covariance, adapted on line,
// read from and written to the model parameter file of its detector.
//
// Keys: prefix + "UpdateTau" (shared by all components of a class), prefix +
// "<index>.Mean" and prefix + "<index>.Var". A negative index forms the keys
// without an index (prefix + "Mean", prefix + "Var"), the one-Gaussian-per-class
// form of the 1996 model files.
#ifndef PROBGAUSS_H
#define PROBGAUSS_H

#include <cstdio>

#include "paramet.h"

// 2 pi as the models have always used it.
inline constexpr double kTwoPi = 6.283185307179586;

// -0.5 * ln(twoPiPowerN * product of var[0..len-1]), the product formed in double
// in index order from 1.0. No floor: a zero variance gives +inf, a negative one NaN.
double gaussLogDet(double twoPiPowerN, const float* var, unsigned len);
// logDet - sum of 0.5 * (x_i - mean_i)^2 / var_i, accumulated in double in index order.
double gaussLogDensity(const float* x, const float* mean, const float* var, unsigned len,
                       double logDet);
// One adaptation step with weight a: var = (1-a) var + (1-a) a d^2 and
// mean = (1-a) mean + a x, d = x - mean before the step; in double, stored as float.
void gaussAdapt(const float* x, float* mean, float* var, unsigned len, double a);

class CProbGaussVar {
 public:
  // len: number of feature values; frameTime: frame period in seconds (0.01);
  // file: open parameter file, kept for writePar() and not owned; prefix: class
  // prefix such as "VadDet.Speech." (at most 256 characters); shortTime: nonzero
  // for exponential forgetting, 0 for a running mean; index: component index
  // (negative: keys without index). Reads TauUpdate, Mean and Var in this order,
  // each keeping its default (1.0 s, zeros) when missing; never fails.
  CProbGaussVar(unsigned len, double frameTime, FILE* file, const char* prefix, int shortTime,
                int index);
  ~CProbGaussVar() {}
  CProbGaussVar(const CProbGaussVar&) = delete;
  CProbGaussVar& operator=(const CProbGaussVar&) = delete;

  // Log density of the Len values at x.
  double getLogProb(const float* x) const;
  // Adapts mean and variance towards x with the weight Tf and recomputes LogDet.
  // Running mean (shortTime 0): the n-th adaptation uses 1/n, so the first one
  // replaces the mean by x and sets every variance to 0.
  void updateProb(const float* x);
  // Rewrites the Mean entry, then the Var entry, in place in file (ParFile for
  // the form without argument): 0, or -1 as soon as one fails.
  int writePar(FILE* file);
  int writePar();
  // Appends the TauUpdate entry: 0 or -1.
  int appendFixPar(FILE* file);
  // Writes the notice "'CSpeechNonSpeech' appendUPDparameter called" to stderr
  // (no line end), then appends the Mean and Var entries: 0, or -1 at the first failure.
  int appendUpdPar(FILE* file);

  unsigned getLen() const { return Len; }
  // The stored vectors (Len values each), owned by the density. A caller that
  // changes them calls recalcLogDet() afterwards.
  float* getMean() { return Mean.Vec; }
  float* getVar() { return Var.Vec; }
  const float* getMean() const { return Mean.Vec; }
  const float* getVar() const { return Var.Vec; }
  void recalcLogDet();
  double getLogDet() const { return LogDet; }
  double getTf() const { return Tf; }
  float getTauUpdate() const { return TauUpdate.Par; }
  const char* getMeanKey() const { return Mean.getKeyWord(); }
  const char* getVarKey() const { return Var.getKeyWord(); }
  const char* getTauKey() const { return TauUpdate.getKeyWord(); }

 private:
  const unsigned Len;
  CParFloatVec Mean;
  CParFloatVec Var;
  double LogDet;
  double TwoPiPowerN;
  CParFloat TauUpdate;
  double Tf;  // current adaptation weight, 0 < Tf <= 1 for sound settings
  FILE* const ParFile;
  const int FlagShortTime;
};

#endif  // PROBGAUSS_H
