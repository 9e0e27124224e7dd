#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fit_train.h"
#include "paramfile.h"
#include "testsupport.h"

namespace {

// A model file: adaptation on (running mean), nsp speech and nsi silence
// components of len values, means at `base` + component, variances 1.
std::string ModelText(unsigned len, int nsp, int nsi, float base) {
  std::string t = "VadDet.Update.MeansAndVars = Yes\nVadDet.Speech.NrGauss = " + std::to_string(nsp) +
                  "\nVadDet.Silent.NrGauss = " + std::to_string(nsi) + "\n";
  auto vec = [&](const std::string& key, float v) { t += vadtest::vecEntry(key, std::vector<float>(len, v)); };
  for (int k = 0; k < nsp; k++) {
    vec("VadDet.Speech." + std::to_string(k) + ".Mean", base + float(k));
    vec("VadDet.Speech." + std::to_string(k) + ".Var", 1.0f);
  }
  for (int k = 0; k < nsi; k++) {
    vec("VadDet.Silent." + std::to_string(k) + ".Mean", -base - float(k));
    vec("VadDet.Silent." + std::to_string(k) + ".Var", 1.0f);
  }
  return t;
}

sPreFeature Filled(float v) {
  sPreFeature r{};
  float* p = reinterpret_cast<float*>(&r);
  for (int i = 0; i < 26; i++) p[i] = v + 0.01f * float(i);
  return r;
}

bool MeanIs(const CProbGaussVar* g, const sPreFeature& r) {
  const float* x = reinterpret_cast<const float*>(&r);
  for (unsigned i = 0; i < g->getLen(); i++)
    if (g->getMean()[i] != x[i]) return false;
  return true;
}

struct Models {
  vadtest::TempDir dir;
  FILE* chanCfg = nullptr;
  FILE* mixCfg = nullptr;
  Models(int nsp) {
    vadtest::writeFile(dir.file("chan.cfg"), ModelText(24, nsp, 1, 100.0f));
    vadtest::writeFile(dir.file("mix.cfg"), ModelText(24, 1, 1, 100.0f));
    chanCfg = std::fopen(dir.file("chan.cfg").c_str(), "r+");
    mixCfg = std::fopen(dir.file("mix.cfg").c_str(), "r+");
  }
  ~Models() {
    std::fclose(chanCfg);
    std::fclose(mixCfg);
  }
};

}  // namespace

TEST(vadfit_Train, LapelChannelLearnsFromTheMixView) {
  Models files(3);
  CSpeechNonSpeech m0(24, 0.01, files.chanCfg), m1(24, 0.01, files.chanCfg), mix(24, 0.01, files.mixCfg);
  sFitTrainer t;
  t.VocSel = {&m0, &m1};
  t.VocSelMixFile = &mix;

  // frame 1: channel 0 speaks alone
  sPreFeature c0 = Filled(1), c1 = Filled(2), mx = Filled(3);
  sPreFeature* chans[2] = {&c0, &c1};
  int lab1[2] = {1, 0};
  EXPECT_EQ(1, TrainFrame(t, 0, chans, &mx, lab1));
  EXPECT_TRUE(MeanIs(mix.getMixSp(0), mx));
  EXPECT_TRUE(MeanIs(m0.getMixSp(0), c0));
  EXPECT_TRUE(MeanIs(m1.getMixSi(0), c1));
  EXPECT_FALSE(MeanIs(m0.getMixSp(2), c0));

  // frame 2: only channel 1 speaks: lapel speech component N = 2
  sPreFeature d0 = Filled(4), d1 = Filled(5), dm = Filled(6);
  sPreFeature* chans2[2] = {&d0, &d1};
  int lab2[2] = {0, 1};
  EXPECT_EQ(1, TrainFrame(t, 1, chans2, &dm, lab2));
  EXPECT_TRUE(MeanIs(m0.getMixSp(2), d0));
  EXPECT_TRUE(MeanIs(m0.getMixSp(0), c0));  // untouched
  // channel 1's own model picked its best speech component: the first adaptation
  // of a running mean takes the record as it is
  bool some = MeanIs(m1.getMixSp(0), d1) || MeanIs(m1.getMixSp(1), d1) || MeanIs(m1.getMixSp(2), d1);
  EXPECT_TRUE(some);

  // frame 3: silence everywhere: the lapel silence component 0
  sPreFeature e0 = Filled(-7), e1 = Filled(-8), em = Filled(-9);
  sPreFeature* chans3[2] = {&e0, &e1};
  int lab3[2] = {0, 0};
  EXPECT_EQ(0, TrainFrame(t, 2, chans3, &em, lab3));
  EXPECT_TRUE(MeanIs(m0.getMixSi(0), e0));
  EXPECT_TRUE(MeanIs(mix.getMixSi(0), em));
}

TEST(vadfit_Train, ComponentsByLabelName) {
  Models files(3);
  CSpeechNonSpeech m0(24, 0.01, files.chanCfg), m1(24, 0.01, files.chanCfg), mix(24, 0.01, files.mixCfg);
  sFitTrainer t;
  t.VocSel = {&m0, &m1};
  t.VocSelMixFile = &mix;
  t.AutoSpeech = false;
  t.AutoSilent = false;
  t.SpLabel = {"speech", "noise"};
  t.SiLabel = {"sil"};
  const char* name = "speech_noise";
  t.LabelName = [&](int i, long) { return i == 1 ? name : nullptr; };

  sPreFeature c0 = Filled(1), c1 = Filled(2), mx = Filled(3);
  sPreFeature* chans[2] = {&c0, &c1};
  int lab[2] = {0, 1};
  TrainFrame(t, 0, chans, &mx, lab);
  EXPECT_TRUE(MeanIs(m1.getMixSp(0), c1));
  EXPECT_TRUE(MeanIs(m1.getMixSp(1), c1));
  EXPECT_FALSE(MeanIs(m1.getMixSp(2), c1));

  // a silence frame whose label holds no silence name adapts nothing
  name = "laugh";
  sPreFeature d1 = Filled(9);
  sPreFeature* chans2[2] = {&c0, &d1};
  int lab2[2] = {0, 0};
  TrainFrame(t, 1, chans2, &mx, lab2);
  EXPECT_FALSE(MeanIs(m1.getMixSi(0), d1));
  name = "long_sil";
  TrainFrame(t, 2, chans2, &mx, lab2);
  EXPECT_TRUE(MeanIs(m1.getMixSi(0), d1));
}

TEST(vadfit_Train, SharedModelTakesEveryChannel) {
  Models files(1);
  CSpeechNonSpeech shared(24, 0.01, files.chanCfg), mix(24, 0.01, files.mixCfg);
  sFitTrainer t;
  t.VocSel = {&shared, &shared, &shared};
  t.VocSelMixFile = &mix;
  sPreFeature c0 = Filled(1), c1 = Filled(2), c2 = Filled(10), mx = Filled(3);
  sPreFeature* chans[3] = {&c0, &c1, &c2};
  int lab[3] = {0, 0, 1};
  TrainFrame(t, 0, chans, &mx, lab);
  // channel 2's speech, then channel 1's silence; channel 0 through the mix view:
  // speech component N = 3 does not exist in a one-component model
  EXPECT_TRUE(MeanIs(shared.getMixSp(0), c2));
  EXPECT_TRUE(MeanIs(shared.getMixSi(0), c1));
}

TEST(vadfit_Train, LabelNamesMatchTheListRule) {
  // ends as the list holds them, the last one -1 (an XML list without its Turn end)
  std::vector<std::pair<long, std::string>> labs{{99, "sil"}, {249, "speech"}, {299, "laugh"}, {-1, "sil2"}};
  CLabelNames names(labs);
  for (long f = -3; f < 320; f++) {
    const char* naive = nullptr;
    for (auto& l : labs)
      if (l.first >= f) {
        naive = l.second.c_str();
        break;
      }
    const char* got = names.at(f);
    if (!naive)
      EXPECT_EQ(nullptr, got) << f;
    else
      EXPECT_STREQ(naive, got) << f;
  }
  EXPECT_STREQ("speech", names.at(120));
  EXPECT_EQ(nullptr, CLabelNames().at(0));
}
