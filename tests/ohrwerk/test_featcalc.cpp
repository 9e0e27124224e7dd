// Bark filter bank and frame record.
#include "featcalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "seeded_noise.h"
#include "testsupport.h"

namespace {

// Spectrum bins the bank reads; with 16000.0 as the rate, bins are 16000 / (2 * 128) = 62.5 Hz
// apart, the spacing getDeltaFrqSpec reports and naiveWeight is called with.
const unsigned kBins = 128;

// The weight of bin k for a row centred at mid Hz, straight from the definition.
double naiveWeight(double mid, unsigned k, double d) {
  double sum = 0.0;
  // Averages over 100 equally spaced frequencies from k d - d/2 to just below k d + d/2, turning
  // each dB level into a power ratio; bin 2 at d = 62.5 spans 93.75 to 155.625 Hz.
  for (int j = 0; j < 100; j++) {
    double f = k * d - d / 2.0 + j * d / 100.0;
    sum += std::pow(10.0, featcalc::erpeg(featcalc::bark(mid) - featcalc::bark(f)) / 10.0);
  }
  return sum / 100.0;
}

std::vector<float> randomSpectrum(unsigned seed, float amp) {
  // Sized 256 like the other spectra here, although the bank and the energy sum read only the
  // first kBins values; bin 0 is then set to zero.
  std::vector<float> p = vadtest::uniformFloats(256, 0.0f, amp, seed);
  p[0] = 0.0f;
  return p;
}

TEST(BarkKernels, ClosedFormValues) {
  EXPECT_NEAR(featcalc::bark(1000.0), 8.51, 0.005);
  EXPECT_EQ(featcalc::bark(0.0), 0.0);
  EXPECT_NEAR(featcalc::freq(1.0), 101.3, 0.05);
  // freq answers a Bark value outside its range, whether above (30) or below zero (-0.5), with -1
  // instead of a frequency.
  EXPECT_EQ(featcalc::freq(30.0), -1.0);
  EXPECT_EQ(featcalc::freq(-0.5), -1.0);
  // bark and freq invert each other to within 1e-3 Bark at 1, 8.51 and 20 Bark.
  for (double z : {1.0, 8.51, 20.0}) EXPECT_NEAR(featcalc::bark(featcalc::freq(z)), z, 1e-3) << z;
  EXPECT_NEAR(featcalc::exp10(2.0), 100.0, 1e-12);
}

TEST(BarkKernels, ExcitationLevel) {
  // Pairs of Bark distance and expected level in dB: most are segment ends of erpeg's piecewise
  // linear curve, 1.1 checks interpolation inside a segment, and 12 checks the -5 dB per Bark
  // slope carried on past 9 (-69 - 3 * 5 = -84).
  struct {
    double dz, level;
  } cases[] = {
      {0.0, 0.0},   {-3.0, -72.0}, {9.0, -69.0}, {12.0, -84.0},  // last segment extended: -9 - 3 * 5
      {-0.4, -2.0},
      {1.1, 49.5 - 60.0},                                          // half-way between (0.2, 60) and (2, 39)
      {0.2, 0.0},   {2.0, -21.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(featcalc::erpeg(c.dz), c.level, 1e-9) << c.dz;
  // First segment extended below -3: slope 70 dB over 2.6 Bark.
  EXPECT_NEAR(featcalc::erpeg(-4.0), -12.0 - 70.0 / 2.6 - 60.0, 1e-9);
}

class BankTest : public ::testing::Test {
 protected:
  // Pre is declared before Bank so it is built before Bank binds to the bank inside it; swapping
  // the two members would bind the reference to an object not yet constructed.
  CPreFeature Pre{kBins, 16000.0};
  const CSpecConv& Bank = Pre.getSpecConv();
};

TEST_F(BankTest, RowsAsDocumented) {
  ASSERT_EQ(Bank.getConvLen(), 20u);
  EXPECT_EQ(Bank.getDeltaFrqSpec(), 62.5);
  struct {
    unsigned row, first, last;
    double hz, tol;
  } rows[] = {{0, 1, 6, 101.3, 0.05},
              {9, 5, 29, 1250.0, 10.0},
              {15, 17, 80, 3210.0, 10.0},
              {18, 27, 127, 5410.0, 10.0},
              {19, 31, 127, 6410.0, 10.0}};
  // Row 9, centred at 1250 Hz, sits at bin 1250 / 62.5 = 20 and spans bins 5 to 29; rows 18 and 19
  // are cut at bin 127, the last of the 128.
  for (const auto& r : rows) {
    const CSpecConv::SConvCoeffRow& row = Bank.getRow(r.row);
    EXPECT_EQ(row.FirstFrq, r.first) << r.row;
    EXPECT_EQ(row.LastFrq, r.last) << r.row;
    EXPECT_NEAR(row.MidFrqHz, r.hz, r.tol) << r.row;
  }
}

TEST_F(BankTest, EveryRowIsTheFirstRunAboveTheLimit) {
  // Row r is centred at 1 + r Bark, and CoeffTab[0] holds the weight of bin FirstFrq; the bins
  // just outside the run weigh at most 1e-6, so each row is the stretch of bins whose exact weight
  // passes that limit.
  for (unsigned r = 0; r < 20; r++) {
    const CSpecConv::SConvCoeffRow& row = Bank.getRow(r);
    EXPECT_EQ(row.MidFrqHz, float(featcalc::freq(1.0 + r))) << r;
    ASSERT_NE(row.CoeffTab, nullptr);
    ASSERT_GE(row.FirstFrq, 1);
    for (unsigned k = 1; k < row.FirstFrq; k++) EXPECT_LE(naiveWeight(row.MidFrqHz, k, 62.5), 1e-6) << r;
    // A row ending at bin 127 has no next bin to check.
    if (row.LastFrq < kBins - 1) {
      EXPECT_LE(naiveWeight(row.MidFrqHz, row.LastFrq + 1u, 62.5), 1e-6) << r;
    }
    for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++)
      EXPECT_NEAR(row.CoeffTab[k - row.FirstFrq], naiveWeight(row.MidFrqHz, k, 62.5), 1e-7) << r << " " << k;
  }
}

TEST_F(BankTest, ConvSpecIsTheWeightedBandSum) {
  std::vector<float> p = randomSpectrum(4, 100.0f);
  float out[20];
  Bank.convSpec(p.data(), out);
  // Compared against a double sum with a relative tolerance, so this holds whatever order the bank
  // adds in; the next test pins the order down.
  for (unsigned r = 0; r < 20; r++) {
    const CSpecConv::SConvCoeffRow& row = Bank.getRow(r);
    double ref = 0.0;
    for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++) ref += double(p[k]) * row.CoeffTab[k - row.FirstFrq];
    EXPECT_NEAR(out[r], ref, 1e-5 * ref) << r;
  }
}

TEST_F(BankTest, ConvSpecIsExactlyTheRowWiseFloatSum) {
  for (unsigned seed : {5u, 6u}) {
    std::vector<float> p = randomSpectrum(seed, seed == 5 ? 1e-6f : 1e4f);
    // The two seeds differ in scale by ten orders of magnitude, and bin 40, which lies inside
    // several rows, is zeroed.
    p[40] = 0.0f;
    float out[20];
    Bank.convSpec(p.data(), out);
    for (unsigned r = 0; r < 20; r++) {
      const CSpecConv::SConvCoeffRow& row = Bank.getRow(r);
      float sum = 0.0f;
      for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++) sum += p[k] * row.CoeffTab[k - row.FirstFrq];
      // Exact equality: the bank must accumulate in float, from FirstFrq upward, one product at a
      // time; a double accumulator or another order would change the last bits.
      EXPECT_EQ(out[r], sum) << r;
    }
  }
}

TEST(SpecConv, WiderAndNarrowerBanksSumExactlyToo) {
  // 25 rows 0.8 Bark apart (the older live bank), 3 rows, and 40 rows (row by row).
  struct {
    unsigned rows;
    double delta;
  } banks[] = {{25, 0.8}, {3, 1.0}, {40, 0.5}};
  std::vector<float> p = randomSpectrum(9, 3.0f);
  for (const auto& b : banks) {
    // Arguments as used here: bins, rows, rate, first row's centre in Bark, row spacing in Bark
    // and weight limit; 25 rows 0.8 apart end at 1 + 24 * 0.8 = 20.2 Bark.
    CSpecConv bank(kBins, b.rows, 16000.0, 1.0, b.delta, 1e-6);
    std::vector<float> out(b.rows);
    bank.convSpec(p.data(), out.data());
    for (unsigned r = 0; r < b.rows; r++) {
      const CSpecConv::SConvCoeffRow& row = bank.getRow(r);
      float sum = 0.0f;
      for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++) sum += p[k] * row.CoeffTab[k - row.FirstFrq];
      EXPECT_EQ(out[r], sum) << b.rows << " " << r;
    }
  }
}

TEST(SpecConv, EmptyRowsWarnAndContributeNothing) {
  std::string err = vadtest::captureStderr([] {
    // With the limit at 2 neither row keeps a bin, so each warns once with its centre (1.0 and 1.0
    // + 1.5 = 2.5 Bark), has a null CoeffTab and writes 0 over the 7s.
    CSpecConv bank(kBins, 2, 16000.0, 1.0, 1.5, 2.0);  // no weight exceeds 2
    std::vector<float> p(kBins, 1.0f);
    float out[2] = {7.0f, 7.0f};
    bank.convSpec(p.data(), out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(bank.getRow(1).CoeffTab, nullptr);
  });
  EXPECT_EQ(err,
            "!Warn featcalc      61, 'CSpecConv' constructor:  row 0 (z=1.0 Bark) in conv.matrix is empty\n"
            "!Warn featcalc      61, 'CSpecConv' constructor:  row 1 (z=2.5 Bark) in conv.matrix is empty\n");
}

// The record computed here in double from the bank's band sums.
void expectRecordOf(const CPreFeature& pre, const std::vector<float>& p, float zc, const sPreFeature& rec) {
  float band[20];
  pre.getSpecConv().convSpec(p.data(), band);
  double loud[20], sum = 0.0, low = 0.0, high = 0.0, e = 0.0;
  for (int r = 0; r < 20; r++) {
    // A band's loudness is its sum to the power 0.25; after postPreSpec each Spec value is that
    // loudness divided by the sum over all 20 bands.
    loud[r] = std::pow(double(band[r]), 0.25);
    sum += loud[r];
  }
  // ModLoud is the loudness of bands 1 to 13 minus that of bands 17 to 19, floored at 0; band 0
  // and bands 14 to 16 are in neither sum.
  for (int r = 1; r <= 13; r++) low += loud[r];
  for (int r = 17; r <= 19; r++) high += loud[r];
  for (unsigned k = 0; k < kBins; k++) e += p[k];
  // The energy sums only the first kBins bins, in dB plus 90, floored at 0.
  EXPECT_NEAR(rec.TotalEnergy, std::max(0.0, 10.0 * std::log10(e) + 90.0), 1e-4);
  EXPECT_EQ(rec.ZCRate, zc);
  EXPECT_NEAR(rec.SumLoud, sum, 1e-5 * sum);
  EXPECT_NEAR(rec.ModLoud, std::max(0.0, low - high), 1e-5 * sum);
  for (int r = 0; r < 20; r++) EXPECT_NEAR(rec.Spec[r], loud[r] / sum, 1e-6) << r;
  EXPECT_EQ(rec.Further[0], 0.0f);
  EXPECT_EQ(rec.Further[1], 0.0f);
}

TEST_F(BankTest, RecordMatchesItsDefinition) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<float> p = randomSpectrum(seed, float(seed) * 1e-3f);
    sPreFeature rec;
    // Further starts at 9, so passing the check shows the two calls set it to 0.
    rec.Further[0] = rec.Further[1] = 9.0f;
    Pre.convPowSpec(p.data(), 17.0f, &rec);
    Pre.postPreSpec(&rec);
    expectRecordOf(Pre, p, 17.0f, rec);
    float total = 0.0f;
    for (float v : rec.Spec) total += v;
    EXPECT_NEAR(total, 1.0f, 1e-6f);
  }
}

// The record step by step with the plain operations and the stated float and
// double types; the production code must give exactly these floats.
std::vector<float> literalRecord(const CSpecConv& bank, const std::vector<float>& p, float zc) {
  std::vector<float> rec(26, 0.0f);
  // The record as a flat array: 0 energy, 1 ZCRate, 2 SumLoud, 3 ModLoud, 4 to 23 the bands, and
  // 24 and 25 the two further values, left at 0.
  float* spec = rec.data() + 4;
  for (unsigned r = 0; r < 20; r++) {
    const CSpecConv::SConvCoeffRow& row = bank.getRow(r);
    float sum = 0.0f;
    for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++) sum += p[k] * row.CoeffTab[k - row.FirstFrq];
    spec[r] = sum;
  }
  rec[1] = zc;
  // Loudness is computed in double but stored back as float before any sum reads it, so SumLoud
  // and ModLoud add the rounded values.
  for (unsigned r = 0; r < 20; r++) spec[r] = float(std::pow(double(spec[r]), 0.25));
  double sum = 0.0;
  for (unsigned r = 0; r < 20; r++) sum += spec[r];
  rec[2] = float(sum);
  double low = 0.0, high = 0.0;
  for (unsigned r = 1; r <= 13; r++) low += spec[r];
  for (unsigned r = 17; r <= 19; r++) high += spec[r];
  rec[3] = low - high > 0.0 ? float(low - high) : 0.0f;
  // convPowSpec leaves each band as the natural log of its loudness, floored at 1e-30, so a silent
  // band holds log(1e-30), about -69.08, and not minus infinity.
  for (unsigned r = 0; r < 20; r++) spec[r] = float(std::log(spec[r] < 1e-30 ? 1e-30 : double(spec[r])));
  double e = 0.0;
  for (unsigned k = 0; k < kBins; k++) e += p[k];
  // Zero energy gives -210 and then 0; 1e-30 itself gives 10 * -30 + 90 = -210 by the other branch
  // too.
  double te = e >= 1e-30 ? 10.0 * std::log10(e) + 90.0 : -210.0;
  rec[0] = te < 0.0 ? 0.0f : float(te);
  return rec;
}

TEST_F(BankTest, RecordFollowsTheStatedStepsExactly) {
  for (unsigned seed : {11u, 12u, 13u, 14u}) {
    // Peak amplitudes are 1e-8, 1e-5, 1e-2 and 10 for seeds 11 to 14.
    std::vector<float> p = randomSpectrum(seed, std::pow(10.0f, -8.0f + 3.0f * float(seed - 11)));
    for (unsigned k = 1; k < 256; k += 7) p[k] *= 1e-6f;  // a wide dynamic range
    sPreFeature rec;
    Pre.convPowSpec(p.data(), 31.0f, &rec);
    std::vector<float> want = literalRecord(Bank, p, 31.0f);
    // Reads the record as 26 consecutive floats in the order above; getRecordLen reporting 26
    // below is the same assumption.
    EXPECT_EQ(std::vector<float>(reinterpret_cast<float*>(&rec), reinterpret_cast<float*>(&rec) + 26), want)
        << seed;
    // postPreSpec: e^value as float, float sum, division.
    Pre.postPreSpec(&rec);
    float ex[20], total = 0.0f;
    // postPreSpec as stated: e to each stored log in double, rounded to float, summed in float,
    // and each value divided by that float total.
    for (unsigned r = 0; r < 20; r++) total += (ex[r] = float(std::exp(double(want[4 + r]))));
    for (unsigned r = 0; r < 20; r++) EXPECT_EQ(rec.Spec[r], ex[r] / total) << seed << " " << r;
  }
}

TEST_F(BankTest, ZeroSpectrum) {
  std::vector<float> p(256, 0.0f);
  sPreFeature rec;
  Pre.convPowSpec(p.data(), 0.0f, &rec);
  EXPECT_EQ(rec.TotalEnergy, 0.0f);  // -300 + 90 floored
  EXPECT_EQ(rec.SumLoud, 0.0f);
  EXPECT_EQ(rec.ModLoud, 0.0f);
  // Every band sits at the floor log(1e-30); postPreSpec turns 20 equal values into 1 / 20 = 0.05
  // each.
  for (float v : rec.Spec) EXPECT_EQ(v, float(std::log(1e-30)));
  Pre.postPreSpec(&rec);
  for (float v : rec.Spec) EXPECT_NEAR(v, 0.05f, 1e-7f);
}

TEST_F(BankTest, UnitSpectrumEnergyAndOnlyTheFirst128BinsCount) {
  std::vector<float> p(256, 1.0f);
  // The upper half holds 1e9, yet the energy stays 10 log10(128) + 90 from the 128 unit bins
  // alone.
  for (unsigned k = 128; k < 256; k++) p[k] = 1e9f;  // intermediate values of the transform
  sPreFeature rec;
  Pre.convPowSpec(p.data(), 3.0f, &rec);
  EXPECT_NEAR(rec.TotalEnergy, 10.0 * std::log10(128.0) + 90.0, 1e-4);  // about 111.07
  EXPECT_NEAR(rec.TotalEnergy, 111.07f, 0.005f);
}

TEST_F(BankTest, ModLoudIsFlooredWhenHighBandsDominate) {
  // Power only above 5 kHz: bands 17..19 loud, bands 1..13 nearly silent.
  std::vector<float> p(256, 0.0f);
  // Bins 90 to 127 cover 5625 Hz and up, at 62.5 Hz per bin.
  for (unsigned k = 90; k < 128; k++) p[k] = 1.0f;
  sPreFeature rec;
  Pre.convPowSpec(p.data(), 0.0f, &rec);
  EXPECT_EQ(rec.ModLoud, 0.0f);
  EXPECT_GT(rec.SumLoud, 0.0f);
}

TEST_F(BankTest, NormFactorAndDetectorView) {
  // 4194304 is 2^22.
  EXPECT_EQ(Pre.getNormFactor(), 1.0 / 4194304.0);
  EXPECT_EQ(Pre.getVadDetFeatureLen(), 24u);
  EXPECT_EQ(Pre.getRecordLen(), 26u);
  sPreFeature rec{};
  rec.ModLoud = 4.0f;
  rec.Spec[0] = 5.0f;
  // getVadDetFeature points at the start of the record, so v[3] is ModLoud and v[4] the first
  // band, and its 24 floats stop before the two further values.
  float* v = Pre.getVadDetFeature(&rec);
  EXPECT_EQ(v[3], 4.0f);
  EXPECT_EQ(v[4], 5.0f);
}

TEST_F(BankTest, Entropy) {
  std::vector<float> p(256, 0.0f);
  // An all-zero spectrum gives 0, not NaN from a zero total.
  EXPECT_EQ(Pre.entropy(p.data()), 0.0);
  p[30] = 5.0f;
  EXPECT_EQ(Pre.entropy(p.data()), 0.0);  // p = 1 is outside (0.01, 0.9)
  p[5] = 5.0f;                           // two bins of p = 0.5, weights 0.02 and 0.001
  EXPECT_NEAR(Pre.entropy(p.data()), -(0.02 + 0.001) * 0.5 * std::log(0.5), 1e-9);
}

TEST_F(BankTest, PrintLayouts) {
  sFeature f{};
  // 55.55f is stored just below 55.55, so the one-decimal field prints 55.5.
  f.Pre.TotalEnergy = 55.55f;
  f.Pre.ZCRate = 12.0f;
  f.Pre.SumLoud = 1.234f;
  f.Pre.ModLoud = 0.5f;
  for (int r = 0; r < 20; r++) f.Pre.Spec[r] = 0.05f;
  // printFeature writes three lines; the two after the Pre record come from the rest of the
  // zero-initialised sFeature.
  std::string out = vadtest::captureStdout([&] { Pre.printFeature(&f); });
  std::string bands;
  for (int r = 0; r < 20; r++) bands += " 0.050";
  std::string zeros;
  for (int r = 0; r < 20; r++) zeros += " 0.000";
  EXPECT_EQ(out, "55.5   12 1.23 0.50 |" + bands + "\n" + " 0.0    0 0.00 0.00 |" + zeros + "\n" +
                     " 0.0    0 0.00 0.00 |" + zeros + "\n");
}

}  // namespace
