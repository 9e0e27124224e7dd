/*
 * Reads the silent, speech and overlap label-name lists from an open configuration file, cutting
 * each name to kOvlNameMax characters, and sorts a label into one of those kinds. It also renders
 * a count n as n/100 with three decimals.
 */
#include "ovl_labels.h"

#include <cstring>

#include "tool_keys.h"

static int readKind(FILE* cfg, const char* keyBase, const char* what, int count, const std::string& cfgName,
                    std::vector<std::string>& names) {
  names.clear();
  if (ReadLabelNames(cfg, keyBase, what, count, cfgName, names) != 0) return -1;
  for (std::string& n : names)
    if (n.size() > kOvlNameMax) n.resize(kOvlNameMax);
  return 0;
}

int ReadOvlLabelNames(FILE* cfg, int nrSi, int nrSp, int nrOv, const std::string& cfgName,
                      sOvlLabelNames& names) {
  if (readKind(cfg, "Tools.Label.SilentName.", "SilentLabel", nrSi, cfgName, names.Silent) != 0) return -1;
  if (readKind(cfg, "Tools.Label.SpeechName.", "SpeechLabel", nrSp, cfgName, names.Speech) != 0) return -1;
  // The kinds are read in this order, and the first failure stops the rest.
  if (readKind(cfg, "Tools.Label.OverlapName.", "OverlapLabel", nrOv, cfgName, names.Overlap) != 0) return -1;
  return 0;
}

static int firstIn(const char* label, const std::vector<std::string>& names) {
  // A label matches when a name occurs anywhere inside it, and the earliest name in list order
  // wins.
  for (size_t i = 0; i < names.size(); i++)
    if (std::strstr(label, names[i].c_str())) return int(i);
  return -1;
}

// Speech is tried before silent and overlap, so a label holding both a speech and a silent name
// counts as speech.
sOvlMatch ClassifyLabel(const char* label, const sOvlLabelNames& names) {
  if (!label) return {kOvlUnused, -1};
  int i = firstIn(label, names.Speech);
  if (i >= 0) return {kOvlSpeech, i};
  i = firstIn(label, names.Silent);
  if (i >= 0) return {kOvlSilent, i};
  i = firstIn(label, names.Overlap);
  if (i >= 0) return {kOvlOverlap, i};
  return {kOvlUnused, -1};
}

std::string OvlTraceTime(long n) {
  char buf[48];
  // n = 1234 gives 12 and 34 * 10 = 340, printed as "12.340".
  std::snprintf(buf, sizeof buf, "%d.%03d", int(n / 100), int((n % 100) * 10));
  return buf;
}
