// live_catalog.h: the catalogue of the live programs: one line per signal,
// its first token the signal file, its second the label file (tokens separated
// by blanks, commas, tabs or line ends; further tokens are ignored).
#ifndef LIVE_CATALOG_H
#define LIVE_CATALOG_H

#include <cstdio>
#include <string>

enum ECatalogLine {
  kCatalogEntry = 0,   // a signal and a label file
  kCatalogEnd = 1,     // end of the file, or a line without any token
  kCatalogNoLabel = 2  // a line of one token: the catalogue ends there as well
};

struct sCatalogLine {
  std::string Signal;
  std::string Label;
  long LineNr = 0;  // of the line just read, from 1
};

// Reads the next line of f (not owned) into line, whole whatever its length.
// Returns the kind of the line; Signal and Label are set for kCatalogEntry
// only.
ECatalogLine ReadCatalogLine(FILE* f, sCatalogLine& line);

// After a line that ended the catalogue: the number of the next line of f that
// holds a token (it and the lines after it are not read as catalogue lines),
// or 0 when none does. Reads f to its end.
long NextCatalogTokenLine(FILE* f, long lineNr);

#endif  // LIVE_CATALOG_H
