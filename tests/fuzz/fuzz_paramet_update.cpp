// Fuzz target: the in-place update of one value in a parameter file.
// Input: a first line "<class> <key> <value>" (class i, f, b, s, e or v:
// integer, float, Yes/No, word, enum, float vector of 1 to 3 elements), the
// file after it.
// Oracles: no sanitizer report; the bytes before the stored value and those
// from the end of its blanks on keep their places (the file may only grow or
// shrink inside the value's room); a missing key is appended after the
// untouched file; the key then reads back as the value written; a rewritten
// vector replaced its stored elements up to a word's end.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "paramet.h"

namespace {

const char kEnumNames[] = "Alpha Beta Gamma";

bool lineWhite(char c) { return c != '\n' && std::isspace(static_cast<unsigned char>(c)); }

// Where the value after the key stands in old (from pos): [valBeg, valEnd) the
// value, up to roomEnd its blanks. false when the key has no value on its line.
bool valueRoom(const std::string& old, size_t pos, size_t* roomEnd) {
  size_t b = pos;
  while (b < old.size() && lineWhite(old[b])) ++b;
  size_t e = b;
  while (e < old.size() && !std::isspace(static_cast<unsigned char>(old[e]))) ++e;
  if (e == b) return false;
  while (e < old.size() && (old[e] == ' ' || old[e] == '\t')) ++e;
  *roomEnd = e;
  return true;
}

// Writes p over a copy of old and returns the new bytes; sets *readBack to
// whether a fresh object of the same class reads the value written.
template <class T, class Same>
std::string update(T& p, const std::string& old, T& fresh, Same same, bool* readBack, int* status) {
  FILE* f = vadfuzz::tempStream(old);
  *status = p.writePar(f);
  std::string now = vadfuzz::streamBytes(f);
  std::rewind(f);
  *readBack = fresh.readPar(f) == 0 && same(p, fresh);
  std::fclose(f);
  return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  if (nl == std::string::npos || in.find('\0') < nl) return 0;
  const std::string head = in.substr(0, nl), old = in.substr(nl + 1);
  char kind = 0, key[65], value[65];
  if (std::sscanf(head.c_str(), "%c %64s %64s", &kind, key, value) != 3) return 0;
  // A word that begins like a separator run would be skipped by the reader.
  if (std::strchr("=[", value[0])) return 0;

  // Where the reader finds the key in the old file.
  long pos = -1;
  {
    FILE* f = vadfuzz::memStream(data + nl + 1, old.size());
    if (!f) return 0;
    CPar probe(key);
    if (probe.findNextKey(f) == 0) pos = std::ftell(f);
    std::fclose(f);
  }
  size_t roomEnd = 0;
  // A key without a value on its line is left out here: its update is mended on its own.
  if (pos >= 0 && kind != 'v' && !valueRoom(old, size_t(pos), &roomEnd)) return 0;

  std::string now;
  bool readBack = false;
  int status = -1;
  switch (kind) {
    case 'i': {
      CParInt p(key, int(std::strtol(value, nullptr, 10))), q(key, 0);
      now = update(p, old, q, [](CParInt& a, CParInt& b) { return a.Par == b.Par; }, &readBack, &status);
      break;
    }
    case 'f': {
      // The reader refuses values that are not finite, so they cannot read back.
      if (!std::isfinite(std::strtof(value, nullptr))) return 0;
      CParFloat p(key, std::strtof(value, nullptr)), q(key, 0.0f);
      now = update(p, old, q,
                   [](CParFloat& a, CParFloat& b) {
                     char text[64];
                     std::snprintf(text, sizeof text, "%.6e", double(a.Par));
                     const float stored = std::strtof(text, nullptr);
                     return std::isnan(stored) ? std::isnan(b.Par) : stored == b.Par;
                   },
                   &readBack, &status);
      break;
    }
    case 'b': {
      CParBool p(key, value[0] & 1), q(key, 0);
      now = update(p, old, q, [](CParBool& a, CParBool& b) { return (a.Par != 0) == (b.Par != 0); }, &readBack,
                   &status);
      break;
    }
    case 's': {
      CParString p(key, value), q(key, "");
      now = update(p, old, q, [](CParString& a, CParString& b) { return b.Par && !std::strcmp(a.Par, b.Par); },
                   &readBack, &status);
      break;
    }
    case 'e': {
      CParEnum p(key, kEnumNames, static_cast<unsigned char>(value[0]) % 3), q(key, kEnumNames, 0);
      now = update(p, old, q, [](CParEnum& a, CParEnum& b) { return a.Par == b.Par; }, &readBack, &status);
      break;
    }
    case 'v': {
      // A vector keeps its stored entry when the stored count differs: then nothing may change.
      const unsigned len = 1 + static_cast<unsigned char>(value[0]) % 3;
      if (!std::isfinite(std::strtof(value + 1, nullptr))) return 0;  // as for 'f'
      CParFloatVec p(key, len, std::strtof(value + 1, nullptr)), q(key, len, 0.0f);
      now = update(p, old, q,
                   [](CParFloatVec& a, CParFloatVec& b) {
                     for (unsigned i = 0; i < a.Len; ++i) {
                       char text[64];
                       std::snprintf(text, sizeof text, "%.6e", double(a.Vec[i]));
                       const float stored = std::strtof(text, nullptr);
                       if (std::isnan(stored) ? !std::isnan(b.Vec[i]) : stored != b.Vec[i]) return false;
                     }
                     return true;
                   },
                   &readBack, &status);
      if (status != 0 && now != old) vadfuzz::fail("a refused vector update changed the file");
      if (status != 0) return 0;
      if (pos >= 0 && now.compare(0, size_t(pos), old, 0, size_t(pos)) != 0)
        vadfuzz::fail("bytes before the vector changed");
      if (pos < 0 && now.compare(0, old.size(), old) != 0) vadfuzz::fail("appending a missing key changed the file");
      if (pos >= 0 && !readBack) vadfuzz::fail("the vector does not read back as written");
      // The bytes after the new last element line are the old file's tail, so the
      // stored elements ended at oldEnd: never inside a word, whose rest would
      // become a token of its own.
      if (pos >= 0) {
        char last[64];
        std::snprintf(last, sizeof last, "%4d: %-16.6e", int(len - 1), double(p.Vec[len - 1]));
        const size_t at = now.find(last, size_t(pos));
        if (at == std::string::npos) vadfuzz::fail("the last element line is missing");
        const size_t nlAt = now.find('\n', at);
        const size_t tail = nlAt == std::string::npos ? 0 : now.size() - nlAt - 1;
        const size_t oldEnd = old.size() - tail;
        if (tail <= old.size() && oldEnd > size_t(pos) && oldEnd < old.size() &&
            !std::isspace(static_cast<unsigned char>(old[oldEnd - 1])) &&
            !std::isspace(static_cast<unsigned char>(old[oldEnd])))
          vadfuzz::fail("the update ended the stored vector inside a word");
      }
      return 0;
    }
    default:
      return 0;
  }
  if (status != 0) vadfuzz::fail("the update of a writable file failed");
  if (pos < 0) {
    if (now.compare(0, old.size(), old) != 0) vadfuzz::fail("appending a missing key changed the file");
    return 0;
  }
  if (now.compare(0, size_t(pos), old, 0, size_t(pos)) != 0) vadfuzz::fail("bytes before the value changed");
  const size_t tail = old.size() - roomEnd;
  if (now.size() < size_t(pos) + tail || now.compare(now.size() - tail, tail, old, roomEnd, tail) != 0)
    vadfuzz::fail("bytes after the value changed");
  if (!readBack) vadfuzz::fail("the key does not read back as the value written");
  return 0;
}
