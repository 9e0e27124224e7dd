// The per-lag sums and ratios of vadscan's correlation search (768-sample
// windows) on each vector unit, chosen explicitly: the first argument is the
// unit (vecunit levels: -1 plain loops, 0 four lanes, 1 AVX2, 2 AVX-512,
// skipped above what the processor offers; 3 the unit each kernel picks
// itself, as a run gets it), the second the lags either way, S (2S lags): 100
// is vadscan's default, 20 and 50 give lag counts that are no multiple of the
// vector width, 8 fills one 16-lane vector, 12 to 24 (24 to 48 lags) lie
// around the lag count below which some processors run the sums faster on
// AVX2, 130 needs two passes of the widest unit.
//   bench_lagsum --benchmark_filter='CrossSums/2/'   every lag count on AVX-512
// BM_ClockMul times a chain of dependent 64-bit integer multiplies, 3 cycles
// each on every x86 core since 2006 (no core can shorten a multiply by an
// unknown value), and BM_ClockMulXor one of multiplies and xors, 4 cycles a
// pair: their "GHz" counters are the clock the other times are in (cycles =
// time x GHz) where no cycle counter can be read, and agree where neither chain
// is shortened (bench/kernels-compare.sh prints both). A chain of adds of a
// constant is no clock: Intel's newer cores run it faster than one a cycle.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lagsum.h"
#include "vecunit.h"

namespace {

const int kWinLen = 768;

struct SWindows {
  std::vector<float> X, Rev, Out, Cross, Energy;
  explicit SWindows(int shift) : X(kWinLen), Rev(kWinLen), Out(size_t(2 * shift)), Cross(Out), Energy(Out) {
    std::mt19937 gen(4);
    std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
    for (float& v : X) v = d(gen);
    for (float& v : Rev) v = d(gen);
    lagsum::crossSums(X.data(), Rev.data(), kWinLen, shift, Cross.data());
    lagsum::energySums(Rev.data(), kWinLen, shift, Energy.data());
  }
};

// Range 0 for the unit each kernel picks itself.
const int kDispatch = vecunit::kAVX512 + 1;

// Sets the unit of range 0, pinned (kDispatch: unpinned, up to the widest); false
// (the benchmark skipped) above what the processor has. Built against a library
// without pinning, whose kernels always ran the widest unit they had, setLevel
// alone does both.
bool useUnit(benchmark::State& state) {
  const int want = int(state.range(0));
#if defined(VECUNIT_PINS)
  vecunit::pin(want != kDispatch);
#endif
  vecunit::setLevel(want);
  if (want != kDispatch && vecunit::level() != want) {
    state.SkipWithError("vector unit not available");
    return false;
  }
  return true;
}

// The library as a run finds it: unpinned, at the widest unit.
void restoreUnit() {
#if defined(VECUNIT_PINS)
  vecunit::pin(false);
#endif
  vecunit::setLevel(vecunit::kAVX512);
}

const std::vector<int64_t> kUnits = benchmark::CreateDenseRange(vecunit::kScalar, kDispatch, 1);
const std::vector<int64_t> kShifts = {8, 12, 16, 20, 24, 50, 100, 130};

void BM_CrossSums(benchmark::State& state) {
  if (!useUnit(state)) return;
  const int shift = int(state.range(1));
  SWindows w(shift);
  for (auto _ : state) {
    lagsum::crossSums(w.X.data(), w.Rev.data(), kWinLen, shift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  restoreUnit();
}
BENCHMARK(BM_CrossSums)->ArgsProduct({kUnits, kShifts});

void BM_EnergySums(benchmark::State& state) {
  if (!useUnit(state)) return;
  const int shift = int(state.range(1));
  SWindows w(shift);
  for (auto _ : state) {
    lagsum::energySums(w.Rev.data(), kWinLen, shift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  restoreUnit();
}
BENCHMARK(BM_EnergySums)->ArgsProduct({kUnits, kShifts});

void BM_NormRatios(benchmark::State& state) {
  if (!useUnit(state)) return;
  const int shift = int(state.range(1));
  SWindows w(shift);
  const float ex = 1.0e9f;
  for (auto _ : state) {
    lagsum::normRatios(w.Cross.data(), ex, w.Energy.data(), 2 * shift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  restoreUnit();
}
BENCHMARK(BM_NormRatios)->ArgsProduct({kUnits, kShifts});

// Sets the counter "GHz" of a chain benchmark: the clock at which its rounds of
// cycles cycles each took their time.
void setClock(benchmark::State& state, double cycles) {
  state.counters["GHz"] = benchmark::Counter(cycles * 1e-9 * double(state.iterations()), benchmark::Counter::kIsRate);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define CLOCK_10(s) s s s s s s s s s s
#define CLOCK_100(s) CLOCK_10(CLOCK_10(s))
#define CLOCK_PAIR "imul %1, %0\n\txor %1, %0\n\t"
#define CLOCK_CHAIN 1
#else
#define CLOCK_CHAIN 0
#endif

// 1000 dependent multiplies a round, 3 cycles each. The factor 3 never lets the
// chain settle to 0 or 1 (not that a multiply's time depends on its values).
void BM_ClockMul(benchmark::State& state) {
#if CLOCK_CHAIN
  long a = 1;
  const long m = 3;
  for (auto _ : state) __asm__ volatile(CLOCK_10(CLOCK_100("imul %1, %0\n\t")) : "+r"(a) : "r"(m));
  benchmark::DoNotOptimize(a);
  setClock(state, 3000.0);
#else
  state.SkipWithError("no x86 multiply chain on this processor");
#endif
}
BENCHMARK(BM_ClockMul);

// 500 dependent pairs of a multiply and an xor a round, 3 + 1 cycles a pair.
void BM_ClockMulXor(benchmark::State& state) {
#if CLOCK_CHAIN
  long a = 1;
  const long m = 3;
  for (auto _ : state) {
    __asm__ volatile(CLOCK_100(CLOCK_PAIR) CLOCK_100(CLOCK_PAIR) CLOCK_100(CLOCK_PAIR) CLOCK_100(CLOCK_PAIR)
                         CLOCK_100(CLOCK_PAIR)
                     : "+r"(a)
                     : "r"(m));
  }
  benchmark::DoNotOptimize(a);
  setClock(state, 2000.0);
#else
  state.SkipWithError("no x86 multiply chain on this processor");
#endif
}
BENCHMARK(BM_ClockMulXor);

#undef CLOCK_10
#undef CLOCK_100
#undef CLOCK_PAIR
#undef CLOCK_CHAIN

}  // namespace
