// par_open.h: how a program opens the parameter and model files of its
// command line: for reading, and for update only where a component built from
// the file rewrites it in place when it is destroyed (its write-back key on),
// so that a file the user may read but not write serves every other run.
#ifndef PAR_OPEN_H
#define PAR_OPEN_H

#include <cstdio>
#include <string>
#include <vector>

#include "write_back.h"

// Opens name for reading (a directory is refused like a file that cannot be
// read). The stream, owned by the caller; or null after
// "ERROR <module> <nr>, <text> <name>\n".
FILE* OpenParameterFile(const std::string& name, const char* module, int nr, const char* text);

// When one of keys (a list of write_back.h) asks for a write-back in f, replaces f, a
// stream of name from OpenParameterFile, by one opened for update ("r+"). 0
// (f replaced, or untouched when no key asks); or -1 after
// "ERROR <module> <nr>, <text> for writing back (<key> = Yes); <name>: <reason>\n",
// text without its last ':', with f left as it was.
int OpenForWriteBack(FILE*& f, const std::string& name, const std::vector<const char*>& keys, const char* module,
                     int nr, const char* text);

#endif  // PAR_OPEN_H
