// siginput_nist.cpp: NIST SPHERE files (text header, then 16-bit samples).
// Besides the library layout this reader also reports in plain lines.
#include "siginput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbg_mess.h"

static const char* const kModule = "siginput";

namespace {

const int kLineLen = 255;  // a header line holds up to 254 characters

// The keys taken from a header.
enum EKey {
  kChannelCount,
  kSampleCoding,
  kSampleCount,
  kSampleRate,
  kSampleNBytes,
  kSampleSigBits,
  kSampleByteFormat,
  kKeyAnz
};
const char* const kKeyName[kKeyAnz] = {"channel_count",  "sample_coding",   "sample_count",      "sample_rate",
                                       "sample_n_bytes", "sample_sig_bits", "sample_byte_format"};

bool isTextKey(int key) { return key == kSampleCoding || key == kSampleByteFormat; }

// Copies blank-separated token `index` (from 0) of line into out, cut to
// outLen - 1 characters; "" when the line has fewer tokens.
void lineToken(const char* line, int index, char* out, int outLen) {
  const char* p = line;
  for (int token = 0; token < index; ++token) {
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\n' && p[n] != '\r') ++n;
  if (n > outLen - 1) n = outLen - 1;
  std::memcpy(out, p, size_t(n));
  out[n] = '\0';
}

// The key a line gives a value (its first word, "key type value"), or kKeyAnz.
// A key named elsewhere in a line (a comment, another key's value) is none.
int lineKey(const char* line) {
  char word[kLineLen];
  lineToken(line, 0, word, kLineLen);
  for (int k = 0; k < kKeyAnz; ++k)
    if (std::strcmp(word, kKeyName[k]) == 0) return k;
  return kKeyAnz;
}

// The number text begins with, read as atoi reads it (white space, a sign,
// then digits up to the first other character; 0 without digits), into *out.
// false when it does not fit an int: such a value is never cut to fit.
bool leadingInt(const char* text, int* out) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > (long long)INT_MAX + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return false;
  *out = int(v);
  return true;
}

// Two values of key are the same: equal numbers for a number key, else equal text.
bool sameValue(int key, const char* a, const char* b) {
  int x = 0, y = 0;
  if (!isTextKey(key) && leadingInt(a, &x) && leadingInt(b, &y)) return x == y;
  return std::strcmp(a, b) == 0;
}

// A count, rate or bit count into *out: 0 when the key is missing; false when
// the value is negative or beyond an int.
bool countValue(bool seen, const char* value, int* out) {
  *out = 0;
  return !seen || (leadingInt(value, out) && *out >= 0);
}

// A number value as a report shows it: the int it reads as, or the text as
// written when it does not fit (never the int it would wrap to).
std::string shownInt(const char* value) {
  int v = 0;
  return leadingInt(value, &v) ? std::to_string(v) : std::string(value);
}

// value into out, cut to CSigInputFileNIST::kMaxTextLen characters.
void cutText(const char* value, char* out) {
  const size_t n = strnlen(value, CSigInputFileNIST::kMaxTextLen);
  std::memcpy(out, value, n);
  out[n] = '\0';
}

}  // namespace

// The values one header gives its keys, as written. Made afresh for every
// header, so that nothing of a header read before counts for the next.
struct CSigInputFileNIST::SHeaderKeys {
  bool Seen[kKeyAnz] = {};
  char Value[kKeyAnz][kLineLen] = {};
};

CSigInputFileNIST::CSigInputFileNIST(unsigned blockSize)
    : CSigInput(blockSize, kSigBlocksPerRequest),
      HeaderSize(0),
      SampleNBytes(0),
      ChannelCount(0),
      SampleCount(0),
      SampleSigBits(0),
      SampleRate(0) {
  SampleCoding[0] = '\0';
  SampleByteFormat[0] = '\0';
}

CSigInputFileNIST::~CSigInputFileNIST() {
  if (FileDes >= 0) ::close(FileDes);
}

int CSigInputFileNIST::readHeader(void* stream, const char* name, long* textEnd) {
  FILE* f = static_cast<FILE*>(stream);
  char line[kLineLen];
  HeaderSize = -1;  // stays -1 when line 2 holds no number
  SampleNBytes = ChannelCount = SampleCount = SampleSigBits = SampleRate = 0;
  SampleCoding[0] = SampleByteFormat[0] = '\0';
  SHeaderKeys keys;
  if (!std::fgets(line, kLineLen, f)) {
    std::fprintf(stderr, "'CSigInputFileNIST::readHeader: can't read first line of file\n");
    return -1;
  }
  if (!std::strstr(line, "NIST")) {
    std::fprintf(stderr, "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n");
    return -1;
  }
  if (std::fgets(line, kLineLen, f)) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p >= '0' && *p <= '9') {
      long v = 0;
      for (; *p >= '0' && *p <= '9' && v < 0x7fffffffL / 10; ++p) v = v * 10 + (*p - '0');
      HeaderSize = (int)v;
    }
    while (std::fgets(line, kLineLen, f)) {
      size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
      if (std::strcmp(line, "end_head") == 0) break;
      const int key = lineKey(line);
      if (key == kKeyAnz) continue;
      char value[kLineLen];
      lineToken(line, 2, value, kLineLen);
      if (keys.Seen[key] && !sameValue(key, keys.Value[key], value)) {
        // Which of the two the writer meant cannot be told.
        DbgErrorF(kModule, 375, "'CSigInputFileNIST' startRead:", "%s given twice, as %s and as %s, in: %s\n",
                  kKeyName[key], keys.Value[key], value, name);
        return -1;
      }
      if (!keys.Seen[key]) std::memcpy(keys.Value[key], value, sizeof value);
      keys.Seen[key] = true;
    }
  }
  *textEnd = std::ftell(f);
  return takeKeys(keys, name);
}

int CSigInputFileNIST::takeKeys(const SHeaderKeys& keys, const char* name) {
  // Samples of another coding, width or channel count would be read as 16-bit
  // mono all the same, giving a wrong result instead of a refusal. A key left
  // out counts as the wanted value.
  cutText(keys.Value[kSampleCoding], SampleCoding);
  cutText(keys.Value[kSampleByteFormat], SampleByteFormat);
  if (keys.Seen[kSampleCoding] && std::strcmp(SampleCoding, kWantedCoding) != 0) {
    DbgErrorF(kModule, 371, "'CSigInputFileNIST' startRead: sample_coding", "%s, wanted %s, in: %s\n", SampleCoding,
              kWantedCoding, name);
    return -1;
  }
  if (keys.Seen[kSampleNBytes] && (!leadingInt(keys.Value[kSampleNBytes], &SampleNBytes) ||
                                   SampleNBytes != kWantedNBytes)) {
    DbgErrorF(kModule, 372, "'CSigInputFileNIST' startRead: sample_n_bytes", "%s, wanted %d, in: %s\n",
              shownInt(keys.Value[kSampleNBytes]).c_str(), kWantedNBytes, name);
    return -1;
  }
  if (keys.Seen[kChannelCount] && (!leadingInt(keys.Value[kChannelCount], &ChannelCount) ||
                                   ChannelCount != kWantedChannels)) {
    DbgErrorF(kModule, 373, "'CSigInputFileNIST' startRead: channel_count", "%s, wanted %d, in: %s\n",
              shownInt(keys.Value[kChannelCount]).c_str(), kWantedChannels, name);
    return -1;
  }
  const int counts[] = {kSampleCount, kSampleRate, kSampleSigBits};
  int* const into[] = {&SampleCount, &SampleRate, &SampleSigBits};
  for (int i = 0; i < 3; ++i) {
    if (!countValue(keys.Seen[counts[i]], keys.Value[counts[i]], into[i])) {
      DbgErrorF(kModule, 374, "'CSigInputFileNIST' startRead:", "%s %s, out of range, in: %s\n", kKeyName[counts[i]],
                keys.Value[counts[i]], name);
      return -1;
    }
  }
  return 0;
}

int CSigInputFileNIST::startRead(const char* name, int offset) {
  if (!name) name = "";
  closeFile();
  FILE* f = std::fopen(name, "r");
  if (!f) {
    std::fprintf(stderr, "'CSigInputFileNIST' startRead: can't open file %s\n", name);
    return -1;
  }
  long textEnd = 0;
  int rc = readHeader(f, name, &textEnd);
  std::fclose(f);
  if (rc != 0) return -1;
  FileDes = openRead(name, false);
  if (FileDes < 0) {
    DbgErrorSys(kModule, 356, "'CSigInputFileNIST' startRead: can't open file", name);
    return -1;
  }
  // The samples must follow the header text: a header size that is missing or
  // points into the text or past the end of the file is a corrupt header.
  if (HeaderSize < 0 || (long long)HeaderSize < textEnd ||
      seekChecked((long long)HeaderSize + offset, SEEK_SET, (long long)HeaderSize + offset) != 0) {
    std::fprintf(stderr, "' CSigInputFileNIST::startRead': could not jump to first data-entry\n");
    closeFile();
    return -1;
  }
  FrqSample = (unsigned int)SampleRate;
  SampleAnz = 0;
  return 0;
}

int CSigInputFileNIST::stopRead(EStopMode mode) {
  if (FileDes < 0) {
    if (mode == Clear) return 0;
    DbgWarn(kModule, 400, "'CSigInputFileNIST' stopRead: device already stoped");
    return -1;
  }
  closeFile();
  return 0;
}

int CSigInputFileNIST::sigReadBlock(short* buf) {
  // "01" marks little-endian samples; everything else is read big-endian.
  return readRequest(buf, std::strcmp(SampleByteFormat, "01") == 0);
}

int CSigInputFileNIST::writeHeader(const char* name) {
  if (!name) name = "";
  int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) DbgError(kModule, 452, "'CSigInputFileNIST' writeNISTHeader: can't open file:", name);
  return fd;
}

int CSigInputFileNIST::writeBlock(int fd, short* buf) {
  if (writeRequest(fd, buf) != 0) {
    DbgError(kModule, 439, "'CSigInputFileNIST' writeBlock: write error");
    return -1;
  }
  return 0;
}
