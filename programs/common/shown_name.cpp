// shown_name: file names with their invisible bytes written out.
#include "shown_name.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at s[i] when it is well formed (shortest
// form, no surrogate, at most U+10FFFF), with its code point; else 0.
size_t Utf8At(const std::string& s, size_t i, unsigned long& cp) {
  // The lead byte fixes the length, the first bits of the code point and its smallest allowed
  // value. For example, C3 A9 gives length 2 and cp = (0x03 << 6) | 0x29 = 0xE9.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  unsigned long min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the name counts as not UTF-8.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The check against min rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool Invisible(unsigned long cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

void Escape(unsigned char c, std::string& out) {
  // Indexed by c - 7, so a tab (9) gives 't'.
  static const char kNamed[] = "abtnvfr";  // 7 to 13
  if (c >= 7 && c <= 13) {
    out += '\\';
    out += kNamed[c - 7];
    return;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02x", c);
  out += hex;
}

}  // namespace

std::string ShownName(const std::string& name) {
  std::string out;
  bool escaped = false;
  for (size_t i = 0; i < name.size();) {
    unsigned long cp = 0;
    size_t len = Utf8At(name, i, cp);
    if (len > 0 && !Invisible(cp)) {
      // Only a backslash in a visible run is doubled here. Every escape written below starts with
      // a backslash of its own.
      if (name[i] == '\\') out += '\\';
      out.append(name, i, len);
      i += len;
      continue;
    }
    escaped = true;
    // An undecodable lead byte is escaped alone, and the next byte is examined afresh. A stray
    // continuation byte is therefore escaped by itself as well.
    if (len == 0) len = 1;
    for (size_t k = 0; k < len; k++) Escape(static_cast<unsigned char>(name[i + k]), out);
    i += len;
  }
  // With nothing escaped, the name comes back as given, so its backslashes stay single.
  return escaped ? out : name;
}
