// One frame of the duration graphs the detectors step: the two-class graph of
// the default minimum times (0.2 s each, 82 states) and of a longer pair, and
// the three-class overlap graph, on densities drawn once per run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vocsel_graph.h"
#include "vocsel_ovl.h"

namespace {

const SGraphFatal kBenchFatal = {"CSpeechNonSpeechANN", 1255, 1302, 1306};

// Densities cycle through a table so each frame sees new values without the
// generator in the timed loop.
struct SDensities {
  std::vector<float> V;
  size_t At = 0;
  SDensities() : V(4096) {
    std::mt19937 gen(16);
    std::uniform_real_distribution<float> d(-8.0f, 0.5f);
    for (float& v : V) v = d(gen);
  }
  float next() {
    At = (At + 1) & (V.size() - 1);
    return V[At];
  }
};

// Range 0 and 1: the minimum speech and silence times in frames.
template <bool kFromLowest>
void twoClass(benchmark::State& state) {
  float logSp = 0.0f, logSi = 0.0f;
  CDurationGraph g;
  g.buildTwoClass(float(state.range(0)), float(state.range(1)), 1.0, &logSp, &logSi, kBenchFatal);
  g.reset();
  SDensities d;
  for (auto _ : state) {
    logSp = d.next();
    logSi = d.next();
    benchmark::DoNotOptimize(kFromLowest ? g.stepFromLowest() : g.step());
  }
}

void BM_TwoClassStepFromLowest(benchmark::State& state) { twoClass<true>(state); }
BENCHMARK(BM_TwoClassStepFromLowest)->Args({20, 20})->Args({30, 50});

void BM_TwoClassStep(benchmark::State& state) { twoClass<false>(state); }
BENCHMARK(BM_TwoClassStep)->Args({20, 20});

void BM_ThreeClassStep(benchmark::State& state) {
  float logSp = 0.0f, logSi = 0.0f, logOv = 0.0f;
  CDurationGraph g;
  SOverlapCounts c = calcOverlapCounts(0.2f, 0.2f, 0.1f, 0.01);
  buildThreeClassGraph(g, c, &logSp, &logSi, &logOv, kBenchFatal);
  g.reset();
  SDensities d;
  for (auto _ : state) {
    logSp = d.next();
    logSi = d.next();
    logOv = d.next();
    benchmark::DoNotOptimize(g.step());
  }
}
BENCHMARK(BM_ThreeClassStep);

}  // namespace
