// The differences, their histograms, moments and the printed report.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_histo.h"

namespace {

// Runs fn on an unnamed temporary file and returns all it wrote, so a printer that takes a FILE*
// can be compared as a string.
std::string Printed(const std::function<void(FILE*)>& fn) {
  FILE* f = std::tmpfile();
  fn(f);
  std::string s;
  // After fn writes, the position is at the end; without the rewind fgetc would return EOF at once
  // and the result would be empty.
  std::rewind(f);
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(char(c));
  std::fclose(f);
  return s;
}

std::string HistoLine(long d, double start, double stop) {
  char buf[80];
  // One expected histogram row: the delta right-aligned in three columns, start and stop shares
  // with two decimals; d = -2, start 50, stop 0 gives "  -2 DeltaFrames,  start: 50.00,  stop:
  // 0.00".
  std::snprintf(buf, sizeof buf, " %3ld DeltaFrames,  start: %5.2f,  stop: %5.2f\n", d, start, stop);
  return buf;
}

}  // namespace

TEST(vadlive_Report, DifferencesAreClippedToFiftyFrames) {
  const long in[] = {-1000, -51, -50, -3, 0, 3, 50, 51, 70};
  const long out[] = {-50, -50, -50, -3, 0, 3, 50, 50, 50};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) EXPECT_EQ(out[i], ClipDelta(in[i])) << in[i];

  sLiveStats s;
  s.addSignal(100, 200, 170, 197);  // start +70 -> +50, stop -3
  s.addSignal(100, 200, -1, -1);    // nothing detected: -101 -> -50, -201 -> -50
  EXPECT_EQ(2, s.N);
  EXPECT_EQ(1, s.HistoDstart.count(50));
  EXPECT_EQ(1, s.HistoDstart.count(-50));
  EXPECT_EQ(1, s.HistoDstop.count(-3));
  EXPECT_EQ(1, s.HistoDstop.count(-50));
}

TEST(vadlive_Report, MomentsMatchANaiveComputation) {
  const std::vector<long> d = {-7, -3, -3, 0, 1, 2, 2, 2, 9, 40};
  sDeltaHisto h;
  for (long v : d) h.add(v);
  double mean = 0.0, var = 0.0;
  for (long v : d) mean += double(v);
  mean /= double(d.size());
  // The reference divides by n, not n - 1, so HistoSpread must give the population spread.
  for (long v : d) var += (double(v) - mean) * (double(v) - mean);
  var /= double(d.size());
  EXPECT_NEAR(mean, HistoMean(h, long(d.size())), 1e-12);
  EXPECT_NEAR(std::sqrt(var), HistoSpread(h, long(d.size())), 1e-12);
  // With a count of zero both moments must come out as 0.0 rather than a division by zero.
  EXPECT_EQ(0.0, HistoMean(h, 0));
  EXPECT_EQ(0.0, HistoSpread(h, 0));
}

TEST(vadlive_Report, TwoSignalsOfPlusAndMinusTwo) {
  sLiveStats s;
  s.addSignal(100, 300, 102, 300);
  s.addSignal(100, 300, 98, 300);
  std::string got = Printed([&](FILE* f) { PrintLiveReport(f, "cat.txt", s); });
  std::string want = "\nvadscan > delta start / stop histogram, catalog-file: cat.txt\n\n";
  // All 101 rows from -50 to 50: start deltas +2 and -2 give 50 each, both stop deltas are 0 and
  // give 100.
  for (long d = -50; d <= 50; d++) want += HistoLine(d, d == 2 || d == -2 ? 50.0 : 0.0, d == 0 ? 100.0 : 0.0);
  // The figure after Var is 2.000, sqrt((4 + 4) / 2), the same value HistoSpread gives for these
  // deltas.
  want += "\n Delta-Start: E=0.000, Var=2.000\n";
  want += "\n Delta-Stop:  E=0.000, Var=0.000\n";
  EXPECT_EQ(want, got);
}

TEST(vadlive_Report, NoSignalPrintsZerosNotNaN) {
  sLiveStats s;
  std::string got = Printed([&](FILE* f) { PrintLiveReport(f, "c", s); });
  EXPECT_EQ(std::string::npos, got.find("nan"));
  EXPECT_NE(std::string::npos, got.find(HistoLine(-50, 0.0, 0.0)));
  EXPECT_NE(std::string::npos, got.find("\n Delta-Start: E=0.000, Var=0.000\n\n Delta-Stop:  E=0.000, Var=0.000\n"));
}

TEST(vadlive_Report, SignalLine) {
  std::string got = Printed([](FILE* f) {
    // Fields are at least three wide, so -1 prints as " -1" and 1234 is not cut.
    PrintSignalLine(f, "a.sig", 5, 1234, -1, 20);
    PrintSignalLine(f, "b", 100, 249, 98, 251);
  });
  EXPECT_EQ(
      "vadscan > signal: a.sig, start=  5, stop=1234; VadDet: start= -1, stop= 20\n"
      "vadscan > signal: b, start=100, stop=249; VadDet: start= 98, stop=251\n",
      got);
}
