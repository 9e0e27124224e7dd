// seeded_noise.h: the tests' seeded random numbers. A 32-bit linear
// congruential generator gives the same sequence for a seed on every host and
// with every standard library; on it stand the noise vectors and the runs of
// posterior rows the tests draw, and, for tests made with std::mt19937, its
// uniform floats.
#ifndef SEEDED_NOISE_H
#define SEEDED_NOISE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vadtest {

// One step of the generator: state = state * Mul + Add (mod 2^32).
struct LcgStep {
  uint32_t Mul, Add;
};
inline constexpr LcgStep kLcgNumericalRecipes = {1664525u, 1013904223u};
inline constexpr LcgStep kLcgAnsiC = {1103515245u, 12345u};

// The generator from seed; every draw steps it once. The low bits of such a
// generator repeat soon, so every draw is taken from the high ones.
class SeededNoise {
 public:
  explicit SeededNoise(uint32_t seed, LcgStep step = kLcgNumericalRecipes) : State(seed), Step(step) {}
  // The next state.
  uint32_t next() { return State = State * Step.Mul + Step.Add; }
  // The top k bits (1 <= k <= 32) of the next state: 0 .. 2^k - 1.
  uint32_t bits(int k) { return next() >> (32 - k); }
  // [0, 1) in steps of 2^-24, from the top 24 bits.
  float unit() { return float(next() >> 8) / float(1u << 24); }
  // [-1, 1) in steps of 2^-23, from the top 24 bits; exact in float, so the
  // same value as the sum done in double.
  float symmetric() { return float(next() >> 8) / float(1u << 23) - 1.0f; }
  // -amplitude .. amplitude (amplitude < 32768): the top 16 bits modulo 2 amplitude + 1.
  int within(int amplitude) { return int(bits(16) % unsigned(2 * amplitude + 1)) - amplitude; }

 private:
  uint32_t State;
  LcgStep Step;
};

// seed * 2654435761 + add (mod 2^32): a start state far from that of the next
// seed, for generators whose callers number their seeds 1, 2, 3.
inline uint32_t spreadSeed(uint32_t seed, uint32_t add = 12345u) { return seed * 2654435761u + add; }

// n draws of SeededNoise(seed).symmetric(): noise in [-1, 1).
std::vector<float> noise(size_t n, uint32_t seed);

// n floats of std::uniform_real_distribution<float>(lo, hi) over
// std::mt19937(seed), drawn in order. That distribution is the standard
// library's own, so these values hold for this library only.
std::vector<float> uniformFloats(size_t n, float lo, float hi, unsigned seed);

// Posterior rows in runs of one class. Each run draws its class (speech when
// unit() < 0.5) and its length, 1 + int(unit() * MaxRun) frames; each frame its
// speech posterior, SpeechLow + Spread * unit() in speech and Spread * unit() in
// silence, raised to MinSp, and the silence posterior 1 minus that.
struct PosteriorRuns {
  int MaxRun;
  float SpeechLow, Spread;
  float MinSp = 0.0f;
};
// Appends such rows drawn from SeededNoise(seed) to si and sp until sp holds n.
void appendPosteriorRuns(long n, uint32_t seed, const PosteriorRuns& shape, std::vector<float>* si,
                         std::vector<float>* sp);

}  // namespace vadtest

#endif  // SEEDED_NOISE_H
