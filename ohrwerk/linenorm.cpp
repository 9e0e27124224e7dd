// linenorm: the channel compensation.
#include "linenorm.h"

#include <cmath>

// b = e^(-period / tau), computed in double and kept as a float.
static float forgetFactor(double framePeriod, float tau) {
  return float(std::exp(-framePeriod / double(tau)));
}

CLineNorm::CLineNorm(unsigned nrChannels, FILE* cfg, double framePeriod, const SFlagList& flags)
    : Flags(&flags),
      NrChannels(nrChannels),
      TrainFlag("LineNorm.TrainLongTime", cfg, 0),
      UpdateFlag("LineNorm.UpdateShortTime", cfg, 0),
      UpdateWrite(kWriteBackKey, cfg, 0),
      UpdateUse("LineNorm.UpdateUse", flags.Names, cfg, flags.ToIndex(S)),
      UpdateTau("LineNorm.UpdateTau", cfg, 1.0f),
      bFactor(forgetFactor(framePeriod, UpdateTau.Par)),
      aFactor(1.0f - bFactor),
      cFactor(aFactor * bFactor),
      CurMean("LineNorm.Current.Mean", nrChannels, cfg, 0.0f),
      CurVar("LineNorm.Current.Var", nrChannels, cfg, 0.0f),
      TrainMean("LineNorm.Train.Mean", nrChannels, cfg, 0.0f),
      TrainVar("LineNorm.Train.Var", nrChannels, cfg, 0.0f),
      NrVectors(0),
      ChanFile(cfg) {}

CLineNorm::~CLineNorm() {
  if (UpdateWrite.Par) writePar(ChanFile);
}

void CLineNorm::subMean(float* bands, ESpeechFlag flag) {
  // Flags compare by position: both lists rank like the ESpeechFlag values.
  const bool use = flag >= getUpdateUse();
  float* cm = CurMean.Vec;
  float* cv = CurVar.Vec;
  float* tm = TrainMean.Vec;
  float* tv = TrainVar.Vec;
  if (UpdateFlag.Par && use) {
    for (unsigned i = 0; i < NrChannels; ++i) {
      float d = bands[i] - cm[i];  // the variance uses the mean before this frame
      cv[i] = bFactor * cv[i] + cFactor * d * d;
      cm[i] = bFactor * cm[i] + aFactor * bands[i];
    }
  }
  if (TrainFlag.Par && use) {
    // Running mean and population variance: the first frame of the run
    // replaces the stored mean and sets the variance to 0.
    ++NrVectors;
    float a = 1.0f / float(NrVectors);
    float b = 1.0f - a;
    float c = a * b;
    for (unsigned i = 0; i < NrChannels; ++i) {
      float d = bands[i] - tm[i];
      tv[i] = b * tv[i] + c * d * d;
      tm[i] = b * tm[i] + a * bands[i];
    }
  }
  for (unsigned i = 0; i < NrChannels; ++i)
    bands[i] = float(double(bands[i]) - LineNormMean(aFactor, cm[i], cv[i], tm[i], tv[i]));
}

double LineNormMean(float a, float curMean, float curVar, float trainMean, float trainVar) {
  // Without a positive long-term variance the weight is undefined (0/0, or
  // infinite from a variance of exactly 0): w = 0 refuses it.
  const float w = trainVar > 0.0f ? a * curVar / trainVar : 0.0f;
  const float num = w * trainMean + curMean;
  if (std::isfinite(w) && std::isfinite(num)) return double(num) / (1.0 + double(w));
  // Single precision overflowed, but the weight is real: the long-term mean
  // takes over, as the mixture intends; falling back to the short-term mean
  // would pick the opposite end.
  if (trainVar > 0.0f) {
    const double wd = double(a) * double(curVar) / double(trainVar);
    if (std::isinf(wd) && wd > 0.0 && std::isfinite(trainMean)) return double(trainMean);
    const double m = (wd * double(trainMean) + double(curMean)) / (1.0 + wd);
    if (std::isfinite(m)) return m;
  }
  // No usable weight: the short-term mean alone, if it is a number at all.
  return std::isfinite(curMean) ? double(curMean) : 0.0;
}

int CLineNorm::writePar(FILE* fp) {
  if (CurMean.writePar(fp) != 0) return -1;
  if (CurVar.writePar(fp) != 0) return -1;
  if (TrainMean.writePar(fp) != 0) return -1;
  if (TrainVar.writePar(fp) != 0) return -1;
  return 0;
}

int CLineNorm::appendFixPar(FILE* fp) {
  if (TrainFlag.appendPar(fp) != 0) return -1;
  if (UpdateFlag.appendPar(fp) != 0) return -1;
  if (UpdateWrite.appendPar(fp) != 0) return -1;
  if (UpdateUse.appendPar(fp) != 0) return -1;
  if (UpdateTau.appendPar(fp) != 0) return -1;
  return 0;
}

int CLineNorm::appendUpdPar(FILE* fp) {
  if (CurMean.appendPar(fp) != 0) return -1;
  if (CurVar.appendPar(fp) != 0) return -1;
  if (TrainMean.appendPar(fp) != 0) return -1;
  if (TrainVar.appendPar(fp) != 0) return -1;
  return 0;
}
