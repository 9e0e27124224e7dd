// write_back.h: whether a component built from a parameter file will rewrite
// that file in place when it is destroyed (its write-back key on). A program
// asks before it builds one, so that it opens the file for update then, and
// read-only otherwise; a file opened read-only would fail only at the end.
#ifndef WRITE_BACK_H
#define WRITE_BACK_H

#include <cstdio>
#include <vector>

// The write-back keys of the look-ahead preprocessor's components (ohrw_zar.h),
// in the order they are asked: the detector, the channel compensation, the
// gain control.
extern const std::vector<const char*> kOhrwerkWriteBackKeys;
// The detector's alone, for a program that builds detectors from a model file.
extern const std::vector<const char*> kDetectorWriteBackKeys;

// The first of keys that reads "Yes" in f, as its component's CParBool reads
// it; null when none does (or f is null). Prints nothing; f is left rewound.
const char* AskedWriteBack(FILE* f, const std::vector<const char*>& keys);

#endif  // WRITE_BACK_H
