// probgauss: diagonal Gaussian densities of the mixture detectors.
#include "probgauss.h"

#include <cmath>
#include <cstring>
#include <memory>

double gaussLogDet(double twoPiPowerN, const float* var, unsigned len) {
  double prod = 1.0;
  for (unsigned i = 0; i < len; ++i) prod *= var[i];
  return -0.5 * std::log(twoPiPowerN * prod);
}

bool gaussGuardVar(const float* var, const float* read, unsigned len, float* out) {
  bool replaced = false;
  for (unsigned i = 0; i < len; ++i) {
    if (gaussVarUsable(var[i])) {
      out[i] = var[i];
      continue;
    }
    out[i] = gaussVarUsable(read[i]) ? read[i] : kGaussFallbackVar;
    replaced = true;
  }
  return replaced;
}

// The product form under- or overflows for long vectors of very small or very
// large variances; the sum of the logarithms gives the same value there.
static double finiteLogDet(double logDet, double twoPiPowerN, const float* var, unsigned len) {
  if (std::isfinite(logDet)) return logDet;
  double sum = std::log(twoPiPowerN);
  for (unsigned i = 0; i < len; ++i) sum += std::log(double(var[i]));
  return -0.5 * sum;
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
  MeanRead = Mean.readPar(file) == 0;
  if (!MeanRead)
    for (unsigned i = 0; i < Len; ++i) Mean.Vec[i] = 0.0f;
  VarRead = Var.readPar(file) == 0;
  if (!VarRead)
    for (unsigned i = 0; i < Len; ++i) Var.Vec[i] = 0.0f;
  ReadMean.assign(Mean.Vec, Mean.Vec + Len);
  ReadVar.assign(Var.Vec, Var.Vec + Len);
  // The model as read, as it is scored while the running estimate is not complete.
  std::vector<float> unit(Len, kGaussFallbackVar);
  ReadScoreVar.assign(Len, 0.0f);
  gaussGuardVar(ReadVar.data(), unit.data(), Len, ReadScoreVar.data());
  ReadScoreLogDet = finiteLogDet(gaussLogDet(TwoPiPowerN, ReadScoreVar.data(), Len), TwoPiPowerN,
                                 ReadScoreVar.data(), Len);

  if (FlagShortTime) Tf = 1.0 - std::exp(-frameTime / TauUpdate.Par);
  else MinAdapt = runningMinAdapt(TauUpdate.Par, frameTime);
  recalcLogDet();
}

long runningMinAdapt(float tauUpdate, double frameTime) {
  double n = double(tauUpdate) / frameTime;
  if (!(n > 2.0)) return 2;  // also NaN
  if (n > 1e9) return 1000000000L;
  return long(std::ceil(n - 1e-6));
}

// Runs after every change of the variances, so the per-frame score only picks
// the prepared vectors.
void CProbGaussVar::recalcLogDet() {
  LogDet = gaussLogDet(TwoPiPowerN, Var.Vec, Len);
  Guarded = NrAdapt > 0 && NrAdapt < MinAdapt;
  for (unsigned i = 0; i < Len; ++i) Guarded = Guarded || !gaussVarUsable(Var.Vec[i]);
  ScoreLogDet = Guarded ? ReadScoreLogDet : finiteLogDet(LogDet, TwoPiPowerN, Var.Vec, Len);
}

double CProbGaussVar::getLogProb(const float* x) const {
  if (Guarded) return gaussLogDensity(x, ReadMean.data(), ReadScoreVar.data(), Len, ScoreLogDet);
  return gaussLogDensity(x, Mean.Vec, Var.Vec, Len, ScoreLogDet);
}

void CProbGaussVar::updateProb(const float* x) {
  gaussAdapt(x, Mean.Vec, Var.Vec, Len, Tf);
  ++NrAdapt;
  recalcLogDet();
  if (!FlagShortTime) Tf = Tf / (Tf + 1.0);
}

// Var as getLogProb would score it now: guarded afresh, since a caller may have
// changed the stored vectors without recalcLogDet. Null when nothing is replaced.
std::unique_ptr<CParFloatVec> CProbGaussVar::guardedVarEntry() const {
  std::unique_ptr<CParFloatVec> v(new CParFloatVec(Var));
  if (!gaussGuardVar(Var.Vec, ReadVar.data(), Len, v->Vec)) return nullptr;
  return v;
}

int CProbGaussVar::writePar(FILE* file) {
  if (Mean.writePar(file) != 0) return -1;
  std::unique_ptr<CParFloatVec> g = guardedVarEntry();
  return (g ? g->writePar(file) : Var.writePar(file)) != 0 ? -1 : 0;
}

int CProbGaussVar::writePar() { return writePar(ParFile); }

int CProbGaussVar::appendFixPar(FILE* file) { return TauUpdate.appendPar(file) != 0 ? -1 : 0; }

int CProbGaussVar::appendUpdPar(FILE* file) {
  std::fprintf(stderr, "'CSpeechNonSpeech' appendUPDparameter called");
  if (Mean.appendPar(file) != 0) return -1;
  std::unique_ptr<CParFloatVec> g = guardedVarEntry();
  return (g ? g->appendPar(file) : Var.appendPar(file)) != 0 ? -1 : 0;
}
