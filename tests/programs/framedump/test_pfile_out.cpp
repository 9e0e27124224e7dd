// The output pfiles of framedump and vadfit: a header always announces the rows
// its file holds, also when the writing pass ends early.
#include <string>

#include <gtest/gtest.h>

#include "pfile.h"
#include "pfile_out.h"
#include "result_guard.h"
#include "testsupport.h"

namespace {

std::string pfileOf(const std::string& headerText, size_t rowBytes, size_t rows) {
  if (rows == 0) return headerText;
  return headerText + std::string(32768 - headerText.size(), '\0') + std::string(rowBytes * rows, '\x7f');
}

}  // namespace

TEST(framedump_PfileOut, HeaderIsRewrittenForTheRowsWritten) {
  // nrframe 1000 announced; the pass ends after `rows` rows. The expected file
  // is the header text written for `rows`, zeros to byte 32768, then the rows.
  for (long rows : {0L, 1L, 999L, 1000L}) {
    SCOPED_TRACE(rows);
    vadtest::TempDir dir;
    sOutFile o;
    o.Name = dir.file("x.pflab");
    ASSERT_EQ(-1, OpenOutFiles({&o}));
    int failures = 0;
    CPfileWriter w([&](const sOutFile&) { failures++; });
    ASSERT_EQ(0, w.header(o, 1000, 0, 1, kPfileFormatLabel));
    for (long f = 0; f < rows; f++) ASSERT_EQ(0, w.lab(o, f, 0x7f7f7f7f));
    ASSERT_EQ(0, w.close(o));
    ASSERT_EQ(0, CommitResults("test", 1));
    EXPECT_EQ(0, failures);
    std::string want = "-pfile_header version 0 size 32768\n-num_sentences 1\n-num_frames " + std::to_string(rows) +
                       "\n-first_feature_column 2\n-num_features 0\n-first_label_column 2\n-num_labels 1\n"
                       "-format 2dd\n-data size " +
                       std::to_string(3 * rows) + " offset 0 ndim 2 nrow " + std::to_string(rows) + " ncol 3\n";
    // rows of (0, f, label): compare only the header area and the length
    std::string got = vadtest::readFile(o.Name);
    std::string expected = pfileOf(want, 12, size_t(rows));
    ASSERT_EQ(expected.size(), got.size());
    EXPECT_EQ(expected.substr(0, rows == 0 ? expected.size() : 32768), got.substr(0, rows == 0 ? got.size() : 32768));
  }
}
