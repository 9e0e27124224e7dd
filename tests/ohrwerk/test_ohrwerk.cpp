// COhrwerk on generated audio: run labelling against hand-worked tables (with
// a detector that plays a script of flags), both read paths against the simple
// preprocessor's records and deltas computed here, gaps, overflow, the state
// errors, and the write-backs at destruction compared as whole files.
#include "ohrwerk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles.h"
#include "fatal_capture.h"
#include "gen1996.h"
#include "gen2001.h"
#include "paramfile.h"
#include "testsupport.h"
#include "vocsel_ovl.h"

namespace {

const unsigned kRecLen = 24;  // the 2001 record
const std::string kSetupLines =
    "FFT-Len(komplex) 256\nWindow-Length    256\nWindow-Delta     160\nSample-Freq      16000\n";

std::vector<float> recVec(const float* r, unsigned n = kRecLen) { return std::vector<float>(r, r + n); }
std::vector<float> recVec(const gen2001::sPreFeature* r) { return recVec(reinterpret_cast<const float*>(r)); }

// ------------------------------------------------------------ parameter file

// A vector entry added at the end of a file by an in-place update that did not
// find its key.
std::string vecAppended(const std::string& key, const std::vector<float>& v) {
  char count[32];
  std::snprintf(count, sizeof count, "%-12s", (std::to_string(v.size()) + "]").c_str());
  return "\n" + key + " [" + count + "\n" + vadtest::vecLines(v);
}

// Every key of the preprocessor with its updates off, and one Gaussian per class.
class CCfg : public vadtest::ParamText {
 public:
  CCfg(const char* readMode, bool overlap) {
    vadtest::addFrontEndKeys(*this, readMode, overlap);
    vadtest::addUpdateKeys(*this, false);
    for (const char* c : {"Speech", "Silent", "Overlap"}) {
      std::vector<float> mean(kRecLen, 0.0f), var(kRecLen, 1.0f);
      mean[0] = c[1] == 'p' ? 80.0f : c[1] == 'i' ? 40.0f : 90.0f;  // energy in dB
      var[0] = 100.0f;
      var[1] = var[2] = var[3] = 400.0f;
      vadtest::addMixtureClass(*this, c, {{mean, var}});
    }
  }
};

// ------------------------------------------------------------ scripted detector

// What the scripted detector plays and what it was asked to learn.
struct SScript {
  std::vector<ESpeechFlag> Flags;  // decision of frame k; P after the script
  std::vector<std::pair<long, ESpeechFlag>> Updates;  // (frame number, flag) of every update
};
SScript* gScript = nullptr;

template <class Base>
class CScripted : public Base {
 public:
  template <class... A>
  explicit CScripted(A... a) : Base(a...) {}
  ESpeechFlag detect(const float*) override {
    size_t k = Pos++;
    this->probSp = 0.25;
    this->probSi = 0.75;
    return k < gScript->Flags.size() ? gScript->Flags[k] : P;
  }
  void update(const float* x, ESpeechFlag flag, short, short) override {
    // The detector vector is the start of the ring entry.
    gScript->Updates.push_back({reinterpret_cast<const gen2001::sFeatBufEntry*>(x)->Num, flag});
  }

 private:
  size_t Pos = 0;
};

CSpeechNonSpeech* makeScripted(unsigned len, double period, FILE* cfg, bool overlap) {
  if (overlap) return new CScripted<CSpeechNonSpeechOverlap>(len, period, cfg, gen2001::kVocSelGeneration);
  return new CScripted<gen2001::CSpeechNonSpeech>(len, period, cfg);
}

SOhrwerkGeneration scriptedGen() {
  SOhrwerkGeneration g = kOhrwerkGen2001;
  g.MakeVocSel = makeScripted;
  return g;
}
const SOhrwerkGeneration kScriptedGen = scriptedGen();

// The final flag of every frame, worked out the plain way: each undecided run
// takes the decisions before (P at the start) and after it (P at the end).
std::vector<ESpeechFlag> naiveLabels(const std::vector<ESpeechFlag>& flags, bool three) {
  std::vector<ESpeechFlag> out(flags);
  ESpeechFlag before = P;
  for (size_t i = 0; i < flags.size();) {
    if (flags[i] != U) {
      before = flags[i++];
      continue;
    }
    size_t j = i;
    while (j < flags.size() && flags[j] == U) ++j;
    ESpeechFlag after = j < flags.size() ? flags[j] : P;
    char name[4] = {0, 'U', 0, 0};
    ESpeechFlag b = before, a = after;
    if (!three) {
      b = b == P ? P : S;
      a = a == P ? P : S;
    } else {
      a = (a == P || a == S) ? a : O;
    }
    name[0] = b == P ? 'P' : b == S ? 'S' : 'O';
    name[2] = a == P ? 'P' : a == S ? 'S' : 'O';
    ESpeechFlag run = INVALID;
    for (int f = 0; f < kNrSpeechFlags; ++f)
      if (std::string(speechFlagName(ESpeechFlag(f))) == name) run = ESpeechFlag(f);
    for (size_t k = i; k < j; ++k) out[k] = run;
    i = j;
  }
  return out;
}

// ------------------------------------------------------------ fixture

class OhrwerkTest : public vadtest::ParamFileTest {
 protected:
  void SetUp() override { gScript = &Script; }
  void TearDown() override {
    vadtest::ParamFileTest::TearDown();
    gScript = nullptr;
  }
  // A NIST file of `frames` frames (even: 2R - 2 from R whole reads).
  std::string signal(unsigned frames, uint32_t seed = 3, unsigned rate = 16000) {
    std::string path = Dir.file("sig" + std::to_string(Count++) + ".nist");
    vadtest::writeAudioFile(path, vadtest::AudioFormat::NIST,
                            vadtest::makeTestSignal(320 * (frames / 2 + 1), seed), rate);
    return path;
  }
  // The simple preprocessor's records of the 2001 form.
  std::vector<std::vector<float>> leanRecords(const std::string& sig) {
    FILE* f = open(CCfg("U", false).str());
    gen2001::CLeanFront lf(f);
    std::vector<std::vector<float>> out;
    EXPECT_EQ(lf.startOhrwerk(sig.c_str()), 0);
    while (gen2001::sPreFeature* r = lf.getNextPre()) out.push_back(recVec(&r->TotalEnergy));
    return out;
  }
  // A preprocessor on cfg text, its set-up lines swallowed; with clean, the
  // file must hold every key (nothing else on stderr).
  std::unique_ptr<COhrwerk> make(const std::string& text, const SOhrwerkGeneration& gen = kScriptedGen,
                                 const std::string& name = "", bool clean = true) {
    FILE* f = open(text, name);
    std::unique_ptr<COhrwerk> o;
    std::string err = vadtest::captureStderr([&] { o.reset(new COhrwerk(f, gen)); });
    if (clean) {
      EXPECT_EQ(err, kSetupLines);
    }
    return o;
  }

  SScript Script;
};

// One delivered frame.
struct SGot {
  long Num;
  ESpeechFlag Flag;
  short NrUndef, InUndef;
  gen2001::sFeature Vec;
};

// Every result of getNext until the end: frames, and -1 for a gap.
std::vector<SGot> readAll(COhrwerk& o, std::vector<long>* order = nullptr) {
  std::vector<SGot> got;
  for (int guard = 0; guard < 100000; ++guard) {
    gen2001::sFeature* v = o.getNext();
    if (!v) {
      if (!o.testRdIsRun()) break;
      if (order) order->push_back(-1);
      continue;
    }
    const gen2001::sFeatBufEntry* e = o.getRdEntry();
    EXPECT_EQ(v, &e->Vec);
    got.push_back({o.getRdNum(), o.getRdFlag(), e->NrUndef, e->InUndef, *v});
    if (order) order->push_back(o.getRdNum());
  }
  return got;
}

// The deltas the ring should give, from the normalised records of the whole
// signal with four copies of the first frame before it and five of the last
// after it; norms from a gain control on cfg, learning from every record when
// cfg lets it.
struct SOracle {
  std::vector<std::vector<float>> Pre, Delta, DDelta, Norm, DNorm, DDNorm;  // per frame
};
std::vector<float> diff(const std::vector<std::vector<float>>& x, size_t i) {
  std::vector<float> d(x[i].size(), 0.0f);
  const float c[4] = {-1.0f, -0.5f, 0.5f, 1.0f};
  const size_t at[4] = {i - 2, i - 1, i + 1, i + 2};
  for (int k = 0; k < 4; ++k)
    for (size_t j = 0; j < d.size(); ++j) d[j] += c[k] * x[at[k]][j];
  return d;
}
SOracle oracle(const std::vector<std::vector<float>>& lean, FILE* cfg) {
  std::vector<std::vector<float>> ext(4, lean.front());
  ext.insert(ext.end(), lean.begin(), lean.end());
  for (int i = 0; i < 5; ++i) ext.push_back(lean.back());
  // Normalised in the ring's order, which matters to a learning gain control:
  // the priming walks back from frame 0 (copies -1 to -4), then frame 0 on.
  CGainControl gain(cfg, 0.01, kFlags2001);
  std::vector<std::vector<float>> norm(ext.size(), std::vector<float>(4));
  std::vector<size_t> order = {3, 2, 1, 0};
  for (size_t i = 4; i < ext.size(); ++i) order.push_back(i);
  for (size_t i : order) gain.normVec(ext[i].data(), norm[i].data(), S);
  std::vector<std::vector<float>> d(ext.size()), dn(ext.size());
  for (size_t i = 2; i + 2 < ext.size(); ++i) {
    d[i] = diff(ext, i);
    dn[i] = diff(norm, i);
  }
  SOracle o;
  for (size_t n = 0; n < lean.size(); ++n) {
    size_t i = n + 4;
    o.Pre.push_back(ext[i]);
    o.Delta.push_back(d[i]);
    o.DDelta.push_back(diff(d, i));
    o.Norm.push_back(norm[i]);
    o.DNorm.push_back(dn[i]);
    o.DDNorm.push_back(diff(dn, i));
  }
  return o;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-4 + 1e-5 * std::fabs(want[i])) << what << " [" << i << "]";
}

void expectMatchesOracle(const SGot& g, const SOracle& o) {
  size_t n = size_t(g.Num);
  std::string at = "frame " + std::to_string(g.Num);
  EXPECT_EQ(recVec(&g.Vec.Pre), o.Pre[n]) << at;
  expectNear(recVec(&g.Vec.Delta.TotalEnergy), o.Delta[n], at + " Delta");
  expectNear(recVec(&g.Vec.DDelta.TotalEnergy), o.DDelta[n], at + " DDelta");
  expectNear(recVec(&g.Vec.Norm.TotalEnergy, 4), o.Norm[n], at + " Norm");
  expectNear(recVec(&g.Vec.DNorm.TotalEnergy, 4), o.DNorm[n], at + " DNorm");
  expectNear(recVec(&g.Vec.DDNorm.TotalEnergy, 4), o.DDNorm[n], at + " DDNorm");
}

// ------------------------------------------------------------ run labelling

TEST(OhrwerkRunFlag, TableOfBothDetectors) {
  struct Case {
    ESpeechFlag last, next, two, three;
  } cases[] = {
      {P, P, PUP, PUP}, {P, S, PUS, PUS}, {P, O, PUS, PUO},
      {S, P, SUP, SUP}, {S, S, SUS, SUS}, {S, O, SUS, SUO},
      {O, P, SUP, OUP}, {O, S, SUS, OUS}, {O, O, SUS, OUO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ohrwerkRunFlag(c.last, c.next, false), c.two) << speechFlagName(c.last) << speechFlagName(c.next);
    EXPECT_EQ(ohrwerkRunFlag(c.last, c.next, true), c.three) << speechFlagName(c.last) << speechFlagName(c.next);
  }
}

TEST_F(OhrwerkTest, UndecidedRunsAreLabelledByTheDecisionsAround) {
  struct Row {
    ESpeechFlag flag;
    short nr, in;
  };
  struct Table {
    bool three;
    std::vector<ESpeechFlag> script;
    std::vector<Row> want;
  } tables[] = {
      // Two classes: the decision after a run picks ..P or ..S (O counts as
      // S), the one before P.. or S.. (O counts as S); the end counts as P.
      {false,
       {U, U, S, S, U, P, P, U, U, U, O, U, P, U},
       {{PUS, 2, 0}, {PUS, 2, 1}, {S, 0, 0}, {S, 0, 0}, {SUP, 1, 0}, {P, 0, 0}, {P, 0, 0},
        {PUS, 3, 0}, {PUS, 3, 1}, {PUS, 3, 2}, {O, 0, 0}, {SUP, 1, 0}, {P, 0, 0}, {PUP, 1, 0}}},
      // Three classes, the same script.
      {true,
       {U, U, S, S, U, P, P, U, U, U, O, U, P, U},
       {{PUS, 2, 0}, {PUS, 2, 1}, {S, 0, 0}, {S, 0, 0}, {SUP, 1, 0}, {P, 0, 0}, {P, 0, 0},
        {PUO, 3, 0}, {PUO, 3, 1}, {PUO, 3, 2}, {O, 0, 0}, {OUP, 1, 0}, {P, 0, 0}, {PUP, 1, 0}}},
      // Three classes, the runs after S and O.
      {true,
       {O, U, S, U, O, U, O, U, U, S, U, S, O, U},
       {{O, 0, 0}, {OUS, 1, 0}, {S, 0, 0}, {SUO, 1, 0}, {O, 0, 0}, {OUO, 1, 0}, {O, 0, 0},
        {OUS, 2, 0}, {OUS, 2, 1}, {S, 0, 0}, {SUS, 1, 0}, {S, 0, 0}, {O, 0, 0}, {OUP, 1, 0}}},
  };
  for (const Table& t : tables) {
    Script.Flags = t.script;
    CCfg cfg("P", t.three);  // every decided or labelled frame, none undecided
    auto o = make(cfg.str());
    ASSERT_EQ(o->startOhrwerk(signal(14).c_str()), 0);
    std::vector<SGot> got = readAll(*o);
    ASSERT_EQ(got.size(), t.want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].Num, long(k));
      EXPECT_EQ(got[k].Flag, t.want[k].flag) << "frame " << k << " " << speechFlagName(got[k].Flag);
      EXPECT_EQ(got[k].NrUndef, t.want[k].nr) << "frame " << k;
      EXPECT_EQ(got[k].InUndef, t.want[k].in) << "frame " << k;
    }
    EXPECT_EQ(naiveLabels(t.script, t.three), [&] {
      std::vector<ESpeechFlag> f;
      for (const Row& r : t.want) f.push_back(r.flag);
      return f;
    }());
  }
}

TEST_F(OhrwerkTest, ReadModeUDoesNotWaitForTheRunDecision) {
  // Ten undecided frames then S: at delivery the run is not decided yet.
  Script.Flags = {P, U, U, U, U, U, U, U, U, U, U, S};
  auto o = make(CCfg("U", false).str());
  ASSERT_EQ(o->startOhrwerk(signal(12).c_str()), 0);
  std::vector<SGot> got = readAll(*o);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[1].Flag, U);
  EXPECT_EQ(got[11].Flag, S);
  // The labels arrive in the ring later; the last run entry reads PUS now.
  EXPECT_EQ(o->getRdEntry()->Last->Flag, PUS);
}

// ------------------------------------------------------------ read paths

TEST_F(OhrwerkTest, NormalisedPathEqualsTheSimplePreprocessorWithoutCompensation) {
  // Read mode U, compensation at its defaults (long-term variance 0, short-term
  // mean 0), gain maxima 0: every record is the simple preprocessor's.
  const unsigned n = 60;
  std::string sig = signal(n, 7);
  std::vector<std::vector<float>> lean = leanRecords(sig);
  ASSERT_EQ(lean.size(), n);
  CCfg cfg("U", false);
  auto o = make(cfg.str(), kOhrwerkGen2001);
  ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
  std::vector<SGot> got = readAll(*o);
  ASSERT_EQ(got.size(), n);
  SOracle want = oracle(lean, open(cfg.str()));
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(got[k].Num, long(k));
    expectMatchesOracle(got[k], want);
  }
  // The end: NULL with the reader stopped, the end fill never delivered.
  EXPECT_EQ(o->testRdIsRun(), 0);
  EXPECT_EQ(vadtest::captureStderr([&] { EXPECT_EQ(o->getNext(), nullptr); }),
            "ERROR ohrwerk      302, 'COhrwerk' getNext: read Ohrwerk is stopped\n");
  EXPECT_EQ(o->getWrTotal(), n);
  EXPECT_EQ(o->getRdTotal(), n);
}

TEST_F(OhrwerkTest, RawPathGivesEveryFrameThenTheEndFill) {
  const unsigned n = 100;
  std::string sig = signal(n, 5);
  std::vector<std::vector<float>> lean = leanRecords(sig);
  CCfg cfg("PUS", false);
  auto o = make(cfg.str(), kOhrwerkGen2001);
  CPreFeatureCore post(128, 16000.0, gen2001::kPreFeatureForm);
  for (int pass = 0; pass < 2; ++pass) {  // the second after clearOhrwerk
    ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
    std::vector<float> last;
    for (unsigned k = 0; k < n + 5; ++k) {
      gen2001::sPreFeature* r = o->getNextPre();
      ASSERT_NE(r, nullptr) << k;
      EXPECT_EQ(o->getRdNum(), long(k));
      std::vector<float> raw = recVec(r);
      if (k < n) {
        // The raw record is the simple one before its loudness post-processing.
        std::vector<float> p = raw;
        post.postPreSpecVec(p.data());
        EXPECT_EQ(p, lean[k]) << k;
        last = raw;
      } else {
        EXPECT_EQ(raw, last) << k;  // a copy of frame n - 1
        EXPECT_EQ(o->getRdFlag(), P);
      }
    }
    EXPECT_EQ(o->getNextPre(), nullptr);
    EXPECT_EQ(o->getNextPre(), nullptr);
    EXPECT_EQ(o->testRdIsRun(), 1);  // the raw path stays in its state
    o->clearOhrwerk();
  }
}

TEST_F(OhrwerkTest, EndFillCopiesCarryTheEndValuesNotTheSlotsOldOnes) {
  // 210 speech frames: the copies land in slots that held speech frames.
  Script.Flags.assign(210, S);
  auto o = make(CCfg("U", false).str());
  ASSERT_EQ(o->startOhrwerk(signal(210).c_str()), 0);
  for (int k = 0; k < 210; ++k) ASSERT_NE(o->getNextPre(), nullptr);
  EXPECT_EQ(o->getRdEntry()->ProbSp, 0.25);
  for (int k = 0; k < 5; ++k) {
    ASSERT_NE(o->getNextPre(), nullptr);
    const gen2001::sFeatBufEntry* e = o->getRdEntry();
    EXPECT_EQ(e->Num, 210 + k);
    EXPECT_EQ(e->Flag, P);
    EXPECT_EQ(e->ProbSp, -1.0);
    EXPECT_EQ(e->ProbSi, -1.0);
  }
  EXPECT_EQ(o->getNextPre(), nullptr);
}

TEST_F(OhrwerkTest, ShortSignalsStartAndEndWithoutASecondEndFill) {
  for (unsigned n : {2u, 4u}) {
    std::string sig = signal(n, n);
    auto o = make(CCfg("U", false).str(), kOhrwerkGen2001);
    ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0) << n;
    std::vector<SGot> got = readAll(*o);
    ASSERT_EQ(got.size(), n);
    EXPECT_EQ(got.back().Num, long(n - 1));
    EXPECT_EQ(o->getRdTotal(), n);
    ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
    unsigned raw = 0;
    while (o->getNextPre()) ++raw;
    EXPECT_EQ(raw, n + 5) << n;
  }
  // One read of 320 samples gives no frame: the window buffer refuses it.
  std::string empty = signal(0);
  auto o = make(CCfg("U", false).str(), kOhrwerkGen2001);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(o->startOhrwerk(empty.c_str()), -1); });
  EXPECT_EQ(err, "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: " + empty +
                     "\nERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n");
}

TEST_F(OhrwerkTest, GapsSkipFramesBelowTheReadModeAndProcessEachFrameOnce) {
  // Short and long stretches below PUS (P, PUP, O, SUP, ...).
  Script.Flags = {S, S, S, P, S, S, S, U, U, S, P, P, S, S, S, S, P, P, P, P, P, P, P, P, P, P,
                  S, S, U, U, U, P, S, S, O, S, S, S, U, S, S, S, P, P, U, U, U, U, S, S};
  const unsigned n = unsigned(Script.Flags.size());
  ASSERT_EQ(n % 2, 0u);
  std::string sig = signal(n, 11);
  std::vector<std::vector<float>> lean = leanRecords(sig);
  CCfg cfg("PUS", false);
  auto o = make(cfg.str());
  ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
  std::vector<long> order;
  std::vector<SGot> got = readAll(*o, &order);

  // Expected order: the wanted frames, one gap (-1) between two runs of them.
  std::vector<ESpeechFlag> labels = naiveLabels(Script.Flags, false);
  std::vector<long> want;
  for (unsigned k = 0; k < n; ++k) {
    if (labels[k] >= PUS)
      want.push_back(long(k));
    else if (!want.empty() && want.back() != -1)
      want.push_back(-1);
  }
  EXPECT_EQ(order, want);

  SOracle w = oracle(lean, open(cfg.str()));
  for (const SGot& g : got) {
    EXPECT_EQ(g.Flag, labels[size_t(g.Num)]);
    expectMatchesOracle(g, w);
  }
  // Reads and skips walk every frame up to the last, each adapting the entry
  // four ahead, and the first priming frames 0 to 3: every frame and the
  // first four end-fill copies (numbers n to n + 3, flag P) adapt the
  // detector exactly once, the copies before frame 0 never.
  std::map<long, int> times;
  for (auto& u : Script.Updates) {
    ++times[u.first];
    if (u.first >= long(n)) {
      EXPECT_EQ(u.second, P) << "copy " << u.first;
    }
  }
  std::map<long, int> once;
  for (long k = 0; k < long(n) + 4; ++k) once[k] = 1;
  EXPECT_EQ(times, once);
}

TEST_F(OhrwerkTest, CopiesAroundTheSignalAdaptLikeFrames) {
  // 60 speech frames read in full; compensation and gain control learn from
  // every flag (threshold U). The reads post-process the four copies of frame
  // 0 before it and four of the five copies of frame 59 after it: 68 records.
  const unsigned n = 60;
  Script.Flags.assign(n, S);
  std::string sig = signal(n, 23);
  std::vector<std::vector<float>> lean = leanRecords(sig);
  CCfg cfg("U", false);
  cfg.set("GainCtrl.UpdateMax", "Yes");
  cfg.set("GainCtrl.UpdateUse", "U");
  cfg.set("LineNorm.TrainLongTime", "Yes");
  cfg.set("LineNorm.UpdateUse", "U");
  // The raw bands of every frame, from a second object's raw path.
  std::vector<std::vector<float>> bands;
  {
    auto raw = make(CCfg("U", false).str(), kOhrwerkGen2001);
    ASSERT_EQ(raw->startOhrwerk(sig.c_str()), 0);
    for (unsigned k = 0; k < n; ++k) {
      const float* r = reinterpret_cast<const float*>(raw->getNextPre());
      ASSERT_NE(r, nullptr);
      bands.emplace_back(r + kFeatSpec, r + kFeatSpec + 20);
    }
  }
  auto o = make(cfg.str());
  ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
  std::vector<SGot> got = readAll(*o);
  ASSERT_EQ(got.size(), n);

  // The gain control: the oracle's own gain control learns from the whole
  // extended sequence in order, the copies before frame 0 first.
  SOracle w = oracle(lean, open(cfg.str()));
  for (const SGot& g : got) expectMatchesOracle(g, w);

  // The compensation: 68 vectors, their long-term mean that of the bands
  // with frame 0 and frame 59 counted five times each.
  const CLineNorm& ln = o->getLineNorm();
  EXPECT_EQ(ln.getNrVectors(), 68u);
  for (unsigned b = 0; b < 20; ++b) {
    double sum = 0.0;
    for (unsigned k = 0; k < n; ++k) sum += bands[k][b];
    sum += 4.0 * bands[0][b] + 4.0 * bands[n - 1][b];
    EXPECT_NEAR(ln.getTrainMean()[b], sum / 68.0, 1e-4 * (1.0 + std::fabs(sum / 68.0))) << "band " << b;
  }

  // The detector: frames 0 to 59 as S, then the end-fill copies 60 to 63 as
  // P; the copies before frame 0 never.
  std::vector<std::pair<long, ESpeechFlag>> updates;
  for (long k = 0; k < long(n) + 4; ++k) updates.push_back({k, k < long(n) ? S : P});
  EXPECT_EQ(Script.Updates, updates);
}

TEST_F(OhrwerkTest, OverlongUndecidedRunOverflowsTheRing) {
  // 5 S, 300 U, 21 S. The reader waits at frame 5; before the write of frame
  // k >= 10 the ring holds frames 5 .. k-1, so from k = 199 on (195 + 5 = 200
  // entries) each write drops the oldest unread frame: frames 199 to 305 give
  // 107 reports, and reading resumes at frame 5 + 107 = 112.
  Script.Flags.assign(5, S);
  Script.Flags.insert(Script.Flags.end(), 300, U);
  Script.Flags.insert(Script.Flags.end(), 21, S);
  const unsigned n = 326;
  std::string sig = signal(n, 13);
  std::vector<std::vector<float>> lean = leanRecords(sig);
  CCfg cfg("PUS", false);
  auto o = make(cfg.str());
  ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
  std::vector<SGot> got;
  std::string err = vadtest::captureStderr([&] { got = readAll(*o); });
  std::string line = "ERROR ohrwerk      414, 'COhrwerk' writeEntry: buffer overflow\n";
  std::string all;
  for (int i = 0; i < 107; ++i) all += line;
  EXPECT_EQ(err, all);
  std::vector<long> nums;
  for (const SGot& g : got) nums.push_back(g.Num);
  std::vector<long> want = {0, 1, 2, 3, 4};
  for (long k = 112; k < long(n); ++k) want.push_back(k);
  EXPECT_EQ(nums, want);
  SOracle w = oracle(lean, open(cfg.str()));
  for (const SGot& g : got) {
    expectMatchesOracle(g, w);
    if (g.Num >= 112 && g.Num < 305) {
      EXPECT_EQ(g.Flag, SUS);
      EXPECT_EQ(g.NrUndef, 300);
      EXPECT_EQ(g.InUndef, g.Num - 5);
    }
  }
  // The run's labels stop short of the ring size: the decision that ended it
  // (whose slot the run's 200th entry from the end shared) keeps its flag.
  EXPECT_EQ(got[5 + 305 - 112].Num, 305);
  EXPECT_EQ(got[5 + 305 - 112].Flag, S);
}

// ------------------------------------------------------------ errors, states

TEST_F(OhrwerkTest, WrongOrdersAndBadFilesAreReported) {
  CCfg cfg("U", false);
  auto o = make(cfg.str(), kOhrwerkGen2001);
  std::string good = signal(20);
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string err;
  } cases[] = {
      {"getNext before a start", [&] { EXPECT_EQ(o->getNext(), nullptr); },
       "ERROR ohrwerk      302, 'COhrwerk' getNext: read Ohrwerk is stopped\n"},
      {"getNextPre before a start", [&] { EXPECT_EQ(o->getNextPre(), nullptr); },
       "ERROR ohrwerk      208, 'COhrwerk' getNextPre: Ohrwerk is not started\n"},
      {"getNext after getNextPre",
       [&] {
         ASSERT_EQ(o->startOhrwerk(good.c_str()), 0);
         EXPECT_NE(o->getNextPre(), nullptr);
         EXPECT_EQ(o->getNext(), nullptr);
       },
       "ERROR ohrwerk      302, 'COhrwerk' getNext: read Ohrwerk is stopped\n"},
      {"getNextPre after getNext",
       [&] {
         ASSERT_EQ(o->startOhrwerk(good.c_str()), 0);
         EXPECT_NE(o->getNext(), nullptr);
         EXPECT_EQ(o->getNextPre(), nullptr);
       },
       "ERROR ohrwerk      204, 'COhrwerk' getNextPre: post proc. already running\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(vadtest::captureStderr(c.run), c.err) << c.what;

  // A file at 8000 Hz is refused; the next file starts.
  std::string slow = signal(20, 3, 8000);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(o->startOhrwerk(slow.c_str()), -1); });
  EXPECT_EQ(err, "ERROR ohrwerk      150, 'COhrwerk' startOhrwerk: sampling frq. of " + slow +
                     " is 8000 Hz, wanted 16000 Hz\n");
  EXPECT_EQ(o->testRdIsRun(), 0);
  ASSERT_EQ(o->startOhrwerk(good.c_str()), 0);
  EXPECT_EQ(readAll(*o).size(), 20u);

  // A missing file: the reader's report, then the preprocessor's.
  std::string missing = Dir.file("none.nist");
  err = vadtest::captureStderr([&] { EXPECT_EQ(o->startOhrwerk(missing.c_str()), -1); });
  EXPECT_NE(err.find(missing), std::string::npos);
  const std::string tail = "ERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n";
  ASSERT_GE(err.size(), tail.size());
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  ASSERT_EQ(o->startOhrwerk(good.c_str()), 0);
  EXPECT_EQ(readAll(*o).size(), 20u);
}

TEST_F(OhrwerkTest, SetupLinesOncePerObject) {
  FILE* f = open(CCfg("U", true).str());
  std::string err = vadtest::captureStderr([&] {
    COhrwerk a(f);
    COhrwerk b(f);
    EXPECT_EQ(a.getVocSelUseOverlap(), 1);
    EXPECT_EQ(a.getVocSelNrOfMixOv(), 1);
    EXPECT_EQ(a.getReadMode(), U);
  });
  EXPECT_EQ(err, kSetupLines + kSetupLines);
}

// What a constructor's stderr shows of its key reads: each Ohrwerk. key whose
// read failed, the other keys as their component's prefix (runs of one
// component as one item), and "<setup>" for the four set-up lines.
std::vector<std::string> readTrace(const std::string& err) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(pos, end - pos);
    pos = end + 1;
    std::string item = line;
    if (kSetupLines.find(line + "\n") != std::string::npos) {
      item = "<setup>";
    } else if (line.find("can't read") != std::string::npos) {
      const std::string key = line.substr(line.rfind(' ') + 1);
      item = key.compare(0, 8, "Ohrwerk.") == 0 ? key : key.substr(0, key.find('.') + 1);
    }
    if (out.empty() || out.back() != item) out.push_back(item);
  }
  return out;
}

TEST_F(OhrwerkTest, SettingsAreReadInTheirOrderThenTheComponentsKeys) {
  // One key of each kind left out (entries in the file's order, which is not
  // the order of the reads).
  CCfg full("U", false);
  for (const char* k : {"Ohrwerk.ReadMode", "Ohrwerk.SampleShift", "Ohrwerk.Preemphase", "Ohrwerk.UseVocSelOverlap",
                        "LineNorm.UpdateTau", "GainCtrl.TauFall", "VadDet.Update.Write"})
    full.omit(k);
  struct SCase {
    const char* what;
    std::string cfg;
    std::function<void(FILE*)> build;
    std::vector<std::string> want;
  } cases[] = {
      {"2001", full.str(), [](FILE* f) { COhrwerk o(f); },
       {"Ohrwerk.ReadMode", "Ohrwerk.SampleShift", "Ohrwerk.Preemphase", "Ohrwerk.UseVocSelOverlap", "LineNorm.",
        "GainCtrl.", "<setup>", "VadDet."}},
      // The device only: every other read fails. No overlap key and no set-up
      // lines in this generation.
      {"1996", "Ohrwerk.Device = FileILS\n", [](FILE* f) { gen1996::COhrwerk o(f); },
       {"Ohrwerk.ReadMode", "Ohrwerk.SampleShift", "Ohrwerk.Preemphase", "LineNorm.", "GainCtrl.", "VadDet."}},
  };
  for (const SCase& c : cases) {
    FILE* f = open(c.cfg);
    EXPECT_EQ(readTrace(vadtest::captureStderr([&] { c.build(f); })), c.want) << c.what;
  }

  // All five settings are read before the chain is built on the device.
  FILE* f = open("Ohrwerk.Device = NoSuch\n");
  b2test::FatalResult r = b2test::runToExit([&] { COhrwerk o(f); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ERROR paramet      686, 'CParEnum' can't read value for: Ohrwerk.ReadMode\n"
            "ERROR paramet      125, 'CParInt' can't read value for: Ohrwerk.SampleShift\n"
            "ERROR paramet      254, 'CParFloat' can't read value for: Ohrwerk.Preemphase\n"
            "ERROR paramet      193, 'CParBool' can't read value for: Ohrwerk.UseVocSelOverlap\n"
            "FATAL framer        73, 'CFramerBuffer' unknown audio device: NoSuch\n");
}

TEST_F(OhrwerkTest, ARecordLongerThanTheRingEntryIsFatal) {
  // A form of 20 bands and 5 further values needs 29 floats; the entry has 24.
  SPreFeatureForm longForm = gen2001::kPreFeatureForm;
  longForm.Further = 5;
  SOhrwerkGeneration g = kOhrwerkGen2001;
  g.Form = &longForm;
  FILE* f = open(CCfg("U", false).str());
  b2test::FatalResult r = b2test::runToExit([&] { COhrwerk o(f, g); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "FATAL ohrwerk       89, 'COhrwerk' feature record longer than buffer entry\n");
}

// ------------------------------------------------------------ parameter files

TEST_F(OhrwerkTest, AppendParWritesEveryBlockButNotTheOverlapChoice) {
  CCfg cfg("PUS", true);
  FILE* in = open(cfg.str());
  FILE* out = open("", "new.par");
  std::string err = vadtest::captureStderr([&] {
    COhrwerk o(in);
    EXPECT_EQ(o.appendPar(out), 0);
  });
  std::fflush(out);
  // The blocks, each from its own component built on the same file.
  std::string want = "// 1. Ohrwerk.  general parameters for preprocessing\n"
                     "Ohrwerk.Device = FileNIST\nOhrwerk.ReadMode = PUS\nOhrwerk.SampleShift = 0     \n"
                     "Ohrwerk.Preemphase = 0.000000e+00     \n\n";
  FILE* parts[6];
  for (int i = 0; i < 6; ++i) parts[i] = open("", "part" + std::to_string(i));
  vadtest::captureStderr([&] {
    CSpeechNonSpeechOverlap det(kRecLen, 0.01, in, gen2001::kVocSelGeneration);
    CLineNorm ln(20, in, 0.01);
    CGainControl gc(in, 0.01, kFlags2001);
    det.appendFixPar(parts[0]);
    ln.appendFixPar(parts[1]);
    gc.appendFixPar(parts[2]);
    det.appendUpdPar(parts[3]);
    ln.appendUpdPar(parts[4]);
    gc.appendUpdPar(parts[5]);
  });
  for (int i = 0; i < 6; ++i) {
    std::fflush(parts[i]);
    want += contents("part" + std::to_string(i)) + "\n";
  }
  std::string got = contents("new.par");
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.find("UseVocSelOverlap"), std::string::npos);
  // The overlap mixtures' notice, once per mixture of the three classes.
  std::string notices;
  for (int i = 0; i < 3; ++i) notices += "'CSpeechNonSpeech' appendUPDparameter called";
  EXPECT_EQ(err, kSetupLines + notices);

  // Read back, the file selects the two-class detector (and reports the key).
  err = vadtest::captureStderr([&] {
    COhrwerk back(out);
    EXPECT_EQ(back.getVocSelUseOverlap(), 0);
    EXPECT_EQ(back.getVocSelNrOfMixOv(), 0);
    EXPECT_EQ(back.getReadMode(), PUS);
  });
  EXPECT_NE(err.find("Ohrwerk.UseVocSelOverlap"), std::string::npos);
}

TEST_F(OhrwerkTest, DestructionWritesBackDetectorThenGainControlThenCompensation) {
  for (bool three : {false, true}) {
    // Learning everywhere; one vector of each component left out of the file,
    // so that its write-back adds it at the end and shows the order.
    CCfg cfg("U", three);
    cfg.set("VadDet.Update.MeansAndVars", "Yes");
    cfg.set("VadDet.Update.Write", "Yes");
    cfg.set("VadDet.Update.Speech.Use", "PUS");
    cfg.set("GainCtrl.UpdateMax", "Yes");
    cfg.set("GainCtrl.UpdateWrite", "Yes");
    cfg.set("GainCtrl.UpdateUse", "U");
    cfg.set("LineNorm.TrainLongTime", "Yes");
    cfg.set("LineNorm.UpdateShortTime", "Yes");
    cfg.set("LineNorm.UpdateWrite", "Yes");
    cfg.set("LineNorm.UpdateUse", "U");
    cfg.vec("LineNorm.Train.Var", std::vector<float>(20, 1.0f));
    const std::vector<std::string> omitted = {"VadDet.Overlap.0.Mean", "VadDet.Speech.0.Mean",
                                              "VadDet.Silent.0.Mean", "GainCtrl.ShortTimeMax",
                                              "LineNorm.Current.Mean"};
    for (const std::string& k : omitted) cfg.omit(k);
    const std::string name = three ? "wb3.par" : "wb2.par";
    std::string sig = signal(80, 17);

    CCfg after = cfg;
    std::string appended;
    {
      auto o = make(cfg.str(), kOhrwerkGen2001, name, false);
      ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
      EXPECT_EQ(readAll(*o).size(), 80u);
      const CSpeechNonSpeech& det = o->getVocSel();
      const CLineNorm& ln = o->getLineNorm();
      auto v = [](const float* p, unsigned n) { return std::vector<float>(p, p + n); };
      // In place: the vectors the file holds.
      after.vec("VadDet.Speech.0.Var", v(det.getMixSp(0)->getVar(), kRecLen));
      after.vec("VadDet.Silent.0.Var", v(det.getMixSi(0)->getVar(), kRecLen));
      after.vec("LineNorm.Current.Var", v(ln.getCurVar(), 20));
      after.vec("LineNorm.Train.Mean", v(ln.getTrainMean(), 20));
      after.vec("LineNorm.Train.Var", v(ln.getTrainVar(), 20));
      // At the end, in the order of the write-backs.
      if (three) {
        const auto& ov = dynamic_cast<const CSpeechNonSpeechOverlap&>(det);
        after.vec("VadDet.Overlap.0.Var", v(ov.getMixOv(0)->getVar(), kRecLen));
        appended += vecAppended("VadDet.Overlap.0.Mean", v(ov.getMixOv(0)->getMean(), kRecLen));
      }
      appended += vecAppended("VadDet.Speech.0.Mean", v(det.getMixSp(0)->getMean(), kRecLen));
      appended += vecAppended("VadDet.Silent.0.Mean", v(det.getMixSi(0)->getMean(), kRecLen));
      appended += vecAppended("GainCtrl.ShortTimeMax", v(o->getGainControl().getMax(), 4));
      appended += vecAppended("LineNorm.Current.Mean", v(ln.getCurMean(), 20));
      // Something was learned in each of them; the compensation from the 80
      // frames and the copies around them that the reads post-process: four
      // before frame 0 and four of the five after the last frame.
      EXPECT_EQ(ln.getNrVectors(), 80u + 4u + 4u);
      EXPECT_NE(o->getGainControl().getMax()[0], 0.0f);
      EXPECT_NE(det.getMixSi(0)->getMean()[0], 0.0f);
      std::fflush(Files.back());
      EXPECT_EQ(contents(name), cfg.str()) << "nothing is written before destruction";
      vadtest::captureStderr([&] { o.reset(); });
    }
    std::fflush(Files.back());
    EXPECT_EQ(contents(name), after.str() + appended) << (three ? "three classes" : "two classes");
  }
}

TEST_F(OhrwerkTest, WithoutWriteBackKeysTheFileStaysAsItWas) {
  CCfg cfg("U", true);
  cfg.set("VadDet.Update.MeansAndVars", "Yes");
  cfg.set("GainCtrl.UpdateMax", "Yes");
  cfg.set("LineNorm.TrainLongTime", "Yes");
  std::string sig = signal(40, 19);
  {
    auto o = make(cfg.str(), kOhrwerkGen2001, "same.par");
    ASSERT_EQ(o->startOhrwerk(sig.c_str()), 0);
    readAll(*o);
  }
  EXPECT_EQ(contents("same.par"), cfg.str());
}

}  // namespace
