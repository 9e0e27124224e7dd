// The buffered table dumps: the bytes of printing every value on its own.
#include "row_dump.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Formats one int and one double into a 512-byte buffer, well above the 64 bytes the int case
// uses, because "%f" of 3.4e38f writes all of its roughly 39 integer digits before the six
// decimals.
std::string printed(const char* fmt, int f, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, f, v);
  return buf;
}

// Every pair from the int list, INT_MIN and INT_MAX included, and every float, including -0,
// infinity and NaN, must come out byte for byte as snprintf prints them.
TEST(RowDump, IndexAndValueAsPrintfWritesThem) {
  const int ints[] = {0, 7, -1, 10, -10, 123456789, INT_MAX, INT_MIN};
  for (int f : ints)
    for (int v : ints) {
      std::string out;
      AppendIndexInt(out, f, v);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%d: %d\t", f, v);
      EXPECT_EQ(out, buf);
    }
  const float floats[] = {0.0f, -0.0f, 1.5f, -2.25e-7f, 3.4e38f, -1e30f, INFINITY, NAN};
  for (float v : floats) {
    std::string out;
    AppendIndexFloat(out, 42, v);
    EXPECT_EQ(out, printed("%d: %f\t", 42, double(v)));
  }
  // A text longer than the formatter's own buffer.
  std::string out = "x";
  // Width 300 right-aligns "y" behind 299 spaces, and the kept leading "x" shows that AppendF
  // appends to the text already there.
  AppendF(out, "%300s|", "y");
  EXPECT_EQ(out, "x" + std::string(299, ' ') + "y|");
}

TEST(RowDump, RowsInOrderAcrossChunksAndRounds) {
  // The counts sit just below, at and just above 2048, plus zero, one and a large count, so the
  // rows must arrive whole and in order whatever the row count.
  for (int count : {0, 1, 2047, 2048, 2049, 100000}) {
    SCOPED_TRACE(count);
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    WriteRows(fp, count, [](int r, std::string& out) { AppendF(out, "%d: %d\n", r, r * 3); });
    std::string want;
    for (int r = 0; r < count; ++r) want += std::to_string(r) + ": " + std::to_string(r * 3) + "\n";
    std::rewind(fp);
    std::string got;
    char buf[65536];
    // Reads the whole file back in 64 KiB pieces until fread returns 0.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) got.append(buf, n);
    std::fclose(fp);
    EXPECT_TRUE(got == want) << got.size() << " bytes, " << want.size() << " wanted";
  }
  // With no file, WriteRows is only required to return; nothing is checked about the callback.
  WriteRows(nullptr, 5, [](int, std::string& out) { out += "never"; });
}

}  // namespace
