// vecunit.h: which vector unit the library's kernels use. The kernels of every
// unit compute the same IEEE single-precision operations in the same order per
// value, so the unit changes the speed, never a result.
#ifndef VECUNIT_H
#define VECUNIT_H

// This header has pin() and pinned(): a benchmark built against an older
// library, whose kernels always ran the widest unit, tests for it.
#define VECUNIT_PINS 1

namespace vecunit {

// kScalar: the plain loops, the reference of every other unit.
enum { kScalar = -1, kFour = 0, kAVX2 = 1, kAVX512 = 2 };

// The widest unit the kernels may use: the widest the processor (and its
// operating system) offers among kAVX512, kAVX2 and kFour (four-lane vectors,
// every processor); always kScalar in a build with VAD_SCALAR_ONLY. A kernel
// with a rule of its own (lagsum.cpp) may run a narrower one where this
// processor runs that one faster.
int level();
// Lowers the unit, for tests and benchmarks that compare the units; never above
// what level() gave at the start of the process, never below kScalar.
void setLevel(int lvl);

// While pinned, every kernel runs the unit of level() wherever the sizes of the
// call allow, so that tests and benchmarks reach every variant; unpinned (the
// start of every process), a kernel with a rule runs the unit its rule names.
void pin(bool on);
bool pinned();

// Whether a 512-bit operation takes no longer than a 256-bit one here: true on
// AMD's Zen 5 and later; false elsewhere, as on Intel's cores, where a 512-bit
// float add waits 4 cycles against 2 for a 256-bit one (Sapphire Rapids) and a
// 512-bit divide or square root takes twice as long as a 256-bit one. The
// kernels' rules read it; it changes the speed, never a result.
bool fullRate512();

}  // namespace vecunit

#endif  // VECUNIT_H
