// Every vector kernel of the library, run at every unit the host offers, gives
// the bits of its plain loop (the unit kScalar): random inputs of several sizes,
// the lengths chosen so that every vector width leaves a tail. Each unit is
// pinned, so that a kernel with a rule of its own runs it too; the unit each
// kernel picks unpinned, as a program runs it, is one more.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "featcalc.h"
#include "fft.h"
#include "framer.h"
#include "hamming.h"
#include "lagsum.h"
#include "ripp.h"
#include "seeded_noise.h"
#include "siginput.h"
#include "vec_kernels.h"
#include "vecunit.h"

namespace {

// The bytes a kernel produced, compared unit against unit.
typedef std::vector<unsigned char> Bits;

template <class T>
void append(Bits& out, const T* p, size_t n) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  out.insert(out.end(), b, b + n * sizeof(T));
}
template <class T>
void append(Bits& out, const std::vector<T>& v) {
  append(out, v.data(), v.size());
}
template <class T>
void appendValue(Bits& out, const T& v) {
  append(out, &v, 1);
}

// kScalar and every unit above it up to the widest this host (and build) offers.
std::vector<int> hostUnits() {
  vecunit::setLevel(vecunit::kAVX512);
  const int top = vecunit::level();
  std::vector<int> units;
  for (int u = vecunit::kScalar; u <= top; ++u) units.push_back(u);
  return units;
}

const char* unitName(int u) {
  switch (u) {
    case vecunit::kScalar: return "scalar";
    case vecunit::kFour: return "four lanes";
    case vecunit::kAVX2: return "AVX2";
    case vecunit::kAVX512: return "AVX-512";
    default: return "?";
  }
}

// The library as a program finds it: unpinned, at the widest unit.
void restoreUnits() {
  vecunit::pin(false);
  vecunit::setLevel(vecunit::kAVX512);
}

// Runs the kernel call at kScalar, at every other unit of the host (pinned) and
// at the units the kernels pick unpinned; each run must leave the same bytes.
// what names the case in a failure.
void expectSameBitsAtEveryUnit(const std::string& what, const std::function<Bits()>& run) {
  const std::vector<int> units = hostUnits();
  vecunit::pin(true);
  vecunit::setLevel(vecunit::kScalar);
  const Bits ref = run();
  const auto expectRef = [&](const std::string& unit) {
    const Bits got = run();
    ASSERT_EQ(got.size(), ref.size()) << what << " at " << unit;
    size_t i = 0;
    while (i < ref.size() && got[i] == ref[i]) ++i;
    EXPECT_EQ(i, ref.size()) << what << " at " << unit << ": first differing byte " << i;
  };
  for (int u : units) {
    if (u == vecunit::kScalar) continue;
    vecunit::setLevel(u);
    expectRef(unitName(u));
  }
  restoreUnits();
  expectRef("the units picked unpinned");
}

// Every test leaves the library as a program finds it.
class VecUnitLevels : public ::testing::Test {
 protected:
  void TearDown() override { restoreUnits(); }
};

// n floats uniform in [lo, hi) from std::mt19937(seed).
constexpr auto& uniform = vadtest::uniformFloats;

// Non-negative values over many orders of magnitude, as power spectra have,
// with exact zeros sprinkled in.
std::vector<float> powerLike(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-12.0f, 12.0f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = gen() % 17 == 0 ? 0.0f : std::exp(d(gen));
  return v;
}

std::vector<short> samples(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<short> v(n);
  // Mostly the full range, with the extremes forced in now and then.
  for (size_t i = 0; i < n; ++i) {
    const unsigned r = gen();
    v[i] = r % 29 == 0 ? short(-32768) : r % 31 == 0 ? short(32767) : short(int(r % 65536u) - 32768);
  }
  return v;
}

TEST_F(VecUnitLevels, FFTForwardAndInverse) {
  // Orders 2 and 3 take the register path of the last stages, from 4 on the fused
  // pass; from 4 on the eight-lane stages run.
  for (unsigned order : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 16u}) {
    const unsigned n = 1u << order;
    CFastFourier fft(n);
    const std::vector<float> re = uniform(n, -32768.0f, 32768.0f, 100 + order);
    const std::vector<float> im = uniform(n, -1.0f, 1.0f, 200 + order);
    for (bool inverse : {false, true}) {
      expectSameBitsAtEveryUnit("N=" + std::to_string(n) + (inverse ? " inverse" : " forward"), [&] {
        std::vector<float> r = re, i = im;
        if (inverse)
          fft.invers(r.data(), i.data());
        else
          fft.transform(r.data(), i.data());
        Bits b;
        append(b, r);
        append(b, i);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, BarkBandSumsAndEnergy) {
  // Band counts for every column count of the dense table (4 .. 32 and beyond,
  // where the bank is summed row by row), on the spectrum of a 512-point FFT.
  const unsigned bins = 256;
  for (unsigned bands : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 16u, 19u, 20u, 23u, 24u, 27u, 28u, 31u, 32u, 33u}) {
    const double delta = bands > 20 ? 20.0 / bands : 1.0;
    CSpecConv bank(bins, bands, 16000.0, 1.0, delta, 1e-6);
    for (unsigned seed = 0; seed < 3; ++seed) {
      const std::vector<float> spec = powerLike(bins, 1000 * bands + seed);
      // All bins (energy fused into the sums), none, and fewer than the bank spans.
      for (unsigned nBins : {bins, 0u, 5u}) {
        expectSameBitsAtEveryUnit(std::to_string(bands) + " bands, seed " + std::to_string(seed) + ", " +
                                      std::to_string(nBins) + " energy bins",
                                  [&] {
                                    std::vector<float> out(bands, -1.0f);
                                    const double e = bank.convSpecEnergy(spec.data(), out.data(), nBins);
                                    Bits b;
                                    append(b, out);
                                    appendValue(b, e);
                                    return b;
                                  });
      }
    }
  }
}

// An odd band count leaves a tail after the two-at-a-time roots.
const SPreFeatureForm kOddForm = {7, 2.0, 3.0, 0, 3, 4, 6, false, 3, 10};

TEST_F(VecUnitLevels, LoudnessRecord) {
  const unsigned bins = 256;
  for (const SPreFeatureForm* form : {&kPreFeatureForm, &kOddForm}) {
    CPreFeatureCore core(bins, 16000.0, *form);
    for (unsigned seed = 0; seed < 4; ++seed) {
      const std::vector<float> spec = powerLike(bins, 77 + seed);
      for (bool logs : {false, true}) {
        expectSameBitsAtEveryUnit(std::to_string(form->Bands) + " bands, seed " + std::to_string(seed), [&] {
          std::vector<float> rec(core.getRecordLen(), -1.0f);
          if (logs)
            core.convPowSpecVec(spec.data(), 3.0f, rec.data());
          else
            core.convPowSpecValues(spec.data(), 3.0f, rec.data());
          Bits b;
          append(b, rec);
          return b;
        });
      }
    }
  }
}

TEST_F(VecUnitLevels, LagSums) {
  // Lag counts 2S around the widths 4, 8, 16, around one pass of the units (13 x 4,
  // 13 x 8 and 16 x 16 lanes) and past two or more passes.
  // Also around 40 lags, where a rule may change the unit.
  for (int S : {1,  2,  3,  4,  5,  7,  8,   9,   12,  16,  17,  20,  21,  26, 27, 31,
                33, 50, 52, 53, 63, 64, 65, 70, 100, 104, 105, 128, 129, 150, 200}) {
    for (int extra : {1, 2, 37, 160}) {
      const int win = 2 * S + extra;
      const std::vector<float> x = uniform(size_t(win), -30000.0f, 30000.0f, unsigned(S * 1000 + extra));
      const std::vector<float> rev = uniform(size_t(win), -30000.0f, 30000.0f, unsigned(S * 1000 + extra + 1));
      const std::string what = "S=" + std::to_string(S) + " WinLen=" + std::to_string(win);
      expectSameBitsAtEveryUnit(what + " cross", [&] {
        std::vector<float> out(size_t(2 * S), -1.0f);
        lagsum::crossSums(x.data(), rev.data(), win, S, out.data());
        Bits b;
        append(b, out);
        return b;
      });
      expectSameBitsAtEveryUnit(what + " energy", [&] {
        std::vector<float> out(size_t(2 * S), -1.0f);
        lagsum::energySums(rev.data(), win, S, out.data());
        Bits b;
        append(b, out);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, ReversedWindow) {
  for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 768, 769}) {
    const std::vector<float> y = uniform(size_t(n), -30000.0f, 30000.0f, unsigned(n) + 70);
    expectSameBitsAtEveryUnit("WinLen=" + std::to_string(n), [&] {
      std::vector<float> rev(size_t(n), -1.0f);
      lagsum::reversed(y.data(), n, rev.data());
      Bits b;
      append(b, rev);
      return b;
    });
  }
}

TEST_F(VecUnitLevels, LagSumsOfSpecialValues) {
  // Signed zeros, subnormals and one NaN with a payload of its own (one NaN and
  // no infinities: with two NaNs in a sum, which payload it keeps would depend
  // on the operand order).
  const int S = 100, win = 768;
  std::vector<float> x = uniform(size_t(win), -3000.0f, 3000.0f, 11);
  std::vector<float> rev = uniform(size_t(win), -3000.0f, 3000.0f, 12);
  for (int k = 0; k < win; k += 7) x[size_t(k)] = -0.0f;
  for (int k = 3; k < win; k += 11) rev[size_t(k)] = -0.0f;
  for (int k = 5; k < win; k += 13) rev[size_t(k)] = std::numeric_limits<float>::denorm_min();
  const uint32_t payload = 0x7fc01234u;
  std::memcpy(&x[400], &payload, sizeof payload);
  expectSameBitsAtEveryUnit("special values cross", [&] {
    std::vector<float> out(size_t(2 * S), -1.0f);
    lagsum::crossSums(x.data(), rev.data(), win, S, out.data());
    Bits b;
    append(b, out);
    return b;
  });
  expectSameBitsAtEveryUnit("special values energy", [&] {
    std::vector<float> out(size_t(2 * S), -1.0f);
    lagsum::energySums(x.data(), win, S, out.data());
    Bits b;
    append(b, out);
    return b;
  });
}

TEST_F(VecUnitLevels, NormalisedRatios) {
  // Around the widths 4 and 8 (the last block of a unit overlaps the one before).
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 64, 200, 201}) {
    std::vector<float> cross = uniform(size_t(n), -1e9f, 1e9f, unsigned(n));
    std::vector<float> energy = uniform(size_t(n), 0.0f, 1e9f, unsigned(n + 500));
    // Zero energies: a quiet lag gives NaN (0 / 0) or an infinity on every unit alike.
    for (int j = 0; j < n; j += 3) energy[size_t(j)] = 0.0f;
    for (int j = 0; j < n; j += 6) cross[size_t(j)] = 0.0f;
    for (float ex : {0.0f, 1.0f, 12345.5f}) {
      expectSameBitsAtEveryUnit("n=" + std::to_string(n) + " ex=" + std::to_string(ex), [&] {
        std::vector<float> v(size_t(n), -1.0f);
        lagsum::normRatios(cross.data(), ex, energy.data(), n, v.data());
        Bits b;
        append(b, v);
        return b;
      });
      // Written over the sums, as the correlation search does.
      expectSameBitsAtEveryUnit("n=" + std::to_string(n) + " ex=" + std::to_string(ex) + " in place", [&] {
        std::vector<float> v = cross;
        lagsum::normRatios(v.data(), ex, energy.data(), n, v.data());
        Bits b;
        append(b, v);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, WindowStatistics) {
  // 70001 and 600000 samples pass the points where the lane sums are flushed.
  for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(17), size_t(160), size_t(1001),
                   size_t(70001), size_t(600000)}) {
    const std::vector<short> x = samples(n, unsigned(n) + 3);
    for (unsigned long head : {0ul, 1ul, 96ul, 100000ul}) {
      expectSameBitsAtEveryUnit("blockStats n=" + std::to_string(n) + " head=" + std::to_string(head), [&] {
        long long sum = 1, headSum = 2;
        int maxAbs = 3;
        blockStats(x.data(), n, head, &sum, &headSum, &maxAbs);
        Bits b;
        appendValue(b, sum);
        appendValue(b, headSum);
        appendValue(b, maxAbs);
        return b;
      });
    }
  }
  for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(255), size_t(256), size_t(257)}) {
    const std::vector<float> src = uniform(n, -32768.0f, 32767.0f, unsigned(n) + 9);
    for (float mean : {0.0f, -0.0f, 17.25f, -1234.5678f}) {
      expectSameBitsAtEveryUnit("subtractMean n=" + std::to_string(n), [&] {
        std::vector<float> dest(n, -1.0f);
        subtractMean(src.data(), n, mean, dest.data());
        Bits b;
        append(b, dest);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, HammingWeightsAndMean) {
  for (unsigned len : {1u, 2u, 3u, 4u, 5u, 7u, 255u, 256u, 257u}) {
    CHammingWindow win(len, 0.5);
    const std::vector<float> x = uniform(len, -32768.0f, 32767.0f, len);
    expectSameBitsAtEveryUnit("len=" + std::to_string(len), [&] {
      std::vector<float> y = x;
      win.dcSub(y.data());
      win.mult(y.data());
      Bits b;
      append(b, y);
      appendValue(b, win.getWinAverage());
      return b;
    });
  }
}

TEST_F(VecUnitLevels, ZeroCrossings) {
  // Values on and next to the thresholds, between them, and far outside.
  const float edge = 0.05f;
  const float pool[] = {0.0f,
                        -0.0f,
                        edge,
                        -edge,
                        std::nextafter(edge, 0.0f),
                        -std::nextafter(edge, 0.0f),
                        std::nextafter(edge, 1.0f),
                        -std::nextafter(edge, 1.0f),
                        0.04f,
                        -0.04f,
                        1.0f,
                        -1.0f,
                        3000.0f,
                        -3000.0f};
  const size_t poolLen = sizeof pool / sizeof pool[0];
  for (unsigned len : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 63u, 64u, 65u, 66u, 127u, 128u, 129u, 200u, 256u, 257u}) {
    for (unsigned seed = 0; seed < 4; ++seed) {
      std::mt19937 gen(len * 10 + seed);
      std::vector<float> x(len);
      for (float& v : x) v = pool[gen() % poolLen];
      expectSameBitsAtEveryUnit("len=" + std::to_string(len) + " seed " + std::to_string(seed), [&] {
        Bits b;
        appendValue(b, hamming::countZC(x.data(), len));
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, PreemphasisAndShift) {
  for (unsigned long n : {0ul, 1ul, 2ul, 4ul, 5ul, 8ul, 9ul, 160ul, 161ul, 320ul}) {
    const std::vector<short> x = samples(n, unsigned(n) + 40);
    // On, and switched off (at and below the switch-off factor).
    for (float factor : {0.97f, 0.5f, 1e-32f, 0.0f}) {
      expectSameBitsAtEveryUnit("preemphasize n=" + std::to_string(n) + " factor=" + std::to_string(factor), [&] {
        float mem = -123.25f;
        std::vector<float> dest(n, -1.0f);
        preemphasize(x.data(), n, factor, &mem, dest.data());
        Bits b;
        append(b, dest);
        appendValue(b, mem);
        return b;
      });
    }
    for (unsigned shift : {0u, 1u, 3u, 15u}) {
      expectSameBitsAtEveryUnit("shiftSamples n=" + std::to_string(n) + " shift=" + std::to_string(shift), [&] {
        std::vector<short> y = x;
        shiftSamples(y.data(), n, shift);
        Bits b;
        append(b, y);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, SampleDecoding) {
  for (unsigned long n : {0ul, 1ul, 7ul, 8ul, 9ul, 16ul, 17ul, 100ul, 1001ul}) {
    // One spare sample: no pointer is null, even for n = 0.
    std::vector<unsigned char> raw(2 * n + 2);
    std::mt19937 gen{unsigned(n)};
    for (unsigned char& c : raw) c = (unsigned char)(gen() & 0xff);
    for (bool little : {false, true}) {
      const std::string what = "n=" + std::to_string(n) + (little ? " little" : " big") + "-endian";
      expectSameBitsAtEveryUnit(what, [&] {
        std::vector<short> out(n + 1, -1);
        siginput::decodeSamples(raw.data(), out.data(), n, little);
        Bits b;
        append(b, out);
        return b;
      });
      expectSameBitsAtEveryUnit(what + " in place", [&] {
        std::vector<short> buf(n + 1);
        std::memcpy(buf.data(), raw.data(), 2 * n + 2);
        siginput::decodeSamples(reinterpret_cast<const unsigned char*>(buf.data()), buf.data(), n, little);
        Bits b;
        append(b, buf);
        return b;
      });
    }
  }
}

TEST_F(VecUnitLevels, UnfoldedPowerSpectra) {
  // Powers of two as the FFT gives them, and other even lengths for the tails.
  for (unsigned n : {4u, 6u, 8u, 10u, 12u, 14u, 16u, 18u, 20u, 32u, 34u, 256u, 512u, 1024u}) {
    const std::vector<float> re = uniform(n, -1e6f, 1e6f, n);
    const std::vector<float> im = uniform(n, -1e6f, 1e6f, n + 1);
    expectSameBitsAtEveryUnit("N=" + std::to_string(n), [&] {
      std::vector<float> r = re, i = im;
      ripp::unfoldPowerSpec(r.data(), i.data(), n);
      Bits b;
      append(b, r);
      append(b, i);
      return b;
    });
  }
}

TEST_F(VecUnitLevels, WholeDoubleSpectrum) {
  // The chain of one frame pair (zero crossings, weights, zero fill, FFT, unfold)
  // on the analysis sizes of the tools.
  for (unsigned win : {200u, 256u}) {
    CRippleBuf rb(win, 512);
    const std::vector<float> a = uniform(win, -32768.0f, 32767.0f, win);
    const std::vector<float> c = uniform(win, -0.1f, 0.1f, win + 1);
    expectSameBitsAtEveryUnit("window " + std::to_string(win), [&] {
      std::memcpy(rb.getBuffer(0), a.data(), win * sizeof(float));
      std::memcpy(rb.getBuffer(1), c.data(), win * sizeof(float));
      rb.calcDoubleSpec();
      Bits b;
      append(b, rb.getBuffer(0), 512);
      append(b, rb.getBuffer(1), 512);
      appendValue(b, rb.getZCRate(0));
      appendValue(b, rb.getZCRate(1));
      return b;
    });
  }
}

// vk::splat at each width, the wider ones on their units (as the kernels run them).
void splat4(float x, float* out) {
  vk::v4sf v;
  vk::splat(v, x);
  vk::store(out, v);
}
#if VK_X86
__attribute__((target("avx2"))) void splat8(float x, float* out) {
  vk::v8sf v;
  vk::splat(v, x);
  vk::store(out, v);
}
__attribute__((target("avx512f"))) void splat16(float x, float* out) {
  vk::v16sf v;
  vk::splat(v, x);
  vk::store(out, v);
}
#endif

TEST(VecKernelsSplat, EveryLaneHoldsTheBitsOfTheValue) {
  // Signed zeros, a subnormal, infinities, quiet and signalling NaNs with payloads.
  const uint32_t patterns[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x7f800000u, 0xff800000u,
                               0x7fc01234u, 0xffc00001u, 0x7f800001u, 0x3fc00000u, 0x7f7fffffu};
  std::vector<void (*)(float, float*)> widths = {splat4};
#if VK_X86
  vecunit::setLevel(vecunit::kAVX512);
  const int top = vecunit::level();
  if (top >= vecunit::kAVX2) widths.push_back(splat8);
  if (top >= vecunit::kAVX512) widths.push_back(splat16);
#endif
  for (uint32_t bits : patterns) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    size_t lanes = 4;
    for (auto splat : widths) {
      std::vector<uint32_t> out(lanes, 0x12345678u);
      splat(x, reinterpret_cast<float*>(out.data()));
      for (size_t l = 0; l < lanes; ++l) EXPECT_EQ(out[l], bits) << lanes << " lanes, lane " << l;
      lanes *= 2;
    }
  }
}

TEST(VecUnitPin, AKernelsRulePicksAtMostTheLevelAndPinnedTheLevelItself) {
  vecunit::setLevel(vecunit::kAVX512);
  const int top = vecunit::level();
  for (int lvl = vecunit::kScalar; lvl <= top; ++lvl) {
    vecunit::setLevel(lvl);
    for (int fastest = vecunit::kScalar; fastest <= vecunit::kAVX512; ++fastest) {
      vecunit::pin(false);
      EXPECT_EQ(vk::unit(fastest), fastest < lvl ? fastest : lvl) << "level " << lvl << ", rule " << fastest;
      vecunit::pin(true);
      EXPECT_TRUE(vecunit::pinned());
      EXPECT_EQ(vk::unit(fastest), lvl) << "pinned at level " << lvl << ", rule " << fastest;
    }
  }
  restoreUnits();
  EXPECT_FALSE(vecunit::pinned());
}

TEST(VecUnitSetLevel, StaysWithinWhatTheHostOffers) {
  vecunit::setLevel(vecunit::kAVX512 + 5);
  const int top = vecunit::level();
  EXPECT_GE(top, vecunit::kScalar);
  EXPECT_LE(top, vecunit::kAVX512);
#if defined(VAD_SCALAR_ONLY)
  EXPECT_EQ(top, vecunit::kScalar) << "a scalar-only build has the plain loops alone";
#endif
  vecunit::setLevel(vecunit::kScalar - 3);
  EXPECT_EQ(vecunit::level(), vecunit::kScalar);
  vecunit::setLevel(top);
  EXPECT_EQ(vecunit::level(), top);
}

}  // namespace
