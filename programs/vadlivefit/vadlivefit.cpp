#include "vadlivefit.h"

#include <cstdio>
#include <string>

#include "cat_open.h"
#include "dbg_mess.h"
#include "gen1996.h"
#include "result_guard.h"
#include "shown_name.h"

// The program keeps the module name of the trainer it grew from.
static const char* const kModule = "vadfit";

static const char* const kUsage = "usage: vadfit <channel-file> <catalog-file>\n";

void ReportFitStart(const char* signal) {
  std::fprintf(stderr, "Can't start ohrwerk with signalfile %s\n", ShownName(signal).c_str());
}

void ReportFitLabelOpen(const char* path) { DbgError(kModule, 93, "can't open label-file:", ShownName(path).c_str()); }

void ReportFitLabelRead(const char* path) {
  DbgError(kModule, 102, "can't read start and stop in label-file:", ShownName(path).c_str());
}

int ReportFitUnusedLines(const sCatalogReport& report, const char* catalog) {
  return ReportCatalogLines(kModule, 110, "trained on", report, catalog);
}

void ReportFitCatalogRest(ECatalogLine kind, const char* catalog, long endLineNr, long nextLineNr) {
  if (kind == kCatalogNoLabel)
    DbgWarnF(kModule, 79, "catalog-file ends at its line without label-file:",
             "%s, line %ld; line %ld and after are not read\n", catalog, endLineNr, nextLineNr);
  else
    DbgWarnF(kModule, 78, "catalog-file ends at its empty line:", "%s, line %ld; line %ld and after are not read\n",
             catalog, endLineNr, nextLineNr);
}

namespace {

struct sVadLiveFitArgs {
  const char* ChannelFile = nullptr;
  const char* CatalogFile = nullptr;
};

// Made in this order and destroyed in the reverse one (label list,
// preprocessor, CTool): the detector writes the trained models back into cfg
// when the preprocessor goes, the channel compensation and the gain control
// their learned values (each when its write-back key is on).
int RunVadLiveFit(const sVadLiveFitArgs& a, FILE* cfg, FILE* catalog) {
  CTool tool(cfg);
  gen1996::COhrwerk pre(cfg);
  std::string key = tool.keyWord();
  gen1996::CListOfLabel labels(key.c_str());
  int status = ReportFitUnusedLines(RunVadLiveFitCatalog(pre, labels, tool, catalog, a.CatalogFile), a.CatalogFile);
  if (CloseResult(stdout, kModule, 85) != 0) status = -1;
  return status;
}

}  // namespace

int VadLiveFitMain(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return -1;
  }
  sVadLiveFitArgs a{argv[1], argv[2]};
  FILE* cfg = nullptr;
  FILE* catalog = nullptr;
  if (OpenCatalogRun({kModule, 69, 71}, a.ChannelFile, a.CatalogFile, cfg, catalog) != 0) return -1;
  int status = RunVadLiveFit(a, cfg, catalog);
  std::fclose(catalog);
  bool failed = std::ferror(cfg) != 0;
  if (std::fclose(cfg) != 0 || failed) {
    DbgErrorSys(kModule, 73, "can't write channel-file", a.ChannelFile);
    status = -1;
  }
  return status;
}
