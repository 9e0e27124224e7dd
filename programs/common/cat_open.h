// cat_open.h: the two inputs of a program that walks a catalogue (a list of
// signal and label files) with the look-ahead preprocessor: its parameter
// file and the catalogue itself, opened together before anything is built.
#ifndef CAT_OPEN_H
#define CAT_OPEN_H

#include <cstdio>
#include <string>

// The module and the message numbers that report the two files.
struct sCatalogRunForm {
  const char* Module;
  int CfgNr;      // "can't open channel-file:"
  int CatalogNr;  // "can't open catalog-file:"
};

// Opens cfgName for reading, reopened for update when one of the look-ahead
// preprocessor's write-back keys is on in it (OpenParameterFile and
// OpenForWriteBack, reporting with form.CfgNr), then catalogName for reading.
// 0 with cfg and catalog set, both owned by the caller; or -1 after
// "ERROR <module> <nr>, can't open channel-file: ..." or "..., can't open
// catalog-file: <name>\n" (the name as ShownName gives it), with neither
// stream left open.
int OpenCatalogRun(const sCatalogRunForm& form, const std::string& cfgName, const std::string& catalogName,
                   FILE*& cfg, FILE*& catalog);

#endif  // CAT_OPEN_H
