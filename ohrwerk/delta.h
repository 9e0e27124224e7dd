// delta.h: the look-ahead ring entry and the delta / delta-delta features
// computed over the two frames before and the two after an entry.
//
// Module name in diagnostics: "featcalc".
#ifndef DELTA_H
#define DELTA_H

#include "featcalc.h"
#include "feature.h"
#include "vocsel_graph.h"

// One frame of the look-ahead preprocessor's ring. The ring (its size, the
// links and their filling) belongs to the preprocessor; the links never change
// once set.
template <class TFeature>
struct sFeatBufEntryOf {
  TFeature Vec;        // Pre, Delta, DDelta, Norm, DNorm, DDNorm of the frame
  ESpeechFlag Flag;    // detector decision, later the run flag of an undecided run
  double ProbSp;       // detector's normalised speech likelihood (-1.0 for the end fill)
  double ProbSi;       // detector's normalised silence likelihood (-1.0 for the end fill)
  long Num;            // frame number: 0 for the signal's first frame, <0 for copies before it
  short NrUndef;       // length of the undecided run the entry belongs to (frames)
  short InUndef;       // position in that run, 0 for its first entry
  sFeatBufEntryOf* Next;       // the following entry
  sFeatBufEntryOf* Last;       // the preceding entry
  sFeatBufEntryOf* DeltaForw;  // the entry two ahead
  sFeatBufEntryOf* DeltaBack;  // the entry two behind
};
using sFeatBufEntry = sFeatBufEntryOf<sFeature>;

// Weights of the neighbours at offsets -2, -1, +1, +2 (offset times 0.5).
inline constexpr float kDeltaWeights[4] = {-1.0f, -0.5f, 0.5f, 1.0f};

// The difference kernel on float vectors: out[i] = 0, then += w * in[i] for the
// neighbours m2, m1, p1, p2 (offsets -2, -1, +1, +2) in this order, each product
// and sum in float; i from 0 to n-1. out may not alias an input.
void deltaCombine(const float* m2, const float* m1, const float* p1, const float* p2,
                  unsigned n, float* out);

class CDeltaFeature {
 public:
  // PreSpecLen, DeltaSpecLen: bands differenced (20 in the current library,
  // 25 in the 1996 one). recordBands: bands the entries' records hold
  // (kPreSpecLen for sFeatBufEntry, 25 for the 1996 entry). Unequal lengths
  // end the process (FATAL featcalc 438); so does a length above recordBands
  // (FATAL featcalc 439), which would write past the record.
  CDeltaFeature(unsigned PreSpecLen, unsigned DeltaSpecLen, unsigned recordBands = kPreSpecLen);

  // Fills e->Vec.Delta (the four scalars and bands 0..DeltaSpecLen-1) from the
  // Pre records and e->Vec.DNorm from the Norm records of the entries two and
  // one behind and one and two ahead (reached from e->DeltaBack along Next).
  // The two further values are not differenced and stay as they are.
  void calcDelta(sFeatBufEntry* e) const;
  // The same one level up: DDelta from the neighbours' Delta, DDNorm from their
  // DNorm, which must already be computed.
  void calcDDelta(sFeatBufEntry* e) const;
  // The same on a ring of another generation's entries (the same fields and
  // links, records of its own length); the bands differenced never exceed
  // those of TEntry's records.
  template <class TEntry>
  void calcDeltaOf(TEntry* e) const;
  template <class TEntry>
  void calcDDeltaOf(TEntry* e) const;

  unsigned getDeltaSpecLen() const { return DeltaSpecLen; }

 private:
  unsigned DeltaSpecLen;
  unsigned PreSpecLen;
};

// The four neighbours of e at offsets -2, -1, +1, +2, walked from DeltaBack
// along Next.
template <class TEntry>
inline void deltaNeighbours(const TEntry* e, const TEntry* at[4]) {
  const TEntry* p = e->DeltaBack;
  at[0] = p;
  p = p->Next;
  at[1] = p;
  p = p->Next->Next;  // skips offset 0
  at[2] = p;
  at[3] = p->Next;
}

template <class TEntry>
void CDeltaFeature::calcDeltaOf(TEntry* e) const {
  const TEntry* n[4];
  deltaNeighbours(e, n);
  const unsigned cap = unsigned(sizeof(e->Vec.Pre.Spec) / sizeof(float));
  const unsigned len = kFeatSpec + (DeltaSpecLen < cap ? DeltaSpecLen : cap);
  auto pre = [&n](int i) { return CConstPreRecordView(n[i]->Vec.Pre).values(); };
  deltaCombine(pre(0), pre(1), pre(2), pre(3), len, CPreRecordView(e->Vec.Delta).values());
  deltaCombine(&n[0]->Vec.Norm.TotalEnergy, &n[1]->Vec.Norm.TotalEnergy, &n[2]->Vec.Norm.TotalEnergy,
               &n[3]->Vec.Norm.TotalEnergy, 4, &e->Vec.DNorm.TotalEnergy);
}

template <class TEntry>
void CDeltaFeature::calcDDeltaOf(TEntry* e) const {
  const TEntry* n[4];
  deltaNeighbours(e, n);
  const unsigned cap = unsigned(sizeof(e->Vec.Delta.Spec) / sizeof(float));
  const unsigned len = kFeatSpec + (DeltaSpecLen < cap ? DeltaSpecLen : cap);
  auto delta = [&n](int i) { return CConstPreRecordView(n[i]->Vec.Delta).values(); };
  deltaCombine(delta(0), delta(1), delta(2), delta(3), len, CPreRecordView(e->Vec.DDelta).values());
  deltaCombine(&n[0]->Vec.DNorm.TotalEnergy, &n[1]->Vec.DNorm.TotalEnergy, &n[2]->Vec.DNorm.TotalEnergy,
               &n[3]->Vec.DNorm.TotalEnergy, 4, &e->Vec.DDNorm.TotalEnergy);
}

#endif  // DELTA_H
