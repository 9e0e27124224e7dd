// gen2001: the January-2001 library generation as forms of the current classes.
#include "gen2001.h"

namespace gen2001 {

const SPreFeatureForm kPreFeatureForm = {kPreSpecLen, 1.0, 1.0, 1, 13, 17, 19, false, 0, kVadDetFeatureLen};

static_assert(kFeatSpec + kPreSpecLen == sizeof(sPreFeature) / sizeof(float),
              "kPreFeatureForm must describe gen2001::sPreFeature");

const SVocSelGeneration kVocSelGeneration = {kSpeechFlagNames2001, flagFrom2001, flagTo2001, true};

// The FATAL numbers of the graph builder are those of the three-argument constructor.
static const SGraphFatal kGraphFatal = {"CSpeechNonSpeech", 260, 307, 311};

CLeanFront::CLeanFront(FILE* cfg) : CLeanFrontCore(cfg, kPreFeatureForm, kFramerCurrent), prefp(nullptr) {
  prefp = new sPreFeature();
  bindRecord(CPreRecordView(*prefp));
}

CLeanFront::~CLeanFront() { delete prefp; }

sPreFeature* CLeanFront::getNextPre() { return calcPreFeature() == 0 ? prefp : nullptr; }

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file)
    : ::CSpeechNonSpeech(len, frameTime, file, 1, kVocSelGeneration, kGraphFatal) {}

}  // namespace gen2001
