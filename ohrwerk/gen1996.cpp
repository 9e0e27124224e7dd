// gen1996: the 1996 library generation as forms of the current classes.
#include "gen1996.h"

namespace gen1996 {

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file)
    : ::CSpeechNonSpeech(len, frameTime, file, kVocSelGeneration) {}

}  // namespace gen1996
