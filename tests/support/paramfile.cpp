/*
 * Builds parameter-file text and files for tests. Every vector entry goes through one template
 * that writes each element as a "%4d: %-16.6e" line. ParamText keeps an ordered list of key and
 * text pairs; put replaces a key's text in place, and str joins the texts. The add* helpers fill a
 * ParamText with fixed key sets through set and vec. ParamFileTest writes texts into its TempDir
 * and keeps each opened FILE handle, so that contents can flush them before reading and TearDown
 * can close them.
 */
#include "paramfile.h"

#include <cstdlib>

namespace vadtest {

namespace {

template <class T>
std::string linesOf(const std::vector<T>& v) {
  std::string s;
  // One line is 4 index characters, ": ", a value field of at least 16 characters and a newline,
  // e.g. "   0: 1.000000e+00    \n" is 23 characters, well within 64.
  char line[64];
  for (size_t i = 0; i < v.size(); ++i) {
    // The value is widened to double; precision 6 gives 7 significant digits, and left-justifying
    // to width 16 gives every line the same width.
    std::snprintf(line, sizeof line, "%4d: %-16.6e\n", int(i), double(v[i]));
    s += line;
  }
  return s;
}

template <class T>
std::string entryOf(const std::string& key, const std::vector<T>& v) {
  // For key "A" and {1, 2} this gives "A [2]\n", then the lines "   0: 1.000000e+00    " and "
  // 1: 2.000000e+00    ", then an empty line.
  return key + " [" + std::to_string(v.size()) + "]\n" + linesOf(v) + "\n";
}

}  // namespace

std::string vecLines(const std::vector<float>& v) { return linesOf(v); }
std::string vecLines(const std::vector<double>& v) { return linesOf(v); }
std::string vecEntry(const std::string& key, const std::vector<float>& v) { return entryOf(key, v); }
std::string vecEntry(const std::string& key, const std::vector<double>& v) { return entryOf(key, v); }
// The list is copied into a vector<float>, so the float instance of the template does the work.
std::string vecEntry(const std::string& key, std::initializer_list<float> v) {
  return entryOf(key, std::vector<float>(v));
}

std::string writeAnnSettings(const TempDir& dir, const std::string& name, const AnnSettings& s) {
  char buf[512];
  // The fixed key text and six "%g" values (at most about a dozen characters each) stay far below
  // 512 bytes, so snprintf does not cut the text.
  std::snprintf(buf, sizeof buf,
                "VadDet.Speech.Threshold = %g\nVadDet.Silent.Threshold = %g\n"
                "VadDet.Speech.MinTime = %g\nVadDet.Silent.MinTime = %g\n"
                "VadDet.Speech.Prior = %g\nVadDet.Silent.Prior = %g\n",
                double(s.thresSp), double(s.thresSi), double(s.minSp), double(s.minSi),
                double(s.priorSp), double(s.priorSi));
  std::string path = dir.file(name);
  writeFile(path, buf);
  return path;
}

float asStored(float v) {
  char text[32];
  // This is the same format vecLines uses, so a test can compare what a reader returns with the
  // value rounded to 7 digits, e.g. 0.1234567891f prints as 1.234568e-01 and reads back as the
  // float nearest 0.1234568.
  std::snprintf(text, sizeof text, "%-16.6e", double(v));
  return std::strtof(text, nullptr);
}

std::string keyLines(const tKeyList& keys, const std::map<std::string, std::string>& over) {
  std::string text;
  for (const auto& kv : keys) {
    const auto o = over.find(kv.first);
    // A key found in over takes the value given there. An empty value from either source drops the
    // line, so mapping a key to "" in over removes it.
    const std::string& v = o == over.end() ? kv.second : o->second;
    if (!v.empty()) text += kv.first + " = " + v + "\n";
  }
  return text;
}

// Vector equality also compares lengths, so components with different dimensions never compare
// equal.
bool operator==(const Comp& a, const Comp& b) { return a.m == b.m && a.v == b.v; }

std::string mixEntries(const std::string& prefix, const std::vector<Comp>& mix) {
  std::string s;
  // For each component, Mean comes before Var, e.g. prefix "VadDet.Speech." gives
  // "VadDet.Speech.0.Mean" and then "VadDet.Speech.0.Var".
  for (size_t i = 0; i < mix.size(); ++i)
    s += vecEntry(prefix + std::to_string(i) + ".Mean", mix[i].m) +
         vecEntry(prefix + std::to_string(i) + ".Var", mix[i].v);
  return s;
}

ParamText& ParamText::set(const std::string& key, const std::string& value) {
  // The stored text is the whole line including its newline, so str only has to concatenate.
  put(key, key + " = " + value + "\n");
  return *this;
}

ParamText& ParamText::vec(const std::string& key, const std::vector<float>& v) {
  put(key, vecEntry(key, v));
  return *this;
}

ParamText& ParamText::omit(const std::string& key) {
  // The empty text keeps the key's slot: str writes nothing for it, and a later set or vec puts
  // text back at the same position.
  put(key, "");
  return *this;
}

std::string ParamText::str() const {
  std::string s;
  for (const auto& e : Entries) s += e.second;
  return s;
}

// A linear search replaces the first match, so Entries never holds a key twice. New keys are
// appended, so output order is the order in which keys were first given.
void ParamText::put(const std::string& key, const std::string& text) {
  for (auto& e : Entries)
    if (e.first == key) {
      e.second = text;
      return;
    }
  Entries.push_back({key, text});
}

void addFrontEndKeys(ParamText& cfg, const std::string& readMode, bool overlap) {
  cfg.set("Ohrwerk.ReadMode", readMode);
  cfg.set("Ohrwerk.Device", "FileNIST");
  cfg.set("Ohrwerk.SampleShift", "0");
  cfg.set("Ohrwerk.Preemphase", "0.0");
  cfg.set("Ohrwerk.UseVocSelOverlap", overlap ? "Yes" : "No");
  for (const char* k : {"LineNorm.TrainLongTime", "LineNorm.UpdateShortTime", "LineNorm.UpdateWrite"}) cfg.set(k, "No");
  cfg.set("LineNorm.UpdateUse", "S");
  cfg.set("LineNorm.UpdateTau", "1.0");
  for (const char* k : {"LineNorm.Current.Mean", "LineNorm.Current.Var", "LineNorm.Train.Mean", "LineNorm.Train.Var"})
    cfg.vec(k, std::vector<float>(20, 0.0f));
  cfg.set("GainCtrl.TauRise", "1.0");
  cfg.set("GainCtrl.TauFall", "1.0");
  cfg.set("GainCtrl.UpdateUse", "S");
  cfg.set("GainCtrl.UpdateMax", "No");
  cfg.set("GainCtrl.UpdateWrite", "No");
  cfg.vec("GainCtrl.ShortTimeMax", std::vector<float>(4, 0.0f));
  cfg.set("GainCtrl.EnergyDelta", "40.0");
}

void addUpdateKeys(ParamText& cfg, bool meansAndVars) {
  cfg.set("VadDet.Update.MeansAndVars", meansAndVars ? "Yes" : "No");
  cfg.set("VadDet.Update.ShortTime", "No");
  cfg.set("VadDet.Update.Write", "No");
  cfg.set("VadDet.Update.Speech.Use", "S");
  cfg.set("VadDet.Update.Silent.Use", "P");
  cfg.set("VadDet.Update.Overlap.Use", "O");
}

void addMixtureClass(ParamText& cfg, const std::string& cls, const std::vector<Comp>& mix) {
  const std::string p = "VadDet." + cls + ".";
  cfg.set(p + "Threshold", "0.5");
  cfg.set(p + "MinTime", "0.05");
  // An empty mix gives NrGauss "0" and no component entries.
  cfg.set(p + "NrGauss", std::to_string(mix.size()));
  cfg.set(p + "UpdateTau", "1.0");
  for (size_t i = 0; i < mix.size(); i++) {
    cfg.vec(p + std::to_string(i) + ".Mean", mix[i].m);
    cfg.vec(p + std::to_string(i) + ".Var", mix[i].v);
  }
}

FILE* ParamFileTest::open(const std::string& text, const std::string& name, const char* mode) {
  std::string base = name;
  // Unnamed files get "p0", "p1" and so on, so several calls in one test do not overwrite each
  // other.
  if (base.empty()) base.append("p").append(std::to_string(Count++));
  const std::string path = Dir.file(base);
  writeFile(path, text);
  FILE* f = std::fopen(path.c_str(), mode);
  // EXPECT_NE records the failure with the path but does not stop the test. A null handle is not
  // stored and is returned to the caller.
  EXPECT_NE(f, nullptr) << path;
  if (f) Files.push_back(f);
  return f;
}

std::string ParamFileTest::contents(const std::string& name) {
  // Flushing every open handle makes writes through any of them reach the file before it is read
  // again by name.
  for (FILE* f : Files) std::fflush(f);
  return readFile(Dir.file(name));
}

void ParamFileTest::TearDown() {
  for (FILE* f : Files) std::fclose(f);
  // Clearing the list after closing keeps the handles from being closed twice.
  Files.clear();
}

}  // namespace vadtest
