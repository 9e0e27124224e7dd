// cat_report: the closing line of a run over a catalogue that left lines unused.
#include "cat_report.h"

#include "dbg_mess.h"

int ReportCatalogLines(const char* module, int nr, const char* verb, const sCatalogReport& report,
                       const std::string& catalog) {
  // An empty catalogue (Used 0, nothing skipped) is not complete, so it is reported as "0 of 0
  // lines" and returns -1.
  if (report.complete()) return 0;
  const long tried = report.Used + long(report.Skipped.size());
  std::string skipped;
  if (!report.Skipped.empty()) {
    skipped = report.Skipped.size() == 1 ? "; skipped: line " : "; skipped: lines ";
    for (size_t k = 0; k < report.Skipped.size(); k++)
      skipped += (k == 0 ? "" : ", ") + std::to_string(report.Skipped[k]);
  }
  DbgErrorF(module, nr, verb, "%ld of %ld line%s of catalog-file: %s%s\n", report.Used, tried, tried == 1 ? "" : "s",
            catalog.c_str(), skipped.c_str());
  return -1;
}
