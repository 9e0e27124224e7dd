// feature.h: the per-frame feature records shared by the front-ends, the
// detectors and the programs. All records are plain float layouts, read by the
// detectors as one float vector from the record's start.
//
// This is the current library's form (20 Bark bands, two program-filled values:
// 26 floats). An earlier library generation declares its own records of the same
// names in a namespace of its own, laid out as its SPreFeatureForm says
// (featcalc.h), so the arithmetic is shared and only the layout differs.
#ifndef FEATURE_H
#define FEATURE_H

enum { kPreSpecLen = 20 };  // Bark bands of the current library

// One 10 ms frame.
struct sPreFeature {
  float TotalEnergy;  // 10 log10(summed power spectrum) + 90, at least 0 (dB)
  float ZCRate;       // zero crossings of the frame's window (count)
  float SumLoud;      // sum of the band loudnesses
  float ModLoud;      // loudness of bands 1..13 minus that of bands 17..19, at least 0
  float Spec[kPreSpecLen];  // ln band loudness, or the normalised loudness after postPreSpec
  // Filled by the programs: zero crossings times normalised modulation loudness,
  // and the channel energy relative to the mean table-microphone energy.
  float Further[2];
};

// First or second differences of sPreFeature; the two further values stay unused.
struct sDeltaFeature {
  float TotalEnergy;
  float ZCRate;
  float SumLoud;
  float ModLoud;
  float Spec[kPreSpecLen];
  float Further[2];
};

// Gain-normalised scalars.
struct sNormFeature {
  float TotalEnergy;
  float ZCRate;
  float SumLoud;
  float ModLoud;
};

// Everything the look-ahead preprocessor keeps of one frame, over a
// generation's record and difference types.
template <class TPre, class TDelta>
struct sFeatureOf {
  TPre Pre;
  TDelta Delta;
  TDelta DDelta;
  sNormFeature Norm;
  sNormFeature DNorm;
  sNormFeature DDNorm;
};
using sFeature = sFeatureOf<sPreFeature, sDeltaFeature>;

static_assert(sizeof(sPreFeature) == 26 * sizeof(float), "sPreFeature must be 26 packed floats");
static_assert(sizeof(sDeltaFeature) == 26 * sizeof(float), "sDeltaFeature must be 26 packed floats");
static_assert(sizeof(sNormFeature) == 4 * sizeof(float), "sNormFeature must be 4 packed floats");

#endif  // FEATURE_H
