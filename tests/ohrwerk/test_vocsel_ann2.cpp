// The two-file posterior detector: its size report, the decision by the winning
// state against the one-file form, the mixed scores, the end of the shorter file,
// the undecided limit, frame-number checks, restarts and header failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "paramfile.h"
#include "pfile.h"
#include "seeded_noise.h"
#include "testsupport.h"
#include "vocsel.h"
#include "vocsel_ann2.h"

using vadtest::openDescriptors;
using vadtest::TempDir;

namespace {

const double kFramePeriod = 0.01;

using Settings = vadtest::AnnSettings;

// Owns the parameter stream for the detector's lifetime; T is either form.
template <class T>
struct Owned {
  FILE* Par = nullptr;
  T* Det = nullptr;
  std::string Err;  // what the constructor wrote
  Owned(const TempDir& dir, const Settings& s, const std::string& name) {
    Par = std::fopen(vadtest::writeAnnSettings(dir, name, s).c_str(), "r");
    Err = vadtest::captureStderr([&] { Det = new T(kFramePeriod, Par); });
  }
  ~Owned() {
    delete Det;
    if (Par) std::fclose(Par);
  }
  T* operator->() { return Det; }
};
using Two = Owned<ann2::CSpeechNonSpeechANN>;
using One = Owned<CSpeechNonSpeechANN>;

struct Post {
  std::vector<float> Si, Sp;
  size_t size() const { return Si.size(); }
};

// 's' speech (0.01, 0.99), 'p' silence (0.99, 0.01), 'e' equal (0.5, 0.5).
Post fromPattern(const std::string& pattern) {
  Post p;
  for (char c : pattern) {
    p.Si.push_back(c == 's' ? 0.01f : c == 'p' ? 0.99f : 0.5f);
    p.Sp.push_back(c == 's' ? 0.99f : c == 'p' ? 0.01f : 0.5f);
  }
  return p;
}

// Runs of 1 to 40 frames of one class with seeded posteriors, some close to 0.5.
Post randomRuns(size_t n, uint32_t seed) {
  Post p;
  vadtest::appendPosteriorRuns(long(n), seed, {40, 0.45f, 0.55f, 1e-3f}, &p.Si, &p.Sp);
  return p;
}

std::string writePost(const TempDir& dir, const std::string& name, const Post& p) {
  std::string path = dir.file(name);
  EXPECT_EQ(pfileWritePosteriors(path.c_str(), p.Si.data(), p.Sp.data(), long(p.size())), 0);
  return path;
}

// A posterior file with a given header text and rows (frame number, si, sp),
// all of sentence 3.
using Row = vadtest::PosteriorRow;
std::string writeRaw(const TempDir& dir, const std::string& name, const std::string& text,
                     const std::vector<Row>& rows) {
  return vadtest::writePosteriorRows(dir, name, text, rows, 3);
}

char letter(ESpeechFlag f) { return f == INVALID ? 'I' : f == S ? 'S' : f == P ? 'P' : f == U ? 'U' : '?'; }

std::string flagsOf(ann2::CSpeechNonSpeechANN* d, size_t n, int check = 1) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += letter(d->detect(check));
  return out;
}

}  // namespace

TEST(TwoFilePosteriorDetector, ConstructorReportsGraphSizesAndLimit) {
  static_assert(!std::is_copy_constructible<ann2::CSpeechNonSpeechANN>::value, "states point into it");
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  EXPECT_EQ(d.Err, "SiToSp 20, SpToSi 20, SpToSp 20, SiToSi 20, Total: 82\nMaxNrUndef: 3000\n");
  EXPECT_EQ(d->getTotalStates(), 82);
  EXPECT_EQ(d->MaxNrUndef, 3000);
  // Before any start there is nothing to read.
  EXPECT_EQ(d->detect(1), INVALID);
  EXPECT_EQ(d->Read(1), -1);
  EXPECT_EQ(d->restartat(0), 1);
  EXPECT_EQ(d->detect(0), INVALID);

  Settings s;
  s.minSp = 0.03f;  // 2 frames (the float is slightly below 0.03)
  s.minSi = 0.05f;  // 5 frames
  Two e(dir, s, "e.par");
  EXPECT_EQ(e.Err, "SiToSp 2, SpToSi 5, SpToSp 2, SiToSi 2, Total: 13\nMaxNrUndef: 3000\n");
}

// Oracle: the one-file form with thresholds of -1 also decides by the winning
// main state alone (every weight passes), so on runs without 190 undecided frames
// in a row both forms agree frame by frame; thresholds change nothing here.
TEST(TwoFilePosteriorDetector, OneFileDecidesByTheWinningStateAlone) {
  TempDir dir;
  const Post post = randomRuns(3000, 7);
  const std::string path = writePost(dir, "r.apost", post);
  Settings loose;
  loose.thresSp = loose.thresSi = -1.0f;
  loose.priorSp = 0.4f;
  Settings strict = loose;
  strict.thresSp = strict.thresSi = 0.99f;
  One ref(dir, loose, "ref.par");
  Two d(dir, strict, "two.par");
  ASSERT_EQ(ref->start(path.c_str()), 1);
  ASSERT_EQ(d->start(path.c_str(), nullptr), 1);
  EXPECT_FALSE(d->hasSecondFile());
  std::string got, want;
  for (size_t i = 0; i < post.size(); ++i) {
    want += letter(ref->detect());
    got += letter(d->detect(1));
    ASSERT_EQ(d->getLogSp(), ref->getLogSp()) << "frame " << i;
    ASSERT_EQ(d->getLogSi(), ref->getLogSi()) << "frame " << i;
  }
  EXPECT_EQ(got, want);
  EXPECT_NE(got.find('S'), std::string::npos);
  EXPECT_NE(got.find('U'), std::string::npos);
  EXPECT_EQ(d->detect(1), INVALID);
}

TEST(TwoFilePosteriorDetector, TwoFilesAreMixedPerFrame) {
  TempDir dir;
  Settings s;
  s.priorSi = 0.25f;
  Two d(dir, s, "d.par");
  const std::string a = writeRaw(dir, "a.apost", pfileHeaderText(2, 2, 0, "2dff"), {{0, 0.0f, 1.0f}, {1, 0.3f, 0.7f}});
  const std::string b = writeRaw(dir, "b.apost", pfileHeaderText(2, 2, 0, "2dff"), {{0, 1.0f, 0.0f}, {1, 0.6f, 0.4f}});
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  EXPECT_TRUE(d->hasSecondFile());
  d->detect(1);
  // Speech 0.95 * 1 + 0.05 * 0 over 0.5: ln 1.9; silence 0.05 over 0.25: ln 0.2.
  EXPECT_EQ(d->getLogSp(), float(std::log(1.9)));
  EXPECT_EQ(d->getLogSi(), float(std::log((0.95 * 0.0 + 0.05 * 1.0) / 0.25)));
  d->detect(1);
  EXPECT_EQ(d->getApostSp2(), 0.4f);
  EXPECT_EQ(d->getApostSi2(), 0.6f);
  EXPECT_EQ(d->getLogSp(), float(std::log((0.95 * double(0.7f) + 0.05 * double(0.4f)) / 0.5)));
  EXPECT_EQ(d->getLogSi(), float(std::log((0.95 * double(0.3f) + 0.05 * double(0.6f)) / 0.25)));
  EXPECT_EQ(d->detect(1), INVALID);

  // The second file weighs 0.05 only: a first file of clear runs decides the
  // same against a second file that says the opposite throughout.
  const std::string pattern = std::string(40, 'p') + std::string(60, 's') + std::string(50, 'p');
  std::string flip;
  for (char c : pattern) flip += c == 's' ? 'p' : 's';
  const std::string x = writePost(dir, "x.apost", fromPattern(pattern));
  const std::string y = writePost(dir, "y.apost", fromPattern(flip));
  ASSERT_EQ(d->start(x.c_str(), nullptr), 1);
  const std::string alone = flagsOf(d.Det, pattern.size());
  ASSERT_EQ(d->start(x.c_str(), y.c_str()), 1);
  EXPECT_EQ(flagsOf(d.Det, pattern.size()), alone);
  EXPECT_EQ(alone.substr(0, 40), std::string(40, 'P'));
  EXPECT_EQ(alone.substr(80, 20), std::string(20, 'S'));
}

// The files are read in step, so the smaller announcement ends the run, whichever
// file makes it.
TEST(TwoFilePosteriorDetector, TheShorterAnnouncementEndsTheRun) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string longer = writePost(dir, "l.apost", fromPattern(std::string(10, 'p')));
  const std::string shorter = writePost(dir, "s.apost", fromPattern(std::string(6, 'p')));
  for (int order = 0; order < 2; ++order) {
    const std::string& first = order == 0 ? longer : shorter;
    const std::string& second = order == 0 ? shorter : longer;
    ASSERT_EQ(d->start(first.c_str(), second.c_str()), 1);
    EXPECT_EQ(d->getNumFrames(), 6);
    std::string err = vadtest::captureStderr([&] { EXPECT_EQ(flagsOf(d.Det, 8), "PPPPPPII"); });
    EXPECT_EQ(err, "") << "order " << order;
  }
  // A negative count is accepted; the first detect is INVALID.
  const std::string neg = writeRaw(dir, "n.apost", pfileHeaderText(-3, 2, 0, "2dff"), {{0, .9f, .1f}});
  ASSERT_EQ(d->start(neg.c_str(), nullptr), 1);
  EXPECT_EQ(d->detect(1), INVALID);
}

// With a speech minimum of 31 s (3100 frames) speech after silence walks the
// chain d(1), d(2), ... for longer than the limit, every frame undecided: the
// 3000th takes the last decision (P from the leading silence), the count starts over.
TEST(TwoFilePosteriorDetector, UndecidedLimitReleasesThe3000thFrame) {
  TempDir dir;
  Settings s;
  s.minSp = 31.0f;
  s.minSi = 0.03f;
  Two d(dir, s, "d.par");
  const std::string path = writePost(dir, "u.apost", fromPattern(std::string(3, 'p') + std::string(3050, 's')));
  ASSERT_EQ(d->start(path.c_str(), nullptr), 1);
  const std::string got = flagsOf(d.Det, 3053);
  EXPECT_EQ(got, "PPP" + std::string(2999, 'U') + "P" + std::string(50, 'U'));
}

TEST(TwoFilePosteriorDetector, FrameNumberChecks) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string text = pfileHeaderText(4, 2, 0, "2dff");
  const std::string a = writeRaw(dir, "a.apost", text, {{0, .9f, .1f}, {1, .8f, .2f}, {2, .7f, .3f}, {3, .6f, .4f}});
  // *BAD* row 1 of the second file.
  const std::string b = writeRaw(dir, "b.apost", text, {{0, .1f, .9f}, {7, .2f, .8f}, {2, .3f, .7f}, {3, .4f, .6f}});
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  EXPECT_EQ(d->Read(1), 1);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(d->Read(1), -1); });
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: ProbFp2: 1-th frame expected, but 7-th frame read\n");
  // The first file's posteriors of that row are taken, the second's are not.
  EXPECT_EQ(d->getApostSi(), .8f);
  EXPECT_EQ(d->getApostSi2(), .1f);
  EXPECT_EQ(d->getFrameCount(), 1);
  // The count does not advance: the next rows are compared with the same number,
  // and row 2 of the first file is refused whole.
  err = vadtest::captureStderr([&] { EXPECT_EQ(d->Read(1), -1); });
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: ProbFp: 1-th frame expected, but 2-th frame read\n");
  EXPECT_EQ(d->getApostSi(), .8f);
  EXPECT_EQ(d->getApostSi2(), .1f);
  EXPECT_EQ(d->getFrameCount(), 1);

  // Checking off: every row is taken, nothing is reported.
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  std::string flags;
  err = vadtest::captureStderr([&] { flags = flagsOf(d.Det, 5, 0); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(flags[4], 'I');
  EXPECT_EQ(d->getFrameCount(), 4);
  EXPECT_EQ(d->getApostSi2(), .4f);
}

// Whole runs with checking on: the frame numbers of each file's rows, what the
// detector reports and how many rows it accepts. Every row is consumed, so the
// run ends after the announced rows whatever the mismatches.
TEST(TwoFilePosteriorDetector, ResynchronisationAfterAMismatch) {
  struct Case {
    const char* what;
    std::vector<int32_t> a, b;  // b empty: one file
    std::string err;
    long accepted;
  };
  auto fp = [](const char* file, int want, int got) {
    return std::string("CSpeechNonSpeechANN::Read: ") + file + ": " + std::to_string(want) +
           "-th frame expected, but " + std::to_string(got) + "-th frame read\n";
  };
  const std::vector<Case> cases = {
      {"numbers in order", {0, 1, 2, 3, 4}, {}, "", 5},
      {"a repeated row is passed over", {0, 1, 1, 2, 3}, {}, fp("ProbFp", 2, 1), 4},
      {"repeated in both files", {0, 1, 1, 2, 3}, {0, 1, 1, 2, 3}, fp("ProbFp", 2, 1), 4},
      {"the first row mismatches", {5, 0, 1, 2, 3}, {}, fp("ProbFp", 0, 5), 4},
      {"a lost row: the rest keep mismatching", {0, 1, 3, 4, 5}, {},
       fp("ProbFp", 2, 3) + fp("ProbFp", 2, 4) + fp("ProbFp", 2, 5), 2},
      {"the second file repeats a row", {0, 1, 2, 2, 3}, {0, 1, 1, 2, 3}, fp("ProbFp2", 2, 1), 4},
  };
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string text = pfileHeaderText(5, 2, 0, "2dff");
  auto rows = [](const std::vector<int32_t>& frames) {
    std::vector<Row> r;
    for (int32_t f : frames) r.push_back({f, .9f, .1f});
    return r;
  };
  for (const Case& c : cases) {
    const std::string a = writeRaw(dir, "a.apost", text, rows(c.a));
    const std::string b = c.b.empty() ? "" : writeRaw(dir, "b.apost", text, rows(c.b));
    ASSERT_EQ(d->start(a.c_str(), c.b.empty() ? nullptr : b.c_str()), 1) << c.what;
    std::string flags;
    const std::string err = vadtest::captureStderr([&] { flags = flagsOf(d.Det, 6); });
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_EQ(d->getFrameCount(), c.accepted) << c.what;
    EXPECT_EQ(d->getRowCount(), 5) << c.what;
    EXPECT_EQ(flags.find('I'), 5u) << c.what;
  }
}

// Oracle: both files with their rows moved into 0 .. 1 by hand. Rows within the
// slack in either file are taken as their bounds: the same scores and decisions,
// nothing printed.
TEST(TwoFilePosteriorDetector, ValuesWithinTheSlackOfTheRangeAreTakenAsTheBound) {
  TempDir dir;
  const float above = std::nextafter(1.0f, 2.0f);  // one ulp above 1
  auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
  const float near[][2] = {{-1e-7f, above}, {0.0f, 1.0f},    {1.0f, 0.0f},
                           {0.5f, 0.5f},    {above, -1e-7f}, {1.0f + kPosteriorSlack, -kPosteriorSlack}};
  std::vector<Row> a, b, aClamped, bClamped;
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < 25; ++i) {
      const int32_t f = int32_t(a.size());
      const float* x = near[k % 6];
      const float* y = near[(k * 5 + 1) % 6];
      a.push_back({f, x[0], x[1]});
      b.push_back({f, y[0], y[1]});
      aClamped.push_back({f, clamp(x[0]), clamp(x[1])});
      bClamped.push_back({f, clamp(y[0]), clamp(y[1])});
    }
  const std::string text = pfileHeaderText(long(a.size()), 2, 0, "2dff");
  Two d(dir, Settings(), "d.par"), ref(dir, Settings(), "ref.par");
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "two files" : "one file");
    const std::string fa = writeRaw(dir, "a.apost", text, a), fb = writeRaw(dir, "b.apost", text, b);
    const std::string ca = writeRaw(dir, "ca.apost", text, aClamped), cb = writeRaw(dir, "cb.apost", text, bClamped);
    ASSERT_EQ(d->start(fa.c_str(), second ? fb.c_str() : nullptr), 1);
    ASSERT_EQ(ref->start(ca.c_str(), second ? cb.c_str() : nullptr), 1);
    const std::string err = vadtest::captureStderr([&] {
      for (size_t f = 0; f < a.size(); ++f) {
        EXPECT_EQ(d->detect(1), ref->detect(1)) << f;
        EXPECT_EQ(d->getApostSi(), aClamped[f].si) << f;
        EXPECT_EQ(d->getApostSp(), aClamped[f].sp) << f;
        if (second) {
          EXPECT_EQ(d->getApostSi2(), bClamped[f].si) << f;
          EXPECT_EQ(d->getApostSp2(), bClamped[f].sp) << f;
        }
        EXPECT_EQ(d->getLogSi(), ref->getLogSi()) << f;
        EXPECT_EQ(d->getLogSp(), ref->getLogSp()) << f;
      }
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(d->getFrameCount(), long(a.size()));
  }
}

TEST(TwoFilePosteriorDetector, PosteriorsThatAreNoProbabilitiesAreRefused) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string text = pfileHeaderText(4, 2, 0, "2dff");
  const float beyond = std::nextafter(1.0f + kPosteriorSlack, 2.0f);
  const std::string a = writeRaw(dir, "a.apost", text, {{0, .9f, .1f}, {1, .8f, .2f}, {2, -.5f, 1.5f}, {3, .7f, .3f}});
  // *BAD* row 1 of the second file holds NaN, row 2 a value just beyond the
  // slack: nothing of either row is taken.
  const std::string b =
      writeRaw(dir, "b.apost", text, {{0, .1f, .9f}, {1, std::nanf(""), .8f}, {2, 0.0f, beyond}, {3, .3f, .7f}});
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  EXPECT_EQ(d->Read(1), 1);
  // A refused row keeps the expected frame number, so the next rows are read
  // with the check off.
  std::string err = vadtest::captureStderr([&] {
    EXPECT_EQ(d->Read(1), -1);
    EXPECT_EQ(d->Read(0), -1);
  });
  // Both files' values as stored, the first file's first.
  EXPECT_EQ(
      err,
      "CSpeechNonSpeechANN::Read: 1-th frame: posteriors 0.8 and 0.2, nan and 0.8 that are no probabilities\n"
      "CSpeechNonSpeechANN::Read: 2-th frame: posteriors -0.5 and 1.5, 0 and 1.0000101 that are no probabilities\n");
  EXPECT_EQ(d->getApostSi(), .9f);
  EXPECT_EQ(d->getApostSi2(), .1f);
  // the files stay in step with each other
  EXPECT_EQ(d->Read(0), 1);
  EXPECT_EQ(d->getApostSi(), .7f);
  EXPECT_EQ(d->getApostSi2(), .3f);

  // One file: its two values only.
  ASSERT_EQ(d->start(a.c_str(), nullptr), 1);
  err = vadtest::captureStderr([&] {
    EXPECT_EQ(d->Read(1), 1);
    EXPECT_EQ(d->Read(1), 1);
    EXPECT_EQ(d->Read(1), -1);
  });
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: 2-th frame: posteriors -0.5 and 1.5 that are no probabilities\n");
}

// Oracle for a restart at row r: a fresh start on a file that holds rows r.. of
// the same data.
TEST(TwoFilePosteriorDetector, RestartAtARow) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  Two ref(dir, Settings(), "ref.par");
  const Post post = randomRuns(400, 3);
  const Post post2 = randomRuns(400, 11);
  const std::string a = writePost(dir, "a.apost", post);
  const std::string b = writePost(dir, "b.apost", post2);
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  const std::string first = flagsOf(d.Det, 401);
  EXPECT_EQ(first.back(), 'I');
  EXPECT_EQ(d->restartat(0), 1);
  EXPECT_EQ(flagsOf(d.Det, 401), first);

  const size_t r = 150;
  Post tail, tail2;
  tail.Si.assign(post.Si.begin() + long(r), post.Si.end());
  tail.Sp.assign(post.Sp.begin() + long(r), post.Sp.end());
  tail2.Si.assign(post2.Si.begin() + long(r), post2.Si.end());
  tail2.Sp.assign(post2.Sp.begin() + long(r), post2.Sp.end());
  ASSERT_EQ(ref->start(writePost(dir, "ta.apost", tail).c_str(), writePost(dir, "tb.apost", tail2).c_str()), 1);
  const std::string want = flagsOf(ref.Det, 400 - r + 1);
  EXPECT_EQ(want.back(), 'I');

  // Checking off, the frame numbers play no part.
  std::string got, err;
  err = vadtest::captureStderr([&] {
    EXPECT_EQ(d->restartat(int(r)), 1);
    got = flagsOf(d.Det, 400 - r + 1, 0);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(got, want);
  EXPECT_EQ(d->getFirstRow(), long(r));

  // Checking on, the row at r must carry frame number 0: rows renumbered from 0 at
  // r are all accepted, ...
  auto renumbered = [&](const Post& p) {
    std::vector<Row> rows;
    for (size_t i = 0; i < p.size(); ++i) rows.push_back({int32_t(i < r ? i : i - r), p.Si[i], p.Sp[i]});
    return rows;
  };
  const std::string text = pfileHeaderText(400, 2, 0, "2dff");
  Two re(dir, Settings(), "re.par");
  ASSERT_EQ(re->start(writeRaw(dir, "ra.apost", text, renumbered(post)).c_str(),
                      writeRaw(dir, "rb.apost", text, renumbered(post2)).c_str()),
            1);
  err = vadtest::captureStderr([&] {
    EXPECT_EQ(re->restartat(int(r)), 1);
    got = flagsOf(re.Det, 400 - r + 1);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(got, want);
  EXPECT_EQ(re->getFrameCount(), long(400 - r));
  // ... while the original numbering mismatches at once.
  err = vadtest::captureStderr([&] {
    EXPECT_EQ(d->restartat(int(r)), 1);
    d->detect(1);
  });
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: ProbFp: 0-th frame expected, but 150-th frame read\n");

  // Past the last row: nothing to read.
  EXPECT_EQ(d->restartat(1000), 1);
  EXPECT_EQ(d->detect(1), INVALID);
  EXPECT_EQ(d->restartat(-5), 1);
  EXPECT_EQ(flagsOf(d.Det, 401), first);
}

TEST(TwoFilePosteriorDetector, StartFailures) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string good = writePost(dir, "g.apost", fromPattern("pppp"));
  const std::string noFrames = dir.file("nf.apost");
  // *BAD* the num_frames line is missing.
  std::string text = pfileHeaderText(4, 2, 0, "2dff");
  const size_t at = text.find("-num_frames");
  text.erase(at, text.find('\n', at) + 1 - at);
  writeRaw(dir, "nf.apost", text, {{0, .9f, .1f}});
  const std::string missing = dir.file("none.apost");
  const int fds = openDescriptors();

  struct Case {
    std::string first, second;
    std::string err;
  };
  const std::vector<Case> cases = {
      {missing, "", "CSpeechNonSpeechANN::start: Can't open file '" + missing + "'\n"},
      {noFrames, "",
       "CSpeechNonSpeechANN::start: Sorry, could not find number of frames!\n"
       "ERROR: reading header of file '" + noFrames + "' \n"},
      {good, missing, "CSpeechNonSpeechANN::start: Can't open file '" + missing + "' with posteriors\n"},
      {good, noFrames,
       "CSpeechNonSpeechANN::start: Sorry, could not find number of frames!\n"
       "ERROR: reading header of file '" + noFrames + "' \n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(d->start(good.c_str(), nullptr), 1);
    int res = 0;
    std::string err = vadtest::captureStderr(
        [&] { res = d->start(c.first.c_str(), c.second.empty() ? nullptr : c.second.c_str()); });
    EXPECT_EQ(res, -1) << c.err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(d->detect(1), INVALID) << "no file is kept";
    EXPECT_EQ(openDescriptors(), fds) << c.err;
  }

  // The header check on its own: the frames announced and the position of row 0.
  FILE* f = std::fopen(good.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 100, SEEK_SET);
  EXPECT_EQ(d->ReadPfileHeader(f), 1);
  EXPECT_EQ(d->getNumFrames(), 4);
  EXPECT_EQ(std::ftell(f), 32768);
  std::fclose(f);
}

TEST(TwoFilePosteriorDetector, FileShorterThanItsHeader) {
  TempDir dir;
  Two d(dir, Settings(), "d.par");
  const std::string text = pfileHeaderText(5, 2, 0, "2dff");
  const std::string a = writeRaw(dir, "a.apost", text, {{0, .9f, .1f}, {1, .9f, .1f}, {2, .9f, .1f}, {3, .9f, .1f}, {4, .9f, .1f}});
  const std::string b = writeRaw(dir, "b.apost", text, {{0, .9f, .1f}, {1, .9f, .1f}, {2, .9f, .1f}});
  ASSERT_EQ(d->start(a.c_str(), b.c_str()), 1);
  std::string got;
  std::string err = vadtest::captureStderr([&] { got = flagsOf(d.Det, 6); });
  EXPECT_EQ(got, "PPPIII");
  EXPECT_EQ(err, "CSpeechNonSpeechANN::Read: file '" + b + "' ends after 3 of 5 announced frames\n");
}
