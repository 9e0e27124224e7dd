#include "vadlive.h"

#include <cstdio>
#include <string>

#include "cat_open.h"
#include "dbg_mess.h"
#include "gen1996.h"
#include "result_guard.h"
#include "shown_name.h"

// The program keeps the module name of the detector it grew from.
static const char* const kModule = "vadscan";

static const char* const kUsage = "usage: vadscan <channel-file> <catalog-file>\n";

void ReportReadModeU() { DbgError(kModule, 127, "wrong cfg-file use: Ohrwerk.ReadMode = P"); }

void ReportLabelOpen(const char* path) { DbgError(kModule, 102, "can't open label-file:", ShownName(path).c_str()); }

void ReportLabelRead(const char* path) {
  DbgError(kModule, 109, "can't read start and stop in label-file:", ShownName(path).c_str());
}

int ReportUnscoredLines(const sCatalogReport& report, const char* catalog) {
  return ReportCatalogLines(kModule, 130, "scored", report, catalog);
}

void ReportCatalogRest(ECatalogLine kind, const char* catalog, long endLineNr, long nextLineNr) {
  if (kind == kCatalogNoLabel)
    DbgWarnF(kModule, 83, "catalog-file ends at its line without label-file:",
             "%s, line %ld; line %ld and after are not read\n", catalog, endLineNr, nextLineNr);
  else
    DbgWarnF(kModule, 82, "catalog-file ends at its empty line:", "%s, line %ld; line %ld and after are not read\n",
             catalog, endLineNr, nextLineNr);
}

namespace {

struct sVadLiveArgs {
  const char* ChannelFile = nullptr;
  const char* CatalogFile = nullptr;
};

// Made in this order and destroyed in the reverse one (label list,
// preprocessor, CTool): the preprocessor's components write their learned
// values back into cfg when it goes.
int RunVadLive(const sVadLiveArgs& a, FILE* cfg, FILE* catalog) {
  CTool tool(cfg);
  gen1996::COhrwerk pre(cfg);
  // The detector decides from the first frame on: zero defaults are no model.
  if (pre.checkVocSelModel(kModule, 90, a.ChannelFile) != 0) return -1;
  std::string key = tool.keyWord();
  gen1996::CListOfLabel labels(key.c_str());
  sLiveStats stats;
  const sCatalogReport report = RunVadLiveCatalog(pre, labels, tool, catalog, a.CatalogFile, stdout, stats);
  PrintLiveReport(stdout, a.CatalogFile, stats);
  int status = ReportUnscoredLines(report, a.CatalogFile);
  if (CloseResult(stdout, kModule, 78) != 0) status = -1;
  return status;
}

}  // namespace

int VadLiveMain(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return -1;
  }
  sVadLiveArgs a{argv[1], argv[2]};
  FILE* cfg = nullptr;
  FILE* catalog = nullptr;
  if (OpenCatalogRun({kModule, 73, 75}, a.ChannelFile, a.CatalogFile, cfg, catalog) != 0) return -1;
  int status = RunVadLive(a, cfg, catalog);
  std::fclose(catalog);
  bool failed = std::ferror(cfg) != 0;
  if (std::fclose(cfg) != 0 || failed) {
    DbgErrorSys(kModule, 77, "can't write channel-file", a.ChannelFile);
    status = -1;
  }
  return status;
}
