// End to end: the parameter files of a run stay byte for byte as they were,
// although every model in them asks for write-back and adapts during the run.
// Only vadfit's own channel models (one per channel) write back by design, and
// only into the channel model file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../vadone/cli_fixture.h"
#include "meetgen.h"
#include "testsupport.h"

namespace {

using vadtest::RunResult;

const char kFrontEnd[] = "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n";

// vadfit and framedump: Zar labels as meetgen writes them, 24-value channel rows.
const char kLabelKeys[] =
    "Tools.Label.InputMode = ZAR\nTools.Label.Keyword = LAB\n"
    "Tools.NrSiLabel = 1\nTools.Label.SilentName.0 = sil\nTools.NrSpLabel = 1\nTools.Label.SpeechName.0 = speech\n"
    "Tools.UsePZMEnergy = No\nTools.UseModLoudTimesZCRate = No\n";

const char kOneKeys[] =
    "Tools.Label.Keyword = ???\nTools.Result.OutputMode = FrameWise\n"
    "Tools.Result.SpeechLabel = speech\nTools.Result.SilentLabel = ..\n"
    "Tools.Result.SmoothWindowLen = 41\nTools.Result.OverlapWanted = No\n"
    "Tools.Result.SmoothEnergyWanted = No\nTools.Result.SmoothEnergyDelta = 0\n"
    "Tools.UseEnergyToCorrectVocSel = No\nTools.UseIndividualThres = No\n";

// ovlfit's look-ahead preprocessor with every write-back on and no label names:
// the run stops before training, with the preprocessor built.
const char kOvlStops[] =
    "Tools.Label.Keyword = ???\nOhrwerk.Device = FileNIST\nOhrwerk.UseVocSelOverlap = No\n"
    "LineNorm.UpdateWrite = Yes\nGainCtrl.UpdateWrite = Yes\nVadDet.Update.Write = Yes\n";

// One meeting and the parameter files of every program, shared by the table.
class ParamFiles : public ::testing::Test {
 protected:
  static vadtest::TempDir* Dir;
  static meetgen::sMeeting* M;

  static void SetUpTestSuite() {
    Dir = new vadtest::TempDir;
    M = new meetgen::sMeeting;
    meetgen::sMeetingPlan plan;
    plan.Seconds = 8.0;
    plan.NrChannels = 2;
    plan.CrosstalkSeat = false;
    ASSERT_EQ(meetgen::WriteMeeting(Dir->path(), plan, *M), 0);
    ASSERT_EQ(meetgen::WriteLabels(*M, "LAB"), 0);
    for (const char* name : {"gmm-chan.cfg", "gmm-chan2.cfg", "gmm-mix.cfg", "fit-chan.cfg", "fit-mix.cfg",
                             "own-chan.cfg", "own-mix.cfg"})
      // adapting, and asking to be written back when destroyed
      onecli::writeModel(*Dir, name, 10.0f, 20.0f, -3.0f, 40.0f);
    vadtest::writeFile(Dir->file("one.cfg"), std::string(kFrontEnd) + kOneKeys);
    vadtest::writeFile(Dir->file("fit.cfg"), std::string(kFrontEnd) + kLabelKeys);
    vadtest::writeFile(Dir->file("own.cfg"),
                       std::string(kFrontEnd) + kLabelKeys + "Tools.VadUseCommonForAllChan = No\n");
    vadtest::writeFile(Dir->file("dump.cfg"), std::string(kFrontEnd) + kLabelKeys +
                                                  "Tools.ChanFeatFileOut = Yes\nTools.MixLabFileOut = Yes\n");
    vadtest::writeFile(Dir->file("ovl.cfg"), kOvlStops);
    vadtest::writeFile(Dir->file("ovl.list"), "");
    for (const char* sub : {"fit", "own", "dump"})
      ASSERT_EQ(::mkdir(Dir->file(sub).c_str(), 0755), 0) << sub;
  }
  static void TearDownTestSuite() {
    delete M;
    delete Dir;
  }

  static std::string F(const std::string& name) { return Dir->file(name); }
  // Channels, then label files, mix, table microphones and their count; with
  // relative, the names within the meeting's directory.
  static std::vector<std::string> Recording(bool relative = false) {
    std::vector<std::string> a = M->ChanFiles;
    a.insert(a.end(), M->ChanLabFiles.begin(), M->ChanLabFiles.end());
    a.push_back(M->MixFile);
    a.insert(a.end(), M->PZMFiles.begin(), M->PZMFiles.end());
    if (relative)
      for (std::string& n : a) n = n.substr(Dir->path().size() + 1);
    a.push_back(std::to_string(M->PZMFiles.size()));
    return a;
  }
  // the older builds: four parameter files, channels, mix, result, table microphones, count
  static std::vector<std::string> Older(const std::string& out) {
    std::vector<std::string> a = {M->OhrwerkCfg, F("gmm-chan.cfg"), F("gmm-chan2.cfg"), F("gmm-mix.cfg")};
    a.insert(a.end(), M->ChanFiles.begin(), M->ChanFiles.end());
    a.push_back(M->MixFile);
    a.push_back(F(out));
    a.insert(a.end(), M->PZMFiles.begin(), M->PZMFiles.end());
    a.push_back(std::to_string(M->PZMFiles.size()));
    return a;
  }
};
vadtest::TempDir* ParamFiles::Dir = nullptr;
meetgen::sMeeting* ParamFiles::M = nullptr;

struct ProgramRun {
  const char* Program;
  const char* What;
  std::function<std::vector<std::string>()> Args;
  const char* Cwd;  // directory of the run within the meeting's; "": the meeting's own
  std::function<std::vector<std::string>()> Kept;     // parameter files that must stay as they were
  std::function<std::vector<std::string>()> Rewritten;  // files the run rewrites by design
  int Status;
  const char* ErrHas = "";  // text its standard error must hold
};

TEST_F(ParamFiles, NoRunWritesIntoItsParameterFilesUnlessAModelIsMeantTo) {
  using V = std::vector<std::string>;
  const ProgramRun runs[] = {
      {"vadscan", "posterior detectors", [] { return meetgen::VadscanArgs(*M, F("scan")); }, "",
       [] { return V{M->OhrwerkCfg, M->VocSelChanCfg, M->VocSelChanCfg2, M->VocSelMixCfg}; }, [] { return V{}; },
       0},
      {"vadone", "one model per channel",
       [] {
         V a = {F("one.cfg"), F("gmm-chan.cfg"), F("gmm-mix.cfg")};
         a.insert(a.end(), M->ChanFiles.begin(), M->ChanFiles.end());
         a.push_back(M->MixFile);
         a.push_back(F("one"));
         return a;
       },
       "", [] { return V{F("one.cfg"), F("gmm-chan.cfg"), F("gmm-mix.cfg")}; }, [] { return V{}; }, 0},
      {"vadscan-c", "two models per channel", [] { return Older("older-c"); }, "",
       [] { return V{M->OhrwerkCfg, F("gmm-chan.cfg"), F("gmm-chan2.cfg"), F("gmm-mix.cfg")}; },
       [] { return V{}; }, 0},
      {"vadscan-e", "models on delta records", [] { return Older("older-e"); }, "",
       [] { return V{M->OhrwerkCfg, F("gmm-chan.cfg"), F("gmm-chan2.cfg"), F("gmm-mix.cfg")}; },
       [] { return V{}; }, 0},
      {"ovlfit", "a run that stops before training",
       [] { return V{F("ovl.cfg"), F("ovl.list"), F("ovl-new.cfg")}; }, "", [] { return V{F("ovl.cfg")}; },
       [] { return V{}; }, 255, "ERROR: can't find 0-th SilentLabel in cfg-file '"},
      {"vadfit", "one shared channel model",
       [] {
         V a = {F("fit.cfg"), F("fit-chan.cfg"), F("fit-mix.cfg")};
         V rec = Recording();
         a.insert(a.end(), rec.begin(), rec.end());
         return a;
       },
       "fit", [] { return V{F("fit.cfg"), F("fit-chan.cfg"), F("fit-mix.cfg")}; }, [] { return V{}; }, 0},
      {"vadfit", "own channel models write back when destroyed",
       [] {
         V a = {F("own.cfg"), F("own-chan.cfg"), F("own-mix.cfg")};
         V rec = Recording();
         a.insert(a.end(), rec.begin(), rec.end());
         return a;
       },
       "own", [] { return V{F("own.cfg"), F("own-mix.cfg")}; }, [] { return V{F("own-chan.cfg")}; }, 0},
      {"framedump", "front-ends only",
       [] {
         V a = {"dump.cfg", "dump"};  // outputs go to dump/<signal name>.pfile
         V rec = Recording(true);
         a.insert(a.end(), rec.begin(), rec.end());
         return a;
       },
       "", [] { return V{F("dump.cfg")}; }, [] { return V{}; }, 0},
  };
  for (const ProgramRun& p : runs) {
    const std::string what = std::string(p.Program) + ", " + p.What;
    V kept = p.Kept(), rewritten = p.Rewritten();
    V before, beforeRewritten;
    for (const std::string& f : kept) before.push_back(vadtest::readFile(f));
    for (const std::string& f : rewritten) beforeRewritten.push_back(vadtest::readFile(f));
    const std::string cwd = *p.Cwd ? F(p.Cwd) : Dir->path();
    RunResult r = vadtest::runProgram(vadtest::binPath(p.Program), p.Args(), cwd);
    EXPECT_EQ(p.Status, r.status) << what << "\n" << r.err;
    EXPECT_NE(std::string::npos, r.err.find(p.ErrHas)) << what << "\n" << r.err;
    for (size_t k = 0; k < kept.size(); k++) {
      ASSERT_FALSE(before[k].empty()) << what << ": " << kept[k];
      EXPECT_EQ(before[k], vadtest::readFile(kept[k])) << what << ": " << kept[k] << " was written";
    }
    for (size_t k = 0; k < rewritten.size(); k++)
      EXPECT_NE(beforeRewritten[k], vadtest::readFile(rewritten[k])) << what << ": " << rewritten[k];
  }
}

}  // namespace
