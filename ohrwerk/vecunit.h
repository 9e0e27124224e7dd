// vecunit.h: which vector unit the library's kernels use. The kernels of every
// unit compute the same IEEE single-precision operations in the same order per
// value, so the unit changes the speed, never a result.
#ifndef VECUNIT_H
#define VECUNIT_H

namespace vecunit {

enum { kFour = 0, kAVX2 = 1, kAVX512 = 2 };

// The unit in use: the widest the processor (and its operating system) offers
// among kAVX512, kAVX2 and kFour (four-lane vectors, every processor).
int level();
// Lowers the unit, for tests that compare the units; never above what the
// processor offers, never below kFour.
void setLevel(int lvl);

}  // namespace vecunit

#endif  // VECUNIT_H
