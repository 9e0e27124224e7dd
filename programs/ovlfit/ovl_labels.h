// ovl_labels.h: which mixture a labelled frame trains. Every mixture of the
// detector has a label name (Tools.Label.SilentName.<i>, SpeechName.<i>,
// OverlapName.<i>); a frame trains the first mixture whose name occurs in its
// label text.
#ifndef OVL_LABELS_H
#define OVL_LABELS_H

#include <cstdio>
#include <string>
#include <vector>

#include "lab_list.h"

// Characters kept of a label name.
enum { kOvlNameMax = 255 };

enum EOvlClass { kOvlUnused = 0, kOvlSpeech = 1, kOvlSilent = 2, kOvlOverlap = 3 };

// The names by mixture index; Overlap stays empty without the three-class detector.
struct sOvlLabelNames {
  std::vector<std::string> Silent;
  std::vector<std::string> Speech;
  std::vector<std::string> Overlap;
};

// Reads nrSi silence, nrSp speech and nrOv overlap names from cfg, in this
// order, each cut at kOvlNameMax characters. 0, or -1 after
// "ERROR: can't find %d-th SilentLabel in cfg-file '<cfgName>'" (SpeechLabel,
// OverlapLabel) on stderr at the first name that is missing ("???").
int ReadOvlLabelNames(FILE* cfg, int nrSi, int nrSp, int nrOv, const std::string& cfgName,
                      sOvlLabelNames& names);

struct sOvlMatch {
  EOvlClass Class;
  int Index;  // mixture index within the class; -1 when unused
};

// Class and mixture of a frame whose label text is label: the first speech name
// (in index order) that occurs anywhere in it, else the first silence name, else
// the first overlap name, else unused. Speech goes first on purpose: with the
// names "speech" and "nonspeech", every "nonspeech" frame counts as speech.
sOvlMatch ClassifyLabel(const char* label, const sOvlLabelNames& names);

// Time of frame n (10 ms frames) as the trace lines give it: "%d.%03d" with
// n / 100 seconds and (n mod 100) * 10 milliseconds (150 -> "1.500").
std::string OvlTraceTime(long n);

#endif  // OVL_LABELS_H
