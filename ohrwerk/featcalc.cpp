// featcalc.cpp: Bark filter bank and frame features.
#include "featcalc.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "dbg_mess.h"
#include "vec_kernels.h"
#if VK_SSE2
#include <emmintrin.h>
#endif

static const char* const kModule = "featcalc";

namespace featcalc {

double bark(double f) {
  double r = f / 7500.0;
  return 13.0 * std::atan(0.76 * f / 1000.0) + 3.5 * std::atan(r * r);
}

double erpeg(double dz) {
  // (dz, level): the excitation pattern of a tone, peak 60 dB.
  static const double x[8] = {-3.0, -0.4, -0.2, 0.2, 2.0, 4.0, 6.0, 9.0};
  static const double y[8] = {-12.0, 58.0, 60.0, 60.0, 39.0, 20.0, 6.0, -9.0};
  int lo = 0, hi = 7;
  // A dz on a point's abscissa falls into the segment to its right.
  while (hi - lo >= 2) {
    int mid = (lo + hi) / 2;
    if (x[mid] > dz)
      hi = mid;
    else
      lo = mid;
  }
  return (y[lo] * (dz - x[hi]) - y[hi] * (dz - x[lo])) / (x[lo] - x[hi]) - 60.0;
}

double exp10(double x) { return std::exp(x * std::log(10.0)); }

double freq(double z) {
  if (bark(0.0) > z || bark(25000.0) < z) return -1.0;
  double lo = 0.0, hi = 25000.0;
  while (hi - lo > 0.1) {
    double mid = (lo + hi) / 2.0;
    if (bark(mid) > z)
      hi = mid;
    else
      lo = mid;
  }
  return (lo + hi) / 2.0;
}

}  // namespace featcalc

enum { kPointsPerBin = 100 };  // excitation samples averaged across one bin

CSpecConv::CSpecConv(unsigned powerSpecLen, unsigned convLen, double FrqSample, double FirstBarkGroup,
                     double DeltaBarkGroup, double MinWeightLimit)
    : DeltaFrqSpec(FrqSample / (2.0 * double(powerSpecLen))),
      PowerSpecLen(powerSpecLen),
      ConvLen(convLen),
      ConvRowTab(nullptr),
      DenseFirst(1),
      DenseLast(0),
      DenseCols((convLen + 3) / 4 * 4),
      DenseTab(nullptr) {
  ConvRowTab = new (std::nothrow) SConvCoeffRow[ConvLen > 0 ? ConvLen : 1]();
  if (!ConvRowTab) DbgFatal(kModule, 54, "'CSpecConv' constructor out of memory");

  // The Bark values of the sampling points do not depend on the row: computed once.
  const double D = DeltaFrqSpec;
  const unsigned nPoints = PowerSpecLen * kPointsPerBin;
  double* barkTab = DbgNewArray<double>(nPoints, kModule, 54, "'CSpecConv' constructor out of memory");
  double* weight = DbgNewArray<double>(PowerSpecLen, kModule, 54, "'CSpecConv' constructor out of memory");
  for (unsigned k = 1; k < PowerSpecLen; k++)
    for (unsigned j = 0; j < kPointsPerBin; j++)
      barkTab[k * kPointsPerBin + j] = featcalc::bark(double(k) * D - D / 2.0 + double(j) * D / 100.0);

  double z = FirstBarkGroup;
  for (unsigned r = 0; r < ConvLen; r++, z += DeltaBarkGroup) {
    SConvCoeffRow& row = ConvRowTab[r];
    row.MidFrqHz = float(featcalc::freq(z));
    const double zMid = featcalc::bark(row.MidFrqHz);
    for (unsigned k = 1; k < PowerSpecLen; k++) {
      double sum = 0.0;
      for (unsigned j = 0; j < kPointsPerBin; j++)
        sum += featcalc::exp10(featcalc::erpeg(zMid - barkTab[k * kPointsPerBin + j]) / 10.0);
      weight[k] = sum / 100.0;
    }

    // The first run above the limit; later bins are not looked at.
    unsigned first = 1;
    while (first < PowerSpecLen && !(weight[first] > MinWeightLimit)) first++;
    if (first >= PowerSpecLen) {
      DbgWarnF(kModule, 61, "'CSpecConv' constructor: ", "row %d (z=%1.1lf Bark) in conv.matrix is empty\n",
               int(r), z);
      row.FirstFrq = 0;
      row.LastFrq = 0;
      row.CoeffTab = nullptr;
      continue;
    }
    unsigned last = first;
    while (last + 1 < PowerSpecLen && weight[last + 1] > MinWeightLimit) last++;
    row.FirstFrq = uint16_t(first);
    row.LastFrq = uint16_t(last);
    row.CoeffTab = DbgNewArray<float>(last - first + 1, kModule, 66, "'CSpecConv' constructor out of memory");
    for (unsigned k = first; k <= last; k++) row.CoeffTab[k - first] = float(weight[k]);
  }
  delete[] weight;
  delete[] barkTab;

  for (unsigned r = 0; r < ConvLen; r++) {
    const SConvCoeffRow& row = ConvRowTab[r];
    if (!row.CoeffTab) continue;
    if (DenseFirst > DenseLast) {
      DenseFirst = row.FirstFrq;
      DenseLast = row.LastFrq;
    }
    if (row.FirstFrq < DenseFirst) DenseFirst = row.FirstFrq;
    if (row.LastFrq > DenseLast) DenseLast = row.LastFrq;
  }
  if (DenseFirst <= DenseLast) {
    DenseTab = DbgNewArray<float>((DenseLast - DenseFirst + 1) * size_t(DenseCols), kModule, 54,
                                  "'CSpecConv' constructor out of memory");
    for (unsigned r = 0; r < ConvLen; r++) {
      const SConvCoeffRow& row = ConvRowTab[r];
      if (!row.CoeffTab) continue;
      for (unsigned k = row.FirstFrq; k <= row.LastFrq; k++)
        DenseTab[(k - DenseFirst) * size_t(DenseCols) + r] = row.CoeffTab[k - row.FirstFrq];
    }
  }
}

CSpecConv::~CSpecConv() {
  for (unsigned r = 0; r < ConvLen; r++) delete[] ConvRowTab[r].CoeffTab;
  delete[] ConvRowTab;
  delete[] DenseTab;
}

using vk::v4sf;

// The dense band sums, for cols <= 32 columns: out[r] = sum over bins k of
// powSpec[k] * tab[k][r], bins first .. last in ascending order, float multiply
// then float add; *energy += each powSpec[k] in the same loop, in double.
// The energy rides along: its chain of double additions then overlaps the band
// sums instead of following them.
static void denseSumsPlain(const float* powSpec, const float* tab, unsigned cols, unsigned first, unsigned last,
                           float* out, unsigned nOut, double* energy) {
  float acc[32] = {};
  double e = *energy;
  for (unsigned k = first; k <= last; k++, tab += cols) {
    const float p = powSpec[k];
    e += p;
    for (unsigned c = 0; c < cols; c++) acc[c] += p * tab[c];
  }
  for (unsigned r = 0; r < nOut; r++) out[r] = acc[r];
  *energy = e;
}

// The same for DenseCols = 4 * NC columns, the NC four-lane accumulators kept
// in registers.
template <unsigned NC>
static void denseSums(const float* powSpec, const float* tab, unsigned first, unsigned last, float* out,
                      unsigned nOut, double* energy) {
  v4sf acc[NC];
#pragma GCC unroll 8
  for (unsigned c = 0; c < NC; c++) acc[c] = v4sf{};
  double e = *energy;
  for (unsigned k = first; k <= last; k++, tab += 4 * NC) {
    const float p = powSpec[k];
    e += p;
    v4sf pv;
    vk::splat(pv, p);
#pragma GCC unroll 8
    for (unsigned c = 0; c < NC; c++) acc[c] += pv * vk::load4(tab + 4 * c);
  }
  float all[4 * NC];
  vk::store(all, acc);
  for (unsigned r = 0; r < nOut; r++) out[r] = all[r];
  *energy = e;
}

// The four-lane sums for DenseCols = 4 to 32.
static void denseSumsFour(const float* powSpec, const float* tab, unsigned cols, unsigned first, unsigned last,
                          float* out, unsigned nOut, double* energy) {
  switch (cols / 4) {
    case 1: denseSums<1>(powSpec, tab, first, last, out, nOut, energy); break;
    case 2: denseSums<2>(powSpec, tab, first, last, out, nOut, energy); break;
    case 3: denseSums<3>(powSpec, tab, first, last, out, nOut, energy); break;
    case 4: denseSums<4>(powSpec, tab, first, last, out, nOut, energy); break;
    case 5: denseSums<5>(powSpec, tab, first, last, out, nOut, energy); break;
    case 6: denseSums<6>(powSpec, tab, first, last, out, nOut, energy); break;
    case 7: denseSums<7>(powSpec, tab, first, last, out, nOut, energy); break;
    default: denseSums<8>(powSpec, tab, first, last, out, nOut, energy); break;
  }
}

#if VK_X86
// denseSums on eight-lane accumulators: N8 of them and, with Tail, one of four
// lanes for the last four columns. Per column the same float operations in the
// same order (the unit has no fused multiply-add).
template <unsigned N8, bool Tail>
__attribute__((target("avx2"))) static void denseSums8(const float* powSpec, const float* tab, unsigned first,
                                                        unsigned last, float* out, unsigned nOut, double* energy) {
  using vk::v8sf;
  const unsigned cols = 8 * N8 + (Tail ? 4 : 0);
  v8sf acc[N8];
#pragma GCC unroll 8
  for (unsigned c = 0; c < N8; c++) acc[c] = v8sf{};
  v4sf tail = {0.0f, 0.0f, 0.0f, 0.0f};
  double e = *energy;
  for (unsigned k = first; k <= last; k++, tab += cols) {
    const float p = powSpec[k];
    e += p;
    v8sf pv;
    vk::splat(pv, p);
#pragma GCC unroll 8
    for (unsigned c = 0; c < N8; c++) {
      v8sf w;
      vk::load(w, tab + 8 * c);
      acc[c] += pv * w;
    }
    // The low half of the broadcast: no second one.
    if (Tail) tail += __builtin_shufflevector(pv, pv, 0, 1, 2, 3) * vk::load4(tab + 8 * N8);
  }
  float all[8 * N8 + 4];
  vk::store(all, acc);
  vk::store(all + 8 * N8, tail);
  for (unsigned r = 0; r < nOut; r++) out[r] = all[r];
  *energy = e;
}

// The eight-lane sums for 8 to 32 columns; false for other banks.
static bool denseSumsWide(const float* powSpec, const float* tab, unsigned cols, unsigned first, unsigned last,
                          float* out, unsigned nOut, double* energy) {
  switch (cols) {
    case 8: denseSums8<1, false>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 12: denseSums8<1, true>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 16: denseSums8<2, false>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 20: denseSums8<2, true>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 24: denseSums8<3, false>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 28: denseSums8<3, true>(powSpec, tab, first, last, out, nOut, energy); return true;
    case 32: denseSums8<4, false>(powSpec, tab, first, last, out, nOut, energy); return true;
    default: return false;
  }
}
#endif

// The dense band sums on the unit in use (cols <= 32).
static void denseBandSums(const float* powSpec, const float* tab, unsigned cols, unsigned first, unsigned last,
                          float* out, unsigned nOut, double* energy) {
  const int u = vk::unit();
#if VK_X86
  if (u >= vecunit::kAVX2 && denseSumsWide(powSpec, tab, cols, first, last, out, nOut, energy)) return;
#endif
  if (u >= vecunit::kFour) return denseSumsFour(powSpec, tab, cols, first, last, out, nOut, energy);
  denseSumsPlain(powSpec, tab, cols, first, last, out, nOut, energy);
}

void CSpecConv::convSpec(const float* powSpec, float* out) const { convSpecEnergy(powSpec, out, 0); }

double CSpecConv::convSpecEnergy(const float* powSpec, float* out, unsigned nBins) const {
  // Power spectra are finite and not negative, so the products with the zeros
  // outside a row are +0 and adding them changes no sum.
  if (!DenseTab) {
    for (unsigned r = 0; r < ConvLen; r++) out[r] = 0.0f;
  } else if (DenseCols / 4 <= 8) {
    // The energy is fused only when it covers the bank's bins; else it is summed after.
    const bool fused = DenseLast < nBins;
    double e = 0.0;
    if (fused)
      for (unsigned k = 0; k < DenseFirst; k++) e += powSpec[k];
    denseBandSums(powSpec, DenseTab, DenseCols, DenseFirst, DenseLast, out, ConvLen, &e);
    if (fused) {
      for (unsigned k = DenseLast + 1; k < nBins; k++) e += powSpec[k];
      return e;
    }
  } else {
    // Larger banks: row by row.
    for (unsigned r = 0; r < ConvLen; r++) {
      const SConvCoeffRow& row = ConvRowTab[r];
      float sum = 0.0f;
      if (row.CoeffTab)
        for (unsigned b = row.FirstFrq; b <= row.LastFrq; b++) sum += powSpec[b] * row.CoeffTab[b - row.FirstFrq];
      out[r] = sum;
    }
  }
  double e = 0.0;
  for (unsigned k = 0; k < nBins; k++) e += powSpec[k];
  return e;
}

CPreFeatureCore::CPreFeatureCore(unsigned powerSpecLen, double FrqSample, const SPreFeatureForm& form)
    : SpecConv(powerSpecLen, form.Bands, FrqSample, form.FirstBark, form.DeltaBark, 1e-6),
      PowerSpecLen(powerSpecLen),
      PreSpecLen(form.Bands),
      Form(form) {}

double CPreFeatureCore::getNormFactor() const { return 1.0 / (2.0 * double(PowerSpecLen) * 16384.0); }

void CPreFeatureCore::convPowSpecVec(const float* powSpec, float zcRate, float* rec) const {
  convPowSpecValues(powSpec, zcRate, rec);
  float* spec = rec + kFeatSpec;
  for (unsigned r = 0; r < PreSpecLen; r++) {
    double v = spec[r] < 1e-30 ? 1e-30 : double(spec[r]);
    spec[r] = float(std::log(v));
  }
}

void CPreFeatureCore::convPowSpecValues(const float* powSpec, float zcRate, float* rec) const {
  // Leaves the band loudness values in the bands, where convPowSpecVec takes their logs.
  float* spec = rec + kFeatSpec;
  const double e = SpecConv.convSpecEnergy(powSpec, spec, PowerSpecLen);
  rec[kFeatZCRate] = zcRate;
  for (unsigned i = 0; i < Form.Further; i++) rec[kFeatSpec + PreSpecLen + i] = 0.0f;

  // Loudness = power^0.25. sqrt(sqrt(x)) in double rounds to the same float as
  // pow(x, 0.25) for every non-negative float, so the records keep the bits of
  // the pow form, and is several times faster.
  unsigned r0 = 0;
#if VK_SSE2
  // Two bands at a time: the vector roots round exactly as the scalar ones.
  if (vk::unit() >= vecunit::kFour)
    for (; r0 + 2 <= PreSpecLen; r0 += 2) {
      __m128d v = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(spec + r0))));
      v = _mm_sqrt_pd(_mm_sqrt_pd(v));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(spec + r0), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
#endif
  for (unsigned r = r0; r < PreSpecLen; r++) spec[r] = float(std::sqrt(std::sqrt(double(spec[r]))));
  double sum = 0.0;
  for (unsigned r = 0; r < PreSpecLen; r++) sum += spec[r];
  rec[kFeatSumLoud] = float(sum);

  double low = 0.0, high = 0.0;
  for (unsigned r = Form.ModLowFirst; r <= Form.ModLowLast && r < PreSpecLen; r++) low += spec[r];
  for (unsigned r = Form.ModHighFirst; r <= Form.ModHighLast && r < PreSpecLen; r++) high += spec[r];
  double mod = low - high;
  if (Form.ModLoudFloor && !(mod > 0.0)) mod = 0.0;
  rec[kFeatModLoud] = float(mod);

  double te = e >= 1e-30 ? 10.0 * std::log10(e) + 90.0 : -300.0 + 90.0;
  rec[kFeatTotalEnergy] = te < 0.0 ? 0.0f : float(te);
}

void CPreFeatureCore::postPreSpecVec(float* rec) const {
  float* spec = rec + kFeatSpec;
  for (unsigned r = 0; r < PreSpecLen; r++) spec[r] = float(std::exp(double(spec[r])));
  float sum = 0.0f;
  for (unsigned r = 0; r < PreSpecLen; r++) sum += spec[r];
  for (unsigned r = 0; r < PreSpecLen; r++) spec[r] /= sum;
}

double CPreFeatureCore::entropy(const float* powSpec) const {
  float sum = 0.0f;
  for (unsigned k = 0; k < PowerSpecLen; k++) sum += powSpec[k];
  if (!(sum > 0.0f)) return 0.0;  // no distribution to weigh
  double h = 0.0;
  for (unsigned k = 0; k < PowerSpecLen; k++) {
    double w = k < 4 ? 0.0 : k < 10 ? 0.02 : k < 15 ? 0.01 : k < 20 ? 0.005 : k < 50 ? 0.001 : k < 100 ? 0.0001 : 0.0;
    float p = powSpec[k] / sum;
    if (p > 0.01 && p < 0.9) h -= w * p * std::log(double(p));
  }
  return h;
}

void CPreFeatureCore::printVec(const float* rec, unsigned nBands) const {
  std::printf("%4.1f %4.0f %4.2f %4.2f |", rec[kFeatTotalEnergy], rec[kFeatZCRate], rec[kFeatSumLoud],
              rec[kFeatModLoud]);
  for (unsigned r = 0; r < nBands; r++) std::printf(" %5.3f", rec[kFeatSpec + r]);
}

CPreFeature::CPreFeature(unsigned powerSpecLen, double FrqSample)
    : CPreFeatureCore(powerSpecLen, FrqSample, kPreFeatureForm) {}

void CPreFeature::convPowSpec(const float* powSpec, float zcRate, sPreFeature* out) const {
  convPowSpecVec(powSpec, zcRate, CPreRecordView(*out).values());
}

void CPreFeature::postPreSpec(sPreFeature* rec) const { postPreSpecVec(CPreRecordView(*rec).values()); }

void CPreFeature::printPreFeature(sPreFeature* rec) const { printVec(CConstPreRecordView(*rec).values(), PreSpecLen); }

// The differences share the record's layout, so the same view reads them.
void CPreFeature::printDeltaFeature(sDeltaFeature* rec) const {
  printVec(CConstPreRecordView(*rec).values(), kPreSpecLen);
}

void CPreFeature::printFeature(sFeature* rec) const {
  printPreFeature(&rec->Pre);
  std::printf("\n");
  printDeltaFeature(&rec->Delta);
  std::printf("\n");
  printDeltaFeature(&rec->DDelta);
  std::printf("\n");
}
