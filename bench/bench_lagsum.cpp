// The per-lag sums and ratios of vadscan's correlation search (768-sample
// windows) on each vector unit, chosen explicitly: the first argument is the
// unit (vecunit levels: -1 plain loops, 0 four lanes, 1 AVX2, 2 AVX-512;
// skipped above what the processor offers), the second the lags either way, S
// (2S lags): 100 is vadscan's default, 20 and 50 give lag counts that are no
// multiple of the vector width, 8 fills one 16-lane vector and 130 needs two
// passes of the widest unit.
//   bench_lagsum --benchmark_filter='CrossSums/2/'   every lag count on AVX-512
// BM_DependentAdds times a chain of integer adds, one a cycle: its "GHz"
// counter is the clock the other times are in (cycles = time x GHz), where no
// cycle counter can be read (bench/kernels-compare.sh prints them).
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

// Sets the unit of range 0; false (the benchmark skipped) above what the
// processor has.
bool useUnit(benchmark::State& state) {
  const int want = int(state.range(0));
  vecunit::setLevel(want);
  if (vecunit::level() != want) {
    state.SkipWithError("vector unit not available");
    return false;
  }
  return true;
}

const std::vector<int64_t> kUnits = benchmark::CreateDenseRange(vecunit::kScalar, vecunit::kAVX512, 1);
const std::vector<int64_t> kShifts = {8, 20, 50, 100, 130};

void BM_CrossSums(benchmark::State& state) {
  if (!useUnit(state)) return;
  const int shift = int(state.range(1));
  SWindows w(shift);
  for (auto _ : state) {
    lagsum::crossSums(w.X.data(), w.Rev.data(), kWinLen, shift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  vecunit::setLevel(vecunit::kAVX512);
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
  vecunit::setLevel(vecunit::kAVX512);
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
  vecunit::setLevel(vecunit::kAVX512);
}
BENCHMARK(BM_NormRatios)->ArgsProduct({kUnits, kShifts});

// 1000 dependent adds a round: one cycle each on every x86 core.
void BM_DependentAdds(benchmark::State& state) {
#if defined(__GNUC__) && defined(__x86_64__)
  long a = 0;
  for (auto _ : state) {
#define VK_ADD10                                                           \
  "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t" \
  "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
#define VK_ADD100 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10 VK_ADD10
    __asm__ volatile(VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100 VK_ADD100
                     : "+r"(a));
#undef VK_ADD100
#undef VK_ADD10
  }
  benchmark::DoNotOptimize(a);
  state.counters["GHz"] = benchmark::Counter(1000.0 * 1e-9 * double(state.iterations()), benchmark::Counter::kIsRate);
#else
  state.SkipWithError("no x86 add chain on this processor");
#endif
}
BENCHMARK(BM_DependentAdds);

}  // namespace
