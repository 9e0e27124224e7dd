// hdrfix.cpp: ILS headers in front of raw sample files.
#include "hdrfix.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "file_bound.h"
#include "io_guard.h"
#include "result_guard.h"
#include "shown_name.h"

const char* const kHdrFixUsage = "usage: hdrfix <Catalog File>\n";

namespace {

// Byte offsets of the header fields set here; all others stay 0.
enum {
  kOffNspbk = 20,
  kOffAnzHeader = 24,
  kOffIsf = 244,
  kOffFlagType = 248,
  kOffFlagInit = 252,
  kOffVersion = 293,
  kOffAdcBits = 294,
  kOffWords = 296,
  kOffWdh = 498,
  kOffAbsAmpl = 500
};

constexpr int32_t kSampleRate = 16000;  // Hz
constexpr int32_t kFlagInit = 32149;
constexpr int16_t kAdcBits = 4;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void BuildHdrFixHeader(unsigned char hdr[kILSHeaderSize]) {
  std::memset(hdr, 0, kILSHeaderSize);
  writeLE32(hdr + kOffNspbk, 0);
  writeLE32(hdr + kOffAnzHeader, 1);
  writeLE32(hdr + kOffIsf, uint32_t(kSampleRate));
  // -32000 stored little-endian (00 83 FF FF) is what readers take as the little-endian mark.
  writeLE32(hdr + kOffFlagType, uint32_t(kILSFlagType1));
  writeLE32(hdr + kOffFlagInit, uint32_t(kFlagInit));
  hdr[kOffVersion] = 0;  // samples right after this one block
  writeLE16(hdr + kOffAdcBits, uint16_t(kAdcBits));
  writeLE16(hdr + kOffWords, 0);
  writeLE16(hdr + kOffWdh, 0);
  writeLE16(hdr + kOffAbsAmpl, 0);
}

bool CatalogPath(const std::string& line, std::string* path) {
  size_t i = 0, n = line.size();
  while (i < n && isSpace(line[i])) ++i;
  while (i < n && !isSpace(line[i])) ++i;  // first word, ignored
  while (i < n && isSpace(line[i])) ++i;
  size_t b = i;
  while (i < n && !isSpace(line[i])) ++i;
  if (i == b) return false;
  *path = line.substr(b, i - b);
  return true;
}

int CopySamplePairs(FILE* in, FILE* out) {
  std::vector<unsigned char> buf(65536);
  size_t carry = 0;  // an odd byte waiting for its partner
  for (;;) {
    size_t got = std::fread(buf.data() + carry, 1, buf.size() - carry, in);
    size_t have = carry + got;
    size_t pairs = have & ~size_t(1);
    if (pairs > 0 && std::fwrite(buf.data(), 1, pairs, out) != pairs) return -2;
    carry = have - pairs;
    if (carry) buf[0] = buf[pairs];
    if (got == 0) break;
  }
  return std::ferror(in) ? -1 : 0;
}

int FixOneFile(const std::string& path, const unsigned char hdr[kILSHeaderSize]) {
  FILE* in = OpenInputFile(path, "rb");
  if (!in) {
    const int err = errno;
    std::fprintf(stderr, "Can't open input file!; %s: %s\n", ShownName(path).c_str(), std::strerror(err));
    return -1;
  }
  std::string outName = path + "16";
  FILE* out = OpenResult(outName, "wb");
  if (!out) {
    std::fprintf(stderr, "Can't open output file!\n");
    std::fclose(in);
    return -1;
  }
  int rc = std::fwrite(hdr, 1, kILSHeaderSize, out) == size_t(kILSHeaderSize) ? 0 : -2;
  if (rc == 0) rc = CopySamplePairs(in, out);
  if (rc != 0) FailResult(out, rc == -2 ? errno : EIO);
  std::fclose(in);
  if (CloseResult(out) != 0 && rc == 0) rc = -2;
  if (rc == -1) std::fprintf(stderr, "Can't read input file!\n");
  if (rc == -2) std::fprintf(stderr, "Can't write output file!; %s\n", std::strerror(errno));
  // Each output is a result of its own: it keeps its name whatever becomes of
  // the lines after it.
  if (rc == 0 && CommitResults("hdrfix", 2) != 0) rc = -1;
  return rc == 0 ? 0 : -1;
}

int HdrFixMain(int argc, char** argv) {
  // A catalogue named "-h" or "--help" is given as "./-h".
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "%s", kHdrFixUsage);
    return -1;
  }
  unsigned char hdr[kILSHeaderSize];
  BuildHdrFixHeader(hdr);
  FILE* cat = OpenInputFile(argv[1], "r");
  if (!cat) {
    std::fprintf(stderr, "Can't open catalog file!\n");
    return -1;
  }
  // The paths up to the first wrong line are read first: no output may be one of
  // the inputs or another output, and that is known only from the whole list.
  std::vector<std::string> inputs{argv[1]}, outputs;
  bool wrongLine = false;
  std::string line, path;
  while (ReadBoundedLine(cat, line)) {
    if (!CatalogPath(line, &path)) {
      wrongLine = true;
      break;
    }
    inputs.push_back(path);
    outputs.push_back(path + "16");
  }
  const bool unread = std::ferror(cat) != 0;
  std::fclose(cat);
  if (RefuseSharedFiles("hdrfix", 1, outputs, inputs) != 0) return -1;
  int rc = 0;
  for (size_t k = 1; rc == 0 && k < inputs.size(); ++k) rc = FixOneFile(inputs[k], hdr);
  if (rc == 0 && wrongLine) {
    std::fprintf(stderr, "wrong line in catalog file\n");
    rc = -1;
  }
  if (rc == 0 && unread) {
    std::fprintf(stderr, "Can't open catalog file!\n");
    rc = -1;
  }
  return rc;
}
