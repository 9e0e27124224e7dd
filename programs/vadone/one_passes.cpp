// one_passes: statistics, frame count and detection pass of vadone.
#include "one_passes.h"

#include <cstdio>

#include "gen2001.h"
#include "one_setup.h"

void sSignalStats::add(const gen2001::sPreFeature& rec) {
  if (rec.TotalEnergy < energymin) energymin = rec.TotalEnergy;
  if (rec.SumLoud > sumloudmax) sumloudmax = rec.SumLoud;
  if (rec.ModLoud > modloudmax) modloudmax = rec.ModLoud;
  if (rec.ZCRate > zcratemax) zcratemax = rec.ZCRate;
}

void GetMinAndMax(sVadOneRun& run) {
  const int n = run.nrchanwav;
  std::vector<sSignalStats> st(size_t(n + 1));
  std::fputs("Determine minima and maxima of special features ...\n", stderr);
  bool more = true;
  for (int frames = 0; more;) {
    for (int c = 0; c < n && more; ++c) {
      gen2001::sPreFeature* rec = run.Ohrwerk[size_t(c)]->getNextPre();
      run.prefp[size_t(c)] = rec;
      if (rec)
        st[size_t(c)].add(*rec);
      else
        more = false;
    }
    if (!more) break;
    gen2001::sPreFeature* rec = run.OhrwerkMixFile->getNextPre();
    run.prefpmixfile = rec;
    if (!rec) break;
    st[size_t(n)].add(*rec);
    if (++frames > kStatMaxFrames) break;
  }
  std::fputs("... DONE\n\n", stderr);
  run.energymin.resize(size_t(n + 1));
  run.sumloudmax.resize(size_t(n + 1));
  run.modloudmax.resize(size_t(n + 1));
  run.zcratemax.resize(size_t(n + 1));
  for (int s = 0; s <= n; ++s) {
    run.energymin[size_t(s)] = st[size_t(s)].energymin;
    run.sumloudmax[size_t(s)] = st[size_t(s)].sumloudmax;
    run.modloudmax[size_t(s)] = st[size_t(s)].modloudmax;
    run.zcratemax[size_t(s)] = st[size_t(s)].zcratemax;
  }
  for (int c = 0; c < n; ++c) {
    std::fprintf(stderr, "channel %d: Min energy: %f\n", c, double(run.energymin[size_t(c)]));
    std::fprintf(stderr, "channel %d: Max sumloud: %f\n", c, double(run.sumloudmax[size_t(c)]));
    std::fprintf(stderr, "channel %d: Max modloud: %f\n", c, double(run.modloudmax[size_t(c)]));
    std::fprintf(stderr, "channel %d: Max zcrate: %f\n", c, double(run.zcratemax[size_t(c)]));
  }
  std::fprintf(stderr, "mixfile: Min energy: %f\n", double(run.energymin[size_t(n)]));
  std::fprintf(stderr, "mixfile: Max sumloud: %f\n", double(run.sumloudmax[size_t(n)]));
  std::fprintf(stderr, "mixfile: Max modloud: %f\n", double(run.modloudmax[size_t(n)]));
  std::fprintf(stderr, "mixfile: Max zcrate: %f\n", double(run.zcratemax[size_t(n)]));
}

// Clears and restarts the mix front-end; false after its message.
static bool restartMix(sVadOneRun& run) {
  run.OhrwerkMixFile->clearOhrwerk();
  if (run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str()) == -1) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    return false;
  }
  return true;
}

int CountFrames(sVadOneRun& run) {
  std::fputs("Determine length of signal-files ...\n", stderr);
  if (!restartMix(run)) return -1;
  int count = 0;
  while (run.OhrwerkMixFile->getNextPre()) ++count;
  if (!restartMix(run)) return -1;
  std::fputs("... DONE\n\n", stderr);
  return count;
}

// A maximum of 0 (digital silence has no zero crossings) would turn the values
// into NaN or infinities; they stay as they are instead.
static float divideByMax(float v, float max) { return max != 0.0f ? v / max : v; }

void NormaliseRecord(gen2001::sPreFeature& rec, const sVadOneRun& run, int s) {
  rec.TotalEnergy -= run.energymin[size_t(s)];
  rec.SumLoud = divideByMax(rec.SumLoud, run.sumloudmax[size_t(s)]);
  rec.ModLoud = divideByMax(rec.ModLoud, run.modloudmax[size_t(s)]);
  rec.ZCRate = divideByMax(rec.ZCRate, run.zcratemax[size_t(s)]);
}

void MakeEnergiesRelative(float* chan, int n, float& mix, float& meanAll, float& meanChan) {
  float sum = 0.0f;
  for (int c = 0; c < n; ++c) sum += chan[c];
  meanChan = sum / float(n);
  meanAll = (sum + mix) / float(n + 1);
  for (int c = 0; c < n; ++c) chan[c] -= meanChan;
  mix -= meanAll;
}

void SetDecision(std::vector<ESpeechFlag>& table, int cols, int col, int f, ESpeechFlag d, ESpeechFlag& last) {
  table[size_t(f) * size_t(cols) + size_t(col)] = d;
  if (d != S && d != P) return;
  for (int k = f - 1; k >= 0; --k) {
    ESpeechFlag& e = table[size_t(k) * size_t(cols) + size_t(col)];
    if (e != U) break;
    e = d;
  }
  last = d;
}

void EndFill(std::vector<ESpeechFlag>& table, int cols, int col, int F) {
  for (int k = F - 1; k >= 0; --k) {
    ESpeechFlag& e = table[size_t(k) * size_t(cols) + size_t(col)];
    if (e != U) break;
    e = P;
  }
}

// Restarts every front-end for the detection pass; false after the message.
static bool restartAll(sVadOneRun& run) {
  for (int c = 0; c < run.nrchanwav; ++c) {
    const char* name = run.ChanFile[size_t(c)].c_str();
    run.Ohrwerk[size_t(c)]->clearOhrwerk();
    if (run.Ohrwerk[size_t(c)]->startOhrwerk(name) == -1) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", c, name);
      return false;
    }
  }
  return restartMix(run);
}

int GetVocSelAndEnergy(sVadOneRun& run) {
  const int n = run.nrchanwav;
  const int cols = run.cols();
  std::vector<ESpeechFlag> last(size_t(cols), P);
  std::fputs("Get VocSel-Info and Energy of all channels and mixfile ...\n", stderr);
  const int rows = run.nrframe > 0 ? run.nrframe : 0;
  run.SpeechFlag.assign(size_t(rows) * size_t(cols), U);
  run.Energy.assign(size_t(rows) * size_t(cols), 0.0f);
  if (!restartAll(run)) return -1;
  StartVocSelAll(run);

  std::vector<float> chanEnergy(static_cast<size_t>(n));
  for (int f = 0; f < run.nrframe; ++f) {
    bool ended = false;
    for (int c = 0; c < n; ++c) {
      gen2001::sPreFeature* rec = run.Ohrwerk[size_t(c)]->getNextPre();
      run.prefp[size_t(c)] = rec;
      if (!rec) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s' after %d frames\n",
                     run.ChanFile[size_t(c)].c_str(), f);
        ended = true;
        break;
      }
      NormaliseRecord(*rec, run, c);
      chanEnergy[size_t(c)] = rec->TotalEnergy;
    }
    if (!ended) {
      run.prefpmixfile = run.OhrwerkMixFile->getNextPre();
      if (!run.prefpmixfile) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.MixFile.c_str());
        ended = true;
      }
    }
    if (ended) {
      run.nrframe = f;
      break;
    }
    gen2001::sPreFeature& mix = *run.prefpmixfile;
    NormaliseRecord(mix, run, n);
    MakeEnergiesRelative(chanEnergy.data(), n, mix.TotalEnergy, run.meanenergy, run.meanenergyohnemix);
    for (int c = 0; c < n; ++c) {
      run.prefp[size_t(c)]->TotalEnergy = chanEnergy[size_t(c)];
      run.energy(f, c) = chanEnergy[size_t(c)];
    }
    run.energy(f, n) = mix.TotalEnergy;

    for (int c = 0; c <= n; ++c) {
      gen2001::CSpeechNonSpeech* det = c < n ? run.VocSel[size_t(c)] : run.VocSelMixFile;
      const float* x = reinterpret_cast<const float*>(c < n ? run.prefp[size_t(c)] : run.prefpmixfile);
      SetDecision(run.SpeechFlag, cols, c, f, det->detectandupdate(x), last[size_t(c)]);
    }
  }
  for (int c = 0; c <= n; ++c) EndFill(run.SpeechFlag, cols, c, run.nrframe);
  std::fputs("... DONE\n\n", stderr);
  return 0;
}
