// detect: the detection pass of vadscan.
#include "detect.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "feature.h"
#include "leanfront.h"
#include "round_reader.h"
#include "stats.h"
#include "thread_pool.h"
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

void BackFillColumn(CFrameTable<int>& table, int col, int f, int d, int& last) {
  if (d != S && d != P) return;
  // A run that ends in speech is speech; one that ends in silence keeps the decision before it.
  FillUndecidedBack(table, col, f, int(U), d == S ? int(S) : last);
  last = d;
}

void EndFillColumn(CFrameTable<int>& table, int col, int F, int last) {
  FillUndecidedBack(table, col, F, int(U), last);
}

namespace {

// Frames of one round of the pass: every signal reads them on the pool, then
// the frames are judged in order.
constexpr int kDetectBlock = 1024;

// Where the frames of a round end: a channel or the mix without a record ends
// the pass at once, a table microphone after its frame.
enum EEndKind { kEndNone, kEndChannel, kEndMix, kEndPZM };

struct sRound {
  int Frames = 0;             // frames asked for
  std::vector<int> Got;       // per signal (channels, mix, table microphones): records delivered
  std::vector<sPreFeature> Rec;  // channels and the mix: signal s, frame k at s * Frames + k
  sPreFeature& rec(int s, int k) { return Rec[size_t(s) * size_t(Frames) + size_t(k)]; }
};

// The records of frames b0 .. b0+cnt-1 of every signal. inOrder reads them frame
// by frame in the order of the single-threaded pass (channels until the first
// that ends, the mix, the table microphones until the first that ends), so
// the shared pre-emphasis memory sees the same samples in the same order.
void readRound(sVadScanRun& run, bool stepReadsBands, bool inOrder, int b0, int cnt, sRound& r) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  const int signals = n + 1 + m;
  r.Frames = cnt;
  r.Rec.resize(size_t(n + 1) * size_t(cnt));
  auto fe = [&run, n](int s) {
    return s < n ? run.Ohrwerk[size_t(s)] : s == n ? run.OhrwerkMixFile : run.OhrwerkPZMFile[size_t(s - n - 1)];
  };
  // One frame of signal s into slot k; false at the end of its data.
  // Signals whose values the statistics pass kept are not read again (the
  // records then hold only the three values the pass stores).
  auto kept = [&](int s) -> const sVadScanRun::sKeptValues* {
    if (stepReadsBands || size_t(s) >= run.KeptValues.size()) return nullptr;
    const sVadScanRun::sKeptValues& v = run.KeptValues[size_t(s)];
    return v.Complete ? &v : nullptr;
  };
  auto readOne = [&](int s, int k) -> bool {
    if (const sVadScanRun::sKeptValues* v = kept(s)) {
      const size_t f = size_t(b0) + size_t(k);
      if (f >= v->Energy.size()) return false;
      if (s > n) return true;  // table-microphone frames only count
      sPreFeature& rec = r.rec(s, k);
      rec.TotalEnergy = v->Energy[f];
      rec.SumLoud = v->SumLoud[f];
      rec.ModLoud = v->ModLoud[f];
      return true;
    }
    CLeanFront* f = fe(s);
    if (s > n) return f->passFrames(1) == 0;  // table-microphone frames are read, not computed
    sPreFeature* rec = stepReadsBands ? f->getNextPre() : f->getNextPreValues();
    if (!rec) return false;
    r.rec(s, k) = *rec;
    return true;
  };
  ReadRound(signals, cnt, inOrder, readOne, r.Got);
}

// Where the detector of step (which, signal) prints; null restores standard error.
using StepMessages = std::function<void(int which, int signal, FILE* fp)>;

// One stream in memory per step slot (channel c: 2c for the first detector,
// 2c+1 for the second; the mix: 2N), for what a detector prints while it is
// stepped off the order of a single-threaded pass.
class CSlotStreams {
 public:
  CSlotStreams() = default;
  CSlotStreams(const CSlotStreams&) = delete;
  CSlotStreams& operator=(const CSlotStreams&) = delete;
  ~CSlotStreams() {
    for (sStream& s : Streams) {
      if (s.Fp) std::fclose(s.Fp);
      std::free(s.Buf);
    }
  }
  // false when one cannot be opened.
  bool open(int slots) {
    Streams.resize(size_t(slots));
    for (sStream& s : Streams)
      if (!(s.Fp = open_memstream(&s.Buf, &s.Size))) return false;
    return true;
  }
  FILE* stream(int slot) const { return Streams[size_t(slot)].Fp; }
  // Bytes from .. to of the slot's text (written and flushed), to standard error.
  void print(int slot, long from, long to) const {
    if (to > from) std::fwrite(Streams[size_t(slot)].Buf + from, 1, size_t(to - from), stderr);
  }

 private:
  struct sStream {
    FILE* Fp = nullptr;
    char* Buf = nullptr;
    size_t Size = 0;
  };
  std::vector<sStream> Streams;
};

// The lines the detectors print while they are stepped on the pool, with the
// end of every frame's text of the round, so the judging of the frames prints
// each where a single-threaded pass prints it.
class CStepCapture {
 public:
  bool open(int slots) {
    End.resize(size_t(slots));
    return Streams.open(slots);
  }
  FILE* stream(int slot) { return Streams.stream(slot); }
  // A round of frames begins: the text of the last one has been printed.
  void startRound(int slot, int frames) {
    std::fseek(stream(slot), 0, SEEK_SET);
    End[size_t(slot)].assign(size_t(frames), 0);
  }
  // After the step of frame k (on the job of the slot).
  void mark(int slot, int k) { End[size_t(slot)][size_t(k)] = std::ftell(stream(slot)); }
  // After the last step of the round (on the job of the slot).
  void finish(int slot) { std::fflush(stream(slot)); }
  // The text of the step of frame k of the slot, to standard error.
  void print(int slot, int k) const {
    const std::vector<long>& end = End[size_t(slot)];
    Streams.print(slot, k > 0 ? end[size_t(k) - 1] : 0, end[size_t(k)]);
  }

 private:
  CSlotStreams Streams;
  std::vector<std::vector<long>> End;  // slot, frame of the round
};

// The detector of a step slot (channel c: 2c first, 2c+1 second; the mix: 2N).
CSpeechNonSpeechANN* slotDetector(sVadScanRun& run, int slot) {
  const int n = run.nrchanwav;
  if (slot >= 2 * n) return run.VocSelMixFile;
  return (slot % 2 == 0 ? run.VocSel : run.VocSel2)[size_t(slot / 2)];
}

}  // namespace

// Per step slot, the answers of the frames stepped ahead and the lines the
// detector printed at them (frames without a line have no mark).
class CStepsAhead {
 public:
  CStepsAhead(int slots, int frames) : Frames(frames), Slots(size_t(slots)) {}
  bool open() { return Streams.open(int(Slots.size())); }
  // Steps the detector of slot through the frames, up to its first INVALID.
  void step(CSpeechNonSpeechANN* det, int slot) {
    sSlot& s = Slots[size_t(slot)];
    FILE* fp = Streams.stream(slot);
    s.Flag.reserve(size_t(Frames));
    det->setMessageStream(fp);
    long end = 0;
    for (int f = 0; f < Frames; ++f) {
      const int d = det->detect();
      s.Flag.push_back(d);
      const long at = std::ftell(fp);
      if (at != end) s.Marks.emplace_back(f, end = at);
      if (d == INVALID) break;
    }
    std::fflush(fp);
    det->setMessageStream(nullptr);
  }
  bool covers(int slot, int f) const { return size_t(f) < Slots[size_t(slot)].Flag.size(); }
  int flag(int slot, int f) const { return Slots[size_t(slot)].Flag[size_t(f)]; }
  // What the detector printed at frame f, to standard error (frames in order).
  void print(int slot, int f) {
    sSlot& s = Slots[size_t(slot)];
    for (; s.Next < s.Marks.size() && s.Marks[s.Next].first <= f; ++s.Next) {
      const long to = s.Marks[s.Next].second;
      if (s.Marks[s.Next].first == f) Streams.print(slot, s.Printed, to);
      s.Printed = to;
    }
  }

 private:
  struct sSlot {
    std::vector<int> Flag;                    // frames 0 .. size-1; the last may be INVALID
    std::vector<std::pair<int, long>> Marks;  // frame, end of its text
    size_t Next = 0;                          // first mark not printed
    long Printed = 0;                         // end of the text printed
  };
  const int Frames;
  std::vector<sSlot> Slots;
  CSlotStreams Streams;
};

int PrepareStepsAhead(sVadScanRun& run) {
  run.Ahead.reset();
  const int n = run.nrchanwav;
  if (n < 1 || !run.VocSelMixFile) return 0;
  // About the frames of the mix: steps past the last frame are dropped.
  struct stat st;
  if (::stat(run.MixFile.c_str(), &st) != 0 || st.st_size <= 0) return 0;
  const long long frames = std::min<long long>(st.st_size / (2 * kLeanFrameShift) + 2, kStatBlockLen + 1LL);
  auto ahead = std::make_shared<CStepsAhead>(2 * n + 1, int(frames));
  if (!ahead->open()) return 0;
  run.Ahead = ahead;
  return 2 * n + 1;
}

void StepAheadJob(sVadScanRun& run, int job) { run.Ahead->step(slotDetector(run, job), job); }

// The pass; with stepReadsBands false the channel and mix records get only the
// frame values the pass itself uses (their bands are not computed). With
// stepInParallel the detectors of every channel (and of the mix) are stepped on
// the pool, one job per signal (per detector when stepsApart: the two of a
// channel do not depend on each other), before the frames are judged;
// otherwise each step is made in the single-threaded order. messages (may be
// null) sends what the detector of a step prints to a stream of the pass's own
// for the parallel steps, printed when the frame is judged. ahead (may be
// null): steps made before the pass, taken instead of stepping again.
static int detectionPass(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                         float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step,
                         bool stepReadsBands, bool stepInParallel, bool stepsApart, const StepMessages* messages,
                         CStepsAhead* ahead) {
  const int n = run.nrchanwav;
  // A frame stepped ahead gives its answer and, when it is judged, its lines.
  auto stepAt = [&](int slot, int f, int which, int signal, sPreFeature* rec) {
    return ahead && ahead->covers(slot, f) ? ahead->flag(slot, f) : step(which, signal, rec);
  };
  auto printAhead = [&](int slot, int f) {
    if (ahead) ahead->print(slot, f);
  };
  const int m = run.nrpzm;
  const int cols = run.cols();
  std::fputs("Normalize features and collect S/NS-info...\n", stderr);
  std::vector<int> last1(size_t(cols), P), last2(size_t(n), P);

  std::fputs("Get VocSel-Info and Energy of all channels and mixfile ...\n", stderr);
  // Filled one table per job: the first touch of a meeting's tables takes longer
  // than most of the pass.
  RunJobs(5, false, [&run, cols](int t) {
    if (t < 2)
      (t == 0 ? run.SpeechFlag : run.SpeechFlag2).assign(run.nrframe, cols, INVALID);
    else
      (t == 2 ? run.Energy : t == 3 ? run.ModLoud : run.SumLoud).assign(run.nrframe, cols, 0.0f);
  });
  run.prefp.assign(size_t(n), nullptr);
  run.prefppzmfile.assign(size_t(m), nullptr);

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

  if (stepReadsBands) std::vector<sVadScanRun::sKeptValues>().swap(run.KeptValues);  // the steps need whole records
  const bool normChan = NormSpecialFeatChan || NormSpecialFeatChanPerc != 0.0f;
  // With the shared pre-emphasis memory the frames are read one at a time in the
  // single-threaded order, so no signal reads ahead of a frame that ends the pass.
  const bool inOrder = ReadsInOrder(run.Ohrwerk);
  const int block = inOrder ? 1 : kDetectBlock;
  bool parSteps = stepInParallel && !inOrder;
  CStepCapture capture;
  const bool captured = parSteps && messages;
  if (captured) {
    if (capture.open(2 * n + 1)) {
      for (int c = 0; c < n; ++c) {
        (*messages)(kStepChan1, c, capture.stream(2 * c));
        (*messages)(kStepChan2, c, capture.stream(2 * c + 1));
      }
      (*messages)(kStepMix, n, capture.stream(2 * n));
    } else {
      parSteps = false;  // without streams the steps print in order
    }
  }
  sRound r;
  std::vector<float> meanAll, meanChan;
  std::vector<int> d1, d2;  // parallel steps: channel c, frame k at c * cnt + k; the mix at n
  bool finished = false;
  for (int b0 = 0; b0 < run.nrframe && !finished; b0 += block) {
    const int cnt = std::min(block, run.nrframe - b0);
    readRound(run, stepReadsBands, inOrder, b0, cnt, r);

    // Normalisation and mean energies of the round's frames, up to the frame
    // where a signal ends (kept for the judging below, which prints it).
    EEndKind endKind = kEndNone;
    int endAt = cnt, endWho = 0;
    meanAll.assign(size_t(cnt), 0.0f);
    meanChan.assign(size_t(cnt), 0.0f);
    int done = 0;  // frames whose records are complete
    for (int k = 0; k < cnt && endKind == kEndNone; ++k) {
      for (int c = 0; c < n && endKind == kEndNone; ++c)
        if (k >= r.Got[size_t(c)]) endKind = kEndChannel, endAt = k, endWho = c;
      if (endKind == kEndNone && k >= r.Got[size_t(n)]) endKind = kEndMix, endAt = k;
      if (endKind != kEndNone) break;
      float sum = 0.0f;
      for (int c = 0; c < n; ++c) {
        sPreFeature& rec = r.rec(c, k);
        if (normChan) NormaliseRecord(rec, run, c, UseMaxToNormLoud);
        sum += rec.TotalEnergy;
      }
      // A table microphone that ends lowers F but lets the frame finish.
      for (int p = 0; p < m && endKind == kEndNone; ++p)
        if (k >= r.Got[size_t(n + 1 + p)]) endKind = kEndPZM, endAt = k, endWho = p;
      sPreFeature& mix = r.rec(n, k);
      if (NormSpecialFeatMix) NormaliseRecord(mix, run, n, UseMaxToNormLoud);
      meanChan[size_t(k)] = sum / float(n);
      meanAll[size_t(k)] = (sum + mix.TotalEnergy) / float(n + 1);
      // The percentile setting alone normalises but does not subtract the mean.
      if (NormSpecialFeatChan)
        for (int c = 0; c < n; ++c) r.rec(c, k).TotalEnergy -= meanChan[size_t(k)];
      if (NormSpecialFeatMix) mix.TotalEnergy -= meanAll[size_t(k)];
      done = k + 1;
    }

    // Deliberate: on the pool a detector may be stepped past a frame at which
    // another one answers INVALID; those decisions lie beyond F and are never
    // stored, and the detectors are not used after the pass.
    if (parSteps) {
      d1.assign(size_t(n + 1) * size_t(cnt), INVALID);
      d2.assign(size_t(n) * size_t(cnt), INVALID);
      // One job per detector when they are apart, else one per signal (job j
      // is then slot 2j); the mix has one detector, the slot after the channels'.
      RunJobs(stepsApart ? 2 * n + 1 : n + 1, false, [&](int j) {
        const int s = stepsApart ? j / 2 : j;
        const bool first = !stepsApart || s == n || j % 2 == 0;
        const bool second = s < n && (!stepsApart || j % 2 == 1);
        const int slot1 = 2 * s, slot2 = 2 * s + 1;
        if (captured) {
          if (first) capture.startRound(slot1, cnt);
          if (second) capture.startRound(slot2, cnt);
        }
        for (int k = 0; k < done; ++k) {
          const size_t at = size_t(s) * size_t(cnt) + size_t(k);
          if (first) {
            d1[at] = stepAt(slot1, b0 + k, s == n ? kStepMix : kStepChan1, s, &r.rec(s, k));
            if (captured) capture.mark(slot1, k);
          }
          if (second) {
            d2[at] = stepAt(slot2, b0 + k, kStepChan2, s, &r.rec(s, k));
            if (captured) capture.mark(slot2, k);
          }
        }
        if (captured) {
          if (first) capture.finish(slot1);
          if (second) capture.finish(slot2);
        }
      });
    }

    // The frames in the order of the single-threaded pass; F is re-read after
    // every frame, since any signal or detector may lower it.
    for (int k = 0;; ++k) {
      const int f = b0 + k;
      if (k == endAt && endKind == kEndChannel) {
        run.nrframe = f;
        std::fprintf(stderr, "Unexpected EOF reached for file '%s' after %d frames\n",
                     run.ChanFile[size_t(endWho)].c_str(), f);
        finished = true;
        break;
      }
      if (k == endAt && endKind == kEndMix) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.MixFile.c_str());
        run.nrframe = f;
        finished = true;
        break;
      }
      if (k == endAt && endKind == kEndPZM) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", run.PZMFile[size_t(endWho)].c_str());
        run.nrframe = f;
      }
      run.meanenergyohnemix = meanChan[size_t(k)];
      run.meanenergy = meanAll[size_t(k)];
      for (int c = 0; c <= n; ++c) {
        const sPreFeature& rec = r.rec(c, k);
        run.Energy(f, c) = rec.TotalEnergy;
        run.ModLoud(f, c) = rec.ModLoud;
        run.SumLoud(f, c) = rec.SumLoud;
      }
      for (int c = 0; c < n; ++c) {
        const size_t at = size_t(c) * size_t(cnt) + size_t(k);
        printAhead(2 * c, f);
        if (captured) capture.print(2 * c, k);
        int v1 = parSteps ? d1[at] : stepAt(2 * c, f, kStepChan1, c, &r.rec(c, k));
        run.SpeechFlag(f, c) = v1;
        if (v1 == INVALID) run.nrframe = f;
        printAhead(2 * c + 1, f);
        if (captured) capture.print(2 * c + 1, k);
        int v2 = parSteps ? d2[at] : stepAt(2 * c + 1, f, kStepChan2, c, &r.rec(c, k));
        run.SpeechFlag2(f, c) = v2;
        if (v2 == INVALID) run.nrframe = f;
        BackFillColumn(run.SpeechFlag2, c, f, v2, last2[size_t(c)]);
        BackFillColumn(run.SpeechFlag, c, f, v1, last1[size_t(c)]);
      }
      printAhead(2 * n, f);
      if (captured) capture.print(2 * n, k);
      int dm = parSteps ? d1[size_t(n) * size_t(cnt) + size_t(k)] : stepAt(2 * n, f, kStepMix, n, &r.rec(n, k));
      run.SpeechFlag(f, n) = dm;
      if (dm == INVALID) run.nrframe = f;
      BackFillColumn(run.SpeechFlag, n, f, dm, last1[size_t(n)]);
      if (f + 1 >= run.nrframe) {
        finished = true;
        break;
      }
      if (k + 1 >= cnt) break;
    }
  }
  std::vector<sVadScanRun::sKeptValues>().swap(run.KeptValues);
  if (captured) {
    for (int c = 0; c < n; ++c) {
      (*messages)(kStepChan1, c, nullptr);
      (*messages)(kStepChan2, c, nullptr);
    }
    (*messages)(kStepMix, n, nullptr);
  }
  // The front-ends' own records stand for the current ones, as after a frame.
  for (int c = 0; c < n; ++c) run.prefp[size_t(c)] = run.Ohrwerk[size_t(c)]->getPre();
  run.prefpmixfile = run.OhrwerkMixFile->getPre();
  for (int p = 0; p < m; ++p) run.prefppzmfile[size_t(p)] = run.OhrwerkPZMFile[size_t(p)]->getPre();

  const int F = run.nrframe;
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag, c, F, last1[size_t(c)]);
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag2, c, F, last2[size_t(c)]);
  EndFillColumn(run.SpeechFlag, n, F, last1[size_t(n)]);
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud) {
  // The posterior detectors step through their own files and ignore the record;
  // each reads only its own file, so they are stepped on the pool with what they
  // print held back for the judging of the frame.
  auto detector = [&run](int which, int signal) {
    return slotDetector(run, which == kStepMix ? 2 * run.nrchanwav : 2 * signal + which);
  };
  auto step = [&detector](int which, int signal, sPreFeature*) -> int { return detector(which, signal)->detect(); };
  const StepMessages messages = [&detector](int which, int signal, FILE* fp) {
    detector(which, signal)->setMessageStream(fp);
  };
  const int ret = detectionPass(run, NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc,
                                UseMaxToNormLoud, step, false, true, true, &messages, run.Ahead.get());
  run.Ahead.reset();
  return ret;
}

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step) {
  return detectionPass(run, NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc, UseMaxToNormLoud,
                       step, true, true, false, nullptr, nullptr);
}
