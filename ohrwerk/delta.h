// delta.h: the look-ahead ring entry and the delta / delta-delta features
// computed over the two frames before and the two after an entry.
//
// Module name in diagnostics: "featcalc".
#ifndef DELTA_H
#define DELTA_H

#include "feature.h"
#include "vocsel.h"

// One frame of the look-ahead preprocessor's ring. The ring (its size, the
// links and their filling) belongs to the preprocessor; the links never change
// once set.
struct sFeatBufEntry {
  sFeature Vec;        // Pre, Delta, DDelta, Norm, DNorm, DDNorm of the frame
  ESpeechFlag Flag;    // detector decision, later the run flag of an undecided run
  double ProbSp;       // detector's normalised speech likelihood (-1.0 for the end fill)
  double ProbSi;       // detector's normalised silence likelihood (-1.0 for the end fill)
  long Num;            // frame number: 0 for the signal's first frame, <0 for copies before it
  short NrUndef;       // length of the undecided run the entry belongs to (frames)
  short InUndef;       // position in that run, 0 for its first entry
  sFeatBufEntry* Next;       // the following entry
  sFeatBufEntry* Last;       // the preceding entry
  sFeatBufEntry* DeltaForw;  // the entry two ahead
  sFeatBufEntry* DeltaBack;  // the entry two behind
};

// Weights of the neighbours at offsets -2, -1, +1, +2 (offset times 0.5).
inline constexpr float kDeltaWeights[4] = {-1.0f, -0.5f, 0.5f, 1.0f};

// The difference kernel on float vectors: out[i] = 0, then += w * in[i] for the
// neighbours m2, m1, p1, p2 (offsets -2, -1, +1, +2) in this order, each product
// and sum in float; i from 0 to n-1. out may not alias an input.
void deltaCombine(const float* m2, const float* m1, const float* p1, const float* p2,
                  unsigned n, float* out);

class CDeltaFeature {
 public:
  // PreSpecLen, DeltaSpecLen: bands differenced (20 in the current library).
  // Unequal lengths end the process (FATAL featcalc 438); so does a length
  // above the record's kPreSpecLen bands (FATAL featcalc 439), which would
  // write past the record.
  CDeltaFeature(unsigned PreSpecLen, unsigned DeltaSpecLen);

  // Fills e->Vec.Delta (the four scalars and bands 0..DeltaSpecLen-1) from the
  // Pre records and e->Vec.DNorm from the Norm records of the entries two and
  // one behind and one and two ahead (reached from e->DeltaBack along Next).
  // The two further values are not differenced and stay as they are.
  void calcDelta(sFeatBufEntry* e) const;
  // The same one level up: DDelta from the neighbours' Delta, DDNorm from their
  // DNorm, which must already be computed.
  void calcDDelta(sFeatBufEntry* e) const;

  unsigned getDeltaSpecLen() const { return DeltaSpecLen; }

 private:
  unsigned DeltaSpecLen;
  unsigned PreSpecLen;
};

#endif  // DELTA_H
