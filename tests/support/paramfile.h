// paramfile.h: parameter-file text for tests, formatted here independently of
// the library's writer: vector entries in the append layout, an ordered list of
// entries, the key sets of the preprocessor and its mixture detectors, and a
// fixture that opens such texts as files.
#ifndef PARAMFILE_H
#define PARAMFILE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport.h"

namespace vadtest {

// The value lines of a vector entry: one "%4d: %-16.6e" line per element.
std::string vecLines(const std::vector<float>& v);
std::string vecLines(const std::vector<double>& v);
// A vector entry in the append layout: "key [n]", the value lines, an empty line.
std::string vecEntry(const std::string& key, const std::vector<float>& v);
std::string vecEntry(const std::string& key, const std::vector<double>& v);
std::string vecEntry(const std::string& key, std::initializer_list<float> v);
// v as a vector entry stores it ("%-16.6e") and a reader gets it back.
float asStored(float v);

// "key = value" lines of keys in order; a key found in over takes the value
// given there, and an empty value leaves the key out.
typedef std::vector<std::pair<std::string, std::string>> tKeyList;
std::string keyLines(const tKeyList& keys, const std::map<std::string, std::string>& over = {});

// One Gaussian component of a mixture model: means and variances.
struct Comp {
  std::vector<float> m, v;
};
bool operator==(const Comp& a, const Comp& b);
// The "<prefix><i>.Mean" and "<prefix><i>.Var" entries of every component, in order.
std::string mixEntries(const std::string& prefix, const std::vector<Comp>& mix);

// A parameter file as an ordered list of entries. A key given again keeps its
// place with the new text; omit keeps the place and writes nothing.
class ParamText {
 public:
  ParamText& set(const std::string& key, const std::string& value);  // "key = value"
  ParamText& vec(const std::string& key, const std::vector<float>& v);
  ParamText& omit(const std::string& key);
  std::string str() const;

 private:
  void put(const std::string& key, const std::string& text);
  std::vector<std::pair<std::string, std::string>> Entries;
};

// Every key of the 2001 preprocessor before its detector, so that a run reports
// nothing missing: a FileNIST device without shift or pre-emphasis, the given
// read mode and overlap switch, line normalisation (20 bands of zeros) and gain
// control with their updates off.
void addFrontEndKeys(ParamText& cfg, const std::string& readMode, bool overlap);
// The detector's update keys (speech S, silence P, overlap O; short-term and
// write-back off) with the mean-and-variance update on or off.
void addUpdateKeys(ParamText& cfg, bool meansAndVars);
// One class ("Speech", "Silent", "Overlap") of a mixture detector: threshold
// 0.5, minimum time 0.05 s, time constant 1.0 s and the components of mix.
void addMixtureClass(ParamText& cfg, const std::string& cls, const std::vector<Comp>& mix);

// The six settings of a posterior-file (ANN) detector.
struct AnnSettings {
  float thresSp = 0.5f, thresSi = 0.5f, minSp = 0.2f, minSi = 0.2f, priorSp = 0.5f, priorSi = 0.5f;
};
// Writes a parameter file name in dir that names all six keys ("%g"), so that
// a detector reports none missing; its path.
std::string writeAnnSettings(const TempDir& dir, const std::string& name, const AnnSettings& s);

// Parameter files in a fresh temporary directory. open writes text to name (a
// numbered name when empty) and opens it with mode; every file in Files is
// closed at TearDown.
class ParamFileTest : public ::testing::Test {
 protected:
  FILE* open(const std::string& text, const std::string& name = "", const char* mode = "r+");
  // The bytes of file name once every open file is flushed.
  std::string contents(const std::string& name);
  void TearDown() override;

  TempDir Dir;
  std::vector<FILE*> Files;
  int Count = 0;
};

}  // namespace vadtest

#endif  // PARAMFILE_H
