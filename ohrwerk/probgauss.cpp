// probgauss: diagonal Gaussian densities of the mixture detectors.
#include "probgauss.h"

#include <cmath>
#include <cstring>

double gaussLogDet(double twoPiPowerN, const float* var, unsigned len) {
  double prod = 1.0;
  for (unsigned i = 0; i < len; ++i) prod *= var[i];
  return -0.5 * std::log(twoPiPowerN * prod);
}

double gaussLogDensity(const float* x, const float* mean, const float* var, unsigned len,
                       double logDet) {
  double sum = 0.0;
  for (unsigned i = 0; i < len; ++i) {
    double d = static_cast<double>(x[i]) - mean[i];
    sum += 0.5 * d * d / var[i];
  }
  return logDet - sum;
}

void gaussAdapt(const float* x, float* mean, float* var, unsigned len, double a) {
  const double b = 1.0 - a;
  for (unsigned i = 0; i < len; ++i) {
    double d = static_cast<double>(x[i]) - mean[i];
    var[i] = static_cast<float>(b * var[i] + b * a * d * d);
    mean[i] = static_cast<float>(b * mean[i] + a * x[i]);
  }
}

// prefix (cut at kParKeyMax) followed by suffix in the room that is left.
static void makeKey(char* key, const char* prefix, const char* suffix) {
  size_t n = std::strlen(prefix);
  if (n > kParKeyMax) n = kParKeyMax;
  std::memcpy(key, prefix, n);
  std::snprintf(key + n, kParKeyMax + 1 - n, "%s", suffix);
}

CProbGaussVar::CProbGaussVar(unsigned len, double frameTime, FILE* file, const char* prefix,
                             int shortTime, int index)
    : Len(len),
      Mean("", len, 0.0f),
      Var("", len, 0.0f),
      LogDet(0.0),
      TwoPiPowerN(std::pow(kTwoPi, static_cast<double>(len))),
      TauUpdate("", 1.0f),
      Tf(1.0),
      ParFile(file),
      FlagShortTime(shortTime) {
  char key[kParKeyMax + 1];
  char suffix[32];
  makeKey(key, prefix, "UpdateTau");
  TauUpdate.setKeyWord(key);
  if (index >= 0)
    std::snprintf(suffix, sizeof suffix, "%d.Mean", index);
  else
    std::snprintf(suffix, sizeof suffix, "Mean");
  makeKey(key, prefix, suffix);
  Mean.setKeyWord(key);
  if (index >= 0)
    std::snprintf(suffix, sizeof suffix, "%d.Var", index);
  else
    std::snprintf(suffix, sizeof suffix, "Var");
  makeKey(key, prefix, suffix);
  Var.setKeyWord(key);

  // Each value keeps its default when its entry is missing or unreadable (the
  // value class has reported it); a vector read can fail half way.
  if (TauUpdate.readPar(file) != 0) TauUpdate.Par = 1.0f;
  if (Mean.readPar(file) != 0)
    for (unsigned i = 0; i < Len; ++i) Mean.Vec[i] = 0.0f;
  if (Var.readPar(file) != 0)
    for (unsigned i = 0; i < Len; ++i) Var.Vec[i] = 0.0f;

  if (FlagShortTime) Tf = 1.0 - std::exp(-frameTime / TauUpdate.Par);
  recalcLogDet();
}

void CProbGaussVar::recalcLogDet() { LogDet = gaussLogDet(TwoPiPowerN, Var.Vec, Len); }

double CProbGaussVar::getLogProb(const float* x) const {
  return gaussLogDensity(x, Mean.Vec, Var.Vec, Len, LogDet);
}

void CProbGaussVar::updateProb(const float* x) {
  gaussAdapt(x, Mean.Vec, Var.Vec, Len, Tf);
  recalcLogDet();
  if (!FlagShortTime) Tf = Tf / (Tf + 1.0);
}

int CProbGaussVar::writePar(FILE* file) {
  if (Mean.writePar(file) != 0) return -1;
  return Var.writePar(file) != 0 ? -1 : 0;
}

int CProbGaussVar::writePar() { return writePar(ParFile); }

int CProbGaussVar::appendFixPar(FILE* file) { return TauUpdate.appendPar(file) != 0 ? -1 : 0; }

int CProbGaussVar::appendUpdPar(FILE* file) {
  std::fprintf(stderr, "'CSpeechNonSpeech' appendUPDparameter called");
  if (Mean.appendPar(file) != 0) return -1;
  return Var.appendPar(file) != 0 ? -1 : 0;
}
