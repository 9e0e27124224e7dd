// pfile.h: the frame file ("pfile"), the one binary container for per-frame data
// (feature files, 0/1 label files, correlation files, posterior files).
//
// Layout: a text header of nine lines from byte 0, zero bytes up to byte 32767,
// then nrow rows from byte 32768, each of ncol = 2 + features + labels 4-byte
// values, most significant byte first on every host:
//   sentence number (int32), frame number (int32), features (float), labels (int32).
//
// The functions print nothing: callers report failures with their own texts.
#ifndef PFILE_H
#define PFILE_H

#include <cstdint>
#include <cstdio>
#include <string>

enum {
  kPfileDataOffset = 32768,  // bytes: start of the first row
  kPfileLineMax = 511,       // characters a reader takes per header line
  kPfileNrHeaderLines = 9,
  kPfileIndexColumns = 2,    // sentence and frame number
  kPfileMaxColumns = 256     // values per row the row helpers handle
};

// Format codes of the system's writers.
inline constexpr char kPfileFormatChannel[] = "2d26f";  // 26 features
inline constexpr char kPfileFormatMix[] = "2d24f";      // 24 features
inline constexpr char kPfileFormatLabel[] = "2dd";      // one label column
inline constexpr char kPfileFormatTwoFloat[] = "2dff";  // 2 features (correlation, posteriors)

// ---- Writing ----------------------------------------------------------------

// The nine header lines for nrow rows of nfeat features and nlab labels.
std::string pfileHeaderText(long nrow, int nfeat, int nlab, const char* format);

// Writes the header text at the start of f (opened for writing, binary) and moves
// the write position to byte 32768. 0, or -1 when a write or the seek fails.
int pfileWriteHeader(FILE* f, long nrow, int nfeat, int nlab, const char* format);

// Packs one row into out (4 * (2 + nfeat + nlab) bytes). feat/lab may be null
// when their count is 0.
void pfilePackRow(unsigned char* out, int32_t sentence, int32_t frame, const float* feat,
                  int nfeat, const int32_t* lab, int nlab);

// Appends one row at the current position. 0, or -1 when the write fails or
// 2 + nfeat + nlab exceeds kPfileMaxColumns.
int pfileWriteRow(FILE* f, int32_t sentence, int32_t frame, const float* feat, int nfeat,
                  const int32_t* lab, int nlab);

// Whole files in one call (tests, example generators): sentence 0, frame numbers
// 0 to nrow - 1. Each returns 0, or -1 when the file cannot be written (a partial
// file may remain).
//   Posterior file: nrow rows of (silence posterior, speech posterior), format "2dff".
int pfileWritePosteriors(const char* name, const float* apostSi, const float* apostSp, long nrow);
//   Feature file: nrow rows of nfeat floats taken row after row from feat;
//   format "2d<nfeat>f" ("2d26f", "2d24f"; "2dff" for 2).
int pfileWriteFeatures(const char* name, const float* feat, int nfeat, long nrow);
//   Label file: one integer label per row, format "2dd".
int pfileWriteLabels(const char* name, const int32_t* labels, long nrow);

// The format code the whole-file writers use for nfeat float columns.
std::string pfileFeatureFormat(int nfeat);

// ---- Reading ----------------------------------------------------------------

// Result of reading the nine header lines.
struct SPfileHeader {
  // 0 when all nine lines were read and carry their keys; otherwise the number
  // (1..9) of the first line that is missing or lacks its key. Nothing after it
  // is read.
  int BadLine = 0;
  // The last line read, as read (with its line end when it had one).
  std::string Line;
  // Values taken from lines before BadLine: the second word of the line, read as a
  // decimal integer. The *Ok flag is false when that word is missing or is not a
  // whole decimal number; the value is then 0.
  long NumFrames = 0;
  bool NumFramesOk = false;
  long NumFeatures = 0;
  bool NumFeaturesOk = false;
  long NumLabels = 0;
  bool NumLabelsOk = false;
};

// The key each header line must contain, line 1 to 9.
extern const char* const kPfileHeaderKeys[kPfileNrHeaderLines];

// Reads the header lines of f from its current position (each as at most 511
// characters up to and including its line end), stopping at the first line that
// is missing or lacks its key. Only the presence of the key is tested; text
// around it is allowed. Returns 0 when all nine lines carry their keys, else -1
// (h->BadLine says where).
int pfileReadHeader(FILE* f, SPfileHeader* h);

// Moves f to the first row. 0, or -1 when the seek fails.
int pfileSeekData(FILE* f);

// The second word of a header line as a whole decimal number (words are separated
// by blanks and tabs, the last one also ended by the line end). true on success.
bool pfileLineValue(const char* line, long* value);

// Reads one whole row of nfeat features and nlab labels. 1 when the row was read;
// 0 when the data ends before the row (no byte of it left); -1 when the row is cut
// short. feat/lab may be null (values are skipped).
int pfileReadRow(FILE* f, int nfeat, int nlab, int32_t* sentence, int32_t* frame, float* feat,
                 int32_t* lab);

#endif  // PFILE_H
