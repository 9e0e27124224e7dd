// one_passes: statistics, frame count and detection pass of vadone.
#include "one_passes.h"

#include <algorithm>
#include <cstdio>

#include "featcalc.h"
#include "gen2001.h"
#include "one_setup.h"
#include "round_reader.h"
#include "thread_pool.h"

void sSignalStats::add(const gen2001::sPreFeature& rec) {
  if (rec.TotalEnergy < energymin) energymin = rec.TotalEnergy;
  if (rec.SumLoud > sumloudmax) sumloudmax = rec.SumLoud;
  if (rec.ModLoud > modloudmax) modloudmax = rec.ModLoud;
  if (rec.ZCRate > zcratemax) zcratemax = rec.ZCRate;
}

namespace {
// The four values of a frame that the statistics read.
struct sStatValues {
  float TotalEnergy, SumLoud, ModLoud, ZCRate;
};
}  // namespace

// The statistics pass: the frames of every signal as one round (in lock step,
// frame by frame as the single-threaded program reads, when the shared
// pre-emphasis memory needs that order; else every signal on its own on the
// pool), each signal keeping its values; then the frames the lock step takes.
static void statsOfSignals(sVadOneRun& run, std::vector<sSignalStats>& st) {
  const int n = run.nrchanwav;
  const int most = kStatMaxFrames + 1;
  std::vector<std::vector<sStatValues>> vals(size_t(n + 1));
  std::vector<int> got;
  ReadRound(
      n + 1, most, ReadsInOrder(run.Ohrwerk),
      [&](int s, int) {
        gen2001::CLeanFront* fe = s < n ? run.Ohrwerk[size_t(s)] : run.OhrwerkMixFile;
        const gen2001::sPreFeature* rec = fe->getNextPre();
        if (!rec) return false;
        vals[size_t(s)].push_back({rec->TotalEnergy, rec->SumLoud, rec->ModLoud, rec->ZCRate});
        return true;
      },
      got);
  // The lock step ends at the first frame k that some signal lacks: the
  // signals before the first such one (channels in order, then the mix) have
  // taken frame k as well.
  long k = most;
  for (const std::vector<sStatValues>& v : vals) k = std::min(k, long(v.size()));
  bool before = k < most;
  for (int s = 0; s <= n; ++s) {
    const std::vector<sStatValues>& v = vals[size_t(s)];
    if (before && long(v.size()) == k) before = false;
    const long take = before ? k + 1 : k;
    gen2001::sPreFeature rec{};
    for (long f = 0; f < take; ++f) {
      rec.TotalEnergy = v[size_t(f)].TotalEnergy;
      rec.SumLoud = v[size_t(f)].SumLoud;
      rec.ModLoud = v[size_t(f)].ModLoud;
      rec.ZCRate = v[size_t(f)].ZCRate;
      st[size_t(s)].add(rec);
    }
  }
}

void GetMinAndMax(sVadOneRun& run) {
  const int n = run.nrchanwav;
  std::vector<sSignalStats> st(size_t(n + 1));
  std::fputs("Determine minima and maxima of special features ...\n", stderr);
  statsOfSignals(run, st);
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

void SetDecision(CFrameTable<ESpeechFlag>& table, int col, int f, ESpeechFlag d, ESpeechFlag& last) {
  table(f, col) = d;
  if (d != S && d != P) return;
  FillUndecidedBack(table, col, f, U, d);
  last = d;
}

void EndFill(CFrameTable<ESpeechFlag>& table, int col, int F) { FillUndecidedBack(table, col, F, U, P); }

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

namespace {

// Frames of one round of the detection pass.
constexpr int kDetectBlock = 1024;

}  // namespace

int GetVocSelAndEnergy(sVadOneRun& run) {
  const int n = run.nrchanwav;
  const int cols = run.cols();
  std::vector<ESpeechFlag> last(size_t(cols), P);
  std::fputs("Get VocSel-Info and Energy of all channels and mixfile ...\n", stderr);
  const int rows = run.nrframe > 0 ? run.nrframe : 0;
  run.SpeechFlag.assign(rows, cols, U);
  run.Energy.assign(rows, cols, 0.0f);
  if (!restartAll(run)) return -1;
  StartVocSelAll(run);

  // Every signal reads and normalises a round of frames on the pool and its
  // detector decides them there; the frames are then judged in order. With the
  // shared pre-emphasis memory a round is one frame, read in the single-threaded
  // order, so no signal reads past the frame that ends the pass.
  const bool inOrder = ReadsInOrder(run.Ohrwerk);
  const int block = inOrder ? 1 : kDetectBlock;
  std::vector<gen2001::sPreFeature> rec;
  std::vector<int> got(size_t(n + 1));
  std::vector<ESpeechFlag> dec;
  std::vector<float> chanEnergy(static_cast<size_t>(n));
  bool finished = false;
  for (int b0 = 0; b0 < run.nrframe && !finished; b0 += block) {
    const int cnt = std::min(block, run.nrframe - b0);
    rec.resize(size_t(n + 1) * size_t(cnt));
    dec.assign(size_t(n + 1) * size_t(cnt), U);
    auto at = [cnt](int s, int k) { return size_t(s) * size_t(cnt) + size_t(k); };
    auto readOne = [&](int s, int k) -> bool {
      gen2001::CLeanFront* fe = s < n ? run.Ohrwerk[size_t(s)] : run.OhrwerkMixFile;
      gen2001::sPreFeature* r = fe->getNextPre();
      if (!r) return false;
      rec[at(s, k)] = *r;
      NormaliseRecord(rec[at(s, k)], run, s);
      return true;
    };
    ReadRound(n + 1, cnt, inOrder, readOne, got);
    // Frames complete in every signal, the relative energies, then the
    // decisions of every detector over them.
    int done = cnt;
    for (int s = 0; s <= n; ++s)
      if (got[size_t(s)] < done) done = got[size_t(s)];
    for (int k = 0; k < done; ++k) {
      for (int c = 0; c < n; ++c) chanEnergy[size_t(c)] = rec[at(c, k)].TotalEnergy;
      gen2001::sPreFeature& mix = rec[at(n, k)];
      float meanAll = 0.0f, meanChan = 0.0f;
      MakeEnergiesRelative(chanEnergy.data(), n, mix.TotalEnergy, meanAll, meanChan);
      for (int c = 0; c < n; ++c) rec[at(c, k)].TotalEnergy = chanEnergy[size_t(c)];
      if (k == done - 1) run.meanenergy = meanAll, run.meanenergyohnemix = meanChan;
    }
    RunJobs(n + 1, inOrder, [&](int s) {
      gen2001::CSpeechNonSpeech* det = s < n ? run.VocSel[size_t(s)] : run.VocSelMixFile;
      for (int k = 0; k < done; ++k) dec[at(s, k)] = det->detectandupdate(CConstPreRecordView(rec[at(s, k)]).values());
    });
    for (int k = 0; k < done; ++k) {
      const int f = b0 + k;
      for (int c = 0; c <= n; ++c) {
        run.Energy(f, c) = rec[at(c, k)].TotalEnergy;
        SetDecision(run.SpeechFlag, c, f, dec[at(c, k)], last[size_t(c)]);
      }
    }
    if (done < cnt) {
      // The first signal in reading order whose data ended at that frame.
      int who = 0;
      while (who <= n && got[size_t(who)] != done) ++who;
      if (who < n)
        std::fprintf(stderr, "Unexpected EOF reached for file '%s' after %d frames\n",
                     run.ChanFile[size_t(who)].c_str(), b0 + done);
      else
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.MixFile.c_str());
      run.nrframe = b0 + done;
      finished = true;
    }
  }
  for (int c = 0; c <= n; ++c) EndFill(run.SpeechFlag, c, run.nrframe);
  std::fputs("... DONE\n\n", stderr);
  return 0;
}
