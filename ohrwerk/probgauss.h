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
#include <memory>
#include <vector>

#include "paramet.h"

// 2 pi, the double nearest to it (the standard library names no pi in C++17).
inline constexpr double kTwoPi = 6.283185307179586;

// -0.5 * ln(twoPiPowerN * product of var[0..len-1]), the product formed in double
// in index order from 1.0. No floor: a zero variance gives +inf, a negative one NaN.
double gaussLogDet(double twoPiPowerN, const float* var, unsigned len);
// A variance a density may divide by: positive and finite.
inline bool gaussVarUsable(float v) { return v > 0.0f && v <= 3.4028235e38f; }
// The variance used in place of one that is not usable when the file gave none
// either: the features' own unit.
inline constexpr float kGaussFallbackVar = 1.0f;
// var[i] where it is usable, else read[i] where that is, else
// kGaussFallbackVar, into out. Returns true when any value was replaced.
bool gaussGuardVar(const float* var, const float* read, unsigned len, float* out);
// logDet - sum of 0.5 * (x_i - mean_i)^2 / var_i, accumulated in double in index order.
double gaussLogDensity(const float* x, const float* mean, const float* var, unsigned len,
                       double logDet);
// One adaptation step with weight a: var = (1-a) var + (1-a) a d^2 and
// mean = (1-a) mean + a x, d = x - mean before the step; in double, stored as float.
void gaussAdapt(const float* x, float* mean, float* var, unsigned len, double a);

// Adaptations a running-mean estimate needs before it replaces the model as
// read in scoring: the frames the time constant spans (tauUpdate / frameTime,
// rounded up), at least 2. 100 for the defaults 1.0 s and 0.01 s.
long runningMinAdapt(float tauUpdate, double frameTime);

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

  // Log density of the Len values at x. A variance that is zero, negative or
  // not finite (a missing entry, or the running estimate after its first
  // adaptation) is never divided by: while any stored variance is not usable,
  // and while a running mean rests on fewer than runningMinAdapt frames, the
  // component is scored as it was read (read mean, read variances, each read
  // variance that is not usable replaced by kGaussFallbackVar). Otherwise the
  // stored vectors score exactly by the formula.
  double getLogProb(const float* x) const;
  // Adapts mean and variance towards x with the weight Tf and recomputes LogDet.
  // Running mean (shortTime 0): the n-th adaptation uses 1/n, so the first one
  // replaces the mean by x and sets every variance to 0.
  void updateProb(const float* x);
  // Rewrites the Mean entry, then the Var entry, in place in file (ParFile for
  // the form without argument): 0, or -1 as soon as one fails. Both forms that
  // write Var write the stored variances with every one that is not usable
  // replaced as gaussGuardVar does (by the read one, else kGaussFallbackVar),
  // so no file gets a zero, negative or non-finite variance; the stored
  // statistics stay as they are.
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
  // The running statistics as adapted (they may hold zeros; see getLogProb).
  float* getVar() { return Var.Vec; }
  const float* getMean() const { return Mean.Vec; }
  const float* getVar() const { return Var.Vec; }
  void recalcLogDet();
  // The log density at the mean by the formula, from the stored variances
  // (+inf or NaN when one of them is not usable).
  double getLogDet() const { return LogDet; }
  // The mean and variances getLogProb scores with (Len values each, owned by
  // the density): the stored ones, or the model as read while guarded.
  const float* getScoreMean() const { return Guarded ? ReadMean.data() : Mean.Vec; }
  const float* getScoreVar() const { return Guarded ? ReadScoreVar.data() : Var.Vec; }
  // True while some stored variance is not usable and the model as read is scored.
  bool isGuarded() const { return Guarded; }
  // Whether the Mean and the Var entry were taken from the file (present, with
  // Len values); false when the default stayed.
  bool isMeanRead() const { return MeanRead; }
  bool isVarRead() const { return VarRead; }
  double getTf() const { return Tf; }
  float getTauUpdate() const { return TauUpdate.Par; }
  const char* getMeanKey() const { return Mean.getKeyWord(); }
  const char* getVarKey() const { return Var.getKeyWord(); }
  const char* getTauKey() const { return TauUpdate.getKeyWord(); }

 private:
  std::unique_ptr<CParFloatVec> guardedVarEntry() const;

  const unsigned Len;
  CParFloatVec Mean;
  CParFloatVec Var;
  double LogDet;
  double TwoPiPowerN;
  CParFloat TauUpdate;
  double Tf;  // current adaptation weight, 0 < Tf <= 1 for sound settings
  FILE* const ParFile;
  const int FlagShortTime;
  bool MeanRead = false;
  bool VarRead = false;
  // The vectors as read; the variances the model as read is scored with (a
  // read variance that is not usable replaced by kGaussFallbackVar) and its
  // log density at the mean.
  std::vector<float> ReadMean;
  std::vector<float> ReadVar;
  std::vector<float> ReadScoreVar;
  double ReadScoreLogDet = 0.0;
  // LogDet, or the same from the sum of logarithms where the product form is not finite.
  double ScoreLogDet = 0.0;
  // Adaptations so far, and how many a running mean needs before it is scored
  // (0: exponential forgetting, scored at once).
  long NrAdapt = 0;
  long MinAdapt = 0;
  // The model as read is scored: some stored variance is not usable, or a
  // running mean rests on fewer than MinAdapt frames.
  bool Guarded = false;
};

#endif  // PROBGAUSS_H
