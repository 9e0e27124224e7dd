// vadone's result files, byte for byte, and its table dumps.
#include "one_results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "one_fixture.h"
#include "one_stages.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

using onetest::makeRun;
using vadtest::captureStderr;
using vadtest::readFile;
using vadtest::TempDir;

// The transcript's head lines (end: the text of both end times) and its foot.
constexpr auto& head = vadtest::TranscriptHead;
// The foot is the same text for every XML mode, so tests append it unchanged after each expected
// body.
const char* const kFoot = vadtest::kTranscriptFoot;

// What one writeAll call leaves behind: the global file's text, each channel file's text in
// channel order, and whatever went to standard error while the three print stages ran.
struct Written {
  std::string glob;
  std::vector<std::string> chan;
  std::string err;
};

// Opens out and out.<c>.<ending> for every channel, writes head, bodies and foot,
// and reads them back.
Written writeAll(sVadOneRun& run, const TempDir& dir, int mode, bool overlapWanted,
                 const std::string& speech = "spk", const std::string& silent = "-") {
  const std::string out = dir.file("out");
  run.globoutfp = std::fopen(out.c_str(), "w");
  // Emptied first so that outfp holds exactly one handle per channel, indexed by channel number.
  run.outfp.clear();
  for (int c = 0; c < run.nrchanwav; ++c)
    run.outfp.push_back(std::fopen((out + "." + std::to_string(c)).c_str(), "w"));
  Written w;
  // Head, body and foot must come in this order; the capture also collects the stage messages,
  // such as the overlap notice.
  w.err = captureStderr([&] {
    PrintHeader(run, mode);
    PrintResults(run, overlapWanted, mode, speech, silent, kOverlapLabel);
    PrintFooter(run, mode);
  });
  // Every file is closed before it is read back, so buffered output is flushed and readFile sees
  // all of it.
  for (FILE* fp : run.outfp) std::fclose(fp);
  std::fclose(run.globoutfp);
  w.glob = readFile(out);
  for (int c = 0; c < run.nrchanwav; ++c) w.chan.push_back(readFile(out + "." + std::to_string(c)));
  return w;
}

// Column c runs from frame 0 for flags.size() frames; the mix is the last column, index nrchanwav.
void setColumn(sVadOneRun& run, int c, const std::vector<ESpeechFlag>& flags) {
  for (size_t f = 0; f < flags.size(); ++f) run.SpeechFlag(int(f), c) = flags[f];
}

TEST(VadOneResults, FrameWiseListsLabelsAndTheChannelSlotsWithTheirCounts) {
  sVadOneRun run = makeRun(3, 2);
  setColumn(run, 0, {S, P});
  setColumn(run, 1, {P, S});
  setColumn(run, 2, {P, P});
  setColumn(run, 3, {S, P});
  // Frame 0 names channel 1 in slot 0. ChanCount keeps the count for id v in column v + 1, so
  // column 2 feeds the entry for 1 and column 0 feeds each -1 entry.
  run.Channel(0, 0) = 1;
  run.ChanCount(0, 0) = 5;   // -1
  run.ChanCount(0, 2) = 36;  // channel 1
  TempDir dir;
  Written w = writeAll(run, dir, FrameWise, false);
  // With overlapWanted false, PrintResults announces the output without overlap on standard error.
  EXPECT_EQ(w.err, "Output WITHOUT overlap\n\n");
  EXPECT_EQ(w.chan[0], "FILENAME: dummy.wav\n0: spk\n1: -\n");
  EXPECT_EQ(w.chan[1], "FILENAME: dummy.wav\n0: -\n1: spk\n");
  EXPECT_EQ(w.chan[2], "FILENAME: dummy.wav\n0: -\n1: -\n");
  // The slot ids 1, -1, -1, each with its count; a frame without a channel counts nothing.
  EXPECT_EQ(w.glob, "0: spk\t( 1: 36 -1: 5 -1: 5 )\n1: -\t( -1: 0 -1: 0 -1: 0 )\n");
}

TEST(VadOneResults, XmlWritesChangesAndTheActiveChannelAgainAfterFrameZero) {
  sVadOneRun run = makeRun(3, 5);
  for (int c = 0; c < 3; ++c) setColumn(run, c, {P, P, P, P, P});
  setColumn(run, 2, {S, S, S, P, P});
  setColumn(run, 3, {S, S, S, S, P});
  const int active[5] = {2, 2, 2, 0, -1};
  for (int f = 0; f < 5; ++f) run.Channel(f, 0) = active[f];
  TempDir dir;
  Written w = writeAll(run, dir, XML, false);
  // The end time is the start of the last frame: (5 - 1) * 10 ms = 0.04 s.
  const std::string h = head("trans-13.dtd", "4.00000000e-02");
  EXPECT_EQ(w.chan[0], h + "<Sync time=\"0.000\"/>\n-\n" + kFoot);
  // Channel 2 speaks in frames 0 to 2, so its only change is at frame 3 (0.030).
  EXPECT_EQ(w.chan[2], h + "<Sync time=\"0.000\"/>\nspk\n<Sync time=\"0.030\"/>\n-\n" + kFoot);
  // Frame 0 remembers no channel, so frame 1 names channel 2 again; frame 3
  // changes channel with the mix still speaking; frame 4 the mix falls silent.
  EXPECT_EQ(w.glob, h +
                        "<Sync time=\"0.000\"/>\n2:\n"
                        "<Sync time=\"0.010\"/>\n2:\n"
                        "<Sync time=\"0.030\"/>\n0:\n"
                        "<Sync time=\"0.040\"/>\n-\n" +
                        kFoot);
}

TEST(VadOneResults, XmlRemembersTheChannelOfAMixChange) {
  sVadOneRun run = makeRun(2, 4);
  setColumn(run, 2, {P, S, S, S});
  // Frame 1 starts the mix on channel 1, and that channel is remembered. Frame 2 therefore writes
  // nothing, and only frame 3's switch to channel 0 gets a Sync.
  const int active[4] = {-1, 1, 1, 0};
  for (int f = 0; f < 4; ++f) run.Channel(f, 0) = active[f];
  TempDir dir;
  Written w = writeAll(run, dir, XML, false);
  EXPECT_EQ(w.glob, head("trans-13.dtd", "3.00000000e-02") +
                        "<Sync time=\"0.000\"/>\n-\n"
                        "<Sync time=\"0.010\"/>\n1:\n"
                        "<Sync time=\"0.030\"/>\n0:\n" +
                        kFoot);
}

TEST(VadOneResults, XmlMultPutsMixOverlapAndChannelsIntoTheGlobalFile) {
  sVadOneRun run = makeRun(2, 7);
  setColumn(run, 0, {S, S, S, S, P, P, P});
  setColumn(run, 1, {P, P, S, S, S, P, P});
  setColumn(run, 2, {P, S, S, S, S, S, P});
  const int active[7] = {-1, 0, 0, 0, 1, 0, -1};
  // Any level above 0 writes the overlap label in place of the channel id; levels 1 and 2 are
  // written the same way.
  const int level[7] = {0, 1, 0, 2, 0, 0, 0};
  for (int f = 0; f < 7; ++f) {
    run.Channel(f, 0) = active[f];
    run.Overlap[size_t(f)] = level[f];
  }
  TempDir dir;
  Written w = writeAll(run, dir, XML_MULT, false);
  const std::string h = head("trans-13-vreb.dtd", "6.00000000e-02");
  // In this mode the channel files get only head and foot, and every label goes into the global
  // file, tagged with its chan attribute.
  EXPECT_EQ(w.chan[0], h + kFoot);
  EXPECT_EQ(w.chan[1], h + kFoot);
  EXPECT_EQ(w.glob, h +
                        // frame 0: silent mix, both channels' labels
                        "<Sync time=\"0.000\" chan=\"default\"/>\n-\n"
                        "<Sync time=\"0.000\" chan=\"0\"/>\nspk\n"
                        "<Sync time=\"0.000\" chan=\"1\"/>\n-\n"
                        // frame 1: the mix starts at overlap level 1
                        "<Sync time=\"0.010\" chan=\"default\"/>\nOVL:\n"
                        // frame 2: the level falls to 0; channel 1 rises
                        "<Sync time=\"0.020\" chan=\"default\"/>\n0:\n"
                        "<Sync time=\"0.020\" chan=\"1\"/>\nspk\n"
                        // frame 3: the level rises again
                        "<Sync time=\"0.030\" chan=\"default\"/>\nOVL:\n"
                        // frame 4: back to 0 on channel 1; channel 0 falls
                        "<Sync time=\"0.040\" chan=\"default\"/>\n1:\n"
                        "<Sync time=\"0.040\" chan=\"0\"/>\n-\n"
                        // frame 5: level 0, the channel changes; channel 1 falls
                        "<Sync time=\"0.050\" chan=\"default\"/>\n0:\n"
                        "<Sync time=\"0.050\" chan=\"1\"/>\n-\n"
                        // frame 6: the mix falls silent
                        "<Sync time=\"0.060\" chan=\"default\"/>\n-\n" +
                        kFoot);
}

TEST(VadOneResults, OverlapWantedWritesHeadAndFootOnly) {
  for (int mode : {FrameWise, XML, XML_MULT}) {
    sVadOneRun run = makeRun(2, 500);
    for (int f = 0; f < 500; ++f) {
      // Channel 0 flips every 50 frames and the mix always speaks, so a body would not be empty if
      // one were written.
      run.SpeechFlag(f, 0) = (f / 50) % 2 ? S : P;
      run.SpeechFlag(f, 2) = S;
      run.Channel(f, 0) = 0;
    }
    TempDir dir;
    Written w = writeAll(run, dir, mode, true);
    EXPECT_EQ(w.err, "Output WITH overlap\n\n");
    if (mode == FrameWise) {
      EXPECT_EQ(w.chan[0], "FILENAME: dummy.wav\n");
      EXPECT_EQ(w.glob, "");
    } else {
      // 500 frames: both end times 4.99, 14 characters like the 0.0 they replace.
      const std::string h = head(mode == XML ? "trans-13.dtd" : "trans-13-vreb.dtd", "4.99000000e+00");
      EXPECT_EQ(w.chan[1], h + kFoot);
      EXPECT_EQ(w.glob, h + kFoot);
    }
  }
}

TEST(VadOneResults, ZarModesAndEmptyRunsGetNoBody) {
  for (int mode : {ZAR, ZAR_OLD}) {
    sVadOneRun run = makeRun(1, 3);
    // The mix speaks in frame 1, yet both ZAR modes leave every file empty, head included.
    run.SpeechFlag(1, 1) = S;
    TempDir dir;
    Written w = writeAll(run, dir, mode, false);
    EXPECT_EQ(w.glob, "");
    EXPECT_EQ(w.chan[0], "");
  }
  // No frames: the head keeps its end time 0.0 rather than a wider negative one.
  sVadOneRun empty = makeRun(2, 0);
  TempDir dir;
  // An empty run with two channels still gets head and foot in the global file.
  Written w = writeAll(empty, dir, XML, false);
  EXPECT_EQ(w.glob, head("trans-13.dtd", "0.00000000e+00") + kFoot);
}

TEST(VadOneResults, AChannelWithoutItsFileWritesToStandardError) {
  sVadOneRun run = makeRun(1, 2);
  run.SpeechFlag(0, 0) = S;
  TempDir dir;
  const std::string out = dir.file("out");
  run.globoutfp = std::fopen(out.c_str(), "w");
  // Channel 0's handle is standard error, so its head, body and foot land in the capture,
  // interleaved with the stage messages.
  run.outfp = {stderr};
  std::string err = captureStderr([&] {
    PrintHeader(run, XML);
    PrintResults(run, false, XML, "spk", "-", kOverlapLabel);
    PrintFooter(run, XML);
  });
  std::fclose(run.globoutfp);
  // Standard error cannot be rewound: its head keeps 0.0.
  EXPECT_EQ(err, head("trans-13.dtd", "0.00000000e+00") + "Output WITHOUT overlap\n\n" +
                     "<Sync time=\"0.000\"/>\nspk\n<Sync time=\"0.010\"/>\n-\n" + kFoot);
  // The global file is rewound, so its head gets the end time of the second frame. The mix column
  // stays P, so it holds a single pause label.
  EXPECT_EQ(readFile(out), head("trans-13.dtd", "1.00000000e-02") + "<Sync time=\"0.000\"/>\n-\n" + kFoot);
}

TEST(VadOneDumps, TablesOneLinePerFrame) {
  sVadOneRun run = makeRun(2, 2);
  run.SpeechFlag(0, 0) = S;
  run.SpeechFlag(1, 2) = S;
  run.Energy(0, 1) = -1.5f;
  run.Energy(1, 2) = 2.25f;
  run.Channel(1, 0) = 1;
  // Overlap is dumped one value per line, without a frame prefix, unlike the three tables.
  run.Overlap = {3, 0};
  std::string flags = captureStderr([&] { PrintSpeechFlagArray(run, stderr); });
  // January-2001 numbers: P is 1, S is 12.
  EXPECT_EQ(flags, "0: 12\t0: 1\t0: 1\t\n1: 1\t1: 1\t1: 12\t\n");
  std::string energies = captureStderr([&] { PrintEnergyArray(run, stderr); });
  // Each cell is written as "frame: value" followed by a tab, with the energies in six decimals; a
  // frame's line has one cell per column, the mix last.
  EXPECT_EQ(energies, "0: 0.000000\t0: -1.500000\t0: 0.000000\t\n1: 0.000000\t1: 0.000000\t1: 2.250000\t\n");
  std::string chans = captureStderr([&] { PrintChannelArray(run, stderr); });
  // Channel has one column per channel and no mix column, so each line has two cells.
  EXPECT_EQ(chans, "0: -1\t0: -1\t\n1: 1\t1: -1\t\n");
  std::string ov = captureStderr([&] { PrintOverlapArray(run, stderr); });
  EXPECT_EQ(ov, "3\n0\n");
  // With no frames, none of the three table dumps writes anything.
  sVadOneRun none = makeRun(2, 0);
  EXPECT_EQ(captureStderr([&] {
              PrintSpeechFlagArray(none, stderr);
              PrintEnergyArray(none, stderr);
              PrintChannelArray(none, stderr);
            }),
            "");
}

}  // namespace
