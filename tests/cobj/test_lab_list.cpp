// Label lists: the three file formats, gap closing and alignment, and the
// queries the trainers use.
#include "lab_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

struct Lab {
  long beg, end, begS;
  std::string name;
};

class LabListTest : public ::testing::Test {
 protected:
  vadtest::TempDir Dir;

  // Writes text to a file and returns it opened for reading (closed by TearDown).
  FILE* open(const std::string& text) {
    std::string path = Dir.file("lab" + std::to_string(Files.size()));
    vadtest::writeFile(path, text);
    FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    Files.push_back(f);
    return f;
  }
  void TearDown() override {
    for (FILE* f : Files) std::fclose(f);
  }

  static std::vector<Lab> labels(CListOfLabel& l) {
    std::vector<Lab> v;
    for (CObjLabel* p = l.getFirstLabel(); p; p = l.getNextLabel())
      v.push_back({p->getBeg(), p->getEnd(), p->getBegS(), p->getName()});
    return v;
  }

  std::vector<FILE*> Files;
};

void expectLabels(const std::vector<Lab>& got, const std::vector<Lab>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].beg, want[i].beg) << "label " << i;
    EXPECT_EQ(got[i].end, want[i].end) << "label " << i;
    EXPECT_EQ(got[i].begS, want[i].begS) << "label " << i;
    EXPECT_EQ(got[i].name, want[i].name) << "label " << i;
  }
}

const char kZarThree[] =
    "header line without the tag 5 6 x;\n"
    "??? 0 99 sil;\n"
    "comment 1 2 3\n"
    "??? 100 249 speech; trailing text\n"
    "  some prefix ???250   399\tsil\n";

// ---------------------------------------------------------------- Zar

TEST_F(LabListTest, ZarReadsTaggedLinesAndSkipsOthers) {
  CListOfLabel l(const_cast<char*>("???"), open(kZarThree));
  expectLabels(labels(l), {{0, 99, -1, "sil"}, {100, 249, -1, "speech"}, {250, 399, -1, "sil"}});
  EXPECT_EQ(l.getNrLabels(), 3);
}

TEST_F(LabListTest, ZarAlignmentErrorEmptiesTheList) {
  FILE* f = open("??? 0 99 sil;\n??? 101 249 speech;\n??? 250 399 sil;\n");
  std::string err = vadtest::captureStderr([&] {
    CListOfLabel l("???", f);
    EXPECT_EQ(l.getNrLabels(), 0);
  });
  EXPECT_EQ(err, "ERROR lab_list     303, 'CListOfLabel' alignment error in label data\n");

  // readLabels on a filled list replaces it, and leaves it empty on failure.
  CListOfLabel l("???", open(kZarThree));
  ASSERT_EQ(l.getNrLabels(), 3);
  err = vadtest::captureStderr([&] { EXPECT_EQ(l.readLabels(f), -1); });
  EXPECT_EQ(l.getNrLabels(), 0);
}

TEST_F(LabListTest, ZarMalformedTaggedLineEndsTheReading) {
  // Each malformed tagged line ends the reading with the labels before it.
  const char* bad[] = {"??? 100 249\n", "??? 100 249 ;\n", "??? 100 x speech;\n", "??? speech\n",
                       "???\n"};
  for (const char* b : bad) {
    std::string text = std::string("??? 0 99 sil;\n") + b + "??? 100 249 speech;\n";
    CListOfLabel l("???", open(text));
    expectLabels(labels(l), {{0, 99, -1, "sil"}});
  }
}

TEST_F(LabListTest, NoLabelsIsAnError) {
  FILE* f = open("nothing here\n");
  std::string err = vadtest::captureStderr([&] {
    CListOfLabel l("???");
    EXPECT_EQ(l.readLabels(f), -1);
    EXPECT_EQ(l.getNrLabels(), 0);
  });
  EXPECT_EQ(err, "ERROR lab_list     297, 'CListOfLabel' can't find labels in file\n");
}

TEST_F(LabListTest, LongLinesAreCutNotSplit) {
  // Past 254 characters the rest of a line is dropped: a tag or a number there
  // must not come back as a line of its own.
  std::string pad(260, 'x');
  CListOfLabel zar("???", open(pad + "??? 0 99 sil;\n??? 0 99 speech;\n"));
  expectLabels(labels(zar), {{0, 99, -1, "speech"}});

  CListOfLabel kiel(" ", open("0 sil" + std::string(250, ' ') + " 1600 speech\n3200 end\n"));
  expectLabels(labels(kiel), {{0, 19, 0, "sil"}, {20, -1, 3200, "end"}});

  // The tag within the first 254 characters still counts.
  std::string inside(240, 'y');
  CListOfLabel zar2("???", open(inside + "??? 5 9 a;\n"));
  expectLabels(labels(zar2), {{5, 9, -1, "a"}});
}

TEST_F(LabListTest, NamesAndKeywordAreCutToTheirField) {
  // A generation with 15-character names and keywords (the live programs' form).
  SLabelGeneration short15 = kLabGenCurrent;
  short15.NameMax = 15;
  short15.KeyMax = 15;
  CListOfLabel l("TAG", open("TAG 0 9 abcdefghijklmnopqrstuvwxyz;\n"), short15);
  expectLabels(labels(l), {{0, 9, -1, "abcdefghijklmno"}});
  CListOfLabel k("0123456789abcdefXYZ", short15);
  EXPECT_STREQ(k.getKeyWord(), "0123456789abcde");

  // The current generation keeps every name a 254-character line can hold.
  std::string name(240, 'n');
  CListOfLabel cur("???", open("??? 0 9 " + name + ";\n"));
  expectLabels(labels(cur), {{0, 9, -1, name}});
  std::string longKey(1100, 'k');
  CListOfLabel ck(longKey.c_str());
  EXPECT_EQ(std::string(ck.getKeyWord()), longKey.substr(0, 1024));

  CObjLabel lab(1, 2, std::string(2000, 'z').c_str(), 3);
  EXPECT_EQ(std::string(lab.getName()).size(), 1024u);
}

// ---------------------------------------------------------------- Kiel

TEST_F(LabListTest, KielSamplesToFrames) {
  CListOfLabel l(" ", open("0 sil\n1600 speech\n  8000 sil\n"));
  expectLabels(labels(l), {{0, 9, 0, "sil"}, {10, 49, 1600, "speech"}, {50, -1, 8000, "sil"}});
  EXPECT_EQ(l.getEndFrameOfLastEntry(), -1);
}

TEST_F(LabListTest, KielFrameRuleAndSkippedLines) {
  // (sample + 32) / 160 truncated toward zero, 0 when negative.
  const long samples[] = {100, 1234, 127, 128, 287, 288, -31, -500, 16000};
  for (long s : samples) {
    long want = (s + 32) / 160;
    if (want < 0) want = 0;
    CListOfLabel l(" ", open(std::to_string(s) + " x\n"));
    ASSERT_EQ(l.getNrLabels(), 1) << s;
    EXPECT_EQ(l.getFirstLabel()->getBeg(), want) << s;
    EXPECT_EQ(l.getFirstLabel()->getBegS(), s);
  }
  EXPECT_EQ((100 + 32) / 160, 0);
  EXPECT_EQ((1234 + 32) / 160, 7);

  // No number, no separator after it, no name: skipped, the reading goes on.
  CListOfLabel l(" ", open("abc sil\n1600\n1600 \n\n3200 speech extra words\n"));
  expectLabels(labels(l), {{20, -1, 3200, "speech"}});

  // Further separators of the keyword are skipped before the number only.
  CListOfLabel sep(" ;", open(";; 160 a\n 320 b\n"));
  expectLabels(labels(sep), {{1, 1, 160, "a"}, {2, -1, 320, "b"}});
}

// ---------------------------------------------------------------- XML

TEST_F(LabListTest, XmlSyncTimesAndTurnEnd) {
  const char text[] =
      "<?xml version=\"1.0\"?>\n"
      "<Turn startTime=\"0.0\" endTime=\"300.5\" speaker=\"spk1\">\n"
      "<Sync time=\"0.0\"/>\n"
      "sil\textra\n"
      "<Sync time=\"0.29\"/>\n"
      "speech\n"
      "<Sync time=\"12.345\"/>\n"
      "\n"
      "</Turn>\n";
  CListOfLabel l("XML", open(text));
  // 0.29 * 100.0 lies just below 29 in double, so the frame is 28.
  expectLabels(labels(l), {{0, 27, -1, "sil"}, {28, 1233, -1, "speech"}, {1234, 30050, -1, ""}});
  EXPECT_EQ(static_cast<long>(0.29 * 100.0), 28);
  EXPECT_EQ(l.getEndFrameOfLastEntry(), 30050);
}

TEST_F(LabListTest, XmlOddLines) {
  // The first quoted value is the time, whatever attribute holds it.
  CListOfLabel chan("XML", open("<Sync chan=\"3\" time=\"1.5\"/>\nA\n"));
  expectLabels(labels(chan), {{300, -1, -1, "A"}});

  // No Turn line, or one with a single quoted value: the last label keeps -1.
  CListOfLabel turn1("XML", open("<Turn startTime=\"0.0\">\n<Sync time=\"1\"/>\nA\n"));
  expectLabels(labels(turn1), {{100, -1, -1, "A"}});

  // A Sync line without a quoted number ends the reading like a malformed line.
  CListOfLabel noq("XML", open("<Sync time=\"1\"/>\nA\n<Sync time=2/>\nB\n<Sync time=\"3\"/>\nC\n"));
  expectLabels(labels(noq), {{100, -1, -1, "A"}});
  CListOfLabel nonum("XML", open("<Sync time=\"1\"/>\nA\n<Sync time=\"x\"/>\nB\n"));
  expectLabels(labels(nonum), {{100, -1, -1, "A"}});

  // A Sync line at the end of the file.
  FILE* f = open("<Sync time=\"0\"/>\nA\n<Sync time=\"0.29\"/>");
  std::string err = vadtest::captureStderr([&] {
    CListOfLabel l("XML", f);
    expectLabels(labels(l), {{0, -1, -1, "A"}});
  });
  EXPECT_EQ(err, "Sorry, can't read label for sync time 28\n");

  // Any other keyword reads the same file as Zar: no labels.
  err = vadtest::captureStderr([&] {
    CListOfLabel z("xml", open("<Sync time=\"0\"/>\nA\n"));
    EXPECT_EQ(z.getNrLabels(), 0);
  });
  EXPECT_EQ(err, "ERROR lab_list     297, 'CListOfLabel' can't find labels in file\n");
}

TEST_F(LabListTest, FormatChosenByKeyword) {
  struct Case {
    const char* key;
    bool kiel, xml;
  } cases[] = {{" ", true, false}, {" \t", true, false}, {"XML", false, true},
               {"XMLX", false, false}, {"???", false, false}, {"", false, false}};
  for (const Case& c : cases) {
    CListOfLabel l(c.key);
    CObjLabel* p = l.getNew();
    EXPECT_EQ(dynamic_cast<CObjLabKiel*>(p) != nullptr, c.kiel) << '"' << c.key << '"';
    EXPECT_EQ(dynamic_cast<CObjLabXML*>(p) != nullptr, c.xml) << '"' << c.key << '"';
    EXPECT_EQ(dynamic_cast<CObjLabZar*>(p) != nullptr, !c.kiel && !c.xml) << '"' << c.key << '"';
    delete p;
  }
}

// ---------------------------------------------------------------- writing

TEST_F(LabListTest, WriteLabelsRoundTripAndLineForms) {
  CListOfLabel l("???", open(kZarThree));
  std::string path = Dir.file("out.lab");
  FILE* out = std::fopen(path.c_str(), "w+");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(l.writeLabels(out), 0);
  std::fflush(out);
  std::string text = vadtest::readFile(path);
  std::regex head("// write date: \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, head)) << text;
  EXPECT_EQ(m.position(0), 0);
  EXPECT_EQ(text.substr(m.length(0)), "??? 0 99 sil;\n??? 100 249 speech;\n??? 250 399 sil;\n");

  CListOfLabel back("???", out);
  expectLabels(labels(back), labels(l));
  std::fclose(out);

  // Kiel writes the begin frame (not the sample), XML the frame in seconds.
  std::string kpath = Dir.file("k.lab"), xpath = Dir.file("x.lab");
  FILE* k = std::fopen(kpath.c_str(), "w");
  FILE* x = std::fopen(xpath.c_str(), "w");
  CObjLabKiel kl(10, 49, "speech", 1600);
  CObjLabXML xl(28, -1, "sil", -1);
  EXPECT_EQ(kl.writeLab(" ", k), 0);
  EXPECT_EQ(xl.writeLab("XML", x), 0);
  std::fclose(k);
  std::fclose(x);
  EXPECT_EQ(vadtest::readFile(kpath), "       10 speech\n");
  EXPECT_EQ(vadtest::readFile(xpath), "<Sync time=\"0.280000\"/>\nsil\n");
}

TEST_F(LabListTest, WriteFailureIsReported) {
  CListOfLabel l("???", open(kZarThree));
  FILE* ro = open("");  // opened for reading only: every write fails
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(l.writeLabels(ro), -1); });
  EXPECT_EQ(err, "ERROR lab_list     338, CListOfLabel :: writeLabels: can't write label to file\n");
  EXPECT_EQ(l.getNrLabels(), 3);
}

// ---------------------------------------------------------------- queries

class LabQueryTest : public LabListTest {
 protected:
  void SetUp() override {
    L = new CListOfLabel("???", open("??? 0 99 sil;\n??? 100 249 speech;\n??? 250 299 laugh;\n"
                                     "??? 300 399 sil;\n"));
    ASSERT_EQ(L->getNrLabels(), 4);
  }
  void TearDown() override {
    delete L;
    LabListTest::TearDown();
  }
  CListOfLabel* L = nullptr;
};

TEST_F(LabQueryTest, GetNextStartStop) {
  const char* sil[] = {"sil"};
  const char* both[] = {"sil", "laugh"};
  struct Case {
    long from, nr;
    const char* const* names;
    int ret;
    long start, stop;
  } cases[] = {
      {0, 1, sil, 0, 100, 301},     // stop is two past the run (299 + 2)
      {100, 1, sil, 0, 100, 301},
      {101, 1, sil, 0, 250, 301},   // first label beginning at or after 101 is laugh
      {300, 1, sil, -1, -1, -1},    // only listed labels follow
      {301, 1, sil, -1, -1, -1},    // no label begins at or after 301
      {0, 2, both, 0, 100, 251},
      {0, 0, sil, 0, 0, 401},       // no name listed: the whole list
      {0, -3, sil, 0, 0, 401},
  };
  for (const Case& c : cases) {
    long start = 7, stop = 7;
    EXPECT_EQ(L->getNextStartStop(c.from, start, stop, c.nr, c.names), c.ret) << c.from;
    EXPECT_EQ(start, c.start) << c.from << "/" << c.nr;
    EXPECT_EQ(stop, c.stop) << c.from << "/" << c.nr;
  }
  CListOfLabel empty("???");
  long start = 7, stop = 7;
  EXPECT_EQ(empty.getNextStartStop(0, start, stop, 1, sil), -1);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(stop, -1);
}

TEST_F(LabQueryTest, GetLabelName) {
  EXPECT_STREQ(L->getLabelName(120), "speech");
  EXPECT_STREQ(L->getLabelName(99), "sil");
  EXPECT_STREQ(L->getLabelName(399), "sil");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(L->getLabelName(500), nullptr); });
  EXPECT_EQ(err, "Sorry, no further speech portion found!\n");
  CListOfLabel empty("???");
  err = vadtest::captureStderr([&] { EXPECT_EQ(empty.getLabelName(0), nullptr); });
  EXPECT_EQ(err, "Sorry, no further speech portion found!\n");
}

TEST_F(LabQueryTest, GetStartStop) {
  long start = 0, stop = 0;
  EXPECT_EQ(L->getStartStop(start, stop, "sil", "sil"), 0);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(stop, 299);

  struct Case {
    const char* text;
    int ret;
    long start, stop;
  } cases[] = {
      // pause in the second and second-to-last labels
      {"??? 0 9 noise;\n??? 10 99 sw_sil;\n??? 100 249 speech;\n??? 250 299 sw_sil;\n??? 300 310 n;\n",
       0, 100, 249},
      // no pause at all: the whole list
      {"??? 0 9 a;\n??? 10 99 b;\n??? 100 249 c;\n", 0, 0, 249},
      // one label, no pause: the missing neighbour contains no pause name
      {"??? 0 99 speech;\n", 0, 0, 99},
      // one pause label: start 100, stop -1: no span
      {"??? 0 99 sil;\n", -1, -1, -1},
      // two pauses back to back: start 50 is not below stop 49
      {"??? 0 49 sil;\n??? 50 99 sil;\n", -1, -1, -1},
  };
  for (const Case& c : cases) {
    CListOfLabel l("???", open(c.text));
    start = stop = 7;
    std::string err =
        vadtest::captureStderr([&] { EXPECT_EQ(l.getStartStop(start, stop, "sil", "sil"), c.ret) << c.text; });
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(stop, c.stop) << c.text;
    EXPECT_EQ(err, c.ret == 0 ? "" : "ERROR lab_list     390, CListOfLabel :: getStartStop: no valid speech portion found\n");
  }
  CListOfLabel empty("???");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(empty.getStartStop(start, stop, "s", "s"), -1); });
  EXPECT_EQ(err, "ERROR lab_list     390, CListOfLabel :: getStartStop: no valid speech portion found\n");
}

TEST_F(LabQueryTest, GetFirstStartStopAndEnds) {
  long start = 0, stop = 0;
  EXPECT_EQ(L->getFirstStartStop(start, stop, "sil", "laugh"), 0);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(stop, 249);
  EXPECT_EQ(L->getFirstStartStop(start, stop, "sil", "none"), 0);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(stop, 299);
  // Nothing after the run: the last label's end.
  CListOfLabel tail("???", open("??? 0 9 sil;\n??? 10 19 a;\n??? 20 29 b;\n"));
  EXPECT_EQ(tail.getFirstStartStop(start, stop, "sil", "x"), 0);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(stop, 29);

  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(L->getFirstStartStop(start, stop, "s", "l"), -1); });
  EXPECT_EQ(err, "No valid speech portion found!\n");
  CListOfLabel last("???", open("??? 0 9 sil;\n??? 10 19 a;\n"));
  err = vadtest::captureStderr([&] { EXPECT_EQ(last.getFirstStartStop(start, stop, "sil", "x"), -1); });
  EXPECT_EQ(err, "No valid end of speech portion found!\n");

  EXPECT_EQ(L->getEndFrameOfLastEntry(), 399);
  CListOfLabel empty("???");
  EXPECT_EQ(empty.getEndFrameOfLastEntry(), -1);
  EXPECT_EQ(empty.correctEndFrames(), 0);

  L->getNr(1)->getEnd() = 120;
  EXPECT_EQ(L->correctEndFrames(), 0);
  expectLabels(labels(*L), {{0, 99, -1, "sil"}, {100, 249, -1, "speech"}, {250, 299, -1, "laugh"},
                            {300, 399, -1, "sil"}});
  EXPECT_EQ(L->getNr(4), nullptr);
  EXPECT_EQ(L->getNr(-1), nullptr);
  EXPECT_STREQ(L->getNr(3)->getName(), "sil");
}

TEST(LabelObjects, ConstructAndCompare) {
  CObjLabel d;
  EXPECT_EQ(d.getBeg(), -1);
  EXPECT_EQ(d.getEnd(), -1);
  EXPECT_EQ(d.getBegS(), -1);
  EXPECT_STREQ(d.getName(), "");
  CObjLabZar a(1, 2, "abc", 3);
  CObjLabZar c(a);
  EXPECT_EQ(c.getBeg(), 1);
  EXPECT_EQ(c.getEnd(), 2);
  EXPECT_EQ(c.getBegS(), 3);
  EXPECT_STREQ(c.getName(), "abc");
  CObjLabel b(0, 0, "abd", -1);
  EXPECT_LT(a.compare(&b), 0);
  EXPECT_GT(b.compare(&a), 0);
  EXPECT_EQ(a.compare(&c), 0);
  // The base class has no format.
  EXPECT_EQ(d.readLab("???", stdin), -1);
}

}  // namespace

// The reading stops at the size of the file: a device without one (endless
// zero bytes, no line end) gives no labels instead of reading forever.
TEST(LabList, ReadingEndsAtTheFileSize) {
  FILE* f = std::fopen("/dev/zero", "r");
  ASSERT_NE(f, nullptr);
  CListOfLabel l("???");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(l.readLabels(f), -1); });
  std::fclose(f);
  EXPECT_EQ(err, "ERROR lab_list     297, 'CListOfLabel' can't find labels in file\n");
}

// A time that the frame fields cannot hold refuses the whole file with line 306,
// wherever it stands; the labels before it are not kept.
TEST_F(LabListTest, TimesThatNoFrameCanHoldRefuseTheFile) {
  struct Case {
    const char* keyword;
    std::string text;
    std::string shown;  // the text the ERROR line quotes
  } cases[] = {
      {"XML", "<Sync time=\"0\"/>\nA\n<Sync time=\"nan\"/>\nB\n", "<Sync time=\"nan\"/>"},
      {"XML", "<Sync time=\"0\"/>\nA\n<Sync time=\"inf\"/>\nB\n", "<Sync time=\"inf\"/>"},
      {"XML", "<Sync time=\"0\"/>\nA\n<Sync time=\"-inf\"/>\nB\n", "<Sync time=\"-inf\"/>"},
      // 1e9 s is 1e11 frames, far beyond a 32-bit frame number
      {"XML", "<Sync time=\"0\"/>\nA\n<Sync time=\"1e9\"/>\nB\n", "<Sync time=\"1e9\"/>"},
      // -3e7 s is -3e9 frames, beyond a 32-bit frame number below 0
      {"XML", "<Sync time=\"-3e7\"/>\nA\n<Sync time=\"0\"/>\nB\n", "<Sync time=\"-3e7\"/>"},
      {"XML", "<Turn startTime=\"0\" endTime=\"nan\">\n<Sync time=\"0\"/>\nA\n",
       "<Turn startTime=\"0\" endTime=\"nan\">"},
      // 2147483647 frames: its end plus one would not fit
      {"???", "??? 0 99 sil;\n??? 100 2147483647 speech;\n", "??? 100 2147483647 speech;"},
      {"???", "??? 0 99 sil;\n??? 100 99999999999999999999999 speech;\n", "??? 100 99999999999999999999999 speech;"},
      // -2147483648: the gap closing's start minus one would not fit
      {"???", "??? -2147483648 99 sil;\n", "??? -2147483648 99 sil;"},
      {"???", "??? -5 -99999999999999999999999 sil;\n", "??? -5 -99999999999999999999999 sil;"},
      {" ", "0 sil\n99999999999999999999999 speech\n", "99999999999999999999999"},
      {" ", "0 sil\n2147483648 speech\n", "2147483648"},
  };
  for (const Case& c : cases) {
    std::string err = vadtest::captureStderr([&] {
      CListOfLabel l(c.keyword, open(c.text));
      EXPECT_EQ(l.getNrLabels(), 0) << c.text;
    });
    EXPECT_EQ(err, "ERROR lab_list     306, 'CListOfLabel' label time out of range: " + c.shown + "\n") << c.text;
  }
  // The largest times that still fit are taken as they are.
  CListOfLabel zar("???", open("??? 0 2147483645 sil;\n??? 2147483646 -1 speech;\n"));
  expectLabels(labels(zar), {{0, 2147483645, -1, "sil"}, {2147483646, -1, -1, "speech"}});
  CListOfLabel low("???", open("??? -2147483647 -2 sil;\n??? -1 5 speech;\n"));
  expectLabels(labels(low), {{-2147483647, -2, -1, "sil"}, {-1, 5, -1, "speech"}});
  CListOfLabel kiel(" ", open("2147483647 sil\n-2147483648 b\n"));
  // (2147483647 + 32) / 160 = 13421772.99..., truncated; negative frames become 0
  expectLabels(labels(kiel), {{13421772, -1, 2147483647, "sil"}, {0, -1, -2147483648L, "b"}});
}

// Times before frame 0 are no fault: Zar frames are kept as stored, a Kiel
// start before 0 becomes frame 0, an XML time is truncated toward zero.
TEST_F(LabListTest, NegativeTimesAreReadAsEachFormatSays) {
  std::string err = vadtest::captureStderr([&] {
    CListOfLabel zar("???", open("??? -5 10 sp;\n??? 11 20 sil;\n"));
    expectLabels(labels(zar), {{-5, 10, -1, "sp"}, {11, 20, -1, "sil"}});
    // (-1600 + 32) / 160 = -9.8 and (-100 + 32) / 160 = -0.425 both give 0; the
    // first label's end is the next start minus one, -1, and so stays unset
    CListOfLabel kiel(" ", open("-1600 sil\n-100 a\n800 sp\n"));
    expectLabels(labels(kiel), {{0, -1, -1600, "sil"}, {0, 4, -100, "a"}, {5, -1, 800, "sp"}});
    // -0.055 s x 100 lies near -5.5, truncated toward zero -5
    CListOfLabel xml("XML", open("<Turn startTime=\"-0.055\" endTime=\"1.0\">\n<Sync time=\"-0.055\"/>\nA\n"
                                 "<Sync time=\"0.5\"/>\nB\n"));
    expectLabels(labels(xml), {{-5, 49, -1, "A"}, {50, 100, -1, "B"}});
    // The live programs' form subtracts 120: (-1600 - 120) / 160 = -10.75 and
    // (100 - 120) / 160 = -0.125 both give 0, (1720 - 120) / 160 gives 10.
    SLabelGeneration live = kLabGenCurrent;
    live.KielOffset = -120;
    CListOfLabel kiel120(" ", open("-1600 sil\n100 a\n1720 sp\n"), live);
    expectLabels(labels(kiel120), {{0, -1, -1600, "sil"}, {0, 9, 100, "a"}, {10, -1, 1720, "sp"}});
  });
  EXPECT_EQ(err, "");
}

// The queries on a list that begins before frame 0.
TEST_F(LabListTest, QueriesOnLabelsBeforeFrameZero) {
  CListOfLabel l("???", open("??? -20 -1 pause;\n??? 0 99 sp;\n??? 100 120 pause;\n"));
  ASSERT_EQ(l.getNrLabels(), 3);
  EXPECT_STREQ(l.getLabelName(-30), "pause");
  EXPECT_STREQ(l.getLabelName(0), "sp");
  long start = 0, stop = 0;
  // the leading pause ends at -1, so the span starts at 0
  EXPECT_EQ(l.getStartStop(start, stop, "pause", "pause"), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, 99);
  const char* names[] = {"pause"};
  EXPECT_EQ(l.getNextStartStop(0, start, stop, 1, names), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, 101);
  // a run search from frame 0 passes over a label that begins before it
  CListOfLabel early("???", open("??? -5 10 sp;\n??? 11 20 pause;\n??? 21 30 sp;\n"));
  EXPECT_EQ(early.getNextStartStop(0, start, stop, 1, names), 0);
  EXPECT_EQ(start, 21);
  EXPECT_EQ(stop, 32);
}
