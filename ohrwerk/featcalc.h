// featcalc.h: the Bark filter bank (CSpecConv) and the per-frame feature record
// (CPreFeature) computed from one power spectrum.
//
// The arithmetic is shared by every library generation; what differs (band
// count and spacing, the bands of the modulation loudness, its floor, the record
// length) is one SPreFeatureForm. The records are handled as float vectors laid
// out as the form says, reached through CPreRecordView; CPreFeature adds the
// typed access of the current record.
#ifndef FEATCALC_H
#define FEATCALC_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "feature.h"

// Pure steps of the bank, exposed for the tests.
namespace featcalc {

// Bark value of f Hz: 13 atan(0.76 f / 1000) + 3.5 atan((f / 7500)^2).
double bark(double f);
// Excitation level in dB relative to the peak (0 at the peak) at dz Bark below
// the centre (negative above it): piecewise linear through eight points, the
// outer segments extended.
double erpeg(double dz);
// 10^x as e^(x ln 10).
double exp10(double x);
// Frequency in Hz whose Bark value is z, by bisection on 0 .. 25000 Hz to 0.1 Hz;
// -1.0 when z lies outside bark(0) .. bark(25000).
double freq(double z);

}  // namespace featcalc

// Where the fields of a record sit and how the generation computes them.
struct SPreFeatureForm {
  unsigned Bands;                 // Bark bands (rows of the bank)
  double FirstBark, DeltaBark;    // centre of the first row and row spacing, Bark
  unsigned ModLowFirst, ModLowLast;    // bands added in ModLoud (inclusive)
  unsigned ModHighFirst, ModHighLast;  // bands subtracted in ModLoud (inclusive)
  bool ModLoudFloor;              // ModLoud not above 0 becomes 0
  unsigned Further;               // values after the bands, set to 0
  unsigned VadDetLen;             // values the detectors read from the record's start
};

// The current library: 20 bands at 1, 2, .. 20 Bark, ModLoud = bands 1..13 minus
// 17..19 floored at 0, 26 values, the detectors reading 24.
extern const SPreFeatureForm& kPreFeatureForm;

// Record positions, the same in every generation.
enum { kFeatTotalEnergy = 0, kFeatZCRate = 1, kFeatSumLoud = 2, kFeatModLoud = 3, kFeatSpec = 4 };

// A frame record of any generation seen through its named values, and as the
// flat float vector from TotalEnergy on that the Bark bank writes and the
// detectors read (kFeat* positions). TValue is float, or const float for a
// record that is only read (CConstPreRecordView). Not owned: valid while the
// record lives.
template <class TValue>
class CPreRecordViewOf {
 public:
  template <class TRec>
  explicit CPreRecordViewOf(TRec& rec) : Values(&rec.TotalEnergy) {
    using TPlain = std::remove_cv_t<TRec>;
    // The flat vector is only the record when every value sits at its position.
    static_assert(std::is_standard_layout<TPlain>::value, "a record must be a plain layout");
    static_assert(offsetof(TPlain, TotalEnergy) == kFeatTotalEnergy * sizeof(float) &&
                      offsetof(TPlain, ZCRate) == kFeatZCRate * sizeof(float) &&
                      offsetof(TPlain, SumLoud) == kFeatSumLoud * sizeof(float) &&
                      offsetof(TPlain, ModLoud) == kFeatModLoud * sizeof(float) &&
                      offsetof(TPlain, Spec) == kFeatSpec * sizeof(float),
                  "a record must hold its values at the kFeat positions");
    static_assert(sizeof(TPlain) % sizeof(float) == 0, "a record must be packed floats");
  }

  // The whole record, as long as its form says (the detectors read its first
  // getVadDetFeatureLen values).
  TValue* values() const { return Values; }
  TValue& totalEnergy() const { return Values[kFeatTotalEnergy]; }
  TValue& zcRate() const { return Values[kFeatZCRate]; }
  TValue& sumLoud() const { return Values[kFeatSumLoud]; }
  TValue& modLoud() const { return Values[kFeatModLoud]; }
  // The form's bands, from the first.
  TValue* bands() const { return Values + kFeatSpec; }

 private:
  TValue* Values;
};
using CPreRecordView = CPreRecordViewOf<float>;
using CConstPreRecordView = CPreRecordViewOf<const float>;

class CSpecConv {
 public:
  // One filter: weights of the bins FirstFrq .. LastFrq (inclusive).
  struct SConvCoeffRow {
    uint16_t FirstFrq;
    uint16_t LastFrq;
    float MidFrqHz;    // centre in Hz, -1.0 when outside 0 .. 25000 Hz
    float* CoeffTab;   // LastFrq - FirstFrq + 1 weights (owned); null for an empty row
  };

  // ConvLen rows centred at FirstBarkGroup, + DeltaBarkGroup, ... (Bark) over the
  // bins 1 .. PowerSpecLen-1 of a spectrum of bin spacing FrqSample/(2 PowerSpecLen)
  // Hz; a row keeps its first run of weights above MinWeightLimit. A row without
  // such a weight is reported (!Warn 61) and stays empty. FATAL 54/66 when out of memory.
  CSpecConv(unsigned PowerSpecLen, unsigned ConvLen, double FrqSample, double FirstBarkGroup,
            double DeltaBarkGroup, double MinWeightLimit);
  ~CSpecConv();
  CSpecConv(const CSpecConv&) = delete;
  CSpecConv& operator=(const CSpecConv&) = delete;

  // out[r] = sum of powSpec[k] * weight over the bins of row r (float), for the
  // ConvLen rows; an empty row gives 0.
  void convSpec(const float* powSpec, float* out) const;
  // The same, and the sum of powSpec[0 .. nBins-1] added in bin order in double
  // (the frame energy), in one pass over the spectrum.
  double convSpecEnergy(const float* powSpec, float* out, unsigned nBins) const;

  unsigned getConvLen() const { return ConvLen; }
  unsigned getPowerSpecLen() const { return PowerSpecLen; }
  double getDeltaFrqSpec() const { return DeltaFrqSpec; }
  const SConvCoeffRow& getRow(unsigned r) const { return ConvRowTab[r]; }

 private:
  const double DeltaFrqSpec;  // Hz per bin
  unsigned PowerSpecLen;
  unsigned ConvLen;
  SConvCoeffRow* ConvRowTab;
  // The same weights as a bins x DenseCols matrix (rows padded to a multiple
  // of 4), 0 outside each row, for bins DenseFirst .. DenseLast: the rows are
  // then summed side by side. Each row still adds its terms in bin order, and
  // the added zeros leave its sum exact.
  unsigned DenseFirst, DenseLast;
  unsigned DenseCols;
  float* DenseTab;
};

// Bank and record arithmetic of one generation, on records as float vectors.
class CPreFeatureCore {
 public:
  // The bank for spectra of PowerSpecLen bins at FrqSample Hz, laid out by form
  // (kept by reference: a static form).
  CPreFeatureCore(unsigned PowerSpecLen, double FrqSample, const SPreFeatureForm& form);

  // The record of one frame into rec (form's record length): energy, zc, loudness
  // sum, modulation loudness, the natural log of each band loudness (floor 1e-30),
  // the further values 0.
  void convPowSpecVec(const float* powSpec, float zcRate, float* rec) const;
  // Only the four frame values of convPowSpecVec (energy, zc, loudness sum,
  // modulation loudness), the same to the bit, and the further values 0; the
  // bands are left holding the band loudness, not its log. For callers that read
  // no band.
  void convPowSpecValues(const float* powSpec, float zcRate, float* rec) const;
  // Bands of rec to e^value, then divided by their float sum (they sum to 1).
  void postPreSpecVec(float* rec) const;
  // 1 / (2 PowerSpecLen 2^14): the scale of the analysis window that puts the
  // energy of a 16-bit signal on the dB scale of the record.
  double getNormFactor() const;
  unsigned getVadDetFeatureLen() const { return Form.VadDetLen; }
  unsigned getRecordLen() const { return kFeatSpec + Form.Bands + Form.Further; }
  unsigned getPreSpecLen() const { return PreSpecLen; }
  // Weighted spectral entropy of the PowerSpecLen bins; 0 for a zero spectrum.
  double entropy(const float* powSpec) const;
  // "%4.1f %4.0f %4.2f %4.2f |" and " %5.3f" per band of nBands, no line end, stdout.
  void printVec(const float* rec, unsigned nBands) const;

  const CSpecConv& getSpecConv() const { return SpecConv; }
  const SPreFeatureForm& getForm() const { return Form; }

 protected:
  CSpecConv SpecConv;
  unsigned PowerSpecLen;
  unsigned PreSpecLen;
  const SPreFeatureForm& Form;
};

// The current library's record computation (20 bands, sPreFeature).
class CPreFeature : public CPreFeatureCore {
 public:
  // The front-ends use 128 bins at 16000.0 Hz.
  CPreFeature(unsigned PowerSpecLen, double FrqSample);

  // The record of one frame from its power spectrum and zero-crossing count.
  void convPowSpec(const float* powSpec, float zcRate, sPreFeature* out) const;
  // Bands to the normalised loudness distribution.
  void postPreSpec(sPreFeature* rec) const;
  // The record's start as the detectors' float vector (getVadDetFeatureLen values).
  float* getVadDetFeature(sPreFeature* rec) const { return CPreRecordView(*rec).values(); }

  void printPreFeature(sPreFeature* rec) const;
  void printDeltaFeature(sDeltaFeature* rec) const;
  // Pre, Delta and DDelta, each followed by a line end.
  void printFeature(sFeature* rec) const;
};

#endif  // FEATCALC_H
