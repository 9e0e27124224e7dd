// meetgen's command line, run as built: what each argument form does to the
// exit status, the two streams and the folder it writes.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

const std::string kUsage =
    "USAGE: meetgen <outdir> [seconds=620] [channels=3] [pzm=1] [seed=1] [correlation=yes|no]\n"
    "       [crosstalkseat=yes|no] [seats=1] [shortturns=yes|no]\n";
const std::string kRange = "meetgen: need 1..16 channels, 1..6 table microphones and a positive length\n";
// The refusal of a seat count for a meeting of channels channels, most seats allowed.
std::string Seats(int most, int channels) {
  return "meetgen: need 1 .. channels/2 crosstalk seats, each beside a speaker of its own (1 .. " +
         std::to_string(most) + " for " + std::to_string(channels) + " channels)\n";
}

// Names in dir, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

vadtest::RunResult RunMeetgen(const vadtest::TempDir& cwd, const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("meetgen"), args, cwd.path());
}

// Arguments that write nothing: help, options, bad keys and values, counts out of range.
TEST(MeetgenCli, RefusedAndHelpArgumentsWriteNothing) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 2, "", kUsage},
      {{"--help"}, 0, kUsage, ""},
      {{"-h"}, 0, kUsage, ""},
      {{"m", "seconds=5", "--help"}, 0, kUsage, ""},
      {{"m", "-h", "-x"}, 0, kUsage, ""},  // help wins over a refused option
      {{"-x"}, 2, "", "meetgen: unknown option '-x'\n" + kUsage},
      {{"--seconds=5"}, 2, "", "meetgen: unknown option '--seconds=5'\n" + kUsage},
      {{"m", "-v"}, 2, "", "meetgen: unknown option '-v'\n" + kUsage},
      {{"-"}, 2, "", "meetgen: unknown option '-'\n" + kUsage},
      {{"m", "bogus=1"}, 2, "", "meetgen: bad argument 'bogus=1'\n" + kUsage},
      {{"m", "seconds"}, 2, "", "meetgen: bad argument 'seconds'\n" + kUsage},
      {{"m", "seconds="}, 2, "", "meetgen: bad argument 'seconds='\n" + kUsage},
      {{"m", "seconds=12s"}, 2, "", "meetgen: bad argument 'seconds=12s'\n" + kUsage},
      {{"m", "channels=two"}, 2, "", "meetgen: bad argument 'channels=two'\n" + kUsage},
      {{"m", "pzm=1.5"}, 2, "", "meetgen: bad argument 'pzm=1.5'\n" + kUsage},
      {{"m", "seed=x"}, 2, "", "meetgen: bad argument 'seed=x'\n" + kUsage},
      {{"m", "correlation=maybe"}, 2, "", "meetgen: bad argument 'correlation=maybe'\n" + kUsage},
      {{"m", "crosstalkseat=1"}, 2, "", "meetgen: bad argument 'crosstalkseat=1'\n" + kUsage},
      {{"m", "seconds=0"}, 2, "", kRange},
      {{"m", "seconds=-5"}, 2, "", kRange},
      {{"m", "seconds=nan"}, 2, "", kRange},
      {{"m", "seconds=inf"}, 2, "", kRange},
      {{"m", "channels=0"}, 2, "", kRange},
      {{"m", "channels=17"}, 2, "", kRange},
      {{"m", "pzm=0"}, 2, "", kRange},
      {{"m", "pzm=7"}, 2, "", kRange},
      {{"m", "shortturns=1"}, 2, "", "meetgen: bad argument 'shortturns=1'\n" + kUsage},
      {{"m", "seats=two"}, 2, "", "meetgen: bad argument 'seats=two'\n" + kUsage},
      // seats are channels without a speaker, each beside a speaker of its
      // own: at most half the channels (rounded down)
      {{"m", "seats=0"}, 2, "", Seats(1, 3)},
      {{"m", "channels=1", "seats=0"}, 2, "", Seats(1, 1)},
      {{"m", "seats=2"}, 2, "", Seats(1, 3)},
      {{"m", "channels=3", "seats=3"}, 2, "", Seats(1, 3)},
      {{"m", "seconds=20", "channels=4", "seats=3"}, 2, "", Seats(2, 4)},
      {{"m", "channels=5", "seats=3"}, 2, "", Seats(2, 5)},
      {{"m", "channels=5", "seats=4"}, 2, "", Seats(2, 5)},
      {{"m", "channels=16", "seats=9"}, 2, "", Seats(8, 16)},
      {{"m", "channels=16", "seats=15"}, 2, "", Seats(8, 16)},
      {{"m", "channels=16", "seats=16"}, 2, "", Seats(8, 16)},
  };
  for (const auto& c : cases) {
    vadtest::TempDir cwd;
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    vadtest::RunResult r = RunMeetgen(cwd, c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_TRUE(Entries(cwd.path()).empty()) << shown;
  }
}

// The sample count of a NIST header ("sample_count -i <n>"), -1 when missing.
long SampleCount(const std::string& file) {
  const std::string head = vadtest::readFile(file).substr(0, 1024);
  size_t at = head.find("sample_count -i ");
  return at == std::string::npos ? -1 : std::stol(head.substr(at + 16));
}

// Every key takes effect: the files of the counts asked for, the length in
// samples, the seat and the correlation stages as asked.
TEST(MeetgenCli, EveryKeyShapesTheMeeting) {
  vadtest::TempDir cwd;
  vadtest::RunResult r =
      RunMeetgen(cwd, {"m", "seconds=30", "channels=2", "pzm=2", "seed=3", "correlation=no", "crosstalkseat=no"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // 30 s = 480,000 samples = 1500 reads of 320 samples, 2 x 1500 - 2 frames.
  EXPECT_EQ(r.err.rfind("meetgen: 2 channels, 2 table microphones, 30 s (2998 frames), ", 0), 0u) << r.err;
  const std::vector<std::string> want = {"chan0.lab",    "chan0.sph",       "chan0.sph.apost",  "chan1.lab",
                                         "chan1.sph",    "chan1.sph.apost", "mix.sph",          "mix.sph.apost",
                                         "ohrwerk.cfg",  "out",             "pzmA.sph",         "pzmB.sph",
                                         "script.txt",   "vadscan.args",    "vocsel-chan.cfg",  "vocsel-chan2.cfg",
                                         "vocsel-mix.cfg"};
  std::vector<std::string> got = Entries(cwd.file("m"));
  std::sort(got.begin(), got.end());
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(got, sorted);
  // Channel id c starts (15 - c) x 64 samples late; the mix has no skew, pzmA (id 10) 5 x 64.
  EXPECT_EQ(SampleCount(cwd.file("m/chan0.sph")), 480000 + 15 * 64);
  EXPECT_EQ(SampleCount(cwd.file("m/chan1.sph")), 480000 + 14 * 64);
  EXPECT_EQ(SampleCount(cwd.file("m/mix.sph")), 480000);
  EXPECT_EQ(SampleCount(cwd.file("m/pzmA.sph")), 480000 + 5 * 64);
  // crosstalkseat=no: both channels have a speaker of their own.
  const std::string script = vadtest::readFile(cwd.file("m/script.txt"));
  EXPECT_NE(script.find("\n0 "), std::string::npos);
  EXPECT_NE(script.find("\n1 "), std::string::npos);
  // correlation=no: the thresholds that switch both correlation stages off.
  const std::string cfg = vadtest::readFile(cwd.file("m/ohrwerk.cfg"));
  EXPECT_NE(cfg.find("Tools.CorrelationThres = 1.0\n"), std::string::npos);
  EXPECT_NE(cfg.find("Tools.CorrelationToPZMMin = 0.0\n"), std::string::npos);

  // The seed alone changes the script; the defaults give the seat.
  vadtest::TempDir other;
  ASSERT_EQ(
      RunMeetgen(other, {"m", "seconds=30", "channels=2", "pzm=2", "seed=4", "correlation=no", "crosstalkseat=no"})
          .status,
      0);
  EXPECT_NE(vadtest::readFile(other.file("m/script.txt")), script);
  vadtest::TempDir seat;
  ASSERT_EQ(RunMeetgen(seat, {"m", "seconds=12"}).status, 0);
  const std::string seatScript = vadtest::readFile(seat.file("m/script.txt"));
  EXPECT_EQ(seatScript.find("\n2 "), std::string::npos) << "channel 2 is the seat without a speaker";
  EXPECT_NE(vadtest::readFile(seat.file("m/ohrwerk.cfg")).find("Tools.CorrelationThres = 0.5\n"), std::string::npos);
  EXPECT_EQ(Entries(seat.file("m")).size(), want.size() + 3 - 1);  // chan2: .sph, .apost, .lab; one PZM
}

// Mean square of the samples of a NIST file (1024-byte header, big-endian
// 16-bit samples) in the 10 ms frames that keep says yes to; frame f covers
// the samples 160 f .. 160 f + 159 after skip leading ones; -1 when none.
template <typename Keep>
double MeanSquare(const std::string& file, long skip, long frames, Keep keep) {
  const std::string b = vadtest::readFile(file);
  double sum = 0.0;
  long n = 0;
  for (long f = 0; f < frames; f++) {
    if (!keep(f)) continue;
    for (long i = skip + 160 * f; i < skip + 160 * f + 160; i++) {
      const size_t at = 1024 + 2 * size_t(i);
      if (at + 1 >= b.size()) break;
      const double v = double(int16_t(uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]))));
      sum += v * v;
      n++;
    }
  }
  return n ? sum / double(n) : -1.0;
}

// The most seats there may be, half the channels: seat c (from channels -
// seats on) hears speaker c - seats, loud while that speaker talks alone and
// quiet while another one does; only the speakers are in the script.
TEST(MeetgenCli, AsManySeatsAsSpeakers) {
  const struct { int channels, seats, seconds; } cases[] = {{4, 2, 30}, {16, 8, 40}};
  for (const auto& c : cases) {
    const std::string shown = std::to_string(c.channels) + " channels, " + std::to_string(c.seats) + " seats";
    vadtest::TempDir cwd;
    vadtest::RunResult r =
        RunMeetgen(cwd, {"m", "seconds=" + std::to_string(c.seconds), "channels=" + std::to_string(c.channels),
                         "seats=" + std::to_string(c.seats)});
    ASSERT_EQ(r.status, 0) << shown << r.err;
    // Turns "<speaker> <begin> <end>" in seconds, after one comment line.
    std::vector<std::vector<std::pair<double, double>>> turns(size_t(c.channels));
    const std::string script = vadtest::readFile(cwd.file("m/script.txt"));
    size_t pos = script.find('\n') + 1;
    while (pos < script.size()) {
      int who = -1;
      double beg = 0, end = 0;
      ASSERT_EQ(std::sscanf(script.c_str() + pos, "%d %lf %lf", &who, &beg, &end), 3) << shown;
      ASSERT_TRUE(who >= 0 && who < c.channels - c.seats) << shown << ": speaker " << who;
      turns[size_t(who)].push_back({beg, end});
      pos = script.find('\n', pos) + 1;
    }
    // Who talks in frame f, 50 ms clear of every turn's edge; -2: nobody or unclear, -1: several.
    auto soloIn = [&](long f) {
      const double a = f * 0.01 - 0.05, b = f * 0.01 + 0.06;
      int who = -2;
      for (size_t s = 0; s < turns.size(); s++)
        for (const auto& t : turns[s]) {
          if (a < t.second && b > t.first && (a < t.first || b > t.second)) return -2;  // an edge
          if (a >= t.first && b <= t.second) who = who == -2 ? int(s) : -1;
        }
      return who;
    };
    const long frames = 100L * c.seconds - 1;
    int checked = 0;
    for (int seat = c.channels - c.seats; seat < c.channels; seat++) {
      const int speaker = seat - c.seats;
      const std::string file = cwd.file(std::string("m/chan") + "0123456789ABCDEF"[seat] + ".sph");
      const long skip = (15 - seat) * 64;  // start skew of channel id seat, in samples
      const double own = MeanSquare(file, skip, frames, [&](long f) { return soloIn(f) == speaker; });
      const double other =
          MeanSquare(file, skip, frames, [&](long f) { return soloIn(f) >= 0 && soloIn(f) != speaker; });
      if (own < 0 || other < 0) continue;  // the speaker (or every other one) never talks alone
      EXPECT_GT(own, 10.0 * other) << shown << ": seat " << seat << " beside speaker " << speaker;
      checked++;
    }
    EXPECT_GE(checked, c.seats / 2) << shown;
  }
}

// vadscan.args runs as it stands ("vadscan $(cat m/vadscan.args)"): the
// folder of the output it names is made, and vadscan writes its results there.
TEST(MeetgenCli, TheVadscanArgumentsRunAsTheyAre) {
  vadtest::TempDir cwd;
  vadtest::RunResult r = RunMeetgen(cwd, {"m", "seconds=20"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> args;
  std::istringstream lines(vadtest::readFile(cwd.file("m/vadscan.args")));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(Entries(cwd.file("m/out")), std::vector<std::string>());
  r = vadtest::runProgram(vadtest::binPath("vadscan"), args, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(vadtest::fileExists(cwd.file("m/out/meeting")));
  // A second meeting into the same folder finds its out folder there.
  r = RunMeetgen(cwd, {"m", "seconds=20"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
