// The trainer's pure parts: which mixture a label text trains, the trace time,
// the file list's lines and words, the label names read by index and the XML
// Sync marker of its label files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gen2001.h"
#include "ovl_labels.h"
#include "ovlfit.h"
#include "testsupport.h"

namespace {

// The arguments come in silence, speech, overlap order, while the fields are set by name.
sOvlLabelNames Names(std::vector<std::string> si, std::vector<std::string> sp, std::vector<std::string> ov) {
  sOvlLabelNames n;
  n.Silent = si;
  n.Speech = sp;
  n.Overlap = ov;
  return n;
}

// Speech names are tried first, then silence, then overlap. Within a kind, the lowest index whose
// name occurs anywhere in the label wins. So "laugh+speech" gives speech index 0, because "speech"
// is name 0, even though "laugh" comes first in the text. A label that matches nothing is unused
// with index -1.
TEST(OvlClassify, SpeechBeforeSilenceBeforeOverlapFirstNameInIndexOrder) {
  const sOvlLabelNames n = Names({"sil", "noise"}, {"speech", "laugh"}, {"ovl"});
  struct {
    const char* Label;
    EOvlClass Class;
    int Index;
  } cases[] = {
      {"speech", kOvlSpeech, 0},
      {"laugh", kOvlSpeech, 1},
      {"laugh+speech", kOvlSpeech, 0},   // index order, not position in the text
      {"xsilx", kOvlSilent, 0},          // substring anywhere
      {"noise", kOvlSilent, 1},
      {"sil/laugh", kOvlSpeech, 1},      // speech wins over silence
      {"ovl", kOvlOverlap, 0},
      {"ovl_speech", kOvlSpeech, 0},     // and over overlap
      {"ovl_sil", kOvlSilent, 0},
      {"breath", kOvlUnused, -1},
      {"", kOvlUnused, -1},
      {"Speech", kOvlUnused, -1},        // case matters
  };
  for (const auto& c : cases) {
    sOvlMatch m = ClassifyLabel(c.Label, n);
    EXPECT_EQ(m.Class, c.Class) << c.Label;
    EXPECT_EQ(m.Index, c.Index) << c.Label;
  }
  // A null label is unused, as an empty one is.
  EXPECT_EQ(ClassifyLabel(nullptr, n).Class, kOvlUnused);
}

// "nonspeech" contains "speech", and speech names are tried before silence names, so the silence
// name can never win here.
TEST(OvlClassify, NonspeechCountsAsSpeechWhenASpeechNameIsSpeech) {
  const sOvlLabelNames n = Names({"nonspeech"}, {"speech"}, {});
  EXPECT_EQ(ClassifyLabel("nonspeech", n).Class, kOvlSpeech);
  EXPECT_EQ(ClassifyLabel("speech", n).Class, kOvlSpeech);
  // Without overlap names nothing is overlap.
  EXPECT_EQ(ClassifyLabel("overlap", Names({"sil"}, {"spk"}, {})).Class, kOvlUnused);
}

// Frame counts become seconds with three decimals, at 100 frames per second: 12345 gives 123.450.
TEST(OvlTrace, SecondsAndMilliseconds) {
  const std::pair<long, const char*> cases[] = {
      {0, "0.000"}, {7, "0.070"}, {99, "0.990"}, {100, "1.000"}, {150, "1.500"}, {12345, "123.450"}};
  for (const auto& c : cases) EXPECT_EQ(OvlTraceTime(c.first), c.second) << c.first;
}

// Blanks, commas and tabs separate words, and runs of them count as one separator. A trailing CR
// or LF is dropped. A vertical tab is no separator, so it stays inside the word.
TEST(OvlList, WordsSplitAtBlanksCommasTabs) {
  typedef std::vector<std::string> W;
  const std::pair<const char*, W> cases[] = {
      {"a.wav b.lab", W{"a.wav", "b.lab"}},
      {"  a.wav,,b.lab\tc extra ", W{"a.wav", "b.lab", "c", "extra"}},
      {"a.wav,b.lab\n", W{"a.wav", "b.lab"}},
      {"only", W{"only"}},
      {"", W{}},
      {" \t,, ", W{}},
      {"a.wav b.lab\r", W{"a.wav", "b.lab"}},  // a CR LF line end
      {"\r", W{}},
      {"a.wav\vb.lab", W{"a.wav\vb.lab"}},  // no separator
  };
  for (const auto& c : cases) EXPECT_EQ(SplitListLine(c.first), c.second) << c.first;
}

// An empty line still returns true with an empty string. Only end of file with nothing read
// returns false.
TEST(OvlList, LinesOfAnyLengthAndALastLineWithoutLineEnd) {
  vadtest::TempDir dir;
  // A line longer than any fixed buffer stays one line.
  const std::string longName(3000, 'x');
  vadtest::writeFile(dir.file("list"), longName + " b\n\nlast");
  FILE* f = std::fopen(dir.file("list").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string line;
  ASSERT_TRUE(ReadBoundedLine(f, line));
  EXPECT_EQ(line, longName + " b");
  ASSERT_TRUE(ReadBoundedLine(f, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(ReadBoundedLine(f, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadBoundedLine(f, line));
  std::fclose(f);
}

// The fixture keeps the file it opens in F so that TearDown closes it even when an assertion ends
// the test early.
class OvlNames : public ::testing::Test {
 protected:
  FILE* open(const std::string& text) {
    vadtest::writeFile(Dir.file("cfg"), text);
    F = std::fopen(Dir.file("cfg").c_str(), "r+");
    EXPECT_NE(F, nullptr);
    return F;
  }
  void TearDown() override {
    if (F) std::fclose(F);
  }
  vadtest::TempDir Dir;
  FILE* F = nullptr;
};

TEST_F(OvlNames, ReadByIndexInKindOrder) {
  FILE* f = open(
      "Tools.Label.OverlapName.0 = both\nTools.Label.SpeechName.0 = speech\nTools.Label.SpeechName.1 = laugh\n"
      "Tools.Label.SilentName.0 = sil\n");
  sOvlLabelNames n;
  // The arguments are the counts of silence, speech and overlap names, followed by the file name
  // used in messages. Keys are looked up by index, so their order in the file does not matter.
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(ReadOvlLabelNames(f, 1, 2, 1, "x.cfg", n), 0); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(n.Silent, std::vector<std::string>{"sil"});
  EXPECT_EQ(n.Speech, (std::vector<std::string>{"speech", "laugh"}));
  EXPECT_EQ(n.Overlap, std::vector<std::string>{"both"});
}

TEST_F(OvlNames, MissingNameStopsWithItsKindAndIndex) {
  const std::string base = "Tools.Label.SilentName.0 = sil\nTools.Label.SpeechName.0 = sp\nTools.Label.OverlapName.0 = ov\n";
  struct {
    int Si, Sp, Ov;
    const char* Line;
  } cases[] = {
      {2, 1, 1, "ERROR: can't find 1-th SilentLabel in cfg-file 'my.cfg'\n"},
      {1, 2, 1, "ERROR: can't find 1-th SpeechLabel in cfg-file 'my.cfg'\n"},
      {1, 1, 2, "ERROR: can't find 1-th OverlapLabel in cfg-file 'my.cfg'\n"},
  };
  for (const auto& c : cases) {
    FILE* f = open(base);
    sOvlLabelNames n;
    // A missing name returns -1. Only the tail of stderr is compared, because the parameter class
    // prints its own report first.
    std::string err = vadtest::captureStderr([&] { EXPECT_EQ(ReadOvlLabelNames(f, c.Si, c.Sp, c.Ov, "my.cfg", n), -1); });
    // The parameter class reports the missing key first; the trainer's line ends the report.
    ASSERT_GE(err.size(), std::string(c.Line).size());
    EXPECT_EQ(err.substr(err.size() - std::string(c.Line).size()), c.Line);
    // Each case opens the file again, so it is closed here and F is cleared to keep TearDown from
    // closing it a second time.
    std::fclose(F);
    F = nullptr;
  }
}

TEST_F(OvlNames, LongNamesAreCutAt255Characters) {
  const std::string name(300, 'n');
  FILE* f = open("Tools.Label.SilentName.0 = " + name + "\nTools.Label.SpeechName.0 = sp\n");
  sOvlLabelNames n;
  // An overlap count of 0 reads no overlap key and leaves that list empty.
  EXPECT_EQ(ReadOvlLabelNames(f, 1, 1, 0, "c", n), 0);
  EXPECT_EQ(n.Silent[0], name.substr(0, 255));
  EXPECT_TRUE(n.Overlap.empty());
}

TEST(OvlLabelFiles, XmlSyncLinesAreThoseWithSyncTime) {
  vadtest::TempDir dir;
  // A line that mentions Sync without a time would end the reading of the
  // plain form; the trainer's form passes over it.
  vadtest::writeFile(dir.file("x.xml"),
                     "<Turn startTime=\"0\" endTime=\"3.5\">\n<!-- Sync \"marks\" follow -->\n"
                     "<Sync time=\"0.0\"/>\nsil\n<Sync time=\"1.5\"/>\nspeech\tx\n");
  FILE* f = std::fopen(dir.file("x.xml").c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Sync times become frames at 100 per second: 1.5 s starts the second label at frame 150, so the
  // first ends at 149. The turn's endTime of 3.5 s gives end frame 350. The comment that mentions
  // Sync carries no time, so only two labels are read.
  CListOfLabel l("XML", gen2001::kLabelGeneration);
  ASSERT_EQ(l.readLabels(f), 0);
  ASSERT_EQ(l.getNrLabels(), 2);
  EXPECT_EQ(l.getNr(0)->BegFrame, 0);
  EXPECT_EQ(l.getNr(0)->EndFrame, 149);
  EXPECT_STREQ(l.getNr(1)->getName(), "speech");
  EXPECT_EQ(l.getEndFrameOfLastEntry(), 350);
  std::fclose(f);
}

}  // namespace
