// End-to-end runs of the built vadlivefit: the trained models reach the
// channel file only through the detector's write-back.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../vadlive/live_fixture.h"
#include "../vadlive/recorder_fixture.h"
#include "testsupport.h"

using livetest::sModel;
using livetest::sMoments;
using livetest::sSig;
using livetest::Labels;

namespace {

const sSig kA{"a", 400, 100, 249, 1};
const sSig kB{"b", 350, 60, 219, 2};

void ExpectNear(const std::vector<double>& want, const std::vector<double>& got, double rel, const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t i = 0; i < want.size(); i++)
    EXPECT_NEAR(want[i], got[i], rel * (1.0 + std::fabs(want[i]))) << what << " " << i;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class VadLiveFitCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const sSig* s : {&kA, &kB}) {
      vadtest::writeAudioFile(Sig(*s), vadtest::AudioFormat::ILS,
                              livetest::SpeechSignal(s->Frames, s->From, s->To, s->Seed));
      vadtest::writeFile(Lab(*s), Labels(*s));
    }
    vadtest::writeFile(F("plain.cfg"), livetest::ChannelCfg(sModel{}));
  }
  std::string F(const std::string& name) const { return Dir.file(name); }
  std::string Sig(const sSig& s) const { return F(std::string(s.Name) + ".sig"); }
  std::string Lab(const sSig& s) const { return F(std::string(s.Name) + ".lab"); }
  vadtest::RunResult Run(const std::string& cfgText, const std::string& catalog) {
    vadtest::writeFile(F("chan.cfg"), cfgText);
    vadtest::writeFile(F("cat"), catalog);
    return vadtest::runProgram(vadtest::binPath("vadlivefit"), {F("chan.cfg"), F("cat")}, Dir.path());
  }
  // The moments the library's raw records give for the signals' labelled
  // speech and for all their other frames, the five end-fill copies of the
  // last frame (a silence frame, numbered past it) among them.
  void Oracle(const std::vector<const sSig*>& sigs, sMoments& sp, sMoments& si) {
    for (const sSig* s : sigs) {
      std::vector<std::vector<float>> recs;
      vadtest::captureStderr([&] { recs = livetest::RawRecords(F("plain.cfg"), Sig(*s)); });
      ASSERT_GT(recs.size(), size_t(s->To) + 1);
      for (size_t k = 0; k < recs.size(); k++) (long(k) >= s->From && long(k) <= s->To ? sp : si).add(recs[k]);
      for (int i = 0; i < 5; i++) si.add(recs.back());
    }
  }

  vadtest::TempDir Dir;
};

TEST_F(VadLiveFitCli, TrainedModelsReachTheChannelFile) {
  std::string cat = Sig(kA) + " " + Lab(kA) + "\n" + F("x.sig") + " " + Lab(kA) + "\n" + Sig(kB) + " " +
                    F("missing.lab") + "\n" + Sig(kB) + " " + Lab(kB) + "\n";
  vadtest::RunResult r = Run(livetest::ChannelCfg(sModel{}, "Yes", "Yes"), cat);
  // The lines that could not be used fail the run; the others still trained.
  EXPECT_EQ(255, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find("\nCan't start ohrwerk with signalfile " + F("x.sig") + "\n"));
  EXPECT_NE(std::string::npos, r.err.find("ERROR vadfit        93, can't open label-file: " + F("missing.lab") + "\n"));
  EXPECT_NE(std::string::npos, r.err.find("\nERROR vadfit       110, trained on 2 of 4 lines of catalog-file: " +
                                          F("cat") + "; skipped: lines 2, 3\n"))
      << r.err;

  sMoments sp, si;
  Oracle({&kA, &kB}, sp, si);
  EXPECT_EQ(150 + 160, sp.N);
  // Signals of R = Frames / 2 whole reads give 2R - 2 frames; the rest of
  // them and five copies each are silence.
  EXPECT_EQ((398 - 150 + 5) + (348 - 160 + 5), si.N);
  sModel got;
  got.SpMean = livetest::ReadVec(F("chan.cfg"), "VadDet.Speech.Mean");
  got.SpVar = livetest::ReadVec(F("chan.cfg"), "VadDet.Speech.Var");
  got.SiMean = livetest::ReadVec(F("chan.cfg"), "VadDet.Silent.Mean");
  got.SiVar = livetest::ReadVec(F("chan.cfg"), "VadDet.Silent.Var");
  ExpectNear(sp.mean(), got.SpMean, 1e-4, "speech mean");
  ExpectNear(sp.var(), got.SpVar, 1e-3, "speech var");
  ExpectNear(si.mean(), got.SiMean, 1e-4, "silence mean");
  ExpectNear(si.var(), got.SiVar, 1e-3, "silence var");
  // Only the four model vectors were rewritten, in place.
  EXPECT_EQ(livetest::ChannelCfg(got, "Yes", "Yes"), vadtest::readFile(F("chan.cfg")));
}

TEST_F(VadLiveFitCli, WithoutWriteBackTheFileStaysAsItWas) {
  std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "No");
  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + Lab(kA) + "\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(cfg, vadtest::readFile(F("chan.cfg")));
}

TEST_F(VadLiveFitCli, OneTokenLineEndsTheCatalogue) {
  std::string cat = Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + "\n" + Sig(kB) + " " + Lab(kB) + "\n";
  vadtest::RunResult r = Run(livetest::ChannelCfg(sModel{}, "Yes", "Yes"), cat);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("!Warn vadfit        79, catalog-file ends at its line without label-file: " + F("cat") +
                ", line 2; line 3 and after are not read\n",
            r.err);
  sMoments sp, si;
  Oracle({&kA}, sp, si);  // only the first line trained
  ExpectNear(sp.mean(), livetest::ReadVec(F("chan.cfg"), "VadDet.Speech.Mean"), 1e-4, "speech mean");
  ExpectNear(si.mean(), livetest::ReadVec(F("chan.cfg"), "VadDet.Silent.Mean"), 1e-4, "silence mean");
}

TEST_F(VadLiveFitCli, LongCatalogueLinesAreProcessed) {
  // A signal path of more than 255 characters, in directories of its own.
  std::string dir = Dir.path();
  for (int i = 0; i < 4; i++) {
    dir += "/" + std::string(70, char('p' + i));
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  }
  std::string sig = dir + "/a.sig";
  vadtest::writeFile(sig, vadtest::readFile(Sig(kA)));
  std::string line = sig + " " + Lab(kA) + "\n";
  ASSERT_GT(line.size(), 256u);
  vadtest::RunResult r = Run(livetest::ChannelCfg(sModel{}, "Yes", "Yes"), line);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  sMoments sp, si;
  Oracle({&kA}, sp, si);
  ExpectNear(sp.mean(), livetest::ReadVec(F("chan.cfg"), "VadDet.Speech.Mean"), 1e-4, "speech mean");
  ExpectNear(si.mean(), livetest::ReadVec(F("chan.cfg"), "VadDet.Silent.Mean"), 1e-4, "silence mean");
}

// The live run trains what the run on the same samples from files trains,
// byte for byte in the channel file: a recording too short to start, a label
// file missing (the clear then cuts a request short) and lines after both,
// with the recorder writing every request in pieces and taking its signals
// late.
TEST_F(VadLiveFitCli, LiveRunTrainsAsTheFileRun) {
  if (!livetest::CRecorderEnv::available()) GTEST_SKIP() << "no recorder stand-in";
  vadtest::writeAudioFile(F("short.sig"), vadtest::AudioFormat::ILS, livetest::SpeechSignal(2, 5, 5, 7));
  std::string cat = Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + " " + F("missing.lab") + "\n" + F("short.sig") +
                    " " + Lab(kA) + "\n" + Sig(kB) + " " + Lab(kB) + "\n" + Sig(kA) + " " + Lab(kA) + "\n";
  vadtest::RunResult file = Run(livetest::ChannelCfg(sModel{}, "Yes", "Yes"), cat);
  EXPECT_EQ(255, file.status) << file.err;  // lines 2 and 3 could not be used
  std::string trained = vadtest::readFile(F("chan.cfg"));
  EXPECT_NE(livetest::ChannelCfg(sModel{}, "Yes", "Yes"), trained);

  livetest::CRecorderEnv env;
  env.set("RECPUMP_SOURCE", Sig(kA) + ":" + Sig(kB) + ":" + F("short.sig") + ":" + Sig(kB) + ":" + Sig(kA));
  env.set("RECPUMP_PIECES", "100,300");
  env.set("RECPUMP_PIECE_MS", "1");
  env.set("RECPUMP_SIGNAL_MS", "3");
  vadtest::RunResult live = Run(livetest::ChannelCfg(sModel{}, "Yes", "Yes", "recpump"), cat);
  EXPECT_EQ(255, live.status) << live.err;
  EXPECT_EQ(file.err, live.err);
  std::string want = trained;
  const std::string dev = "Ohrwerk.Device = ";
  want.replace(want.find(dev + "FileILS"), dev.size() + 7, dev + "recpump");
  EXPECT_EQ(want, vadtest::readFile(F("chan.cfg")));
}

// SIGTERM or SIGINT while the program waits for its recorder: the recorder is
// killed and reaped, and the program ends by the signal.
TEST_F(VadLiveFitCli, SignalsEndTheRecorderAndTheProgram) {
  if (!livetest::CRecorderEnv::available()) GTEST_SKIP() << "no recorder stand-in";
  vadtest::writeFile(F("chan.cfg"), livetest::ChannelCfg(sModel{}, "Yes", "Yes", "recpump"));
  vadtest::writeFile(F("cat"), "live " + Lab(kA) + "\n");
  livetest::ExpectSignalsEndTheRecorder(vadtest::binPath("vadlivefit"), Dir.path(), F("chan.cfg"), F("cat"));
}

TEST_F(VadLiveFitCli, CommandLineAndOpeningErrors) {
  vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadlivefit"), {F("plain.cfg")}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("usage: vadfit <channel-file> <catalog-file>\n", r.err);
  r = vadtest::runProgram(vadtest::binPath("vadlivefit"), {F("none.cfg"), F("cat")}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadfit        69, can't open channel-file: " + F("none.cfg") + "\n", r.err);
  r = vadtest::runProgram(vadtest::binPath("vadlivefit"), {F("plain.cfg"), F("nocat")}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadfit        71, can't open catalog-file: " + F("nocat") + "\n", r.err);
  // a directory is no catalogue, not an empty one
  r = vadtest::runProgram(vadtest::binPath("vadlivefit"), {F("plain.cfg"), Dir.path()}, Dir.path());
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("ERROR vadfit        71, can't open catalog-file: " + Dir.path() + "\n", r.err);
}

// Label files that are no files are reported like missing ones and train nothing;
// /dev/zero has no size to read, so it ends at once.
TEST_F(VadLiveFitCli, LabelFilesThatAreNoFiles) {
  std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "Yes");
  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + Dir.path() + "\n" + Sig(kB) + " /dev/zero\n");
  EXPECT_EQ(255, r.status) << r.err;
  EXPECT_TRUE(EndsWith(r.err, "\nERROR vadfit       110, trained on 0 of 2 lines of catalog-file: " + F("cat") +
                                  "; skipped: lines 1, 2\n"))
      << r.err;
  EXPECT_NE(std::string::npos, r.err.find("ERROR vadfit        93, can't open label-file: " + Dir.path() + "\n"))
      << r.err;
  EXPECT_NE(std::string::npos, r.err.find("ERROR vadfit       102, can't read start and stop in label-file: /dev/zero\n"))
      << r.err;
  EXPECT_EQ(cfg, vadtest::readFile(F("chan.cfg")));
}

// A catalogue that tries no line (empty, or its first line empty) trains
// nothing: the run ends as one whose every line was skipped, the channel file
// as it was.
TEST_F(VadLiveFitCli, ACatalogueThatTriesNoLineFailsTheRun) {
  const std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "Yes");
  for (const std::string& cat : {std::string(""), std::string("\r\n"), "\n" + Sig(kA) + " " + Lab(kA) + "\n"}) {
    SCOPED_TRACE(cat);
    vadtest::RunResult r = Run(cfg, cat);
    EXPECT_EQ(255, r.status);
    EXPECT_TRUE(EndsWith(r.err, "ERROR vadfit       110, trained on 0 of 0 lines of catalog-file: " + F("cat") + "\n"))
        << r.err;
    EXPECT_EQ(cfg, vadtest::readFile(F("chan.cfg")));
  }
}

// A CR LF catalogue trains what the same catalogue with LF line ends does,
// byte for byte in the channel file; a signal and a label file that do not
// open show their invisible bytes.
TEST_F(VadLiveFitCli, CrLfCatalogueAndInvisibleBytesInNamesThatDoNotOpen) {
  const std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "Yes");
  const std::string lf = Sig(kA) + " " + Lab(kA) + "\n" + Sig(kB) + "," + Lab(kB) + "\n";
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  vadtest::RunResult r = Run(cfg, lf);
  ASSERT_EQ(0, r.status) << r.err;
  const std::string trained = vadtest::readFile(F("chan.cfg"));
  r = Run(cfg, crlf);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(trained, vadtest::readFile(F("chan.cfg")));

  r = Run(cfg, "\xef\xbb\xbf" + Sig(kA) + " " + Lab(kA) + "\r\n" + Sig(kA) + " " + Lab(kA) + "\x7f\r\n");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("\nCan't start ohrwerk with signalfile \\xef\\xbb\\xbf" + Sig(kA) + "\n"))
      << r.err;
  EXPECT_NE(std::string::npos, r.err.find("ERROR vadfit        93, can't open label-file: " + Lab(kA) + "\\x7f\n"))
      << r.err;
  EXPECT_TRUE(EndsWith(r.err, "\nERROR vadfit       110, trained on 0 of 2 lines of catalog-file: " + F("cat") +
                                  "; skipped: lines 1, 2\n"))
      << r.err;
}

// A leading pause that begins before frame 0 is read as it stands: the span
// starts after its end (99 + 1), so the run trains frames 100 to 249 as speech,
// as the labels of the same span from frame 0 do, byte for byte.
TEST_F(VadLiveFitCli, APauseBeforeFrameZeroGivesTheSameSpan) {
  const std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "Yes");
  vadtest::RunResult r = Run(cfg, Sig(kA) + " " + Lab(kA) + "\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string trained = vadtest::readFile(F("chan.cfg"));
  ASSERT_NE(cfg, trained);
  vadtest::writeFile(F("early.lab"), "??? -30 99 sw_/;\n??? 100 249 speech;\n??? 250 399 sw_\\;\n");
  r = Run(cfg, Sig(kA) + " " + F("early.lab") + "\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(trained, vadtest::readFile(F("chan.cfg")));
}

// The run writes nothing to standard output (its result is the channel file),
// so standard output on a full disk loses nothing: the run trains as it does
// with standard output anywhere else and ends with 0.
TEST_F(VadLiveFitCli, StandardOutputOnAFullDiskLosesNothing) {
  const std::string cfg = livetest::ChannelCfg(sModel{}, "Yes", "Yes");
  vadtest::RunResult plain = Run(cfg, Sig(kA) + " " + Lab(kA) + "\n");
  ASSERT_EQ(0, plain.status) << plain.err;
  EXPECT_EQ("", plain.out);
  const std::string trained = vadtest::readFile(F("chan.cfg"));
  vadtest::writeFile(F("chan.cfg"), cfg);
  vadtest::RunResult r = vadtest::runProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" \"$1\" \"$2\" > /dev/full", vadtest::binPath("vadlivefit"), F("chan.cfg"), F("cat")},
      Dir.path());
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(trained, vadtest::readFile(F("chan.cfg")));
}

}  // namespace
