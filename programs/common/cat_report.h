// cat_report.h: what a run made of the lines of its catalogue (a list of
// signal and label files), and the line that closes a run that could not use
// them all.
#ifndef CAT_REPORT_H
#define CAT_REPORT_H

#include <string>
#include <vector>

// The lines a run used and the numbers (from 1, in order) of those it tried
// and could not use.
struct sCatalogReport {
  long Used = 0;
  std::vector<long> Skipped;
  // Every line tried was used, and there was one at least: a run over an
  // empty catalogue has done nothing and must not pass for one that worked.
  bool complete() const { return Skipped.empty() && Used > 0; }
};

// For a report that is not complete: "ERROR <module> <nr>, <verb> <n> of <m>
// line[s] of catalog-file: <catalog>; skipped: line[s] <i>, <j>\n" (m the
// lines tried; without the "; skipped: ..." part when none was); nothing for a
// complete one. 0 for a complete report, else -1.
int ReportCatalogLines(const char* module, int nr, const char* verb, const sCatalogReport& report,
                       const std::string& catalog);

#endif  // CAT_REPORT_H
