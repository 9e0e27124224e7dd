// gainctrl.h: gain control of the four scalar features of a frame by running
// maxima, adapted on frames whose decision is at least a configured flag.
//
// Keys (read in this order): GainCtrl.TauRise (s, 1.0), GainCtrl.TauFall (s,
// 1.0), GainCtrl.UpdateUse (flag name, S), GainCtrl.UpdateMax (No),
// GainCtrl.UpdateWrite (No), GainCtrl.ShortTimeMax (4 values, 0.0),
// GainCtrl.EnergyDelta (dB, 40.0).
#ifndef GAINCTRL_H
#define GAINCTRL_H

#include <cstdio>

#include "feature.h"
#include "paramet.h"
#include "vocsel_graph.h"

// Indices of the four maxima (and of the scalars they follow).
enum { kGainEnergy = 0, kGainZCRate = 1, kGainSumLoud = 2, kGainModLoud = 3, kGainLen = 4 };

class CGainControl {
 public:
  // The bool that makes the destructor write the maxima back into the file.
  static constexpr const char* kWriteBackKey = "GainCtrl.UpdateWrite";

  // cfg: open parameter file, read here and kept for the write-back at
  // destruction (not owned, must stay open); period: frame period in seconds
  // (160/16000). Missing keys keep their defaults (reported by the parameters).
  // flags: the generation's list for GainCtrl.UpdateUse (the current one unless
  // given); its default is the index of S in the list.
  CGainControl(FILE* cfg, double period, const SFlagList& flags = kFlagsCurrent);
  // With GainCtrl.UpdateWrite on, rewrites GainCtrl.ShortTimeMax in place in
  // cfg (a failure is reported and ignored). Does not close the file.
  ~CGainControl();
  CGainControl(const CGainControl&) = delete;
  CGainControl& operator=(const CGainControl&) = delete;

  // Normalises the four scalars of pre into out with the maxima M as they stand
  // before this frame: energy (E - M0) / EnergyDelta + 1, floored at 0 (dB; the
  // maximum maps to 1, EnergyDelta dB below it to 0); the others x / Mi. A
  // scalar whose maximum is 0 normalises to 0 (nothing learned yet); with
  // EnergyDelta 0 the energy is 1 at or above M0, else 0. Then, only with
  // GainCtrl.UpdateMax on and flag at or above GainCtrl.UpdateUse (by position),
  // each maximum follows its raw scalar: bRise/aRise when the value lies above
  // it, else bFall/aFall.
  void norm(const sPreFeature* pre, sNormFeature* out, ESpeechFlag flag);
  // The same on plain vectors: pre holds the four scalars at positions 0..3 (as
  // every generation's record does), out receives four values.
  void normVec(const float* pre, float* out, ESpeechFlag flag);

  // Appends GainCtrl.UpdateMax, UpdateWrite, UpdateUse, EnergyDelta, TauRise,
  // TauFall in this order; -1 when any failed (all attempted), else 0.
  int appendFixPar(FILE* f);
  // Appends GainCtrl.ShortTimeMax: 0 or -1.
  int appendUpdPar(FILE* f);
  // Rewrites GainCtrl.ShortTimeMax in place in f: 0 or -1.
  int writePar(FILE* f);

  // The four running maxima (energy in dB), owned by the object.
  const float* getMax() const { return Max.Vec; }
  float* getMax() { return Max.Vec; }
  float getBRise() const { return bRise; }
  float getBFall() const { return bFall; }
  float getARise() const { return aRise; }
  float getAFall() const { return aFall; }
  int& getUpdateFlag() { return UpdateFlag.Par; }
  int& getUpdateWrite() { return UpdateWrite.Par; }
  ESpeechFlag getUpdateUse() const { return Flags->FromIndex(UpdateUse.Par); }
  float getEnergyDelta() const { return EnergyDelta.Par; }

 private:
  const SFlagList* const Flags;  // value list of GainCtrl.UpdateUse
  CParFloat TauRise;
  CParFloat TauFall;
  CParEnum UpdateUse;
  CParBool UpdateFlag;
  CParBool UpdateWrite;
  float bRise;
  float bFall;
  float aRise;
  float aFall;
  CParFloatVec Max;
  FILE* const ParFile;
  CParFloat EnergyDelta;
};

#endif  // GAINCTRL_H
