// out_names.h: names of the output files of framedump and vadfit, and the check
// that no two of them (and no output and input) are one file.
#ifndef OUT_NAMES_H
#define OUT_NAMES_H

#include <string>
#include <vector>

// framedump: "<outpath>/<signal>.<ending>", the signal argument unchanged
// (train, rec/chan1.wav, pfile -> train/rec/chan1.wav.pfile).
std::string DumpOutName(const std::string& outPath, const std::string& signal,
                        const std::string& ending);

// vadfit: the signal argument cut at its first '.' (leading dots skipped, so
// ../rec/a.wav keeps its directory part), then ".<ending>"
// (rec/chan1.wav, pflab -> rec/chan1.pflab). A name without such a '.' is kept whole.
std::string FitOutName(const std::string& signal, const std::string& ending);

// The absolute form of path used to compare files: the longest leading part of
// its directories that exists is resolved through the file system (symbolic
// links, "." and ".."), the rest is normalised by its text.
std::string ResolvePath(const std::string& path);

// Index of the first output that resolves to the same file as an earlier output
// or as one of the inputs (which would be truncated before it is read); -1 when
// all outputs are distinct files. `other` receives the name it collides with.
long FindOutputCollision(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         std::string* other = nullptr);

#endif  // OUT_NAMES_H
