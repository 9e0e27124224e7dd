// End-to-end runs of the built ovlfit on signals, label files, file lists and
// parameter files written here. Trained mixtures are checked against the
// averages and variances of the preprocessor's raw records of the frames
// their labels name, computed here; the new parameter file against its
// fixed head and the preprocessor's own append form.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controlled_run.h"
#include "ovl_fixture.h"

using namespace ovltest;

namespace {

const char* const kUsage = "usage: vadfit <cfg-file> <filelist> <new-cfgfile>\n";
const char* const kErr = "ERROR vadfit-multi-overlap ";

std::string HeadOf(bool three, bool autoUpd, bool ctrl, const std::vector<std::string>& nameLines,
                   const std::string& speechLabel = "SPEECH") {
  const char* upd = autoUpd ? "Yes" : "No";
  std::string s =
      "// some old label used to define labels in labelfiles!\n"
      "Tools.Label.Keyword = ???\n"
      "\n// specify Input and Output format\n"
      "Tools.Result.OutputMode = FrameWise\n"
      "Tools.Label.InputMode = FrameWise\n";
  s += std::string("Tools.VadAutoUpdate.Silent = ") + upd + "\n";
  s += std::string("Tools.VadAutoUpdate.Speech = ") + upd + "\n";
  if (three) s += std::string("Tools.VadAutoUpdate.Overlap = ") + upd + "\n";
  s +=
      "\n// which labels are used for the different speech resp. nonspeech classes?\n"
      "// labels must match the labelfile, e.g. if only \"speech\" and \"nonspeech\"\n"
      "// is contained in labelfile, then no explicit update is possible. In this case,\n"
      "// set all Names to \"speech\" resp. \"nonspeech\"!\n";
  for (const std::string& l : nameLines) s += l + "\n";
  s += "\n// which labels do you want to be used for classification results?\n";
  s += "Tools.Result.SpeechLabel = " + speechLabel + "\nTools.Result.SilentLabel = -\n";
  if (three) s += "Tools.Result.OverlapLabel = OVERLAP\n";
  s += "\n// do you want some additional output?\n";
  s += std::string("Tools.Ctrl.Output = ") + (ctrl ? "Yes" : "No") + "\n";
  s += "\n// Params for ohrwerk, vocsel, linenorm and gainctrl!\n";
  return s;
}

// The lines of text that do not contain what.
std::string LinesWithout(const std::string& text, const std::string& what) {
  std::string kept;
  for (size_t p = 0; p < text.size();) {
    size_t q = text.find('\n', p);
    q = q == std::string::npos ? text.size() : q + 1;
    std::string line = text.substr(p, q - p);
    if (line.find(what) == std::string::npos) kept += line;
    p = q;
  }
  return kept;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// One signal with its labels, and what the trainer should have taken from it.
struct sPair {
  std::string Sig, Lab;
  std::vector<sLab> Labs;
};

class OvlFitCli : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    vadtest::writeFile(Dir.file(name), text);
    return Dir.file(name);
  }
  sPair pair(const std::string& stem, unsigned frames, uint32_t seed, const std::vector<sLab>& labs) {
    sPair p;
    p.Sig = writeSignal(Dir, stem + ".nist", frames, seed);
    p.Lab = file(stem + ".lab", zarLabels(labs));
    p.Labs = labs;
    return p;
  }
  vadtest::RunResult run(const std::vector<std::string>& args) {
    return vadtest::runProgram(vadtest::binPath("ovlfit"), args);
  }
  // Runs ovlfit as a user whom file modes bind: the test's own when it is not
  // root, else nobody through setpriv, with the test folder open to all (status
  // kNoUnprivilegedRun when there is no setpriv).
  vadtest::RunResult runUnprivileged(const std::vector<std::string>& args) {
    if (::geteuid() != 0) return run(args);
    if (::access("/usr/bin/setpriv", X_OK) != 0) return vadtest::RunResult{kNoUnprivilegedRun, "", ""};
    EXPECT_EQ(::chmod(Dir.path().c_str(), 0777), 0);
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", vadtest::binPath("ovlfit")};
    all.insert(all.end(), args.begin(), args.end());
    return vadtest::runProgram("/usr/bin/setpriv", all);
  }
  static constexpr int kNoUnprivilegedRun = -2;
  // Records per label name over the frames the trainer uses: 0 to the end
  // frame of the last label minus one, as far as the raw path delivers them
  // (the five end-fill copies included).
  void collect(const std::string& cfgText, const sPair& p) {
    Recs.push_back(rawRecords(Dir, cfgText, p.Sig));
    const tRecords& r = Recs.back();
    std::vector<std::string> names = frameNames(p.Labs);
    const size_t end = size_t(p.Labs.back().End);
    for (size_t n = 0; n < end && n < r.size(); n++) ByName[names[n]].push_back(&r[n]);
  }
  sMoments of(const std::string& name) { return moments(ByName[name]); }

  vadtest::TempDir Dir;
  std::vector<tRecords> Recs;
  std::map<std::string, std::vector<const std::vector<float>*>> ByName;
};

// Two files; the second signal (300 frames) is shorter than its labels (to
// frame 349), so the end-fill copies of its last frame train too.
TEST_F(OvlFitCli, ThreeClassNamedMixturesAreTheAveragesOfTheirFrames) {
  CCfg cfg(2, 1, 1);
  cfg.set("Tools.Ctrl.Output", "Yes");
  const std::string cfgPath = file("ovl.cfg", cfg.str());
  sPair a = pair("a", 400, 11,
                 {{0, 59, "sil0"}, {60, 149, "spk0"}, {150, 199, "ovl0"}, {200, 259, "spk1"}, {260, 299, "breath"},
                  {300, 399, "sil0"}});
  sPair b = pair("b", 300, 12, {{0, 99, "spk0"}, {100, 179, "ovl0"}, {180, 239, "sil0"}, {240, 349, "spk1"}});
  const std::string list = file("list", a.Sig + " " + a.Lab + "\n" + b.Sig + "," + b.Lab + "\tignored\n");
  vadtest::RunResult r = run({cfgPath, list, Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;

  collect(cfg.str(), a);
  collect(cfg.str(), b);
  ASSERT_EQ(Recs[1].size(), 305u);  // 300 frames and five copies
  EXPECT_EQ(ByName["spk1"].size(), 60u + 65u);
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  ASSERT_EQ(det->getNrOfMixSp(), 2);
  expectMixture(det->getMixSp(0), of("spk0"), "speech 0");
  expectMixture(det->getMixSp(1), of("spk1"), "speech 1");
  expectMixture(det->getMixSi(0), of("sil0"), "silence 0");
  expectMixture(det->getMixOv(0), of("ovl0"), "overlap 0");

  // Trace: one line per used frame, none for the unused label.
  EXPECT_NE(r.err.find("\n0.070: NONSPEECH (Label 0: sil0)\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n1.500: OVERLAPPED SPEECH (Label 0: ovl0)\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n2.000: SPEECH (Label 1: spk1)\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n3.040: SPEECH (Label 1: spk1)\n"), std::string::npos);  // the last copy
  EXPECT_EQ(Count(r.err, "\n2.600: "), 1u);  // frame 260 of b only: a's breath is not used
  EXPECT_EQ(r.err.find("3.050: SPEECH"), std::string::npos);
  EXPECT_EQ(Count(r.err, " (Label "), size_t(399 - 40 + 305));
  EXPECT_EQ(r.out, "");
  // Nothing else: every key was found, and one notice per mixture written.
  std::string notices;
  for (int i = 0; i < 4; i++) notices += "'CSpeechNonSpeech' appendUPDparameter called";
  EXPECT_EQ(LinesWithout(r.err, " (Label "),
            std::string(kSetupLines) + "Loop until eof in Wav-file or endframe (399) of labelfile!\n" +
                "Loop until eof in Wav-file or endframe (349) of labelfile!\n" + notices);

  const std::string text = vadtest::readFile(Dir.file("new.cfg"));
  const std::string head = HeadOf(true, false, true,
                                  {"Tools.Label.SilentName.0 = sil0", "Tools.Label.SpeechName.0 = spk0",
                                   "Tools.Label.SpeechName.1 = spk1", "Tools.Label.OverlapName.0 = ovl0"});
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The three-class switch stands before the preprocessor's block, once.
  const std::string overlapKey = "Ohrwerk.UseVocSelOverlap = Yes\n";
  ASSERT_EQ(text.substr(head.size(), overlapKey.size()), overlapKey);
  EXPECT_EQ(Count(text, "Ohrwerk.UseVocSelOverlap"), 1u);

  // The rest is the preprocessor's own append form of what it reads back.
  const std::string back = file("back.cfg", text);
  FILE* bf = std::fopen(back.c_str(), "r+");
  ASSERT_NE(bf, nullptr);
  FILE* mem = std::tmpfile();
  ASSERT_NE(mem, nullptr);
  vadtest::captureStderr([&] {
    COhrwerk o(bf, kOhrwerkGen2001);
    EXPECT_EQ(o.getVocSelNrOfMixOv(), 1);
    EXPECT_EQ(o.appendPar(mem), 0);
  });
  std::fclose(bf);
  std::string tail;
  std::rewind(mem);
  for (int c; (c = std::fgetc(mem)) != EOF;) tail.push_back(char(c));
  std::fclose(mem);
  EXPECT_EQ(text.substr(head.size() + overlapKey.size()), tail);

  // Handed to ovlfit again with nothing to train, it writes itself (the run
  // still fails: it trained on no line).
  const std::string empty = file("empty.list", "");
  vadtest::RunResult again = run({back, empty, Dir.file("again.cfg")});
  EXPECT_EQ(again.status, 255) << again.err;
  EXPECT_EQ(vadtest::readFile(Dir.file("again.cfg")), text);
}

// A new file of a three-class run trains again as three classes: handed back to
// ovlfit it keeps its overlap names and mixtures, and its overlap frames train.
TEST_F(OvlFitCli, ThreeClassFileTrainsAgainWithItsOverlapMixtures) {
  CCfg cfg(1, 1, 1);
  cfg.set("Tools.Ctrl.Output", "Yes");
  sPair a = pair("a", 300, 41, {{0, 99, "sil0"}, {100, 199, "spk0"}, {200, 299, "ovl0"}});
  vadtest::RunResult r = run({file("ovl.cfg", cfg.str()), file("l1", a.Sig + " " + a.Lab + "\n"), Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = vadtest::readFile(Dir.file("new.cfg"));

  // Second round without overlap frames: the overlap mixture is kept as it is.
  sPair b = pair("b", 200, 42, {{0, 99, "spk0"}, {100, 199, "sil0"}});
  r = run({Dir.file("new.cfg"), file("l2", b.Sig + " " + b.Lab + "\n"), Dir.file("again.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;  // every key, the overlap names too, found
  const std::string again = vadtest::readFile(Dir.file("again.cfg"));
  for (const char* entry : {"Ohrwerk.UseVocSelOverlap = Yes\n", "Tools.VadAutoUpdate.Overlap = No\n",
                            "Tools.Label.OverlapName.0 = ovl0\n", "Tools.Result.OverlapLabel = OVERLAP\n"})
    EXPECT_EQ(Count(again, entry), 1u) << entry;
  {
    CReadBack once(Dir.file("new.cfg")), twice(Dir.file("again.cfg"));
    ASSERT_TRUE(once);
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->getNrOfMixOv(), 1);
    const CProbGaussVar* o1 = once->getMixOv(0);
    const CProbGaussVar* o2 = twice->getMixOv(0);
    ASSERT_NE(o2, nullptr);
    for (unsigned c = 0; c < kRecLen; c++) {
      EXPECT_EQ(o2->getMean()[c], o1->getMean()[c]) << c;
      EXPECT_EQ(o2->getVar()[c], o1->getVar()[c]) << c;
      EXPECT_NE(o1->getMean()[c], 3.0f) << "the first round trained the overlap mixture, value " << c;
    }
  }

  // A second round with overlap frames trains them under their name.
  sPair c = pair("c", 200, 43, {{0, 49, "spk0"}, {50, 149, "ovl0"}, {150, 199, "sil0"}});
  r = run({Dir.file("new.cfg"), file("l3", c.Sig + " " + c.Lab + "\n"), Dir.file("third.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, ": OVERLAPPED SPEECH (Label 0: ovl0)\n"), 100u);
  EXPECT_EQ(vadtest::readFile(Dir.file("new.cfg")), first) << "no write-back into the file trained from";
}

// Speech names are tried first: with "speech" and "nonspeech" every frame is
// speech. Automatic updates with one mixture per class, two classes.
TEST_F(OvlFitCli, NonspeechCountsAsSpeechAndTheLastLabelFrameEndsTheLoop) {
  struct {
    unsigned Frames;
    size_t Used;  // 300 frames: all and the five copies; 800: frames 0..499
  } cases[] = {{300, 305}, {800, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frames);
    Recs.clear();
    ByName.clear();
    CCfg cfg(1, 1, 0);
    cfg.set("Tools.Label.SilentName.0", "nonspeech").set("Tools.Label.SpeechName.0", "speech");
    for (const char* k : {"Tools.VadAutoUpdate.Silent", "Tools.VadAutoUpdate.Speech"}) cfg.set(k, "Yes");
    cfg.set("Tools.Ctrl.Output", "Yes");
    const std::string cfgPath = file("two.cfg", cfg.str());
    sPair p = pair("p", c.Frames, 21, {{0, 99, "nonspeech"}, {100, 249, "speech"}, {250, 500, "nonspeech"}});
    vadtest::RunResult r = run({cfgPath, file("list", p.Sig + " " + p.Lab + "\n"), Dir.file("new.cfg")});
    ASSERT_EQ(r.status, 0) << r.err;
    collect(cfg.str(), p);
    std::vector<const std::vector<float>*> all = ByName["nonspeech"];
    all.insert(all.end(), ByName["speech"].begin(), ByName["speech"].end());
    ASSERT_EQ(all.size(), c.Used);

    CReadBack det(Dir.file("new.cfg"));
    ASSERT_TRUE(det);
    expectMixture(det->getMixSp(0), moments(all), "speech");
    expectVector(det->getMixSi(0), 2.0f, 100.0f, "silence untouched");
    EXPECT_EQ(Count(r.err, ": SPEECH (AUTOMATIC UPDATE)\n"), c.Used);
    EXPECT_EQ(Count(r.err, "NONSPEECH"), 0u);
    EXPECT_NE(r.err.find("\n0.070: SPEECH (AUTOMATIC UPDATE)\n"), std::string::npos);
    EXPECT_NE(r.err.find("\n1.500: SPEECH (AUTOMATIC UPDATE)\n"), std::string::npos);

    const std::string text = vadtest::readFile(Dir.file("new.cfg"));
    const std::string head =
        HeadOf(false, true, true, {"Tools.Label.SilentName.0 = nonspeech", "Tools.Label.SpeechName.0 = speech"});
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.find("Overlap"), std::string::npos);
  }
}

TEST_F(OvlFitCli, AdaptationOffReportsEveryNamedFrameAndTrainsNothing) {
  CCfg cfg(1, 1, 1);
  cfg.set("VadDet.Update.MeansAndVars", "No");
  cfg.set("Tools.VadAutoUpdate.Overlap", "Yes");  // the automatic form reports nothing
  sPair p = pair("p", 40, 5, {{0, 9, "spk0"}, {10, 19, "sil0"}, {20, 29, "ovl0"}, {30, 40, "xx"}});
  vadtest::RunResult r = run({file("c.cfg", cfg.str()), file("l", p.Sig + " " + p.Lab), Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, "ERROR: updating, 0-th speech mixture\n"), 10u);
  EXPECT_EQ(Count(r.err, "ERROR: updating, 0-th nonspeech mixture\n"), 10u);
  EXPECT_EQ(Count(r.err, "ERROR: updating"), 20u);
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  expectVector(det->getMixSp(0), 1.0f, 100.0f, "speech");
  expectVector(det->getMixSi(0), 2.0f, 100.0f, "silence");
  expectVector(det->getMixOv(0), 3.0f, 100.0f, "overlap");
}

TEST_F(OvlFitCli, AnEmptyLineEndsTheList) {
  CCfg cfg(1, 1, 0);
  const std::string cfgText = cfg.str();
  sPair a = pair("a", 200, 31, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  sPair b = pair("b", 200, 32, {{0, 49, "spk0"}, {50, 199, "sil0"}});
  sPair c = pair("c", 200, 33, {{0, 199, "spk0"}});
  for (bool more : {false, true}) {
    SCOPED_TRACE(more);
    std::string lines = a.Sig + " " + a.Lab + "\n" + b.Sig + " " + b.Lab + "\n\n";
    if (more) lines += c.Sig + " " + c.Lab + "\n";
    const std::string list = file("list", lines);
    vadtest::RunResult r = run({file("c.cfg", cfgText), list, Dir.file("new.cfg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warn = "!Warn vadfit-multi-overlap 137, lines after an empty line are not used in catalog-file: " +
                             list + ", line 3\n";
    EXPECT_EQ(r.err.find(warn) != std::string::npos, more) << r.err;
    Recs.clear();
    ByName.clear();
    collect(cfgText, a);
    collect(cfgText, b);
    CReadBack det(Dir.file("new.cfg"));
    ASSERT_TRUE(det);
    expectMixture(det->getMixSp(0), of("spk0"), "speech");
    expectMixture(det->getMixSi(0), of("sil0"), "silence");
  }
}

// Where line of text begins, from the start of a line; npos when it is not there.
size_t LineAt(const std::string& text, const std::string& line) {
  for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1))
    if (p == 0 || text[p - 1] == '\n') return p;
  return std::string::npos;
}

// A list that tries no line trains nothing: it ends as one whose every line
// was skipped, with the count of none tried and status -1.
TEST_F(OvlFitCli, AListThatTriesNoLineFailsTheRun) {
  const std::string cfgText = CCfg(1, 1, 0).str();
  sPair a = pair("a", 200, 35, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string pairLine = a.Sig + " " + a.Lab + "\n";
  const struct {
    const char* what;
    std::string text;
    bool warned;  // lines with words follow the empty first line
  } cases[] = {
      {"empty", "", false},
      {"an empty first line", "\n", false},
      {"a CR LF empty first line", "\r\n", false},
      {"blanks only", " \t,\n", false},
      {"pairs after an empty first line", "\n" + pairLine + pairLine, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string list = file("list", c.text);
    ::remove(Dir.file("new.cfg").c_str());
    vadtest::RunResult r = run({file("c.cfg", cfgText), list, Dir.file("new.cfg")});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(LineAt(r.err, std::string(kErr) + "233, trained on 0 of 0 lines of catalog-file: " + list + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(" 137, lines after an empty line are not used in catalog-file: " + list + ", line 1\n") !=
                  std::string::npos,
              c.warned)
        << r.err;
    EXPECT_TRUE(vadtest::fileExists(Dir.file("new.cfg")));  // as after skipped lines
  }
}

// A list with CR LF line ends (its empty line too) trains what the same list
// with LF ones does, byte for byte in the new file.
TEST_F(OvlFitCli, CrLfListTrainsAsTheLfList) {
  const std::string cfgText = CCfg(1, 1, 0).str();
  sPair a = pair("a", 200, 36, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  sPair b = pair("b", 200, 37, {{0, 49, "spk0"}, {50, 199, "sil0"}});
  const std::string lf = a.Sig + " " + a.Lab + "\n" + b.Sig + "," + b.Lab + "\n\n" + a.Sig + " " + b.Lab + "\n";
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  vadtest::RunResult r = run({file("c.cfg", cfgText), file("lf.list", lf), Dir.file("lf.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run({file("c.cfg", cfgText), file("crlf.list", crlf), Dir.file("crlf.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(LineAt(r.err, "!Warn vadfit-multi-overlap 137, lines after an empty line are not used in catalog-file: " +
                              Dir.file("crlf.list") + ", line 3\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(vadtest::readFile(Dir.file("lf.cfg")), vadtest::readFile(Dir.file("crlf.cfg")));
}

// A listed name that cannot be used is printed with its invisible bytes
// written out: a byte-order mark before the first signal, a vertical tab (no
// separator of list words) after a label file.
TEST_F(OvlFitCli, InvisibleBytesOfListedNamesShow) {
  sPair a = pair("a", 200, 38, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string list = file("list", "\xef\xbb\xbf" + a.Sig + " " + a.Lab + "\n" + a.Sig + " " + a.Lab + "\v\n");
  vadtest::RunResult r = run({file("c.cfg", CCfg(1, 1, 0).str()), list, Dir.file("new.cfg")});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(LineAt(r.err, "Can't start ohrwerk with signalfile \\xef\\xbb\\xbf" + a.Sig + "\n"), std::string::npos)
      << r.err;
  EXPECT_NE(LineAt(r.err, std::string(kErr) + "170, can't open label-file: " + a.Lab + "\\v\n"), std::string::npos)
      << r.err;
  EXPECT_NE(LineAt(r.err, std::string(kErr) + "233, trained on 0 of 2 lines of catalog-file: " + list +
                              "; skipped: lines 1, 2\n"),
            std::string::npos)
      << r.err;
}

TEST_F(OvlFitCli, XmlLabelsAndResultLabelNone) {
  CCfg cfg(1, 1, 0);
  cfg.set("Tools.Label.InputMode", "XML").set("Tools.Result.SpeechLabel", "NONE");
  cfg.set("Tools.Label.SilentName.0", "silence").set("Tools.Label.SpeechName.0", "talk");
  const std::string sig = writeSignal(Dir, "x.nist", 400, 41);
  const std::string lab = file("x.xml",
                               "<?xml version=\"1.0\"?>\n<Turn startTime=\"0\" endTime=\"3.0\" speaker=\"spk1\">\n"
                               "<Sync time=\"0.000\"/>\nsilence\n<Sync time=\"1.0\"/>\ntalk\n<Sync time=\"2.0\"/>\n"
                               "silence\n</Turn>\n");
  vadtest::RunResult r = run({file("c.cfg", cfg.str()), file("l", sig + " " + lab + "\n"), Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The turn ends at frame 300: frames 0..299.
  collect(cfg.str(), {sig, lab, {{0, 99, "silence"}, {100, 199, "talk"}, {200, 300, "silence"}}});
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  expectMixture(det->getMixSp(0), of("talk"), "speech");
  expectMixture(det->getMixSi(0), of("silence"), "silence");
  EXPECT_EQ(ByName["silence"].size(), 200u);
  const std::string text = vadtest::readFile(Dir.file("new.cfg"));
  EXPECT_NE(text.find("\nTools.Label.InputMode = XML\n"), std::string::npos);
  EXPECT_NE(text.find("\nTools.Result.SpeechLabel = NONE\n"), std::string::npos);
}

TEST_F(OvlFitCli, WriteBackRewritesTheTrainedMixturesIntoTheParameterFile) {
  CCfg cfg(1, 1, 1);
  cfg.set("VadDet.Update.Write", "Yes");
  const std::string cfgPath = file("c.cfg", cfg.str());
  sPair p = pair("p", 200, 51, {{0, 59, "sil0"}, {60, 139, "spk0"}, {140, 199, "ovl0"}});
  vadtest::RunResult r = run({cfgPath, file("l", p.Sig + " " + p.Lab + "\n"), Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  CReadBack fromNew(Dir.file("new.cfg"));
  CReadBack fromCfg(cfgPath);
  ASSERT_TRUE(fromNew && fromCfg);
  collect(cfg.str(), p);
  expectMixture(fromCfg->getMixOv(0), of("ovl0"), "overlap");
  const std::pair<CProbGaussVar*, CProbGaussVar*> both[] = {{fromNew->getMixSp(0), fromCfg->getMixSp(0)},
                                                            {fromNew->getMixSi(0), fromCfg->getMixSi(0)},
                                                            {fromNew->getMixOv(0), fromCfg->getMixOv(0)}};
  for (const auto& m : both)
    for (unsigned c = 0; c < kRecLen; c++) {
      EXPECT_EQ(m.first->getMean()[c], m.second->getMean()[c]) << c;
      EXPECT_EQ(m.first->getVar()[c], m.second->getVar()[c]) << c;
    }
}

// A run started with a standard stream closed writes the same files as one
// with all three open: the notice of the write-back lands in neither.
TEST_F(OvlFitCli, ClosedStandardStreamsGiveTheSameFiles) {
  CCfg cfg(1, 1, 1);
  cfg.set("VadDet.Update.Write", "Yes");
  sPair p = pair("p", 200, 52, {{0, 59, "sil0"}, {60, 139, "spk0"}, {140, 199, "ovl0"}});
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n");
  const struct {
    const char* how;
    unsigned closed;  // bits 1 << fd
  } cases[] = {{"", 0}, {"2>&-", 4}, {">&-", 2}, {"<&- >&- 2>&-", 7}};
  std::string cfgWant, newWant;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string cfgPath = file("c.cfg", cfg.str());
    ::unlink(Dir.file("new.cfg").c_str());
    const vadtest::RunResult r =
        vadtest::runProgramClosing(vadtest::binPath("ovlfit"), {cfgPath, list, Dir.file("new.cfg")}, c.closed);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cfgGot = vadtest::readFile(cfgPath), newGot = vadtest::readFile(Dir.file("new.cfg"));
    if (c.closed == 0) {
      EXPECT_NE(r.err.find("appendUPDparameter called"), std::string::npos) << r.err;
      cfgWant = cfgGot;
      newWant = newGot;
      ASSERT_NE(newWant, "");
    }
    EXPECT_EQ(Count(cfgGot, "appendUPDparameter"), 0u);
    EXPECT_EQ(Count(newGot, "appendUPDparameter"), 0u);
    EXPECT_EQ(cfgGot, cfgWant);
    EXPECT_EQ(newGot, newWant);
  }
}

// Automatic training of two speech mixtures from a rough initial model (each
// mixture near one of two sounds, four times their spread): every frame goes
// to the mixture nearer to it, also after that mixture's first adaptation, so
// each ends with the averages of its own frames and usable variances.
TEST_F(OvlFitCli, AutomaticTrainingWithTwoMixturesTrainsBoth) {
  CCfg cfg(2, 1, 0);
  cfg.set("Tools.VadAutoUpdate.Speech", "Yes");
  // A loud and a quiet (1/20 of the amplitude) sound, both labelled speech.
  const unsigned frames = 300;
  std::vector<int16_t> loud = vadtest::makeTestSignal(320 * (frames / 2 + 1), 31), quiet = loud;
  for (int16_t& v : quiet) v = int16_t(v / 20);
  const std::string loudSig = Dir.file("loud.nist"), quietSig = Dir.file("quiet.nist");
  vadtest::writeAudioFile(loudSig, vadtest::AudioFormat::NIST, loud);
  vadtest::writeAudioFile(quietSig, vadtest::AudioFormat::NIST, quiet);
  const std::string lab = file("spk.lab", zarLabels({{0, long(frames) - 1, "spk0"}}));
  sPair pq{quietSig, lab, {{0, long(frames) - 1, "quiet"}}}, pl{loudSig, lab, {{0, long(frames) - 1, "loud"}}};
  collect(cfg.str(), pq);
  collect(cfg.str(), pl);
  const sMoments q = of("quiet"), l = of("loud");
  ASSERT_GT(l.Mean[0], q.Mean[0] + 20.0);  // energies in dB
  std::vector<float> m0(kRecLen), v0(kRecLen), m1(kRecLen), v1(kRecLen);
  for (unsigned c = 0; c < kRecLen; c++) {
    m0[c] = float(q.Mean[c]);
    v0[c] = float(4.0 * q.Var[c] + 1e-6);
    m1[c] = float(l.Mean[c]);
    v1[c] = float(4.0 * l.Var[c] + 1e-6);
  }
  cfg.vec("VadDet.Speech.0.Mean", m0).vec("VadDet.Speech.0.Var", v0);
  cfg.vec("VadDet.Speech.1.Mean", m1).vec("VadDet.Speech.1.Var", v1);
  cfg.set("VadDet.Update.Write", "Yes");
  const std::string cfgPath = file("two.cfg", cfg.str());
  // The loud file first: mixture 1 adapts first and must still win its frames.
  vadtest::RunResult r = run({cfgPath, file("l", loudSig + " " + lab + "\n" + quietSig + " " + lab + "\n"),
                              Dir.file("new.cfg")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& path : {Dir.file("new.cfg"), cfgPath}) {
    CReadBack det(path);
    ASSERT_TRUE(det);
    ASSERT_EQ(det->getNrOfMixSp(), 2);
    expectMixture(det->getMixSp(0), q, "quiet mixture from " + path);
    expectMixture(det->getMixSp(1), l, "loud mixture from " + path);
    for (int i = 0; i < 2; i++)
      for (unsigned c = 0; c < kRecLen; c++) EXPECT_TRUE(gaussVarUsable(det->getMixSp(i)->getVar()[c])) << i << " " << c;
  }
}

TEST_F(OvlFitCli, CommandLineAndOpenErrors) {
  const std::string cfgPath = file("c.cfg", CCfg(1, 1, 0).str());
  const std::string list = file("l", "");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {cfgPath, list}, {cfgPath, list, Dir.file("n"), "x"}}) {
    vadtest::RunResult r = run(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, kUsage);
  }
  const std::string nocfg = Dir.file("none.cfg");
  vadtest::RunResult r = run({nocfg, list, Dir.file("n")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kErr) + " 72, can't open channel-file: " + nocfg + "\n");
  const std::string nolist = Dir.file("none.list");
  r = run({cfgPath, nolist, Dir.file("n")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kErr) + " 74, can't open catalog-file: " + nolist + "\n");
  EXPECT_FALSE(vadtest::fileExists(Dir.file("n")));
}

// Two overlap mixtures and no name for the second: the run stops before any
// training and nothing is written, not even the write-back.
TEST_F(OvlFitCli, MissingOverlapNameStopsBeforeTraining) {
  CCfg cfg(1, 1, 2);
  cfg.omit("Tools.Label.OverlapName.1").set("VadDet.Update.Write", "Yes");
  const std::string cfgPath = file("c.cfg", cfg.str());
  sPair p = pair("p", 100, 61, {{0, 49, "sil0"}, {50, 99, "spk0"}});
  vadtest::RunResult r = run({cfgPath, file("l", p.Sig + " " + p.Lab + "\n"), Dir.file("new.cfg")});
  EXPECT_EQ(r.status, 255);
  const std::string line = "ERROR: can't find 1-th OverlapLabel in cfg-file '" + cfgPath + "'\n";
  ASSERT_GE(r.err.size(), line.size());
  EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
  EXPECT_FALSE(vadtest::fileExists(Dir.file("new.cfg")));
  EXPECT_EQ(vadtest::readFile(cfgPath), cfg.str());
}

// Lines that cannot be used are reported and skipped; the others train, the
// new file is written, and the run ends with -1 so that a script notices.
TEST_F(OvlFitCli, UnusableLinesAreSkippedAndMakeTheRunFail) {
  CCfg cfg(1, 1, 0);
  const std::string cfgText = cfg.str();
  sPair good = pair("good", 200, 71, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string noSig = Dir.file("missing.nist");
  const std::string noLab = Dir.file("missing.lab");
  const std::string badLab = file("bad.lab", "no labels here\n");
  const std::string xmlNoEnd = file("noend.xml", "<Sync time=\"0.0\"/>\nspk0\n");
  // The same samples in a format the device (FileNIST) refuses.
  const std::string sun = Dir.file("good.au");
  vadtest::writeAudioFile(sun, vadtest::AudioFormat::Sun, vadtest::makeTestSignal(320 * 101, 71));
  const std::string lines = noSig + " " + good.Lab + "\n" + good.Sig + " " + noLab + "\n" + good.Sig + " " + badLab +
                            "\n" + good.Sig + " " + good.Lab + "\n" + sun + " " + good.Lab + "\n" + good.Sig + "\n" +
                            good.Sig + " " + good.Lab + "\n";
  const std::string list = file("list", lines);
  vadtest::RunResult r = run({file("c.cfg", cfgText), list, Dir.file("new.cfg")});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Can't start ohrwerk with signalfile " + noSig + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Can't start ohrwerk with signalfile " + sun + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::string(kErr) + "170, can't open label-file: " + noLab + "\n"), std::string::npos);
  EXPECT_NE(r.err.find(std::string(kErr) + "177, can't read label-file: " + badLab + "\n"), std::string::npos);
  EXPECT_NE(r.err.find(std::string(kErr) + "131, no label file in line of catalog-file: " + list + ", line 6\n"),
            std::string::npos);
  // After the training, a line counts the lines tried (the seventh follows
  // the one that ended the list) and names those skipped.
  EXPECT_NE(r.err.find("\n" + std::string(kErr) + "233, trained on 1 of 6 lines of catalog-file: " + list +
                       "; skipped: lines 1, 2, 3, 5, 6\n"),
            std::string::npos)
      << r.err;
  // Only the fourth line trained.
  collect(cfgText, good);
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  expectMixture(det->getMixSp(0), of("spk0"), "speech");
  expectMixture(det->getMixSi(0), of("sil0"), "silence");

  // XML labels without a turn end would use no frame at all.
  CCfg xml(1, 1, 0);
  xml.set("Tools.Label.InputMode", "XML");
  r = run({file("x.cfg", xml.str()), file("xl", good.Sig + " " + xmlNoEnd + "\n"), Dir.file("x.new")});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(std::string(kErr) + "181, no end frame of the labels in label-file: " + xmlNoEnd + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(std::string("\n") + kErr + "233, trained on 0 of 1 line of catalog-file: " + Dir.file("xl") +
                       "; skipped: line 1\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(vadtest::fileExists(Dir.file("x.new")));
}

// The new file cannot be created: reported with the reason before any
// training, and nothing is written back into the parameter file.
TEST_F(OvlFitCli, NewFileThatCannotBeCreatedStopsBeforeTraining) {
  CCfg cfg(1, 1, 0);
  cfg.set("VadDet.Update.Write", "Yes").set("Tools.Ctrl.Output", "Yes");
  const std::string cfgPath = file("c.cfg", cfg.str());
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n");
  const std::string bad = Dir.file("no/such/dir/new.cfg");
  vadtest::RunResult r = run({cfgPath, list, bad});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err), "Can't open new-cfgfile: " + bad + ": No such file or directory");
  EXPECT_EQ(r.err.find("Loop until eof"), std::string::npos) << r.err;
  EXPECT_EQ(vadtest::readFile(cfgPath), cfg.str());

  // A folder that may not be written (the parameter file needs no writing here).
  CCfg plain(1, 1, 0);
  plain.set("Tools.Ctrl.Output", "Yes");
  const std::string plainPath = file("plain.cfg", plain.str());
  const std::string ro = Dir.file("ro");
  ASSERT_EQ(::mkdir(ro.c_str(), 0555), 0);
  r = runUnprivileged({plainPath, list, ro + "/new.cfg"});
  if (r.status == kNoUnprivilegedRun) GTEST_SKIP() << "no way to run as another user";
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err), "Can't open new-cfgfile: " + ro + "/new.cfg: Permission denied");
  EXPECT_EQ(r.err.find("Loop until eof"), std::string::npos) << r.err;
  EXPECT_FALSE(vadtest::fileExists(ro + "/new.cfg"));
}

// A parameter file that may be read but not written serves every run that
// writes nothing back; a write-back key that is on asks for it to be written,
// and the run stops at once with the reason.
TEST_F(OvlFitCli, ReadOnlyParameterFile) {
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n");
  const std::string cfgPath = file("c.cfg", CCfg(1, 1, 0).str());
  ASSERT_EQ(::chmod(cfgPath.c_str(), 0444), 0);
  vadtest::RunResult r = runUnprivileged({cfgPath, list, Dir.file("new.cfg")});
  if (r.status == kNoUnprivilegedRun) GTEST_SKIP() << "no way to run as another user";
  EXPECT_EQ(r.status, 0) << r.err;
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  collect(CCfg(1, 1, 0).str(), p);
  expectMixture(det->getMixSp(0), of("spk0"), "speech");

  for (const char* key : {"VadDet.Update.Write", "LineNorm.UpdateWrite", "GainCtrl.UpdateWrite"}) {
    SCOPED_TRACE(key);
    CCfg cfg(1, 1, 0);
    cfg.set(key, "Yes");
    const std::string path = Dir.file("wb.cfg");
    ::chmod(path.c_str(), 0644);
    vadtest::writeFile(path, cfg.str());
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    r = runUnprivileged({path, list, Dir.file("wb.new")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, std::string(kErr) + " 72, can't open channel-file for writing back (" + key + " = Yes); " + path +
                         ": Permission denied\n");
    EXPECT_FALSE(vadtest::fileExists(Dir.file("wb.new")));
    EXPECT_EQ(vadtest::readFile(path), cfg.str());
  }
}

}  // namespace

// The new file named as a file the run reads (a listed one included) is
// refused before it is created and before any training; the file it names
// keeps its bytes.
TEST_F(OvlFitCli, NewFileNamedAsAnInputIsRefused) {
  const std::string cfgText = CCfg(1, 1, 0).str();
  const std::string cfgPath = file("c.cfg", cfgText);
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n");
  ASSERT_EQ(::mkdir(Dir.file("sub").c_str(), 0755), 0);
  struct {
    std::string out, other;
  } cases[] = {{cfgPath, cfgPath}, {Dir.file("sub/../l"), list}, {Dir.file("./p.nist"), p.Sig}, {p.Lab, p.Lab}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string sig = vadtest::readFile(p.Sig), lab = vadtest::readFile(p.Lab);
    vadtest::RunResult r = run({cfgPath, list, c.out});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string(kErr) + "227, two files would be one: '" + c.out + "' and '" + c.other + "'\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(vadtest::readFile(cfgPath), cfgText);
    EXPECT_EQ(vadtest::readFile(list), p.Sig + " " + p.Lab + "\n");
    EXPECT_EQ(vadtest::readFile(p.Sig), sig);
    EXPECT_EQ(vadtest::readFile(p.Lab), lab);
  }
  // a directory is no list, not an empty one
  vadtest::RunResult r = run({cfgPath, Dir.path(), Dir.file("n")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kErr) + " 74, can't open catalog-file: " + Dir.path() + "\n");
  EXPECT_FALSE(vadtest::fileExists(Dir.file("n")));
}

// A new file that cannot be written (a full disk) fails the run with the reason.
TEST_F(OvlFitCli, NewFileOnAFullDisk) {
  const std::string cfgPath = file("c.cfg", CCfg(1, 1, 0).str());
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  vadtest::RunResult r = run({cfgPath, file("l", p.Sig + " " + p.Lab + "\n"), "/dev/full"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(std::string(kErr) + "229, can't write result file; /dev/full: No space left on device\n"),
            std::string::npos)
      << r.err;
}

namespace {

// A label file whose first label begins before frame 0, in the Zar and the XML
// form: -5 .. 9 spk0, 10 .. 29 sil0, 30 .. 40 spk0 (0.1 s x 100 and 0.3 s x
// 100 are 10 and 30 exactly; -0.05 s x 100 is -5). The loop uses frames 0 to
// 39 (the last label's end, 40, is not used): 0 .. 9 and 30 .. 39 as speech,
// 10 .. 29 as silence.
TEST_F(OvlFitCli, LabelsBeforeFrameZeroTrainFromFrameZero) {
  struct {
    const char* Mode;
    std::string Text;
  } cases[] = {
      {"FrameWise", "??? -5 9 spk0;\n??? 10 29 sil0;\n??? 30 40 spk0;\n"},
      {"XML",
       "<Turn startTime=\"-0.05\" endTime=\"0.4\">\n<Sync time=\"-0.05\"/>\nspk0\n<Sync time=\"0.1\"/>\nsil0\n"
       "<Sync time=\"0.3\"/>\nspk0\n</Turn>\n"},
  };
  const std::string sig = writeSignal(Dir, "n.nist", 200, 61);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    CCfg cfg(1, 1, 0);
    cfg.set("Tools.Label.InputMode", c.Mode).set("Tools.Ctrl.Output", "Yes");
    const std::string lab = file("n.lab", c.Text);
    vadtest::RunResult r = run({file("c.cfg", cfg.str()), file("l", sig + " " + lab + "\n"), Dir.file("new.cfg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.err, ": SPEECH (Label 0: spk0)\n"), 20u);
    EXPECT_EQ(Count(r.err, ": NONSPEECH (Label 0: sil0)\n"), 20u);
    EXPECT_NE(r.err.find("\n0.000: SPEECH (Label 0: spk0)\n"), std::string::npos);
    EXPECT_NE(r.err.find("\n0.390: SPEECH (Label 0: spk0)\n"), std::string::npos);
    EXPECT_EQ(r.err.find("0.400: "), std::string::npos);
    const tRecords recs = rawRecords(Dir, cfg.str(), sig);
    std::vector<const std::vector<float>*> sp, si;
    for (size_t n = 0; n < 40; n++) (n >= 10 && n < 30 ? si : sp).push_back(&recs[n]);
    CReadBack det(Dir.file("new.cfg"));
    ASSERT_TRUE(det);
    expectMixture(det->getMixSp(0), moments(sp), "speech");
    expectMixture(det->getMixSi(0), moments(si), "silence");
  }
  // Labels that end before frame 0 leave no frame to train; the file is read.
  CCfg cfg(1, 1, 0);
  const std::string lab = file("early.lab", "??? -20 -6 sil0;\n??? -5 -2 spk0;\n");
  vadtest::RunResult r = run({file("c.cfg", cfg.str()), file("l", sig + " " + lab + "\n"), Dir.file("new.cfg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  CReadBack det(Dir.file("new.cfg"));
  ASSERT_TRUE(det);
  expectVector(det->getMixSp(0), 1.0f, 100.0f, "speech untouched");
  expectVector(det->getMixSi(0), 2.0f, 100.0f, "silence untouched");
}

// SIGHUP while the second pair's label file is opened (a pipe nobody writes, so
// the run stops there for good): the earlier new file and every other file
// stay as they were.
TEST_F(OvlFitCli, ASignalDuringTrainingLeavesTheFolderAsItWas) {
  CCfg cfg(1, 1, 0);
  cfg.set("Tools.Ctrl.Output", "Yes");
  const std::string cfgPath = file("c.cfg", cfg.str());
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string blocked = Dir.file("blocked.lab");
  ASSERT_EQ(0, ::mkfifo(blocked.c_str(), 0644));
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n" + p.Sig + " " + blocked + "\n");
  file("new.cfg", "earlier new file\n");
  const auto before = vadtest::folderImage(Dir.path());
  vadtest::RunControl ctl;
  ctl.SignalAfter = "Loop until eof in Wav-file or endframe (";  // the first pair trains
  ctl.Signal = SIGHUP;
  const vadtest::ControlledRun r =
      vadtest::runControlled(vadtest::binPath("ovlfit"), {cfgPath, list, Dir.file("new.cfg")}, "", ctl);
  ASSERT_TRUE(r.signalled) << r.err;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGHUP);
  ASSERT_EQ(r.err.back(), '\n');
  EXPECT_EQ(vadtest::lastLine(r.err), vadtest::interruptLine("SIGHUP"));
  EXPECT_EQ(r.err.find("interrupted"), r.err.rfind("interrupted"));
  EXPECT_EQ(vadtest::changedEntries(before, Dir.path()), std::vector<std::string>());
}

// The new file fails part way (files may grow to 1 KiB only): the earlier file
// of its name keeps its bytes and no other file is left.
TEST_F(OvlFitCli, ANewFileCutShortLeavesTheEarlierOne) {
  const std::string cfgPath = file("c.cfg", CCfg(1, 1, 0).str());
  sPair p = pair("p", 200, 81, {{0, 99, "sil0"}, {100, 199, "spk0"}});
  const std::string list = file("l", p.Sig + " " + p.Lab + "\n");
  const std::string out = file("new.cfg", "earlier new file\n");
  const auto before = vadtest::folderImage(Dir.path());
  vadtest::RunControl ctl;
  ctl.FileSizeLimit = 1024;
  const vadtest::ControlledRun r = vadtest::runControlled(vadtest::binPath("ovlfit"), {cfgPath, list, out}, "", ctl);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err),
            std::string(kErr) + "229, can't write result file; " + out + ": File too large");
  EXPECT_EQ(vadtest::changedEntries(before, Dir.path()), std::vector<std::string>());
}

}  // namespace
