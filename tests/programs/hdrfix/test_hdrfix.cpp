// hdrfix's header, catalogue lines and copy loop.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "hdr_oracle.h"
#include "hdrfix.h"
#include "ilshead.h"
#include "testsupport.h"

namespace {

// Builds the header into a buffer of kILSHeaderSize bytes, compares it byte for byte with the
// oracle, then checks that the library's decoder reads the table's values back.
TEST(HdrFixHeader, MatchesTheFieldTable) {
  unsigned char hdr[kILSHeaderSize];
  BuildHdrFixHeader(hdr);
  std::string got(reinterpret_cast<const char*>(hdr), sizeof hdr);
  EXPECT_EQ(ExpectedHdrFixHeader(), got);
  // The byte-order mark as the readers look at it.
  EXPECT_EQ(std::string("\x00\x83\xFF\xFF", 4), got.substr(248, 4));

  // The library decodes it as little-endian with the values of the table.
  SHeaderILS h;
  // Starts at -1 so the check below shows that decodeHeaderILS set it; 1 means it read the header
  // as little-endian.
  int le = -1;
  ASSERT_EQ(0, decodeHeaderILS(hdr, &h, &le));
  EXPECT_EQ(1, le);
  EXPECT_EQ(16000, h.isf);
  EXPECT_EQ(kILSFlagType1, h.flag_type);
  EXPECT_EQ(32149, h.flag_init);
  EXPECT_EQ(1, h.anz_header);
  EXPECT_EQ(0, h.version);
  EXPECT_EQ(4, h.adc_bits);
}

// Each case gives a catalogue line, whether CatalogPath accepts it, and the path expected: the
// second whitespace-separated word, without a trailing carriage return or later words.
TEST(HdrFixCatalog, SecondWord) {
  struct Case {
    const char* line;
    bool ok;
    const char* path;
  } cases[] = {
      {"id /data/a.raw", true, "/data/a.raw"},
      {"  id\t\ta.raw  trailing words\r", true, "a.raw"},
      {"id a.raw\r", true, "a.raw"},
      {"only", false, ""},
      {"   only   ", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string p;
    EXPECT_EQ(c.ok, CatalogPath(c.line, &p)) << c.line;
    // The path is compared only when the line is accepted.
    if (c.ok) {
      EXPECT_EQ(c.path, p);
    }
  }
}

TEST(HdrFixCopy, PairsOnly) {
  vadtest::TempDir dir;
  // Sizes around the copy buffer's length, odd and even.
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(65535), size_t(65536),
                   size_t(65537), size_t(200001)}) {
    std::string in;
    // Bytes follow (i * 37 + 11) & 0xFF, so they differ from their neighbours.
    for (size_t i = 0; i < n; ++i) in.push_back(char((i * 37 + 11) & 0xFF));
    vadtest::writeFile(dir.file("in"), in);
    FILE* fi = std::fopen(dir.file("in").c_str(), "rb");
    FILE* fo = std::fopen(dir.file("out").c_str(), "wb");
    ASSERT_TRUE(fi && fo);
    EXPECT_EQ(0, CopySamplePairs(fi, fo));
    std::fclose(fi);
    std::fclose(fo);
    // Only whole 16-bit pairs are copied: n & ~1 drops a trailing odd byte, so 7 bytes give 6 and
    // 65537 give 65536.
    EXPECT_EQ(in.substr(0, n & ~size_t(1)), vadtest::readFile(dir.file("out"))) << n;
  }
}

}  // namespace
