// The per-lag sums of vadscan's correlation search (768-sample windows, 100
// lags either way) on each vector unit the processor offers.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lagsum.h"
#include "vecunit.h"

namespace {

const int kWinLen = 768, kShift = 100;

struct SWindows {
  std::vector<float> X, Rev, Out;
  SWindows() : X(kWinLen), Rev(kWinLen), Out(2 * kShift) {
    std::mt19937 gen(4);
    std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
    for (float& v : X) v = d(gen);
    for (float& v : Rev) v = d(gen);
  }
};

// Range 0: the unit (vecunit levels); skipped above what the processor has.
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
  SWindows w;
  for (auto _ : state) {
    lagsum::crossSums(w.X.data(), w.Rev.data(), kWinLen, kShift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  vecunit::setLevel(vecunit::kAVX512);
}
BENCHMARK(BM_CrossSums)->DenseRange(vecunit::kScalar, vecunit::kAVX512);

void BM_EnergySums(benchmark::State& state) {
  if (!useUnit(state)) return;
  SWindows w;
  for (auto _ : state) {
    lagsum::energySums(w.Rev.data(), kWinLen, kShift, w.Out.data());
    benchmark::DoNotOptimize(w.Out[7]);
  }
  vecunit::setLevel(vecunit::kAVX512);
}
BENCHMARK(BM_EnergySums)->DenseRange(vecunit::kScalar, vecunit::kAVX512);

}  // namespace
