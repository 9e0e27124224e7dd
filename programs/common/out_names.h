// out_names.h: names of output files built from an input's name (framedump,
// vadfit, refalign). io_guard.h checks that no two of them are one file.
#ifndef OUT_NAMES_H
#define OUT_NAMES_H

#include <string>

// framedump: "<outpath>/<signal>.<ending>", the signal argument unchanged
// (train, rec/chan1.wav, pfile -> train/rec/chan1.wav.pfile).
std::string DumpOutName(const std::string& outPath, const std::string& signal,
                        const std::string& ending);

// vadfit and refalign: the file name of the signal argument cut at its first
// '.' (leading dots skipped), then ".<ending>"; the directory part is kept as
// given, dots and all (d.x/rec.8.sph, correl -> d.x/rec.correl). A name without
// such a '.' is kept whole.
std::string FitOutName(const std::string& signal, const std::string& ending);

#endif  // OUT_NAMES_H
