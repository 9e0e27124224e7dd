/*
 * Copies the key switches and normalises one frame's records in place. Each switched-on signal
 * gets its own normalisation first, then loses the channel energy mean, and then each channel gets
 * its PZM value.
 */
#include "stat_pass.h"

void SetNormSwitches(const sNormKeys& k, sNormSwitches& s) {
  s.NormChan = k.normChan();
  s.NormMix = k.NormSpecialFeatMix;
  s.UsePZMEnergy = k.UsePZMEnergy;
  s.UseModLoudTimesZCRate = k.UseModLoudTimesZCRate;
}

void NormFrameRecords(const sFrameNormRule& rule, sPreFeature* const* chan, int n, sPreFeature* mix,
                      sPreFeature* const* pzm, int m, const SignalNorm& norm) {
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    if (rule.NormChan) norm(i, chan[i]);
    // The sum is taken after the channel's own normalisation.
    sum += chan[i]->TotalEnergy;
  }
  if (rule.NormMix) norm(n, mix);
  if (rule.NormPzm)
    for (int p = 0; p < m; p++) norm(n + 1 + p, pzm[p]);
  // Example: energies 4 and 6 give c = 5, so normalised channels become -1 and 1.
  float c = n > 0 ? sum / float(n) : 0.0f;
  if (rule.NormChan)
    for (int i = 0; i < n; i++) chan[i]->TotalEnergy -= c;
  if (rule.NormMix) mix->TotalEnergy -= c;
  if (rule.PzmLosesChanMean)
    for (int p = 0; p < m; p++) pzm[p]->TotalEnergy -= c;
  if (rule.UsePZMEnergy) {
    float pmean = 0.0f;
    for (int p = 0; p < m; p++) pmean += pzm[p]->TotalEnergy;
    // Slot 1 is value 25, slot 0 is value 24.
    int slot = rule.UseModLoudTimesZCRate ? 1 : 0;
    for (int i = 0; i < n; i++)
      // no table microphone: no reference energy, the value is 0 (set-up warns)
      chan[i]->Further[slot] = m > 0 ? chan[i]->TotalEnergy - pmean / float(m) : 0.0f;
  }
}
