// meetgen: writes a synthetic meeting for trying out and benchmarking vadscan.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "meetgen.h"

static const char kUsage[] =
    "USAGE: meetgen <outdir> [seconds=620] [channels=3] [pzm=1] [seed=1] [correlation=yes|no]\n"
    "       [crosstalkseat=yes|no] [seats=1] [shortturns=yes|no]\n";

// Exit status 2 means a bad command line and nothing is written; status 1 means writing failed
// partway and may leave some files behind; status 0 means the meeting, labels, argument list and
// output folder all exist.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An option where the folder should be would otherwise become a folder of
  // that name holding a whole meeting.
  for (int i = 1; i < argc; i++) {
    // The help check runs over every argument before anything else, so "-h" anywhere prints the
    // usage to standard output with status 0, even beside an unknown option.
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "meetgen: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  meetgen::sMeetingPlan plan;
  // Arguments after the folder are key=value pairs in any order. A key given twice takes its last
  // value.
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    // An argument without '=' gets an empty value, and the check below rejects it.
    std::string key = a.substr(0, eq), val = eq == std::string::npos ? "" : a.substr(eq + 1);
    char* end = nullptr;
    if (key == "seconds") plan.Seconds = std::strtod(val.c_str(), &end);
    else if (key == "channels") plan.NrChannels = int(std::strtol(val.c_str(), &end, 10));
    else if (key == "pzm") plan.NrPZM = int(std::strtol(val.c_str(), &end, 10));
    else if (key == "seats") plan.CrosstalkSeats = int(std::strtol(val.c_str(), &end, 10));
    else if (key == "seed") plan.Seed = uint32_t(std::strtoul(val.c_str(), &end, 10));
    else if (key == "correlation" && (val == "yes" || val == "no")) { plan.Correlation = val == "yes"; end = &a[a.size()]; val = "x"; }
    else if (key == "crosstalkseat" && (val == "yes" || val == "no")) { plan.CrosstalkSeat = val == "yes"; end = &a[a.size()]; val = "x"; }
    else if (key == "shortturns" && (val == "yes" || val == "no")) { plan.ShortTurns = val == "yes"; end = &a[a.size()]; val = "x"; }
    // An unknown key leaves end null, and trailing text after a number leaves end on it
    // ("seconds=10s" stops at 's'), so both are rejected. The yes/no branches point end at the
    // terminator and set a non-empty val so that they pass. "correlation=maybe" matches no branch
    // and is rejected.
    if (val.empty() || !end || *end != '\0') {
      std::fprintf(stderr, "meetgen: bad argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  // isfinite rejects "seconds=inf" and "seconds=nan". strtol accepts negative counts, which fail
  // here.
  if (plan.NrChannels < 1 || plan.NrChannels > 16 || plan.NrPZM < 1 || plan.NrPZM > 6 || !std::isfinite(plan.Seconds) ||
      plan.Seconds <= 0) {
    std::fprintf(stderr, "meetgen: need 1..16 channels, 1..6 table microphones and a positive length\n");
    return 2;
  }
  // This check runs even with crosstalkseat=no. Example: channels=3 allows seats=1 only,
  // channels=5 allows 1..2, and channels=1 allows any count from 1.
  if (!meetgen::CrosstalkSeatsFit(plan.CrosstalkSeats, plan.NrChannels)) {
    std::fprintf(stderr,
                 "meetgen: need 1 .. channels/2 crosstalk seats, each beside a speaker of its own "
                 "(1 .. %d for %d channels)\n",
                 meetgen::MaxCrosstalkSeats(plan.NrChannels), plan.NrChannels);
    return 2;
  }
  // The result of this mkdir is not checked, so an existing folder is reused. If the folder cannot
  // be made, WriteMeeting fails on its first fopen and the program exits with status 1.
  std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  meetgen::sMeeting m;
  if (meetgen::WriteMeeting(dir, plan, m) != 0) {
    std::fprintf(stderr, "meetgen: cannot write the meeting into '%s'\n", dir.c_str());
    return 1;
  }
  // Label files for the trainers (Tools.Label.Keyword = LAB, names speech and sil).
  if (meetgen::WriteLabels(m, "LAB") != 0) {
    std::fprintf(stderr, "meetgen: cannot write the label files into '%s'\n", dir.c_str());
    return 1;
  }
  // One vadscan argument per line, output name last-but-pzm, for scripts.
  std::string argsPath = dir + "/vadscan.args";
  FILE* f = std::fopen(argsPath.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "meetgen: cannot write '%s'\n", argsPath.c_str());
    return 1;
  }
  // The order comes from VadscanArgs: the four parameter files, the channel signals, the mix, the
  // output name, the table microphones and their count.
  for (const std::string& a : meetgen::VadscanArgs(m, dir + "/out/meeting")) std::fprintf(f, "%s\n", a.c_str());
  std::fclose(f);
  // The folder of the output the arguments name, so that they run as they are.
  const std::string outDir = dir + "/out";
  // EEXIST is accepted so that a rerun into the same folder still succeeds.
  if (::mkdir(outDir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "meetgen: cannot make the folder '%s': %s\n", outDir.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "meetgen: %d channels, %d table microphones, %.0f s (%ld frames), %zu turns in '%s'\n",
               plan.NrChannels, plan.NrPZM, plan.Seconds, m.NrFrames, m.Script.size(), dir.c_str());
  return 0;
}
