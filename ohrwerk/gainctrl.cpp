// gainctrl: running maxima of energy, zero crossings, loudness sum and
// modulation loudness, and the scalars normalised by them.
#include "gainctrl.h"

#include <cmath>

CGainControl::CGainControl(FILE* cfg, double period, const SFlagList& flags)
    : Flags(&flags),
      TauRise("GainCtrl.TauRise", cfg, 1.0f),
      TauFall("GainCtrl.TauFall", cfg, 1.0f),
      UpdateUse("GainCtrl.UpdateUse", flags.Names, cfg, flags.ToIndex(S)),
      UpdateFlag("GainCtrl.UpdateMax", cfg, 0),
      UpdateWrite(kWriteBackKey, cfg, 0),
      bRise(float(std::exp(-period / double(TauRise.Par)))),
      bFall(float(std::exp(-period / double(TauFall.Par)))),
      aRise(1.0f - bRise),
      aFall(1.0f - bFall),
      Max("GainCtrl.ShortTimeMax", kGainLen, cfg, 0.0f),
      ParFile(cfg),
      EnergyDelta("GainCtrl.EnergyDelta", cfg, 40.0f) {}

CGainControl::~CGainControl() {
  if (UpdateWrite.Par) writePar(ParFile);
}

void CGainControl::normVec(const float* pre, float* out, ESpeechFlag flag) {
  float* m = Max.Vec;
  // note: the values use the maxima before this frame's own adaptation.
  float e;
  if (EnergyDelta.Par != 0.0f)
    e = (pre[kGainEnergy] - m[kGainEnergy]) / EnergyDelta.Par + 1.0f;
  else
    e = pre[kGainEnergy] >= m[kGainEnergy] ? 1.0f : 0.0f;
  out[kGainEnergy] = e < 0.0f ? 0.0f : e;
  // A maximum of 0 (the default before anything is learned) gives 0, not inf/NaN.
  for (int i = kGainZCRate; i < kGainLen; ++i) out[i] = m[i] != 0.0f ? pre[i] / m[i] : 0.0f;

  if (!UpdateFlag.Par || flag < getUpdateUse()) return;  // by position on purpose
  for (int i = 0; i < kGainLen; ++i) {
    const float x = pre[i];
    if (x > m[i])
      m[i] = bRise * m[i] + aRise * x;
    else
      m[i] = bFall * m[i] + aFall * x;
  }
}

void CGainControl::norm(const sPreFeature* pre, sNormFeature* out, ESpeechFlag flag) {
  normVec(&pre->TotalEnergy, &out->TotalEnergy, flag);
}

int CGainControl::appendFixPar(FILE* f) {
  int bad = 0;
  bad |= UpdateFlag.appendPar(f);
  bad |= UpdateWrite.appendPar(f);
  bad |= UpdateUse.appendPar(f);
  bad |= EnergyDelta.appendPar(f);
  bad |= TauRise.appendPar(f);
  bad |= TauFall.appendPar(f);
  return bad ? -1 : 0;
}

int CGainControl::appendUpdPar(FILE* f) { return Max.appendPar(f); }

int CGainControl::writePar(FILE* f) { return Max.writePar(f); }
