// ovl_list.h: the file list of the overlap trainer, one signal and label file
// pair per line.
#ifndef OVL_LIST_H
#define OVL_LIST_H

#include <string>
#include <vector>

#include "file_bound.h"  // ReadBoundedLine reads the list's lines

// The words of a list line: the runs between blanks, commas, tabs and line ends.
std::vector<std::string> SplitListLine(const std::string& line);

#endif  // OVL_LIST_H
