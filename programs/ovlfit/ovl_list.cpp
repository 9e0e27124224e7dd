/*
 * Splits one list line into words: each run of characters other than blank, comma, tab and
 * newline, in order; neighbouring separators give no empty words.
 */
#include "ovl_list.h"

std::vector<std::string> SplitListLine(const std::string& line) {
  static const char* const kSep = " ,\t\n";
  std::vector<std::string> words;
  size_t pos = line.find_first_not_of(kSep);
  while (pos != std::string::npos) {
    size_t end = line.find_first_of(kSep, pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? end : line.find_first_not_of(kSep, end);
  }
  return words;
}
