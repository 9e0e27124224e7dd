// gen1996: the 1996 library generation as forms of the current classes.
#include "gen1996.h"

#include <new>

#include "recpump.h"
#include "siginput.h"

namespace gen1996 {

// 25 rows at 1.0, 1.8 .. 20.2 Bark; ModLoud = bands 1..16 minus 21..24, not floored.
const SPreFeatureForm kPreFeatureForm = {kPreSpecLen, 1.0, 0.8, 1, 16, 21, 24, false, 0, kVadDetFeatureLen};

static_assert(kFeatSpec + kPreSpecLen == sizeof(sPreFeature) / sizeof(float),
              "kPreFeatureForm must describe gen1996::sPreFeature");

const SVocSelGeneration kVocSelGeneration = {kSpeechFlagNames1996, flagFrom1996, flagTo1996, false};

static const SSigDevice kDevices[] = {
    {"FileILS", newSigInputFileILS},
    {"recpump", newSigInputRecpump},
    {"AudioFile", newSigInputAudioFile},
};

const SFramerGeneration kFramerGeneration = {
    kDevices, int(sizeof kDevices / sizeof kDevices[0]), false, 64, 66, 74, 83, 151, 198};

const SLabelGeneration kLabelGeneration = {kLabelNameMax, kLabelNameMax, -120, false, "Sync", 228, 234, 284, 300};

// The FATAL numbers of the graph builder are those of the three-argument constructor.
static const SGraphFatal kGraphFatal = {"CSpeechNonSpeech", 260, 307, 311};

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file)
    : ::CSpeechNonSpeech(len, frameTime, file, 1, kVocSelGeneration, kGraphFatal) {}

// This generation has no three-class detector: overlap is never asked for.
static ::CSpeechNonSpeech* makeVocSel(unsigned len, double period, FILE* cfg, bool) {
  return new (std::nothrow) CSpeechNonSpeech(len, period, cfg);
}

const SOhrwerkGeneration kOhrwerkGeneration = {
    kSpeechFlagNames1996, flagFrom1996, flagTo1996, &kPreFeatureForm, &kFramerGeneration,
    &kLineNormGen1996,    &kGainCtrlGen1996,       false,      false,            makeVocSel};

}  // namespace gen1996
