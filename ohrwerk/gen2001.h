// gen2001.h: the January-2001 library generation (vadone, ovlfit), built as
// thin forms of the current classes.
//
// What differs from the current library: the feature record ends after the 20
// bands (24 floats) and does not bound ModLoud below; the front-end is started
// by name only; the detector's flag settings list the names without INVALID
// ("U, P, ... S"), so a flag's number there is its current value minus one
// (flagTo2001 in vocsel_graph.h). Flags are still held as ESpeechFlag:
// positions, and so every comparison, are the same in both lists. The simple
// preprocessor (vadone) and the look-ahead one (ovlfit, COhrwerk in ohrw_zar.h)
// give the same record type.
#ifndef GEN2001_H
#define GEN2001_H

#include <cstdio>

#include "delta.h"
#include "featcalc.h"
#include "feature.h"
#include "lab_list.h"
#include "leanfront.h"
#include "vocsel_gmm.h"
#include "vocsel_graph.h"

namespace gen2001 {

// The parts of the generation's record (kGen2001, generations.h).
// 20 bands at 1, 2, .. 20 Bark, ModLoud = bands 1..13 minus 17..19 (may be
// negative), no further values: 24 values, all read by the detectors.
extern const SPreFeatureForm& kPreFeatureForm;
// Flag list "U, P, PUP, OUP, SUP, PUO, OUO, SUO, O, PUS, OUS, SUS, S" for the
// detector's Use settings, mixtures keyed by component index.
extern const SVocSelGeneration& kVocSelGeneration;
// Label lists of the overlap trainer: XML Sync lines are those holding
// "Sync time=", everything else as the current library.
extern const SLabelGeneration& kLabelGeneration;

enum { kPreSpecLen = 20, kVadDetFeatureLen = 24 };

// One 10 ms frame of the generation.
struct sPreFeature {
  float TotalEnergy;  // 10 log10(summed power spectrum) + 90, at least 0 (dB)
  float ZCRate;       // zero crossings of the frame's window (count)
  float SumLoud;      // sum of the band loudnesses
  float ModLoud;      // loudness of bands 1..13 minus that of bands 17..19 (not floored)
  float Spec[kPreSpecLen];  // normalised band loudness (they sum to 1)
};
static_assert(sizeof(sPreFeature) == kVadDetFeatureLen * sizeof(float), "sPreFeature must be 24 packed floats");

// First or second differences of sPreFeature: the record's own layout.
using sDeltaFeature = sPreFeature;
using sNormFeature = ::sNormFeature;
using sFeature = sFeatureOf<sPreFeature, sDeltaFeature>;
// One frame of the look-ahead ring of the generation (COhrwerk, ohrw_zar.h).
using sFeatBufEntry = sFeatBufEntryOf<sFeature>;

// The simple preprocessor of the generation: same settings and chain as the
// current one, 24-value records.
class CLeanFront : public CLeanFrontCore {
 public:
  // cfg: the parameter file (Ohrwerk.Device, Ohrwerk.SampleShift,
  // Ohrwerk.Preemphase; read here, not kept). Not started.
  explicit CLeanFront(FILE* cfg);
  ~CLeanFront();

  // Starts on file name from its first sample (this generation knows no start
  // skew). 0; -1 as CLeanFrontCore::startOhrwerk.
  int startOhrwerk(const char* name) { return CLeanFrontCore::startOhrwerk(name, 0); }
  // The next frame's record, or NULL at the end of the data (and after it). The
  // record is owned by the object and overwritten by the next frame; the caller
  // may change it in place until its next call.
  sPreFeature* getNextPre();
  // The record as it stands (the last frame computed).
  sPreFeature* getPre() { return prefp; }
  // Values the detectors read from the record's start: 24.
  unsigned getVadDetFeatureLen() const { return getPreFeatureCore().getVadDetFeatureLen(); }

 private:
  sPreFeature* prefp;
};

// The mixture detector of the generation: the current detector reading its
// flag settings by the names of this generation. Everything else (keys,
// defaults, graph, decisions, adaptation, model files) is the current one's.
class CSpeechNonSpeech : public ::CSpeechNonSpeech {
 public:
  // len: feature length (24); frameTime: frame period in seconds (0.01); file:
  // open model parameter file, read here and kept for the write-back at
  // destruction (not owned). Failures as the current detector's three-argument
  // constructor.
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file);
};

// Number of a flag in this generation's list (U 0, P 1, PUS 9, S 12); -1 for INVALID.
inline int flagNumber(ESpeechFlag flag) { return flagTo2001(flag); }

}  // namespace gen2001

#endif  // GEN2001_H
