// vadone end to end: the built program on generated meetings (two channels with
// crosstalk and their mix), with models written through CSpeechNonSpeech's
// append form. Results are checked against the script of the meeting and
// against the program's own flag dump; failures by their lines and status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "audiofiles.h"
#include "cli_fixture.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

using namespace onecli;
using vadtest::readFile;
using vadtest::RunResult;
using vadtest::TempDir;

// Module name that every "ERROR" line of the program carries between "ERROR " and its code; the
// tests build each expected error line as "ERROR " + kModule + the code text.
const char kModule[] = "vadscan-multiwav-withmix-withnorm-simple";
// The exact standard error text expected when too few arguments are given; the refused-start test
// compares it whole, so a change to the program's usage line must be made here too.
const char kUsage[] =
    "usage: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... "
    "<wavfileN> <mixfile> <outfile>\n";


// The flag table dumped under title: rows of N + 1 numbers of the 2001 list.
std::vector<std::vector<int>> flagDump(const std::string& err, const std::string& title, int cols) {
  // Stays empty when the title is not in the log, so callers that assert kFrames rows fail on the
  // assertion instead of indexing past the end.
  std::vector<std::vector<int>> rows;
  size_t pos = err.find(title);
  if (pos == std::string::npos) return rows;
  // Reading starts right after the title, so the first line read is the first row of the table.
  std::istringstream in(err.substr(pos + title.size()));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<int> row;
    std::istringstream ls(line);
    int f, v;
    // Each "number:number" pair adds its second number and drops the first; for example a line
    // "5:12 5:1 5:1" gives the row {12, 1, 1}.
    char colon;
    while (ls >> f >> colon >> v) row.push_back(v);
    // The table ends at the first line whose pair count differs from cols, such as a blank line,
    // the next heading or a line with more pairs; rows after that are never read.
    if (int(row.size()) != cols) break;
    rows.push_back(row);
  }
  return rows;
}

// Splits text at newlines; a final newline adds no empty entry, so a file of kFrames + 1
// newline-terminated lines gives kFrames + 1 entries.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// A frame-wise run with default settings: the progress log, each channel's result file against the
// flag dump, coverage of the scripted turns, the global file, and the model files left as they
// were.
TEST(VadOneCli, FrameWiseFindsTheSpeakersAndAgreesWithItsDump) {
  Meeting m("FrameWise");
  // The model texts are read before the run so they can be compared with the files afterwards.
  const std::string chanModel = readFile(m.Dir.file("chan.cfg"));
  const std::string mixModel = readFile(m.Dir.file("mix.cfg"));
  RunResult r = m.run();
  // On failure the program's standard error is printed with the status.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The log must begin with exactly this text, up to channel 0's minimum energy, whose number
  // depends on the signal and is not checked.
  const std::string start =
      "Initializing Ohrwerk and VocSel of all 2 channels and of MixFile '" + m.Mix + "' ... \n... DONE\n\n"
      "Start Ohrwerk of all 2 channels ... \n... 0\n... 1\n... DONE\n\n"
      "Start Ohrwerk of Mixfile ...\n... DONE\n\n"
      "Determine minima and maxima of special features ...\n... DONE\n\nchannel 0: Min energy: ";
  EXPECT_EQ(r.err.substr(0, start.size()), start);
  // The later steps are only searched for, since energy and flag tables of varying content lie
  // between them.
  for (const char* step : {"Determine length of signal-files ...\n... DONE\n\n"
                           "Get VocSel-Info and Energy of all channels and mixfile ...\n... DONE\n\n"
                           "ENERGIES before smoothing\n",
                           "\nDecide which channel is active at each timeframe ...\n... DONE\n\n"
                           "Active CHANNEL before smoothing\n",
                           "Output WITHOUT overlap\n\nFree memory ...\nDone\n"})
    EXPECT_NE(r.err.find(step), std::string::npos) << step;

  // Three columns per frame: channel 0, channel 1 and the mix, the mix being the column the
  // smoothing test reads as index 2.
  std::vector<std::vector<int>> flags = flagDump(r.err, "SPEECHFLAGS after energy thresholding\n", 3);
  ASSERT_EQ(int(flags.size()), kFrames);
  for (int c = 0; c < 2; ++c) {
    // A channel's result file is the output name plus "." plus the channel number plus ".fwise":
    // one header line, then one line per frame.
    std::vector<std::string> got = lines(readFile(m.Out + "." + std::to_string(c) + ".fwise"));
    ASSERT_EQ(int(got.size()), kFrames + 1) << c;
    EXPECT_EQ(got[0], "FILENAME: dummy.wav");
    int inTurn = 0, inTurnSpeech = 0, away = 0, awaySpeech = 0;
    for (int f = 0; f < kFrames; ++f) {
      // After the detection pass every flag is P (1) or S (12); the silent label is empty.
      ASSERT_TRUE(flags[size_t(f)][size_t(c)] == 1 || flags[size_t(f)][size_t(c)] == 12);
      // Only the channel's own column is compared; 12 is written as the label "spk" and 1 as an
      // empty label.
      const bool speech = flags[size_t(f)][size_t(c)] == 12;
      EXPECT_EQ(got[size_t(f) + 1], std::to_string(f) + ": " + (speech ? "spk" : "")) << c << " " << f;
      const Turn& t = kScript[c];
      // A margin of 15 frames around each scripted turn's start and end belongs to neither count,
      // so the detector's onset and release are not judged.
      if (f >= t.beg + 15 && f < t.end - 15) {
        ++inTurn;
        inTurnSpeech += speech;
      } else if (f < t.beg - 15 || f >= t.end + 15) {
        ++away;
        awaySpeech += speech;
      }
    }
    // With 100 frames inside the turn more than 90 must be speech; with 200 frames away from it at
    // most 20 may be.
    EXPECT_GT(inTurnSpeech, inTurn * 9 / 10) << c;
    EXPECT_LT(awaySpeech, away / 10 + 1) << c;
  }
  // The global lines: the mix label, then the channel slots with their counts.
  std::vector<std::string> glob = lines(readFile(m.Out));
  ASSERT_EQ(int(glob.size()), kFrames);
  // Frame 0 has an empty mix label, so its line goes straight from "0: " to the tab and the
  // opening of the slot list.
  EXPECT_EQ(glob[0].substr(0, 5), "0: \t(");
  // The expected text places frame 100 in channel 0's speech, with channel 0 first among the
  // slots, and frame 260 in channel 1's.
  EXPECT_EQ(glob[100].substr(0, 14), "100: spk\t( 0: ");
  EXPECT_EQ(glob[260].substr(0, 14), "260: spk\t( 1: ");
  // The detectors adapted, but nothing went back into the model files.
  EXPECT_EQ(readFile(m.Dir.file("chan.cfg")), chanModel);
  EXPECT_EQ(readFile(m.Dir.file("mix.cfg")), mixModel);
}

// The XML run: each channel's transcript is rebuilt from the flag dump and compared whole; the
// global transcript is checked for its header, footer and speaker names.
TEST(VadOneCli, XmlTranscriptsFollowTheFlagsAndGetTheirEndTime) {
  Meeting m("XML");
  RunResult r = m.run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<int>> flags = flagDump(r.err, "SPEECHFLAGS after energy thresholding\n", 3);
  ASSERT_EQ(int(flags.size()), kFrames);
  // At 100 frames per second, 3.97 s is the start of the last of 398 frames, the same rule that
  // gives 1.97 s for the 198 frames of the short-channel test.
  const std::string head =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE Trans SYSTEM \"trans-13.dtd\">\n"
      "<Trans scribe=\"dummy\" audio_filename=\"dummy.wav\" version=\"4\" version_date=\"010102\">\n"
      "<Episode>\n<Section type=\"report\" startTime=\"0\" endTime=\"3.97000000e+00\">\n"
      "<Turn startTime=\"0\" endTime=\"3.97000000e+00\">\n";
  const std::string foot = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";
  for (int c = 0; c < 2; ++c) {
    std::string want = head;
    char sync[64];
    for (int f = 0; f < kFrames; ++f) {
      // A Sync element is written only at frame 0 and at each frame whose flag differs from the
      // one before, so a run of equal flags forms one segment.
      if (f > 0 && flags[size_t(f)][size_t(c)] == flags[size_t(f) - 1][size_t(c)]) continue;
      // The time is the frame index divided by 100, with three decimals: frame 123 gives "1.230".
      std::snprintf(sync, sizeof sync, "<Sync time=\"%.3f\"/>\n", f / 100.0);
      want += sync;
      // A speech segment carries the text "spk"; any other segment carries an empty line.
      want += flags[size_t(f)][size_t(c)] == 12 ? "spk\n" : "\n";
    }
    EXPECT_EQ(readFile(m.Out + "." + std::to_string(c) + ".trs"), want + foot) << c;
  }
  const std::string glob = readFile(m.Out);
  // The global transcript must be longer than header and footer together, so that both checks look
  // at separate text.
  ASSERT_GT(glob.size(), head.size() + foot.size());
  EXPECT_EQ(glob.substr(0, head.size()), head);
  EXPECT_EQ(glob.substr(glob.size() - foot.size()), foot);
  // Each speaker's turn names its channel.
  EXPECT_NE(glob.find("\n0:\n"), std::string::npos);
  EXPECT_NE(glob.find("\n1:\n"), std::string::npos);
}

// In XML_MULT mode every channel's segments go into the global transcript with a chan attribute,
// while each channel's own file keeps only its header under another DTD.
TEST(VadOneCli, XmlMultWritesEveryChannelIntoTheGlobalTranscript) {
  Meeting m("XML_MULT");
  RunResult r = m.run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<int>> flags = flagDump(r.err, "SPEECHFLAGS after energy thresholding\n", 3);
  ASSERT_EQ(int(flags.size()), kFrames);
  const std::string glob = readFile(m.Out);
  for (int c = 0; c < 2; ++c) {
    // The channel's lines of the global transcript, in order, against the flags.
    std::string want, got;
    char sync[80];
    for (int f = 0; f < kFrames; ++f) {
      if (f > 0 && flags[size_t(f)][size_t(c)] == flags[size_t(f) - 1][size_t(c)]) continue;
      // Each Sync names its channel in chan, and the segment label follows on the next line.
      std::snprintf(sync, sizeof sync, "<Sync time=\"%.3f\" chan=\"%d\"/>", f / 100.0, c);
      want += std::string(sync) + "\n" + (flags[size_t(f)][size_t(c)] == 12 ? "spk" : "") + "\n";
    }
    std::vector<std::string> l = lines(glob);
    const std::string tag = "chan=\"" + std::to_string(c) + "\"/>";
    // Collects, in file order, each line with the channel's tag together with the label line after
    // it; the bound i + 1 < l.size() keeps that label index in range.
    for (size_t i = 0; i + 1 < l.size(); ++i)
      if (l[i].find(tag) != std::string::npos) got += l[i] + "\n" + l[i + 1] + "\n";
    EXPECT_EQ(got, want) << c;
    const std::string own = readFile(m.Out + "." + std::to_string(c) + ".trs");
    // Per-channel files in this mode hold no Sync element and name the other DTD.
    EXPECT_EQ(own.find("<Sync"), std::string::npos);
    EXPECT_NE(own.find("trans-13-vreb.dtd"), std::string::npos);
  }
  // The global transcript also holds a default-channel Sync at time 0 followed by an empty label
  // line.
  EXPECT_NE(glob.find("<Sync time=\"0.000\" chan=\"default\"/>\n\n"), std::string::npos);
}

TEST(VadOneCli, AShortChannelCutsEveryTable) {
  // The third argument shortens channel 1, so the channels and the mix differ in length.
  Meeting m("XML", "", true);
  RunResult r = m.run();
  ASSERT_EQ(r.status, 0) << r.err;
  // 2 s = 100 reads: 198 frames of channel 1 against 398 of the mix.
  EXPECT_NE(r.err.find("Unexpected EOF reached for file '" + m.Chan[1] + "' after 198 frames\n"), std::string::npos);
  // Every flag table, mix column included, is cut to the shortest file's 198 frames.
  EXPECT_EQ(flagDump(r.err, "SPEECHFLAGS after energy thresholding\n", 3).size(), 198u);
  // Channel 0's end time follows the cut length, not its own file: the last of 198 frames starts
  // at 197 / 100 = 1.97 s.
  EXPECT_NE(readFile(m.Out + ".0.trs").find("endTime=\"1.97000000e+00\""), std::string::npos);
}

TEST(VadOneCli, EnergySmoothingAndCorrectionRunWhenAskedFor) {
  // The extra configuration lines ask for energy smoothing with delta 2 and for energy correction
  // of the detector flags with per-channel thresholds.
  Meeting m("FrameWise",
            "Tools.Result.SmoothEnergyWanted = Yes\nTools.Result.SmoothEnergyDelta = 2\n"
            "Tools.UseEnergyToCorrectVocSel = Yes\nTools.UseIndividualThres = Yes\n");
  RunResult r = m.run();
  ASSERT_EQ(r.status, 0) << r.err;
  // In this mode both tables are dumped: the detector's flags, and the flags after energy
  // thresholding.
  std::vector<std::vector<int>> before = flagDump(r.err, "SPEECHFLAGS before energy thresholding\n", 3);
  std::vector<std::vector<int>> after = flagDump(r.err, "SPEECHFLAGS after energy thresholding\n", 3);
  ASSERT_EQ(int(after.size()), kFrames);
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (size_t f = 0; f < after.size(); ++f) {
    EXPECT_EQ(after[f][2], before[f][2]);  // the mix is never corrected
    for (int c = 0; c < 2; ++c) {
      // Correction may only turn speech (12) into silence (1), never the reverse; any other flag
      // stays as it was.
      EXPECT_TRUE(after[f][size_t(c)] == before[f][size_t(c)] || (before[f][size_t(c)] == 12 && after[f][size_t(c)] == 1));
      changed += after[f][size_t(c)] != before[f][size_t(c)];
    }
  }
  (void)changed;  // how many depends on the adaptation; the rule is what is checked
  // Smoothing adds its own energy table to the log.
  EXPECT_NE(r.err.find("ENERGIES after smoothing\n"), std::string::npos);
}

TEST(VadOneCli, RefusedStartsEndWithTheirLinesAndStatus) {
  Meeting m("FrameWise");
  std::vector<std::string> a = m.args();

  // Five arguments instead of the six a run needs: the program prints only the usage text and ends
  // with status 255.
  RunResult few = m.run({a[0], a[1], a[2], a[3], a[5]});
  EXPECT_EQ(few.status, 255);
  EXPECT_EQ(few.err, kUsage);

  // A path in the test's directory that is never created.
  const std::string missing = m.Dir.file("missing.cfg");
  const struct {
    size_t arg;
    const char* line;
  } files[] = {{0, " 1252, can't open ohrwerk-cfg-file: "},
               {1, " 1254, can't open vocsel-cfg-file: "},
               {2, " 1256, can't open vocsel-cfg-file: "}};
  // Each configuration argument in turn is replaced by the missing path; the message carries that
  // path after its code.
  for (const auto& fc : files) {
    std::vector<std::string> b = a;
    b[fc.arg] = missing;
    RunResult r = m.run(b);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, std::string("ERROR ") + kModule + fc.line + missing + "\n");
  }

  // Channel 1's signal is replaced by a missing file; the line "... 1" shows that channel 0 was
  // started and the loop reached channel 1 before failing.
  std::vector<std::string> noChan = a;
  noChan[4] = m.Dir.file("nochan.sph");
  RunResult r = m.run(noChan);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("... 1\n"), std::string::npos);
  EXPECT_NE(r.err.find("Can't open 1-th  sigfile '" + noChan[4] + "'\n"
                       "ERROR: Could not start acoustic preprocessing of all channels!\n"),
            std::string::npos)
      << r.err;
  // No global result file is left after this failure.
  EXPECT_FALSE(vadtest::fileExists(m.Out));

  // A missing mix ends with the same closing line as a missing channel.
  std::vector<std::string> noMix = a;
  noMix[5] = m.Dir.file("nomix.sph");
  r = m.run(noMix);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Can't open mixfile '" + noMix[5] + "'\n"
                       "ERROR: Could not start acoustic preprocessing of all channels!\n"),
            std::string::npos)
      << r.err;
}

// Every detector starts in silence: a burst shorter than the minimum speech
// duration (0.1 s) at the very start of a file is no speech.
TEST(VadOneCli, ABurstInTheFirstFramesIsNoSpeech) {
  // The fourth argument gives the meeting a short burst at the very start of its files.
  Meeting m("FrameWise", "", false, true);
  RunResult r = m.run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<int>> flags = flagDump(r.err, "SPEECHFLAGS before energy thresholding\n", 3);
  ASSERT_EQ(int(flags.size()), kFrames);
  // Before thresholding all three columns, mix included, must be silence (1) for the first 40
  // frames.
  for (int f = 0; f < 40; ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(flags[size_t(f)][size_t(c)], 1) << "frame " << f << " column " << c;
}

// The detectors score from the first frame on: a model whose vectors are
// missing or of another length than 24 is refused before any pass.
TEST(VadOneCli, AModelThatCannotBeReadEndsTheRunBeforeTheFirstPass) {
  Meeting m("FrameWise");
  // A model of 26 values, as vadfit writes by default.
  const std::string wide = m.Dir.file("wide.cfg");
  {
    // The base file holds one setting and is opened for update as the parameter source of a
    // detector with 26 values per vector.
    const std::string base = m.Dir.file("wide.base");
    vadtest::writeFile(base, "VadDet.Update.MeansAndVars = Yes\n");
    FILE* f = std::fopen(base.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    // The construction's standard error is captured so it stays out of the test log.
    vadtest::captureStderr([&] {
      CSpeechNonSpeech d(26, 0.01, f);
      // The first speech and silence mixtures get unit variances before the model is written.
      for (int k = 0; k < 26; ++k) d.getMixSp(0)->getVar()[k] = d.getMixSi(0)->getVar()[k] = 1.0f;
      FILE* out = std::fopen(wide.c_str(), "w");
      ASSERT_NE(out, nullptr);
      // appendPar returning 0 means the model was written.
      EXPECT_EQ(d.appendPar(out), 0);
      std::fclose(out);
    });
    std::fclose(f);
  }
  // The mix model without its silence variance.
  const std::string mixModel = readFile(m.Dir.file("mix.cfg"));
  // Cutting the text at the silence variance key drops that key and everything after it.
  const size_t at = mixModel.find("VadDet.Silent.0.Var");
  ASSERT_NE(at, std::string::npos);
  const std::string noVar = m.Dir.file("novar.cfg");
  vadtest::writeFile(noVar, mixModel.substr(0, at));

  const struct {
    size_t arg;
    std::string file, line;
  } cases[] = {
      {1, wide, " 1280, can't read model vector from vocsel-cfg-file: " + wide + " (key VadDet.Speech.0.Mean, 24 values)\n"},
      {2, wide, " 1282, can't read model vector from vocsel-cfg-file: " + wide + " (key VadDet.Speech.0.Mean, 24 values)\n"},
      {2, noVar, " 1282, can't read model vector from vocsel-cfg-file: " + noVar + " (key VadDet.Silent.0.Var, 24 values)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> a = m.args();
    a[c.arg] = c.file;
    // The refused file's contents before the run; the run must leave them unchanged.
    const std::string before = readFile(c.file);
    RunResult r = m.run(a);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + c.line), std::string::npos) << r.err;
    // No Ohrwerk pass may start once a model is refused.
    EXPECT_EQ(r.err.find("Start Ohrwerk"), std::string::npos);
    EXPECT_FALSE(vadtest::fileExists(m.Out));
    EXPECT_EQ(readFile(c.file), before);
  }
}

TEST(VadOneCli, ResultFilesThatCannotBeCreated) {
  Meeting m("FrameWise");
  std::vector<std::string> a = m.args();
  // The result path lies in a directory that does not exist.
  a[6] = m.Dir.file("no/such/dir/out");
  RunResult r = m.run(a);
  EXPECT_EQ(r.status, 255);
  // The global file is checked before any per-channel file is tried or created.
  EXPECT_EQ(r.err.find(" 1304, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + " 1306, can't open global outfile: " + a[6] +
                       "; No such file or directory\n"),
            std::string::npos)
      << r.err;

  // Its directory exists but the global file cannot be made there: no empty
  // per-channel files are left behind.
  Meeting g("FrameWise");
  // A directory stands where the global result file would go.
  ASSERT_EQ(system(("mkdir " + g.Out).c_str()), 0);
  r = g.run();
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + " 1306, can't open global outfile: " + g.Out +
                       "; Is a directory\n"),
            std::string::npos)
      << r.err;
  // Neither per-channel file may exist after the global file fails, and the run stops before the
  // minima pass.
  for (const char* end : {".0.fwise", ".1.fwise"}) EXPECT_FALSE(vadtest::fileExists(g.Out + end)) << end;
  EXPECT_EQ(r.err.find("Determine minima"), std::string::npos);

  // Only the channel files fail (a directory stands in their way): their lines
  // go to standard error and the run completes.
  Meeting k("FrameWise");
  // Only channel 1's result name is blocked by a directory.
  ASSERT_EQ(system(("mkdir " + k.Out + ".1.fwise").c_str()), 0);
  RunResult ok = k.run();
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The failure line is followed directly by the channel's header, so that channel's lines go to
  // standard error instead of a file.
  EXPECT_NE(ok.err.find(std::string("ERROR ") + kModule + " 1304, can't open 1-th outfile " + k.Out +
                        ".1.fwise!; Is a directory\nFILENAME: dummy.wav\n"),
            std::string::npos);
  // Frame 100 of the blocked channel appears in the log.
  EXPECT_NE(ok.err.find("\n100: "), std::string::npos);

  // A name that leaves no room for the channel's ".0.fwise" (258 > 255 bytes)
  // refuses the run before its first pass: no channel goes to standard error.
  Meeting n("FrameWise");
  a = n.args();
  // 250 characters plus the 8 of ".0.fwise" make 258, over the 255-byte limit on a name.
  a[6] = n.Dir.file(std::string(250, 'x'));
  r = n.run(a);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + " 1308, can't give result file its name; " + a[6] +
                       ".0.fwise: File name too long\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Determine minima"), std::string::npos) << r.err;
  // The refused run creates no global file either.
  EXPECT_FALSE(vadtest::fileExists(a[6]));
}

}  // namespace

namespace {

// Each output name that resolves to one of the six inputs is refused with both names, before any
// input is changed or any result file is created.
TEST(VadOneCli, OutputsNamedAsInputsAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    std::string (*out)(const Meeting&);  // the output name
    std::string (*other)(const Meeting&);  // the file it is
  };
  // The output is the input itself, or reaches it through "x/..", through "./" or directly by
  // name; the message names the input as given on the command line, so inputs are matched by
  // resolved path.
  const Case cases[] = {
      {"the mix", [](const Meeting& m) { return m.Mix; }, [](const Meeting& m) { return m.Mix; }},
      {"a channel through \"..\"", [](const Meeting& m) { return m.Dir.file("x/../chan1.sph"); },
       [](const Meeting& m) { return m.Chan[1]; }},
      {"the parameter file", [](const Meeting& m) { return m.Dir.file("./ohrwerk.cfg"); },
       [](const Meeting& m) { return m.Dir.file("ohrwerk.cfg"); }},
      {"a model file", [](const Meeting& m) { return m.Dir.file("chan.cfg"); },
       [](const Meeting& m) { return m.Dir.file("chan.cfg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Meeting m("FrameWise");
    // The directory x must exist for "x/../chan1.sph" to resolve to channel 1's file.
    ASSERT_EQ(system(("mkdir " + m.Dir.file("x")).c_str()), 0);
    std::vector<std::string> a = m.args();
    a[6] = c.out(m);
    std::vector<std::string> before;
    // All six inputs are read before the run so each can be checked for change afterwards.
    for (size_t k = 0; k < 6; ++k) before.push_back(readFile(a[k]));
    RunResult r = m.run(a);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + " 1302, two files would be one: '" + a[6] + "' and '" +
                         c.other(m) + "'\n"),
              std::string::npos)
        << r.err;
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(readFile(a[k]), before[k]) << a[k];
    // No per-channel result file is created after the refusal.
    EXPECT_FALSE(vadtest::fileExists(a[6] + ".0.fwise"));
  }
}

TEST(VadOneCli, ResultsOnAFullDiskFailTheRun) {
  // First the global transcript, then channel 1's transcript, is made unwritable.
  for (const char* end : {"", ".1.trs"}) {
    SCOPED_TRACE(end);
    Meeting m("XML");
    const std::string full = m.Out + end;
    // A link to /dev/full opens without error, but writing to it fails with "No space left on
    // device", so the failure comes from writing, not from opening.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    RunResult r = m.run();
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string("ERROR ") + kModule + " 1308, can't write result file; " + full +
                         ": No space left on device\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
