// label_pfile_oracle.h: the bytes of a "2dd" frame label file, laid out line by
// line and field by field in the test, independently of the library's writer.
#ifndef LABEL_PFILE_ORACLE_H
#define LABEL_PFILE_ORACLE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport.h"

namespace oracle {

// Header text for nrow rows of one label column.
inline std::string LabelHeaderText(long nrow) {
  const std::string n = std::to_string(nrow);
  return "-pfile_header version 0 size 32768\n"
         "-num_sentences 1\n"
         "-num_frames " + n + "\n"
         "-first_feature_column 2\n"
         "-num_features 0\n"
         "-first_label_column 2\n"
         "-num_labels 1\n"
         "-format 2dd\n"
         "-data size " + std::to_string(3 * nrow) + " offset 0 ndim 2 nrow " + n + " ncol 3\n";
}

// The whole file: header announcing nrow rows, zero bytes up to 32768, then the
// rows (0, frame, label); a file without rows is the header text alone.
inline std::string LabelFileBytes(long nrow, const std::vector<std::pair<int32_t, int32_t>>& rows) {
  std::string text = LabelHeaderText(nrow);
  if (rows.empty()) return text;
  vadtest::Bytes b;
  b.str(text).padTo(32768);
  for (const auto& r : rows) b.be32(0).be32(uint32_t(r.first)).be32(uint32_t(r.second));
  return b.data();
}

// Rows numbered 0 .. labels.size() - 1.
inline std::string LabelFileBytes(const std::vector<int32_t>& labels) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (size_t i = 0; i < labels.size(); ++i) rows.emplace_back(int32_t(i), labels[i]);
  return LabelFileBytes(long(labels.size()), rows);
}

}  // namespace oracle

#endif  // LABEL_PFILE_ORACLE_H
