// paramet.h: keyword parameter files and the typed parameter classes.
//
// One object per key. A constructor "with file" reads the key at once and keeps
// the default when the key is missing or unreadable (after one ERROR line).
// readPar/writePar/appendPar return 0 on success, -1 on failure.
//   appendPar: writes the whole entry at the stream's current position.
//   writePar:  rewinds, finds the key and rewrites the stored value in place
//              (appends "\n<key><sep><value>" at the end when the key is missing).
//              A single value is written over the stored one (its whole word, glued
//              text such as "0,5" included, up to a "=" or "[" that would begin
//              the next token) when it fits in that word and the
//              blanks after it on its line; otherwise the rest of the
//              file is rewritten after the new value, so no following byte is lost.
//              A vector whose stored count differs from Len stays unchanged (-1).
// A number (CParInt, CParFloat, the counts, indices and elements of the vectors)
// is a whole word: it ends at white space, the end of the file or the one
// character its format puts after it ("]" after a count, ":" after an index).
// Anything else glued to it ("0,5", "3x") makes it no number: the class's
// "can't read" ERROR, -1, and the value stays as it was. Text after blanks is
// not the number's. A vector whose stored elements do not all read stays
// unchanged on update (the element's ERROR line, -1).
// Key lookup is deliberately loose: the first token of the file that *begins*
// with the key wins, whatever kind of token it is (a value, a word of a "//" line).
// White space is the same for every word, key or value: blank, tab and the line
// ends "\n", "\r", "\v", "\f".
#ifndef PARAMET_H
#define PARAMET_H

#include <cstdio>

#include "obj.h"

enum { kParKeyMax = 256, kParTokenMax = 8191, kParEnumMaxValues = 32, kParLineBuf = 8192 };

class CPar : public CObj {
 public:
  CPar();
  explicit CPar(const char* key);
  CPar(const CPar& other);
  CPar& operator=(const CPar& other);
  ~CPar() override {}
  // Byte-wise comparison of the keys.
  int compare(const CObj* other) const override;
  virtual int readPar(FILE* f) { (void)f; return -1; }
  virtual int writePar(FILE* f) { (void)f; return -1; }
  virtual int appendPar(FILE* f) { (void)f; return -1; }

  // Replaces the key (cut at 256 characters).
  void setKeyWord(const char* key);
  const char* getKeyWord() const { return KeyWord; }

  // Scans tokens from the current position until one begins with KeyWord.
  // 0: f stands at the value. -1: end of file reached; indicators cleared and f
  // positioned at the end, ready for appending.
  int findNextKey(FILE* f);
  // Rewinds and finds the key: 0 with f at the stored value; otherwise writes
  // "\n", the key and separator at the end of the file and returns -1.
  int writeNextKey(FILE* f, const char* separator);
  // Writes text: 0, or -1 after message 90.
  int writeStr(FILE* f, const char* text);

  char KeyWord[kParKeyMax + 1];
};

class CParInt : public CPar {
 public:
  CParInt(const char* key, int def);
  CParInt(const char* key, FILE* f, int def);
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  int Par;
};

// "Yes"/"No"; Par is nonzero for yes.
class CParBool : public CPar {
 public:
  CParBool(const char* key, int def);
  CParBool(const char* key, FILE* f, int def);
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  int Par;
};

// Whether key reads as "Yes" from f, as a CParBool of that key would read it
// (a missing key or another word: false). Prints nothing; f is left rewound.
// For a program that must know before the components are built whether one
// will write back into f.
bool ParFileSaysYes(FILE* f, const char* key);

class CParFloat : public CPar {
 public:
  CParFloat(const char* key, float def);
  CParFloat(const char* key, FILE* f, float def);
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  float Par;
};

// One word; Par is an owned heap copy or null. A null value is never written
// (appendPar/writePar: message 90, -1, nothing written).
class CParString : public CPar {
 public:
  CParString(const char* key, const char* def);
  CParString(const char* key, FILE* f, const char* def);
  CParString(const CParString& other);
  CParString& operator=(const CParString& other);
  ~CParString() override;
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  char* Par;
};

// One name of a value list such as "FrameWise, ZAR, XML, ZAR_OLD"; Par is its
// index in the list, from 0.
class CParEnum : public CPar {
 public:
  CParEnum(const char* key, const char* valueList, int def);
  CParEnum(const char* key, const char* valueList, FILE* f, int def);
  // A copy starts with the source's index.
  CParEnum(const CParEnum& other);
  // Copies key, names, NrValues and MaxLen; keeps the target's own index.
  CParEnum& operator=(const CParEnum& other);
  ~CParEnum() override;
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  // Splits the list at blanks, tabs, line ends and commas. 0, or -1 after
  // message 651 (no name) or 653 (more than 32 names; the first 32 stay).
  int setValues(const char* valueList);
  // The name at index i, or null when i is not below NrValues (compared unsigned).
  const char* getValue(int i) const;
  unsigned NrValues;
  unsigned MaxLen;
  char* Value[kParEnumMaxValues];
  int Par;
};

// Key " [" count "]" then one line "%4d: %-16.6e" per element.
class CParFloatVec : public CPar {
 public:
  CParFloatVec(const char* key, unsigned len, float def);
  CParFloatVec(const char* key, unsigned len, FILE* f, float def);
  CParFloatVec(const CParFloatVec& other);
  CParFloatVec& operator=(const CParFloatVec& other);
  ~CParFloatVec() override;
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  float* Vec;
  unsigned Len;
};

// Key " [" count "]" then that many free text lines, handled one by one with
// getNextLine/putNextLine after readPar/writePar/appendPar.
class CParLineVec : public CPar {
 public:
  CParLineVec(const char* key, unsigned len);
  CParLineVec(const char* key, unsigned len, FILE* f);
  int readPar(FILE* f) override;
  int writePar(FILE* f) override;
  int appendPar(FILE* f) override;
  // The next line without its line end (buffer owned by the object, overwritten
  // by the next call), or null when Act reached Len or nothing can be read.
  char* getNextLine(FILE* f);
  // Writes line unchanged (the caller supplies its line end): 0, or -1 when Act
  // reached Len or the write fails.
  int putNextLine(const char* line, FILE* f);
  char Par[kParLineBuf];
  unsigned Len;
  unsigned Act;
};

#endif  // PARAMET_H
