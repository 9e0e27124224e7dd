/*
 * Tests a parameter-file library whose classes read, append and update "key = value" entries in a
 * text file opened "r+". ParFile writes each case's text into a temporary directory and keeps one
 * stream open, so a test can write through it and then compare the exact bytes on disk. errLine
 * and captureStderr let a test compare the whole stderr of a call, so every error is checked by
 * its text. Key lookup is compared with a reference scanner built from two fscanf conversions, by
 * result and by stream position. The reading tests check values, the defaults kept on refusal and
 * the error lines. The append and update tests check output byte for byte, and check that an
 * update leaves the next entry reading as it did before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "paramet.h"
#include "testsupport.h"

using vadtest::captureStderr;
using vadtest::readFile;
using vadtest::TempDir;
using vadtest::writeFile;

namespace {

// "ERROR paramet      <nr>, <text> <key>\n"
std::string errLine(int nr, const std::string& text, const std::string& key) {
  // 64 bytes hold the fixed prefix with room to spare: "paramet" is padded to 12 columns and the
  // format adds one blank, so nr 125 gives "ERROR paramet      125, " with six blanks before the
  // number; numbers under 100 get leading blanks from %3d.
  char buf[64];
  std::snprintf(buf, sizeof buf, "ERROR %-12s %3d, ", "paramet", nr);
  // The char array converts to const char* here, and std::string's operator+ joins the parts; the
  // key follows the text after a single blank, and the line ends in "\n".
  return buf + text + " " + key + "\n";
}

// A parameter file in a temporary directory, opened "r+" as the programs do.
class ParFile {
 public:
  // Path is built from Dir, so Dir must stay declared before Path; members are initialised in
  // declaration order, not in the order of this list.
  explicit ParFile(const std::string& text) : Path(Dir.file("par")) {
    writeFile(Path, text);
    // "r+" opens only an existing file, which is why the text is written first; if the open fails
    // F stays null and the destructor skips the close.
    F = std::fopen(Path.c_str(), "r+");
  }
  ~ParFile() {
    if (F) std::fclose(F);
  }
  // The file's bytes as they stand on disk now.
  std::string text() {
    // Writes made through F may still sit in the stream's buffer; without the flush, readFile,
    // which opens the path on its own, could see the file as it was before them.
    std::fflush(F);
    return readFile(Path);
  }
  // The stream stays owned by ParFile and is closed in its destructor, so callers must not fclose
  // it.
  FILE* f() const { return F; }

 private:
  TempDir Dir;
  std::string Path;
  FILE* F = nullptr;
};

// The reference scanner: the token rules written with the two scanf
// conversions they were defined by, a token ending at the white space that
// " " skips. Returns 0 at the value, -1 at the end.
int referenceFind(FILE* f, const char* key) {
  // The buffer is static and holds 8191 characters plus the terminating NUL, matching the %8191
  // width; a longer token is read in pieces over several turns of the loop.
  static char tok[8192];
  for (;;) {
    // " " skips any run of white space, including none; its return value is overwritten by the
    // next conversion.
    int r = std::fscanf(f, " ");
    // The scan set stops at white space, "=" and "[", but not at "]", so "[3]" after a key leaves
    // the token "3]"; it returns 0 when the first character is "=" or "[", and EOF when no
    // character is left.
    r = std::fscanf(f, "%8191[^ \t\n\r\v\f=[]", tok);
    // Without consuming that character, the same conversion would fail at it again and the loop
    // would never end; "[[Key = 1" costs two turns before "Key" is read.
    if (r == 0) {  // at "=" or "[": no token starts here
      std::getc(f);
      continue;
    }
    // After a token, only blanks, "=" and "[" are skipped, not tabs or line ends; so for "Key\t=
    // 5" the stream stops at the tab, and for "Key [3]" it stops at "3]".
    if (r == 1) std::fscanf(f, "%*[ =[]");
    // A key whose token or separator run reaches the end of the file counts as not found: "Key = "
    // returns -1. The flags are cleared and the stream is moved to the end, so the position then
    // equals the file size.
    if (r == EOF || std::feof(f)) {
      std::clearerr(f);
      std::fseek(f, 0, SEEK_END);
      return -1;
    }
    // Only the first strlen(key) characters are compared. A token that begins with the key
    // matches: "Tools.NormSpecialFeatChanPerc" matches the key "Tools.NormSpecialFeatChan", and so
    // does the value "KeyValue" for the key "Key". A token shorter than the key differs at its
    // NUL, so "Ohrwerk." does not match "Ohrwerk.Rate".
    if (std::strncmp(tok, key, std::strlen(key)) == 0) return 0;
  }
}

// One lookup case: the file text, the key, the expected result and, on success, the bytes from the
// stream position to the end of the file.
struct SLookupCase {
  const char* name;
  std::string file;
  const char* key;
  int found;         // expected result of the lookup (0 or -1)
  std::string rest;  // file text from the stream position on (when found)
};

std::vector<SLookupCase> lookupCases() {
  // 9000 characters are more than the 8191 the reference reads at once, so this token is seen as
  // two pieces.
  const std::string longTok(9000, 'a');
  return {
      {"equals", "Key=5\n", "Key", 0, "5\n"},
      {"spaced equals", "Key = 5\n", "Key", 0, "5\n"},
      {"blank bracket", "Key [3]\n", "Key", 0, "3]\n"},
      {"bracket", "Key[3]\n", "Key", 0, "3]\n"},
      {"blank only", "Key 5\n", "Key", 0, "5\n"},
      {"tab then equals", "Key\t= 5\n", "Key", 0, "\t= 5\n"},
      {"line end after key", "Key\n5\n", "Key", 0, "\n5\n"},
      {"last token without line end", "A = 1\nKey", "Key", -1, ""},
      {"separator run up to the end", "Key = ", "Key", -1, ""},
      {"separator then line end", "Key =\n", "Key", 0, "\n"},
      {"missing", "A = 1\nB = 2\n", "C", -1, ""},
      {"empty file", "", "Key", -1, ""},
      {"prefix longer first", "Tools.NormSpecialFeatChanPerc = 1\nTools.NormSpecialFeatChan = 2\n",
       "Tools.NormSpecialFeatChan", 0, "1\nTools.NormSpecialFeatChan = 2\n"},
      {"prefix shorter first", "Tools.NormSpecialFeatChan = 2\nTools.NormSpecialFeatChanPerc = 1\n",
       "Tools.NormSpecialFeatChanPerc", 0, "1\n"},
      {"prefix shorter first, short key", "Tools.NormSpecialFeatChan = 2\nTools.NormSpecialFeatChanPerc = 1\n",
       "Tools.NormSpecialFeatChan", 0, "2\nTools.NormSpecialFeatChanPerc = 1\n"},
      {"numbered keys", "Tools.Label.SilentName.10 = x\nTools.Label.SilentName.1 = y\n", "Tools.Label.SilentName.1",
       0, "x\nTools.Label.SilentName.1 = y\n"},
      {"value token begins with key", "Tools.Name = KeyValue\nKey = 3\n", "Key", 0, "\nKey = 3\n"},
      {"title line does not capture longer key", "// 1. Ohrwerk.  general parameters\nOhrwerk.Rate = 16000\n",
       "Ohrwerk.Rate", 0, "16000\n"},
      {"element index", "V [2]\n   0: 1.0\n   1: 2.0\n", "1:", 0, "2.0\n"},
      {"line begins with equals", "=Key = 1\n", "Key", 0, "1\n"},
      {"brackets at start", "[[Key = 1\n", "Key", 0, "1\n"},
      {"only separators", "= = [ =\n", "Key", -1, ""},
      {"equals at the very end", "A = 1\n=", "Key", -1, ""},
      {"tab before equals, later key", "X\t= 5\nKey = 7\n", "Key", 0, "7\n"},
      {"long token is cut in pieces", longTok + " Key = 1\n", "Key", 0, "1\n"},
      // 9000 characters: a piece of 8191, then one of 809 joined to "Key".
      {"pieces of a long token", longTok + "Key = 1\n", "aaa", 0, std::string(809, 'a') + "Key = 1\n"},
      {"no piece begins with the joined key", longTok + "Key = 1\n", "aaaKey", -1, ""},
      // Every white space ends a token as it ends a number: "5\vKey" is no
      // token of its own that an update could split.
      {"carriage return ends the token", "Key\r\n= 5\n", "Key", 0, "\r\n= 5\n"},
      {"lone carriage return", "X = 5\rKey = 1\n", "Key", 0, "1\n"},
      {"vertical tab", "X = 5\vKey = 1\n", "Key", 0, "1\n"},
      {"form feed", "X = 5\fKey = 1\n", "Key", 0, "1\n"},
      {"vertical tab ends the separator run", "Key =\v= 5\n", "Key", 0, "\v= 5\n"},
  };
}

// Each case runs the class's lookup and the reference from the start of the same stream and
// requires the same result and the same position; rewind also clears the stream's end and error
// flags between the two runs.
TEST(ParLookup, AgreesWithReferenceScanner) {
  for (const SLookupCase& c : lookupCases()) {
    ParFile pf(c.file);
    CPar p(c.key);
    std::rewind(pf.f());
    int got = p.findNextKey(pf.f());
    long gotPos = std::ftell(pf.f());
    // The lookup must leave neither flag set, even when it returns -1, so the caller can go on to
    // write or read on the stream without clearing it first.
    EXPECT_FALSE(std::feof(pf.f()) || std::ferror(pf.f())) << c.name;

    std::rewind(pf.f());
    int want = referenceFind(pf.f(), c.key);
    long wantPos = std::ftell(pf.f());

    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(gotPos, wantPos) << c.name;
    EXPECT_EQ(got, c.found) << c.name;
    // On success the file text from the returned position must equal the case's rest; on failure
    // the position must be the file size, as the reference's seek to the end gives.
    if (got == 0)
      EXPECT_EQ(c.file.substr(static_cast<size_t>(gotPos)), c.rest) << c.name;
    else
      EXPECT_EQ(gotPos, static_cast<long>(c.file.size())) << c.name;
  }
}

// A 300-character key is kept as its first 256 characters. setKeyWord replaces the key, and
// compare orders two objects by key with a strcmp-like sign: "Alpha" before "Beta" is negative,
// and an object compared with itself is 0.
TEST(ParLookup, KeyIsCutAt256Characters) {
  std::string key(300, 'k');
  CPar p(key.c_str());
  EXPECT_EQ(std::string(p.KeyWord), key.substr(0, 256));
  p.setKeyWord("Other");
  EXPECT_STREQ(p.KeyWord, "Other");
  CPar a("Alpha"), b("Beta");
  EXPECT_LT(a.compare(&b), 0);
  EXPECT_GT(b.compare(&a), 0);
  EXPECT_EQ(a.compare(&a), 0);
}

// For a missing key, writeNextKey returns -1 and appends a line end, the key and the given
// separator, ready for a value. For a present key it returns 0 at the value: after "A = " the
// position is 4.
TEST(ParLookup, WriteNextKeyAppendsMissingKey) {
  ParFile pf("A = 1\n");
  CPar p("B");
  EXPECT_EQ(p.writeNextKey(pf.f(), " = "), -1);
  EXPECT_EQ(pf.text(), "A = 1\n\nB = ");
  CPar a("A");
  EXPECT_EQ(a.writeNextKey(pf.f(), " = "), 0);
  EXPECT_EQ(std::ftell(pf.f()), 4);
}

// ---------------------------------------------------------------------------
// Reading

TEST(ParRead, IntBoolFloatValuesAndFailures) {
  // The reads below never rewind the stream and come in no file order (Missing, then Bad, then
  // Tab), so each reader must find its key whatever position the previous read left.
  ParFile pf(
      "I = 42\nNeg = -7\nB1 = Yes\nB0 = No\nBl = yes\nF = 1.5e-3\nTab\t= 3\nBad = x\n"
      "Big = 2147483648\nSmall = -2147483649\nHuge = 99999999999999999999\nMax = 2147483647\n"
      "FNan = nan\nFInf = -inf\nFOver = 1e39\n");
  FILE* f = pf.f();
  // The well-formed values must be read without any line on stderr.
  std::string err = captureStderr([&] {
    EXPECT_EQ(CParInt("I", f, 1).Par, 42);
    EXPECT_EQ(CParInt("Neg", f, 1).Par, -7);
    EXPECT_EQ(CParBool("B1", f, 0).Par, 1);
    EXPECT_EQ(CParBool("B0", f, 1).Par, 0);
    EXPECT_FLOAT_EQ(CParFloat("F", f, 0.0f).Par, 1.5e-3f);
  });
  EXPECT_EQ(err, "");

  // Each failing case builds a reader in a lambda, the default it passes and the exact stderr
  // expected. 2147483648 and -2147483649 are one past the int range, and 1e39 is beyond the
  // largest float, so these are refused rather than wrapped or rounded; 2147483647 is accepted
  // silently.
  const struct {
    std::function<int()> make;
    int def;
    std::string line;
  } fails[] = {
      {[&] { return CParInt("Missing", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Missing")},
      {[&] { return CParInt("Bad", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Bad")},
      // The value conversion starts at the tab and meets "=".
      {[&] { return CParInt("Tab", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Tab")},
      {[&] { return CParBool("Bl", f, 1).Par; }, 1, errLine(187, "'CParBool' no Yes/No value for:", "Bl")},
      {[&] { return CParBool("Nope", f, 0).Par; }, 0, errLine(193, "'CParBool' can't read value for:", "Nope")},
      {[&] { return static_cast<int>(CParFloat("Bad", f, 2.0f).Par); }, 2,
       errLine(254, "'CParFloat' can't read value for:", "Bad")},
      // numbers that an int or a float cannot hold
      {[&] { return CParInt("Big", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Big")},
      {[&] { return CParInt("Small", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Small")},
      {[&] { return CParInt("Huge", f, 9).Par; }, 9, errLine(125, "'CParInt' can't read value for:", "Huge")},
      {[&] { return CParInt("Max", f, 9).Par; }, 2147483647, ""},
      {[&] { return static_cast<int>(CParFloat("FNan", f, 2.0f).Par); }, 2,
       errLine(254, "'CParFloat' can't read value for:", "FNan")},
      {[&] { return static_cast<int>(CParFloat("FInf", f, 2.0f).Par); }, 2,
       errLine(254, "'CParFloat' can't read value for:", "FInf")},
      {[&] { return static_cast<int>(CParFloat("FOver", f, 2.0f).Par); }, 2,
       errLine(254, "'CParFloat' can't read value for:", "FOver")},
  };
  // The lambda sets v inside captureStderr, which returns everything written to stderr during the
  // call; a refused read must both print its line and keep the default.
  for (const auto& c : fails) {
    int v = 0;
    EXPECT_EQ(captureStderr([&] { v = c.make(); }), c.line);
    EXPECT_EQ(v, c.def);
  }
}

// "Yes" and "No" are whole words matched with their case.
TEST(ParRead, BoolWordsMatchWholeWithCase) {
  // A lower-case or glued word reports the "no Yes/No value" error with its own number, distinct
  // from the one for a key that cannot be read.
  const std::string no = errLine(187, "'CParBool' no Yes/No value for:", "B");
  const struct {
    std::string file;
    std::string line;
    int value;  // default 7
  } cases[] = {
      {"B = Yes\n", "", 1},           {"B = No\n", "", 0},          {"B = Yes please\n", "", 1},
      {"B = No", "", 0},               {"B = yes\n", no, 7},         {"B = YES\n", no, 7},
      {"B = no\n", no, 7},            {"B = Yes,\n", no, 7},        {"B = Nope\n", no, 7},
      {"B = YesNext = 1\n", no, 7},
  };
  for (const auto& c : cases) {
    ParFile pf(c.file);
    int v = -1;
    // Each word gets a fresh file, and the default 7 is neither 0 nor 1, so a refusal cannot pass
    // for a read value; "B = No" without a line end shows that the end of the file also ends the
    // word.
    EXPECT_EQ(captureStderr([&] { v = CParBool("B", pf.f(), 7).Par; }), c.line) << c.file;
    EXPECT_EQ(v, c.value) << c.file;
  }
}

// The quiet question a program asks before it opens a file for update: yes
// exactly when a CParBool reads 1, whatever else the file holds; no line.
TEST(ParRead, SaysYesAsTheBoolReadsIt) {
  // The texts cover case, glued text, a longer key holding the same first letter, a comment line,
  // CR LF, a tab separator, an empty file and a value beginning with the key. The test only asks
  // that the answer agree with what the bool reader gets.
  const std::string files[] = {"B = Yes\n",        "B = No\n",       "B = yes\n",         "A = 1\n",
                               "B = Yes,\n",       "B = Yes please", "BB = Yes\nB = No\n", "// B\nB = Yes\n",
                               "B=Yes\r\n",        "B\t= Yes\n",     "",                   "X = BYes\nB = No\n"};
  for (const std::string& text : files) {
    ParFile pf(text);
    int v = 0;
    // The bool read may print an error; its stderr is captured and discarded, since only its value
    // is the reference.
    captureStderr([&] { v = CParBool("B", pf.f(), 0).Par; });
    bool yes = false;
    EXPECT_EQ(captureStderr([&] { yes = ParFileSaysYes(pf.f(), "B"); }), "") << text;
    EXPECT_EQ(yes, v == 1) << text;
    // ParFileSaysYes must print nothing and leave the stream at position 0, whatever it found;
    // with a null stream it answers no.
    EXPECT_EQ(std::ftell(pf.f()), 0) << text;
  }
  EXPECT_FALSE(ParFileSaysYes(nullptr, "B"));
}

// A string value is one word: ".feat extra" yields ".feat". A missing key gives the default, or a
// null Par when the default is null, and prints the same error line each time.
TEST(ParRead, StringReadsOneWord) {
  ParFile pf("Tools.FeatEnding = .feat extra\nEnd = last\n");
  CParString s("Tools.FeatEnding", pf.f(), "def");
  EXPECT_STREQ(s.Par, ".feat");
  std::string err = captureStderr([&] {
    CParString m("Missing", pf.f(), "def");
    EXPECT_STREQ(m.Par, "def");
    CParString n("Missing", pf.f(), nullptr);
    EXPECT_EQ(n.Par, nullptr);
  });
  EXPECT_EQ(err, errLine(566, "'CParString' can't read value for:", "Missing") +
                     errLine(566, "'CParString' can't read value for:", "Missing"));
  // The copy gets its own buffer, so the two objects can be destroyed independently; assignment
  // copies both the key and the value.
  CParString copy(s);
  EXPECT_NE(copy.Par, s.Par);
  EXPECT_STREQ(copy.Par, ".feat");
  CParString other("Other", "x");
  other = s;
  EXPECT_STREQ(other.KeyWord, "Tools.FeatEnding");
  EXPECT_STREQ(other.Par, ".feat");
  other = *&other;  // self-assignment, through a pointer so that clang does not warn
  EXPECT_STREQ(other.Par, ".feat");
}

TEST(ParRead, EnumByName) {
  // Names are separated by commas and blanks; Par is the index of the name read from the file.
  const char* list = "FrameWise, ZAR, XML, ZAR_OLD";
  ParFile pf("Fmt = XML\nLow = xml\n");
  CParEnum e("Fmt", list, pf.f(), 0);
  // "XML" is the third name, index 2. MaxLen is 9, the length of "FrameWise", the longest name;
  // getValue gives nullptr for an index below 0 or from NrValues on.
  EXPECT_EQ(e.Par, 2);
  EXPECT_EQ(e.NrValues, 4u);
  EXPECT_EQ(e.MaxLen, 9u);
  EXPECT_STREQ(e.getValue(3), "ZAR_OLD");
  EXPECT_EQ(e.getValue(4), nullptr);
  EXPECT_EQ(e.getValue(-1), nullptr);
  // Names match with their case, so "xml" is refused with the default 1; a missing key keeps the
  // default 3; each prints its own error.
  std::string err = captureStderr([&] {
    EXPECT_EQ(CParEnum("Low", list, pf.f(), 1).Par, 1);
    EXPECT_EQ(CParEnum("Gone", list, pf.f(), 3).Par, 3);
  });
  EXPECT_EQ(err, errLine(681, "'CParEnum' read wrong value for:", "Low") +
                     errLine(686, "'CParEnum' can't read value for:", "Gone"));

  // The copy holds its own name strings, so its first Value pointer differs from the original's.
  CParEnum copy(e);
  EXPECT_EQ(copy.Par, 2);
  EXPECT_NE(copy.Value[0], e.Value[0]);
  // A target with a two-name list is overwritten by the four-name list of e.
  CParEnum target("T", "A B", 1);
  target = e;
  EXPECT_EQ(target.Par, 1);  // assignment keeps the target's index
  EXPECT_EQ(target.NrValues, 4u);
  EXPECT_STREQ(target.KeyWord, "Fmt");
  EXPECT_STREQ(target.getValue(1), "ZAR");
}

TEST(ParRead, EnumValueListLimits) {
  std::string list;
  // 33 names N0 to N32, separated alternately by a comma and by a run of blank, tab and line end,
  // so both kinds of separator are exercised.
  for (int i = 0; i < 33; ++i) {
    list += 'N';
    list += std::to_string(i);
    list += i % 2 ? "," : " \t\n";
  }
  CParEnum* e = nullptr;
  // The object is made with new inside the lambda so it outlives the capture; it is deleted at the
  // end.
  std::string err = captureStderr([&] { e = new CParEnum("K", list.c_str(), 0); });
  // Names past the 32nd are dropped with an error; MaxLen is 3 because N10 to N31 have three
  // characters.
  EXPECT_EQ(err, "ERROR paramet      653, 'CParEnum' setValues: max. nr. of values\n");
  EXPECT_EQ(e->NrValues, 32u);
  EXPECT_STREQ(e->getValue(31), "N31");
  EXPECT_EQ(e->MaxLen, 3u);
  // A value string holding only separators yields no name: setValues returns -1, prints an error
  // and leaves NrValues at 0.
  err = captureStderr([&] { EXPECT_EQ(e->setValues(" , ,\n"), -1); });
  EXPECT_EQ(err, "ERROR paramet      651, 'CParEnum' setValues: error in value-string\n");
  EXPECT_EQ(e->NrValues, 0u);
  delete e;
}

TEST(ParRead, FloatVecElementsAndFailures) {
  // Six vectors share one stream: V is well formed; W stores 4 elements; X has a letter as element
  // 2; Y repeats index 2 where 1 belongs; N holds nan; M holds inf; Z is missing.
  ParFile pf(
      "V [3]\n0: 1\n1: 2\n2: 3\n"
      "W [4]\n0: 1\n1: 2\n2: 3\n3: 4\n"
      "X [3]\n0: 1\n1: 2\n2: x\n"
      "Y [3]\n0: 1\n2: 2\n2: 3\n"
      "N [3]\n0: 1\n1: nan\n2: 3\n"
      "M [3]\n0: 1\n1: 2\n2: inf\n");
  // The constructor reads the count, then "index: value" lines in order, into Vec.
  CParFloatVec v("V", 3, pf.f(), 0.0f);
  EXPECT_EQ(v.Vec[0], 1.0f);
  EXPECT_EQ(v.Vec[1], 2.0f);
  EXPECT_EQ(v.Vec[2], 3.0f);
  const struct {
    const char* key;
    std::string line;
  } fails[] = {
      {"W", errLine(348, "'CParFloatVec' length of vector:", "W")},
      {"X", "ERROR paramet      356, 'CParFloatVec' can't read value  2 of X\n"},
      {"Y", "ERROR paramet      351, 'CParFloatVec' can't read index  1 of Y\n"},
      {"Z", errLine(345, "'CParFloatVec' can't read length of vector:", "Z")},
      // a model value that is no finite number
      {"N", "ERROR paramet      356, 'CParFloatVec' can't read value  1 of N\n"},
      {"M", "ERROR paramet      356, 'CParFloatVec' can't read value  2 of M\n"},
  };
  for (const auto& c : fails) {
    CParFloatVec* w = nullptr;
    // Any refusal, at the count, an index or a value, leaves every element at the default 7, not
    // only those after the failing one.
    EXPECT_EQ(captureStderr([&] { w = new CParFloatVec(c.key, 3, pf.f(), 7.0f); }), c.line);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(w->Vec[i], 7.0f) << c.key;  // all at the default
    delete w;
  }
  // The copy owns a new array; assignment replaces a length-1 vector with the three elements of v.
  CParFloatVec copy(v);
  EXPECT_NE(copy.Vec, v.Vec);
  EXPECT_EQ(copy.Vec[2], 3.0f);
  CParFloatVec other("O", 1, 0.0f);
  other = v;
  EXPECT_EQ(other.Len, 3u);
  EXPECT_EQ(other.Vec[1], 2.0f);
}

// A number is a whole word: it ends at white space, the end of the file or the
// character its format puts after it ("]" after a count, ":" after an index).
// Anything glued to it refuses the value (the class's read ERROR, the default),
// as for a missing value; text after blanks does not.
struct SNumberCase {
  const char* name;
  std::string file;
  std::string line;  // the whole stderr of the read
  float value;       // value read (first element or line count for the vectors)
};


// The reader's default is 9 (vector elements 9, line vector length 0).
TEST(ParRead, NumbersEndAtWhiteSpace) {
  // A refused int prints this line and yields the default 9.
  const std::string iErr = errLine(125, "'CParInt' can't read value for:", "K");
  const std::string fErr = errLine(254, "'CParFloat' can't read value for:", "Tools.CorrelationThres");
  const SNumberCase intCases[] = {
      {"plain", "K = 5\n", "", 5},
      {"decimal comma", "K = 0,5\n", iErr, 9},
      {"trailing comma", "K = 5,\n", iErr, 9},
      {"glued letters", "K = 5x\n", iErr, 9},
      {"glued key", "K = 5Next = 3\n", iErr, 9},
      {"glued equals", "K = 5=\n", iErr, 9},
      {"glued NUL byte", std::string("K = 5\0x\n", 8), iErr, 9},
      {"exponent is no integer", "K = 1e3\n", iErr, 9},
      {"hex is no decimal", "K = 0x10\n", iErr, 9},
      {"decimal point is no integer", "K = 5.0\n", iErr, 9},
      {"blank then text", "K = 5 apples\n", "", 5},
      {"tab then key", "K = -5\tNext = 3\n", "", -5},
      {"end of file", "X = 1\nK = 12", "", 12},
      {"CR LF line", "K = 7\r\n", "", 7},
      {"sign", "K = +8\n", "", 8},
  };
  for (const SNumberCase& c : intCases) {
    ParFile pf(c.file);
    int v = 0;
    EXPECT_EQ(captureStderr([&] { v = CParInt("K", pf.f(), 9).Par; }), c.line) << c.name;
    EXPECT_EQ(v, static_cast<int>(c.value)) << c.name;
    // readPar leaves the value as it was.
    CParInt keep("K", 4);
    captureStderr([&] { EXPECT_EQ(keep.readPar(pf.f()), c.line.empty() ? 0 : -1) << c.name; });
    if (!c.line.empty()) {
      EXPECT_EQ(keep.Par, 4) << c.name;
    }
  }

  // Float words follow the same rule as ints; a comma, a second point, a bare or glued exponent
  // and a percent sign are all refused, while "5." and ".25" are accepted.
  const SNumberCase floatCases[] = {
      {"plain", "Tools.CorrelationThres = 0.5\n", "", 0.5f},
      // A decimal comma once read as 0, silently.
      {"decimal comma", "Tools.CorrelationThres = 0,5\n", fErr, 9},
      {"glued letters", "Tools.CorrelationThres = 0.5x\n", fErr, 9},
      {"glued key", "Tools.CorrelationThres = 0.5Next = 3\n", fErr, 9},
      {"second point", "Tools.CorrelationThres = 1.5.3\n", fErr, 9},
      {"exponent without digits", "Tools.CorrelationThres = 1e\n", fErr, 9},
      {"exponent glued", "Tools.CorrelationThres = 1e5s\n", fErr, 9},
      {"percent", "Tools.CorrelationThres = 50%\n", fErr, 9},
      {"exponent", "Tools.CorrelationThres = 1.5e-3\n", "", 1.5e-3f},
      {"point only at the end", "Tools.CorrelationThres = 5.\n", "", 5.0f},
      {"point first", "Tools.CorrelationThres = .25\n", "", 0.25f},
      {"blank then text", "Tools.CorrelationThres = 0.5 seconds\n", "", 0.5f},
      {"end of file", "Tools.CorrelationThres = 2.5", "", 2.5f},
  };
  for (const SNumberCase& c : floatCases) {
    ParFile pf(c.file);
    const char* key = "Tools.CorrelationThres";
    float v = 0;
    EXPECT_EQ(captureStderr([&] { v = CParFloat(key, pf.f(), 9.0f).Par; }), c.line) << c.name;
    EXPECT_FLOAT_EQ(v, c.value) << c.name;
    CParFloat keep(key, 4.0f);
    captureStderr([&] { EXPECT_EQ(keep.readPar(pf.f()), c.line.empty() ? 0 : -1) << c.name; });
    if (!c.line.empty()) {
      EXPECT_EQ(keep.Par, 4.0f) << c.name;
    }
  }

  // Count, index and value errors for a two-element vector named K; the value lines name the
  // element that failed.
  const std::string lenErr = errLine(345, "'CParFloatVec' can't read length of vector:", "K");
  const std::string idx1 = "ERROR paramet      351, 'CParFloatVec' can't read index  1 of K\n";
  const std::string val0 = "ERROR paramet      356, 'CParFloatVec' can't read value  0 of K\n";
  const std::string val1 = "ERROR paramet      356, 'CParFloatVec' can't read value  1 of K\n";
  // Elements read, or the default 9 for both after a refused read.
  const struct {
    const char* name;
    std::string file;
    std::string line;
    float v0, v1;
  } vecCases[] = {
      {"plain", "K [2]\n   0: 1.5\n   1: 2\n", "", 1.5f, 2},
      {"count glued to letters", "K [2x]\n0: 1.5\n1: 2\n", lenErr, 9, 9},
      {"count with comma", "K [2,]\n0: 1.5\n1: 2\n", lenErr, 9, 9},
      {"blank before the bracket", "K [2 ]\n0: 1.5\n1: 2\n", "", 1.5f, 2},
      {"count without bracket", "K 2\n0: 1.5\n1: 2\n", "", 1.5f, 2},
      {"index glued to the colon", "K [2]\n0:1.5\n1:2\n", "", 1.5f, 2},
      {"index glued to letters", "K [2]\n0: 1.5\n1x: 2\n", idx1, 9, 9},
      {"index with comma", "K [2]\n0: 1.5\n1,: 2\n", idx1, 9, 9},
      {"value with decimal comma", "K [2]\n0: 1,5\n1: 2\n", val0, 9, 9},
      {"last value with decimal comma", "K [2]\n0: 1.5\n1: 2,5\n", val1, 9, 9},
      // The shape a fuzzer found: the last value glued to the next key.
      {"last value glued to the next key", "K [2]\n0: 1.5\n   1: 3P.enum x\n", val1, 9, 9},
      {"value glued to the next index", "K [2]\n0: 1.51: 2\n", val0, 9, 9},
      {"last value glued to a NUL byte", std::string("K [2]\n0: 1.5\n1: 2\0\n", 19), val1, 9, 9},
      {"blank then the next key", "K [2]\n0: 1.5\n1: 3 P.enum x\n", "", 1.5f, 3},
      {"last value at the end of the file", "K [2]\n0: 1.5\n1: 2", "", 1.5f, 2},
  };
  for (const auto& c : vecCases) {
    ParFile pf(c.file);
    float v0 = 0, v1 = 0;
    EXPECT_EQ(captureStderr([&] {
                CParFloatVec v("K", 2, pf.f(), 9.0f);
                v0 = v.Vec[0];
                v1 = v.Vec[1];
              }),
              c.line)
        << c.name;
    EXPECT_FLOAT_EQ(v0, c.v0) << c.name;
    EXPECT_FLOAT_EQ(v1, c.v1) << c.name;
  }

  const std::string lineErr = errLine(432, "'CParLineVec' can't read length of vector:", "K");
  // A line vector's count follows the same word rule; a refusal gives the length 0 passed to the
  // constructor.
  const SNumberCase lineCases[] = {
      {"plain", "K [2]\na\nb\n", "", 2},
      {"count glued to letters", "K [2x]\na\nb\n", lineErr, 0},
      {"count with comma", "K [2,5]\na\nb\n", lineErr, 0},
      {"blank before the bracket", "K [2 ]\na\nb\n", "", 2},
      {"blank then text", "K 2 lines\na\nb\n", "", 2},
  };
  for (const SNumberCase& c : lineCases) {
    ParFile pf(c.file);
    unsigned len = 99;
    EXPECT_EQ(captureStderr([&] { len = CParLineVec("K", 0, pf.f()).Len; }), c.line) << c.name;
    EXPECT_EQ(len, static_cast<unsigned>(c.value)) << c.name;
    // A preset length is kept by a refused read.
    CParLineVec keep("K", 2);
    captureStderr([&] { EXPECT_EQ(keep.readPar(pf.f()), c.line.empty() ? 0 : -1) << c.name; });
    EXPECT_EQ(keep.Len, 2u) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Append form

TEST(ParAppend, ValueFormatsByteForByte) {
  // Each appendPar writes one entry at the end of the empty file. Ints take at least 6 columns, so
  // -1234567 gets no padding; Yes and No stand for the bool; the enum writes the name at its
  // index.
  ParFile pf("");
  FILE* f = pf.f();
  EXPECT_EQ(CParFloat("GainCtrl.TauRise", 0.01f).appendPar(f), 0);
  EXPECT_EQ(CParInt("I", 42).appendPar(f), 0);
  EXPECT_EQ(CParInt("J", -1234567).appendPar(f), 0);
  EXPECT_EQ(CParBool("B", 1).appendPar(f), 0);
  EXPECT_EQ(CParBool("C", 0).appendPar(f), 0);
  EXPECT_EQ(CParString("S", "word").appendPar(f), 0);
  EXPECT_EQ(CParEnum("E", "FrameWise, ZAR, XML", 1).appendPar(f), 0);
  // Vector elements are written as "   i: " and a 16-column %e value with no blank after it, and
  // the vector ends with an empty line; 1e30 shows the exponent width.
  CParFloatVec v("V", 3, 0.0f);
  v.Vec[0] = 0.5f;
  v.Vec[1] = -1234.5f;
  v.Vec[2] = 1e30f;
  EXPECT_EQ(v.appendPar(f), 0);
  EXPECT_EQ(CParFloat("Big", 1e30f).appendPar(f), 0);
  // 1.000000e-02 is 12 characters: four blanks fill 16 columns, one more from the format.
  EXPECT_EQ(pf.text(),
            "GainCtrl.TauRise = 1.000000e-02     \n"
            "I = 42    \n"
            "J = -1234567\n"
            "B = Yes\n"
            "C = No\n"
            "S = word\n"
            "E = ZAR\n"
            "V [3]\n"
            "   0: 5.000000e-01    \n"
            "   1: -1.234500e+03   \n"
            "   2: 1.000000e+30    \n"
            "\n"
            "Big = 1.000000e+30     \n");
}

// A null string and an enum index of 2 in a two-name list cannot be written. Both the append and
// the update form return -1 and print an error, the string under the base class's name, and
// nothing reaches the file.
TEST(ParAppend, RefusedValuesWriteNothing) {
  ParFile pf("");
  CParString s("S", nullptr);
  CParEnum e("E", "A, B", 2);
  std::string err = captureStderr([&] {
    EXPECT_EQ(s.appendPar(pf.f()), -1);
    EXPECT_EQ(s.writePar(pf.f()), -1);
    EXPECT_EQ(e.appendPar(pf.f()), -1);
    EXPECT_EQ(e.writePar(pf.f()), -1);
  });
  EXPECT_EQ(err, errLine(90, "'CPar' can't write value for:", "S") + errLine(90, "'CPar' can't write value for:", "S") +
                     errLine(716, "'CParEnum' can't write value for:", "E") +
                     errLine(696, "'CParEnum' can't write value for:", "E"));
  EXPECT_EQ(pf.text(), "");
}

// Every value type is appended, then read back from the same stream by the file-reading
// constructors; no read may print anything.
TEST(ParAppend, RoundTripThroughReaders) {
  ParFile pf("");
  FILE* f = pf.f();
  CParFloatVec v("V", 4, 0.0f);
  // The elements run from -3.0 in steps of 0.1, so they have no short exact decimal form and test
  // the %e digits.
  for (unsigned i = 0; i < 4; ++i) v.Vec[i] = 0.1f * static_cast<float>(i) - 3.0f;
  ASSERT_EQ(CParInt("Ohrwerk.Int", -17).appendPar(f), 0);
  ASSERT_EQ(CParFloat("Ohrwerk.Float", 3.25e-7f).appendPar(f), 0);
  ASSERT_EQ(CParBool("Ohrwerk.Bool", 1).appendPar(f), 0);
  ASSERT_EQ(CParString("Ohrwerk.Str", "a/b.c").appendPar(f), 0);
  // With names U, P and S, index 2 is written as "S" and must read back as 2.
  ASSERT_EQ(CParEnum("Ohrwerk.Enum", "U P S", 2).appendPar(f), 0);
  ASSERT_EQ(v.appendPar(f), 0);
  std::string err = captureStderr([&] {
    EXPECT_EQ(CParInt("Ohrwerk.Int", f, 0).Par, -17);
    EXPECT_FLOAT_EQ(CParFloat("Ohrwerk.Float", f, 0.0f).Par, 3.25e-7f);
    EXPECT_EQ(CParBool("Ohrwerk.Bool", f, 0).Par, 1);
    EXPECT_STREQ(CParString("Ohrwerk.Str", f, "").Par, "a/b.c");
    EXPECT_EQ(CParEnum("Ohrwerk.Enum", "U P S", f, 0).Par, 2);
    CParFloatVec back("V", 4, f, 9.0f);
    for (unsigned i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back.Vec[i], v.Vec[i]);
  });
  EXPECT_EQ(err, "");
}

// ---------------------------------------------------------------------------
// Update form

struct SUpdateCase {
  // An update case: the text before, the call that updates it, and the whole file expected after.
  const char* name;
  std::string before;
  std::function<int(FILE*)> update;
  std::string after;
};

TEST(ParUpdate, SingleValuesKeepEveryOtherByte) {
  const char* fmt = "FrameWise, ZAR, XML, ZAR_OLD";
  // The update form writes "%-6d " for ints, the bool word plus a blank, and a string plus a
  // blank. The old word is blanked to its own width when shorter, and the line grows when longer,
  // with the rest of the file kept.
  const SUpdateCase cases[] = {
      // The update form's own output is rewritten in place.
      {"int in place", "A = 1      \nB = 2\n", [](FILE* f) { return CParInt("A", 42).writePar(f); },
       "A = 42     \nB = 2\n"},
      // "%-6d" appended (6 characters) is one short of "%-6d ": the line grows, its end stays.
      {"int over appended", "A = 5     \nB = 2\n", [](FILE* f) { return CParInt("A", 42).writePar(f); },
       "A = 42     \nB = 2\n"},
      {"Yes over appended No", "A = No\nB = Yes\n", [](FILE* f) { return CParBool("A", 1).writePar(f); },
       "A = Yes \nB = Yes\n"},
      {"No over Yes", "A = Yes \nB = No\n", [](FILE* f) { return CParBool("A", 0).writePar(f); },
       "A = No  \nB = No\n"},
      {"longer string", "S = ab\nT = x\n", [](FILE* f) { return CParString("S", "abcdef").writePar(f); },
       "S = abcdef \nT = x\n"},
      {"shorter string blanks the old one", "S = abcdef\nT = x\n",
       [](FILE* f) { return CParString("S", "ab").writePar(f); }, "S = ab    \nT = x\n"},
      {"float over appended", "F = 1.000000e-02     \nG = 1\n", [](FILE* f) { return CParFloat("F", 0.5f).writePar(f); },
       "F = 5.000000e-01     \nG = 1\n"},
      {"next entry on the same line", "A = 1 B = 2\n", [](FILE* f) { return CParInt("A", 42).writePar(f); },
       "A = 42     B = 2\n"},
      {"value at the end of the file", "X = 0\nA = 1", [](FILE* f) { return CParInt("A", 3).writePar(f); },
       "X = 0\nA = 3      "},
      {"missing key appended", "A = 1\n", [](FILE* f) { return CParInt("B", 7).writePar(f); }, "A = 1\n\nB = 7      "},
      {"missing value keeps the next line", "A = \nB = 2\n", [](FILE* f) { return CParInt("A", 7).writePar(f); },
       "A = 7      \nB = 2\n"},
      // A value is looked for on the key's own line only: a key alone on its line
      // gets its value there, and the next line, whatever it holds, stays.
      {"key on its own line", "A\n5\nB = 2\n", [](FILE* f) { return CParInt("A", 7).writePar(f); },
       "A = 7      \n5\nB = 2\n"},
      {"key alone before the next key", "A\nB = 2\n", [](FILE* f) { return CParInt("A", 7).writePar(f); },
       "A = 7      \nB = 2\n"},
      {"float key alone before the next key", "X = 1\nF\nG = 1\n",
       [](FILE* f) { return CParFloat("F", 0.5f).writePar(f); }, "X = 1\nF = 5.000000e-01     \nG = 1\n"},
      // The value goes before the line end, not between its two characters.
      {"string key alone, CR LF line", "S\r\nT = x\r\n", [](FILE* f) { return CParString("S", "ab").writePar(f); },
       "S = ab \r\nT = x\r\n"},
      {"bool key alone, tab before the line end", "A\t\nB = No\n",
       [](FILE* f) { return CParBool("A", 1).writePar(f); }, "A\tYes \nB = No\n"},
      {"enum longer name", "Fmt = XML\nN = 1\n", [fmt](FILE* f) { return CParEnum("Fmt", fmt, 0).writePar(f); },
       "Fmt = FrameWise \nN = 1\n"},
      // Every name takes MaxLen + 1 = 10 characters.
      {"enum in place", "Fmt = FrameWise \nN = 1\n", [fmt](FILE* f) { return CParEnum("Fmt", fmt, 2).writePar(f); },
       "Fmt = XML       \nN = 1\n"},
      // A name written alone (more than 36 blanks would follow) must not join the next token.
      {"enum alone exactly filling", "E = ab\tNext = 1\n",
       [](FILE* f) {
         // MaxLen is set by hand to 60, far past the longest name, so the padding the update would
         // give is large.
         CParEnum e("E", "xyz ab", 0);
         e.MaxLen = 60;
         return e.writePar(f);
       },
       "E = xyz\tNext = 1\n"},
  };
  // Each case starts from a fresh file; the update must return 0 and print nothing.
  for (const SUpdateCase& c : cases) {
    ParFile pf(c.before);
    std::string err = captureStderr([&] { EXPECT_EQ(c.update(pf.f()), 0) << c.name; });
    EXPECT_EQ(err, "") << c.name;
    EXPECT_EQ(pf.text(), c.after) << c.name;
  }
}

TEST(ParUpdate, RepeatedUpdatesThenReadBack) {
  ParFile pf("// settings\nA = No\nI = 5\nS = x\nZ = end\n");
  FILE* f = pf.f();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(CParBool("A", round % 2 == 0).writePar(f), 0);
    ASSERT_EQ(CParInt("I", 1000 * round - 7).writePar(f), 0);
    ASSERT_EQ(CParString("S", round == 1 ? "longer_text" : "y").writePar(f), 0);
    EXPECT_EQ(CParBool("A", f, 7).Par, round % 2 == 0 ? 1 : 0);
    EXPECT_EQ(CParInt("I", f, 7).Par, 1000 * round - 7);
    EXPECT_STREQ(CParString("S", f, "").Par, round == 1 ? "longer_text" : "y");
    EXPECT_STREQ(CParString("Z", f, "").Par, "end");
  }
  // "y " over "longer_text " is blanked to the old value's 11 characters; its own blank stays.
  EXPECT_EQ(pf.text(), "// settings\nA = Yes \nI = 1993   \nS = y" + std::string(11, ' ') + "\nZ = end\n");
}

// The append form of the new values is the oracle for the update form over an
// appended vector.
TEST(ParUpdate, FloatVecRewrittenCharacterForCharacter) {
  // The old and the new vector have the same count and key but different values, so only the
  // element text differs.
  CParFloatVec oldV("Means", 3, 0.0f), newV("Means", 3, 0.0f);
  const float newVals[] = {0.5f, -1234.5f, 1e30f};
  for (unsigned i = 0; i < 3; ++i) {
    oldV.Vec[i] = static_cast<float>(i + 1);
    newV.Vec[i] = newVals[i];
  }
  TempDir dir;
  std::string expected;
  {
    // The expected bytes come from appending Before, the new vector and After to a separate file.
    FILE* g = std::fopen(dir.file("want").c_str(), "w+");
    CParInt("Before", 1).appendPar(g);
    newV.appendPar(g);
    CParInt("After", 2).appendPar(g);
    std::fclose(g);
    expected = readFile(dir.file("want"));
  }
  ParFile pf("");
  CParInt("Before", 1).appendPar(pf.f());
  // The same entries are appended with the old values; every element takes 16 columns, so both
  // files are the same size, which the ASSERT checks before the update is compared byte for byte.
  oldV.appendPar(pf.f());
  CParInt("After", 2).appendPar(pf.f());
  std::string before = pf.text();
  ASSERT_EQ(before.size(), expected.size());
  EXPECT_EQ(newV.writePar(pf.f()), 0);
  EXPECT_EQ(pf.text(), expected);
}

TEST(ParUpdate, FloatVecStoredShapes) {
  // One two-element vector is written over several stored shapes of V; each result must read back
  // with its last element 2.
  CParFloatVec v("V", 2, 0.0f);
  v.Vec[0] = 1.0f;
  v.Vec[1] = 2.0f;
  const std::string lines = "   0: 1.000000e+00    \n   1: 2.000000e+00    \n";
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"new entry", "A = 1\n", "A = 1\n\nV [2]          \n" + lines},
      // The header keeps the width of the stored one.
      {"wide header", "V [ 2 ]   \n   0: 5.000000e+00    \n   1: 6.000000e+00    \nX = 1\n", "V [ 2]    \n" + lines + "X = 1\n"},
      {"short element lines", "V [2]\n0: 5\n1: 6\nX = 1\n", "V [2]\n" + lines + "X = 1\n"},
      // White space before the count is the separator's and stays (a tab once vanished).
      {"tab before the count", "V\t2]\n0: 5\n1: 6\nX = 1\n", "V\t2]\n" + lines + "X = 1\n"},
      {"elements on the header line", "V [2] 0: 5 1: 6 X = 1\n", "V [2] " + lines + "X = 1\n"},
      // Wider stored elements: the last line is padded, the file keeps its length.
      // Stored lines of 32 and 28 characters (60) against 46: 14 blanks pad the last line.
      {"wide element lines", "V [2]\n0:    5.00000000000000000000000\n1: 6.0000000000000000000000\nX = 1\n",
       "V [2]\n   0: 1.000000e+00    \n   1: 2.000000e+00    " + std::string(14, ' ') + "\nX = 1\n"},
  };
  for (const auto& c : cases) {
    ParFile pf(c.before);
    std::string err = captureStderr([&] { EXPECT_EQ(v.writePar(pf.f()), 0) << c.name; });
    EXPECT_EQ(err, "") << c.name;
    EXPECT_EQ(pf.text(), c.after) << c.name;
    // Reading the result back shows each rewritten shape is again a valid vector.
    CParFloatVec back("V", 2, pf.f(), 0.0f);
    EXPECT_EQ(back.Vec[1], 2.0f) << c.name;
  }
}

TEST(ParUpdate, FloatVecWithOtherCountStaysUnchanged) {
  // The stored vector has 4 elements and the object 3.
  const std::string text = "V [4]\n   0: 1\n   1: 2\n   2: 3\n   3: 4\nX = 1\n";
  ParFile pf(text);
  CParFloatVec* v = nullptr;
  // The read reports the length mismatch, and writePar then refuses with the same error and leaves
  // every byte of the file as it was.
  std::string err = captureStderr([&] { v = new CParFloatVec("V", 3, pf.f(), 0.0f); });
  EXPECT_EQ(err, errLine(348, "'CParFloatVec' length of vector:", "V"));
  err = captureStderr([&] { EXPECT_EQ(v->writePar(pf.f()), -1); });
  EXPECT_EQ(err, errLine(348, "'CParFloatVec' length of vector:", "V"));
  EXPECT_EQ(pf.text(), text);
  delete v;

  ParFile bad("V [2]\n0: 1\n1: x\nX = 1\n");
  // w was never read from the file; writePar still checks the stored elements, refuses at the
  // unreadable element 1 and writes nothing.
  CParFloatVec w("V", 2, 5.0f);
  err = captureStderr([&] { EXPECT_EQ(w.writePar(bad.f()), -1); });
  EXPECT_EQ(err, "ERROR paramet      356, 'CParFloatVec' can't read value  1 of V\n");
  EXPECT_EQ(bad.text(), "V [2]\n0: 1\n1: x\nX = 1\n");
}

// The entry after an updated value reads as it did before the update: a glued
// stored value is refused on read, so a vector holding one stays as it is, and
// a single value's whole word (glued text included) is replaced.
TEST(ParUpdate, EntryAfterAGluedValueReadsAsBefore) {
  const char* names = "Alpha Beta Gamma";
  // What the reader of P.enum gets: its index and its stderr.
  auto readNext = [names](FILE* f) {
    int v = -1;
    std::string err = captureStderr([&] { v = CParEnum("P.enum", names, f, 2).Par; });
    return std::to_string(v) + "|" + err;
  };
  auto vec3 = [](FILE* f) {
    CParFloatVec v("V", 3, 0.0f);
    v.Vec[0] = 0.5f;
    v.Vec[1] = -1.5f;
    v.Vec[2] = 2.5f;
    return v.writePar(f);
  };
  auto int7 = [](FILE* f) { return CParInt("I", 7).writePar(f); };
  const std::string lines = "   0: 5.000000e-01    \n   1: -1.500000e+00   \n   2: 2.500000e+00    \n";
  const std::string val1 = "ERROR paramet      356, 'CParFloatVec' can't read value  1 of V\n";
  const std::string val2 = "ERROR paramet      356, 'CParFloatVec' can't read value  2 of V\n";
  const struct {
    const char* name;
    std::string before;
    std::function<int(FILE*)> update;
    int status;
    std::string err;
    std::string after;  // empty: unchanged
  } cases[] = {
      // Once the new line end went inside "3P.enum" and made P.enum a key of its own.
      {"vector, last value glued to the next key", "V [3]\n   0: 1\n   1: 2\n   2: 3P.enum Beta\n", vec3, -1,
       val2, ""},
      {"vector, glued key at the end of the file", "V [3]\n0: 1\n1: 2\n2: 3P.enum", vec3, -1, val2, ""},
      {"vector, NUL bytes after the last value", std::string("V [3]\n0: 1\n1: 2\n2: 3\0\0P.enum Beta\n", 34), vec3,
       -1, val2, ""},
      {"vector, decimal comma", "V [3]\n0: 1\n1: 2,5\n2: 3\nP.enum = Beta\n", vec3, -1, val1, ""},
      {"vector, glued count", "V [3x]\n0: 1\n1: 2\n2: 3\nP.enum = Beta\n", vec3, -1,
       errLine(345, "'CParFloatVec' can't read length of vector:", "V"), ""},
      {"vector, glued index", "V [3]\n0: 1\n1x: 2\n2: 3\nP.enum = Beta\n", vec3, -1,
       "ERROR paramet      351, 'CParFloatVec' can't read index  1 of V\n", ""},
      // A blank ends the value: the text after it is the next entry and stays.
      {"vector, next key after a blank", "V [3]\n   0: 1\n   1: 2\n   2: 3 P.enum Beta\n", vec3, 0, "",
       "V [3]\n" + lines + "P.enum Beta\n"},
      {"vector, next key on its own line", "V [3]\n0: 1\n1: 2\n2: 3\nP.enum = Beta\n", vec3, 0, "",
       "V [3]\n" + lines + "P.enum = Beta\n"},
      {"line vector, glued count", "V [2x]\na\nb\nP.enum = Beta\n",
       [](FILE* f) { return CParLineVec("V", 2).writePar(f); }, -1,
       errLine(432, "'CParLineVec' can't read length of vector:", "V"), ""},
      // A single value is its whole word: "0,5" and "3P.enum" are replaced whole.
      {"int over a decimal comma", "I = 0,5\nP.enum = Beta\n", [](FILE* f) { return CParInt("I", 7).writePar(f); },
       0, "", "I = 7      \nP.enum = Beta\n"},
      {"int over a glued key", "I = 3P.enum Beta\n", [](FILE* f) { return CParInt("I", 7).writePar(f); }, 0, "",
       "I = 7       Beta\n"},
      {"float over a decimal comma", "F = 0,5 P.enum Beta\n", [](FILE* f) { return CParFloat("F", 0.5f).writePar(f); },
       0, "", "F = 5.000000e-01     P.enum Beta\n"},  // 16 columns and one blank
      // Any white space ends the value, for the key scan as for the number: the
      // entry after it keeps its place (a fuzzer found "\v", "\f" and a lone "\r").
      {"int before a vertical tab", "I = 5\vP.enum Alpha\nP.enum = Beta\n", int7, 0, "",
       "I = 7      \vP.enum Alpha\nP.enum = Beta\n"},
      {"int before a form feed", "I = 5\fP.enum Alpha\nP.enum = Beta\n", int7, 0, "",
       "I = 7      \fP.enum Alpha\nP.enum = Beta\n"},
      {"int before a lone carriage return", "I = 5\rP.enum Alpha\nP.enum = Beta\n", int7, 0, "",
       "I = 7      \rP.enum Alpha\nP.enum = Beta\n"},
      {"int on a CR LF line", "I = 5\r\nP.enum = Alpha\r\n", int7, 0, "", "I = 7      \r\nP.enum = Alpha\r\n"},
      {"value after the separator on the next line", "I =\vP.enum Alpha\n", int7, 0, "",
       "I =7      \vP.enum Alpha\n"},
      // "=" and "[" begin the next token for the key scan: the update stops there.
      {"int before a glued equals", "I = 5=P.enum Alpha\nP.enum = Beta\n", int7, 0, "",
       "I = 7      =P.enum Alpha\nP.enum = Beta\n"},
      {"string before a glued bracket", "S = ab[P.enum Alpha\n", [](FILE* f) { return CParString("S", "c").writePar(f); },
       0, "", "S = c [P.enum Alpha\n"},
      {"enum before a vertical tab", "E = Gamma\vP.enum Alpha\n",
       [names](FILE* f) { return CParEnum("E", names, 1).writePar(f); }, 0, "", "E = Beta  \vP.enum Alpha\n"},
  };
  for (const auto& c : cases) {
    ParFile pf(c.before);
    // The P.enum read is taken before the update, on the unchanged file.
    const std::string nextBefore = readNext(pf.f());
    std::string err = captureStderr([&] { EXPECT_EQ(c.update(pf.f()), c.status) << c.name; });
    EXPECT_EQ(err, c.err) << c.name;
    // An empty "after" stands for the unchanged "before" text.
    EXPECT_EQ(pf.text(), c.after.empty() ? c.before : c.after) << c.name;
    EXPECT_EQ(readNext(pf.f()), nextBefore) << c.name;
  }
}

TEST(ParLineVec, AppendReadUpdate) {
  ParFile pf("");
  FILE* f = pf.f();
  // A line vector writes its header; the caller then writes exactly Len lines with putNextLine.
  CParLineVec out("Tools.List", 2);
  ASSERT_EQ(out.appendPar(f), 0);
  EXPECT_EQ(out.putNextLine("first line\n", f), 0);
  EXPECT_EQ(out.putNextLine("second\n", f), 0);
  // Once Len lines are written, a further line is refused with -1 and not written.
  EXPECT_EQ(out.putNextLine("third\n", f), -1);
  ASSERT_EQ(CParInt("After", 1).appendPar(f), 0);
  EXPECT_EQ(pf.text(), "Tools.List [2]\nfirst line\nsecond\nAfter = 1     \n");

  // Reading takes the count from the header; getNextLine returns each line without its line end
  // and nullptr after the Len-th.
  CParLineVec in("Tools.List", 0, f);
  EXPECT_EQ(in.Len, 2u);
  EXPECT_STREQ(in.getNextLine(f), "first line");
  EXPECT_STREQ(in.getNextLine(f), "second");
  EXPECT_EQ(in.getNextLine(f), nullptr);

  // The update writes the header only; the caller rewrites exactly Len lines.
  CParLineVec up("Tools.List", 2);
  ASSERT_EQ(up.writePar(f), 0);
  // The new lines are as long as the old ones, so "After = 1" keeps its place.
  EXPECT_EQ(up.putNextLine("FIRST LINE\n", f), 0);
  EXPECT_EQ(up.putNextLine("SECOND\n", f), 0);
  EXPECT_EQ(up.putNextLine("x\n", f), -1);
  EXPECT_EQ(pf.text(), "Tools.List [2]\nFIRST LINE\nSECOND\nAfter = 1     \n");

  std::string err = captureStderr([&] {
    // A count of 3 against the stored 2 and a missing key each leave Len 0 with an error. A
    // writePar with Len 5 against the stored 2 is refused, and the file bytes stay as they were.
    CParLineVec wrong("Tools.List", 3, f);
    EXPECT_EQ(wrong.Len, 0u);
    CParLineVec gone("Gone", 0, f);
    EXPECT_EQ(gone.Len, 0u);
    CParLineVec other("Tools.List", 5);
    EXPECT_EQ(other.writePar(f), -1);
  });
  EXPECT_EQ(err, errLine(435, "'CParLineVec' length of vector:", "Tools.List") +
                     errLine(432, "'CParLineVec' can't read length of vector:", "Gone") +
                     errLine(435, "'CParLineVec' length of vector:", "Tools.List"));
  EXPECT_EQ(pf.text(), "Tools.List [2]\nFIRST LINE\nSECOND\nAfter = 1     \n");

  // A missing line vector is appended after an empty line with a padded header, and its single
  // line follows.
  CParLineVec fresh("New", 1);
  ASSERT_EQ(fresh.writePar(f), 0);
  EXPECT_EQ(fresh.putNextLine("only\n", f), 0);
  EXPECT_EQ(pf.text(), "Tools.List [2]\nFIRST LINE\nSECOND\nAfter = 1     \n\nNew [1]          \nonly\n");
}

}  // namespace
