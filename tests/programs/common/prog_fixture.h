// prog_fixture.h: what the unit tests of framedump and vadfit share: made-up
// signals handed out like a front-end, records of chosen values, a shuffled
// range for the percentiles, and a word list as a command line.
#ifndef PROG_FIXTURE_H
#define PROG_FIXTURE_H

#include <string>
#include <vector>

#include "feature.h"

namespace progtest {

// A signal of made-up records, handed out one by one like a front-end: the
// record handed out is a copy the caller may change until the next call.
struct FakeSignal {
  std::vector<sPreFeature> Recs;
  size_t Next = 0;
  long Delivered = 0;
  sPreFeature Cur{};
  sPreFeature* operator()() {
    if (Next >= Recs.size()) return nullptr;
    Cur = Recs[Next++];
    Delivered++;
    return &Cur;
  }
  long delivered() const { return Delivered; }
};

inline sPreFeature Rec(float energy, float sumLoud, float modLoud, float zc = 10.0f) {
  sPreFeature r{};
  r.TotalEnergy = energy;
  r.SumLoud = sumLoud;
  r.ModLoud = modLoud;
  r.ZCRate = zc;
  return r;
}

// The values 0 .. n - 1, each once, in a scrambled order (7919 is prime, so
// i * 7919 mod 10000 runs through every residue for n = 10000).
inline std::vector<float> ShuffledRange(int n) {
  std::vector<float> v;
  for (int i = 0; i < n; i++) v.push_back(float((i * 7919) % n));
  return v;
}

// Calls parse(argc, argv, a) on the program name followed by words.
template <class Args, class Parse>
int ParseWords(const char* program, const std::vector<std::string>& words, const Parse& parse, Args& a) {
  std::vector<const char*> argv{program};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse(int(argv.size()), argv.data(), a);
}

}  // namespace progtest

#endif  // PROG_FIXTURE_H
