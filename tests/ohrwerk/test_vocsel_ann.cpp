// The posterior-file detector: settings, header checks, frame-by-frame decisions,
// the undecided limit and the end of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "paramfile.h"
#include "pfile.h"
#include "testsupport.h"
#include "vocsel.h"

using vadtest::Bytes;
using vadtest::openDescriptors;
using vadtest::TempDir;

namespace {

const double kFramePeriod = 160.0 / 16000.0;

using Settings = vadtest::AnnSettings;

// Owns the parameter file stream for the detector's lifetime.
struct Detector {
  FILE* Par = nullptr;
  CSpeechNonSpeechANN* Det = nullptr;
  Detector(const TempDir& dir, const Settings& s, const std::string& name = "det.par") {
    Par = std::fopen(vadtest::writeAnnSettings(dir, name, s).c_str(), "r+");
    Det = new CSpeechNonSpeechANN(kFramePeriod, Par);
  }
  ~Detector() {
    delete Det;
    if (Par) std::fclose(Par);
  }
  CSpeechNonSpeechANN* operator->() { return Det; }
};

// Posterior rows from a string: 's' speech (0.01, 0.99), 'p' silence (0.99, 0.01),
// 'e' equal (0.5, 0.5), 'z' both 0.
void rowsFromPattern(const std::string& pattern, std::vector<float>* si, std::vector<float>* sp) {
  for (char c : pattern) {
    float a = 0.5f, b = 0.5f;
    if (c == 's') a = 0.01f, b = 0.99f;
    if (c == 'p') a = 0.99f, b = 0.01f;
    if (c == 'z') a = 0.0f, b = 0.0f;
    si->push_back(a);
    sp->push_back(b);
  }
}

std::string writePosteriors(const TempDir& dir, const std::string& name, const std::string& pattern) {
  std::vector<float> si, sp;
  rowsFromPattern(pattern, &si, &sp);
  std::string path = dir.file(name);
  EXPECT_EQ(pfileWritePosteriors(path.c_str(), si.data(), sp.data(), long(si.size())), 0);
  return path;
}

// A posterior file with a given header text and rows (frame number, si, sp),
// all of sentence 7.
using Row = vadtest::PosteriorRow;
std::string writeRaw(const TempDir& dir, const std::string& name, const std::string& text,
                     const std::vector<Row>& rows) {
  return vadtest::writePosteriorRows(dir, name, text, rows, 7);
}

std::string flagsOf(CSpeechNonSpeechANN* d, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    ESpeechFlag f = d->detect();
    out += f == INVALID ? "I" : speechFlagName(f);
  }
  return out;
}

const char* const kStart = "CSpeechNonSpeechANN::start: ";

}  // namespace

TEST(PosteriorDetector, SettingsAndGraphSizes) {
  static_assert(!std::is_copy_constructible<CSpeechNonSpeechANN>::value, "states point into it");
  static_assert(!std::is_copy_assignable<CSpeechNonSpeechANN>::value, "states point into it");
  TempDir dir;
  std::string err = vadtest::captureStderr([&] {
    Detector d(dir, Settings());
    EXPECT_EQ(d->getSiToSp(), 20);
    EXPECT_EQ(d->getSpToSi(), 20);
    EXPECT_EQ(d->getSpToSp(), 20);
    EXPECT_EQ(d->getSiToSi(), 20);
    EXPECT_EQ(d->getTotalStates(), 82);
    // Before any start: nothing to read.
    EXPECT_EQ(d->detect(), INVALID);
    EXPECT_EQ(d->Read(), -1);
    EXPECT_EQ(d->getFrameCount(), 0);
    EXPECT_EQ(d->getNumFrames(), 0);
  });
  EXPECT_EQ(err, "");  // the constructor prints nothing

  Settings s;
  s.minSp = 0.03f;  // 2 frames (the float is slightly below 0.03)
  s.minSi = 0.05f;  // 5 frames
  s.thresSp = 0.7f;
  s.priorSi = 0.25f;
  Detector d(dir, s);
  EXPECT_EQ(d->getSiToSp(), 2);
  EXPECT_EQ(d->getSpToSi(), 5);
  EXPECT_EQ(d->getSpToSp(), 2);
  EXPECT_EQ(d->getSiToSi(), 2);
  EXPECT_EQ(d->getTotalStates(), 2 + 5 + 4 + 2);
  EXPECT_EQ(d->ThresSp.Par, 0.7f);
  EXPECT_EQ(d->PriorSi.Par, 0.25f);
}

// Crisp runs with both minimum times 0.03 s, so nSp = nSi = m = 2. With per-frame
// scores hi = ln(2 * 0.99) for the frame's class and lo = ln(2 * 0.01) for the
// other (difference d = 4.6):
// - the first frame after start leaves SiMain best (it starts at 1.0): P;
// - in a silence run SiMain stays at 0, d(1) at -d, d(2) at -2d, SpMain at -3d;
// - the first speech frame makes d(1) best (0 + hi against SpMain's -2d + hi),
//   the second d(2); the third reaches SpMain: U, U, then S. Silence after speech
//   mirrors it through c(1), c(2): U, U, then P;
// - a one-frame speech blip in silence makes d(1) best (U), then the return chain
//   s(2) (whose predecessor is d(1)) is best in the next silence frame (U), and
//   SiMain wins again on the frame after: P.
TEST(PosteriorDetector, CrispRunsFollowTheMinimumDurations) {
  TempDir dir;
  Settings s;
  s.minSp = s.minSi = 0.03f;
  Detector d(dir, s);
  std::string path = writePosteriors(dir, "a.apost",
                                     "ppppp"    // 0-4
                                     "ssssss"   // 5-10
                                     "ppppp"    // 11-15
                                     "s"        // 16
                                     "ppp");    // 17-19
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::vector<std::string> want = {"P", "P", "P", "P", "P", "U", "U", "S", "S", "S", "S",
                                   "U", "U", "P", "P", "P", "U", "U", "P", "P"};
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_STREQ(speechFlagName(d->detect()), want[i].c_str()) << "frame " << i;
  EXPECT_EQ(d->detect(), INVALID);
  EXPECT_EQ(d->getFrameCount(), 20);

  // A second start on the same object starts over in silence.
  ASSERT_EQ(d->start(path.c_str()), 1);
  EXPECT_EQ(flagsOf(d.Det, 6), "PPPPPU");
}

TEST(PosteriorDetector, ScoresAreLogPosteriorOverPrior) {
  TempDir dir;
  Settings s;
  s.priorSp = 0.25f;
  Detector d(dir, s);
  std::string path = writeRaw(dir, "r.apost", pfileHeaderText(2, 2, 0, "2dff"),
                              {{0, 0.2f, 0.8f}, {1, 0.6f, 0.0f}});
  ASSERT_EQ(d->start(path.c_str()), 1);
  d->detect();
  EXPECT_EQ(d->getApostSi(), 0.2f);
  EXPECT_EQ(d->getApostSp(), 0.8f);
  // Quotient in float, logarithm in double, stored as float.
  EXPECT_EQ(d->getLogSp(), float(std::log(double(0.8f / 0.25f))));
  EXPECT_EQ(d->getLogSi(), float(std::log(double(0.2f / 0.5f))));
  d->detect();
  EXPECT_EQ(d->getLogSp(), -INFINITY);
}

// With equal posteriors both class scores are 0. After 30 speech frames (default
// sizes: 20 undecided frames through d(1)..d(20), then S from frame 20) the
// equal frames from frame 30 keep SpMain at 0 while c(1)..c(20) carry 0 to
// SiMain, which reaches 0 at frame 50. From there the two main states tie, slot 0
// (SpMain) wins, the weight is exactly 0.5, not above the threshold: U. The 191st
// undecided frame of that run (frame 240) and every 191st after it (frame 431)
// take the last decision, S.
TEST(PosteriorDetector, UndecidedLimitReleasesThe191stFrame) {
  TempDir dir;
  Detector d(dir, Settings());
  std::string pattern = std::string(30, 's') + std::string(430, 'e');
  std::string path = writePosteriors(dir, "u.apost", pattern);
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string got = flagsOf(d.Det, 461);
  std::string want = std::string(20, 'U') + std::string(30, 'S') + std::string(190, 'U') + "S" +
                     std::string(190, 'U') + "S" + std::string(28, 'U') + "I";
  ASSERT_EQ(want.size(), 461u);
  EXPECT_EQ(got, want);

  // Nothing decided since start: the release takes P. Thresholds above 1 leave
  // every frame undecided.
  Settings never;
  never.thresSp = never.thresSi = 2.0f;
  Detector n(dir, never, "never.par");
  ASSERT_EQ(n->start(path.c_str()), 1);
  std::string all = flagsOf(n.Det, 383);
  EXPECT_EQ(all, std::string(190, 'U') + "P" + std::string(190, 'U') + "P" + "U");
}

TEST(PosteriorDetector, InvalidExactlyAfterTheAnnouncedRows) {
  TempDir dir;
  Detector d(dir, Settings());
  // Five rows in the file, three announced: the rest is never read.
  std::vector<Row> rows = {{0, .9f, .1f}, {1, .9f, .1f}, {2, .9f, .1f}, {3, .9f, .1f}, {4, .9f, .1f}};
  std::string path = writeRaw(dir, "l.apost", pfileHeaderText(3, 2, 0, "2dff"), rows);
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(flagsOf(d.Det, 6), "PPPIII"); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(d->getRowCount(), 3);
  EXPECT_EQ(d->Read(), -1);

  // A negative number of frames is accepted; the first detect is INVALID.
  path = writeRaw(dir, "n.apost", pfileHeaderText(-4, 2, 0, "2dff"), rows);
  ASSERT_EQ(d->start(path.c_str()), 1);
  EXPECT_EQ(d->detect(), INVALID);
}

TEST(PosteriorDetector, FileShorterThanItsHeader) {
  TempDir dir;
  Detector d(dir, Settings());
  std::string text = pfileHeaderText(5, 2, 0, "2dff");
  Bytes b;
  b.str(text).padTo(32768);
  for (int i = 0; i < 3; ++i) b.be32(0).be32(uint32_t(i)).beFloat(0.9f).beFloat(0.1f);
  b.be32(0).be32(3);  // the fourth row is cut after its frame number
  std::string path = dir.file("short.apost");
  vadtest::writeFile(path, b.data());
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string got;
  std::string err = vadtest::captureStderr([&] { got = flagsOf(d.Det, 8); });
  EXPECT_EQ(got, "PPPIIIII");
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: file '" + path + "' ends after 3 of 5 announced frames\n");
}

TEST(PosteriorDetector, FrameNumberMismatch) {
  TempDir dir;
  Detector d(dir, Settings());
  // Sentence numbers are not checked; the third row carries 5 instead of 2.
  std::vector<Row> rows = {{0, .9f, .1f}, {1, .8f, .2f}, {5, .1f, .9f}, {3, .1f, .9f}, {4, .1f, .9f}};
  std::string path = writeRaw(dir, "m.apost", pfileHeaderText(5, 2, 0, "2dff"), rows);
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string flags;
  std::string err = vadtest::captureStderr([&] { flags = flagsOf(d.Det, 6); });
  // The expected number stays at 2, each row is consumed whole, so the following
  // rows mismatch as well; the frames keep the posteriors of frame 1. After the
  // five announced rows the detector answers INVALID.
  EXPECT_EQ(err,
            "CSpeechNonSpeechANN::Read: 2-th frame expected, but 5-th frame read\n"
            "CSpeechNonSpeechANN::Read: 2-th frame expected, but 3-th frame read\n"
            "CSpeechNonSpeechANN::Read: 2-th frame expected, but 4-th frame read\n");
  EXPECT_EQ(flags, "PPPPPI");
  EXPECT_EQ(d->getApostSi(), 0.8f);
  EXPECT_EQ(d->getApostSp(), 0.2f);
  EXPECT_EQ(d->getFrameCount(), 2);
  EXPECT_EQ(d->getRowCount(), 5);

  // A first row that mismatches is decided on posteriors of 0.5 each (scores 0).
  path = writeRaw(dir, "m0.apost", pfileHeaderText(2, 2, 0, "2dff"), {{1, .9f, .1f}, {1, .9f, .1f}});
  ASSERT_EQ(d->start(path.c_str()), 1);
  err = vadtest::captureStderr([&] { d->detect(); });
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: 0-th frame expected, but 1-th frame read\n");
  EXPECT_EQ(d->getLogSp(), 0.0f);
  EXPECT_EQ(d->getLogSi(), 0.0f);
}

// Oracle: the same rows moved into 0 .. 1 by hand, as a stored 0 or 1 is taken:
// every frame gets the same decision and scores, and nothing is printed.
TEST(PosteriorDetector, ValuesWithinTheSlackOfTheRangeAreTakenAsTheBound) {
  TempDir dir;
  const float above = std::nextafter(1.0f, 2.0f);  // 1.00000012, one ulp above 1
  struct Pair {
    float si, sp;          // as a classifier stored them
    float wantSi, wantSp;  // taken as
  } pairs[] = {
      {-1e-7f, above, 0.0f, 1.0f},
      {0.0f, 1.0f, 0.0f, 1.0f},
      {1.0f, 0.0f, 1.0f, 0.0f},
      {0.5f, 0.5f, 0.5f, 0.5f},
      {above, -1e-7f, 1.0f, 0.0f},
      {1.0f + kPosteriorSlack, -kPosteriorSlack, 1.0f, 0.0f},  // the ends of the slack
      {1e-8f, std::nextafter(above, 2.0f), 1e-8f, 1.0f},
      {-std::nextafter(0.0f, 1.0f), 0.99999994f, 0.0f, 0.99999994f},
  };
  // Runs of 30 frames of each pair, in an order that also switches the class.
  std::vector<Row> stored, clamped;
  const int order[] = {3, 0, 2, 1, 4, 5, 3, 6, 7, 2, 0, 3, 1};
  for (int k : order)
    for (int i = 0; i < 30; ++i) {
      const int32_t f = int32_t(stored.size());
      stored.push_back({f, pairs[k].si, pairs[k].sp});
      clamped.push_back({f, pairs[k].wantSi, pairs[k].wantSp});
    }
  const std::string text = pfileHeaderText(long(stored.size()), 2, 0, "2dff");
  const std::string a = writeRaw(dir, "stored.apost", text, stored);
  const std::string b = writeRaw(dir, "clamped.apost", text, clamped);
  Detector d(dir, Settings(), "d.par"), ref(dir, Settings(), "ref.par");
  ASSERT_EQ(d->start(a.c_str()), 1);
  ASSERT_EQ(ref->start(b.c_str()), 1);
  std::string flags;
  const std::string err = vadtest::captureStderr([&] {
    for (size_t f = 0; f < stored.size(); ++f) {
      const ESpeechFlag got = d->detect(), want = ref->detect();
      EXPECT_EQ(got, want) << f;
      EXPECT_EQ(d->getApostSi(), clamped[f].si) << f;
      EXPECT_EQ(d->getApostSp(), clamped[f].sp) << f;
      EXPECT_EQ(d->getLogSi(), ref->getLogSi()) << f;
      EXPECT_EQ(d->getLogSp(), ref->getLogSp()) << f;
      flags += speechFlagName(got);
    }
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(d->getFrameCount(), long(stored.size()));
  // A posterior taken as 0 scores minus infinity; the runs decide both classes.
  EXPECT_NE(flags.find('S'), std::string::npos) << flags;
  EXPECT_NE(flags.find('P'), std::string::npos) << flags;
}

TEST(PosteriorDetector, PosteriorsThatAreNoProbabilitiesAreRefused) {
  TempDir dir;
  Detector d(dir, Settings());
  // Rows 1 on hold NaN, infinities and values outside the slack; each is
  // refused with its line and the frame keeps the posteriors of frame 0. The
  // frame numbers stay in step: the last row is taken.
  const float nan = std::nanf("");
  const float below = std::nextafter(-kPosteriorSlack, -1.0f);
  const float beyond = std::nextafter(1.0f + kPosteriorSlack, 2.0f);
  std::vector<Row> rows = {{0, .9f, .1f},    {1, nan, .5f},    {2, .5f, INFINITY}, {3, -INFINITY, .5f},
                           {4, -.5f, .5f},   {5, .5f, 1.5f},   {6, below, 1.0f},   {7, beyond, 0.0f},
                           {8, 1.0f, below}, {9, -1e-7f, nan}, {10, .2f, .8f}};
  std::string path = writeRaw(dir, "p.apost", pfileHeaderText(long(rows.size()), 2, 0, "2dff"), rows);
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string err = vadtest::captureStderr([&] {
    for (size_t k = 0; k + 1 < rows.size(); ++k) d->detect();
  });
  // The values as stored, each in the fewest digits that read back as the same
  // float: the float below -1e-5f (-1.00000007e-05) and the one above 1 + 1e-5f
  // (1.00001013) keep enough digits to show they are beyond the slack.
  EXPECT_EQ(err,
            "CSpeechNonSpeechANN::Read: 1-th frame: posteriors nan and 0.5 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 2-th frame: posteriors 0.5 and inf are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 3-th frame: posteriors -inf and 0.5 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 4-th frame: posteriors -0.5 and 0.5 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 5-th frame: posteriors 0.5 and 1.5 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 6-th frame: posteriors -1.0000001e-05 and 1 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 7-th frame: posteriors 1.0000101 and 0 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 8-th frame: posteriors 1 and -1.0000001e-05 are no probabilities\n"
            "CSpeechNonSpeechANN::Read: 9-th frame: posteriors -1e-07 and nan are no probabilities\n");
  EXPECT_EQ(d->getApostSi(), .9f);
  EXPECT_EQ(d->getApostSp(), .1f);
  err = vadtest::captureStderr([&] { d->detect(); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(d->getApostSi(), .2f);
  EXPECT_EQ(d->getFrameCount(), long(rows.size()));
}

// The rule itself at the ends of the slack.
TEST(PosteriorDetector, TakePosteriorMovesOnlyValuesWithinTheSlack) {
  const float nan = std::nanf("");
  struct Case {
    float in;
    bool taken;
    float out;  // *p afterwards
  } cases[] = {
      {0.0f, true, 0.0f},
      {1.0f, true, 1.0f},
      {0.25f, true, 0.25f},
      {-1e-7f, true, 0.0f},
      {-kPosteriorSlack, true, 0.0f},
      {std::nextafter(1.0f, 2.0f), true, 1.0f},
      {1.0f + kPosteriorSlack, true, 1.0f},
      {std::nextafter(-kPosteriorSlack, -1.0f), false, std::nextafter(-kPosteriorSlack, -1.0f)},
      {std::nextafter(1.0f + kPosteriorSlack, 2.0f), false, std::nextafter(1.0f + kPosteriorSlack, 2.0f)},
      {-0.5f, false, -0.5f},
      {1.5f, false, 1.5f},
      {INFINITY, false, INFINITY},
      {-INFINITY, false, -INFINITY},
  };
  for (const Case& c : cases) {
    float p = c.in;
    EXPECT_EQ(takePosterior(&p), c.taken) << c.in;
    EXPECT_EQ(p, c.out) << c.in;
  }
  float p = nan;
  EXPECT_FALSE(takePosterior(&p));
  EXPECT_TRUE(std::isnan(p));
}

TEST(PosteriorDetector, NotesTakeEveryLineOfTheirStep) {
  TempDir dir;
  Detector d(dir, Settings());
  // A row out of step, a refused row, then the file ends before its third row.
  std::string text = pfileHeaderText(4, 2, 0, "2dff");
  Bytes b;
  b.str(text).padTo(32768);
  b.be32(0).be32(9).beFloat(.9f).beFloat(.1f);
  b.be32(0).be32(0).beFloat(-1.0f).beFloat(.5f);
  b.be32(0);  // cut inside the third row
  std::string path = dir.file("all.apost");
  vadtest::writeFile(path, b.data());
  // One line per step; the step after the cut reads nothing and says nothing.
  const std::vector<std::string> lines = {
      "CSpeechNonSpeechANN::Read: 0-th frame expected, but 9-th frame read\n",
      "CSpeechNonSpeechANN::Read: 0-th frame: posteriors -1 and 0.5 are no probabilities\n",
      "CSpeechNonSpeechANN::Read: file '" + path + "' ends after 2 of 4 announced frames\n", ""};
  ASSERT_EQ(d->start(path.c_str()), 1);
  std::string flags;
  std::vector<std::string> notes(lines.size());
  std::string err = vadtest::captureStderr([&] {
    for (std::string& n : notes) {
      n = "kept ";  // notes are appended, never replaced
      const ESpeechFlag f = d->detect(n);
      flags += f == INVALID ? "I" : speechFlagName(f);
    }
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(flags.substr(2), "II");
  for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(notes[k], "kept " + lines[k]) << "step " << k;

  // Without notes the same lines reach standard error.
  ASSERT_EQ(d->start(path.c_str()), 1);
  err = vadtest::captureStderr([&] { flagsOf(d.Det, 4); });
  EXPECT_EQ(err, lines[0] + lines[1] + lines[2]);
}

TEST(PosteriorDetector, BothPosteriorsZeroStayUndecidedUntilStart) {
  TempDir dir;
  Settings s;
  s.minSp = s.minSi = 0.03f;
  Detector d(dir, s);
  std::string path = writePosteriors(dir, "z.apost", "pppzpppppsssss");
  ASSERT_EQ(d->start(path.c_str()), 1);
  EXPECT_EQ(flagsOf(d.Det, 15), "PPPUUUUUUUUUUUI");
  for (int i = 0; i < d->getTotalStates(); ++i)
    EXPECT_EQ(d->getGraph().state(i)->getAlpha(), -INFINITY) << "slot " << i;
  ASSERT_EQ(d->start(path.c_str()), 1);
  EXPECT_EQ(flagsOf(d.Det, 3), "PPP");
}

// Header checks in order, each with its line byte for byte, and -1. The posterior
// header's lines are dropped one at a time: the next line then sits in the slot
// and lacks the key.
TEST(PosteriorDetector, HeaderRejections) {
  TempDir dir;
  Detector d(dir, Settings());
  const std::string good = pfileHeaderText(4, 2, 0, "2dff");
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < good.size();) {
    size_t end = good.find('\n', pos) + 1;
    lines.push_back(good.substr(pos, end - pos));
    pos = end;
  }
  ASSERT_EQ(lines.size(), 9u);
  const char* const dropMessage[9] = {
      nullptr,  // line 1: the wrong-format line quotes what was read instead
      "Sorry, could not find number of sentences!\n",
      "Sorry, could not find number of frames!\n",
      "Sorry, could not find number first feature column!\n",
      "Sorry, could not find number of features!\n",
      "Sorry, could not find first label column!\n",
      "Sorry, could not find number of labels!\n",
      "Sorry, could not find format!\n",
      "Sorry, could not find data entries!\n",
  };
  std::vector<Row> rows = {{0, .9f, .1f}, {1, .9f, .1f}, {2, .9f, .1f}, {3, .9f, .1f}};
  struct Case {
    std::string name, text, message;
  };
  std::vector<Case> cases;
  for (int drop = 0; drop < 9; ++drop) {
    std::string text;
    for (int i = 0; i < 9; ++i)
      if (i != drop) text += lines[size_t(i)];
    std::string msg = drop == 0 ? std::string(kStart) + "Sorry, wrong header format '" + lines[1] + "' found!"
                                : std::string(kStart) + dropMessage[drop];
    cases.push_back({"drop line " + std::to_string(drop + 1), text, msg});
  }
  cases.push_back({"0 frames", pfileHeaderText(0, 2, 0, "2dff"),
                   std::string(kStart) + "File should contain data for at least one frame\n"});
  cases.push_back({"3 features", pfileHeaderText(4, 3, 0, "2dfff"),
                   std::string(kStart) +
                       "File should contain two 'features' (prob for 'sil' and prob for 'speech')\n"});
  cases.push_back({"labels", pfileHeaderText(4, 2, 1, "2dffd"),
                   std::string(kStart) + "File should contain no labels, but 1 found\n"});
  std::string noValue = good;
  noValue.replace(noValue.find("-num_frames 4"), 13, "-num_frames");
  cases.push_back({"frames without value", noValue,
                   std::string(kStart) + "Sorry, could not read number of frames!\n"});
  std::string badFeat = good;
  badFeat.replace(badFeat.find("-num_features 2"), 15, "-num_features two");
  cases.push_back({"features not a number", badFeat,
                   std::string(kStart) + "Sorry, could not read number of features!\n"});
  // Text around the first key is allowed.
  std::string framed = "xx " + good;
  cases.push_back({"framed key", framed, ""});
  cases.push_back({"empty file", "", std::string(kStart) + "Sorry, wrong header format '' found!\n"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = writeRaw(dir, "h.apost", c.text, rows);
    if (c.name == "empty file") vadtest::writeFile(path, "");
    int rc = 0;
    std::string err = vadtest::captureStderr([&] { rc = d->start(path.c_str()); });
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(rc, c.message.empty() ? 1 : -1);
    if (rc == -1) {
      // Nothing is read after a failed start.
      EXPECT_EQ(d->getFrameCount(), 0);
      EXPECT_EQ(d->getNumFrames(), 0);
      EXPECT_EQ(d->detect(), INVALID);
    }
  }

  int rc = 0;
  std::string missing = dir.file("none.apost");
  std::string err = vadtest::captureStderr([&] { rc = d->start(missing.c_str()); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, std::string(kStart) + "Can't open file '" + missing + "'\n");
}

TEST(PosteriorDetector, StreamClosedBeforeRestartAndOnDestruction) {
  TempDir dir;
  std::string path = writePosteriors(dir, "c.apost", "ppss");
  std::string bad = writeRaw(dir, "b.apost", pfileHeaderText(0, 2, 0, "2dff"), {});
  const int before = openDescriptors();
  ASSERT_GT(before, 0);
  {
    Detector d(dir, Settings());
    const int withPar = openDescriptors();
    ASSERT_EQ(d->start(path.c_str()), 1);
    EXPECT_EQ(openDescriptors(), withPar + 1);
    ASSERT_EQ(d->start(path.c_str()), 1);
    EXPECT_EQ(openDescriptors(), withPar + 1);
    vadtest::captureStderr([&] { EXPECT_EQ(d->start(bad.c_str()), -1); });
    EXPECT_EQ(openDescriptors(), withPar);
    ASSERT_EQ(d->start(path.c_str()), 1);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// vadscan runs two detectors from different parameter files on one posterior file.
TEST(PosteriorDetector, TwoDetectorsOnOneFileAreIndependent) {
  TempDir dir;
  Settings a, b;
  a.minSp = a.minSi = 0.03f;
  b.minSp = 0.05f;
  b.minSi = 0.04f;
  std::string path = writePosteriors(dir, "t.apost", "pppppssssssspppppppsspppssssssssp");
  const int n = 35;
  std::string aloneA, aloneB;
  {
    Detector da(dir, a, "a.par");
    ASSERT_EQ(da->start(path.c_str()), 1);
    aloneA = flagsOf(da.Det, n);
  }
  {
    Detector db(dir, b, "b.par");
    ASSERT_EQ(db->start(path.c_str()), 1);
    aloneB = flagsOf(db.Det, n);
  }
  EXPECT_NE(aloneA, aloneB);
  Detector da(dir, a, "a.par"), db(dir, b, "b.par");
  ASSERT_EQ(da->start(path.c_str()), 1);
  ASSERT_EQ(db->start(path.c_str()), 1);
  std::string gotA, gotB;
  for (int i = 0; i < n; ++i) {
    gotA += flagsOf(da.Det, 1);
    if (i % 2 == 1) gotB += flagsOf(db.Det, 2);
  }
  gotB += flagsOf(db.Det, n - int(gotB.size()));
  EXPECT_EQ(gotA, aloneA);
  EXPECT_EQ(gotB, aloneB);
}
