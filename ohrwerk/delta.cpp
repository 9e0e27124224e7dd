// delta: first and second differences of a frame's features over the look-ahead ring.
#include "delta.h"

#include "dbg_mess.h"
#include "featcalc.h"

static const char* const kModule = "featcalc";

// For values 1, 2, 4, 5 at offsets -2, -1, +1, +2, the result is -1 - 1 + 2 + 5 = 5.
void deltaCombine(const float* m2, const float* m1, const float* p1, const float* p2,
                  unsigned n, float* out) {
  for (unsigned i = 0; i < n; ++i) {
    float v = 0.0f;
    v += kDeltaWeights[0] * m2[i];
    v += kDeltaWeights[1] * m1[i];
    v += kDeltaWeights[2] * p1[i];
    v += kDeltaWeights[3] * p2[i];
    out[i] = v;
  }
}

CDeltaFeature::CDeltaFeature(unsigned preSpecLen, unsigned deltaSpecLen, unsigned recordBands)
    : DeltaSpecLen(deltaSpecLen), PreSpecLen(preSpecLen) {
  if (PreSpecLen != DeltaSpecLen) DbgFatal(kModule, 438, "'CDeltaFeature' spec.length != deltaspec.length");
  // This check follows the equality check, so the single length that passes both fits in records
  // of recordBands bands.
  if (DeltaSpecLen > recordBands)
    DbgFatal(kModule, 439, "'CDeltaFeature' deltaspec.length > bands of the feature record");
}

void CDeltaFeature::calcDelta(sFeatBufEntry* e) const { calcDeltaOf(e); }

// The neighbours' Delta and DNorm are read here, so calcDelta must already have run on all four of
// them.
void CDeltaFeature::calcDDelta(sFeatBufEntry* e) const { calcDDeltaOf(e); }
