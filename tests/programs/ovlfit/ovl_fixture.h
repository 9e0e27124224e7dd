// ovl_fixture.h: parameter files, signals, label files and the raw frame
// records of the look-ahead preprocessor for the overlap trainer's tests.
#ifndef OVL_FIXTURE_H
#define OVL_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles.h"
#include "gen2001.h"
#include "ohrwerk.h"
#include "paramfile.h"
#include "testsupport.h"
#include "vocsel_ovl.h"

namespace ovltest {

const unsigned kRecLen = 24;  // values of the 2001 record and of every trained vector
const char* const kSetupLines =
    "FFT-Len(komplex) 256\nWindow-Length    256\nWindow-Delta     160\nSample-Freq      16000\n";

// A parameter file as an ordered list of entries: every key the preprocessor,
// its detector and the trainer read, so that a run reports nothing missing.
class CCfg : public vadtest::ParamText {
 public:
  // Mixtures per class (speech, silence, overlap); overlap 0: two classes.
  CCfg(int nrSp, int nrSi, int nrOv) {
    set("Tools.Label.Keyword", "???");
    set("Tools.Result.OutputMode", "FrameWise");
    set("Tools.Label.InputMode", "FrameWise");
    set("Tools.Result.SpeechLabel", "SPEECH");
    set("Tools.Result.SilentLabel", "-");
    set("Tools.Result.OverlapLabel", "OVERLAP");
    set("Tools.VadAutoUpdate.Silent", "No");
    set("Tools.VadAutoUpdate.Speech", "No");
    set("Tools.VadAutoUpdate.Overlap", "No");
    set("Tools.Ctrl.Output", "No");
    for (int i = 0; i < nrSi; i++) set("Tools.Label.SilentName." + std::to_string(i), "sil" + std::to_string(i));
    for (int i = 0; i < nrSp; i++) set("Tools.Label.SpeechName." + std::to_string(i), "spk" + std::to_string(i));
    for (int i = 0; i < nrOv; i++) set("Tools.Label.OverlapName." + std::to_string(i), "ovl" + std::to_string(i));
    vadtest::addFrontEndKeys(*this, "U", nrOv > 0);
    vadtest::addUpdateKeys(*this, true);  // short-term off: running means, a trained mean is the plain average
    const int nr[3] = {nrSp, nrSi, nrOv};
    const char* cls[3] = {"Speech", "Silent", "Overlap"};
    for (int c = 0; c < 3; c++) {
      std::vector<vadtest::Comp> mix;
      for (int i = 0; i < (nr[c] > 0 ? nr[c] : 1); i++)
        mix.push_back(
            {std::vector<float>(kRecLen, float(c + 1) + 0.25f * float(i)), std::vector<float>(kRecLen, 100.0f)});
      vadtest::addMixtureClass(*this, cls[c], mix);
    }
  }
};

// A NIST file of `frames` frames (even: 2R - 2 frames from R reads of 320 samples).
inline std::string writeSignal(const vadtest::TempDir& dir, const std::string& name, unsigned frames,
                               uint32_t seed) {
  std::string path = dir.file(name);
  vadtest::writeAudioFile(path, vadtest::AudioFormat::NIST, vadtest::makeTestSignal(320 * (frames / 2 + 1), seed));
  return path;
}

struct sLab {
  long Beg, End;
  std::string Name;
};
// Zar label lines with the tag "???".
inline std::string zarLabels(const std::vector<sLab>& labs) {
  std::string s = "// labels\n";
  for (const sLab& l : labs) s += "??? " + std::to_string(l.Beg) + " " + std::to_string(l.End) + " " + l.Name + ";\n";
  return s;
}
// The label name of every frame 0..last.
inline std::vector<std::string> frameNames(const std::vector<sLab>& labs) {
  std::vector<std::string> n;
  for (const sLab& l : labs)
    for (long f = l.Beg; f <= l.End; f++) n.push_back(l.Name);
  return n;
}

typedef std::vector<std::vector<float>> tRecords;

// The preprocessor's raw records of sig (every frame and the five end-fill
// copies), made with the settings of cfgText.
inline tRecords rawRecords(const vadtest::TempDir& dir, const std::string& cfgText, const std::string& sig) {
  std::string path = dir.file("oracle.cfg");
  vadtest::writeFile(path, cfgText);
  FILE* f = std::fopen(path.c_str(), "r+");
  EXPECT_NE(f, nullptr);
  tRecords out;
  vadtest::captureStderr([&] {
    COhrwerk o(f, kOhrwerkGen2001);
    EXPECT_EQ(o.startOhrwerk(sig.c_str()), 0);
    while (gen2001::sPreFeature* r = o.getNextPre()) {
      const float* v = reinterpret_cast<const float*>(r);
      out.emplace_back(v, v + kRecLen);
    }
  });
  std::fclose(f);
  return out;
}

// Mean and variance (divisor n) per value of the records picked.
struct sMoments {
  std::vector<double> Mean, Var;
  long N = 0;
};
inline sMoments moments(const std::vector<const std::vector<float>*>& recs) {
  sMoments m;
  m.Mean.assign(kRecLen, 0.0);
  m.Var.assign(kRecLen, 0.0);
  m.N = long(recs.size());
  for (const auto* r : recs)
    for (unsigned c = 0; c < kRecLen; c++) m.Mean[c] += (*r)[c];
  for (double& v : m.Mean) v /= double(m.N);
  for (const auto* r : recs)
    for (unsigned c = 0; c < kRecLen; c++) m.Var[c] += ((*r)[c] - m.Mean[c]) * ((*r)[c] - m.Mean[c]);
  for (double& v : m.Var) v /= double(m.N);
  return m;
}

inline void expectMixture(const CProbGaussVar* g, const sMoments& m, const std::string& what) {
  ASSERT_NE(g, nullptr) << what;
  ASSERT_GT(m.N, 1) << what;
  for (unsigned c = 0; c < kRecLen; c++) {
    EXPECT_NEAR(g->getMean()[c], m.Mean[c], 2e-4 * (1.0 + std::fabs(m.Mean[c]))) << what << " mean " << c;
    EXPECT_NEAR(g->getVar()[c], m.Var[c], 2e-3 * (1.0 + std::fabs(m.Var[c]))) << what << " var " << c;
  }
}
inline void expectVector(const CProbGaussVar* g, float mean, float var, const std::string& what) {
  ASSERT_NE(g, nullptr) << what;
  for (unsigned c = 0; c < kRecLen; c++) {
    EXPECT_EQ(g->getMean()[c], mean) << what << " mean " << c;
    EXPECT_EQ(g->getVar()[c], var) << what << " var " << c;
  }
}

// The three-class detector of the 2001 generation read from a parameter file
// (the two-class keys are a subset); stderr swallowed.
class CReadBack {
 public:
  explicit CReadBack(const std::string& path) {
    F = std::fopen(path.c_str(), "r+");
    EXPECT_NE(F, nullptr) << path;
    if (F) vadtest::captureStderr([&] { Det.reset(new CSpeechNonSpeechOverlap(kRecLen, 0.01, F, gen2001::kVocSelGeneration)); });
  }
  ~CReadBack() {
    if (Det) Det->getUpdateWrite() = 0;
    Det.reset();
    if (F) std::fclose(F);
  }
  CSpeechNonSpeechOverlap* operator->() const { return Det.get(); }
  explicit operator bool() const { return Det != nullptr; }

 private:
  FILE* F = nullptr;
  std::unique_ptr<CSpeechNonSpeechOverlap> Det;
};

}  // namespace ovltest

#endif  // OVL_FIXTURE_H
