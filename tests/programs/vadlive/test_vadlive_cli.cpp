// End-to-end runs of the built vadlive on signals, label files and channel
// files the tests write; the recorder input through the stand-in recorder.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen1996.h"
#include "live_fixture.h"
#include "recorder_fixture.h"
#include "testsupport.h"
#include "vadlive.h"

using livetest::sModel;
using livetest::sMoments;
using livetest::sSig;
using livetest::Labels;

namespace {

const sSig kA{"a", 400, 100, 249, 1};
const sSig kB{"b", 350, 60, 219, 2};

std::string SignalLine(const std::string& sig, long ls, long le, const sVadSpan& v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "vadscan > signal: %s, start=%3ld, stop=%3ld; VadDet: start=%3ld, stop=%3ld\n",
                sig.c_str(), ls, le, v.Start, v.Stop);
  return buf;
}

std::string Report(const std::string& catalog, const sLiveStats& s) {
  FILE* f = std::tmpfile();
  PrintLiveReport(f, catalog.c_str(), s);
  std::string r;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) r.push_back(char(c));
  std::fclose(f);
  return r;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

class VadLiveCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const sSig* s : {&kA, &kB}) {
      vadtest::writeAudioFile(Sig(*s), vadtest::AudioFormat::ILS,
                              livetest::SpeechSignal(s->Frames, s->From, s->To, s->Seed));
      vadtest::writeFile(Lab(*s), Labels(*s));
    }
    // Models: the moments of the labelled classes of both signals.
    vadtest::writeFile(F("plain.cfg"), livetest::ChannelCfg(sModel{}));
    sMoments sp, si;
    for (const sSig* s : {&kA, &kB}) {
      std::vector<std::vector<float>> recs;
      vadtest::captureStderr([&] { recs = livetest::RawRecords(F("plain.cfg"), Sig(*s)); });
      for (size_t k = 0; k < recs.size(); k++) (long(k) >= s->From && long(k) <= s->To ? sp : si).add(recs[k]);
    }
    Model.SpMean = sp.mean();
    Model.SpVar = sp.var();
    Model.SiMean = si.mean();
    Model.SiVar = si.var();
  }
  std::string F(const std::string& name) const { return Dir.file(name); }
  std::string Sig(const sSig& s) const { return F(std::string(s.Name) + ".sig"); }
  std::string Lab(const sSig& s) const { return F(std::string(s.Name) + ".lab"); }
  vadtest::RunResult Run(const std::string& cfgText, const std::string& catalog) {
    vadtest::writeFile(F("chan.cfg"), cfgText);
    vadtest::writeFile(F("cat"), catalog);
    return vadtest::runProgram(vadtest::binPath("vadlive"), {F("chan.cfg"), F("cat")}, Dir.path());
  }
  // The span the library's preprocessor reads out of signal on a copy of cfgText.
  sVadSpan Detected(const std::string& cfgText, const std::string& signal) {
    vadtest::writeFile(F("copy.cfg"), cfgText);
    sVadSpan span;
    FILE* cfg = std::fopen(F("copy.cfg").c_str(), "r+");
    vadtest::captureStderr([&] {
      gen1996::COhrwerk pre(cfg);
      if (pre.startOhrwerk(signal.c_str()) == 0) span = DetectSpeechSpan(pre);
      pre.clearOhrwerk();
    });
    std::fclose(cfg);
    return span;
  }

  vadtest::TempDir Dir;
  sModel Model;
};

// A signal that does not start and one whose label file is missing are not
// scored: no result line, no histogram entry, a closing line that names them,
// and status -1.
TEST_F(VadLiveCli, ResultLinesAndReport) {
  std::string cfg = livetest::ChannelCfg(Model);
  std::string cat = Sig(kA) + " " + Lab(kA) + "\n" + F("x.sig") + " " + Lab(kA) + "\n" + Sig(kB) + "," +
                    F("missing.lab") + "\n" + Sig(kB) + "\t" + Lab(kB) + "\n";
  vadtest::RunResult r = Run(cfg, cat);
  EXPECT_EQ(255, r.status) << r.err;

  sVadSpan a = Detected(cfg, Sig(kA)), b = Detected(cfg, Sig(kB));
  // The models separate the loud stretch from the noise to within a few frames.
  EXPECT_NEAR(double(kA.From), double(a.Start), 5.0);
  EXPECT_NEAR(double(kA.To), double(a.Stop), 5.0);
  EXPECT_NEAR(double(kB.From), double(b.Start), 5.0);
  EXPECT_NEAR(double(kB.To), double(b.Stop), 5.0);

  sLiveStats s;
  s.addSignal(kA.From, kA.To, a.Start, a.Stop);
  s.addSignal(kB.From, kB.To, b.Start, b.Stop);
  EXPECT_EQ(SignalLine(Sig(kA), kA.From, kA.To, a) + SignalLine(Sig(kB), kB.From, kB.To, b) + Report(F("cat"), s),
            r.out);
  EXPECT_EQ(1u, Count(r.err, "ERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n"));
  EXPECT_EQ(1u, Count(r.err, "ERROR vadscan      102, can't open label-file: " + F("missing.lab") + "\n"));
  EXPECT_TRUE(EndsWith(r.err, "\nERROR vadscan      130, scored 2 of 4 lines of catalog-file: " + F("cat") +
                                  "; skipped: lines 2, 3\n"))
      << r.err;
  EXPECT_EQ(0u, Count(r.err, "ERROR vadscan      127"));
  EXPECT_EQ(0u, Count(r.err, "paramet"));  // the channel file holds every key
  EXPECT_EQ(cfg, vadtest::readFile(F("chan.cfg")));  // nothing writes back
}

TEST_F(VadLiveCli, ReadModeUReportsEveryUndecidedFrame) {
  std::string cfg = livetest::ChannelCfg(Model, "No", "No", "FileILS", "U");
  // The undecided frames the preprocessor reads out under U.
  vadtest::writeFile(F("copy.cfg"), cfg);
  long undecided = 0;
  FILE* f = std::fopen(F("copy.cfg").c_str(), "r+");
  vadtest::captureStderr([&] {
    gen1996::COhrwerk pre(f);
    ASSERT_EQ(0, pre.startOhrwerk(Sig(kA).c_str()));
    while (pre.testRdIsRun())
      if (pre.getNext() && pre.getRdFlag() == U) undecided++;
    pre.clearOhrwerk();
  });
  std::fclose(f);
  ASSERT_GT(undecided, 0);

  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + Lab(kA) + "\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(size_t(undecided), Count(r.err, "ERROR vadscan      127, wrong cfg-file use: Ohrwerk.ReadMode = P\n"));
}

TEST_F(VadLiveCli, OneTokenLineEndsTheCatalogue) {
  std::string cfg = livetest::ChannelCfg(Model);
  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + "\n" + Sig(kB) + " " + Lab(kB) + "\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("!Warn vadscan       83, catalog-file ends at its line without label-file: " + F("cat") +
                ", line 2; line 3 and after are not read\n",
            r.err);
  EXPECT_EQ(1u, Count(r.out, "vadscan > signal: "));
  EXPECT_EQ(1u, Count(r.out, "\nvadscan > delta start / stop histogram, catalog-file: "));
}

// Read mode PUS: the first gap ends a signal's loop, so the second loud
// stretch is never read and the stop is that of the first.
TEST_F(VadLiveCli, FirstGapEndsTheSignal) {
  const sSig two{"two", 400, 100, 149, 3};
  std::vector<int16_t> s = livetest::SpeechSignal(two.Frames, two.From, two.To, two.Seed);
  std::vector<int16_t> second = livetest::SpeechSignal(two.Frames, 250, 299, two.Seed + 1);
  for (size_t i = 250 * livetest::kFrameShift; i < 300 * livetest::kFrameShift; i++) s[i] = second[i];
  vadtest::writeAudioFile(Sig(two), vadtest::AudioFormat::ILS, s);
  vadtest::writeFile(Lab(two), livetest::ZarLabels(100, 299, 399));
  std::string cfgP = livetest::ChannelCfg(Model);
  std::string cfgPUS = livetest::ChannelCfg(Model, "No", "No", "FileILS", "PUS");
  // Read mode P reads the whole signal: both stretches are found.
  sVadSpan whole = Detected(cfgP, Sig(two));
  EXPECT_NEAR(100.0, double(whole.Start), 5.0);
  EXPECT_NEAR(299.0, double(whole.Stop), 5.0);
  vadtest::RunResult r = Run(cfgPUS, Sig(two) + " " + Lab(two) + "\n");
  EXPECT_EQ(0, r.status) << r.err;
  sVadSpan first = Detected(cfgPUS, Sig(two));
  EXPECT_NEAR(100.0, double(first.Start), 5.0);
  EXPECT_NEAR(149.0, double(first.Stop), 5.0);
  EXPECT_EQ(0u, r.out.find(SignalLine(Sig(two), 100, 299, first))) << r.out;
}

TEST_F(VadLiveCli, CommandLineAndOpeningErrors) {
  vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadlive"), {"a", "b", "c"}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("usage: vadscan <channel-file> <catalog-file>\n", r.err);
  EXPECT_EQ("", r.out);
  r = vadtest::runProgram(vadtest::binPath("vadlive"), {F("none.cfg"), F("cat")}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadscan       73, can't open channel-file: " + F("none.cfg") + "\n", r.err);
  r = vadtest::runProgram(vadtest::binPath("vadlive"), {F("plain.cfg"), F("nocat")}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadscan       75, can't open catalog-file: " + F("nocat") + "\n", r.err);
  // a directory is no catalogue, not an empty one
  r = vadtest::runProgram(vadtest::binPath("vadlive"), {F("plain.cfg"), Dir.path()}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadscan       75, can't open catalog-file: " + Dir.path() + "\n", r.err);
  // /dev/zero has no size to read: no line, and no endless reading; like an
  // empty catalogue it scores nothing, and a run that scored nothing fails.
  r = vadtest::runProgram(vadtest::binPath("vadlive"), {F("plain.cfg"), "/dev/zero"}, Dir.path());
  EXPECT_EQ(255, r.status) << r.err;
  EXPECT_EQ("ERROR vadscan      130, scored 0 of 0 lines of catalog-file: /dev/zero\n", r.err);
}

// A catalogue that tries no line (empty, or its first line empty) prints the
// report of no signal and ends as one whose every line was skipped.
TEST_F(VadLiveCli, ACatalogueThatTriesNoLineFailsTheRun) {
  const std::string cfg = livetest::ChannelCfg(Model);
  for (const std::string& cat : {std::string(""), std::string("\r\n"), std::string("\n") + Sig(kA) + " " + Lab(kA) + "\n"}) {
    SCOPED_TRACE(cat);
    vadtest::RunResult r = Run(cfg, cat);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(Report(F("cat"), sLiveStats{}), r.out);
    EXPECT_TRUE(EndsWith(r.err, "ERROR vadscan      130, scored 0 of 0 lines of catalog-file: " + F("cat") + "\n"))
        << r.err;
  }
}

// A CR LF catalogue scores what the same catalogue with LF line ends does; a
// label file that does not open shows its invisible bytes (a tab is a
// separator, a vertical tab is not).
TEST_F(VadLiveCli, CrLfCatalogueAndInvisibleBytesInANameThatDoesNotOpen) {
  const std::string cfg = livetest::ChannelCfg(Model);
  const std::string lf = Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + "\t" + Lab(kB) + "\n\n";
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  vadtest::RunResult want = Run(cfg, lf);
  ASSERT_EQ(0, want.status) << want.err;
  vadtest::RunResult r = Run(cfg, crlf);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(want.out, r.out);
  EXPECT_EQ(want.err, r.err);

  r = Run(cfg, Sig(kA) + " " + Lab(kA) + "\v\r\n");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadscan      102, can't open label-file: " + Lab(kA) + "\\v\n" +
                "ERROR vadscan      130, scored 0 of 1 line of catalog-file: " + F("cat") + "; skipped: line 1\n",
            r.err);
}

TEST_F(VadLiveCli, ResultsThatCannotBeWrittenFailTheRun) {
  vadtest::writeFile(F("chan.cfg"), livetest::ChannelCfg(Model));
  vadtest::writeFile(F("cat"), Sig(kA) + " " + Lab(kA) + "\n");
  vadtest::RunResult r = vadtest::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" > /dev/full", vadtest::binPath("vadlive"), F("chan.cfg"), F("cat")},
      Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadscan       78, can't write result file; standard output: No space left on device\n", r.err);
}

// A leading pause that begins before frame 0 is read as it stands: the
// labelled span starts after its end (99 + 1) and stops before the trailing
// pause (250 - 1).
TEST_F(VadLiveCli, APauseBeforeFrameZeroGivesTheSpanAfterIt) {
  std::string cfg = livetest::ChannelCfg(Model);
  vadtest::writeFile(F("early.lab"), "??? -30 99 sw_/;\n??? 100 249 speech;\n??? 250 399 sw_\\;\n");
  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + F("early.lab") + "\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  sVadSpan a = Detected(cfg, Sig(kA));
  EXPECT_EQ(0u, r.out.find(SignalLine(Sig(kA), 100, 249, a))) << r.out;
}

// Ohrwerk.Device = recpump: the samples come from the stand-in recorder (here
// playing a.sig, then b.sig), whatever the catalogue names; every line starts
// it afresh. A line beyond its sources finds the stand-in ended, saying so,
// and is skipped as a signal that cannot be started: no line is reported on
// samples of another recording.
TEST_F(VadLiveCli, SamplesFromTheRecorder) {
  if (!livetest::CRecorderEnv::available()) GTEST_SKIP() << "no recorder stand-in";
  livetest::CRecorderEnv env;
  env.set("RECPUMP_SOURCE", Sig(kA) + ":" + Sig(kB));
  std::string cfg = livetest::ChannelCfg(Model, "No", "No", "recpump");
  vadtest::RunResult r = Run(cfg, "live1 " + Lab(kA) + "\nlive2 " + Lab(kB) + "\nlive3 " + Lab(kA) + "\n");
  EXPECT_EQ(255, r.status) << r.err;

  // The same samples from the files.
  sVadSpan a = Detected(livetest::ChannelCfg(Model), Sig(kA));
  sVadSpan b = Detected(livetest::ChannelCfg(Model), Sig(kB));
  EXPECT_EQ(0u, r.out.find(SignalLine("live1", kA.From, kA.To, a) + SignalLine("live2", kB.From, kB.To, b) + "\n"))
      << r.out;
  EXPECT_EQ(2u, Count(r.out, "vadscan > signal: "));
  EXPECT_EQ(r.err,
            "recpump: out of sources: the 2 of RECPUMP_SOURCE have all been played, one per recording; give one for "
            "each recording\n"
            "!Warn siginput     427, 'CSigInputRecpump' ADC process terminated during read\n"
            "ERROR framer       151, 'CFramerBuffer' can't get first signal-window from: live3\n"
            "ERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n"
            "ERROR vadscan      130, scored 2 of 3 lines of catalog-file: " +
                F("cat") + "; skipped: line 3\n");
}

// A recording too short to start (one request), lines after it, a label file
// missing: the live run gives what the run on the same samples from files
// gives, byte for byte, with the recorder writing every request in pieces and
// taking its signals late.
TEST_F(VadLiveCli, LiveRunEqualsTheFileRun) {
  if (!livetest::CRecorderEnv::available()) GTEST_SKIP() << "no recorder stand-in";
  vadtest::writeAudioFile(F("short.sig"), vadtest::AudioFormat::ILS, livetest::SpeechSignal(2, 5, 5, 7));
  std::string cat = F("short.sig") + " " + Lab(kA) + "\n" + Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + " " +
                    F("missing.lab") + "\n" + Sig(kB) + " " + Lab(kB) + "\n";
  vadtest::RunResult file = Run(livetest::ChannelCfg(Model), cat);
  EXPECT_EQ(255, file.status) << file.err;
  EXPECT_EQ(2u, Count(file.out, "vadscan > signal: "));
  EXPECT_EQ(1u, Count(file.err, "ERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n"));

  livetest::CRecorderEnv env;
  env.set("RECPUMP_SOURCE", F("short.sig") + ":" + Sig(kA) + ":" + Sig(kB) + ":" + Sig(kB));
  env.set("RECPUMP_PIECES", "100,300");
  env.set("RECPUMP_PIECE_MS", "1");
  env.set("RECPUMP_SIGNAL_MS", "2");
  vadtest::RunResult live = Run(livetest::ChannelCfg(Model, "No", "No", "recpump"), cat);
  EXPECT_EQ(255, live.status) << live.err;
  EXPECT_EQ(file.out, live.out);
  EXPECT_EQ(file.err, live.err);
}

// SIGTERM or SIGINT while the program waits for its recorder: the recorder is
// killed and reaped, and the program ends by the signal.
TEST_F(VadLiveCli, SignalsEndTheRecorderAndTheProgram) {
  if (!livetest::CRecorderEnv::available()) GTEST_SKIP() << "no recorder stand-in";
  vadtest::writeFile(F("chan.cfg"), livetest::ChannelCfg(Model, "No", "No", "recpump"));
  vadtest::writeFile(F("cat"), "live " + Lab(kA) + "\n");
  livetest::ExpectSignalsEndTheRecorder(vadtest::binPath("vadlive"), Dir.path(), F("chan.cfg"), F("cat"));
}

}  // namespace
