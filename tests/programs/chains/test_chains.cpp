// The mixture road end to end, as a new user takes it: a generated meeting of
// 620 s (the energy minima of the older builds need frames 50,001 to 55,998),
// label files from its script, the channel and mix models trained by vadfit,
// then the detectors run with the model files exactly as vadfit wrote them
// (adaptation on, running mean). Results are checked against the script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "chain_data.h"
#include "meetgen.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

using vadtest::readFile;
using vadtest::RunResult;

const char kOneCfg[] =
    "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n"
    "Tools.Label.Keyword = ???\nTools.Result.OutputMode = FrameWise\n"
    "Tools.Result.SpeechLabel = speech\nTools.Result.SilentLabel = ..\n"
    "Tools.Result.SmoothWindowLen = 41\nTools.Result.OverlapWanted = No\n"
    "Tools.Result.SmoothEnergyWanted = No\nTools.Result.SmoothEnergyDelta = 0\n"
    "Tools.UseEnergyToCorrectVocSel = No\nTools.UseIndividualThres = No\n";

struct sScore {
  long Truth = 0, Found = 0, Hit = 0;
  double recall() const { return Truth ? double(Hit) / double(Truth) : 0.0; }
  double precision() const { return Found ? double(Hit) / double(Found) : 0.0; }
};
sScore Score(const std::vector<int>& found, const std::vector<int>& truth) {
  sScore s;
  for (size_t f = 0; f < truth.size() && f < found.size(); f++) {
    s.Truth += truth[f];
    s.Found += found[f];
    s.Hit += found[f] & truth[f];
  }
  return s;
}

// Frames labelled speech in a frame-wise body ("<frame>: <label>" per line).
std::vector<int> FrameWiseSpeech(const std::string& text, long nrFrames) {
  std::vector<int> flag(size_t(nrFrames), 0);
  std::regex line("^([0-9]+): speech$");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string l = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      long f = std::stol(m[1]);
      if (f >= 0 && f < nrFrames) flag[size_t(f)] = 1;
    }
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return flag;
}

long Count(const std::vector<int>& v) {
  long n = 0;
  for (int x : v) n += x;
  return n;
}

// One meeting and its trained models for the whole suite run (chain_data.h):
// training takes a few seconds. Each test writes into its own directory.
class MixtureChain : public ::testing::Test {
 protected:
  static chains::sChainData* Data;
  static vadtest::TempDir* OwnData;  // when no setup test made the data

  static void SetUpTestSuite() {
    Data = new chains::sChainData;
    std::string err;
    const char* shared = std::getenv("VAD_CHAIN_DATA");
    if (shared && *shared) {
      ASSERT_EQ(chains::Load(shared, *Data, err), 0) << err;
    } else {
      OwnData = new vadtest::TempDir;
      ASSERT_EQ(chains::Make(OwnData->path(), *Data, err), 0) << err;
    }
  }
  static void TearDownTestSuite() {
    delete Data;
    delete OwnData;
    Data = nullptr;
    OwnData = nullptr;
  }
  std::vector<std::string> OneArgs(const std::string& chan, const std::string& out) const {
    std::vector<std::string> a = {Out.file("one.cfg"), chan, mixModel()};
    a.insert(a.end(), M().ChanFiles.begin(), M().ChanFiles.end());
    a.push_back(M().MixFile);
    a.push_back(out);
    return a;
  }
  std::vector<std::string> OlderArgs(const std::string& cfg, const std::string& chan, const std::string& out) const {
    std::vector<std::string> a = {cfg, chan, chanModel(), mixModel()};
    a.insert(a.end(), M().ChanFiles.begin(), M().ChanFiles.end());
    a.push_back(M().MixFile);
    a.push_back(out);
    a.insert(a.end(), M().PZMFiles.begin(), M().PZMFiles.end());
    a.push_back(std::to_string(M().PZMFiles.size()));
    return a;
  }
  static const meetgen::sMeeting& M() { return Data->M; }
  static const vadtest::RunResult& Fit() { return Data->Fit; }
  std::string chanModel() const { return Data->chanModel(); }
  std::string mixModel() const { return Data->mixModel(); }

  vadtest::TempDir Out;
};
chains::sChainData* MixtureChain::Data = nullptr;
vadtest::TempDir* MixtureChain::OwnData = nullptr;

TEST_F(MixtureChain, VadfitWritesAdaptingModelsOf24ValuesFromVectorlessFiles) {
  ASSERT_EQ(Fit().status, 0) << Fit().err;
  for (const std::string& file : {chanModel(), mixModel()}) {
    const std::string text = readFile(file);
    // The files as the issue found them: adaptation on, running mean.
    EXPECT_NE(text.find("VadDet.Update.MeansAndVars = Yes\n"), std::string::npos) << file;
    EXPECT_NE(text.find("VadDet.Update.ShortTime = No\n"), std::string::npos) << file;
    FILE* f = std::fopen(file.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    {
      CSpeechNonSpeech d(24, 0.01, f);
      EXPECT_EQ(d.unreadVectorKey(), nullptr) << file;
      for (const CProbGaussVar* g : {d.getMixSp(0), d.getMixSi(0)})
        for (unsigned i = 0; i < 24; i++) EXPECT_TRUE(gaussVarUsable(g->getVar()[i])) << file << " " << i;
    }
    std::fclose(f);
  }
}

TEST_F(MixtureChain, VadoneFindsBothSpeakersWithTheModelsAsWritten) {
  ASSERT_EQ(Fit().status, 0) << Fit().err;
  vadtest::writeFile(Out.file("one.cfg"), kOneCfg);
  const std::string out = Out.file("one");
  RunResult r = vadtest::runProgram(vadtest::binPath("vadone"), OneArgs(chanModel(), out));
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  for (int c = 0; c < 2; c++) {
    sScore s = Score(FrameWiseSpeech(readFile(out + "." + std::to_string(c) + ".fwise"), M().NrFrames),
                     meetgen::ChannelSpeechFrames(M(), c));
    ASSERT_GT(s.Truth, 10000) << c;
    EXPECT_GE(s.recall(), 0.9) << "channel " << c;
    EXPECT_GE(s.precision(), 0.85) << "channel " << c;
  }
  // The seat hears its neighbour, but is never the active channel: the global
  // line names slot 0's id first ("( <id>: <count> ...").
  const std::string glob = readFile(out);
  long lines = 0, seat = 0;
  for (size_t pos = 0; (pos = glob.find("\t( ", pos)) != std::string::npos; pos += 3) {
    lines++;
    seat += glob.compare(pos + 3, 3, "2: ") == 0;
  }
  EXPECT_EQ(lines, M().NrFrames);
  EXPECT_EQ(seat, 0);
}

TEST_F(MixtureChain, VadscanCFindsBothSpeakersAndClearsTheSeat) {
  ASSERT_EQ(Fit().status, 0) << Fit().err;
  // The older builds divide loudness by each channel's own maximum, so the
  // seat's scaled copy of its neighbour looks as loud as the neighbour and the
  // crosstalk rejection may clear the speaker instead; without that
  // normalisation the seat is the quieter one.
  vadtest::writeFile(Out.file("older.cfg"), "Tools.NormSpecialFeatChan = No\n" + readFile(M().OhrwerkCfg));
  const std::string out = Out.file("older");
  RunResult r = vadtest::runProgram(vadtest::binPath("vadscan-c"), OlderArgs(Out.file("older.cfg"), chanModel(), out));
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::vector<long> found;
  for (int c = 0; c < 3; c++) {
    std::vector<int> flags =
        vadtest::TranscriptSpeechFrames(readFile(out + "." + std::to_string(c) + ".trs"), M().NrFrames);
    found.push_back(Count(flags));
    if (c == 2) break;
    sScore s = Score(flags, meetgen::ChannelSpeechFrames(M(), c));
    ASSERT_GT(s.Truth, 10000) << c;
    EXPECT_GE(s.recall(), 0.9) << "channel " << c;
    EXPECT_GE(s.precision(), 0.85) << "channel " << c;
  }
  // Before the rejection the seat carries about its neighbour's turns; after it, next to nothing.
  EXPECT_LT(found[2], found[1] / 20);
}

// Detectors that score before they adapt refuse a model whose vectors do not
// fit their records; vadfit's default 26-value model is such a model for all of them.
TEST_F(MixtureChain, DetectorsRefuseAModelOfAnotherLength) {
  vadtest::writeFile(Out.file("fit26.cfg"),
                     std::string(chains::kFitCfg).substr(0, std::string(chains::kFitCfg).find("Tools.UsePZM")));
  const std::string wide = Out.file("wide");
  ASSERT_EQ(0, system(("mkdir -p " + wide).c_str()));
  ASSERT_EQ(chains::RunVadfit(*Data, Out.file("fit26.cfg"), wide).status, 0);
  const std::string chan26 = wide + "/vocsel-chan0.cfg";
  ASSERT_NE(readFile(chan26).find("VadDet.Speech.0.Mean [26]"), std::string::npos);

  vadtest::writeFile(Out.file("one.cfg"), kOneCfg);
  const std::vector<std::string> one = OneArgs(chan26, Out.file("refused"));
  const std::vector<std::string> older = OlderArgs(M().OhrwerkCfg, chan26, Out.file("refused"));
  // vadlive's model has keys without index: the mixture model's are not its own.
  vadtest::writeFile(Out.file("live.cfg"), "Ohrwerk.Device = FileILS\n" + readFile(chanModel()));
  vadtest::writeFile(Out.file("live.lst"), "");
  const std::string key = " (key VadDet.Speech.0.Mean, 24 values)\n";
  const struct {
    const char* prog;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"vadone", one,
       "ERROR vadscan-multiwav-withmix-withnorm-simple 1280, can't read model vector from vocsel-cfg-file: " + chan26 +
           key},
      {"vadscan-c", older,
       "ERROR vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple 2220, can't read model vector from vocsel-cfg-file: " +
           chan26 + key},
      {"vadscan-e", older,
       "ERROR vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple-withdelta 2165, can't read model vector from vocsel-cfg-file: " +
           chan26 + key},
      {"vadlive",
       {Out.file("live.cfg"), Out.file("live.lst")},
       "ERROR vadscan       90, can't read model vector from vocsel-cfg-file: " + Out.file("live.cfg") +
           " (key VadDet.Speech.Mean, 29 values)\n"},
  };
  for (const auto& c : cases) {
    RunResult r = vadtest::runProgram(vadtest::binPath(c.prog), c.args);
    EXPECT_NE(r.status, 0) << c.prog;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.prog << "\n" << r.err.substr(0, 3000);
    // Before the first pass: no statistics were gathered.
    EXPECT_EQ(r.err.find("Determine minima"), std::string::npos) << c.prog;
  }
  EXPECT_FALSE(vadtest::fileExists(Out.file("refused")));
}

}  // namespace
