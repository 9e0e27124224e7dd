// Detection pass: back-fill of undecided runs on hand-made columns, and the pass
// over a small recording checked against values computed here from the records
// and the posterior files, with every way a run can be cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "detect.h"
#include "stats.h"
#include "feature.h"
#include "testsupport.h"
#include "vadscan_fixture.h"
#include "vadscan_started.h"
#include "vocsel.h"

namespace {

// Feeds the decisions of one column frame by frame, then the end fill at F.
// A back-fill at frame f reads only the frames before f, so the column is laid
// out whole at the start.
std::vector<int> fillColumn(const std::vector<int>& decisions, int F) {
  CFrameTable<int> t;
  t.assign(1, decisions);
  int last = P;
  for (size_t f = 0; f < decisions.size(); ++f) BackFillColumn(t, 0, int(f), decisions[f], last);
  EndFillColumn(t, 0, F, last);
  return t.cells();
}

TEST(VadScanDetect, BackFillTable) {
  struct Case {
    const char* what;
    std::vector<int> in;
    int F;
    std::vector<int> out;
  } cases[] = {
      {"run ending in speech", {P, U, U, S}, 4, {P, S, S, S}},
      {"run ending in silence after speech", {S, U, U, P}, 4, {S, S, S, P}},
      {"run ending in silence after silence", {P, U, U, P}, 4, {P, P, P, P}},
      {"first decision speech", {U, U, S}, 3, {S, S, S}},
      {"first decision silence", {U, U, P}, 3, {P, P, P}},
      {"trailing run after silence", {P, U, U, U}, 4, {P, P, P, P}},
      {"trailing run after speech", {S, U, U, U}, 4, {S, S, S, S}},
      {"nothing decided", {U, U, U}, 3, {P, P, P}},
      // INVALID is no decision: the run before it stays open until the end fill.
      {"invalid ends the run", {S, U, INVALID}, 2, {S, S, INVALID}},
      {"end fill looks at F - 1 only", {S, U, P, U, U}, 3, {S, S, P, U, U}},
      // *BAD* no frame at all: the end fill must not touch row -1
      {"F = 0", {U}, 0, {U}},
      {"runs behind a decision stay", {P, U, S, U, U, S, U, P}, 8, {P, S, S, S, S, S, S, P}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fillColumn(c.in, c.F), c.out);
  }
  // Columns are independent: filling column 0 of a two-column table leaves column 1.
  CFrameTable<int> t;
  t.assign(2, {U, U, U, U, S, U});
  int last = P;
  BackFillColumn(t, 0, 2, S, last);
  EXPECT_EQ(t.cells(), (std::vector<int>{S, U, S, U, S, U}));
  EXPECT_EQ(last, S);
}

// Statistics set by hand, one distinct value per signal (N = 2, M = 1).
void setStats(sVadScanRun& run) {
  run.energymin = {10.0f, 20.0f, 15.0f, 5.0f};
  run.sumloudmax = {2.0f, 4.0f, 3.0f, 1.0f};
  run.modloudmax = {5.0f, 6.0f, 7.0f, 1.0f};
  run.sumloudmin = {0.5f, 0.25f, 0.125f, 1.0f};
  run.modloudmin = {0.2f, 0.4f, 0.8f, 1.0f};
  run.zcratemin = {0, 0, 0, 0};
}

struct Settings {
  bool normChan, normMix;
  float perc;
  bool useMax;
};

// Energy, ModLoud and SumLoud of frame f as the pass must store them, from the
// records of a front-end of the test's own.
struct Expected {
  std::vector<float> e, m, s;  // N+1 values
};
Expected expectFrame(const std::vector<std::vector<sPreFeature>>& recs, const sVadScanRun& run, int f,
                     const Settings& st) {
  const int n = int(recs.size()) - 1;
  Expected x;
  float sum = 0.0f;
  for (int c = 0; c <= n; ++c) {
    sPreFeature r = recs[size_t(c)][size_t(f)];
    bool norm = c < n ? (st.normChan || st.perc != 0.0f) : st.normMix;
    if (norm) {
      r.TotalEnergy -= run.energymin[size_t(c)];
      r.SumLoud /= st.useMax ? run.sumloudmax[size_t(c)] : run.sumloudmin[size_t(c)];
      r.ModLoud /= st.useMax ? run.modloudmax[size_t(c)] : run.modloudmin[size_t(c)];
    }
    if (c < n) sum += r.TotalEnergy;
    x.e.push_back(r.TotalEnergy);
    x.m.push_back(r.ModLoud);
    x.s.push_back(r.SumLoud);
  }
  const float meanOhneMix = sum / float(n);
  const float mean = (sum + x.e[size_t(n)]) / float(n + 1);
  if (st.normChan)
    for (int c = 0; c < n; ++c) x.e[size_t(c)] -= meanOhneMix;
  if (st.normMix) x.e[size_t(n)] -= mean;
  return x;
}

// The decisions of a fresh detector on a posterior file, with the undecided runs
// filled the naive way: a run followed by speech is speech, otherwise it takes
// the decision before it (P when there is none).
std::vector<int> expectFlags(const std::string& cfg, const std::string& post, int frames) {
  FILE* f = std::fopen(cfg.c_str(), "r");
  CSpeechNonSpeechANN det(0.01, f);
  std::fclose(f);
  std::vector<int> d;
  if (det.start(post.c_str()) != 1) return d;
  for (int k = 0; k < frames; ++k) d.push_back(det.detect());
  std::vector<int> out = d;
  for (int k = 0; k < frames; ++k) {
    if (d[size_t(k)] != U) continue;
    int next = INVALID, prev = P;
    for (int j = k + 1; j < frames && next == INVALID; ++j)
      if (d[size_t(j)] == S || d[size_t(j)] == P) next = d[size_t(j)];
    for (int j = k - 1; j >= 0; --j)
      if (d[size_t(j)] == S || d[size_t(j)] == P) {
        prev = d[size_t(j)];
        break;
      }
    out[size_t(k)] = next == S ? int(S) : prev;
  }
  return out;
}

TEST(VadScanDetectPass, NormalisationAndMeanEnergyAgainstTheRecords) {
  const Settings table[] = {
      {true, false, 0.0f, true},   // the defaults
      {false, false, 0.5f, true},  // percentiles alone: normalised, no mean taken off
      {true, true, 0.0f, false},   // by the minima; the mix normalised and less the mean of all
      {false, false, 0.0f, true},  // raw values
  };
  for (const Settings& st : table) {
    SCOPED_TRACE(std::to_string(st.normChan) + std::to_string(st.normMix) + std::to_string(st.perc) +
                 std::to_string(st.useMax));
    vadfix::MeetingPlan plan;
    vadfix::StartedRun s(plan);
    ASSERT_TRUE(s.Ok) << s.Err;
    sVadScanRun& run = s.Run;
    setStats(run);
    run.nrframe = 400;
    // The statistics pass has moved the front-ends; the detection pass restarts them.
    for (int k = 0; k < 5; ++k) run.Ohrwerk[0]->getNextPre();
    int ret = 0;
    std::string err = vadtest::captureStderr(
        [&] { ret = GetVocSelAndEnergy(run, st.normChan, st.normMix, st.perc, st.useMax); });
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(err,
              "Normalize features and collect S/NS-info...\n"
              "Get VocSel-Info and Energy of all channels and mixfile ...\n"
              "... DONE\n\n");
    EXPECT_EQ(run.nrframe, 400);
    std::vector<std::vector<sPreFeature>> recs = {vadfix::readAll(s.M.Cfg, s.M.Chans[0], 1792),
                                                  vadfix::readAll(s.M.Cfg, s.M.Chans[1], 1664),
                                                  vadfix::readAll(s.M.Cfg, s.M.Mix, 0)};
    for (const auto& r : recs) ASSERT_EQ(r.size(), 400u);
    for (int f = 0; f < 400; f += 7) {
      Expected x = expectFrame(recs, run, f, st);
      for (int c = 0; c < 3; ++c) {
        ASSERT_FLOAT_EQ(run.Energy(f, c), x.e[size_t(c)]) << "frame " << f << " column " << c;
        ASSERT_FLOAT_EQ(run.ModLoud(f, c), x.m[size_t(c)]) << "frame " << f << " column " << c;
        ASSERT_FLOAT_EQ(run.SumLoud(f, c), x.s[size_t(c)]) << "frame " << f << " column " << c;
      }
    }
  }
}

TEST(VadScanDetectPass, FlagsOfBothChannelDetectorsAndTheMix) {
  vadfix::MeetingPlan plan;
  vadfix::StartedRun s(plan);
  ASSERT_TRUE(s.Ok) << s.Err;
  sVadScanRun& run = s.Run;
  setStats(run);
  run.nrframe = 400;
  vadtest::captureStderr([&] { GetVocSelAndEnergy(run, true, false, 0.0f, true); });
  ASSERT_EQ(run.nrframe, 400);
  struct Col {
    const CFrameTable<int>& table;
    int col;
    std::string cfg, post;
  } cols[] = {{run.SpeechFlag, 0, s.M.Voc1, s.M.Chans[0] + ".apost"},
              {run.SpeechFlag, 1, s.M.Voc1, s.M.Chans[1] + ".apost"},
              {run.SpeechFlag2, 0, s.M.Voc2, s.M.Chans[0] + ".apost"},
              {run.SpeechFlag2, 1, s.M.Voc2, s.M.Chans[1] + ".apost"},
              {run.SpeechFlag, 2, s.M.VocMix, s.M.Mix + ".apost"}};
  for (const Col& c : cols) {
    SCOPED_TRACE(c.post + " column " + std::to_string(c.col));
    std::vector<int> want = expectFlags(c.cfg, c.post, 400);
    ASSERT_EQ(want.size(), 400u);
    int speech = 0;
    for (int f = 0; f < 400; ++f) {
      ASSERT_EQ(c.table[size_t(f) * 3 + size_t(c.col)], want[size_t(f)]) << "frame " << f;
      speech += want[size_t(f)] == S;
    }
    EXPECT_GT(speech, 0);  // the script has speech in every column
  }
  for (int f = 0; f < 400; ++f) ASSERT_EQ(run.SpeechFlag2(f, 2), INVALID);  // the mix column is never written
}

struct CutCase {
  const char* what;
  std::function<void(vadfix::MeetingPlan&)> plan;
  std::function<void(vadfix::StartedRun&)> after;  // changes after the start (may be empty)
  int F;
  std::function<std::string(const vadfix::Meeting&)> line;  // a line the pass must print, or ""
};

TEST(VadScanDetectPass, EverySignalOrPosteriorThatEndsEarlyCutsF) {
  const std::vector<CutCase> cases = {
      {"posterior of channel 1 one row short", [](vadfix::MeetingPlan& s) { s.ChanPostRows = {{1, 399}}; }, nullptr,
       399, nullptr},
      {"second detector reads the same short file", [](vadfix::MeetingPlan& s) { s.ChanPostRows = {{0, 250}}; },
       nullptr, 250, nullptr},
      {"mix posterior short", [](vadfix::MeetingPlan& s) { s.MixPostRows = 350; }, nullptr, 350, nullptr},
      {"posterior file ends before its announced rows", nullptr,
       [](vadfix::StartedRun& r) {
         // Cut the file under the started detectors: 300 whole rows stay.
         ASSERT_EQ(::truncate((r.M.Chans[1] + ".apost").c_str(), 32768 + 16 * 300), 0);
       },
       300, nullptr},
      {"table microphone 10 frames short", [](vadfix::MeetingPlan& s) { s.PZMFrames = {{0, 390}}; }, nullptr, 390,
       [](const vadfix::Meeting& m) { return "Unexpected EOF reached for file '" + m.PZMs[0] + "'\n"; }},
      {"channel short", [](vadfix::MeetingPlan& s) { s.ChanFrames = {{1, 380}}; }, nullptr, 380,
       [](const vadfix::Meeting& m) {
         return "Unexpected EOF reached for file '" + m.Chans[1] + "' after 380 frames\n";
       }},
      {"mix short", [](vadfix::MeetingPlan& s) { s.MixFrames = 370; }, nullptr, 370,
       [](const vadfix::Meeting& m) { return "Unexpected EOF reached for file '" + m.Mix + "'\n"; }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    vadfix::MeetingPlan plan;
    if (c.plan) c.plan(plan);
    vadfix::StartedRun s(plan);
    ASSERT_TRUE(s.Ok) << s.Err;
    if (c.after) c.after(s);
    sVadScanRun& run = s.Run;
    setStats(run);
    run.nrframe = 400;  // as if the mix had 400 frames
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = GetVocSelAndEnergy(run, true, false, 0.0f, true); });
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(run.nrframe, c.F);
    if (c.line) {
      EXPECT_NE(err.find(c.line(s.M)), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("Unexpected EOF") == std::string::npos, !c.line) << err;
    // The tables keep their rows; none of the first F holds an undecided frame.
    EXPECT_EQ(run.SpeechFlag.size(), size_t(400 * 3));
    for (int f = 0; f < run.nrframe; ++f) {
      for (int col = 0; col < 3; ++col) {
        ASSERT_TRUE(run.SpeechFlag(f, col) == S || run.SpeechFlag(f, col) == P) << f << " " << col;
        if (col < 2) {
          ASSERT_TRUE(run.SpeechFlag2(f, col) == S || run.SpeechFlag2(f, col) == P) << f << " " << col;
        }
      }
    }
    const std::string done = "... DONE\n\n";
    EXPECT_TRUE(err.size() >= done.size() && err.compare(err.size() - done.size(), done.size(), done) == 0) << err;
  }
}

TEST(VadScanDetectPass, ASignalThatCannotBeRestartedFailsThePass) {
  struct Case {
    const char* what;
    std::function<std::string(const vadfix::Meeting&)> file;
    std::function<std::string(const vadfix::Meeting&)> line;
  } cases[] = {
      {"channel", [](const vadfix::Meeting& m) { return m.Chans[1]; },
       [](const vadfix::Meeting& m) { return "Can't open 1-th  sigfile '" + m.Chans[1] + "'\n"; }},
      {"mix", [](const vadfix::Meeting& m) { return m.Mix; },
       [](const vadfix::Meeting& m) { return "Can't open mixfile '" + m.Mix + "'\n"; }},
      {"table microphone", [](const vadfix::Meeting& m) { return m.PZMs[0]; },
       [](const vadfix::Meeting& m) { return "Can't open pzmfile '" + m.PZMs[0] + "'\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadfix::MeetingPlan plan;
    vadfix::StartedRun s(plan);
    ASSERT_TRUE(s.Ok) << s.Err;
    setStats(s.Run);
    s.Run.nrframe = 400;
    ASSERT_EQ(::unlink(c.file(s.M).c_str()), 0);
    int ret = 0;
    std::string err = vadtest::captureStderr([&] { ret = GetVocSelAndEnergy(s.Run, true, false, 0.0f, true); });
    EXPECT_EQ(ret, -1);
    std::string line = c.line(s.M);
    ASSERT_GE(err.size(), line.size());
    EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
  }
}

// The statistics pass (with the detectors stepped ahead when ahead), the frame
// count and the detection pass on a started run, as vadscan makes them;
// between sees the run before the detection pass. Returns what they print,
// the meeting's directory written DIR, and the detection pass's status.
std::string runPasses(vadfix::StartedRun& s, bool ahead, const std::function<void(sVadScanRun&)>& between,
                      int& ret) {
  sVadScanRun& run = s.Run;
  std::string err = vadtest::captureStderr([&] {
    if (ahead) {
      StartStepsAhead(run);
      EXPECT_NE(run.Ahead, nullptr);
    }
    GetMinAndMax(run, 0.0f, 0.0f, 0.0f, std::vector<float>(size_t(run.nrchanwav), 0.1f));
    run.nrframe = CountFrames(run);
  });
  between(run);
  err += vadtest::captureStderr([&] { ret = GetVocSelAndEnergy(run, true, false, 0.0f, true); });
  // Two meetings lie in directories of their own.
  for (size_t p; (p = err.find(s.Dir.path())) != std::string::npos;) err.replace(p, s.Dir.path().size(), "DIR");
  EXPECT_EQ(run.Ahead, nullptr);
  return err;
}

TEST(VadScanDetectPass, ChannelValuesKeptByTheStatisticsPassGiveTheTablesOfComputedOnes) {
  // The statistics pass keeps each signal's values; the pass that computes them
  // again (the kept values dropped) must fill the same tables and print the same.
  vadfix::MeetingPlan ends;
  ends.ChanFrames[1] = 300;  // channel 1 ends early: its kept values end there too
  vadfix::MeetingPlan post;
  post.ChanPostRows[0] = 250;  // a detector past its rows at frame 250
  vadfix::MeetingPlan others;
  others.PZMFrames[0] = 350;  // a table microphone ends early, then the mix
  others.MixFrames = 380;
  for (const vadfix::MeetingPlan& plan : {vadfix::MeetingPlan(), ends, post, others}) {
    vadfix::StartedRun kept(plan), computed(plan);
    ASSERT_TRUE(kept.Ok && computed.Ok) << kept.Err;
    int ret[2] = {0, 0};
    const std::string keptErr = runPasses(
        kept, false,
        [](sVadScanRun& run) {
          ASSERT_EQ(run.Values.size(), size_t(run.nrchanwav + 1 + run.nrpzm));
          for (const auto& v : run.Values) EXPECT_TRUE(v->complete());
        },
        ret[0]);
    const std::string computedErr = runPasses(
        computed, false,
        [](sVadScanRun& run) {
          for (const auto& v : run.Values) v->forget();
        },
        ret[1]);
    EXPECT_EQ(ret[0], 0);
    EXPECT_EQ(ret[1], 0);
    EXPECT_EQ(keptErr, computedErr);
    const sVadScanRun& a = kept.Run;
    const sVadScanRun& b = computed.Run;
    EXPECT_EQ(a.nrframe, b.nrframe);
    EXPECT_TRUE(a.Energy == b.Energy);
    EXPECT_TRUE(a.ModLoud == b.ModLoud);
    EXPECT_TRUE(a.SumLoud == b.SumLoud);
    EXPECT_EQ(a.SpeechFlag.cells(), b.SpeechFlag.cells());
    EXPECT_EQ(a.SpeechFlag2.cells(), b.SpeechFlag2.cells());
    for (const auto& v : a.Values) EXPECT_EQ(v->keptFrames(), 0u);
  }
}

TEST(VadScanDetectPass, StepsMadeAheadGiveTheTablesAndLinesOfStepsMadeInThePass) {
  // The detectors stepped during the statistics pass: the same answers, and
  // their lines where the pass would print them; steps past the end dropped.
  // (A pass that stepped them again would read their posteriors out of step.)
  vadfix::MeetingPlan post;
  post.ChanPostRows[0] = 250;  // a detector past its rows at frame 250
  vadfix::MeetingPlan ends;
  ends.ChanFrames[1] = 300;  // a channel ends long before the detectors
  vadfix::MeetingPlan mix;
  mix.MixFrames = 380;
  for (const vadfix::MeetingPlan& plan : {vadfix::MeetingPlan(), post, ends, mix}) {
    vadfix::StartedRun ahead(plan), inPass(plan);
    ASSERT_TRUE(ahead.Ok && inPass.Ok) << ahead.Err;
    int ret[2] = {0, 0};
    const std::string aheadErr = runPasses(ahead, true, [](sVadScanRun&) {}, ret[0]);
    const std::string inPassErr = runPasses(inPass, false, [](sVadScanRun&) {}, ret[1]);
    EXPECT_EQ(ret[0], 0);
    EXPECT_EQ(ret[1], 0);
    EXPECT_EQ(aheadErr, inPassErr);
    EXPECT_EQ(ahead.Run.nrframe, inPass.Run.nrframe);
    EXPECT_EQ(ahead.Run.SpeechFlag.cells(), inPass.Run.SpeechFlag.cells());
    EXPECT_EQ(ahead.Run.SpeechFlag2.cells(), inPass.Run.SpeechFlag2.cells());
  }
}


// Column col of t as runs of (value, frames), first frame first.
using Runs = std::vector<std::pair<int, int>>;
Runs runsIn(const CFrameTable<int>& t, int col) {
  Runs out;
  for (int f = 0; f < t.rows(); ++f) {
    if (out.empty() || out.back().first != t(f, col)) out.push_back({t(f, col), 0});
    ++out.back().second;
  }
  return out;
}

// The frame one signal lacks in the test below, the first undecided frame
// before it, and the frames of the others.
constexpr int kEnd = 390, kUndecidedFrom = 386, kRows = 400;

TEST(VadScanDetectPass, ATableMicrophoneThatEndsLetsItsFrameDecideAChannelOrTheMixDoesNot) {
  // One signal lacks frame 390 of 400. Every detector leaves frames 386 to 389
  // undecided and decides frame 390; only a table microphone's end lets that
  // frame be stepped, stored and close the undecided run (its row lies beyond
  // F = 390). A channel or the mix ends the pass before the frame: the run is
  // closed by the end fill with the decision before it, row 390 stays unwritten.
  struct Script {
    int before, atEnd;  // the decision of frames 0 .. 385 and of frame 390
  };
  // Slots: first and second detector of channel 0, of channel 1, the mix.
  const Script script[5] = {{P, S}, {S, P}, {P, S}, {P, S}, {P, S}};
  struct Case {
    const char* what;
    std::function<void(vadfix::MeetingPlan&)> plan;
    std::function<std::string(const vadfix::Meeting&)> line;
    bool frameDone;  // frame 390 stepped and stored
  } cases[] = {
      {"table microphone", [](vadfix::MeetingPlan& p) { p.PZMFrames = {{0, kEnd}}; },
       [](const vadfix::Meeting& m) { return "Unexpected EOF reached for file '" + m.PZMs[0] + "'\n"; }, true},
      {"channel", [](vadfix::MeetingPlan& p) { p.ChanFrames = {{1, kEnd}}; },
       [](const vadfix::Meeting& m) {
         return "Unexpected EOF reached for file '" + m.Chans[1] + "' after 390 frames\n";
       },
       false},
      {"mix", [](vadfix::MeetingPlan& p) { p.MixFrames = kEnd; },
       [](const vadfix::Meeting& m) { return "Unexpected EOF reached for file '" + m.Mix + "'\n"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadfix::MeetingPlan plan;
    c.plan(plan);
    vadfix::StartedRun s(plan);
    ASSERT_TRUE(s.Ok) << s.Err;
    sVadScanRun& run = s.Run;
    setStats(run);
    run.nrframe = kRows;  // as if the mix had 400 frames
    // Each slot is stepped by one job, frame after frame: its count is its frame.
    std::vector<int> steps(5, 0);
    const DetectorStep step = [&](int which, int signal, sPreFeature*) -> int {
      const size_t slot = which == kStepMix ? 4 : size_t(2 * signal + which);
      const int f = steps[slot]++;
      const Script& sc = script[slot];
      return f < kUndecidedFrom ? sc.before : f < kEnd ? int(U) : f == kEnd ? sc.atEnd : int(P);
    };
    int ret = -1;
    const std::string err =
        vadtest::captureStderr([&] { ret = GetVocSelAndEnergy(run, true, false, 0.0f, true, step); });
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(err,
              "Normalize features and collect S/NS-info...\n"
              "Get VocSel-Info and Energy of all channels and mixfile ...\n" +
                  c.line(s.M) + "... DONE\n\n");
    EXPECT_EQ(run.nrframe, kEnd);
    EXPECT_EQ(steps, std::vector<int>(5, c.frameDone ? kEnd + 1 : kEnd));
    // P, then undecided, then S at frame 390: speech from frame 386 on, or the
    // end fill's P. S, undecided, P: speech up to frame 389 either way.
    const int unwritten = INVALID;  // what the tables hold before the pass writes them
    const Runs pThenS = c.frameDone
                            ? Runs{{P, kUndecidedFrom}, {S, kEnd + 1 - kUndecidedFrom}, {unwritten, kRows - kEnd - 1}}
                            : Runs{{P, kEnd}, {unwritten, kRows - kEnd}};
    const Runs sThenP = c.frameDone ? Runs{{S, kEnd}, {P, 1}, {unwritten, kRows - kEnd - 1}}
                                    : Runs{{S, kEnd}, {unwritten, kRows - kEnd}};
    EXPECT_EQ(runsIn(run.SpeechFlag, 0), pThenS);
    EXPECT_EQ(runsIn(run.SpeechFlag2, 0), sThenP);
    EXPECT_EQ(runsIn(run.SpeechFlag, 1), pThenS);
    EXPECT_EQ(runsIn(run.SpeechFlag2, 1), pThenS);
    EXPECT_EQ(runsIn(run.SpeechFlag, 2), pThenS);
    // The values of frame 389 are stored in every case, those of frame 390 only
    // when the frame is completed.
    const std::vector<std::vector<sPreFeature>> recs = {vadfix::readAll(s.M.Cfg, s.M.Chans[0], 1792),
                                                        vadfix::readAll(s.M.Cfg, s.M.Chans[1], 1664),
                                                        vadfix::readAll(s.M.Cfg, s.M.Mix, 0)};
    for (const auto& r : recs) ASSERT_GE(r.size(), size_t(kEnd));
    for (int f : {kEnd - 1, kEnd}) {
      const bool stored = f < kEnd || c.frameDone;
      const Expected x = stored ? expectFrame(recs, run, f, {true, false, 0.0f, true}) : Expected();
      for (int col = 0; col < 3; ++col) {
        SCOPED_TRACE("frame " + std::to_string(f) + " column " + std::to_string(col));
        EXPECT_FLOAT_EQ(run.Energy(f, col), stored ? x.e[size_t(col)] : 0.0f);
        EXPECT_FLOAT_EQ(run.ModLoud(f, col), stored ? x.m[size_t(col)] : 0.0f);
        EXPECT_FLOAT_EQ(run.SumLoud(f, col), stored ? x.s[size_t(col)] : 0.0f);
        if (stored) {
          EXPECT_NE(run.SumLoud(f, col), 0.0f);
        }
      }
    }
  }
}

// The statistics pass (the detectors stepped ahead on the pool when ahead) and
// the frame count, quietly; then the detection pass, whose lines are returned.
std::string detectionLines(vadfix::StartedRun& s, bool ahead) {
  sVadScanRun& run = s.Run;
  vadtest::captureStderr([&] {
    if (ahead) StartStepsAhead(run);
    GetMinAndMax(run, 0.0f, 0.0f, 0.0f, std::vector<float>(size_t(run.nrchanwav), 0.1f));
    run.nrframe = CountFrames(run);
  });
  int ret = -1;
  std::string err = vadtest::captureStderr([&] { ret = GetVocSelAndEnergy(run, true, false, 0.0f, true); });
  EXPECT_EQ(ret, 0);
  return err;
}

TEST(VadScanDetectPass, DetectorNotesArePrintedInTheFrameOfTheirRow) {
  // Posterior rows that are no probabilities, each file told apart by its speech
  // posterior (channel 0: 0.25, channel 1: 0.5, the mix: 0.75). A single-threaded
  // pass prints a detector's note while it steps the row's frame: after the end
  // line of a table microphone that ends there, both detectors of a channel in
  // turn, the mix last; notes of frames past the last one are never printed.
  auto note = [](int f, const char* sp) {
    return "CSpeechNonSpeechANN::Read: " + std::to_string(f) + "-th frame: posteriors 2 and " + sp +
           " are no probabilities\n";
  };
  auto twice = [](const std::string& line) { return line + line; };  // both detectors of a channel
  struct Refused {
    int file;  // 0, 1: channel; 2: the mix
    int row;
  };
  struct Case {
    const char* what;
    std::function<void(vadfix::MeetingPlan&)> plan;
    std::vector<Refused> rows;
    std::function<void(const vadfix::Meeting&)> after;  // after the start (may be empty)
    std::function<std::string(const vadfix::Meeting&)> lines;
  } cases[] = {
      {"a refused row in the last frame", nullptr, {{2, 0}, {1, 399}}, nullptr,
       [&](const vadfix::Meeting&) { return note(0, "0.75") + twice(note(399, "0.5")); }},
      {"a table microphone that ends at frame 390",
       [](vadfix::MeetingPlan& p) { p.PZMFrames = {{0, 390}}; },
       {{0, 5}, {0, 389}, {0, 390}, {1, 200}, {1, 391}, {2, 390}, {2, 395}},
       nullptr,
       [&](const vadfix::Meeting& m) {
         return twice(note(5, "0.25")) + twice(note(200, "0.5")) + twice(note(389, "0.25")) +
                "Unexpected EOF reached for file '" + m.PZMs[0] + "'\n" + twice(note(390, "0.25")) +
                note(390, "0.75");
       }},
      {"a posterior file that ends after 300 of its 400 rows", nullptr, {{0, 299}, {2, 300}, {2, 301}},
       [](const vadfix::Meeting& m) {
         ASSERT_EQ(::truncate((m.Chans[1] + ".apost").c_str(), 32768 + 16 * 300), 0);
       },
       [&](const vadfix::Meeting& m) {
         return twice(note(299, "0.25")) +
                twice("CSpeechNonSpeechANN::Read: file '" + m.Chans[1] +
                      ".apost' ends after 300 of 400 announced frames\n") +
                note(300, "0.75");
       }},
  };
  const char* speech[3] = {"0.25", "0.5", "0.75"};
  for (const Case& c : cases) {
    for (bool ahead : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ahead ? ", stepped ahead" : ", stepped in the pass"));
      vadfix::MeetingPlan plan;
      if (c.plan) c.plan(plan);
      plan.Edit = [&](const vadfix::Meeting& m) {
        for (const Refused& r : c.rows) {
          const std::string file = (r.file < 2 ? m.Chans[size_t(r.file)] : m.Mix) + ".apost";
          // The files number their rows from 0, so the frame number stays.
          ASSERT_TRUE(vadtest::setPosteriorRow(file, r.row, {r.row, 2.0f, std::stof(speech[r.file])})) << file;
        }
      };
      vadfix::StartedRun s(plan);
      ASSERT_TRUE(s.Ok) << s.Err;
      if (c.after) c.after(s.M);
      EXPECT_EQ(detectionLines(s, ahead),
                "Normalize features and collect S/NS-info...\n"
                "Get VocSel-Info and Energy of all channels and mixfile ...\n" +
                    c.lines(s.M) + "... DONE\n\n");
    }
  }
}

}  // namespace
