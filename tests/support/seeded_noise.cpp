/*
 * Fills vectors from seeded generators. noise and appendPosteriorRuns each step one SeededNoise
 * made from the seed, so a seed always yields the same values. uniformFloats depends on
 * std::mt19937 and the standard library's distribution.
 */
#include "seeded_noise.h"

#include <random>

namespace vadtest {

std::vector<float> noise(size_t n, uint32_t seed) {
  SeededNoise rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = rng.symmetric();
  return v;
}

std::vector<float> uniformFloats(size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& f : v) f = d(gen);
  return v;
}

void appendPosteriorRuns(long n, uint32_t seed, const PosteriorRuns& shape, std::vector<float>* si,
                         std::vector<float>* sp) {
  SeededNoise rng(seed);
  // If sp already holds n rows, nothing is appended; si grows alongside sp but its own size is not
  // checked.
  while (long(sp->size()) < n) {
    const bool speech = rng.unit() < 0.5f;
    // Because unit() is below 1, len ranges from 1 to MaxRun, e.g. MaxRun 7 and a draw of 0.99
    // give 1 + 6 = 7.
    const int len = 1 + int(rng.unit() * float(shape.MaxRun));
    for (int i = 0; i < len && long(sp->size()) < n; ++i) {
      const float v = speech ? shape.SpeechLow + shape.Spread * rng.unit() : shape.Spread * rng.unit();
      sp->push_back(v < shape.MinSp ? shape.MinSp : v);
      si->push_back(1.0f - sp->back());
    }
  }
}

}  // namespace vadtest
