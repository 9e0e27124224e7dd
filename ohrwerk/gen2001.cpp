// gen2001: the January-2001 library generation as forms of the current classes.
#include "gen2001.h"

namespace gen2001 {

CLeanFront::CLeanFront(FILE* cfg) : CLeanFrontCore(cfg, kPreFeatureForm, kFramerCurrent), prefp(nullptr) {
  prefp = new sPreFeature();
  bindRecord(CPreRecordView(*prefp));
}

CLeanFront::~CLeanFront() { delete prefp; }

sPreFeature* CLeanFront::getNextPre() { return calcPreFeature() == 0 ? prefp : nullptr; }

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file)
    : ::CSpeechNonSpeech(len, frameTime, file, kVocSelGeneration) {}

}  // namespace gen2001
