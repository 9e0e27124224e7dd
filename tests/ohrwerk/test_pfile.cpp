// The frame-file container: header text, row layout, whole-file writers, reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pfile.h"
#include "testsupport.h"

using vadtest::Bytes;
using vadtest::TempDir;

namespace {

// The nine lines written out by hand for nrow rows of the given columns.
std::string header(const std::string& nrow, const std::string& nfeat, const std::string& firstLab,
                   const std::string& nlab, const std::string& format, const std::string& size,
                   const std::string& ncol) {
  return "-pfile_header version 0 size 32768\n"
         "-num_sentences 1\n"
         "-num_frames " + nrow + "\n"
         "-first_feature_column 2\n"
         "-num_features " + nfeat + "\n"
         "-first_label_column " + firstLab + "\n"
         "-num_labels " + nlab + "\n"
         "-format " + format + "\n"
         "-data size " + size + " offset 0 ndim 2 nrow " + nrow + " ncol " + ncol + "\n";
}

FILE* openRead(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace

TEST(PfileWrite, HeaderTextOfTheSystemsFormats) {
  // With 26 features the row has 28 columns (sentence and frame words first), so the first label
  // column is 28 and the data size is 7 rows × 28 = 196; the label layout has no features and one
  // label, giving 3 columns, first label column 2 and size 21.
  EXPECT_EQ(pfileHeaderText(7, 26, 0, kPfileFormatChannel), header("7", "26", "28", "0", "2d26f", "196", "28"));
  EXPECT_EQ(pfileHeaderText(7, 24, 0, kPfileFormatMix), header("7", "24", "26", "0", "2d24f", "182", "26"));
  EXPECT_EQ(pfileHeaderText(7, 0, 1, kPfileFormatLabel), header("7", "0", "2", "1", "2dd", "21", "3"));
  EXPECT_EQ(pfileHeaderText(0, 2, 0, kPfileFormatTwoFloat), header("0", "2", "4", "0", "2dff", "0", "4"));
  // The format names the float count after "2d", except that two floats are spelled out as "ff",
  // matching the posterior layout above.
  EXPECT_EQ(pfileFeatureFormat(26), "2d26f");
  EXPECT_EQ(pfileFeatureFormat(24), "2d24f");
  EXPECT_EQ(pfileFeatureFormat(2), "2dff");
}

// Whole files byte for byte: header, zero gap, big-endian rows.
TEST(PfileWrite, PosteriorFilesByteForByte) {
  TempDir dir;
  const float si[3] = {1.0f, 0.25f, -2.5f};
  const float sp[3] = {0.0f, 0.75f, 1.0e-3f};
  // Zero rows checks the case where nothing follows the header text, not even the zero padding.
  for (long nrow : {0L, 1L, 3L}) {
    SCOPED_TRACE(nrow);
    std::string path = dir.file(std::string("p").append(std::to_string(nrow)).append(".apost"));
    ASSERT_EQ(pfileWritePosteriors(path.c_str(), si, sp, nrow), 0);
    std::string n = std::to_string(nrow);
    // Posterior rows have four columns (two integer words, two floats), so the data size is 4 ×
    // nrow, e.g. 12 for three rows.
    std::string text = header(n, "2", "4", "0", "2dff", std::to_string(4 * nrow), "4");
    Bytes want;
    want.str(text);
    if (nrow > 0) {
      want.padTo(32768);
      // Each row is 16 bytes: sentence 0, the frame index, then si and sp as big-endian words,
      // starting at byte 32768.
      for (long i = 0; i < nrow; ++i) want.be32(0).be32(uint32_t(i)).beFloat(si[i]).beFloat(sp[i]);
    }
    std::string got = vadtest::readFile(path);
    EXPECT_EQ(got, want.data());
    // A file without rows is the header text alone.
    EXPECT_EQ(got.size(), nrow == 0 ? text.size() : size_t(32768 + 4 * 4 * nrow));
  }
  // The frame number 1 is 00 00 00 01, the float 1.0 is 3F 80 00 00.
  std::string one = vadtest::readFile(dir.file("p3.apost"));
  // Offset 32768 + 16 + 4 is the frame word of the second row; 32768 + 8 is the first float of the
  // first row, si[0] = 1.0.
  EXPECT_EQ(one.substr(32768 + 16 + 4, 4), std::string("\x00\x00\x00\x01", 4));
  EXPECT_EQ(one.substr(32768 + 8, 4), std::string("\x3F\x80\x00\x00", 4));
}

TEST(PfileWrite, FileSizeIsHeaderAreaPlusRows) {
  TempDir dir;
  struct Case {
    int nfeat;
    long nrow;
  } cases[] = {{26, 1}, {26, 5}, {24, 3}, {2, 10}, {1, 4}};
  for (const Case& c : cases) {
    // Values are taken nfeat per row, so feat.back() is the last column of the last row and must
    // be the file's final four bytes.
    std::vector<float> feat(size_t(c.nfeat * c.nrow));
    for (size_t i = 0; i < feat.size(); ++i) feat[i] = float(i) * 0.5f;
    std::string path = dir.file("f.pfile");
    ASSERT_EQ(pfileWriteFeatures(path.c_str(), feat.data(), c.nfeat, c.nrow), 0);
    std::string got = vadtest::readFile(path);
    const size_t ncol = size_t(2 + c.nfeat);
    // For example, 26 features × 5 rows gives 32768 + 4 × 28 × 5 = 33328 bytes.
    ASSERT_EQ(got.size(), 32768 + 4 * ncol * size_t(c.nrow)) << c.nfeat << " x " << c.nrow;
    std::string text = pfileHeaderText(c.nrow, c.nfeat, 0, pfileFeatureFormat(c.nfeat).c_str());
    EXPECT_EQ(got.substr(0, text.size()), text);
    // Everything between the end of the header text and byte 32768 must be zero.
    EXPECT_EQ(got.substr(text.size(), 32768 - text.size()), std::string(32768 - text.size(), '\0'));
    // The last value of the last row.
    Bytes last;
    last.beFloat(feat.back());
    EXPECT_EQ(got.substr(got.size() - 4), last.data());
  }

  const int32_t lab[4] = {0, 1, 1, -7};
  std::string path = dir.file("l.pfile");
  ASSERT_EQ(pfileWriteLabels(path.c_str(), lab, 4), 0);
  Bytes want;
  want.str(header("4", "0", "2", "1", "2dd", "12", "3")).padTo(32768);
  // The label is the third word of each row; the cast keeps -7 as its two's-complement bit
  // pattern.
  for (int i = 0; i < 4; ++i) want.be32(0).be32(uint32_t(i)).be32(uint32_t(lab[i]));
  EXPECT_EQ(vadtest::readFile(path), want.data());
}

// Each call must fail with -1: an absent directory, a null value array, a feature count equal to
// kPfileMaxColumns, and a null stream for the row and header writers.
TEST(PfileWrite, Failures) {
  TempDir dir;
  const float v[2] = {0.5f, 0.5f};
  EXPECT_EQ(pfileWritePosteriors(dir.file("no/such/dir.apost").c_str(), v, v, 1), -1);
  EXPECT_EQ(pfileWritePosteriors(dir.file("a").c_str(), nullptr, v, 1), -1);
  EXPECT_EQ(pfileWriteFeatures(dir.file("b").c_str(), v, kPfileMaxColumns, 1), -1);
  EXPECT_EQ(pfileWriteRow(nullptr, 0, 0, v, 2, nullptr, 0), -1);
  EXPECT_EQ(pfileWriteHeader(nullptr, 1, 2, 0, "2dff"), -1);
}

TEST(PfileRead, HeaderOfEveryWriterReadsBack) {
  TempDir dir;
  std::string path = dir.file("x.pfile");
  const float f[3 * 26] = {};
  ASSERT_EQ(pfileWriteFeatures(path.c_str(), f, 26, 3), 0);
  FILE* fp = openRead(path);
  ASSERT_NE(fp, nullptr);
  SPfileHeader h;
  EXPECT_EQ(pfileReadHeader(fp, &h), 0);
  EXPECT_EQ(h.BadLine, 0);
  EXPECT_TRUE(h.NumFramesOk && h.NumFeaturesOk && h.NumLabelsOk);
  EXPECT_EQ(h.NumFrames, 3);
  EXPECT_EQ(h.NumFeatures, 26);
  EXPECT_EQ(h.NumLabels, 0);
  // After a successful read Line holds the last header line, the data line; 84 is 3 rows × 28
  // columns.
  EXPECT_EQ(h.Line, "-data size 84 offset 0 ndim 2 nrow 3 ncol 28\n");
  // Rows begin after the header area rather than right after its text, so the stream is moved
  // there before reading any row.
  ASSERT_EQ(pfileSeekData(fp), 0);
  float row[26];
  int32_t sent = -1, frame = -1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pfileReadRow(fp, 26, 0, &sent, &frame, row, nullptr), 1);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(frame, i);
  }
  // Once all three rows are read, the next call at end of file returns 0, not -1.
  EXPECT_EQ(pfileReadRow(fp, 26, 0, &sent, &frame, row, nullptr), 0);
  std::fclose(fp);
}

TEST(PfileRead, MissingKeysAndCutRows) {
  TempDir dir;
  std::string good = pfileHeaderText(2, 2, 0, "2dff");
  // Each of the nine lines dropped in turn: that line number is reported.
  for (int drop = 1; drop <= 9; ++drop) {
    std::string text;
    size_t pos = 0;
    for (int line = 1; line <= 9; ++line) {
      // The +1 keeps each line's newline, so the remaining lines join back into valid header text.
      size_t end = good.find('\n', pos) + 1;
      if (line != drop) text += good.substr(pos, end - pos);
      pos = end;
    }
    std::string path = dir.file("h");
    vadtest::writeFile(path, text);
    FILE* fp = openRead(path);
    SPfileHeader h;
    EXPECT_EQ(pfileReadHeader(fp, &h), -1);
    EXPECT_EQ(h.BadLine, drop);
    std::fclose(fp);
  }
  // Text around a key is allowed; only its presence counts.
  vadtest::writeFile(dir.file("k"), "xx pfile_header version 0 size 32768 yy\n");
  FILE* fp = openRead(dir.file("k"));
  SPfileHeader h;
  EXPECT_EQ(pfileReadHeader(fp, &h), -1);
  // BadLine 2 shows that the first line was accepted despite the text around the key; the failure
  // comes from the missing second line.
  EXPECT_EQ(h.BadLine, 2);
  std::fclose(fp);

  // A row cut short is -1, no byte left is 0.
  vadtest::writeFile(dir.file("r"), Bytes().be32(0).be32(0).beFloat(1.0f).be32(7).be32(0).data());
  fp = openRead(dir.file("r"));
  float v[2];
  int32_t s, fr;
  EXPECT_EQ(pfileReadRow(fp, 2, 0, &s, &fr, v, nullptr), 1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(pfileReadRow(fp, 2, 0, &s, &fr, v, nullptr), -1);
  // The short read consumed the last four bytes, so the following call finds nothing left and
  // returns 0.
  EXPECT_EQ(pfileReadRow(fp, 2, 0, &s, &fr, v, nullptr), 0);
  std::fclose(fp);
}

TEST(PfileRead, SecondWordAsDecimal) {
  struct Case {
    const char* line;
    bool ok;
    long value;
  } cases[] = {
      {"-num_frames 12\n", true, 12},
      {"-num_frames\t-3\n", true, -3},
      {"  -num_frames   7", true, 7},
      {"-num_frames 5 extra\n", true, 5},
      {"-num_frames 12\r\n", true, 12},
      {"-num_frames\n", false, 0},
      {"-num_frames \n", false, 0},
      {"-num_frames 12abc\n", false, 0},
      {"-num_frames x\n", false, 0},
      {"-num_frames 99999999999999999999999\n", false, 0},
  };
  // The value is the second whitespace-separated word as a decimal long; further words and a
  // trailing CR are accepted, while a missing word, letters glued to the digits, or a number too
  // large for long all fail.
  for (const Case& c : cases) {
    long v = 0;
    EXPECT_EQ(pfileLineValue(c.line, &v), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.line;
    }
  }
}
