// End-to-end runs of the built vadfit on recordings the tests write (7000
// frames: the minima window needs at least 6002).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../framedump/e2e_fixture.h"
#include "controlled_run.h"
#include "vocsel.h"

using e2e::sLab;

namespace {

const char* const kUsage =
    "usage: vadfit <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> "
    "<wavfile2> ... <wavfileN> <labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... "
    "<nrpzm>\n";
const char* const kModuleCol = "vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple";

constexpr long kFrames = 7000;
// A running-mean model with one component per class.
const char* const kModelCfg =
    "VadDet.Update.MeansAndVars = Yes\nVadDet.Speech.NrGauss = 1\nVadDet.Silent.NrGauss = 1\n";

const std::vector<sLab> kLab0{{0, 999, "sil"}, {1000, 1999, "speech"}, {2000, 3999, "sil"},
                              {4000, 4499, "speech"}, {4500, 6499, "sil"}};
const std::vector<sLab> kLab1{{0, 2499, "sil"}, {2500, 3499, "speech"}, {3500, 4299, "sil"},
                              {4300, 4799, "speech"}, {4800, 6799, "sil"}};

// Mean and variance (divisor n) per column of the rows selected.
struct sMoments {
  std::vector<double> Mean, Var;
  long N = 0;
};
sMoments Moments(const std::vector<const e2e::sPfile*>& files, const std::vector<std::vector<bool>>& pick,
                 size_t nval) {
  sMoments m;
  m.Mean.assign(nval, 0.0);
  m.Var.assign(nval, 0.0);
  for (size_t k = 0; k < files.size(); k++)
    for (size_t r = 0; r < files[k]->Rows.size(); r++)
      if (pick[k][r]) {
        m.N++;
        for (size_t c = 0; c < nval; c++) m.Mean[c] += files[k]->f(r, 2 + c);
      }
  for (double& v : m.Mean) v /= double(m.N);
  for (size_t k = 0; k < files.size(); k++)
    for (size_t r = 0; r < files[k]->Rows.size(); r++)
      if (pick[k][r])
        for (size_t c = 0; c < nval; c++) {
          double d = files[k]->f(r, 2 + c) - m.Mean[c];
          m.Var[c] += d * d;
        }
  for (double& v : m.Var) v /= double(m.N);
  return m;
}

// The component read back by the mixture detector equals the moments.
void ExpectComponent(const CProbGaussVar* g, const sMoments& m, const char* what) {
  ASSERT_NE(nullptr, g) << what;
  ASSERT_GT(m.N, 0) << what;
  for (size_t c = 0; c < m.Mean.size(); c++) {
    EXPECT_NEAR(m.Mean[c], g->getMean()[c], 2e-3 * (1.0 + std::fabs(m.Mean[c]))) << what << " mean " << c;
    EXPECT_NEAR(m.Var[c], g->getVar()[c], 5e-3 * (1.0 + std::fabs(m.Var[c]))) << what << " var " << c;
  }
}

std::vector<bool> Labels(const e2e::sPfile& lab, int want) {
  std::vector<bool> v;
  for (size_t r = 0; r < lab.Rows.size(); r++) v.push_back(lab.i(r, 2) == want);
  return v;
}

class VadFitCli : public ::testing::Test {
 protected:
  vadtest::TempDir dir;
  std::string bin = vadtest::binPath("vadfit");

  void SetUp() override {
    ASSERT_EQ(0, ::mkdir(dir.file("rec").c_str(), 0755));
    std::vector<int16_t> c0 = e2e::MakeSignal(kFrames, {{1000, 1999}, {4000, 4499}}, 11);
    std::vector<int16_t> c1 = e2e::MakeSignal(kFrames, {{2500, 3499}, {4300, 4799}}, 12);
    vadtest::writeAudioFile(dir.file("rec/c0.wav"), vadtest::AudioFormat::ILS, c0);
    vadtest::writeAudioFile(dir.file("rec/c1.wav"), vadtest::AudioFormat::ILS, c1);
    vadtest::writeAudioFile(dir.file("rec/mix.wav"), vadtest::AudioFormat::ILS, e2e::MixOf({c0, c1}, 0.5));
    vadtest::writeAudioFile(dir.file("rec/pzm.wav"), vadtest::AudioFormat::ILS,
                            e2e::MixOf({c0, c1, e2e::MakeSignal(kFrames, {}, 13)}, 0.3));
    vadtest::writeFile(dir.file("rec/c0.lab"), e2e::ZarText("LAB", kLab0));
    vadtest::writeFile(dir.file("rec/c1.lab"), e2e::ZarText("LAB", kLab1));
    vadtest::writeFile(dir.file("chan.cfg"), kModelCfg);
    vadtest::writeFile(dir.file("mix.cfg"), kModelCfg);
  }

  std::string Cfg(const std::string& mode, const std::string& extra) {
    return std::string(e2e::kFrontEndKeys) + "Tools.Label.InputMode = " + mode +
           "\nTools.Label.Keyword = LAB\nTools.Label.SilentName.0 = sil\n"
           "Tools.Label.SpeechName.0 = speech\n"
           "Tools.ChanFeatFileOut = Yes\nTools.ChanLabFileOut = Yes\n"
           "Tools.MixFeatFileOut = Yes\nTools.MixLabFileOut = Yes\n" +
           extra;
  }

  std::vector<std::string> Args(const std::string& lab0, const std::string& lab1) {
    return {"ohr.cfg", "chan.cfg", "mix.cfg", "rec/c0.wav", "rec/c1.wav", lab0, lab1, "rec/mix.wav", "rec/pzm.wav", "1"};
  }

  // A model file written by the run, read back by the mixture detector.
  struct sModel {
    FILE* F = nullptr;
    std::unique_ptr<CSpeechNonSpeech> M;
    sModel(const std::string& path, unsigned len) {
      F = std::fopen(path.c_str(), "r+");
      if (F) M.reset(new CSpeechNonSpeech(len, 0.01, F));
    }
    ~sModel() {
      M.reset();
      if (F) std::fclose(F);
    }
  };
};

TEST_F(VadFitCli, ModelsPerChannelEqualTheMomentsOfTheExportedRows) {
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", "Tools.VadUseCommonForAllChan = No\n"));
  vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);  // no progress lines

  // the frames end with the shortest label file: its last label ends at 6499
  e2e::sPfile f0 = e2e::ReadPfile(dir.file("rec/c0.pfile"), 28), f1 = e2e::ReadPfile(dir.file("rec/c1.pfile"), 28);
  e2e::sPfile fm = e2e::ReadPfile(dir.file("rec/mix.pfile"), 26);
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("rec/c0.pflab"), 3), l1 = e2e::ReadPfile(dir.file("rec/c1.pflab"), 3);
  e2e::sPfile lm = e2e::ReadPfile(dir.file("rec/mix.pflab"), 3);
  ASSERT_TRUE(f0.Ok && f1.Ok && fm.Ok && l0.Ok && l1.Ok && lm.Ok);
  EXPECT_EQ("-num_frames 6499", f0.Header[2]);
  EXPECT_EQ("-format 2d26f", f0.Header[7]);
  EXPECT_EQ("-format 2d24f", fm.Header[7]);
  EXPECT_EQ("-format 2dd", lm.Header[7]);
  ASSERT_EQ(6499u, f1.Rows.size());
  ASSERT_EQ(6499u, lm.Rows.size());

  // labels: runs with their two extra frames, the mix label their OR
  for (size_t f = 0; f < 6499; f++) {
    long g = long(f);
    int a = (g >= 1000 && g <= 2001) || (g >= 4000 && g <= 4501);
    int b = (g >= 2500 && g <= 3501) || (g >= 4300 && g <= 4801);
    ASSERT_EQ(a, l0.i(f, 2)) << f;
    ASSERT_EQ(b, l1.i(f, 2)) << f;
    ASSERT_EQ(a | b, lm.i(f, 2)) << f;
    ASSERT_EQ(g, f0.i(f, 1));
  }

  // the raw parts of the rows are the front-end's records
  auto raw1 = e2e::FrontEndRecords(dir.file("ohr.cfg"), dir.file("rec/c1.wav"), 0);
  ASSERT_EQ(size_t(kFrames), raw1.size());
  for (size_t f = 0; f < 6499; f += 7) {
    ASSERT_EQ(raw1[f].ZCRate, f1.f(f, 3)) << f;
    for (int band = 0; band < 20; band++) ASSERT_EQ(raw1[f].Spec[band], f1.f(f, size_t(6 + band))) << f;
  }
  // channel energies sum to 0 after the mean is subtracted
  for (size_t f = 0; f < 6499; f += 13) ASSERT_NEAR(0.0, f0.f(f, 2) + f1.f(f, 2), 1e-3) << f;

  // channel 1 learns from its own labels
  sModel m1(dir.file("vocsel-chan1.cfg"), 26);
  ASSERT_TRUE(m1.M);
  sMoments sp1 = Moments({&f1}, {Labels(l1, 1)}, 26), si1 = Moments({&f1}, {Labels(l1, 0)}, 26);
  ExpectComponent(m1.M->getMixSp(0), sp1, "chan 1 speech");
  ExpectComponent(m1.M->getMixSi(0), si1, "chan 1 silence");
  EXPECT_GT(sp1.Mean[0], si1.Mean[0] + 10.0);  // well separated by energy

  // channel 0 (lapel): speech where it speaks itself, silence where nobody does
  sModel m0(dir.file("vocsel-chan0.cfg"), 26);
  ExpectComponent(m0.M->getMixSp(0), Moments({&f0}, {Labels(l0, 1)}, 26), "chan 0 speech");
  ExpectComponent(m0.M->getMixSi(0), Moments({&f0}, {Labels(lm, 0)}, 26), "chan 0 silence");

  // the mix model: 24 values, by the mix label
  sModel mm(dir.file("vocsel-mix.cfg"), 24);
  ExpectComponent(mm.M->getMixSp(0), Moments({&fm}, {Labels(lm, 1)}, 24), "mix speech");
  ExpectComponent(mm.M->getMixSi(0), Moments({&fm}, {Labels(lm, 0)}, 24), "mix silence");
  // written by appendPar: the fixed settings first
  EXPECT_EQ(0u, vadtest::readFile(dir.file("vocsel-mix.cfg")).find("VadDet.Update.MeansAndVars = Yes\n"));
}

TEST_F(VadFitCli, SharedModelWithXmlLabels) {
  // channel 1's transcript has no Turn line: its labels give no end frame, so it
  // sets no limit (with a warning) and its last run covers nothing
  vadtest::writeFile(dir.file("rec/c0.trs"), e2e::XmlText(kLab0, 65.0, true));
  vadtest::writeFile(dir.file("rec/c1.trs"),
                     e2e::XmlText({{0, 0, "sil"}, {2500, 0, "speech"}, {3500, 0, "sil"}, {4300, 0, "speech"}}, 0, false));
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("XML", "Tools.Ctrl.Output = Yes\n"));
  vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.trs", "rec/c1.trs"), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("chan 0: 0: start: 1000 stop: 2001\nchan 0: 1: start: 4000 stop: 4501\n"
            "chan 1: 0: start: 2500 stop: 3501\nchan 1: 1: start: 4300 stop: 1\n",
            r.out);
  EXPECT_NE(std::string::npos, r.err.find(std::string("!Warn ") + kModuleCol +
                                          " 330, no end frame in label-file, no limit on the frames: rec/c1.trs\n"))
      << r.err;

  EXPECT_EQ(vadtest::readFile(dir.file("vocsel-chan0.cfg")), vadtest::readFile(dir.file("vocsel-chan1.cfg")));
  e2e::sPfile f0 = e2e::ReadPfile(dir.file("rec/c0.pfile"), 28), f1 = e2e::ReadPfile(dir.file("rec/c1.pfile"), 28);
  e2e::sPfile l0 = e2e::ReadPfile(dir.file("rec/c0.pflab"), 3), l1 = e2e::ReadPfile(dir.file("rec/c1.pflab"), 3);
  e2e::sPfile lm = e2e::ReadPfile(dir.file("rec/mix.pflab"), 3);
  ASSERT_TRUE(f0.Ok && f1.Ok && l0.Ok && l1.Ok && lm.Ok);
  ASSERT_EQ(6500u, f0.Rows.size());  // the Turn end 65 s: frame 6500
  for (size_t f = 4300; f < 6500; f++) ASSERT_EQ(0, l1.i(f, 2)) << f;

  // one model takes channel 1's frames by its labels and channel 0's by the mix view
  sModel m(dir.file("vocsel-chan1.cfg"), 26);
  ExpectComponent(m.M->getMixSp(0), Moments({&f0, &f1}, {Labels(l0, 1), Labels(l1, 1)}, 26), "shared speech");
  ExpectComponent(m.M->getMixSi(0), Moments({&f0, &f1}, {Labels(lm, 0), Labels(l1, 0)}, 26), "shared silence");
}

TEST_F(VadFitCli, SpeechComponentsByLabelName) {
  // speech names speech (component 0) and noise (component 1): a label named
  // speech_noise adapts both, a label noise only component 1
  vadtest::writeFile(dir.file("rec/c1.lab"),
                     e2e::ZarText("LAB", {{0, 2499, "sil"}, {2500, 3499, "speech_noise"}, {3500, 4299, "sil"},
                                          {4300, 4799, "noise"}, {4800, 6799, "sil"}}));
  vadtest::writeFile(dir.file("chan.cfg"),
                     "VadDet.Update.MeansAndVars = Yes\nVadDet.Speech.NrGauss = 2\nVadDet.Silent.NrGauss = 1\n");
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", "Tools.Label.SpeechName.1 = noise\n"
                                                     "Tools.VadAutoUpdate.Speech = No\n"
                                                     "Tools.VadUseCommonForAllChan = No\n"));
  vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  e2e::sPfile f1 = e2e::ReadPfile(dir.file("rec/c1.pfile"), 28);
  ASSERT_TRUE(f1.Ok);
  ASSERT_EQ(6499u, f1.Rows.size());
  // the run's two extra frames lie in a silence label: no name matches there
  std::vector<bool> both(6499), noise(6499);
  for (size_t f = 0; f < 6499; f++) {
    both[f] = f >= 2500 && f <= 3499;
    noise[f] = both[f] || (f >= 4300 && f <= 4799);
  }
  sModel m1(dir.file("vocsel-chan1.cfg"), 26);
  ASSERT_TRUE(m1.M);
  ExpectComponent(m1.M->getMixSp(0), Moments({&f1}, {both}, 26), "speech");
  ExpectComponent(m1.M->getMixSp(1), Moments({&f1}, {noise}, 26), "noise");
}

TEST_F(VadFitCli, RefusalsEndWithMinusOne) {
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", ""));
  // eight arguments
  vadtest::RunResult r = vadtest::runProgram(
      bin, {"ohr.cfg", "chan.cfg", "mix.cfg", "rec/c0.wav", "rec/c0.lab", "rec/mix.wav", "rec/pzm.wav", "1"}, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(kUsage, r.err);
  std::vector<std::string> args = Args("rec/c0.lab", "rec/c1.lab");
  args.back() = "7";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(kUsage, r.err);

  // parameter files, in argument order
  const char* texts[3] = {"can't open ohrwerk-cfg-file:", "can't open vocsel-cfg-file:", "can't open vocsel-cfg-file:"};
  const int numbers[3] = {88, 90, 92};
  for (int k = 0; k < 3; k++) {
    args = Args("rec/c0.lab", "rec/c1.lab");
    args[size_t(k)] = "none.cfg";
    r = vadtest::runProgram(bin, args, dir.path());
    EXPECT_EQ(255, r.status);
    char line[200];
    std::snprintf(line, sizeof line, "ERROR %-12s %3d, %s %s\n", kModuleCol, numbers[k], texts[k], "none.cfg");
    EXPECT_EQ(line, r.err);
  }

  // two channels whose pfiles are one file: refused before anything is written
  vadtest::writeAudioFile(dir.file("meet.chan1.wav"), vadtest::AudioFormat::ILS, e2e::MakeSignal(100, {}, 1));
  vadtest::writeAudioFile(dir.file("meet.chan2.wav"), vadtest::AudioFormat::ILS, e2e::MakeSignal(100, {}, 2));
  args = Args("rec/c0.lab", "rec/c1.lab");
  args[3] = "meet.chan1.wav";
  args[4] = "meet.chan2.wav";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find(std::string("ERROR ") + kModuleCol + " 213, two files would be one: 'meet.pfile' and 'meet.pfile'\n"))
      << r.err;
  EXPECT_FALSE(vadtest::fileExists(dir.file("meet.pfile")));
  EXPECT_FALSE(vadtest::fileExists(dir.file("vocsel-chan0.cfg")));

  // a pfile that cannot be created
  ASSERT_EQ(0, ::mkdir(dir.file("rec/c1.pflab").c_str(), 0755));
  r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find(std::string("ERROR ") + kModuleCol + " 222, can't open outfile; rec/c1.pflab: Is a directory\n"))
      << r.err;
  ::rmdir(dir.file("rec/c1.pflab").c_str());

  // label names: one per model component, and the undefined ones
  vadtest::writeFile(dir.file("chan2.cfg"), "VadDet.Speech.NrGauss = 1\nVadDet.Silent.NrGauss = 2\n");
  args = Args("rec/c0.lab", "rec/c1.lab");
  args[1] = "chan2.cfg";
  r = vadtest::runProgram(bin, args, dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR: can't find 1-th SilentLabel in cfg-file 'ohr.cfg'\n")) << r.err;
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", "Tools.NrUndefLabels = 1\n"));
  r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("ERROR: can't find 0-th UndefLabel in cfg-file 'ohr.cfg'\n")) << r.err;

  // a label file that is not there
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", ""));
  r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/none.lab"), dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find(std::string("ERROR ") + kModuleCol + " 281, can't open label-file: rec/none.lab\n"))
      << r.err;

  // a model file that cannot be created: the run is refused before it trains,
  // and a failed run names none of its results
  ASSERT_EQ(0, ::mkdir(dir.file("vocsel-chan1.cfg").c_str(), 0755));
  r = vadtest::runProgram(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find(std::string("ERROR ") + kModuleCol + " 377, can't open model-file; vocsel-chan1.cfg: Is a directory\n"))
      << r.err;
  EXPECT_FALSE(vadtest::fileExists(dir.file("vocsel-chan0.cfg")));
  EXPECT_FALSE(vadtest::fileExists(dir.file("vocsel-mix.cfg")));
  EXPECT_FALSE(vadtest::fileExists(dir.file("rec/c0.pfile")));
}

TEST_F(VadFitCli, ShortTablePzmEndsTrainingAndModelsAreWritten) {
  // PZM 0 (the last named) has 3000 frames; PZM 1 is read last in the
  // statistics and has them all, so the frame count is 6499 and training meets
  // the end of PZM 0
  vadtest::writeAudioFile(dir.file("rec/short.wav"), vadtest::AudioFormat::ILS, e2e::MakeSignal(3000, {}, 21));
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", ""));
  std::vector<std::string> args = Args("rec/c0.lab", "rec/c1.lab");
  args.back() = "rec/short.wav";
  args.push_back("2");
  vadtest::RunResult r = vadtest::runProgram(bin, args, dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Unexpected EOF reached for file 'rec/short.wav'\n")) << r.err;
  e2e::sPfile lm = e2e::ReadPfile(dir.file("rec/mix.pflab"), 3);
  ASSERT_TRUE(lm.Ok);
  EXPECT_EQ("-num_frames 3000", lm.Header[2]);  // rewritten for the rows the pass wrote
  EXPECT_EQ(3000u, lm.Rows.size());
  EXPECT_TRUE(vadtest::fileExists(dir.file("vocsel-chan1.cfg")));
  EXPECT_TRUE(vadtest::fileExists(dir.file("vocsel-mix.cfg")));
}

// Labels that begin before frame 0, in the Zar and the XML form. The run
// search starts at frame 0 with the first label that begins there or later:
// channel 0's runs are 0 .. 1001 and 4000 .. 4501, channel 1's (its first
// silence begins at -40) 2500 .. 3501 and 4300 .. 4801. The frames end at
// channel 0's last label end, 6499 (XML: its turn end, 6500).
TEST_F(VadFitCli, LabelsBeforeFrameZero) {
  const std::vector<sLab> lab0{
      {-50, -1, "sil"}, {0, 999, "speech"}, {1000, 3999, "sil"}, {4000, 4499, "speech"}, {4500, 6499, "sil"}};
  const std::vector<sLab> lab1{
      {-40, 2499, "sil"}, {2500, 3499, "speech"}, {3500, 4299, "sil"}, {4300, 4799, "speech"}, {4800, 6799, "sil"}};
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    vadtest::writeFile(dir.file("rec/c0.x"), xml ? e2e::XmlText(lab0, 65.0, true) : e2e::ZarText("LAB", lab0));
    vadtest::writeFile(dir.file("rec/c1.x"), xml ? e2e::XmlText(lab1, 68.0, true) : e2e::ZarText("LAB", lab1));
    vadtest::writeFile(dir.file("ohr.cfg"), Cfg(xml ? "XML" : "ZAR",
                                                "Tools.VadUseCommonForAllChan = No\n"
                                                "Tools.Ctrl.Output = Yes\n"));
    vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.x", "rec/c1.x"), dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("lab_list")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("can't read label-file")) << r.err;
    EXPECT_EQ(
        "chan 0: 0: start: 0 stop: 1001\nchan 0: 1: start: 4000 stop: 4501\n"
        "chan 1: 0: start: 2500 stop: 3501\nchan 1: 1: start: 4300 stop: 4801\n",
        r.out);
    const size_t n = xml ? 6500 : 6499;
    e2e::sPfile f1 = e2e::ReadPfile(dir.file("rec/c1.pfile"), 28);
    e2e::sPfile l0 = e2e::ReadPfile(dir.file("rec/c0.pflab"), 3), l1 = e2e::ReadPfile(dir.file("rec/c1.pflab"), 3);
    ASSERT_TRUE(f1.Ok && l0.Ok && l1.Ok);
    ASSERT_EQ(n, l0.Rows.size());
    for (size_t f = 0; f < n; f++) {
      long g = long(f);
      ASSERT_EQ(g <= 1001 || (g >= 4000 && g <= 4501) ? 1 : 0, l0.i(f, 2)) << f;
      ASSERT_EQ((g >= 2500 && g <= 3501) || (g >= 4300 && g <= 4801) ? 1 : 0, l1.i(f, 2)) << f;
    }
    sModel m1(dir.file("vocsel-chan1.cfg"), 26);
    ASSERT_TRUE(m1.M);
    ExpectComponent(m1.M->getMixSp(0), Moments({&f1}, {Labels(l1, 1)}, 26), "chan 1 speech");
    ExpectComponent(m1.M->getMixSi(0), Moments({&f1}, {Labels(l1, 0)}, 26), "chan 1 silence");
  }
  // a channel whose labels all end before frame 0 leaves no frame to train
  vadtest::writeFile(dir.file("rec/c1.x"), e2e::ZarText("LAB", {{-40, -6, "sil"}, {-5, -2, "speech"}}));
  vadtest::writeFile(dir.file("rec/c0.x"), e2e::ZarText("LAB", lab0));
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", ""));
  vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.x", "rec/c1.x"), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  e2e::sPfile l1 = e2e::ReadPfile(dir.file("rec/c1.pflab"), 3);
  ASSERT_TRUE(l1.Ok);
  EXPECT_EQ("-num_frames 0", l1.Header[2]);
  EXPECT_EQ(0u, l1.Rows.size());
}

// Every result of a run: the pfiles beside the signals and the models in the
// working directory.
const char* const kResults[] = {"rec/c0.pfile",     "rec/c0.pflab",     "rec/c1.pfile",
                                "rec/c1.pflab",     "rec/mix.pfile",    "rec/mix.pflab",
                                "vocsel-chan0.cfg", "vocsel-chan1.cfg", "vocsel-mix.cfg"};

// SIGTERM while the label files are opened (one is a pipe nobody writes, so the
// run stops there for good), after the pfiles were opened.
TEST_F(VadFitCli, ASignalAfterTheOutputsWereOpenedLeavesEveryFileAsItWas) {
  // Tools.NrUndefLabels is missing: its ERROR line comes right after the pfiles are opened.
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", ""));
  for (const char* name : kResults) vadtest::writeFile(dir.file(name), std::string("earlier ") + name);
  ASSERT_EQ(0, ::unlink(dir.file("rec/c1.lab").c_str()));
  ASSERT_EQ(0, ::mkfifo(dir.file("rec/c1.lab").c_str(), 0644));
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunControl ctl;
  ctl.SignalAfter = "ERROR paramet      125, 'CParInt' can't read value for: Tools.NrUndefLabels";
  ctl.Signal = SIGTERM;
  const vadtest::ControlledRun r = vadtest::runControlled(bin, Args("rec/c0.lab", "rec/c1.lab"), dir.path(), ctl);
  ASSERT_TRUE(r.signalled) << r.err;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGTERM);
  const std::string tail =
      "\nERROR paramet      125, 'CParInt' can't read value for: Tools.NrUndefLabels\n" +
      vadtest::interruptLine("SIGTERM") + "\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

// A run that fails after its outputs were opened names none of them.
TEST_F(VadFitCli, AFailedRunLeavesEveryFileAsItWas) {
  vadtest::writeFile(dir.file("ohr.cfg"), Cfg("ZAR", "Tools.NrUndefLabels = 0\n"));
  const struct {
    const char* what;
    const char* lab1;
    const char* full;  // the result that goes to /dev/full through a link, or null
    std::string err;
  } cases[] = {
      {"a label file that is not there", "rec/none.lab", nullptr,
       std::string("ERROR ") + kModuleCol + " 281, can't open label-file: rec/none.lab\n"},
      {"the mix model on a full disk", "rec/c1.lab", "vocsel-mix.cfg",
       std::string("ERROR ") + kModuleCol + " 382, can't write model-file; vocsel-mix.cfg: No space left on device\n"},
      {"a label pfile on a full disk", "rec/c1.lab", "rec/c1.pflab",
       std::string("ERROR ") + kModuleCol + " 345, can't write outfile; rec/c1.pflab: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : kResults) vadtest::writeFile(dir.file(name), std::string("earlier ") + name);
    if (c.full) {
      ASSERT_EQ(0, ::unlink(dir.file(c.full).c_str()));
      ASSERT_EQ(0, ::symlink("/dev/full", dir.file(c.full).c_str()));
    }
    const auto before = vadtest::folderImage(dir.path());
    const vadtest::RunResult r = vadtest::runProgram(bin, Args("rec/c0.lab", c.lab1), dir.path());
    EXPECT_EQ(255, r.status);
    const size_t at = r.err.find(c.err);
    ASSERT_NE(std::string::npos, at) << r.err;
    // On a line of its own, after a notice without a line end too: grep '^ERROR' finds it.
    EXPECT_TRUE(at == 0 || r.err[at - 1] == '\n') << r.err;
    EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
    if (c.full) {
      ASSERT_EQ(0, ::unlink(dir.file(c.full).c_str()));
    }
  }
}

}  // namespace
