/*
 * Splits catalogue lines into tokens: ReadCatalogLine takes the first two tokens as the signal and
 * the label file. Once a line ends the catalogue, NextCatalogTokenLine reads on to find the first
 * later line that still holds a token.
 */
#include "live_catalog.h"

#include <cstring>

#include "file_bound.h"

namespace {

const char* const kSeparators = " ,\t\r\n";

// The next token of text from pos, or "" when none is left.
std::string Token(const std::string& text, size_t& pos) {
  size_t beg = text.find_first_not_of(kSeparators, pos);
  if (beg == std::string::npos) {
    // With pos at the end, every later call also returns "".
    pos = text.size();
    return "";
  }
  size_t end = text.find_first_of(kSeparators, beg);
  if (end == std::string::npos) end = text.size();
  pos = end;
  return text.substr(beg, end - beg);
}

}  // namespace

ECatalogLine ReadCatalogLine(FILE* f, sCatalogLine& line) {
  line.Signal.clear();
  line.Label.clear();
  std::string text;
  if (!ReadBoundedLine(f, text)) return kCatalogEnd;
  // Counted before the tokens are checked, so an empty third line still leaves LineNr at 3.
  line.LineNr++;
  size_t pos = 0;
  std::string sig = Token(text, pos);
  if (sig.empty()) return kCatalogEnd;
  std::string lab = Token(text, pos);
  if (lab.empty()) return kCatalogNoLabel;
  line.Signal = sig;
  line.Label = lab;
  return kCatalogEntry;
}

long NextCatalogTokenLine(FILE* f, long lineNr) {
  std::string text;
  long found = 0;
  while (ReadBoundedLine(f, text)) {
    lineNr++;
    size_t pos = 0;
    // Only the first such line is kept, yet the loop still reads f to its end.
    if (!found && !Token(text, pos).empty()) found = lineNr;
  }
  return found;
}
