// delta: first and second differences of a frame's features over the look-ahead ring.
#include "delta.h"

#include "dbg_mess.h"
#include "featcalc.h"

static const char* const kModule = "featcalc";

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

CDeltaFeature::CDeltaFeature(unsigned preSpecLen, unsigned deltaSpecLen)
    : DeltaSpecLen(deltaSpecLen), PreSpecLen(preSpecLen) {
  if (PreSpecLen != DeltaSpecLen) DbgFatal(kModule, 438, "'CDeltaFeature' spec.length != deltaspec.length");
  if (DeltaSpecLen > kPreSpecLen)
    DbgFatal(kModule, 439, "'CDeltaFeature' deltaspec.length > bands of the feature record");
}

namespace {

// The four neighbours of e at offsets -2, -1, +1, +2, walked from DeltaBack along Next.
struct SNeighbours {
  const sFeatBufEntry* At[4];
};

SNeighbours neighbours(const sFeatBufEntry* e) {
  SNeighbours n;
  const sFeatBufEntry* p = e->DeltaBack;
  n.At[0] = p;
  p = p->Next;
  n.At[1] = p;
  p = p->Next->Next;  // skips offset 0
  n.At[2] = p;
  n.At[3] = p->Next;
  return n;
}

// The record's scalars and bands as one float vector from its start.
const float* vec(const sDeltaFeature& d) { return &d.TotalEnergy; }
const float* vec(const sPreFeature& d) { return &d.TotalEnergy; }
const float* vec(const sNormFeature& d) { return &d.TotalEnergy; }

}  // namespace

void CDeltaFeature::calcDelta(sFeatBufEntry* e) const {
  const SNeighbours n = neighbours(e);
  const unsigned len = kFeatSpec + DeltaSpecLen;
  deltaCombine(vec(n.At[0]->Vec.Pre), vec(n.At[1]->Vec.Pre), vec(n.At[2]->Vec.Pre),
               vec(n.At[3]->Vec.Pre), len, &e->Vec.Delta.TotalEnergy);
  deltaCombine(vec(n.At[0]->Vec.Norm), vec(n.At[1]->Vec.Norm), vec(n.At[2]->Vec.Norm),
               vec(n.At[3]->Vec.Norm), 4, &e->Vec.DNorm.TotalEnergy);
}

void CDeltaFeature::calcDDelta(sFeatBufEntry* e) const {
  const SNeighbours n = neighbours(e);
  const unsigned len = kFeatSpec + DeltaSpecLen;
  deltaCombine(vec(n.At[0]->Vec.Delta), vec(n.At[1]->Vec.Delta), vec(n.At[2]->Vec.Delta),
               vec(n.At[3]->Vec.Delta), len, &e->Vec.DDelta.TotalEnergy);
  deltaCombine(vec(n.At[0]->Vec.DNorm), vec(n.At[1]->Vec.DNorm), vec(n.At[2]->Vec.DNorm),
               vec(n.At[3]->Vec.DNorm), 4, &e->Vec.DDNorm.TotalEnergy);
}
