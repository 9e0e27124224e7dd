// The multi-channel run kit: frame tables, result modes, the shared key groups,
// parameter and result files, the start of the front-ends.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "frame_table.h"
#include "out_mode.h"
#include "result_guard.h"
#include "run_kit.h"
#include "testsupport.h"

namespace {

using vadtest::captureStderr;
using vadtest::TempDir;

// ---------------------------------------------------------------- frame table

TEST(progcommon_FrameTable, CellsLieRowMajorForEveryShape) {
  // The requested shape and the shape the table must report; per these cases, a negative count
  // becomes 0.
  struct Case {
    int rows, cols;
    int wantRows, wantCols;
  } cases[] = {
      {3, 4, 3, 4}, {1, 1, 1, 1}, {5, 1, 5, 1}, {1, 7, 1, 7},
      {0, 3, 0, 3},   // no frames yet
      {4, 0, 4, 0},   // one channel: no channel pairs
      {-2, 3, 0, 3},  // a negative count is no row
      {2, -1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    CFrameTable<int> t;
    // Every cell starts as -7, so the next loop proves that assign left no cell at another value.
    t.assign(c.rows, c.cols, -7);
    EXPECT_EQ(t.rows(), c.wantRows);
    EXPECT_EQ(t.cols(), c.wantCols);
    // A fatal check, so that the indexing below never runs past a table of the wrong size.
    ASSERT_EQ(t.size(), size_t(c.wantRows) * size_t(c.wantCols));
    for (int v : t) EXPECT_EQ(v, -7);
    // Cell (f, k) gets 100 * f + k; in a 3 x 4 table, flat cell 6 is frame 1, column 2, and so
    // holds 102.
    for (int f = 0; f < t.rows(); ++f)
      for (int k = 0; k < t.cols(); ++k) t(f, k) = 100 * f + k;
    // Frame f, column k is cell f * cols + k: walking the cells in order counts
    // through the columns of each row before the next row.
    for (size_t i = 0; i < t.size(); ++i)
      EXPECT_EQ(t[i], int(100 * (i / size_t(c.wantCols)) + i % size_t(c.wantCols))) << i;
  }
}

// assign(cols, cells) takes a column count and flat cells; 7 cells over 3 columns make 2 whole
// rows, while t[6] still reaches the leftover cell.
TEST(progcommon_FrameTable, HandMadeCellsAndWhatATableCovers) {
  CFrameTable<float> t;
  t.assign(3, {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 12.0f, 20.0f});  // two whole rows and one cell
  EXPECT_EQ(t.rows(), 2);
  EXPECT_EQ(t.cols(), 3);
  EXPECT_EQ(t(1, 2), 12.0f);
  EXPECT_EQ(t[6], 20.0f);
  struct Case {
    int frames, cols;
    bool covered;
  } cases[] = {
      {2, 3, true}, {1, 3, true}, {2, 2, true},  // fewer columns read from wider rows
      {3, 3, false},                             // the odd cell is no row
      {2, 4, false}, {0, 9, true}, {-1, 9, true},
  };
  // Per these cases, covers holds when frames fit in the whole rows and cols is no wider than the
  // table, so {2, 2} is covered; zero or negative frames are covered even at 9 columns.
  for (const Case& c : cases) EXPECT_EQ(t.covers(c.frames, c.cols), c.covered) << c.frames << " " << c.cols;

  CFrameTable<float> same;
  // Re-assigning the same flat cells with the same column count gives an equal table.
  same.assign(3, t.cells());
  EXPECT_TRUE(same == t);
  CFrameTable<float> narrow;
  narrow.assign(1, t.cells());  // the same cells in other rows
  // The same 7 cells at one column make 7 rows, so equality compares the shape as well as the
  // cells.
  EXPECT_TRUE(narrow != t);
  // clear empties the table; release also leaves no rows, but keeps the column count of 3.
  t.clear();
  EXPECT_EQ(t.rows(), 0);
  EXPECT_TRUE(t.empty());
  same.release();
  EXPECT_EQ(same.rows(), 0);
  EXPECT_EQ(same.cols(), 3);
}

TEST(progcommon_FrameTable, FillUndecidedBackStopsAtTheFirstOtherCellOfItsColumn) {
  // U is undecided, D a decision, and F the value that fills an undecided run.
  const int U = 0, D = 1, F = 9;
  struct Case {
    const char* what;
    std::vector<int> column;
    int end;
    std::vector<int> want;
  } cases[] = {
      {"run up to frame 0", {U, U, U, D}, 3, {F, F, F, D}},
      {"run behind a decision", {D, U, U, D}, 3, {D, F, F, D}},
      {"no run", {U, D, D}, 3, {U, D, D}},
      {"end before the run", {U, U, D, U}, 2, {F, F, D, U}},
      {"end past nothing", {U, U}, 0, {U, U}},
      {"negative end", {U}, -3, {U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Column 1 of a two-column table; column 0 is undecided throughout and must stay so.
    std::vector<int> cells;
    for (int v : c.column) {
      cells.push_back(U);
      cells.push_back(v);
    }
    CFrameTable<int> t;
    t.assign(2, cells);
    // Per the cases, the walk starts at frame end - 1 and turns U into F going back until the
    // first other cell. In "end before the run" {U, U, D, U} with end 2, frames 1 and 0 become F,
    // and frame 3 stays U.
    FillUndecidedBack(t, 1, c.end, U, F);
    for (int f = 0; f < t.rows(); ++f) {
      EXPECT_EQ(t(f, 1), c.want[size_t(f)]) << f;
      EXPECT_EQ(t(f, 0), U) << f;
    }
  }
}

// ---------------------------------------------------------------- result modes

// The names of a value list, split at ", ".
using vadtest::splitList;

// A parameter file holding text, open for reading and writing.
struct CfgFile {
  // Writes keys.cfg, then opens it "r+"; F stays null if the open fails, which the tests check
  // before use.
  explicit CfgFile(const TempDir& dir, const std::string& text) {
    vadtest::writeFile(dir.file("keys.cfg"), text);
    F = std::fopen(dir.file("keys.cfg").c_str(), "r+");
  }
  ~CfgFile() {
    if (F) std::fclose(F);
  }
  FILE* F = nullptr;
};

TEST(progcommon_OutputMode, NamesNumbersAndValueLists) {
  struct Case {
    const char* name;
    int mode;
    bool xml;
    bool trainingList;  // in the value list of the training programs
  } cases[] = {
      {"FrameWise", FrameWise, false, true}, {"ZAR", ZAR, false, true},        {"XML", XML, true, true},
      {"ZAR_OLD", ZAR_OLD, false, true},     {"XML_MULT", XML_MULT, true, false},
  };
  // Both value lists are read by splitting at ", ": five output modes in all, four of them in the
  // training list.
  const std::vector<std::string> all = splitList(kOutputModeNames);
  const std::vector<std::string> training = splitList(kToolModeList);
  ASSERT_EQ(all.size(), 5u);
  ASSERT_EQ(training.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(OutputModeName(c.mode), c.name);
    // A mode's number is its index in the full list, and in the training list when it appears
    // there.
    EXPECT_EQ(all[size_t(c.mode)], c.name) << "the value list numbers the modes";
    if (c.trainingList) {
      EXPECT_EQ(training[size_t(c.mode)], c.name);
    }
    EXPECT_EQ(IsXmlMode(c.mode), c.xml);

    // Read back from a parameter file by both value lists.
    TempDir dir;
    CfgFile cfg(dir, std::string("Tools.Result.OutputMode = ") + c.name + "\n");
    ASSERT_NE(cfg.F, nullptr);
    // OutputMode is preset to ZAR, so for every other name the match shows the value came from the
    // file.
    sResultSettings s;
    s.OutputMode = ZAR;
    std::string err = captureStderr([&] { ReadOutputKeys(cfg.F, s); });
    EXPECT_EQ(s.OutputMode, c.mode);
    // A key that was found must not be named on standard error.
    EXPECT_EQ(err.find("Tools.Result.OutputMode"), std::string::npos) << err;
    if (c.trainingList) {
      int m = -1;
      // ReadModeKey takes the key, the file and a default; it reads by the training list and must
      // stay silent when the key is there.
      err = captureStderr([&] { m = ReadModeKey("Tools.Result.OutputMode", cfg.F, ZAR); });
      EXPECT_EQ(m, c.mode);
      EXPECT_EQ(err, "");
    }
  }
  // -1, 5 (one past XML_MULT) and INT_MAX are no mode, and get a null name.
  for (int bad : {-1, 5, INT_MAX}) EXPECT_EQ(OutputModeName(bad), nullptr) << bad;
}

// ---------------------------------------------------------------- key groups

// Positions of the keys in err, which must name each once and in this order.
void expectKeysInOrder(const std::string& err, const std::vector<std::string>& keys) {
  // Each key followed by "\n" is searched from just after the previous match, so a key named out
  // of order or not at all fails the check.
  size_t at = 0;
  for (const std::string& k : keys) {
    const size_t found = err.find(k + "\n", at);
    ASSERT_NE(found, std::string::npos) << k << " after position " << at << " in\n" << err;
    // Moving past the key's name keeps the next search from finding the same line again.
    at = found + k.size();
  }
}

TEST(progcommon_ResultKeys, ValuesFromTheFileAndMissingKeysInReadingOrder) {
  TempDir dir;
  {
    // The file sets all nine keys that ReadOutputKeys and ReadResultKeys read.
    CfgFile cfg(dir,
                "Tools.Result.OutputMode = XML\nTools.Result.SpeechLabel = spk\nTools.Result.SilentLabel = NONE\n"
                "Tools.Result.SmoothWindowLen = 7\nTools.Result.OverlapWanted = Yes\n"
                "Tools.Result.SmoothEnergyWanted = Yes\nTools.Result.SmoothEnergyDelta = 3\n"
                "Tools.UseEnergyToCorrectVocSel = Yes\nTools.UseIndividualThres = Yes\n");
    sResultSettings s;
    std::string err = captureStderr([&] {
      ReadOutputKeys(cfg.F, s);
      ReadResultKeys(cfg.F, s);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(s.OutputMode, XML);
    EXPECT_EQ(s.SpeechLabel, "spk");
    EXPECT_EQ(s.SilentLabel, "NONE");
    // Per these checks, ClearNoneLabels empties a label spelled "NONE" and keeps any other label.
    ClearNoneLabels(s);
    EXPECT_EQ(s.SpeechLabel, "spk");
    EXPECT_EQ(s.SilentLabel, "");
    EXPECT_EQ(s.SmoothWindowLen, 7);
    EXPECT_TRUE(s.OverlapWanted);
    EXPECT_TRUE(s.SmoothEnergyWanted);
    EXPECT_EQ(s.SmoothEnergyDelta, 3);
    EXPECT_TRUE(s.UseEnergyToCorrectVocSel);
    EXPECT_TRUE(s.UseIndividualThres);
  }
  // An empty file: every key reported in the order it is read, the defaults kept.
  CfgFile empty(dir, "\n");
  sResultSettings s;
  // A missing key must leave the caller's own value, as the check on SilentLabel further down
  // confirms.
  s.SilentLabel = "..";  // a program's own default
  std::string err = captureStderr([&] {
    ReadOutputKeys(empty.F, s);
    ReadResultKeys(empty.F, s);
  });
  expectKeysInOrder(err, {"Tools.Result.OutputMode", "Tools.Result.SpeechLabel", "Tools.Result.SilentLabel",
                          "Tools.Result.SmoothWindowLen", "Tools.Result.OverlapWanted",
                          "Tools.Result.SmoothEnergyWanted", "Tools.Result.SmoothEnergyDelta",
                          "Tools.UseEnergyToCorrectVocSel", "Tools.UseIndividualThres"});
  // A missing key leaves the defaults: FrameWise, a single-space speech label, a window of 41, no
  // overlap and a delta of 0.
  EXPECT_EQ(s.OutputMode, FrameWise);
  EXPECT_EQ(s.SpeechLabel, " ");
  EXPECT_EQ(s.SilentLabel, "..");
  EXPECT_EQ(s.SmoothWindowLen, 41);
  EXPECT_FALSE(s.OverlapWanted);
  EXPECT_EQ(s.SmoothEnergyDelta, 0);
}

// Per these cases, truncToInt drops the fraction toward zero, clamps to INT_MIN and INT_MAX past
// the int range or at infinity, and returns 0 for NaN.
TEST(progcommon_TruncToInt, TowardZeroClampedAndNaNZero) {
  struct Case {
    float v;
    int want;
  } cases[] = {
      {100.0f, 100},  {2.9f, 2},          {-2.9f, -2},        {0.0f, 0},         {-0.5f, 0},
      {1e10f, INT_MAX}, {-1e10f, INT_MIN}, {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {NAN, 0},
      // 2^31 is the first float not below INT_MAX's float; -2^31 is INT_MIN itself.
      {2147483648.0f, INT_MAX}, {-2147483648.0f, INT_MIN}, {2147483520.0f, 2147483520},
  };
  // 2147483520.0f is the largest float below 2^31, so it still converts exactly.
  for (const Case& c : cases) EXPECT_EQ(truncToInt(c.v), c.want) << c.v;
}

// ---------------------------------------------------------------- files of a run

const sResultForm kForm = {"kit", 11, 12, 13, 14, ".log", 15};
// A form with a zero code and no extension, so no report file is opened; codes 11 to 14 show up in
// the ERROR lines below.
const sResultForm kNoReport = {"kit", 11, 12, 13, 0, nullptr, 15};

// Two channel files and three signals in all, with the output name inside the temporary directory.
sMultiChanRun twoChannels(const TempDir& dir, const std::string& out) {
  sMultiChanRun run;
  run.nrchanwav = 2;
  run.totnrwav = 3;
  run.OutName = dir.file(out);
  return run;
}

TEST(progcommon_RunFiles, ParameterFilesOpenInOrderUntilTheFirstMissing) {
  TempDir dir;
  vadtest::writeFile(dir.file("a.cfg"), "a");
  vadtest::writeFile(dir.file("c.cfg"), "c");
  std::string a = dir.file("a.cfg"), b = dir.file("b.cfg"), c = dir.file("c.cfg");
  // &a[0] gives the mutable char* that argv needs; argv[1] to argv[3] fill the three slots in
  // order.
  char* argv[] = {const_cast<char*>("prog"), &a[0], &b[0], &c[0]};
  sMultiChanRun run;
  FILE* third = nullptr;
  int ret = 0;
  std::string err = captureStderr([&] {
    // Each slot names the FILE* to set, its error code and its message; b.cfg is missing, so the
    // run stops at slot two with code 22 and returns -1.
    ret = OpenParameterFileSlots(argv,
                                 {{&run.chanfp, 21, "can't open first:"},
                                  {&run.vocselchancfgfp, 22, "can't open second:"},
                                  {&third, 23, "can't open third:"}},
                                 "kit", run);
  });
  EXPECT_EQ(ret, -1);
  EXPECT_EQ(err, "ERROR kit           22, can't open second: " + b + "\n");
  EXPECT_NE(run.chanfp, nullptr) << "the file opened before stays open";
  EXPECT_EQ(third, nullptr) << "nothing is opened after the missing one";
  // Every name on the command line is recorded, even those that were never opened.
  EXPECT_EQ(run.ParFile, (std::vector<std::string>{a, b, c}));
  // The test closes the one file opened, since nothing else closes it here.
  std::fclose(run.chanfp);
}

TEST(progcommon_RunFiles, ResultFilesWithReportAreCreatedAndClosed) {
  for (int mode : {FrameWise, XML_MULT}) {
    TempDir dir;
    sMultiChanRun run = twoChannels(dir, "res");
    // The channel files take ".fwise" in FrameWise mode and ".trs" in XML_MULT mode.
    const std::string ext = mode == FrameWise ? ".fwise" : ".trs";
    int ret = 1;
    // No inputs and no further outputs to check against, so the open must succeed silently.
    std::string err = captureStderr([&] { ret = OpenRunResults(run, mode, kForm, {}, {}); });
    ASSERT_EQ(ret, 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(run.outfp.size(), 2u);
    std::fputs("zero", run.outfp[0]);
    std::fputs("one", run.outfp[1]);
    std::fputs("global", run.globoutfp);
    std::fputs("report", run.logfp);
    // Closing clears the global and report handles.
    EXPECT_EQ(CloseRunResults(run, kForm), 0);
    EXPECT_EQ(run.globoutfp, nullptr);
    EXPECT_EQ(run.logfp, nullptr);
    // Closed results take their names when the run has finished.
    EXPECT_FALSE(vadtest::fileExists(dir.file("res")));
    // Only the commit gives the closed results their names: res.0 and res.1 with the mode's
    // extension, res for the global file, and res.log from the form's extension.
    EXPECT_EQ(CommitResults("kit", 15), 0);
    EXPECT_EQ(vadtest::readFile(dir.file("res.0" + ext)), "zero");
    EXPECT_EQ(vadtest::readFile(dir.file("res.1" + ext)), "one");
    EXPECT_EQ(vadtest::readFile(dir.file("res")), "global");
    EXPECT_EQ(vadtest::readFile(dir.file("res.log")), "report");
  }
}

TEST(progcommon_RunFiles, RefusedResultsLeaveNoFileBehind) {
  struct Case {
    const char* what;
    // The main output name, relative to the temporary directory.
    std::string out;                 // in the temporary directory
    const sResultForm* form;
    std::vector<std::string> more;   // further outputs, in the temporary directory
    std::string wantStart;           // the ERROR line up to the file name
    std::string wantEnd = "";        // what follows the file name: the system's reason
  } cases[] = {
      {"output is an input", "in.wav", &kForm, {}, "ERROR kit           11, "},
      {"further output is the report", "res", &kForm, {"res.log"}, "ERROR kit           11, "},
      {"global file in no directory", "none/res", &kForm, {}, "ERROR kit           13, can't open global outfile: ",
       "none/res; No such file or directory\n"},
      {"global file without report", "none/res", &kNoReport, {}, "ERROR kit           13, can't open global outfile: ",
       "none/res; No such file or directory\n"},
      {"global file under a file", "in.wav/res", &kForm, {}, "ERROR kit           13, can't open global outfile: ",
       "in.wav/res; Not a directory\n"},
      {"report is a directory", "res", &kForm, {}, "ERROR kit           14, can't open min/max report: ",
       "res.log; Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    vadtest::writeFile(dir.file("in.wav"), "in");
    // Only this case puts a directory where the report res.log would be created.
    if (std::string(c.what) == "report is a directory") {
      ASSERT_EQ(0, ::mkdir(dir.file("res.log").c_str(), 0755));
    }
    sMultiChanRun run = twoChannels(dir, c.out);
    std::vector<std::string> more;
    for (const std::string& m : c.more) more.push_back(dir.file(m));
    int ret = 0;
    // in.wav is the one input, and mode XML names the channel files ".trs".
    std::string err = captureStderr([&] { ret = OpenRunResults(run, XML, *c.form, {dir.file("in.wav")}, more); });
    EXPECT_EQ(ret, -1);
    // rfind at position 0 returns 0 only when err starts with the wanted text.
    EXPECT_EQ(err.rfind(c.wantStart, 0), 0u) << err;
    if (!c.wantEnd.empty()) {
      // The whole line: the code, the message, the full path, then the system's reason after "; ".
      EXPECT_EQ(err, c.wantStart + dir.file(c.wantEnd));
    }
    // Exactly one error line per refusal, with nothing left behind: no channel file, and the input
    // unchanged.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(vadtest::fileExists(dir.file(c.out + ".0.trs")));
    EXPECT_FALSE(vadtest::fileExists(dir.file(c.out + ".1.trs")));
    EXPECT_EQ(vadtest::readFile(dir.file("in.wav")), "in");
  }
}

TEST(progcommon_RunFiles, AChannelFileThatCannotBeCreatedWritesToStandardError) {
  TempDir dir;
  // A directory named res.1.trs makes the file for channel 1 impossible to create.
  ASSERT_EQ(0, ::mkdir(dir.file("res.1.trs").c_str(), 0755));
  sMultiChanRun run = twoChannels(dir, "res");
  int ret = 1;
  std::string err = captureStderr([&] { ret = OpenRunResults(run, XML, kNoReport, {}, {}); });
  // The failed channel is reported, yet the open still returns 0, and that channel writes to
  // stderr instead.
  EXPECT_EQ(ret, 0);
  EXPECT_EQ(err, "ERROR kit           12, can't open 1-th outfile " + dir.file("res.1.trs") + "!; Is a directory\n");
  ASSERT_EQ(run.outfp.size(), 2u);
  EXPECT_EQ(run.outfp[1], stderr);
  EXPECT_EQ(run.logfp, nullptr) << "no report for this form";
  // Closing leaves stderr open, which the capture that follows confirms.
  EXPECT_EQ(CloseRunResults(run, kNoReport), 0);
  // Standard error is still open.
  EXPECT_EQ(captureStderr([] { std::fputs("still here", stderr); }), "still here");
}

TEST(progcommon_RunFiles, FrontEndsStartInOrderUntilTheFirstFailure) {
  struct Case {
    // The channel whose start fails, or -1 when every channel starts.
    int failChan;  // -1: none
    bool failMix;
    std::string want;
  } cases[] = {
      {-1, false,
       "Start Ohrwerk of all 2 channels ... \n... 0\n... 1\n... DONE\n\nStart Ohrwerk of Mixfile ...\n... DONE\n\n"},
      {1, false, "Start Ohrwerk of all 2 channels ... \n... 0\n... 1\nCan't open 1-th  sigfile 'b.wav'\n"},
      {-1, true,
       "Start Ohrwerk of all 2 channels ... \n... 0\n... 1\n... DONE\n\nStart Ohrwerk of Mixfile ...\n"
       "Can't open mixfile 'mix.wav'\n"},
  };
  for (const Case& c : cases) {
    sMultiChanRun run;
    run.nrchanwav = 2;
    run.ChanFile = {"a.wav", "b.wav"};
    run.MixFile = "mix.wav";
    std::vector<int> started;
    bool mixStarted = false;
    int ret = 1;
    std::string err = captureStderr([&] {
      // Each channel prints "... i" before it starts; the mix is started only when no channel
      // failed, and any failure makes the call return -1.
      ret = StartChannelsAndMix(
          run,
          [&](int i) {
            started.push_back(i);
            return i == c.failChan ? -1 : 0;
          },
          [&] {
            mixStarted = true;
            return c.failMix ? -1 : 0;
          });
    });
    EXPECT_EQ(err, c.want);
    EXPECT_EQ(ret, c.failChan >= 0 || c.failMix ? -1 : 0);
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    EXPECT_EQ(mixStarted, c.failChan < 0);
  }
}

}  // namespace
