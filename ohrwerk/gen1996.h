// gen1996.h: the 1996 library generation (vadlive, vadlivefit), built as
// forms of the current classes.
//
// What differs from the current library:
// - flags: the seven values "U, P, PUP, SUP, PUS, SUS, S" (U 0 .. S 6) in every
//   enumeration setting (Ohrwerk.ReadMode, VadDet.Update.*.Use,
//   LineNorm.UpdateUse, GainCtrl.UpdateUse). Flags are still held as
//   ESpeechFlag: the seven keep their relative positions, so every comparison
//   ("at least PUS" is speech) is the same; flagNumber gives the 1996 number.
// - records: 25 Bark bands at 1.0, 1.8 .. 20.2 Bark; 29 floats (energy, zero
//   crossings, loudness sum, modulation loudness = bands 1..16 minus 21..24,
//   not floored, and the 25 bands), all read by the detector.
// - detector: one Gaussian per class, keys VadDet.Speech.Mean, .Var,
//   .UpdateTau (and VadDet.Silent.) without NrGauss and without an index.
// - look-ahead preprocessor: no Ohrwerk.UseVocSelOverlap (always two classes,
//   run flags PUP, PUS, SUP, SUS only), entries without ProbSp / ProbSi,
//   LineNorm and Delta over 25 bands, nothing printed at construction.
// - window buffer: devices "FileILS", "recpump" (the live recorder input,
//   recpump.h) and "AudioFile"; readers started by name only (no start skew);
//   message numbers 64, 66, 74, 83, 151, 198.
// - label lists: names and keyword of at most 15 characters, Zar and Kiel only
//   ("XML" is a Zar tag), Kiel frame = (sample - 120) / 160, messages 228, 234,
//   284, 300.
// Parameter and model files of this generation are not those of the others.
#ifndef GEN1996_H
#define GEN1996_H

#include <cstdio>

#include "featcalc.h"
#include "feature.h"
#include "framer.h"
#include "lab_list.h"
#include "ohrw_zar.h"
#include "vocsel_gmm.h"
#include "vocsel_graph.h"

namespace gen1996 {

enum { kPreSpecLen = 25, kVadDetFeatureLen = 29, kLabelNameMax = 15 };

// The parts of the generation's record (kGen1996, generations.h).
extern const SPreFeatureForm& kPreFeatureForm;
extern const SVocSelGeneration& kVocSelGeneration;
extern const SFramerGeneration& kFramerGeneration;
extern const SLabelGeneration& kLabelGeneration;
extern const SOhrwerkGeneration& kOhrwerkGeneration;

// One 10 ms frame of the generation (29 packed floats).
struct sPreFeature {
  float TotalEnergy;  // 10 log10(summed power spectrum) + 90, at least 0 (dB)
  float ZCRate;       // zero crossings of the frame's window (count)
  float SumLoud;      // sum of the band loudnesses
  float ModLoud;      // loudness of bands 1..16 minus that of bands 21..24 (not floored)
  float Spec[kPreSpecLen];  // ln band loudness, or the normalised loudness after post-processing
};

// First or second differences of sPreFeature: the record's own layout.
using sDeltaFeature = sPreFeature;
using sNormFeature = ::sNormFeature;
using sFeature = sFeatureOf<sPreFeature, sDeltaFeature>;

// One frame of the look-ahead ring: the current entry without ProbSp / ProbSi.
struct sFeatBufEntry {
  sFeature Vec;
  ESpeechFlag Flag;  // detector decision, later the run flag of an undecided run
  long Num;          // frame number: 0 for the signal's first frame, <0 for copies before it
  short NrUndef;     // length of the undecided run the entry belongs to (frames)
  short InUndef;     // position in that run, 0 for its first entry
  sFeatBufEntry* Next;
  sFeatBufEntry* Last;
  sFeatBufEntry* DeltaForw;
  sFeatBufEntry* DeltaBack;
};

static_assert(sizeof(sPreFeature) == kVadDetFeatureLen * sizeof(float), "sPreFeature must be 29 packed floats");

// The look-ahead preprocessor of the generation. Interface and behaviour are
// those of ::COhrwerk (ohrw_zar.h) on the types above:
//   int startOhrwerk(const char* signalFile);     0 / -1 (ERROR 148, 150, 161)
//   void stopOhrwerk();  void clearOhrwerk();
//   sFeature* getNext();        normalised path, NULL = gap or end (testRdIsRun)
//   sPreFeature* getNextPre();  raw path, then five end-fill copies, then NULL
//   long getRdNum() const;  ESpeechFlag getRdFlag() const;  int testRdIsRun() const;
//   void updateVocSel(sPreFeature* pre, ESpeechFlag flag);  (detector update, S/P by Use)
// Records live in the ring (about 190 frames).
class COhrwerk : public COhrwerkBase<sFeatBufEntry> {
 public:
  // cfg: open parameter file, read here and kept by the components for their
  // write-back at destruction (keep it open "r+" while the object lives).
  // Ohrwerk.Device "recpump" starts the recorder here (recpump.h: FATAL when it
  // does not become ready). Prints nothing; other fatal errors as ::COhrwerk.
  explicit COhrwerk(FILE* cfg) : COhrwerkBase<sFeatBufEntry>(cfg, kOhrwerkGeneration) {}
};

// The detector of the generation: one Gaussian per class, keys without index,
// the seven flag names. Graph, thresholds, decisions, adaptation and in-place
// write-back (VadDet.Update.Write) are the current detector's.
class CSpeechNonSpeech : public ::CSpeechNonSpeech {
 public:
  // len: feature length (29); frameTime: frame period in seconds (0.01); file:
  // open parameter file, read here and kept for the write-back (not owned).
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file);
};

// Label list of the generation (15-character names and keyword, Zar and Kiel).
class CListOfLabel : public ::CListOfLabel {
 public:
  explicit CListOfLabel(const char* keyWord) : ::CListOfLabel(keyWord, kLabelGeneration) {}
  CListOfLabel(const char* keyWord, FILE* f) : ::CListOfLabel(keyWord, f, kLabelGeneration) {}
};

// Number of a flag in this generation's list (U 0, P 1, PUP 2, SUP 3, PUS 4,
// SUS 5, S 6); -1 for a flag the list lacks.
inline int flagNumber(ESpeechFlag flag) { return flagTo1996(flag); }

}  // namespace gen1996

#endif  // GEN1996_H
