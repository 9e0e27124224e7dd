// Command-line arithmetic, identities and skews, settings order and refusals,
// parameter and result files of vadscan's set-up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chanid.h"
#include "result_guard.h"
#include "setup.h"
#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

// Module name that every expected error line carries between "ERROR " and its error number; the
// tests also pass it to CommitResults.
const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";
// Expected first line on standard error, before the usage text, when the pzm count is 0 or below
// or only the four parameter files are given.
const std::string kPzmMsg = "ERROR: at least one PZM-file is required for this version\n";

// Builds a C-style argument vector with "vadscan" as argv[0] and a terminating nullptr. P points
// into the strings held by S, so S must not be resized after construction, and a copy of an Argv
// would still point into the original's strings.
struct Argv {
  explicit Argv(std::vector<std::string> a) : S(std::move(a)) {
    S.insert(S.begin(), "vadscan");
    // &s[0] gives a writable char* to each string's characters, and each one ends with its null
    // character.
    for (std::string& s : S) P.push_back(&s[0]);
    P.push_back(nullptr);
  }
  // Counts the program name but not the terminating nullptr, matching what main receives.
  int argc() const { return int(S.size()); }
  char** argv() { return P.data(); }
  std::vector<std::string> S;
  std::vector<char*> P;
};

// One row of the argument table: the arguments, the expected return (0 accepted, -1 refused), the
// channel count n and pzm count m, the expected mix, out and first pzm names, and the exact
// standard error.
struct ArgCase {
  const char* what;
  std::vector<std::string> args;  // after the program name
  int ret, n, m;
  std::string mix, out, firstPzm;
  std::string err;                // whole standard error
};

// Each row runs SplitArguments on a fresh run. The rows follow N = argc - 8 - M, with one more
// argument taken off when skip= ends the line. For example, "two channels, one pzm" has argc 11
// and M 1, so N = 11 - 8 - 1 = 2, and "two pzm" has argc 11 and M 2, so N = 1.
TEST(VadScanArgs, ArithmeticTable) {
  const std::string usage = kVadScanUsage;
  const std::vector<std::string> p4 = {"a.cfg", "b.cfg", "c.cfg", "d.cfg"};
  // Puts the four parameter-file names in front of each row's own arguments, so that channels
  // always start at argv[5].
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> a = p4;
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  };
  // "1xyz" is accepted as a count of 1. A count too large for the arguments given, or one beyond
  // the range of int, is refused with the usage text alone and no PZM line.
  const std::vector<ArgCase> cases = {
      {"two channels, one pzm", with({"c1.sph", "c2.sph", "mix.sph", "out", "p.sph", "1"}), 0, 2, 1, "mix.sph",
       "out", "p.sph", ""},
      // argc 12: M from the argument before "skip=", N = 12 - 1 - 9.
      {"skip= accepted", with({"c1.sph", "c2.sph", "mix.sph", "out", "p.sph", "1", "skip=40"}), 0, 2, 1,
       "mix.sph", "out", "p.sph", ""},
      {"two pzm", with({"c1.sph", "mix.sph", "out", "p1.sph", "p2.sph", "2"}), 0, 1, 2, "mix.sph", "out",
       "p1.sph", ""},
      {"leading digits count", with({"c1.sph", "mix.sph", "out", "p1.sph", "1xyz"}), 0, 1, 1, "mix.sph", "out",
       "p1.sph", ""},
      // argc 5: the last parameter file is read as the count, 0 for a name.
      {"only the four files", p4, -1, 0, 0, "", "", "", kPzmMsg + usage},
      {"M = 0", with({"c1.sph", "mix.sph", "out", "0"}), -1, 0, 0, "", "", "", kPzmMsg + usage},
      {"M = 0 with skip", with({"c1.sph", "mix.sph", "out", "0", "skip=3"}), -1, 0, 0, "", "", "", kPzmMsg + usage},
      // *BAD* a negative count is refused like 0
      {"M < 0", with({"c1.sph", "mix.sph", "out", "p.sph", "-1"}), -1, 0, 0, "", "", "", kPzmMsg + usage},
      // *BAD* no channel left: N = 9 - 1 - 8
      {"N = 0", with({"mix.sph", "out", "p.sph", "1"}), -1, 0, 0, "", "", "", usage},
      {"M far too large", with({"c1.sph", "mix.sph", "out", "p.sph", "99"}), -1, 0, 0, "", "", "", usage},
      {"M beyond int", with({"c1.sph", "mix.sph", "out", "p.sph", "99999999999999999999"}), -1, 0, 0, "", "", "",
       usage},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.what);
    Argv a(c.args);
    sVadScanRun run;
    int ret = 0;
    // captureStderr returns everything written to standard error while the lambda runs; ret is set
    // inside it by reference.
    std::string err = vadtest::captureStderr([&] { ret = SplitArguments(a.argc(), a.argv(), run); });
    EXPECT_EQ(ret, c.ret);
    EXPECT_EQ(err, c.err);
    // For refused rows only the return value and standard error are checked; the contents of run
    // are not.
    if (c.ret != 0) continue;
    EXPECT_EQ(run.nrchanwav, c.n);
    EXPECT_EQ(run.nrpzm, c.m);
    // The channel files plus the mix file: for n = 2 this gives 3.
    EXPECT_EQ(run.totnrwav, c.n + 1);
    // Even the "skip=40" row expects nrskip to still be 0 after SplitArguments.
    EXPECT_EQ(run.nrskip, 0);
    // These are argv positions: the program and four parameter files fill argv[0..4] and the
    // channels argv[5..n+4]. With n = 2 the mix file is argv[7], out is argv[8] and the first pzm
    // is argv[9].
    EXPECT_EQ(run.mixfileindex, c.n + 5);
    EXPECT_EQ(run.outfileindex, c.n + 6);
    EXPECT_EQ(run.pzmfileindex, c.n + 7);
    // ASSERT stops the row before ChanFile[0] is indexed on a shorter vector. Every accepted row
    // has at least one channel and one pzm.
    ASSERT_EQ(run.ChanFile.size(), size_t(c.n));
    EXPECT_EQ(run.ChanFile[0], "c1.sph");
    EXPECT_EQ(run.MixFile, c.mix);
    EXPECT_EQ(run.OutName, c.out);
    ASSERT_EQ(run.PZMFile.size(), size_t(c.m));
    EXPECT_EQ(run.PZMFile[0], c.firstPzm);
  }
}

// The identity is the character just before the last '.' of the whole path. Only '0'-'9' and
// 'A'-'F' are valid, with skew (15 - value) * 128. For example, 'A' has value 10, giving 5 * 128 =
// 640. Invalid characters are still returned as Id, but with skew 0 and Valid false.
TEST(VadScanArgs, IdentityAndSkewTable) {
  struct Case {
    const char* name;
    const char* id;
    int skew;
    bool valid;
  } cases[] = {
      {"meet.1.wav", "1", 1792, true},
      {"rec_A.sph", "A", 640, true},
      {"spk0.sph", "0", 1920, true},
      {"spk8.sph", "8", 896, true},
      {"dir/spkF.sph", "F", 0, true},
      {"a.b.C.sph", "C", 384, true},  // the last '.' counts
      {"spka.sph", "a", 0, false},    // lower case is no identity
      {"spkG.sph", "G", 0, false},
      {"nodot", "", 0, false},
      {".sph", "", 0, false},         // nothing before the last '.'
      {"dir9.d/spk", "9", 768, true},  // directories included: the last '.' is in "dir9.d"
      {"dir/.sph", "/", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sChanIdentity id = GetChanIdentity(c.name);
    EXPECT_EQ(id.Id, c.id);
    EXPECT_EQ(id.Skew, c.skew);
    EXPECT_EQ(id.Valid, c.valid);
  }
  // Checks SkewOfIdChar on all sixteen valid characters: v 0..9 maps to '0'..'9' and 10..15 to
  // 'A'..'F'. '0' gets 1920 and 'F' gets 0.
  for (int v = 0; v < 16; ++v) {
    char ch = char(v < 10 ? '0' + v : 'A' + v - 10);
    EXPECT_EQ(SkewOfIdChar(ch), (15 - v) * 128);
  }
}

// GetIdentities prints one line for each valid identity, channels before pzm files, numbered by
// position in their own list. "nodot" and the lower-case 'q' of "pzmq.sph" print nothing, which is
// why only "pzm: 1" appears.
TEST(VadScanArgs, IdentityLinesChannelsThenPzm) {
  sVadScanRun run;
  run.nrchanwav = 3;
  run.nrpzm = 2;
  run.ChanFile = {"meet.1.wav", "rec_A.sph", "nodot"};
  run.PZMFile = {"pzmq.sph", "F.sph"};
  std::string err = vadtest::captureStderr([&] { GetIdentities(run); });
  EXPECT_EQ(err,
            "chan: 0, Id: 1, skew: 1792\n"
            "chan: 1, Id: A, skew: 640\n"
            "pzm: 1, Id: F, skew: 0\n");
  // Invalid identities get skew 0, while their Id is still stored ("" for "nodot", "q" for
  // "pzmq.sph"). 'F' is valid and its skew is 0 too.
  EXPECT_EQ(run.ByteSkip, (std::vector<int>{1792, 640, 0}));
  EXPECT_EQ(run.ByteSkipPZM, (std::vector<int>{0, 0}));
  EXPECT_EQ(run.ChanId, (std::vector<std::string>{"1", "A", ""}));
  EXPECT_EQ(run.PZMId, (std::vector<std::string>{"q", "F"}));
}

// For each position in turn, one of the four parameter files is absent. OpenParameterFiles must
// open argv[1..4] in order, return -1 at the first missing file with that file's own error number
// and text, and open nothing after it.
TEST(VadScanArgs, ParameterFilesOpenInOrder) {
  vadtest::TempDir dir;
  std::vector<std::string> f = {dir.file("1.cfg"), dir.file("2.cfg"), dir.file("3.cfg"), dir.file("4.cfg")};
  const char* texts[4] = {"can't open ohrwerk-cfg-file:", "can't open first channel-specific vocsel-cfg-file:",
                          "can't open second channel-specific vocsel-cfg-file:", "can't open vocsel-cfg-file:"};
  // One error number per parameter file, in argv order, two apart.
  const int nrs[4] = {3492, 3494, 3496, 3498};
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    for (int k = 0; k < 4; ++k) {
      ::unlink(f[size_t(k)].c_str());
      if (k != missing) vadtest::writeFile(f[size_t(k)], "x = 1\n");
    }
    // The four paths become argv[1..4]; OpenParameterFiles is given argv only, not argc.
    Argv a(f);
    sVadScanRun run;
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = OpenParameterFiles(a.argv(), run); });
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(err, "ERROR " + kMod + " " + std::to_string(nrs[missing]) + ", " + texts[missing] + " " +
                       f[size_t(missing)] + "\n");
    // Listed in argv order, so k < missing tells which streams must have been opened. The test
    // closes them itself.
    FILE* fps[4] = {run.chanfp, run.vocselchancfgfp, run.vocselchancfgfp2, run.vocselmixcfgfp};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fps[k] != nullptr, k < missing);  // files opened before stay open
      if (fps[k]) std::fclose(fps[k]);
    }
  }
}

// Runs ReadSettings on a program parameter file of the fixture.
int readSettingsFrom(const vadfix::MeetingPlan& plan, sVadScanRun& run, std::string& err) {
  vadtest::TempDir dir;
  std::string path = dir.file("ohrwerk.cfg");
  vadtest::writeFile(path, vadfix::chanCfgText(plan));
  run.nrchanwav = int(plan.ChanNames.size());
  for (const std::string& n : plan.ChanNames) run.ChanId.push_back(vadfix::idOf(n));
  run.chanfp = std::fopen(path.c_str(), "r+");
  int ret = 0;
  err = vadtest::captureStderr([&] { ret = ReadSettings(run); });
  std::fclose(run.chanfp);
  run.chanfp = nullptr;
  return ret;
}

// Every given key must be read without any line on standard error. 40.9 stays fractional, and
// ChanA's value lands second because "rec_A.sph" is the second channel.
TEST(VadScanSettings, EveryKeyReadWithTheFamilyInOrder) {
  vadfix::MeetingPlan plan;
  plan.ChanNames = {"meet.1.wav", "rec_A.sph"};
  plan.Tools = {{"Tools.Result.OutputMode", "ZAR_OLD"},
                {"Tools.Result.SpeechOffset", "0.25"},
                {"Tools.NormSpecialFeatChan", "No"},
                {"Tools.NormSpecialFeatChanPerc", "2.5"},
                {"Tools.NormSpecialFeatChanPercIndiv.Chan1", "0.3"},
                {"Tools.NormSpecialFeatChanPercIndiv.ChanA", "0.7"},
                {"Tools.NormSpecialFeatMix", "Yes"},
                {"Tools.CorrelationWinLen", "512"},
                {"Tools.CorrelationShift", "40.9"},
                {"Tools.UseCorrelPerSpurt", "No"},
                {"Tools.UseCorrelPerFrame", "Yes"},
                {"Tools.CorrelationSmoothLen", "1"},
                {"Tools.Result.SmoothWindowLen", "7"},
                {"Tools.Ctrl.Output", "Yes"}};
  sVadScanRun run;
  std::string err;
  ASSERT_EQ(readSettingsFrom(plan, run, err), 0);
  EXPECT_EQ(err, "");
  const sVadScanSettings& s = run.Set;
  EXPECT_EQ(s.OutputMode, ZAR_OLD);
  EXPECT_EQ(s.SpeechLabel, "speech");
  EXPECT_EQ(s.SilentLabel, "NONE");  // becomes "" only at set-up
  EXPECT_FLOAT_EQ(s.SpeechOffset, 0.25f);
  EXPECT_FALSE(s.NormSpecialFeatChan);
  EXPECT_FLOAT_EQ(s.NormSpecialFeatChanPerc, 2.5f);
  EXPECT_EQ(s.NormSpecialFeatChanPercIndiv, (std::vector<float>{0.3f, 0.7f}));
  EXPECT_TRUE(s.NormSpecialFeatMix);
  EXPECT_EQ(s.CorrelationWinLen, 512);
  EXPECT_FLOAT_EQ(s.CorrelationShift, 40.9f);
  EXPECT_TRUE(s.UseCorrelPerFrame);
  EXPECT_FALSE(s.UseCorrelPerSpurt);
  EXPECT_EQ(s.CorrelationSmoothLen, 1);
  EXPECT_EQ(s.SmoothWindowLen, 7);
  EXPECT_TRUE(s.CtrlOutput);
}

// A key given the value "" is left out of the file. Its setting keeps the default (768, 0.1), and
// exactly one line is printed per such key. The per-channel percentage line must come before the
// correlation window line, which shows the order in which ReadSettings reads its keys.
TEST(VadScanSettings, MissingKeyKeepsDefaultAfterItsErrorLine) {
  vadfix::MeetingPlan plan;
  plan.Tools = {{"Tools.CorrelationWinLen", ""}, {"Tools.NormSpecialFeatChanPercIndiv.Chan2", ""}};
  sVadScanRun run;
  std::string err;
  ASSERT_EQ(readSettingsFrom(plan, run, err), 0);
  EXPECT_EQ(run.Set.CorrelationWinLen, 768);
  EXPECT_EQ(run.Set.NormSpecialFeatChanPercIndiv, (std::vector<float>{0.1f, 0.1f}));
  // One parameter-class line per missing key, in reading order.
  size_t perc = err.find("Tools.NormSpecialFeatChanPercIndiv.Chan2");
  size_t win = err.find("Tools.CorrelationWinLen");
  ASSERT_NE(perc, std::string::npos) << err;
  ASSERT_NE(win, std::string::npos) << err;
  EXPECT_LT(perc, win);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

namespace {

// One setting of the table and its default.
template <typename T>
struct sDefault {
  // Ties a setting's name to a pointer-to-member of sVadScanSettings and its expected default, so
  // that one loop per value type can check many fields through s.*Member.
  const char* Name;
  T sVadScanSettings::*Member;
  T Want;
};

}  // namespace

// Every key that toolKeys yields for identities "1" and "2" (those of "a1.wav" and "b2.wav") is
// left out. Each missing key must keep its default and print exactly one line, except
// Tools.Label.Keyword, hence keys.size() - 1 lines.
TEST(VadScanSettings, NoKeyAtAllKeepsEveryDefaultOfTheTable) {
  // The values of the settings table, one ERROR line per key.
  vadfix::MeetingPlan plan;
  plan.ChanNames = {"a1.wav", "b2.wav"};
  const auto keys = vadfix::toolKeys({"1", "2"});
  for (const auto& kv : keys) plan.Tools[kv.first] = "";
  sVadScanRun run;
  std::string err;
  ASSERT_EQ(readSettingsFrom(plan, run, err), 0);
  // Tools.Label.Keyword is CTool's, read at set-up.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), long(keys.size()) - 1) << err;
  using V = sVadScanSettings;
  const V& s = run.Set;
  EXPECT_EQ(s.OutputMode, FrameWise);
  EXPECT_EQ(s.SpeechLabel, " ");
  EXPECT_EQ(s.SilentLabel, "..");
  EXPECT_EQ(s.NormSpecialFeatChanPercIndiv, (std::vector<float>{0.1f, 0.1f}));
  const sDefault<bool> bools[] = {{"NormSpecialFeatChan", &V::NormSpecialFeatChan, true},
                                  {"NormSpecialFeatChanSecondPass", &V::NormSpecialFeatChanSecondPass, false},
                                  {"NormSpecialFeatMix", &V::NormSpecialFeatMix, false},
                                  {"UseMaxToNormLoud", &V::UseMaxToNormLoud, true},
                                  {"UseModLoudTimesZCRate", &V::UseModLoudTimesZCRate, true},
                                  {"UsePZMEnergy", &V::UsePZMEnergy, false},
                                  {"Amplify", &V::Amplify, false},
                                  {"UseCorrelPerFrame", &V::UseCorrelPerFrame, false},
                                  {"UseCorrelPerSpurt", &V::UseCorrelPerSpurt, true},
                                  {"OverlapWanted", &V::OverlapWanted, false},
                                  {"SmoothEnergyWanted", &V::SmoothEnergyWanted, false},
                                  {"UseEnergyToCorrectVocSel", &V::UseEnergyToCorrectVocSel, false},
                                  {"UseIndividualThres", &V::UseIndividualThres, false},
                                  {"CtrlOutput", &V::CtrlOutput, false}};
  const sDefault<int> ints[] = {{"CorrelThresMinLen", &V::CorrelThresMinLen, 0},
                                {"CorrelationWinLen", &V::CorrelationWinLen, 768},
                                {"BreathMinLen", &V::BreathMinLen, 50},
                                {"BreathMaxLen", &V::BreathMaxLen, 125},
                                {"BreathMinDist", &V::BreathMinDist, 150},
                                {"BreathMaxDist", &V::BreathMaxDist, 500},
                                {"NrConsecutiveBreath", &V::NrConsecutiveBreath, 3},
                                {"BegFrameAmplify", &V::BegFrameAmplify, 100},
                                {"NrFrameForMean", &V::NrFrameForMean, 50},
                                {"CorrelationSmoothLen", &V::CorrelationSmoothLen, 10},
                                {"SmoothWindowLen", &V::SmoothWindowLen, 41},
                                {"SmoothEnergyDelta", &V::SmoothEnergyDelta, 0},
                                {"ModLoudThresMinLen", &V::ModLoudThresMinLen, 0},
                                {"ModLoudThresSaturationLen", &V::ModLoudThresSaturationLen, 0}};
  const sDefault<float> floats[] = {{"SpeechOffset", &V::SpeechOffset, 0.0f},
                                    {"NormSpecialFeatChanPerc", &V::NormSpecialFeatChanPerc, 0.0f},
                                    {"LoudnessTauRise", &V::LoudnessTauRise, 0.0f},
                                    {"LoudnessTauFall", &V::LoudnessTauFall, 0.0f},
                                    {"CorrelationThres", &V::CorrelationThres, 1.0f},
                                    {"CorrelationShift", &V::CorrelationShift, 100.0f},
                                    {"CorrelationToPZMMin", &V::CorrelationToPZMMin, 0.0f},
                                    {"ModLoudMaxThres", &V::ModLoudMaxThres, 0.0f},
                                    {"ChanSwitchRateUpThresPercent", &V::ChanSwitchRateUpThresPercent, 0.8f},
                                    {"ChanSwitchRateLowThresPercent", &V::ChanSwitchRateLowThresPercent, 0.5f}};
  // EXPECT_EQ compares floats exactly, so each default must be stored exactly as listed and not
  // computed.
  for (const auto& d : bools) EXPECT_EQ(s.*d.Member, d.Want) << d.Name;
  for (const auto& d : ints) EXPECT_EQ(s.*d.Member, d.Want) << d.Name;
  for (const auto& d : floats) EXPECT_EQ(s.*d.Member, d.Want) << d.Name;
}

// A refusal returns -1 with its own line as the whole of standard error. Because every key after
// it is missing without any line reported, ReadSettings must stop at the refusal and read nothing
// further.
TEST(VadScanSettings, RefusalsComeRightAfterTheirKey) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> tools;
    std::string err;
  };
  // Every key after the refused one is missing: none of them may be reported.
  std::map<std::string, std::string> laterMissing = {{"Tools.Result.SmoothWindowLen", ""},
                                                     {"Tools.Ctrl.Output", ""},
                                                     {"Tools.Label.Keyword", ""}};
  std::vector<Case> cases;
  {
    // Copied for each case so that settings added for one case do not leak into the next.
    auto t = laterMissing;
    t["Tools.UseCorrelPerFrame"] = "Yes";
    t["Tools.UseCorrelPerSpurt"] = "Yes";
    // CorrelationSmoothLen is missing here, yet its missing-key line must not appear: the check
    // that refuses both correlation forms comes before that key is read.
    t["Tools.CorrelationSmoothLen"] = "";
    cases.push_back({"both correlation forms, before the smoothing length is read", t,
                     "Can't apply both methods for using correlations (per frame and per spurt) at the same time\n"});
  }
  {
    auto t = laterMissing;
    t["Tools.UseCorrelPerFrame"] = "Yes";
    t["Tools.UseCorrelPerSpurt"] = "Yes";
    t["Tools.CorrelationSmoothLen"] = "0";
    cases.push_back({"both forms win over a bad smoothing length", t,
                     "Can't apply both methods for using correlations (per frame and per spurt) at the same time\n"});
  }
  // Both 0 and a negative length are refused with the same line, so the rule is length >= 1.
  for (const char* len : {"0", "-3"}) {
    auto t = laterMissing;
    t["Tools.CorrelationSmoothLen"] = len;
    cases.push_back({"smoothing length below 1", t, "CorrelationSmoothLen must be greater than zero\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadfix::MeetingPlan plan;
    plan.Tools = c.tools;
    sVadScanRun run;
    std::string err;
    EXPECT_EQ(readSettingsFrom(plan, run, err), -1);
    EXPECT_EQ(err, c.err);
  }
}

// The name is the out name, ".", the channel index, then ".fwise" for FrameWise or ".trs" for the
// other modes tested. Any directory part of the out name is kept as it is.
TEST(VadScanResultFiles, NamesFollowTheOutputMode) {
  EXPECT_EQ(ChannelResultName("out", 0, FrameWise), "out.0.fwise");
  EXPECT_EQ(ChannelResultName("out", 3, XML_MULT), "out.3.trs");
  for (int mode : {ZAR, XML, ZAR_OLD}) EXPECT_EQ(ChannelResultName("a/b", 12, mode), "a/b.12.trs");
  // Names built from arguments have no length limit.
  std::string longOut(3000, 'x');
  EXPECT_EQ(ChannelResultName(longOut, 1, XML), longOut + ".1.trs");
}

// With XML_MULT and three channels, a channel file that cannot be opened falls back to stderr with
// a 3736 line, while the run still returns 0. The other files are written under temporary names,
// and the global result (the out name itself) and the ".log" report appear only after
// CommitResults.
TEST(VadScanResultFiles, OpenedAndFallBacks) {
  vadtest::TempDir dir;
  auto fresh = [&](const std::string& out) {
    sVadScanRun run;
    run.nrchanwav = 3;
    run.OutName = out;
    run.Set.OutputMode = XML_MULT;
    return run;
  };
  {
    sVadScanRun run = fresh(dir.file("out"));
    // A directory of that name makes opening it as a file fail, and "Is a directory" is the
    // system's message for that error.
    ASSERT_EQ(::mkdir(dir.file("out.1.trs").c_str(), 0755), 0);  // cannot be created as a file
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = OpenResultFiles(run); });
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(err, "ERROR " + kMod + " 3736, can't open 1-th outfile " + dir.file("out.1.trs") + "!; Is a directory\n");
    ASSERT_EQ(run.outfp.size(), 3u);
    EXPECT_EQ(run.outfp[1], stderr);
    EXPECT_NE(run.outfp[0], nullptr);
    EXPECT_NE(run.outfp[0], stderr);
    // under temporary names until the run has finished
    EXPECT_FALSE(vadtest::fileExists(dir.file("out.0.trs")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("out.2.trs")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("out")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("out.log")));
    // Writes through the per-channel, global and report streams so that the checks after
    // CommitResults can see that this text reached the final names.
    std::fputs("written through ", run.outfp[0]);
    std::fputs("global", run.globoutfp);
    std::fputs("report", run.logfp);
    // EndOfRun must print only "Free memory ..." and return 0; nothing announces completion before
    // the results are named.
    err = vadtest::captureStderr([&] { ret = EndOfRun(run); });
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(err, "Free memory ...\n") << "Done comes once the results are named";
    // *BAD* standard error must survive the end of the run
    err = vadtest::captureStderr([] { std::fputs("still open\n", stderr); });
    EXPECT_EQ(err, "still open\n");
    // Renames the files written so far to their final names, taking the module name and an error
    // number for its own messages; 0 means success.
    EXPECT_EQ(CommitResults(kMod.c_str(), 3748), 0);
    EXPECT_EQ(vadtest::readFile(dir.file("out.0.trs")), "written through ");
    EXPECT_EQ(vadtest::readFile(dir.file("out")), "global");
    EXPECT_EQ(vadtest::readFile(dir.file("out.log")), "report");
  }
  {
    // *BAD* the global result file cannot be created
    ASSERT_EQ(::mkdir(dir.file("g").c_str(), 0755), 0);
    sVadScanRun run = fresh(dir.file("g"));
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = OpenResultFiles(run); });
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(err, "ERROR " + kMod + " 3738, can't open global outfile: " + dir.file("g") + "; Is a directory\n");
    // checked before anything is created: no empty per-channel files are left
    EXPECT_TRUE(run.outfp.empty());
    EXPECT_FALSE(vadtest::fileExists(dir.file("g.0.trs")));
  }
  {
    // *BAD* the min/max report cannot be created
    ASSERT_EQ(::mkdir(dir.file("r.log").c_str(), 0755), 0);
    sVadScanRun run = fresh(dir.file("r"));
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = OpenResultFiles(run); });
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(err, "ERROR " + kMod + " 3740, can't open min/max report: " + dir.file("r.log") + "; Is a directory\n");
    EXPECT_TRUE(run.outfp.empty());
    // Neither the global file "r" nor any channel file may exist, so the report is tried before
    // either of them is created.
    EXPECT_FALSE(vadtest::fileExists(dir.file("r")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("r.0.trs")));
  }
}

}  // namespace
