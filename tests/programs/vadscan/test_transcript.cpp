// vadscan transcripts, byte for byte, and the table dumps.
#include "transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "result_guard.h"
#include "table_fixture.h"
#include "testsupport.h"
#include "vocsel.h"

using vadtest::captureStderr;
using vadtest::makeRun;
using vadtest::readFile;
using vadtest::TempDir;

namespace {

// The six head lines (end: the "%.8e" text of both end times) and the foot.
constexpr auto& head = vadtest::TranscriptHead;
// Every expected file below is built as a head, an optional body and this foot, so a change to the
// foot's text only needs to be made in the shared test support.
const char* const kFoot = vadtest::kTranscriptFoot;

// Two channels, six frames. Mix speaks on 1..3 (S, S, PUS); channel 0 flagged on
// 0, 1, 4, 5; channel 1 on 3, 4.
sVadScanRun smallRun(int F = 6) {
  // Column 2 of the flag tables is the mix, one past the two channels. The loop stops at six
  // frames, so a smaller F shortens the pattern, while later frames of a larger F keep what
  // makeRun gave them.
  sVadScanRun run = makeRun(2, F);
  // The mix rises at frame 1 and falls at frame 4. With the offset this gives mix lines at 0.010
  // and at 0.04 + 0.25 = 0.290, and the mix label is written with a trailing colon ("spk:").
  const int mix[6] = {P, S, S, PUS, O, P};
  const int ch0[6] = {1, 1, 0, 0, 1, 1};
  const int ch1[6] = {0, 0, 0, 1, 1, 0};
  for (int f = 0; f < F && f < 6; ++f) {
    run.SpeechFlag(f, 2) = mix[f];
    run.OverlapFlag(f, 0) = ch0[f];
    run.OverlapFlag(f, 1) = ch1[f];
  }
  return run;
}

// The bodies of smallRun with labels "spk" / ".." and SpeechOffset 0.25.
const char* const kGlobalBody =
    "<Sync chan=\"default\" time=\"0.000\"/>\n..\n"
    "<Sync chan=\"0\" time=\"0.000\"/>\nspk\n"
    "<Sync chan=\"1\" time=\"0.000\"/>\n..\n"
    "<Sync chan=\"default\" time=\"0.010\"/>\nspk:\n"
    "<Sync chan=\"0\" time=\"0.270\"/>\n..\n"
    "<Sync chan=\"1\" time=\"0.030\"/>\nspk\n"
    "<Sync chan=\"default\" time=\"0.290\"/>\n..\n"
    "<Sync chan=\"0\" time=\"0.040\"/>\nspk\n"
    "<Sync chan=\"1\" time=\"0.300\"/>\n..\n";
// Channel 0 speaks on frames 0 and 1, falls at frame 2 (0.02 + 0.25 = 0.270) and rises at frame 4
// (0.040). It is still speaking at the last frame, so no closing silence line follows.
const char* const kChan0Body =
    "<Sync time=\"0.000\"/>\nspk\n<Sync time=\"0.270\"/>\n..\n<Sync time=\"0.040\"/>\nspk\n";
// Channel 1 rises at frame 3 (0.030) and falls at frame 5, written as 0.05 + 0.25 = 0.300. Only
// the falls carry the offset.
const char* const kChan1Body =
    "<Sync time=\"0.000\"/>\n..\n<Sync time=\"0.030\"/>\nspk\n<Sync time=\"0.300\"/>\n..\n";

// Holds the full text of the global file and of the two channel files, as read back after writing.
struct Files {
  std::string glob, ch0, ch1;
};

// Opens out, out.0.trs, out.1.trs in dir, runs head, body and foot, returns the files.
Files writeAll(sVadScanRun& run, const TempDir& dir, int mode, bool overlap, const std::string& speech,
               std::string* err = nullptr, float offset = 0.25f) {
  const std::string out = dir.file("out");
  // Channel files are named out.<channel>.trs next to the global file, one per entry of outfp.
  run.globoutfp = std::fopen(out.c_str(), "w");
  run.outfp = {std::fopen((out + ".0.trs").c_str(), "w"), std::fopen((out + ".1.trs").c_str(), "w")};
  // Header, results and footer are written in this order inside one capture. Standard error then
  // holds only the overlap notice that PrintResults emits.
  std::string e = captureStderr([&] {
    PrintHeader(run, mode);
    PrintResults(run, overlap, mode, speech, "..", offset);
    PrintFooter(run, mode);
  });
  if (err) *err = e;
  // The streams are closed before reading so that buffered output reaches the files; reading
  // earlier could return truncated text.
  for (FILE* fp : run.outfp) std::fclose(fp);
  std::fclose(run.globoutfp);
  return {readFile(out), readFile(out + ".0.trs"), readFile(out + ".1.trs")};
}

}  // namespace

TEST(Transcripts, EveryModeByteForByte) {
  // The end time in the head comes from the last frame index over 100. The same formula gives the
  // other heads in this file.
  const std::string end = "5.00000000e-02";  // (6 - 1) / 100
  // XML_MULT heads name the multi DTD and plain XML heads the other, so each mode is checked
  // against its own head.
  const std::string multi = head("trans-13-vreb.dtd", end), xml = head("trans-13.dtd", end);
  struct Case {
    int mode;
    bool overlap;
    std::string glob, ch0, ch1;
  } cases[] = {
      {FrameWise, true, "", "FILENAME: dummy.wav\n", "FILENAME: dummy.wav\n"},
      {ZAR, true, "", "", ""},
      {ZAR_OLD, true, "", "", ""},
      // XML writes heads and feet but never a body (deliberate).
      {XML, true, xml + kFoot, xml + kFoot, xml + kFoot},
      {XML_MULT, true, multi + kGlobalBody + kFoot, multi + kChan0Body + kFoot, multi + kChan1Body + kFoot},
      {XML_MULT, false, multi + kFoot, multi + kFoot, multi + kFoot},
  };
  // Each case gets a fresh folder and a fresh run, so no case reads files left by another.
  for (const Case& k : cases) {
    TempDir dir;
    sVadScanRun run = smallRun();
    std::string err;
    Files got = writeAll(run, dir, k.mode, k.overlap, "spk", &err);
    EXPECT_EQ(got.glob, k.glob) << k.mode;
    EXPECT_EQ(got.ch0, k.ch0) << k.mode;
    EXPECT_EQ(got.ch1, k.ch1) << k.mode;
    // The notice on standard error depends only on the overlap flag, not on the mode.
    EXPECT_EQ(err, k.overlap ? "Output WITH overlap\n\n" : "Output WITHOUT overlap\n\n") << k.mode;
  }
}

TEST(Transcripts, EmptySpeechLabelAndSpeechOffsetAtAFall) {
  // A channel that speaks on frames 120..179 with SpeechOffset 0.25: Sync lines at
  // 0.000 (silence), 1.200 (speech) and 1.80 + 0.25 = 2.050 (silence). The empty
  // speech label leaves a lone ":" for the mix.
  TempDir dir;
  // With 200 frames the end time is (200 - 1) / 100 = 1.99, as used in the head below.
  sVadScanRun run = makeRun(2, 200);
  for (int f = 120; f < 180; ++f) run.OverlapFlag(f, 1) = 1;
  // The mix has no other speech, so its only change is this one at frame 199. With the empty label
  // it is written as a bare colon at 1.990.
  run.SpeechFlag(199, 2) = S;   // a change at the last frame still gets its line
  run.OverlapFlag(199, 0) = 1;  // still speaking at the end: no closing line
  // An empty speech label turns each speech line into an empty line, while silence keeps "..".
  Files got = writeAll(run, dir, XML_MULT, true, "");
  const std::string h = head("trans-13-vreb.dtd", "1.99000000e+00");
  EXPECT_EQ(got.ch1, h + "<Sync time=\"0.000\"/>\n..\n<Sync time=\"1.200\"/>\n\n<Sync time=\"2.050\"/>\n..\n" + kFoot);
  EXPECT_EQ(got.ch0, h + "<Sync time=\"0.000\"/>\n..\n<Sync time=\"1.990\"/>\n\n" + kFoot);
  EXPECT_EQ(got.glob, h +
                          "<Sync chan=\"default\" time=\"0.000\"/>\n..\n"
                          "<Sync chan=\"0\" time=\"0.000\"/>\n..\n"
                          "<Sync chan=\"1\" time=\"0.000\"/>\n..\n"
                          "<Sync chan=\"1\" time=\"1.200\"/>\n\n"
                          "<Sync chan=\"1\" time=\"2.050\"/>\n..\n"
                          "<Sync chan=\"default\" time=\"1.990\"/>\n:\n"
                          "<Sync chan=\"0\" time=\"1.990\"/>\n\n" +
                          kFoot);
}

TEST(Transcripts, NoFramesWritesEndTimeZero) {
  // A negative end time would print one character wider than the head it overwrites.
  for (int F : {0, 1}) {
    TempDir dir;
    // With F = 1 the end is (1 - 1) / 100 = 0 anyway. With F = 0 the formula would give -0.01, and
    // the head must still show zero.
    sVadScanRun run = smallRun(F);
    Files got = writeAll(run, dir, XML_MULT, true, "spk");
    const std::string h = head("trans-13-vreb.dtd", "0.00000000e+00");
    if (F == 0) {
      EXPECT_EQ(got.glob, h + kFoot);
      EXPECT_EQ(got.ch0, h + kFoot);
    } else {
      // One frame where only channel 0 speaks: a single speech line at 0.000 and no fall after it.
      EXPECT_EQ(got.ch0, h + "<Sync time=\"0.000\"/>\nspk\n" + kFoot);
    }
  }
}

TEST(Transcripts, LongRunKeepsTheHeadLength) {
  // F = 360001 frames (one hour): end 3600.00 -> "3.60000000e+03", still 14 characters.
  TempDir dir;
  // 360001 frames put the end at (360001 - 1) / 100 = 3600.00, the first value with a four-digit
  // integer part.
  sVadScanRun run = makeRun(1, 360001);
  Files got;
  const std::string out = dir.file("out");
  run.globoutfp = std::fopen(out.c_str(), "w");
  run.outfp = {std::fopen((out + ".0.trs").c_str(), "w")};
  captureStderr([&] {
    // Only head and foot are written, so the file shows whether the head's end time keeps its
    // width.
    PrintHeader(run, XML);
    PrintFooter(run, XML);
  });
  std::fclose(run.outfp[0]);
  std::fclose(run.globoutfp);
  EXPECT_EQ(readFile(out), head("trans-13.dtd", "3.60000000e+03") + kFoot);
}

TEST(Transcripts, ChannelOnStandardErrorIsNotRewound) {
  TempDir dir;
  sVadScanRun run = smallRun();
  const std::string out = dir.file("out");
  run.globoutfp = std::fopen(out.c_str(), "w");
  FILE* ch1 = std::fopen((out + ".1.trs").c_str(), "w");
  // Channel 0 writes to standard error, which cannot be rewound, while channel 1 and the global
  // file are ordinary files.
  run.outfp = {stderr, ch1};
  std::string err = captureStderr([&] {
    PrintHeader(run, XML_MULT);
    PrintResults(run, true, XML_MULT, "spk", "..", 0.25f);
    PrintFooter(run, XML_MULT);
  });
  std::fclose(ch1);
  std::fclose(run.globoutfp);
  const std::string first = head("trans-13-vreb.dtd", "0.00000000e+00");
  // Standard error keeps the head as first written, with end time zero, followed by the body and
  // foot. The two files below show the real end time of 0.05 in their heads.
  EXPECT_EQ(err, first + "Output WITH overlap\n\n" + kChan0Body + kFoot);
  const std::string multi = head("trans-13-vreb.dtd", "5.00000000e-02");
  EXPECT_EQ(readFile(out + ".1.trs"), multi + kChan1Body + kFoot);
  EXPECT_EQ(readFile(out), multi + kGlobalBody + kFoot);
}

TEST(IntermediateTranscripts, GlobalBodyWithBlankInTheFirstMixLine) {
  const std::string body = std::string(kGlobalBody);
  const std::string first = "<Sync chan=\"default\" time=\"0.000\"/>\n";
  // Intermediate transcripts differ from the final ones only by a blank before "/>" in the first
  // mix Sync line.
  const std::string firstBlank = "<Sync chan=\"default\" time=\"0.000\" />\n";
  const std::string want =
      head("trans-13-vreb.dtd", "5.00000000e-02") + firstBlank + body.substr(first.size()) + kFoot;
  // Every output mode creates the intermediate file, but only XML_MULT fills it. The others leave
  // it empty.
  for (int mode : {FrameWise, ZAR, XML, ZAR_OLD, XML_MULT}) {
    TempDir dir;
    sVadScanRun run = smallRun();
    run.OutName = dir.file("out");
    run.Set.OutputMode = mode;
    run.Set.OverlapWanted = true;
    run.Set.SpeechLabel = "spk";
    run.Set.SpeechOffset = 0.25f;
    int rc = 1;
    std::string err = captureStderr([&] { rc = WriteIntermediateTranscript(run, "-AfterPZMCorrel.trs"); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, "Output WITH overlap\n\n");
    // The file appears under its name only once CommitResults has run, so a run that stops earlier
    // leaves no intermediate transcript.
    EXPECT_FALSE(vadtest::fileExists(run.OutName + "-AfterPZMCorrel.trs")) << "named when the run has finished";
    ASSERT_EQ(CommitResults("test", 1), 0);
    ASSERT_TRUE(vadtest::fileExists(run.OutName + "-AfterPZMCorrel.trs")) << "created in every mode";
    EXPECT_EQ(readFile(run.OutName + "-AfterPZMCorrel.trs"), mode == XML_MULT ? want : "") << mode;
  }
}

TEST(IntermediateTranscripts, CannotBeCreated) {
  TempDir dir;
  sVadScanRun run = smallRun();
  // The parent folder does not exist, so opening fails. The message ends with the system's reason
  // and the call returns -1.
  run.OutName = dir.file("missing/out");
  run.Set.OutputMode = XML_MULT;
  int rc = 0;
  std::string err = captureStderr([&] { rc = WriteIntermediateTranscript(run, "-BeforeMLThres.trs"); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "ERROR vadscan-multiwav-mix-norm-pzm-correl-pfile 3745, can't open intermediate transcript; " +
                     run.OutName + "-BeforeMLThres.trs: No such file or directory\n");
}

TEST(Dumps, Layouts) {
  sVadScanRun run = makeRun(2, 2, 1);
  run.SpeechFlag(0, 0) = S;
  run.SpeechFlag(0, 2) = PUS;
  run.SpeechFlag(1, 1) = O;
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) {
      // Energy(f, c) = 3f + c - 0.5; for frame 1, column 2 that is 3 + 2 - 0.5 = 4.5, the last
      // value of the second energy line.
      run.Energy(f, c) = float(f * 3 + c) - 0.5f;
      run.ModLoud(f, c) = float(c) * 0.25f;
    }
  run.OverlapFlag(1, 0) = 1;
  run.Channel = {-1, 0};
  run.Correl.assign(1, {0.5f, -1.0f});
  run.CorrelPZM.assign(2, {0.0f, 0.25f, 1.0f, 0.125f});
  std::string err = captureStderr([&] {
    PrintSpeechFlagArray(run, stderr);
    PrintEnergyArray(run, stderr);
    PrintModLoudArray(run, stderr);
    PrintOverlapFlagArray(run, stderr);
    PrintChannelArray(run, stderr);
    // The last argument sets how many lines are printed: 2 gives two correlation lines, 1 gives
    // one PZM line with two values, and the final call with 0 adds nothing.
    PrintCorrelationArray(run, stderr, 2);
    PrintPZMCorrelationArray(run, stderr, 1);
    PrintCorrelationArray(run, stderr, 0);
  });
  EXPECT_EQ(err,
            "0: 13\t0: 2\t0: 10\tnract: 2\n"
            "1: 2\t1: 9\t1: 2\tnract: 0\n"
            "0: -0.500000\t0: 0.500000\t0: 1.500000\t\n"
            "1: 2.500000\t1: 3.500000\t1: 4.500000\t\n"
            "0: 0.000000\t0: 0.250000\t0: 0.500000\t\n"
            "1: 0.000000\t1: 0.250000\t1: 0.500000\t\n"
            "0: 0\t0: 0\t\n"
            "1: 1\t1: 0\t\n"
            "0: -1\n"
            "1: 0\n"
            "0: 0.500000\t\n"
            "1: -1.000000\t\n"
            "0: 0.000000\t0: 0.250000\t\n");
}
