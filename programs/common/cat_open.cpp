// cat_open: the parameter file and the catalogue of a catalogue program.
#include "cat_open.h"

#include "dbg_mess.h"
#include "io_guard.h"
#include "par_open.h"
#include "shown_name.h"

int OpenCatalogRun(const sCatalogRunForm& form, const std::string& cfgName, const std::string& catalogName,
                   FILE*& cfg, FILE*& catalog) {
  static const char* const kCfgText = "can't open channel-file:";
  cfg = OpenParameterFile(cfgName, form.Module, form.CfgNr, kCfgText);
  if (!cfg) return -1;
  // If the file cannot be set up for write-back, cfg is closed and nulled here, and the catalogue
  // is opened only after the parameter file is settled.
  if (OpenForWriteBack(cfg, cfgName, kOhrwerkWriteBackKeys, form.Module, form.CfgNr, kCfgText) != 0) {
    std::fclose(cfg);
    cfg = nullptr;
    return -1;
  }
  catalog = OpenInputFile(catalogName, "r");
  // On this failure cfg is closed too, so a -1 from any step leaves both streams closed.
  if (!catalog) {
    DbgError(form.Module, form.CatalogNr, "can't open catalog-file:", ShownName(catalogName).c_str());
    std::fclose(cfg);
    cfg = nullptr;
    return -1;
  }
  return 0;
}
