// ovl_list.h: the file list of the overlap trainer, one signal and label file
// pair per line.
#ifndef OVL_LIST_H
#define OVL_LIST_H

#include <cstdio>
#include <string>
#include <vector>

// Reads the next line of f, of any length, into line without its line end; no
// line reads past the file's size (a device such as /dev/zero gives none).
// false at the end of the file (nothing read).
bool ReadListLine(FILE* f, std::string& line);

// The words of a list line: the runs between blanks, commas, tabs and line ends.
std::vector<std::string> SplitListLine(const std::string& line);

#endif  // OVL_LIST_H
