// pfile.cpp: writing and reading the frame-file container.
#include "pfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byteorder.h"

// Each reader line is tested only for containing its key as a substring. The first key fixes
// version 0 and size 32768, which matches the kPfileDataOffset value that pfileHeaderText writes.
const char* const kPfileHeaderKeys[kPfileNrHeaderLines] = {
    "pfile_header version 0 size 32768", "num_sentences", "num_frames",
    "first_feature_column",              "num_features",  "first_label_column",
    "num_labels",                        "format",        "data size"};

namespace {

// The column limit keeps a row inside the fixed 4 * kPfileMaxColumns byte buffer that
// pfileWriteRow and pfileReadRow use. For example, 26 features and 1 label give 29 columns.
bool validColumns(int nfeat, int nlab) {
  return nfeat >= 0 && nlab >= 0 && kPfileIndexColumns + nfeat + nlab <= kPfileMaxColumns;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isWordEnd(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Writes a whole file of nrow rows; row(i, feat, lab) fills row i's values.
template <class FillRow>
int writeWholeFile(const char* name, long nrow, int nfeat, int nlab, const char* format,
                   FillRow row) {
  if (!name || nrow < 0 || !validColumns(nfeat, nlab)) return -1;
  FILE* f = std::fopen(name, "wb");
  if (!f) return -1;
  int rc = pfileWriteHeader(f, nrow, nfeat, nlab, format);
  // Sizing one larger than the count gives data() a valid buffer even when nfeat or nlab is 0, so
  // the row callback and pfilePackRow never get an empty vector.
  std::vector<float> feat(size_t(nfeat) + 1);
  std::vector<int32_t> lab(size_t(nlab) + 1);
  // Writing stops at the first failed row, but the file is still closed. A failing fclose also
  // returns -1, so a partial file can remain.
  for (long i = 0; rc == 0 && i < nrow; ++i) {
    row(i, feat.data(), lab.data());
    rc = pfileWriteRow(f, 0, int32_t(i), feat.data(), nfeat, lab.data(), nlab);
  }
  if (std::fclose(f) != 0) rc = -1;
  return rc;
}

}  // namespace

std::string pfileHeaderText(long nrow, int nfeat, int nlab, const char* format) {
  // For example, nrow 100 with nfeat 2 and nlab 0 gives ncol 4, a first label column of 4, and
  // "data size 400", which counts values rather than bytes.
  const long ncol = long(kPfileIndexColumns) + nfeat + nlab;
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "-pfile_header version 0 size %d\n"
                "-num_sentences 1\n"
                "-num_frames %ld\n"
                "-first_feature_column %d\n"
                "-num_features %d\n"
                "-first_label_column %d\n"
                "-num_labels %d\n"
                "-format %s\n"
                // note: the data size counts 4-byte values, not bytes
                "-data size %ld offset %d ndim %d nrow %ld ncol %ld\n",
                int(kPfileDataOffset), nrow, int(kPfileIndexColumns), nfeat,
                int(kPfileIndexColumns) + nfeat, nlab, format ? format : "", nrow * ncol, 0, 2,
                nrow, ncol);
  return buf;
}

int pfileWriteHeader(FILE* f, long nrow, int nfeat, int nlab, const char* format) {
  if (!f) return -1;
  std::string text = pfileHeaderText(nrow, nfeat, nlab, format);
  // The header always starts at byte 0, whatever the current position of f was.
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) return -1;
  // The gap up to the first row is left to the file system: it reads back as zero
  // bytes once a row is written, and a file without rows is the header text alone.
  if (std::fseek(f, kPfileDataOffset, SEEK_SET) != 0) return -1;
  return 0;
}

void pfilePackRow(unsigned char* out, int32_t sentence, int32_t frame, const float* feat,
                  int nfeat, const int32_t* lab, int nlab) {
  // The uint32_t casts keep the bit pattern of negative values, and readBE32 followed by int32_t
  // in pfileReadRow restores it.
  writeBE32(out, uint32_t(sentence));
  writeBE32(out + 4, uint32_t(frame));
  unsigned char* p = out + 8;
  for (int i = 0; i < nfeat; ++i, p += 4) writeBEFloat(p, feat[i]);
  for (int i = 0; i < nlab; ++i, p += 4) writeBE32(p, uint32_t(lab[i]));
}

int pfileWriteRow(FILE* f, int32_t sentence, int32_t frame, const float* feat, int nfeat,
                  const int32_t* lab, int nlab) {
  if (!f || !validColumns(nfeat, nlab)) return -1;
  unsigned char row[4 * kPfileMaxColumns];
  pfilePackRow(row, sentence, frame, feat, nfeat, lab, nlab);
  // Only the used columns are written: 4 * (2 + nfeat + nlab) bytes, so 2 features and no labels
  // give 16 bytes.
  size_t n = 4 * size_t(kPfileIndexColumns + nfeat + nlab);
  return std::fwrite(row, 1, n, f) == n ? 0 : -1;
}

std::string pfileFeatureFormat(int nfeat) {
  // A count of 2 is given "2dff" so it matches kPfileFormatTwoFloat. Other counts are spelled out,
  // so 26 gives "2d26f".
  if (nfeat == 2) return "2dff";
  return "2d" + std::to_string(nfeat) + "f";
}

int pfileWritePosteriors(const char* name, const float* apostSi, const float* apostSp, long nrow) {
  // Null arrays are accepted only when there are no rows, which yields a file holding the header
  // text alone.
  if (nrow > 0 && (!apostSi || !apostSp)) return -1;
  return writeWholeFile(name, nrow, 2, 0, kPfileFormatTwoFloat,
                        [&](long i, float* feat, int32_t*) {
                          feat[0] = apostSi[i];
                          feat[1] = apostSp[i];
                        });
}

int pfileWriteFeatures(const char* name, const float* feat, int nfeat, long nrow) {
  if (nrow > 0 && nfeat > 0 && !feat) return -1;
  std::string format = pfileFeatureFormat(nfeat);
  return writeWholeFile(name, nrow, nfeat, 0, format.c_str(), [&](long i, float* out, int32_t*) {
    // feat is read row after row: value k of row i sits at i * nfeat + k, computed in size_t.
    for (int k = 0; k < nfeat; ++k) out[k] = feat[size_t(i) * size_t(nfeat) + size_t(k)];
  });
}

int pfileWriteLabels(const char* name, const int32_t* labels, long nrow) {
  if (nrow > 0 && !labels) return -1;
  return writeWholeFile(name, nrow, 0, 1, kPfileFormatLabel,
                        [&](long i, float*, int32_t* lab) { lab[0] = labels[i]; });
}

// ---------------------------------------------------------------------------

bool pfileLineValue(const char* line, long* value) {
  // The scan skips leading blanks, the key word and the following blanks. For example,
  // "-num_frames 120\n" gives 120. Only the lines at indices 2, 4 and 6 are parsed this way.
  const char* p = line;
  while (isBlank(*p)) ++p;
  while (!isWordEnd(*p)) ++p;  // first word
  while (isBlank(*p)) ++p;
  const char* w = p;
  while (!isWordEnd(*p)) ++p;  // second word [w, p)
  if (p == w) return false;
  // The copy lets the end check require strtol to consume the whole word. "12x", an empty word and
  // out-of-range values all fail.
  std::string word(w, size_t(p - w));
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (errno != 0 || end != word.c_str() + word.size()) return false;
  *value = v;
  return true;
}

int pfileReadHeader(FILE* f, SPfileHeader* h) {
  *h = SPfileHeader();
  // The buffer holds 511 characters plus the terminator. A longer line is split by fgets, and its
  // rest is taken as the next header line.
  char buf[kPfileLineMax + 1];
  for (int i = 0; i < kPfileNrHeaderLines; ++i) {
    // A null f is reported the same way as a missing first line: BadLine 1 with an empty Line.
    if (!f || !std::fgets(buf, sizeof buf, f)) {
      h->Line.clear();
      h->BadLine = i + 1;
      return -1;
    }
    h->Line = buf;
    if (!std::strstr(buf, kPfileHeaderKeys[i])) {
      h->BadLine = i + 1;
      return -1;
    }
    long v = 0;
    // i counts from 0, so case 2 is the third line "-num_frames", case 4 is "-num_features" and
    // case 6 is "-num_labels".
    switch (i) {
      case 2:
        h->NumFramesOk = pfileLineValue(buf, &v);
        h->NumFrames = h->NumFramesOk ? v : 0;
        break;
      case 4:
        h->NumFeaturesOk = pfileLineValue(buf, &v);
        h->NumFeatures = h->NumFeaturesOk ? v : 0;
        break;
      case 6:
        h->NumLabelsOk = pfileLineValue(buf, &v);
        h->NumLabels = h->NumLabelsOk ? v : 0;
        break;
      default:
        break;
    }
  }
  return 0;
}

int pfileSeekData(FILE* f) {
  if (!f) return -1;
  return std::fseek(f, kPfileDataOffset, SEEK_SET) == 0 ? 0 : -1;
}

int pfileReadRow(FILE* f, int nfeat, int nlab, int32_t* sentence, int32_t* frame, float* feat,
                 int32_t* lab) {
  if (!f || !validColumns(nfeat, nlab)) return -1;
  unsigned char row[4 * kPfileMaxColumns];
  size_t n = 4 * size_t(kPfileIndexColumns + nfeat + nlab);
  size_t got = std::fread(row, 1, n, f);
  // Zero bytes read marks a clean end of data. Fewer than n bytes is a cut row. In both cases the
  // outputs are left untouched.
  if (got == 0) return 0;
  if (got < n) return -1;
  if (sentence) *sentence = int32_t(readBE32(row));
  if (frame) *frame = int32_t(readBE32(row + 4));
  const unsigned char* p = row + 8;
  for (int i = 0; i < nfeat; ++i, p += 4)
    if (feat) feat[i] = readBEFloat(p);
  for (int i = 0; i < nlab; ++i, p += 4)
    if (lab) lab[i] = int32_t(readBE32(p));
  return 1;
}
