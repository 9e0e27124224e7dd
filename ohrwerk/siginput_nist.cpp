// siginput_nist.cpp: NIST SPHERE files (text header, then 16-bit samples).
// Besides the library layout this reader also reports in plain lines.
#include "siginput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbg_mess.h"

static const char* const kModule = "siginput";

namespace {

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

// One header line of f, whatever its length, into line (its line end kept);
// false at the end of the file with nothing read.
bool readLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  while ((c = std::getc(f)) != EOF) {
    line->push_back(char(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

// The blank-separated words of line; the line end ends the last.
std::vector<std::string> lineWords(const std::string& line) {
  std::vector<std::string> words;
  const char* p = line.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* b = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    if (p == b) return words;
    words.emplace_back(b, p);
  }
}

// A SPHERE type word: "-i", "-r" or "-s" and the text length.
bool isTypeWord(const std::string& w) {
  if (w == "-i" || w == "-r") return true;
  if (w.size() < 3 || w[0] != '-' || w[1] != 's') return false;
  for (size_t i = 2; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// The key a line gives a value (its first word, "key type value"), or kKeyAnz;
// *value: the word after the type word, or the one after the key when the type
// word is left out. A key named elsewhere in a line (a comment, another key's
// value) is none.
int lineKey(const std::string& line, std::string* value) {
  const std::vector<std::string> w = lineWords(line);
  if (w.empty()) return kKeyAnz;
  for (int k = 0; k < kKeyAnz; ++k) {
    if (w[0] != kKeyName[k]) continue;
    const size_t at = w.size() > 1 && isTypeWord(w[1]) ? 2 : 1;
    *value = at < w.size() ? w[at] : std::string();
    return k;
  }
  return kKeyAnz;
}

// How a value reads as an integer. Like a number of a parameter file it is a
// whole word: a sign, then digits and nothing else ("2x", "1.5", "0x100" are
// none), so that it is never taken by its leading digits.
enum ENumber { kIntValue, kBeyondInt, kNoNumber };
ENumber wholeInt(const std::string& text, int* out) {
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return kNoNumber;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kNoNumber;
    if (v <= (long long)INT_MAX + 1) v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < INT_MIN || v > INT_MAX) return kBeyondInt;
  *out = int(v);
  return kIntValue;
}

// Two values of key are the same: equal numbers for a number key, else equal text.
bool sameValue(int key, const std::string& a, const std::string& b) {
  int x = 0, y = 0;
  if (!isTextKey(key) && wholeInt(a, &x) == kIntValue && wholeInt(b, &y) == kIntValue) return x == y;
  return a == b;
}

// value into out, cut to CSigInputFileNIST::kMaxTextLen characters.
void cutText(const std::string& value, char* out) {
  const size_t n = strnlen(value.c_str(), CSigInputFileNIST::kMaxTextLen);
  std::memcpy(out, value.c_str(), n);
  out[n] = '\0';
}

}  // namespace

// The values one header gives its keys, as written. Made afresh for every
// header, so that nothing of a header read before counts for the next.
struct CSigInputFileNIST::SHeaderKeys {
  bool Seen[kKeyAnz] = {};
  std::string Value[kKeyAnz];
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
  std::string line;
  HeaderSize = -1;  // stays -1 when line 2 holds no number
  SampleNBytes = ChannelCount = SampleCount = SampleSigBits = SampleRate = 0;
  SampleCoding[0] = SampleByteFormat[0] = '\0';
  SHeaderKeys keys;
  if (!readLine(f, &line)) {
    std::fprintf(stderr, "'CSigInputFileNIST::readHeader: can't read first line of file\n");
    return -1;
  }
  if (!std::strstr(line.c_str(), "NIST")) {
    std::fprintf(stderr, "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n");
    return -1;
  }
  if (readLine(f, &line)) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p >= '0' && *p <= '9') {
      long v = 0;
      for (; *p >= '0' && *p <= '9' && v < 0x7fffffffL / 10; ++p) v = v * 10 + (*p - '0');
      HeaderSize = (int)v;
    }
    while (readLine(f, &line)) {
      size_t n = line.size();
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
      line.resize(n);
      if (std::strcmp(line.c_str(), "end_head") == 0) break;
      std::string value;
      const int key = lineKey(line, &value);
      if (key == kKeyAnz) continue;
      if (keys.Seen[key] && !sameValue(key, keys.Value[key], value)) {
        // Which of the two the writer meant cannot be told.
        DbgErrorF(kModule, 375, "'CSigInputFileNIST' startRead:", "%s given twice, as %s and as %s, in: %s\n",
                  kKeyName[key], keys.Value[key].c_str(), value.c_str(), name);
        return -1;
      }
      if (!keys.Seen[key]) keys.Value[key] = value;
      keys.Seen[key] = true;
    }
  }
  *textEnd = std::ftell(f);
  return takeKeys(keys, name);
}

int CSigInputFileNIST::takeKeys(const SHeaderKeys& keys, const char* name) {
  // Samples of another coding, width, channel count or byte order would be
  // read as 16-bit mono all the same, giving a wrong result instead of a
  // refusal. A key left out counts as the wanted value. Reports show a value as
  // the header writes it.
  cutText(keys.Value[kSampleCoding], SampleCoding);
  cutText(keys.Value[kSampleByteFormat], SampleByteFormat);
  if (keys.Seen[kSampleCoding] && std::strcmp(SampleCoding, kWantedCoding) != 0) {
    DbgErrorF(kModule, 371, "'CSigInputFileNIST' startRead: sample_coding", "%s, wanted %s, in: %s\n", SampleCoding,
              kWantedCoding, name);
    return -1;
  }
  const std::string& nBytes = keys.Value[kSampleNBytes];
  if (keys.Seen[kSampleNBytes] && (wholeInt(nBytes, &SampleNBytes) != kIntValue || SampleNBytes != kWantedNBytes)) {
    DbgErrorF(kModule, 372, "'CSigInputFileNIST' startRead: sample_n_bytes", "%s, wanted %d, in: %s\n",
              nBytes.c_str(), kWantedNBytes, name);
    return -1;
  }
  const std::string& channels = keys.Value[kChannelCount];
  if (keys.Seen[kChannelCount] && (wholeInt(channels, &ChannelCount) != kIntValue || ChannelCount != kWantedChannels)) {
    DbgErrorF(kModule, 373, "'CSigInputFileNIST' startRead: channel_count", "%s, wanted %d, in: %s\n",
              channels.c_str(), kWantedChannels, name);
    return -1;
  }
  if (keys.Seen[kSampleByteFormat] && std::strcmp(SampleByteFormat, kBigEndianFormat) != 0 &&
      std::strcmp(SampleByteFormat, kLittleEndianFormat) != 0) {
    DbgErrorF(kModule, 376, "'CSigInputFileNIST' startRead: sample_byte_format", "%s, wanted %s or %s, in: %s\n",
              SampleByteFormat, kLittleEndianFormat, kBigEndianFormat, name);
    return -1;
  }
  const int counts[] = {kSampleCount, kSampleRate, kSampleSigBits};
  int* const into[] = {&SampleCount, &SampleRate, &SampleSigBits};
  for (int i = 0; i < 3; ++i) {
    const int key = counts[i];
    if (!keys.Seen[key]) continue;
    const ENumber read = wholeInt(keys.Value[key], into[i]);
    if (read == kNoNumber) {
      DbgErrorF(kModule, 377, "'CSigInputFileNIST' startRead:", "%s %s, not a whole number, in: %s\n", kKeyName[key],
                keys.Value[key].c_str(), name);
      return -1;
    }
    if (read == kBeyondInt || *into[i] < 0) {
      DbgErrorF(kModule, 374, "'CSigInputFileNIST' startRead:", "%s %s, out of range, in: %s\n", kKeyName[key],
                keys.Value[key].c_str(), name);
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
  // Without sample_byte_format the samples are big-endian.
  return readRequest(buf, std::strcmp(SampleByteFormat, kLittleEndianFormat) == 0);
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
