// ohrwerk: the look-ahead preprocessor.
#include "ohrwerk.h"

#include <new>

#include "dbg_mess.h"
#include "gen1996.h"
#include "gen2001.h"
#include "vocsel_ovl.h"

static const char* const kModule = "ohrwerk";

static const double kFramePeriod = double(kLeanFrameShift) / double(kLeanFrqSamp);  // seconds

// Post-processing steps an entry has had since it was written.
enum { kDoneUpdate = 1, kDoneNorm = 2 };

// The detector's class likelihoods: the current and 2001 entries keep them,
// the 1996 entry has no room for them.
template <class TFeature>
static void setProbs(sFeatBufEntryOf<TFeature>* e, double sp, double si) {
  e->ProbSp = sp;
  e->ProbSi = si;
}
static void setProbs(gen1996::sFeatBufEntry*, double, double) {}

// Bands a record of type TPre holds.
template <class TPre>
static constexpr unsigned recordBands() {
  return unsigned(sizeof(TPre::Spec) / sizeof(float));
}

ESpeechFlag ohrwerkRunFlag(ESpeechFlag last, ESpeechFlag next, bool threeClass) {
  if (!threeClass) {
    if (last == P) return next == P ? PUP : PUS;
    return next == P ? SUP : SUS;
  }
  if (last == P) return next == P ? PUP : next == S ? PUS : PUO;
  if (last == O) return next == P ? OUP : next == S ? OUS : OUO;
  return next == P ? SUP : next == S ? SUS : SUO;
}

// The band count of the generation's record, which must fit the ring entry's.
template <class TPre>
static unsigned checkedBands(const SPreFeatureForm& form) {
  if (kFeatSpec + form.Bands + form.Further > sizeof(TPre) / sizeof(float))
    DbgFatal(kModule, 89, "'COhrwerk' feature record longer than buffer entry");
  return form.Bands;
}

template <class TEntry>
COhrwerkBase<TEntry>::COhrwerkBase(FILE* cfg, const SOhrwerkGeneration& gen)
    : Gen(gen),
      ReadMode("Ohrwerk.ReadMode", gen.Flags->Names, gen.Flags->ToIndex(U)),
      VocSelOverlap("Ohrwerk.UseVocSelOverlap", 0),
      ThreeClass(0),
      VocSel(nullptr),
      BufLen(kBufLen),
      DeltaF(kDeltaF),
      DeltaB(kDeltaB),
      PastHold(2 * kDeltaB + 1),
      MinBufFill(2 * kDeltaF + 2),
      LastFlag(P),
      UndefCount(0),
      BufFill(0),
      WrTotal(0),
      RdTotal(0),
      BasePtr(nullptr),
      WPtr(nullptr),
      RPtr(nullptr),
      RdState(Stopped),
      WrState(Stopped),
      Done(nullptr),
      Dropped(false) {
  setUp(cfg);
  BasePtr = DbgNewArray<TEntry>(size_t(BufLen), kModule, 97, "'COhrwerk' out of memory");
  Done = DbgNewArray<unsigned char>(size_t(BufLen), kModule, 97, "'COhrwerk' out of memory");
  for (int i = 0; i < BufLen; ++i) {
    TEntry& e = BasePtr[i];
    e.Next = &BasePtr[(i + 1) % BufLen];
    e.Last = &BasePtr[(i + BufLen - 1) % BufLen];
    e.DeltaForw = &BasePtr[(i + DeltaF) % BufLen];
    e.DeltaBack = &BasePtr[(i + BufLen - DeltaB) % BufLen];
  }
  resetBuf();
}

template <class TEntry>
void COhrwerkBase<TEntry>::setUp(FILE* cfg) {
  // A failed read leaves a value as it was: the default.
  ReadMode.readPar(cfg);
  Settings.read(cfg);
  if (Gen.OverlapKey) VocSelOverlap.readPar(cfg);
  ThreeClass = VocSelOverlap.Par ? 1 : 0;
  Chain.emplace(Settings, *Gen.Form, *Gen.Framer);
  LineNorm.emplace(checkedBands<TPreFeature>(*Gen.Form), cfg, kFramePeriod, *Gen.Flags);
  GainControl.emplace(cfg, kFramePeriod, *Gen.Flags);
  Delta.emplace(Gen.Form->Bands, Gen.Form->Bands, recordBands<TPreFeature>());
  if (Gen.ReportSetup) {
    std::fprintf(stderr, "FFT-Len(komplex) %d\n", int(kLeanFFTLen));
    std::fprintf(stderr, "Window-Length    %d\n", int(kLeanWindowLen));
    std::fprintf(stderr, "Window-Delta     %d\n", int(kLeanFrameShift));
    std::fprintf(stderr, "Sample-Freq      %d\n", int(kLeanFrqSamp));
  }
  if (PastHold + MinBufFill >= BufLen)
    DbgFatal(kModule, 87, "'COhrwerk' past hold + min. buffer fill > buffer length");
  VocSel = Gen.MakeVocSel(getVadDetFeatureLen(), kFramePeriod, cfg, ThreeClass != 0);
  if (!VocSel) DbgFatal(kModule, 97, "'COhrwerk' out of memory");
}

template <class TEntry>
COhrwerkBase<TEntry>::~COhrwerkBase() {
  // The detector writes back first (as the class that was made); the gain
  // control and then the channel compensation follow as members.
  delete VocSel;
  VocSel = nullptr;
  delete[] BasePtr;
  delete[] Done;
}

template <class TEntry>
int COhrwerkBase<TEntry>::checkVocSelModel(const char* module, int nr, const char* fileName) {
  if (VocSelCheckModel(*VocSel, module, nr, fileName) == 0) return 0;
  VocSel->getUpdateWrite() = 0;
  return -1;
}

template <class TEntry>
void COhrwerkBase<TEntry>::resetBuf() {
  WPtr = RPtr = BasePtr;
  WrTotal = RdTotal = 0;
  BufFill = 0;
  UndefCount = 0;
  LastFlag = P;
  WrState = RdState = Stopped;
  Dropped = false;
  for (int i = 0; i < BufLen; ++i) {
    BasePtr[i].Flag = P;
    Done[i] = 0;
  }
}

template <class TEntry>
int COhrwerkBase<TEntry>::startOhrwerk(const char* signalFile) {
  resetBuf();
  CSigAnalyse& anl = Chain->getAnalysis();
  if (anl.startAnl(signalFile, 0) != 0) {
    DbgError(kModule, 148, "'COhrwerk' startOhrwerk failed");
    return failStart();
  }
  if (anl.getFrqSamp() != Chain->getFrqSamp()) {
    DbgErrorF(kModule, 150, "'COhrwerk' startOhrwerk: sampling frq. of", "%s is %u Hz, wanted %u Hz\n",
              signalFile ? signalFile : "", anl.getFrqSamp(), Chain->getFrqSamp());
    return failStart();
  }
  VocSel->start();
  WrState = Started;
  WPtr->Last->Num = -1;  // the first frame gets number 0
  for (;;) {
    if (BufFill >= MinBufFill - 1) {
      // The frames before the first are copies of it, for its deltas.
      TEntry* e = RPtr->Last;
      for (int i = 1; i < PastHold; ++i, e = e->Last) {
        e->Vec.Pre = RPtr->Vec.Pre;
        e->Num = -i;
        e->Flag = P;
        e->NrUndef = e->InUndef = 0;
        Done[slot(e)] = 0;
      }
      RdState = Started;
      // A signal shorter than the priming has had its end fill already: the
      // writer stays stopped, so no second end fill follows.
      if (WrState == Started) WrState = Running;
      return 0;
    }
    if (!writeEntry()) {
      DbgError(kModule, 161, "'COhrwerk' startOhrwerk: can't fill delta-buffer from:",
               signalFile ? signalFile : "");
      return failStart();
    }
  }
}

template <class TEntry>
int COhrwerkBase<TEntry>::failStart() {
  // A half-started input (a file left open, a recorder left started) would
  // refuse the next start: it goes back to where it was before this one.
  clearOhrwerk();
  return -1;
}

template <class TEntry>
void COhrwerkBase<TEntry>::clearOhrwerk() {
  Chain->getAnalysis().clearAnl();
  resetBuf();
}

template <class TEntry>
void COhrwerkBase<TEntry>::labelRun(ESpeechFlag flag) {
  const ESpeechFlag run = ohrwerkRunFlag(LastFlag, flag, ThreeClass != 0);
  // A run longer than the ring holds only its last BufLen - 1 entries; the
  // walk stops there so that it never reaches the entry just written.
  unsigned n = UndefCount;
  if (n > unsigned(BufLen - 1)) n = unsigned(BufLen - 1);
  const short nr = short(UndefCount > 32767u ? 32767u : UndefCount);
  TEntry* e = WPtr->Last;
  for (unsigned i = 0; i < n; ++i, e = e->Last) {
    unsigned pos = UndefCount - i - 1;
    e->Flag = run;
    e->NrUndef = nr;
    e->InUndef = short(pos > 32767u ? 32767u : pos);
  }
}

template <class TEntry>
void COhrwerkBase<TEntry>::dropOldest() {
  DbgError(kModule, 414, "'COhrwerk' writeEntry: buffer overflow");
  --BufFill;
  RPtr = RPtr->Next;
  Dropped = true;
}

template <class TEntry>
TEntry* COhrwerkBase<TEntry>::writeEntry() {
  if (WrState == Stopped) return nullptr;
  float zc = 0.0f;
  const float* spec = Chain->getAnalysis().getNextSpec(&zc);
  if (!spec && WrTotal == 0) {
    // No frame at all: nothing to fill the ring with.
    WrState = Stopped;
    return nullptr;
  }
  TEntry* e = WPtr;
  Done[slot(e)] = 0;
  e->NrUndef = e->InUndef = 0;
  if (spec) {
    Chain->getPreFeatureCore().convPowSpecVec(spec, zc, rec(e).values());
    e->Flag = VocSel->detect(rec(e).values());
    setProbs(e, VocSel->getProbSp(), VocSel->getProbSi());
  } else {
    e->Flag = P;  // the end labels a pending undecided run towards P
    setProbs(e, -1.0, -1.0);
  }
  if (e->Flag != U) {
    labelRun(e->Flag);
    UndefCount = 0;
    LastFlag = e->Flag;
  } else {
    ++UndefCount;
  }
  if (spec) {
    e->Num = e->Last->Num + 1;
    WPtr = WPtr->Next;
    ++BufFill;
    ++WrTotal;
    if (BufFill + PastHold >= BufLen) dropOldest();
    return WPtr->Last;
  }
  // End fill: copies of the last real frame for the deltas of the last
  // frames. They all carry the end's values, not what the slots held before.
  const TPreFeature last = e->Last->Vec.Pre;
  for (int i = 0; i < MinBufFill - 1; ++i) {
    TEntry* f = WPtr;
    f->Vec.Pre = last;
    f->Num = f->Last->Num + 1;
    f->Flag = P;
    setProbs(f, -1.0, -1.0);
    f->NrUndef = f->InUndef = 0;
    Done[slot(f)] = 0;
    WPtr = WPtr->Next;
    ++BufFill;
    if (BufFill + PastHold >= BufLen) dropOldest();
  }
  WrState = Stopped;
  return WPtr->Last;
}

template <class TEntry>
typename COhrwerkBase<TEntry>::ERdFlag COhrwerkBase<TEntry>::getRd() const {
  const ESpeechFlag mode = getReadMode();
  if (mode == U) return Wanted;
  if (RPtr->Flag == U) return Undef;
  if (RPtr->Flag < mode) return NotWanted;  // by position on purpose
  return Wanted;
}

template <class TEntry>
void COhrwerkBase<TEntry>::updateEntry(TEntry* e) {
  unsigned char& d = Done[slot(e)];
  // A normalised record is no detector vector. The copies around the signal
  // adapt like the frames they copy (deliberate: they stand for them).
  if (d & (kDoneUpdate | kDoneNorm)) return;
  VocSel->update(rec(e).values(), e->Flag, e->NrUndef, e->InUndef);
  d |= kDoneUpdate;
}

template <class TEntry>
void COhrwerkBase<TEntry>::normEntry(TEntry* e) {
  unsigned char& d = Done[slot(e)];
  if (d & kDoneNorm) return;
  // The copies around the signal carry P and adapt the compensation and the
  // gain control under it like any frame.
  const CPreRecordView r = rec(e);
  LineNorm->subMean(r.bands(), e->Flag);
  Chain->getPreFeatureCore().postPreSpecVec(r.values());
  GainControl->normVec(r.values(), &e->Vec.Norm.TotalEnergy, e->Flag);
  d |= kDoneNorm;
}

template <class TEntry>
void COhrwerkBase<TEntry>::prime() {
  TEntry* e = RPtr->Last;
  for (int i = 0; i < 2 * DeltaB; ++i, e = e->Last) normEntry(e);
  e = RPtr;
  for (int i = 0; i < 2 * DeltaF; ++i, e = e->Next) {
    updateEntry(e);
    normEntry(e);
  }
  Delta->calcDeltaOf(RPtr->Last);
  Delta->calcDeltaOf(RPtr->DeltaBack);
  Delta->calcDeltaOf(RPtr);
  Delta->calcDeltaOf(RPtr->Next);
  Dropped = false;
}

template <class TEntry>
typename COhrwerkBase<TEntry>::TFeature* COhrwerkBase<TEntry>::readEntry() {
  if (BufFill-- < MinBufFill) {
    DbgError(kModule, 431, "'COhrwerk' readEntry: buffer underflow");
    ++BufFill;
    WPtr = WPtr->Next;
  }
  TEntry* ahead = RPtr->DeltaForw->DeltaForw;
  updateEntry(ahead);
  normEntry(ahead);
  Delta->calcDeltaOf(RPtr->DeltaForw);
  Delta->calcDDeltaOf(RPtr);
  ++RdTotal;
  TEntry* e = RPtr;
  RPtr = RPtr->Next;
  return &e->Vec;
}

template <class TEntry>
typename COhrwerkBase<TEntry>::TFeature* COhrwerkBase<TEntry>::readDummy() {
  if (BufFill-- < MinBufFill) {
    DbgError(kModule, 457, "'COhrwerk' readEntry: buffer underflow");
    ++BufFill;
    WPtr = WPtr->Next;
  }
  updateEntry(RPtr->DeltaForw->DeltaForw);
  TEntry* e = RPtr;
  RPtr = RPtr->Next;
  return &e->Vec;
}

template <class TEntry>
typename COhrwerkBase<TEntry>::TFeature* COhrwerkBase<TEntry>::getNext() {
  if (RdState == Started) {
    for (;;) {
      if (BufFill >= MinBufFill && getRd() == Wanted) break;
      if (BufFill < MinBufFill || getRd() == Undef) {
        if (!writeEntry()) {
          RdState = Stopped;
          return nullptr;
        }
      }
      if (getRd() == NotWanted) readDummy();
    }
    prime();
    RdState = Running;
    return readEntry();
  }
  if (RdState == Running) {
    if (BufFill < MinBufFill && !writeEntry()) {
      RdState = Stopped;
      return nullptr;
    }
    for (;;) {
      switch (getRd()) {
        case Wanted:
          // Entries dropped by an overflow left the pipeline unprepared.
          if (Dropped) prime();
          return readEntry();
        case NotWanted:
          RdState = Started;
          readDummy();
          return nullptr;
        case Undef:
          if (!writeEntry()) DbgFatal(kModule, 290, "'COhrwerk' getNext: write entry is stopped incorrect");
          break;
      }
    }
  }
  DbgError(kModule, 302, "'COhrwerk' getNext: read Ohrwerk is stopped");
  return nullptr;
}

template <class TEntry>
typename COhrwerkBase<TEntry>::TPreFeature* COhrwerkBase<TEntry>::getNextPre() {
  if (RdState == Running) {
    DbgError(kModule, 204, "'COhrwerk' getNextPre: post proc. already running");
    return nullptr;
  }
  if (RdState == Stopped) {
    DbgError(kModule, 208, "'COhrwerk' getNextPre: Ohrwerk is not started");
    return nullptr;
  }
  RdState = Preproc;
  if (BufFill < 1 && !writeEntry()) return nullptr;
  if (BufFill-- < 0) {
    DbgError(kModule, 219, "'COhrwerk' getNextPre: buffer underflow");
    ++BufFill;
    WPtr = WPtr->Next;
  }
  ++RdTotal;
  TEntry* e = RPtr;
  RPtr = RPtr->Next;
  return &e->Vec.Pre;
}

template <class TEntry>
void COhrwerkBase<TEntry>::updateVocSel(TPreFeature* pre, ESpeechFlag flag) {
  VocSel->update(CPreRecordView(*pre).values(), flag, 0, 0);
}

template <class TEntry>
int COhrwerkBase<TEntry>::updateVocSelOneMix(TPreFeature* pre, ESpeechFlag flag, int mix) {
  return VocSel->updateOneMix(CPreRecordView(*pre).values(), flag, mix, 0, 0);
}

template <class TEntry>
int COhrwerkBase<TEntry>::getVocSelNrOfMixOv() const {
  if (!ThreeClass) return 0;
  const CSpeechNonSpeechOverlap* ov = dynamic_cast<const CSpeechNonSpeechOverlap*>(VocSel);
  return ov ? ov->getNrOfMixOv() : 0;
}

template <class TEntry>
int COhrwerkBase<TEntry>::appendOhrwerkPar(FILE* fp) {
  int r = Settings.appendHead(fp);
  if (ReadMode.appendPar(fp) != 0) r = -1;
  if (Settings.appendSignal(fp) != 0) r = -1;
  return r;
}

template <class TEntry>
int COhrwerkBase<TEntry>::appendPar(FILE* fp) {
  int r = 0;
  auto step = [&](int res) {
    if (res != 0) r = -1;
    if (Settings.writeStr(fp, "\n") != 0) r = -1;
  };
  step(appendOhrwerkPar(fp));
  step(VocSel->appendFixPar(fp));
  step(LineNorm->appendFixPar(fp));
  step(GainControl->appendFixPar(fp));
  step(VocSel->appendUpdPar(fp));
  step(LineNorm->appendUpdPar(fp));
  step(GainControl->appendUpdPar(fp));
  return r;
}

// The two entry types the library builds the preprocessor for.
template class COhrwerkBase<gen2001::sFeatBufEntry>;
template class COhrwerkBase<gen1996::sFeatBufEntry>;
