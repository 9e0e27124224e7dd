#include "ovl_list.h"

#include "file_bound.h"

bool ReadListLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  for (long left = FileBytesLeft(f); left > 0 && (c = std::fgetc(f)) != EOF; --left) {
    any = true;
    if (c == '\n') return true;
    line.push_back(char(c));
  }
  return any;
}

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
