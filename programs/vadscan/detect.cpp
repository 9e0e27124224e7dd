// detect: the detection pass of vadscan.
#include "detect.h"

#include <cstdio>

#include "feature.h"
#include "leanfront.h"
#include "vocsel.h"

void NormaliseRecord(sPreFeature& rec, const sVadScanRun& run, int s, bool useMax) {
  const size_t k = size_t(s);
  rec.TotalEnergy -= run.energymin[k];
  if (useMax) {
    rec.SumLoud /= run.sumloudmax[k];
    rec.ModLoud /= run.modloudmax[k];
  } else {
    rec.SumLoud /= run.sumloudmin[k];
    rec.ModLoud /= run.modloudmin[k];
  }
}

void BackFillColumn(std::vector<int>& table, int cols, int col, int f, int d, int& last) {
  if (d != S && d != P) return;
  // A run that ends in speech is speech; one that ends in silence keeps the decision before it.
  const int fill = d == S ? int(S) : last;
  for (int k = f - 1; k >= 0; --k) {
    int& cell = table[size_t(k) * size_t(cols) + size_t(col)];
    if (cell != U) break;
    cell = fill;
  }
  last = d;
}

void EndFillColumn(std::vector<int>& table, int cols, int col, int F, int last) {
  for (int k = F - 1; k >= 0; --k) {
    int& cell = table[size_t(k) * size_t(cols) + size_t(col)];
    if (cell != U) break;
    cell = last;
  }
}

// The pass; with stepReadsBands false the channel and mix records get only the
// frame values the pass itself uses (their bands are not computed).
static int detectionPass(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                         float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step,
                         bool stepReadsBands);

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud) {
  // The posterior detectors step through their own files and ignore the record.
  auto step = [&run](int which, int signal, sPreFeature*) -> int {
    if (which == kStepMix) return run.VocSelMixFile->detect();
    return (which == kStepChan1 ? run.VocSel : run.VocSel2)[size_t(signal)]->detect();
  };
  return detectionPass(run, NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc, UseMaxToNormLoud,
                       step, false);
}

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step) {
  return detectionPass(run, NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc, UseMaxToNormLoud,
                       step, true);
}

static int detectionPass(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                         float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step,
                         bool stepReadsBands) {
  auto next = [stepReadsBands](CLeanFront* fe) {
    return stepReadsBands ? fe->getNextPre() : fe->getNextPreValues();
  };
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  const int cols = run.cols();
  std::fputs("Normalize features and collect S/NS-info...\n", stderr);
  std::vector<int> last1(size_t(cols), P), last2(size_t(n), P);

  std::fputs("Get VocSel-Info and Energy of all channels and mixfile ...\n", stderr);
  const size_t cells = size_t(run.nrframe > 0 ? run.nrframe : 0) * size_t(cols);
  run.SpeechFlag.assign(cells, INVALID);
  run.SpeechFlag2.assign(cells, INVALID);
  run.Energy.assign(cells, 0.0f);
  run.ModLoud.assign(cells, 0.0f);
  run.SumLoud.assign(cells, 0.0f);
  run.prefp.resize(size_t(n), nullptr);
  run.prefppzmfile.resize(size_t(m), nullptr);

  for (int c = 0; c < n; ++c) {
    const char* name = run.ChanFile[size_t(c)].c_str();
    run.Ohrwerk[size_t(c)]->clearOhrwerk();
    if (run.Ohrwerk[size_t(c)]->startOhrwerk(name, run.ByteSkip[size_t(c)]) == -1) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", c, name);
      return -1;
    }
  }
  run.OhrwerkMixFile->clearOhrwerk();
  if (run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str(), 0) == -1) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    return -1;
  }
  for (int p = 0; p < m; ++p) {
    const char* name = run.PZMFile[size_t(p)].c_str();
    run.OhrwerkPZMFile[size_t(p)]->clearOhrwerk();
    if (run.OhrwerkPZMFile[size_t(p)]->startOhrwerk(name, run.ByteSkipPZM[size_t(p)]) == -1) {
      std::fprintf(stderr, "Can't open pzmfile '%s'\n", name);
      return -1;
    }
  }

  const bool normChan = NormSpecialFeatChan || NormSpecialFeatChanPerc != 0.0f;
  // F is re-read after every frame: any signal or detector may lower it.
  for (int f = 0; f < run.nrframe; ++f) {
    float sum = 0.0f;
    bool ended = false;
    for (int c = 0; c < n; ++c) {
      sPreFeature* rec = next(run.Ohrwerk[size_t(c)]);
      run.prefp[size_t(c)] = rec;
      if (!rec) {
        run.nrframe = f;
        std::fprintf(stderr, "Unexpected EOF reached for file '%s' after %d frames\n",
                     run.ChanFile[size_t(c)].c_str(), f);
        ended = true;
        break;
      }
      if (normChan) NormaliseRecord(*rec, run, c, UseMaxToNormLoud);
      sum += rec->TotalEnergy;
    }
    if (ended) break;
    sPreFeature* mix = next(run.OhrwerkMixFile);
    run.prefpmixfile = mix;
    if (!mix) {
      std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.MixFile.c_str());
      run.nrframe = f;
      break;
    }
    // A table microphone that ends lowers F but lets the frame finish.
    // Their records are not used: the frames are read, not computed.
    for (int p = 0; p < m; ++p) {
      CLeanFront* pzm = run.OhrwerkPZMFile[size_t(p)];
      sPreFeature* rec = pzm->passFrames(1) == 0 ? pzm->getPre() : nullptr;
      run.prefppzmfile[size_t(p)] = rec;
      if (!rec) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.PZMFile[size_t(p)].c_str());
        run.nrframe = f;
        break;
      }
    }
    if (NormSpecialFeatMix) NormaliseRecord(*mix, run, n, UseMaxToNormLoud);
    run.meanenergyohnemix = sum / float(n);
    run.meanenergy = (sum + mix->TotalEnergy) / float(n + 1);

    for (int c = 0; c < n; ++c) {
      sPreFeature* rec = run.prefp[size_t(c)];
      // The percentile setting alone normalises but does not subtract the mean.
      if (NormSpecialFeatChan) rec->TotalEnergy -= run.meanenergyohnemix;
      run.energy(f, c) = rec->TotalEnergy;
      run.modLoud(f, c) = rec->ModLoud;
      run.sumLoud(f, c) = rec->SumLoud;
    }
    if (NormSpecialFeatMix) mix->TotalEnergy -= run.meanenergy;
    run.energy(f, n) = mix->TotalEnergy;
    run.modLoud(f, n) = mix->ModLoud;
    run.sumLoud(f, n) = mix->SumLoud;

    for (int c = 0; c < n; ++c) {
      int d1 = step(kStepChan1, c, run.prefp[size_t(c)]);
      run.speechFlag(f, c) = d1;
      if (d1 == INVALID) run.nrframe = f;
      int d2 = step(kStepChan2, c, run.prefp[size_t(c)]);
      run.speechFlag2(f, c) = d2;
      if (d2 == INVALID) run.nrframe = f;
      BackFillColumn(run.SpeechFlag2, cols, c, f, d2, last2[size_t(c)]);
      BackFillColumn(run.SpeechFlag, cols, c, f, d1, last1[size_t(c)]);
    }
    int dm = step(kStepMix, n, mix);
    run.speechFlag(f, n) = dm;
    if (dm == INVALID) run.nrframe = f;
    BackFillColumn(run.SpeechFlag, cols, n, f, dm, last1[size_t(n)]);
  }

  const int F = run.nrframe;
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag, cols, c, F, last1[size_t(c)]);
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag2, cols, c, F, last2[size_t(c)]);
  EndFillColumn(run.SpeechFlag, cols, n, F, last1[size_t(n)]);
  std::fputs("... DONE\n\n", stderr);
  return 0;
}
