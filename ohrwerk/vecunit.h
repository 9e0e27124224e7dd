// vecunit.h: which vector unit the library's kernels use. The kernels of every
// unit compute the same IEEE single-precision operations in the same order per
// value, so the unit changes the speed, never a result.
#ifndef VECUNIT_H
#define VECUNIT_H

namespace vecunit {

// kScalar: the plain loops, the reference of every other unit.
enum { kScalar = -1, kFour = 0, kAVX2 = 1, kAVX512 = 2 };

// The unit in use: the widest the processor (and its operating system) offers
// among kAVX512, kAVX2 and kFour (four-lane vectors, every processor); always
// kScalar in a build with VAD_SCALAR_ONLY.
int level();
// Lowers the unit, for tests and benchmarks that compare the units; never above
// what level() gave at the start of the process, never below kScalar.
void setLevel(int lvl);

}  // namespace vecunit

#endif  // VECUNIT_H
