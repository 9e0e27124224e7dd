// The two per-frame kernels of the analysis outside the transform: the
// separation of two power spectra from one complex FFT (256 points) and the
// hysteresis zero-crossing count of a 256-sample window.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "hamming.h"
#include "ripp.h"

namespace {

void BM_UnfoldPowerSpec(benchmark::State& state) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> val(-1000.0f, 1000.0f);
  std::vector<float> re0(256), im0(256);
  for (unsigned k = 0; k < 256; ++k) re0[k] = val(gen), im0[k] = val(gen);
  std::vector<float> re(re0), im(im0);
  for (auto _ : state) {
    re = re0;
    im = im0;
    ripp::unfoldPowerSpec(re.data(), im.data(), 256);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_UnfoldPowerSpec);

void BM_CountZeroCrossings(benchmark::State& state) {
  // Speech-like: a slow wave with noise around the dead band.
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  std::vector<float> x(256);
  for (unsigned i = 0; i < 256; ++i) x[i] = (i % 40 < 20 ? 0.3f : -0.3f) + noise(gen);
  for (auto _ : state) benchmark::DoNotOptimize(hamming::countZC(x.data(), 256));
}
BENCHMARK(BM_CountZeroCrossings);

}  // namespace
