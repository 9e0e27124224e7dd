// detect: the detection pass of vadscan.
#include "detect.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "dbg_mess.h"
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

// Frames of one round of the pass: every signal reads them on the pool, the
// detectors step through them there, then the frames are judged in order.
constexpr int kDetectBlock = 1024;

// The detector of a step slot: channel c's first detector at 2c, its second at
// 2c+1, the mix's detector at 2N.
CSpeechNonSpeechANN* slotDetector(sVadScanRun& run, int slot) {
  const int n = run.nrchanwav;
  if (slot >= 2 * n) return run.VocSelMixFile;
  return (slot % 2 == 0 ? run.VocSel : run.VocSel2)[size_t(slot / 2)];
}

// One detector step: the flag of slot's detector for the frame of rec (the
// frame's record as the pass normalised it); its lines are appended to notes.
using SlotStep = std::function<int(int slot, sPreFeature* rec, std::string& notes)>;

// What tells the detectors of the two builds apart.
struct sDetectorSet {
  // The steps read the whole record, bands included (the mixture detectors);
  // otherwise the records hold only the three values the pass itself uses.
  bool ReadsBands;
  // The two detectors of a channel do not depend on each other, so each is a
  // job of its own (the posterior detectors). Otherwise a channel is one job
  // and its first detector steps before its second in every frame (the delta
  // lists of vadscan-e hang on that).
  bool StepsApart;
};
const sDetectorSet kPosteriorDetectors = {.ReadsBands = false, .StepsApart = true};
const sDetectorSet kMixtureDetectors = {.ReadsBands = true, .StepsApart = false};

}  // namespace

// What the detector of every step slot said, by frame: the judging of the
// frames prints each note where a single-threaded pass prints it, and drops
// the notes of frames it never reaches.
class CStepNotes {
 public:
  explicit CStepNotes(int slots) : Slots(size_t(slots)) {}
  // The note of frame f (empty: none); frames in ascending order per slot.
  void add(int slot, int f, std::string& text) {
    if (!text.empty()) Slots[size_t(slot)].Notes.push_back({f, std::move(text)});
    text.clear();
  }
  // Prints the note of frame f to standard error, passing over those before it.
  void print(int slot, int f) {
    sSlot& s = Slots[size_t(slot)];
    for (; s.Next < s.Notes.size() && s.Notes[s.Next].first <= f; ++s.Next)
      if (s.Notes[s.Next].first == f) {
        DbgBeginLine();
        std::fputs(s.Notes[s.Next].second.c_str(), stderr);
      }
  }
  // Forgets every note of slot (a new round begins).
  void clear(int slot) { Slots[size_t(slot)] = sSlot(); }

 private:
  struct sSlot {
    std::vector<std::pair<int, std::string>> Notes;  // frame, text
    size_t Next = 0;                                 // first note not passed
  };
  std::vector<sSlot> Slots;
};

// Per step slot, the answers of the frames stepped ahead and their notes.
class CStepsAhead {
 public:
  CStepsAhead(int slots, int frames) : Frames(frames), Flags(size_t(slots)), Notes(slots) {}
  // Steps the detector of slot through the frames, up to its first INVALID.
  void step(CSpeechNonSpeechANN* det, int slot) {
    std::vector<signed char>& flags = Flags[size_t(slot)];
    flags.reserve(size_t(Frames));
    std::string text;
    for (int f = 0; f < Frames; ++f) {
      const int d = det->detect(text);
      flags.push_back(static_cast<signed char>(d));
      Notes.add(slot, f, text);
      if (d == INVALID) break;
    }
  }
  bool covers(int slot, int f) const { return size_t(f) < Flags[size_t(slot)].size(); }
  int flag(int slot, int f) const { return Flags[size_t(slot)][size_t(f)]; }
  CStepNotes& notes() { return Notes; }

 private:
  const int Frames;
  // Slot, frames 0 .. size-1; the last may be INVALID. One byte a flag: the
  // lists are first touched while they fill, page by page.
  std::vector<std::vector<signed char>> Flags;
  static_assert(int(S) <= 127 && int(INVALID) >= -128, "a flag fits in a byte");
  CStepNotes Notes;
};

void StartStepsAhead(sVadScanRun& run) {
  run.Ahead.reset();
  const int n = run.nrchanwav;
  if (n < 1 || !run.VocSelMixFile) return;
  // About the frames of the mix: steps past the last frame are dropped.
  struct stat st;
  if (::stat(run.MixFile.c_str(), &st) != 0 || st.st_size <= 0) return;
  const long long frames = std::min<long long>(st.st_size / (2 * kLeanFrameShift) + 2, kStatMaxFrameIndex + 1LL);
  run.Ahead = std::make_shared<CStepsAhead>(2 * n + 1, int(frames));
  LendJobs(2 * n + 1, [&run](int slot) { run.Ahead->step(slotDetector(run, slot), slot); });
}

namespace {

// The normalisation settings of the pass.
struct sPassNorm {
  bool Chan, Mix;    // Tools.NormSpecialFeatChan, Tools.NormSpecialFeatMix
  bool ChanByStats;  // the channels normalised (the percentile setting alone does that too)
  bool UseMax;       // Tools.UseMaxToNormLoud
};

// Where the frames of a round end: a channel or the mix without a record ends
// the pass at once, a table microphone after its frame.
enum EEndKind { kEndNone, kEndChannel, kEndMix, kEndPZM };

struct sRound {
  int B0 = 0;                            // first frame
  int Frames = 0;                        // frames asked for
  std::vector<int> Got;                  // per signal (channels, mix, table microphones): records delivered
  std::vector<sPreFeature> Rec;          // channels and the mix: signal s, frame k at s * Frames + k
  int Done = 0;                          // frames complete in every channel and the mix
  EEndKind End = kEndNone;               // what ends the round at frame EndAt (kEndNone: EndAt = Frames)
  int EndAt = 0, EndWho = 0;             // frame of the round; channel or table microphone
  std::vector<int> Flag;                 // slot s, frame k at s * Frames + k
  sPreFeature& rec(int s, int k) { return Rec[size_t(s) * size_t(Frames) + size_t(k)]; }
  int& flag(int slot, int k) { return Flag[size_t(slot) * size_t(Frames) + size_t(k)]; }
};

// Restarts the values of every signal (each front-end from its own start skew;
// kept values are given again instead when the steps need no bands, else they
// are dropped) and allocates the five tables; -1 after the line of a signal
// that cannot be restarted.
int startPass(sVadScanRun& run, bool readsBands) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  const int cols = run.cols();
  // Filled one table per job: the first touch of a meeting's tables takes longer
  // than most of the pass.
  RunJobs(5, false, [&run, cols](int t) {
    if (t < 2)
      (t == 0 ? run.SpeechFlag : run.SpeechFlag2).assign(run.nrframe, cols, INVALID);
    else
      (t == 2 ? run.Energy : t == 3 ? run.ModLoud : run.SumLoud).assign(run.nrframe, cols, 0.0f);
  });
  MakeSignalValues(run);
  for (int s = 0; s < n + 1 + m; ++s) {
    CKeptFrameValues& v = *run.Values[size_t(s)];
    if (readsBands) v.forget();  // the steps need whole records
    if (v.restart() == 0) continue;
    if (s < n)
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", s, run.ChanFile[size_t(s)].c_str());
    else if (s == n)
      std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    else
      std::fprintf(stderr, "Can't open pzmfile '%s'\n", run.PZMFile[size_t(s - n - 1)].c_str());
    return -1;
  }
  return 0;
}

// The records of frames b0 .. b0+cnt-1 of every signal (see ReadRound; in
// order the shared pre-emphasis memory sees the samples of a single-threaded
// pass). With readsBands whole records from the front-ends, else the signals'
// values; the frames of the table microphones are only counted.
void readRound(sVadScanRun& run, bool readsBands, bool inOrder, int b0, int cnt, sRound& r) {
  const int n = run.nrchanwav;
  const int signals = n + 1 + run.nrpzm;
  r.B0 = b0;
  r.Frames = cnt;
  r.Rec.resize(size_t(n + 1) * size_t(cnt));
  auto readOne = [&](int s, int k) -> bool {
    CFrameValueSource& v = *run.Values[size_t(s)];
    if (s > n) return v.skip();
    sPreFeature* rec = readsBands ? (s < n ? run.Ohrwerk[size_t(s)] : run.OhrwerkMixFile)->getNextPre() : v.next();
    if (!rec) return false;
    r.rec(s, k) = *rec;
    return true;
  };
  ReadRound(signals, cnt, inOrder, readOne, r.Got);
}

// Normalises the round's records and takes the frame's mean energy off them, up
// to the frame where a signal ends; finds that end.
void normaliseRound(const sVadScanRun& run, const sPassNorm& norm, sRound& r) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  r.End = kEndNone;
  r.EndAt = r.Frames;
  r.EndWho = 0;
  r.Done = 0;
  for (int k = 0; k < r.Frames && r.End == kEndNone; ++k) {
    for (int c = 0; c < n && r.End == kEndNone; ++c)
      if (k >= r.Got[size_t(c)]) r.End = kEndChannel, r.EndAt = k, r.EndWho = c;
    if (r.End == kEndNone && k >= r.Got[size_t(n)]) r.End = kEndMix, r.EndAt = k;
    if (r.End != kEndNone) break;
    float sum = 0.0f;
    for (int c = 0; c < n; ++c) {
      sPreFeature& rec = r.rec(c, k);
      if (norm.ChanByStats) NormaliseRecord(rec, run, c, norm.UseMax);
      sum += rec.TotalEnergy;
    }
    // A table microphone that ends lowers F but lets the frame finish.
    for (int p = 0; p < m && r.End == kEndNone; ++p)
      if (k >= r.Got[size_t(n + 1 + p)]) r.End = kEndPZM, r.EndAt = k, r.EndWho = p;
    sPreFeature& mix = r.rec(n, k);
    if (norm.Mix) NormaliseRecord(mix, run, n, norm.UseMax);
    const float meanChan = sum / float(n);
    const float meanAll = (sum + mix.TotalEnergy) / float(n + 1);
    // The percentile setting alone normalises but does not subtract the mean.
    if (norm.Chan)
      for (int c = 0; c < n; ++c) r.rec(c, k).TotalEnergy -= meanChan;
    if (norm.Mix) mix.TotalEnergy -= meanAll;
    r.Done = k + 1;
  }
}

// Steps every detector through the round's complete frames, on the pool (in
// index order when inOrder); a frame stepped ahead gives the answer and note
// made then. Deliberate: a detector may be stepped past a frame at which
// another one answers INVALID; those decisions lie beyond F and are never
// stored, and the detectors are not used after the pass.
void stepRound(int n, const sDetectorSet& set, const SlotStep& step, CStepsAhead* ahead, bool inOrder,
               CStepNotes& notes, sRound& r) {
  const int slots = 2 * n + 1;
  r.Flag.assign(size_t(slots) * size_t(r.Frames), INVALID);
  auto stepSlot = [&](int slot, int k, std::string& text) {
    const int f = r.B0 + k;
    const int s = slot / 2;
    if (ahead && ahead->covers(slot, f)) {
      r.flag(slot, k) = ahead->flag(slot, f);
    } else {
      r.flag(slot, k) = step(slot, &r.rec(s, k), text);
      notes.add(slot, f, text);
    }
  };
  // Job j: slot j when the detectors are apart, else signal j (slot 2j and, for
  // a channel, 2j+1 after it in every frame).
  RunJobs(set.StepsApart ? slots : n + 1, inOrder, [&](int j) {
    const int first = set.StepsApart ? j : 2 * j;
    const int last = set.StepsApart || j == n ? first : first + 1;
    for (int slot = first; slot <= last; ++slot) notes.clear(slot);
    std::string text;
    for (int k = 0; k < r.Done; ++k)
      for (int slot = first; slot <= last; ++slot) stepSlot(slot, k, text);
  });
}

// The line of the signal whose data end at frame f.
void printEnd(const sVadScanRun& run, EEndKind end, int who, int f) {
  if (end == kEndChannel)
    std::fprintf(stderr, "Unexpected EOF reached for file '%s' after %d frames\n", run.ChanFile[size_t(who)].c_str(),
                 f);
  else
    std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n",
                 (end == kEndMix ? run.MixFile : run.PZMFile[size_t(who)]).c_str());
}

// The flag of slot at frame f, after the note its step made there.
int takeFlag(sVadScanRun& run, CStepNotes& notes, CStepsAhead* ahead, sRound& r, int slot, int k) {
  const int f = r.B0 + k;
  if (ahead) ahead->notes().print(slot, f);
  notes.print(slot, f);
  const int d = r.flag(slot, k);
  if (d == INVALID) run.nrframe = f;
  return d;
}

// Judges the round's frames in the order of a single-threaded pass: the end
// lines, the tables, the detectors' notes and the back-fill. F is re-read
// after every frame, since any signal or detector may lower it. true when the
// pass is over.
bool judgeRound(sVadScanRun& run, CStepNotes& notes, CStepsAhead* ahead, sRound& r, std::vector<int>& last1,
                std::vector<int>& last2) {
  const int n = run.nrchanwav;
  for (int k = 0;; ++k) {
    const int f = r.B0 + k;
    if (k == r.EndAt && r.End != kEndNone) {
      printEnd(run, r.End, r.EndWho, f);
      run.nrframe = f;
      if (r.End != kEndPZM) return true;
    }
    for (int c = 0; c <= n; ++c) {
      const sPreFeature& rec = r.rec(c, k);
      run.Energy(f, c) = rec.TotalEnergy;
      run.ModLoud(f, c) = rec.ModLoud;
      run.SumLoud(f, c) = rec.SumLoud;
    }
    for (int c = 0; c < n; ++c) {
      const int v1 = run.SpeechFlag(f, c) = takeFlag(run, notes, ahead, r, 2 * c, k);
      const int v2 = run.SpeechFlag2(f, c) = takeFlag(run, notes, ahead, r, 2 * c + 1, k);
      BackFillColumn(run.SpeechFlag2, c, f, v2, last2[size_t(c)]);
      BackFillColumn(run.SpeechFlag, c, f, v1, last1[size_t(c)]);
    }
    const int dm = run.SpeechFlag(f, n) = takeFlag(run, notes, ahead, r, 2 * n, k);
    BackFillColumn(run.SpeechFlag, n, f, dm, last1[size_t(n)]);
    if (f + 1 >= run.nrframe) return true;
    if (k + 1 >= r.Frames) return false;
  }
}

// After the last frame: the undecided runs at the end are filled in.
void endPass(sVadScanRun& run, const std::vector<int>& last1, const std::vector<int>& last2) {
  const int n = run.nrchanwav;
  const int F = run.nrframe;
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag, c, F, last1[size_t(c)]);
  for (int c = 0; c < n; ++c) EndFillColumn(run.SpeechFlag2, c, F, last2[size_t(c)]);
  EndFillColumn(run.SpeechFlag, n, F, last1[size_t(n)]);
}

// The pass over the detectors of set, stepped through step; ahead (may be
// null): steps made before the pass, taken instead of stepping again.
int detectionPass(sVadScanRun& run, const sPassNorm& norm, const sDetectorSet& set, const SlotStep& step,
                  CStepsAhead* ahead) {
  const int n = run.nrchanwav;
  if (ahead) FinishLentJobs();
  std::fputs("Normalize features and collect S/NS-info...\n", stderr);
  std::vector<int> last1(size_t(run.cols()), P), last2(size_t(n), P);
  std::fputs("Get VocSel-Info and Energy of all channels and mixfile ...\n", stderr);
  if (startPass(run, set.ReadsBands) != 0) return -1;
  // With the shared pre-emphasis memory the frames are read one at a time in the
  // single-threaded order, so no signal reads ahead of a frame that ends the pass.
  const bool inOrder = ReadsInOrder(run.Ohrwerk);
  const int block = inOrder ? 1 : kDetectBlock;
  CStepNotes notes(2 * n + 1);
  sRound r;
  bool finished = false;
  for (int b0 = 0; b0 < run.nrframe && !finished; b0 += block) {
    readRound(run, set.ReadsBands, inOrder, b0, std::min(block, run.nrframe - b0), r);
    normaliseRound(run, norm, r);
    stepRound(n, set, step, ahead, inOrder, notes, r);
    finished = judgeRound(run, notes, ahead, r, last1, last2);
  }
  for (const std::unique_ptr<CKeptFrameValues>& v : run.Values) v->forget();
  endPass(run, last1, last2);
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

sPassNorm passNorm(bool NormSpecialFeatChan, bool NormSpecialFeatMix, float NormSpecialFeatChanPerc,
                   bool UseMaxToNormLoud) {
  return {.Chan = NormSpecialFeatChan,
          .Mix = NormSpecialFeatMix,
          .ChanByStats = NormSpecialFeatChan || NormSpecialFeatChanPerc != 0.0f,
          .UseMax = UseMaxToNormLoud};
}

}  // namespace

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud) {
  // The posterior detectors step through their own files and ignore the record.
  const SlotStep step = [&run](int slot, sPreFeature*, std::string& notes) -> int {
    return slotDetector(run, slot)->detect(notes);
  };
  const int ret =
      detectionPass(run, passNorm(NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc, UseMaxToNormLoud),
                    kPosteriorDetectors, step, run.Ahead.get());
  run.Ahead.reset();
  return ret;
}

int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step) {
  const int n = run.nrchanwav;
  const SlotStep slotStep = [&step, n](int slot, sPreFeature* rec, std::string&) -> int {
    if (slot == 2 * n) return step(kStepMix, n, rec);
    return step(slot % 2 == 0 ? kStepChan1 : kStepChan2, slot / 2, rec);
  };
  return detectionPass(run,
                       passNorm(NormSpecialFeatChan, NormSpecialFeatMix, NormSpecialFeatChanPerc, UseMaxToNormLoud),
                       kMixtureDetectors, slotStep, nullptr);
}
