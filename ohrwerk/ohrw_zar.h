// ohrw_zar.h: COhrwerk, the look-ahead preprocessor of one signal.
//
// Every frame (10 ms at 16 kHz) is analysed into a feature record and decided by
// a speech/non-speech detector as soon as it is written into a ring of 200
// entries. Once the decision after a run of undecided frames is known, the run
// is labelled with the three-letter flag of the decisions on both sides (PUS
// between pause and speech, ...). Two read paths:
// - getNext (normalised): only frames whose flag is at least Ohrwerk.ReadMode,
//   each delivered after detector adaptation, channel compensation (CLineNorm),
//   loudness post-processing, gain normalisation (CGainControl) and delta /
//   delta-delta features over +-2 frames (CDeltaFeature). The four copies of
//   the first frame placed before it and the end-fill copies of the last frame
//   (flag P) are post-processed as frames too: the compensation and the gain
//   control learn from all of them, the detector from the end-fill copies
//   that come four ahead of a read (the copies before frame 0 are never ahead);
// - getNextPre (raw): the plain record of every frame in order, then five
//   copies of the last frame (the end fill), no post-processing.
//
// Settings (parameter file, read at construction in this order):
// Ohrwerk.ReadMode (flag name, default U), Ohrwerk.Device, Ohrwerk.SampleShift,
// Ohrwerk.Preemphase (as CLeanFront), Ohrwerk.UseVocSelOverlap (Yes: the
// three-class detector), then the LineNorm., GainCtrl. and VadDet. keys of the
// components. At destruction the detector, the gain control and the channel
// compensation rewrite their learned values into that same file, in this
// order, each when its write-back key is on.
//
// The class is one template over the ring entry: COhrwerk (below) runs on the
// January-2001 entry (gen2001.h); the 1996 generation's gen1996::COhrwerk
// (gen1996.h) on its longer entry, with the same ring, constants and read and
// write paths.
//
// Module name in diagnostics: "ohrwerk".
#ifndef OHRW_ZAR_H
#define OHRW_ZAR_H

#include <cstdio>
#include <optional>

#include "delta.h"
#include "featcalc.h"
#include "feature.h"
#include "framer.h"
#include "gainctrl.h"
#include "gen2001.h"
#include "leanfront.h"
#include "linenorm.h"
#include "paramet.h"
#include "vocsel_gmm.h"
#include "vocsel_graph.h"

// What differs between the library generations of the preprocessor. The ring,
// its constants and the read and write paths are the same in all of them.
struct SOhrwerkGeneration {
  // Value list of every flag setting of the chain: Ohrwerk.ReadMode,
  // LineNorm.UpdateUse and GainCtrl.UpdateUse.
  const SFlagList* Flags;
  // Record layout: its first kFeatSpec + Bands + Further values live at the
  // start of the ring entry's sPreFeature, so the form may not be longer.
  const SPreFeatureForm* Form;
  const SFramerGeneration* Framer;
  bool OverlapKey;   // Ohrwerk.UseVocSelOverlap is read (else always two classes)
  bool ReportSetup;  // the constructor prints the four analysis lines
  // Makes the detector (owned by the preprocessor, destroyed through the base):
  // len values per frame, period in seconds, the parameter file, overlap true
  // for the three-class detector.
  CSpeechNonSpeech* (*MakeVocSel)(unsigned len, double period, FILE* cfg, bool overlap);
};

// The January-2001 generation (ovlfit): flags "U, P, PUP, OUP, SUP, PUO, OUO,
// SUO, O, PUS, OUS, SUS, S", 24-value records (gen2001::kPreFeatureForm), the
// mixture detectors of that generation (generations.cpp).
extern const SOhrwerkGeneration& kOhrwerkGen2001;

// The flag an undecided run gets once the decision after it is known: last is
// the decision before the run (P after a start), next the new one. Two
// classes: PUP/PUS after P, SUP/SUS after anything else (a new flag other than
// P counts as S). Three classes: P, S or O before, then ..UP, ..US, or ..UO
// for any new flag other than P and S.
ESpeechFlag ohrwerkRunFlag(ESpeechFlag last, ESpeechFlag next, bool threeClass);

// The preprocessor over ring entries of type TEntry (sFeatBufEntry, or the
// entry of an earlier generation with the same fields but ProbSp and ProbSi);
// the generation's record lives at the start of TEntry::Vec.Pre. Built for
// ::sFeatBufEntry (COhrwerk below) and gen1996::sFeatBufEntry. The analysis
// chain (settings, window buffer, spectra, Bark bank) is the simple
// preprocessor's (leanfront.h), held as a member.
template <class TEntry>
class COhrwerkBase {
 public:
  using TFeature = decltype(TEntry::Vec);
  using TPreFeature = decltype(TEntry::Vec.Pre);

  enum EState { Stopped = 0, Started = 1, Running = 2, Preproc = 3 };
  enum ERdFlag { Undef = 0, Wanted = 1, NotWanted = 2 };

  // cfg: open parameter file (read here; kept by the components for their
  // write-back at destruction, so it must stay open for reading and writing
  // while the object lives). Prints the four analysis lines to stderr when
  // gen.ReportSetup (the 2001 generation). Ends the process (FATAL) when the ring cannot be
  // allocated, the constants do not fit the ring or the generation's record
  // is longer than the ring entry, and on the components' own fatal errors
  // (an unknown Ohrwerk.Device among them).
  COhrwerkBase(FILE* cfg, const SOhrwerkGeneration& gen);
  // Destroys the detector (its write-back), frees the ring, then the gain
  // control and the channel compensation write back, in this order.
  ~COhrwerkBase();
  COhrwerkBase(const COhrwerkBase&) = delete;
  COhrwerkBase& operator=(const COhrwerkBase&) = delete;

  // Opens signalFile (from its first sample) and primes the ring with five
  // frames. 0; -1 when it cannot be started (ERROR 148), is not sampled at
  // 16000 Hz (ERROR 150 with the name, the rate found and the one wanted) or
  // holds no frame (ERROR 161 with the name). A failed start is cleared (clearOhrwerk): the input is closed again
  // (a live recorder idle again), so the object can be started on the next file.
  int startOhrwerk(const char* signalFile);
  // Closes the input (warns when it is already closed).
  void stopOhrwerk() { Chain->getAnalysis().stopAnl(); }
  // Closes the input silently, resets the window buffer and the ring: the next
  // start begins afresh. The detector's mixtures, the channel compensation's
  // statistics and the gain control's maxima carry over.
  void clearOhrwerk();

  // Next frame whose flag is at least the read mode, fully post-processed; its
  // Pre holds the generation's record. NULL marks a gap (a frame below the read
  // mode was skipped; testRdIsRun() gives 1) or the end of the data
  // (testRdIsRun() gives 0). The record lives in the ring and stays valid until
  // the ring wraps (about 190 frames later). The end fill is never delivered.
  TFeature* getNext();
  // Raw record of the next frame (the generation's record at the start of an
  // sPreFeature; the further values stay 0 in the 2001 generation), then the
  // five end-fill copies of the last frame numbered on, then NULL (and NULL on
  // every further call). Lives in the ring like getNext's records. Use either
  // getNext or getNextPre between two starts, never both.
  TPreFeature* getNextPre();

  // Frame number, flag and whole ring entry of the frame delivered last.
  long getRdNum() const { return RPtr->Last->Num; }
  ESpeechFlag getRdFlag() const { return RPtr->Last->Flag; }
  const TEntry* getRdEntry() const { return RPtr->Last; }
  // 1 while the reader is not stopped (a NULL from getNext is a gap), else 0.
  int testRdIsRun() const { return RdState != Stopped ? 1 : 0; }

  // Adapt the detector with pre's detector vector (its first
  // getVadDetFeatureLen values) under the class flag selects: updateVocSel
  // lets the detector pick the mixture; updateVocSelOneMix adapts mixture mix
  // and returns the detector's result (1 done, 0 not done).
  void updateVocSel(TPreFeature* pre, ESpeechFlag flag);
  int updateVocSelOneMix(TPreFeature* pre, ESpeechFlag flag, int mix);
  int getVocSelNrOfMixSp() const { return VocSel->getNrOfMixSp(); }
  int getVocSelNrOfMixSi() const { return VocSel->getNrOfMixSi(); }
  // 0 without the three-class detector.
  int getVocSelNrOfMixOv() const;
  int getVocSelUseOverlap() const { return VocSelOverlap.Par ? 1 : 0; }

  // Appends the general block, then each component's fixed and then learned
  // parameters, every step followed by an empty line; all steps run. 0, or -1
  // if any failed. Ohrwerk.UseVocSelOverlap is not written.
  int appendPar(FILE* fp);
  // "// 1. Ohrwerk.  general parameters for preprocessing" and Ohrwerk.Device,
  // Ohrwerk.ReadMode, Ohrwerk.SampleShift, Ohrwerk.Preemphase; 0 or -1.
  int appendOhrwerkPar(FILE* fp);

  // For a program that detects before its detector adapts: VocSelCheckModel on
  // the detector (ERROR line of module and nr naming fileName and the key). On
  // -1 the detector's write-back is switched off, so the refused model is not
  // written into the file.
  int checkVocSelModel(const char* module, int nr, const char* fileName);

  // The components, for inspection.
  const CSpeechNonSpeech& getVocSel() const { return *VocSel; }
  const CLineNorm& getLineNorm() const { return *LineNorm; }
  const CGainControl& getGainControl() const { return *GainControl; }
  ESpeechFlag getReadMode() const { return Gen.Flags->FromIndex(ReadMode.Par); }
  unsigned getVadDetFeatureLen() const { return Chain->getPreFeatureCore().getVadDetFeatureLen(); }
  unsigned long getWrTotal() const { return WrTotal; }
  unsigned long getRdTotal() const { return RdTotal; }

  enum { kBufLen = 200, kDeltaF = 2, kDeltaB = 2 };

 private:
  // Reads the settings and builds the components in the order a parameter
  // file is read (the order of the missing-key lines): Ohrwerk.ReadMode, the
  // chain's three settings, Ohrwerk.UseVocSelOverlap where the generation has
  // it; then the chain, the channel compensation (LineNorm.), the gain control
  // (GainCtrl.), the deltas, the set-up lines, and the detector (VadDet.) last.
  void setUp(FILE* cfg);
  // Analyses one more frame into the write position (or does the end fill);
  // the entry just behind the write position, or null when the writer is stopped.
  TEntry* writeEntry();
  TFeature* readEntry();
  TFeature* readDummy();
  ERdFlag getRd() const;
  void resetBuf();
  // Clears after a failed start; -1.
  int failStart();
  // Post-processing of the read path, each done at most once per written entry.
  void updateEntry(TEntry* e);
  void normEntry(TEntry* e);
  // Post-processes the entries around the read position before its first read.
  void prime();
  // Labels the undecided run that ends before the write position with the
  // run flag for the new decision flag.
  void labelRun(ESpeechFlag flag);
  void dropOldest();
  static CPreRecordView rec(TEntry* e) { return CPreRecordView(e->Vec.Pre); }
  unsigned slot(const TEntry* e) const { return unsigned(e - BasePtr); }

  const SOhrwerkGeneration& Gen;
  CParEnum ReadMode;
  CLeanSettings Settings;
  CParBool VocSelOverlap;  // Ohrwerk.UseVocSelOverlap; stays No where the generation lacks the key
  // Built by setUp once the settings are read; present from then on.
  std::optional<CLeanChain> Chain;
  int ThreeClass;
  CSpeechNonSpeech* VocSel;  // owned
  std::optional<CLineNorm> LineNorm;
  std::optional<CGainControl> GainControl;
  std::optional<CDeltaFeature> Delta;
  const int BufLen;
  const int DeltaF;
  const int DeltaB;
  const int PastHold;    // 2 DeltaB + 1 entries kept behind the read position
  const int MinBufFill;  // 2 DeltaF + 2 entries needed ahead of a normalised read
  ESpeechFlag LastFlag;
  unsigned UndefCount;
  int BufFill;
  unsigned long WrTotal;
  unsigned long RdTotal;
  TEntry* BasePtr;  // owned
  TEntry* WPtr;
  TEntry* RPtr;
  EState RdState;
  EState WrState;
  // Per ring slot: which post-processing steps the entry has had since it
  // was written (kDoneUpdate, kDoneNorm).
  unsigned char* Done;  // owned
  bool Dropped;  // an unread entry was dropped since the last read
};

// The preprocessor of the January-2001 generation, on its records (the ones
// vadone's simple preprocessor gives), unless another generation is given.
class COhrwerk : public COhrwerkBase<gen2001::sFeatBufEntry> {
 public:
  explicit COhrwerk(FILE* cfg, const SOhrwerkGeneration& gen = kOhrwerkGen2001)
      : COhrwerkBase<gen2001::sFeatBufEntry>(cfg, gen) {}
};

#endif  // OHRW_ZAR_H
