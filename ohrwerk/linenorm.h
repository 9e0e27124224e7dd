// linenorm.h: CLineNorm, the channel compensation of the look-ahead
// preprocessor. Removes the coloration of microphone and line from the band
// values of every frame (natural logs of the band loudness, so the subtraction
// acts in the log domain).
//
// Per band it keeps a short-term mean and variance (exponential forgetting with
// time constant LineNorm.UpdateTau) and a long-term mean and variance (the
// running average of the qualifying frames of this run), and subtracts a mean
// that mixes the two: w = a CurVar / TrainVar, band -= (w TrainMean + CurMean)
// / (1 + w). Both statistics learn only from frames whose flag is at least
// LineNorm.UpdateUse.
//
// Settings (parameter file, read at construction, in this order):
// LineNorm.TrainLongTime, LineNorm.UpdateShortTime, LineNorm.UpdateWrite (bools,
// default No), LineNorm.UpdateUse (flag name of the generation's list, default
// S), LineNorm.UpdateTau (seconds, default 1.0), then the vectors
// LineNorm.Current.Mean, LineNorm.Current.Var, LineNorm.Train.Mean,
// LineNorm.Train.Var (NrChannels values each, default 0.0).
//
// The class reports nothing itself; the parameter classes report unreadable
// keys and failed writes.
#ifndef LINENORM_H
#define LINENORM_H

#include <cstdio>

#include "paramet.h"
#include "vocsel_graph.h"

// The mean subtracted from one band: (w trainMean + curMean) / (1 + w) with
// w = a curVar / trainVar, the weight and numerator in single precision and the
// division in double. A weight too large for single precision (trainVar tiny or
// curVar huge, but trainVar above 0) is applied in double, an infinite one giving
// trainMean. A weight without value (trainVar not above 0, or not a number) is
// refused: curMean alone. A mean that is not finite gives 0 (the band is kept).
double LineNormMean(float a, float curMean, float curVar, float trainMean, float trainVar);

class CLineNorm {
 public:
  // The bool that makes the destructor write the vectors back into the file.
  static constexpr const char* kWriteBackKey = "LineNorm.UpdateWrite";

  // nrChannels: band count (20; 25 in the 1996 generation); cfg: open parameter
  // file, read here and kept for the write-back at destruction (not owned, must
  // stay open while the object lives); framePeriod: seconds (160/16000).
  // b = exp(-framePeriod / UpdateTau), a = 1 - b, c = a b, in single precision.
  // flags: the generation's list for LineNorm.UpdateUse (the January-2001 one
  // unless given).
  CLineNorm(unsigned nrChannels, FILE* cfg, double framePeriod,
            const SFlagList& flags = kFlags2001);
  // With LineNorm.UpdateWrite on, rewrites the four vectors in place in the
  // file given to the constructor (writePar; its result is ignored).
  ~CLineNorm();
  CLineNorm(const CLineNorm&) = delete;
  CLineNorm& operator=(const CLineNorm&) = delete;

  // One frame: updates the statistics with bands (NrChannels values) when the
  // switches and flag allow, then subtracts the weighted mean from every band
  // in place (LineNormMean: a band whose long-term variance is not above 0 has
  // no usable weight and gets the short-term mean subtracted alone).
  void subMean(float* bands, ESpeechFlag flag);

  // Rewrites Current.Mean, Current.Var, Train.Mean and Train.Var in place in
  // fp, in this order; -1 at the first vector that fails, else 0.
  int writePar(FILE* fp);
  // Appends the five settings (TrainLongTime, UpdateShortTime, UpdateWrite,
  // UpdateUse, UpdateTau) to fp; -1 at the first failure, else 0.
  int appendFixPar(FILE* fp);
  // Appends the four vectors to fp; -1 at the first failure, else 0.
  int appendUpdPar(FILE* fp);

  unsigned getNrChannels() const { return NrChannels; }
  float getB() const { return bFactor; }
  float getA() const { return aFactor; }
  float getC() const { return cFactor; }
  // Frames that entered the long-term statistics since construction.
  unsigned long getNrVectors() const { return NrVectors; }
  ESpeechFlag getUpdateUse() const { return Flags->FromIndex(UpdateUse.Par); }
  const float* getCurMean() const { return CurMean.Vec; }
  const float* getCurVar() const { return CurVar.Vec; }
  const float* getTrainMean() const { return TrainMean.Vec; }
  const float* getTrainVar() const { return TrainVar.Vec; }

 private:
  const SFlagList* const Flags;  // value list of LineNorm.UpdateUse
  const unsigned NrChannels;
  CParBool TrainFlag;
  CParBool UpdateFlag;
  CParBool UpdateWrite;
  CParEnum UpdateUse;
  CParFloat UpdateTau;
  const float bFactor;
  const float aFactor;
  const float cFactor;
  CParFloatVec CurMean;
  CParFloatVec CurVar;
  CParFloatVec TrainMean;
  CParFloatVec TrainVar;
  unsigned long NrVectors;
  FILE* const ChanFile;
};

#endif  // LINENORM_H
