// paramet: keyword parameter files, the key lookup and the typed parameters.
#include "paramet.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dbg_mess.h"

static const char* const kModule = "paramet";

static const char* const kWriteErr = "'CPar' can't write value for:";

// ---------------------------------------------------------------------------
// Small helpers

// White space, the one end of every word of a file, key or value: blank, tab
// and the line ends "\n", "\r", "\v" and "\f", as the C library's conversions
// take it. The key scan, the value readers and the update all end a word here,
// so an update never joins or splits a word that another key's lookup meets.
static bool isWhite(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// White space other than blank and tab: a line end ends a separator run, and
// the update of a single value never passes one.
static bool isLineEnd(int c) { return isWhite(c) && c != ' ' && c != '\t'; }

// Characters that end a token: white space, and "=" and "[" that begin a separator run.
static bool isTokenStop(int c) { return isWhite(c) || c == '=' || c == '['; }

// Characters of the separator run after a token.
static bool isSeparator(int c) { return c == ' ' || c == '=' || c == '['; }

// A heap copy of text; out of memory is FATAL with the caller's number and key.
static char* dupText(const char* text, int nr, const char* msg, const char* key) {
  size_t n = std::strlen(text);
  char* p = new (std::nothrow) char[n + 1];
  if (!p) DbgFatal(kModule, nr, msg, key);
  std::memcpy(p, text, n + 1);
  return p;
}

// Everything from pos to the end of the file.
static std::string readRest(FILE* f, long pos) {
  std::string s;
  if (std::fseek(f, pos, SEEK_SET) != 0) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::clearerr(f);
  return s;
}

// Writes bytes at pos (the seek also switches the stream from reading to writing).
static bool writeAt(FILE* f, long pos, const std::string& bytes) {
  if (std::fseek(f, pos, SEEK_SET) != 0) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
  return std::fflush(f) == 0;
}

// Reads one word of at most kParTokenMax characters, skipping white space first.
static bool readWord(FILE* f, char* buf) {
  return std::fscanf(f, "%8191s", buf) == 1;
}

// Numbers. A number is a whole word: it ends at white space, the end of the
// file or the one character its format puts after it (stop: "]" after a
// vector's count, ":" after an element's index; EOF for none, so that a NUL
// byte ends nothing). Anything else glued to it ("0,5", "3P.enum") makes it
// no number, so a decimal comma is refused instead of being read as the
// digits before it.

// Reads the word at the current position (white space before it skipped) up
// to that end; the character that ended it stays unread. false: no word.
static bool readNumberWord(FILE* f, int stop, std::string* word) {
  word->clear();
  int c;
  do c = std::getc(f);
  while (isWhite(c));
  while (c != EOF && !isWhite(c) && c != stop) {
    word->push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  return !word->empty();
}

// A decimal integer within [lo, hi] that is the whole word.
static bool scanLong(FILE* f, int stop, long lo, long hi, long* v) {
  std::string w;
  if (!readNumberWord(f, stop, &w)) return false;
  const char* b = w.c_str();
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(b, &end, 10);
  if (end != b + w.size() || errno == ERANGE || x < lo || x > hi) return false;
  *v = x;
  return true;
}

static bool scanInt(FILE* f, int* v) {
  long x = 0;
  if (!scanLong(f, EOF, INT_MIN, INT_MAX, &x)) return false;
  *v = static_cast<int>(x);
  return true;
}

// A float that is the whole word and finite: "nan" and "inf" mean no setting or
// model value.
static bool scanFinite(FILE* f, float* v) {
  std::string w;
  if (!readNumberWord(f, EOF, &w)) return false;
  const char* b = w.c_str();
  char* end = nullptr;
  float x = std::strtof(b, &end);
  if (end != b + w.size() || !std::isfinite(x)) return false;
  *v = x;
  return true;
}

// A vector's count, ended by white space, the end of the file or "]".
static bool scanCount(FILE* f, long lo, long hi, long* n) { return scanLong(f, ']', lo, hi, n); }

// Skips white space and, when it follows, one character c.
static void skipOptional(FILE* f, int c) {
  int d;
  do d = std::getc(f);
  while (isWhite(d));
  if (d != c && d != EOF) std::ungetc(d, f);
}

// ---------------------------------------------------------------------------
// CPar

CPar::CPar() { KeyWord[0] = '\0'; }

CPar::CPar(const char* key) { setKeyWord(key); }

CPar::CPar(const CPar& other) : CObj(other) { setKeyWord(other.KeyWord); }

CPar& CPar::operator=(const CPar& other) {
  if (this != &other) setKeyWord(other.KeyWord);
  return *this;
}

int CPar::compare(const CObj* other) const {
  return std::strcmp(KeyWord, static_cast<const CPar*>(other)->KeyWord);
}

void CPar::setKeyWord(const char* key) {
  if (!key) key = "";
  size_t n = strnlen(key, kParKeyMax);
  std::memcpy(KeyWord, key, n);
  KeyWord[n] = '\0';
}

// Tokens are runs of characters other than white space, "=" and "["; after a
// token a run of blanks, "=" and "[" is skipped (a tab or line end stops it). The first token that begins with the key wins, whatever it is, and a
// token read up to the end of the file is never a match: both deliberate.
int CPar::findNextKey(FILE* f) {
  if (!f) return -1;
  static char tok[kParTokenMax + 1];
  const size_t keyLen = std::strlen(KeyWord);
  for (;;) {
    bool atEnd = false;
    int c;
    do c = std::getc(f);
    while (isWhite(c));
    size_t n = 0;
    while (c != EOF && !isTokenStop(c) && n < static_cast<size_t>(kParTokenMax)) {
      tok[n++] = static_cast<char>(c);
      c = std::getc(f);
    }
    tok[n] = '\0';
    if (c == EOF) {
      atEnd = true;
    } else if (n == 0) {
      // A position at "=" or "[": no token can start here; step over it.
      continue;
    } else {
      std::ungetc(c, f);
      while ((c = std::getc(f)) != EOF && isSeparator(c)) {
      }
      if (c == EOF)
        atEnd = true;
      else
        std::ungetc(c, f);
    }
    if (atEnd) {
      std::clearerr(f);
      std::fseek(f, 0, SEEK_END);
      return -1;
    }
    if (std::strncmp(tok, KeyWord, keyLen) == 0) return 0;
  }
}

// 1: key found, f at the stored value; 0: key missing, "\n", key and separator
// appended; -1: that write failed (message 90 printed).
static int lookupForUpdate(CPar* p, FILE* f, const char* separator) {
  std::rewind(f);
  if (p->findNextKey(f) == 0) return 1;
  if (p->writeStr(f, "\n") != 0 || p->writeStr(f, p->KeyWord) != 0 || p->writeStr(f, separator) != 0)
    return -1;
  return 0;
}

int CPar::writeNextKey(FILE* f, const char* separator) {
  if (!f) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  return lookupForUpdate(this, f, separator) == 1 ? 0 : -1;
}

int CPar::writeStr(FILE* f, const char* text) {
  if (!f || std::fputs(text, f) < 0) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  return 0;
}

// Update form of a single value: text replaces the stored value. It is written
// over the value when it fits within the value and the blanks after it on its
// line; otherwise the rest of the file is rewritten after it, so the following
// entry is never overwritten.
static int updateSingle(CPar* p, FILE* f, const std::string& text) {
  if (!f) {
    DbgError(kModule, 90, kWriteErr, p->KeyWord);
    return -1;
  }
  int r = lookupForUpdate(p, f, " = ");
  if (r < 0) return -1;
  if (r == 0) return p->writeStr(f, text.c_str());

  long pos = std::ftell(f);
  if (pos < 0) {
    DbgError(kModule, 90, kWriteErr, p->KeyWord);
    return -1;
  }
  // The key ended at white space (no separator run): keep one white character
  // so that the value does not join the key.
  bool sepEmpty = false;
  if (pos > 0 && std::fseek(f, pos - 1, SEEK_SET) == 0) sepEmpty = !isSeparator(std::getc(f));
  std::string rest = readRest(f, pos);
  size_t start = 0;
  // A key alone at the end of its line has no value there: the value goes
  // before the line end, behind a separator of its own, and the next line (the
  // next key) stays as it is.
  std::string lead;
  if (sepEmpty && (rest.empty() || isLineEnd(rest[0]))) lead = " = ";
  else if (sepEmpty && isWhite(rest[0])) start = 1;
  while (start < rest.size() && isWhite(rest[start]) && !isLineEnd(rest[start])) ++start;
  // The stored value ends where the key scan ends a token, so that no token
  // after it ("=x" glued to it) is overwritten.
  size_t valEnd = start;
  while (valEnd < rest.size() && !isTokenStop(rest[valEnd])) ++valEnd;
  // The room ends at a line end: line ends are kept, so every line of the file
  // stays a line.
  size_t roomEnd = valEnd;
  while (roomEnd < rest.size() && (rest[roomEnd] == ' ' || rest[roomEnd] == '\t')) ++roomEnd;

  const size_t room = roomEnd - start;
  const bool endsWhite = !text.empty() && isWhite(text.back());
  const bool tokenNext = roomEnd < rest.size() && !isWhite(rest[roomEnd]);
  // Filling the room exactly must not join the text to the next token.
  bool fits = valEnd > start && text.size() <= room && (text.size() < room || endsWhite || !tokenNext);
  std::string out = lead + text;
  if (fits) {
    // A shorter text blanks the rest of the old value instead of leaving a stray token.
    if (out.size() < valEnd - start) out.append(valEnd - start - out.size(), ' ');
  } else if (!endsWhite && tokenNext) {
    out += rest.substr(valEnd);  // keep the white space that separates the next token
  } else {
    out += rest.substr(roomEnd);  // the text takes the value's place and its blanks
  }
  if (!writeAt(f, pos + static_cast<long>(start), out)) {
    DbgError(kModule, 90, kWriteErr, p->KeyWord);
    return -1;
  }
  return 0;
}

// Writes formatted text at the current position: 0, or -1 after message 90.
static int appendText(CPar* p, FILE* f, const std::string& text) { return p->writeStr(f, text.c_str()); }

static std::string formatInt(const char* fmt, long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

static std::string formatFloat(const char* fmt, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// ---------------------------------------------------------------------------
// CParInt

CParInt::CParInt(const char* key, int def) : CPar(key), Par(def) {}

CParInt::CParInt(const char* key, FILE* f, int def) : CPar(key), Par(def) {
  if (readPar(f) != 0) Par = def;
}

int CParInt::readPar(FILE* f) {
  int v;
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !scanInt(f, &v)) {
    DbgError(kModule, 125, "'CParInt' can't read value for:", KeyWord);
    return -1;
  }
  Par = v;
  return 0;
}

int CParInt::writePar(FILE* f) { return updateSingle(this, f, formatInt("%-6ld ", Par)); }

int CParInt::appendPar(FILE* f) {
  return appendText(this, f, std::string(KeyWord) + " = " + formatInt("%-6ld", Par) + "\n");
}

// ---------------------------------------------------------------------------
// CParBool

CParBool::CParBool(const char* key, int def) : CPar(key), Par(def) {}

CParBool::CParBool(const char* key, FILE* f, int def) : CPar(key), Par(def) {
  if (readPar(f) != 0) Par = def;
}

int CParBool::readPar(FILE* f) {
  static char word[kParTokenMax + 1];
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !readWord(f, word)) {
    DbgError(kModule, 193, "'CParBool' can't read value for:", KeyWord);
    return -1;
  }
  if (std::strcmp(word, "Yes") == 0) {
    Par = 1;
  } else if (std::strcmp(word, "No") == 0) {
    Par = 0;
  } else {
    DbgError(kModule, 187, "'CParBool' no Yes/No value for:", KeyWord);
    return -1;
  }
  return 0;
}

bool ParFileSaysYes(FILE* f, const char* key) {
  if (!f) return false;
  static char word[kParTokenMax + 1];
  CPar probe(key);
  std::rewind(f);
  const bool yes = probe.findNextKey(f) == 0 && readWord(f, word) && std::strcmp(word, "Yes") == 0;
  std::rewind(f);
  return yes;
}

int CParBool::writePar(FILE* f) { return updateSingle(this, f, Par ? "Yes " : "No  "); }

int CParBool::appendPar(FILE* f) {
  return appendText(this, f, std::string(KeyWord) + (Par ? " = Yes\n" : " = No\n"));
}

// ---------------------------------------------------------------------------
// CParFloat

CParFloat::CParFloat(const char* key, float def) : CPar(key), Par(def) {}

CParFloat::CParFloat(const char* key, FILE* f, float def) : CPar(key), Par(def) {
  if (readPar(f) != 0) Par = def;
}

int CParFloat::readPar(FILE* f) {
  float v;
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !scanFinite(f, &v)) {
    DbgError(kModule, 254, "'CParFloat' can't read value for:", KeyWord);
    return -1;
  }
  Par = v;
  return 0;
}

int CParFloat::writePar(FILE* f) { return updateSingle(this, f, formatFloat("%-16.6e ", Par)); }

int CParFloat::appendPar(FILE* f) {
  return appendText(this, f, std::string(KeyWord) + " = " + formatFloat("%-16.6e \n", Par));
}

// ---------------------------------------------------------------------------
// CParString

CParString::CParString(const char* key, const char* def) : CPar(key), Par(nullptr) {
  if (def) Par = dupText(def, 505, "'CParString' out of memory for:", KeyWord);
}

CParString::CParString(const char* key, FILE* f, const char* def) : CPar(key), Par(nullptr) {
  if (readPar(f) != 0) {
    delete[] Par;
    Par = def ? dupText(def, 518, "'CParString' out of memory for:", KeyWord) : nullptr;
  }
}

CParString::CParString(const CParString& other) : CPar(other), Par(nullptr) {
  if (other.Par) Par = dupText(other.Par, 529, "'CParString' out of memory for:", KeyWord);
}

CParString& CParString::operator=(const CParString& other) {
  if (this == &other) return *this;
  CPar::operator=(other);
  delete[] Par;
  Par = other.Par ? dupText(other.Par, 542, "'CParString' out of memory for:", KeyWord) : nullptr;
  return *this;
}

CParString::~CParString() { delete[] Par; }

int CParString::readPar(FILE* f) {
  static char word[kParTokenMax + 1];
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !readWord(f, word)) {
    DbgError(kModule, 566, "'CParString' can't read value for:", KeyWord);
    return -1;
  }
  char* copy = dupText(word, 518, "'CParString' out of memory for:", KeyWord);
  delete[] Par;
  Par = copy;
  return 0;
}

// A null value has no text to write: nothing is written, not even the key.
int CParString::writePar(FILE* f) {
  if (!Par) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  return updateSingle(this, f, std::string(Par) + " ");
}

int CParString::appendPar(FILE* f) {
  if (!Par) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  return appendText(this, f, std::string(KeyWord) + " = " + Par + "\n");
}

// ---------------------------------------------------------------------------
// CParEnum

// Frees the names and forgets them.
static void freeNames(CParEnum* e) {
  for (unsigned i = 0; i < e->NrValues; ++i) {
    delete[] e->Value[i];
    e->Value[i] = nullptr;
  }
  e->NrValues = 0;
  e->MaxLen = 0;
}

// Copies the names of src into dst (whose names are already freed).
static void copyNames(CParEnum* dst, const CParEnum& src, int nr) {
  for (unsigned i = 0; i < src.NrValues; ++i)
    dst->Value[i] = dupText(src.Value[i], nr, "'CParEnum' out of memory for:", dst->KeyWord);
  dst->NrValues = src.NrValues;
  dst->MaxLen = src.MaxLen;
}

CParEnum::CParEnum(const char* key, const char* valueList, int def)
    : CPar(key), NrValues(0), MaxLen(0), Value(), Par(def) {
  setValues(valueList);
}

CParEnum::CParEnum(const char* key, const char* valueList, FILE* f, int def)
    : CPar(key), NrValues(0), MaxLen(0), Value(), Par(def) {
  if (setValues(valueList) == 0 && readPar(f) != 0) Par = def;
}

// A copy starts with the source's index.
CParEnum::CParEnum(const CParEnum& other)
    : CPar(other), NrValues(0), MaxLen(0), Value(), Par(other.Par) {
  copyNames(this, other, 619);
}

CParEnum& CParEnum::operator=(const CParEnum& other) {
  if (this == &other) return *this;
  CPar::operator=(other);
  freeNames(this);
  copyNames(this, other, 637);
  return *this;
}

CParEnum::~CParEnum() { freeNames(this); }

int CParEnum::setValues(const char* valueList) {
  freeNames(this);
  if (!valueList) valueList = "";
  const char* const delims = " \t\n,";
  const char* p = valueList;
  for (;;) {
    p += std::strspn(p, delims);
    if (*p == '\0') break;
    size_t n = std::strcspn(p, delims);
    if (NrValues == static_cast<unsigned>(kParEnumMaxValues)) {
      DbgError(kModule, 653, "'CParEnum' setValues: max. nr. of values");
      return -1;
    }
    char* name = new (std::nothrow) char[n + 1];
    if (!name) DbgFatal(kModule, 656, "'CParEnum' out of memory for:", KeyWord);
    std::memcpy(name, p, n);
    name[n] = '\0';
    Value[NrValues++] = name;
    if (n > MaxLen) MaxLen = static_cast<unsigned>(n);
    p += n;
  }
  if (NrValues == 0) {
    DbgError(kModule, 651, "'CParEnum' setValues: error in value-string");
    return -1;
  }
  return 0;
}

const char* CParEnum::getValue(int i) const {
  return static_cast<unsigned>(i) < NrValues ? Value[i] : nullptr;
}

int CParEnum::readPar(FILE* f) {
  static char word[kParTokenMax + 1];
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !readWord(f, word)) {
    DbgError(kModule, 686, "'CParEnum' can't read value for:", KeyWord);
    return -1;
  }
  for (unsigned i = 0; i < NrValues; ++i) {
    if (std::strcmp(word, Value[i]) == 0) {
      Par = static_cast<int>(i);
      return 0;
    }
  }
  DbgError(kModule, 681, "'CParEnum' read wrong value for:", KeyWord);
  return -1;
}

// Every name takes MaxLen + 1 characters, so another name of the list can later
// be written in the same place.
int CParEnum::writePar(FILE* f) {
  const char* name = getValue(Par);
  if (!name) {
    DbgError(kModule, 696, "'CParEnum' can't write value for:", KeyWord);
    return -1;
  }
  std::string text(name);
  size_t blanks = MaxLen + 1 > text.size() ? MaxLen + 1 - text.size() : 0;
  if (blanks <= 36) text.append(blanks, ' ');
  return updateSingle(this, f, text);
}

int CParEnum::appendPar(FILE* f) {
  const char* name = getValue(Par);
  if (!name) {
    DbgError(kModule, 716, "'CParEnum' can't write value for:", KeyWord);
    return -1;
  }
  return appendText(this, f, std::string(KeyWord) + " = " + name + "\n");
}

// ---------------------------------------------------------------------------
// Vector headers

// A stored count header: the count at pos, then white space and "]" up to the
// line end. hdrEnd is where the header's text ends (its line end, or the first
// other character), bodyStart is after the line end.
struct SStoredHeader {
  long count;
  long pos;
  long hdrEnd;
  long bodyStart;
};

// Reads the header at the current position. false when there is no count.
static bool readStoredHeader(FILE* f, SStoredHeader* h) {
  // The white space before the count belongs to the separator, not the header:
  // a rewrite keeps it.
  int w;
  while ((w = std::getc(f)) != EOF && isWhite(w)) {
  }
  if (w != EOF) std::ungetc(w, f);
  h->pos = std::ftell(f);
  long n;
  if (h->pos < 0 || !scanCount(f, LONG_MIN, LONG_MAX, &n)) return false;
  h->count = n;
  int c;
  while ((c = std::getc(f)) == ' ' || c == '\t') {
  }
  if (c == ']') {
    while ((c = std::getc(f)) == ' ' || c == '\t') {
    }
  }
  if (c != EOF) std::ungetc(c, f);
  h->hdrEnd = std::ftell(f);
  h->bodyStart = h->hdrEnd;
  if (c == '\n') {
    h->bodyStart = h->hdrEnd + 1;
  } else if (c == '\r') {
    std::getc(f);
    c = std::getc(f);
    if (c == '\n') h->bodyStart = h->hdrEnd + 2;
  }
  std::clearerr(f);
  return h->hdrEnd >= 0;
}

// The count header of a new entry: "%d]" left-justified in 12 columns.
static std::string newHeader(unsigned len) {
  char num[32];
  std::snprintf(num, sizeof num, "%d]", static_cast<int>(len));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-12s\n", num);
  return buf;
}

// The count header in the width of the stored one (longer when it does not fit).
static std::string storedWidthHeader(unsigned len, const SStoredHeader& h) {
  char num[32];
  std::snprintf(num, sizeof num, "%d]", static_cast<int>(len));
  std::string s(num);
  size_t width = static_cast<size_t>(h.hdrEnd - h.pos);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Replaces the bytes [from, to) of the file by text. Equal lengths are written
// in place; a longer text rewrites the rest of the file after it.
static bool replaceRange(FILE* f, long from, long to, const std::string& text) {
  std::string out = text;
  if (static_cast<long>(text.size()) != to - from) {
    std::string rest = readRest(f, to);
    out += rest;
  }
  return writeAt(f, from, out);
}

// ---------------------------------------------------------------------------
// CParFloatVec

static const char* const kVecMem = "'CParFloatVec' out of memory for:";

static float* newVec(unsigned len, float def, int nr, const char* key) {
  if (len == 0) return nullptr;
  float* v = new (std::nothrow) float[len];
  if (!v) DbgFatal(kModule, nr, kVecMem, key);
  for (unsigned i = 0; i < len; ++i) v[i] = def;
  return v;
}

CParFloatVec::CParFloatVec(const char* key, unsigned len, float def)
    : CPar(key), Vec(newVec(len, def, 293, KeyWord)), Len(len) {}

CParFloatVec::CParFloatVec(const char* key, unsigned len, FILE* f, float def)
    : CPar(key), Vec(newVec(len, def, 304, KeyWord)), Len(len) {
  if (readPar(f) != 0)
    for (unsigned i = 0; i < Len; ++i) Vec[i] = def;
}

CParFloatVec::CParFloatVec(const CParFloatVec& other) : CPar(other), Vec(nullptr), Len(other.Len) {
  Vec = newVec(Len, 0.0f, 314, KeyWord);
  for (unsigned i = 0; i < Len; ++i) Vec[i] = other.Vec[i];
}

CParFloatVec& CParFloatVec::operator=(const CParFloatVec& other) {
  if (this == &other) return *this;
  CPar::operator=(other);
  delete[] Vec;
  Len = other.Len;
  Vec = newVec(Len, 0.0f, 328, KeyWord);
  for (unsigned i = 0; i < Len; ++i) Vec[i] = other.Vec[i];
  return *this;
}

CParFloatVec::~CParFloatVec() { delete[] Vec; }

// Reads one element "i: value" at the current position: 0, 351 (index) or 356 (value).
static int readElement(FILE* f, unsigned i, float* v) {
  long idx;
  if (!scanLong(f, ':', LONG_MIN, LONG_MAX, &idx) || idx != static_cast<long>(i)) return 351;
  int c;
  do c = std::getc(f);
  while (isWhite(c));
  if (c != ':') return 351;
  if (!scanFinite(f, v)) return 356;
  return 0;
}

static void elementError(int nr, unsigned i, const char* key) {
  if (nr == 351)
    DbgErrorF(kModule, 351, "'CParFloatVec' can't read index ", "%d of %s\n", static_cast<int>(i), key);
  else
    DbgErrorF(kModule, 356, "'CParFloatVec' can't read value ", "%d of %s\n", static_cast<int>(i), key);
}

int CParFloatVec::readPar(FILE* f) {
  long n;
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !scanCount(f, LONG_MIN, LONG_MAX, &n)) {
    DbgError(kModule, 345, "'CParFloatVec' can't read length of vector:", KeyWord);
    return -1;
  }
  if (n != static_cast<long>(Len)) {
    DbgError(kModule, 348, "'CParFloatVec' length of vector:", KeyWord);
    return -1;
  }
  skipOptional(f, ']');
  for (unsigned i = 0; i < Len; ++i) {
    float v;
    int err = readElement(f, i, &v);
    if (err != 0) {
      elementError(err, i, KeyWord);
      return -1;
    }
    Vec[i] = v;
  }
  return 0;
}

static std::string elementLines(const float* vec, unsigned len) {
  std::string s;
  char buf[512];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%4d: %-16.6e\n", static_cast<int>(i), vec[i]);
    s += buf;
  }
  return s;
}

// A stored entry is rewritten only when its count equals Len and every element
// parses; otherwise it stays as it is, since rewriting would run into the
// entries after it.
int CParFloatVec::writePar(FILE* f) {
  if (!f) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  int r = lookupForUpdate(this, f, " [");
  if (r < 0) return -1;
  if (r == 0) return writeStr(f, (newHeader(Len) + elementLines(Vec, Len)).c_str());

  SStoredHeader h;
  if (!readStoredHeader(f, &h)) {
    DbgError(kModule, 345, "'CParFloatVec' can't read length of vector:", KeyWord);
    return -1;
  }
  if (h.count != static_cast<long>(Len)) {
    DbgError(kModule, 348, "'CParFloatVec' length of vector:", KeyWord);
    return -1;
  }
  // Find the end of the stored elements: after the last value, its trailing
  // blanks and its line end.
  if (std::fseek(f, h.bodyStart, SEEK_SET) != 0) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  for (unsigned i = 0; i < Len; ++i) {
    float v;
    int err = readElement(f, i, &v);
    if (err != 0) {
      elementError(err, i, KeyWord);
      return -1;
    }
  }
  int c;
  while ((c = std::getc(f)) == ' ' || c == '\t' || c == '\r') {
  }
  if (c != '\n' && c != EOF) std::ungetc(c, f);
  std::clearerr(f);
  long bodyEnd = Len > 0 ? std::ftell(f) : h.bodyStart;
  if (bodyEnd < 0) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }

  std::string body = elementLines(Vec, Len);
  std::string storedSep = readRest(f, h.hdrEnd).substr(0, static_cast<size_t>(h.bodyStart - h.hdrEnd));
  std::string text = storedWidthHeader(Len, h) + storedSep;
  const long stored = bodyEnd - h.pos;
  long total = static_cast<long>(text.size() + body.size());
  // Stored elements wider than ours: pad the last line so the file keeps its length.
  if (total < stored) {
    size_t pad = static_cast<size_t>(stored - total);
    if (body.empty())
      text.insert(text.size() - storedSep.size(), pad, ' ');
    else
      body.insert(body.size() - 1, pad, ' ');
  }
  if (!replaceRange(f, h.pos, bodyEnd, text + body)) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  return 0;
}

int CParFloatVec::appendPar(FILE* f) {
  char head[kParKeyMax + 64];
  std::snprintf(head, sizeof head, "%s [%d]\n", KeyWord, static_cast<int>(Len));
  if (writeStr(f, (std::string(head) + elementLines(Vec, Len)).c_str()) != 0) return -1;
  writeStr(f, "\n");  // the closing empty line is reported but not fatal to the entry
  return 0;
}

// ---------------------------------------------------------------------------
// CParLineVec

CParLineVec::CParLineVec(const char* key, unsigned len) : CPar(key), Len(len), Act(0) { Par[0] = '\0'; }

CParLineVec::CParLineVec(const char* key, unsigned len, FILE* f) : CPar(key), Len(len), Act(0) {
  Par[0] = '\0';
  if (readPar(f) != 0) Len = 0;
  Act = 0;
}

int CParLineVec::readPar(FILE* f) {
  long n;
  if (!f || (std::rewind(f), findNextKey(f) != 0) || !scanCount(f, 0, 0x7fffffffL, &n)) {
    DbgError(kModule, 432, "'CParLineVec' can't read length of vector:", KeyWord);
    return -1;
  }
  if (Len != 0 && n != static_cast<long>(Len)) {
    DbgError(kModule, 435, "'CParLineVec' length of vector:", KeyWord);
    return -1;
  }
  if (std::fscanf(f, " ]") < 0 || std::fscanf(f, " ") < 0) std::clearerr(f);
  Len = static_cast<unsigned>(n);
  Act = 0;
  return 0;
}

int CParLineVec::writePar(FILE* f) {
  if (!f) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  int r = lookupForUpdate(this, f, " [");
  if (r < 0) return -1;
  if (r == 0) {
    if (writeStr(f, newHeader(Len).c_str()) != 0) return -1;
    Act = 0;
    return 0;
  }
  SStoredHeader h;
  if (!readStoredHeader(f, &h)) {
    DbgError(kModule, 432, "'CParLineVec' can't read length of vector:", KeyWord);
    return -1;
  }
  // The caller rewrites the stored lines; another count would leave them out of step.
  if (h.count != static_cast<long>(Len)) {
    DbgError(kModule, 435, "'CParLineVec' length of vector:", KeyWord);
    return -1;
  }
  std::string text = storedWidthHeader(Len, h);
  if (!replaceRange(f, h.pos, h.hdrEnd, text) || std::fseek(f, h.bodyStart + static_cast<long>(text.size()) -
                                                                   (h.hdrEnd - h.pos), SEEK_SET) != 0) {
    DbgError(kModule, 90, kWriteErr, KeyWord);
    return -1;
  }
  Act = 0;
  return 0;
}

int CParLineVec::appendPar(FILE* f) {
  char head[kParKeyMax + 64];
  std::snprintf(head, sizeof head, "%s [%d]\n", KeyWord, static_cast<int>(Len));
  if (writeStr(f, head) != 0) return -1;
  Act = 0;
  return 0;
}

char* CParLineVec::getNextLine(FILE* f) {
  if (!f || Act >= Len) return nullptr;
  if (!std::fgets(Par, kParLineBuf - 2, f)) return nullptr;
  ++Act;
  size_t n = std::strlen(Par);
  if (n > 0 && Par[n - 1] == '\n') Par[n - 1] = '\0';
  return Par;
}

int CParLineVec::putNextLine(const char* line, FILE* f) {
  if (Act >= Len) return -1;
  if (writeStr(f, line) != 0) return -1;
  ++Act;
  return 0;
}
