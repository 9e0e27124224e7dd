// The catalogue reader: tokens, lines of any length and the lines that end the catalogue.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_catalog.h"
#include "testsupport.h"

namespace {

// The kind and the copied tokens and line number of one call of ReadCatalogLine; the copies are
// needed because the reader refills the same sCatalogLine on every call.
struct sRead {
  ECatalogLine Kind;
  std::string Signal, Label;
  long LineNr;
};

// Every line of text as the reader sees it, up to and including the first
// line that is not an entry.
std::vector<sRead> ReadAll(const std::string& text) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("cat"), text);
  FILE* f = std::fopen(dir.file("cat").c_str(), "r");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
  // function that returns a vector.
  EXPECT_NE(nullptr, f);
  std::vector<sRead> out;
  sCatalogLine line;
  for (;;) {
    ECatalogLine k = ReadCatalogLine(f, line);
    // Kept before the check, so the line that ends reading appears in the result too.
    out.push_back({k, line.Signal, line.Label, line.LineNr});
    if (k != kCatalogEntry) break;
  }
  std::fclose(f);
  return out;
}

}  // namespace

TEST(vadlive_Catalog, TokensAreSplitAtBlanksCommasAndTabs) {
  // Traced: a third token ("extra") is ignored, a run of tabs and commas is one separator, the
  // carriage return is not kept in "f.lab", and the unterminated last line still yields an entry.
  auto r = ReadAll("a.sig b.lab\n  c.sig,d.lab extra\n\te.sig\t,, f.lab\r\ng.sig h.lab");
  ASSERT_EQ(5u, r.size());
  const char* sig[] = {"a.sig", "c.sig", "e.sig", "g.sig"};
  const char* lab[] = {"b.lab", "d.lab", "f.lab", "h.lab"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(kCatalogEntry, r[i].Kind) << i;
    EXPECT_EQ(sig[i], r[i].Signal) << i;
    EXPECT_EQ(lab[i], r[i].Label) << i;
    // Line numbers count from 1.
    EXPECT_EQ(i + 1, r[i].LineNr);
  }
  EXPECT_EQ(kCatalogEnd, r[4].Kind);  // the last line had no line end
}

TEST(vadlive_Catalog, EmptyLineEndsAndTheRestIsFound) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("cat"), "a b\nc d\n \t,\n\ne f\n");
  FILE* f = std::fopen(dir.file("cat").c_str(), "r");
  ASSERT_NE(nullptr, f);
  sCatalogLine line;
  EXPECT_EQ(kCatalogEntry, ReadCatalogLine(f, line));
  EXPECT_EQ(kCatalogEntry, ReadCatalogLine(f, line));
  EXPECT_EQ(kCatalogEnd, ReadCatalogLine(f, line));  // separators only
  EXPECT_EQ(3, line.LineNr);
  EXPECT_TRUE(line.Signal.empty());
  EXPECT_EQ(5, NextCatalogTokenLine(f, line.LineNr));
  std::fclose(f);

  vadtest::writeFile(dir.file("cat2"), "a b\n\n\n  \n");
  f = std::fopen(dir.file("cat2").c_str(), "r");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(kCatalogEntry, ReadCatalogLine(f, line));
  EXPECT_EQ(kCatalogEnd, ReadCatalogLine(f, line));
  // Only blank lines follow, so the answer is 0.
  EXPECT_EQ(0, NextCatalogTokenLine(f, line.LineNr));
  std::fclose(f);
}

TEST(vadlive_Catalog, OneTokenLineEndsAndLongLinesAreReadWhole) {
  auto r = ReadAll("a b\nlonely\nc d\n");
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(kCatalogNoLabel, r[1].Kind);
  EXPECT_EQ(2, r[1].LineNr);
  EXPECT_TRUE(r[1].Signal.empty());

  // Lines of 255, 256 and 5000 characters are entries like any other, each
  // read as one line.
  std::vector<std::string> lines;
  // Each line has 200 's', one blank and len-201 'l', so it is len characters long; for 255 that
  // is 200+1+54.
  for (size_t len : {255u, 256u, 5000u}) lines.push_back(std::string(200, 's') + " " + std::string(len - 201, 'l'));
  r = ReadAll(lines[0] + "\n" + lines[1] + "\n" + lines[2] + " extra\nnext line\n");
  ASSERT_EQ(5u, r.size());
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(kCatalogEntry, r[i].Kind) << i;
    EXPECT_EQ(std::string(200, 's'), r[i].Signal) << i;
    EXPECT_EQ(lines[i].substr(201), r[i].Label) << i;
    EXPECT_EQ(i + 1, r[i].LineNr);
  }
  EXPECT_EQ(kCatalogEntry, r[3].Kind);
  EXPECT_EQ("next", r[3].Signal);
  EXPECT_EQ(kCatalogEnd, r[4].Kind);
}

TEST(vadlive_Catalog, EmptyFileEndsAtOnce) {
  auto r = ReadAll("");
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ(kCatalogEnd, r[0].Kind);
  // Nothing was read, so the line number stays 0.
  EXPECT_EQ(0, r[0].LineNr);
}
