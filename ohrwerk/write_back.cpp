// write_back: the write-back keys of the components, asked of a parameter file.
#include "write_back.h"

#include "gainctrl.h"
#include "linenorm.h"
#include "paramet.h"
#include "vocsel_gmm.h"

const std::vector<const char*> kOhrwerkWriteBackKeys = {CSpeechNonSpeech::kWriteBackKey, CLineNorm::kWriteBackKey,
                                                        CGainControl::kWriteBackKey};
const std::vector<const char*> kDetectorWriteBackKeys = {CSpeechNonSpeech::kWriteBackKey};

const char* AskedWriteBack(FILE* f, const std::vector<const char*>& keys) {
  for (const char* key : keys)
    if (ParFileSaysYes(f, key)) return key;
  return nullptr;
}
