// The per-lag sums of vadscan's correlation search (768-sample windows, 100
// lags either way) on each vector unit the processor offers, and of shorter lag
// ranges whose lag count is no multiple of the vector width (20 and 50 lags
// either way: 40 and 100 lags).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lagsum.h"
#include "vecunit.h"

namespace {

const int kWinLen = 768;

struct SWindows {
  std::vector<float> X, Rev, Out;
  explicit SWindows(int shift) : X(kWinLen), Rev(kWinLen), Out(size_t(2 * shift)) {
    std::mt19937 gen(4);
    std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
    for (float& v : X) v = d(gen);
    for (float& v : Rev) v = d(gen);
  }
};

// Range 0: the unit (vecunit levels); skipped above what the processor has.
// Range 1: the lags either way.
bool useUnit(benchmark::State& state) {
  const int want = int(state.range(0));
  vecunit::setLevel(want);
  if (vecunit::level() != want) {
    state.SkipWithError("vector unit not available");
    return false;
  }
  return true;
}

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
BENCHMARK(BM_CrossSums)
    ->ArgsProduct({benchmark::CreateDenseRange(vecunit::kScalar, vecunit::kAVX512, 1), {20, 50, 100}});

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
BENCHMARK(BM_EnergySums)
    ->ArgsProduct({benchmark::CreateDenseRange(vecunit::kScalar, vecunit::kAVX512, 1), {20, 50, 100}});

}  // namespace
