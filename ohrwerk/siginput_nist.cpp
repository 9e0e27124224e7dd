// siginput_nist.cpp: NIST SPHERE files (text header, then 16-bit samples).
// Besides the library layout this reader also reports in plain lines.
#include "siginput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbg_mess.h"

static const char* const kModule = "siginput";

namespace {

const int kLineLen = 255;  // a header line holds up to 254 characters

// Bits of FormatKeys: the format keys a header named.
const unsigned kKeyCoding = 1u, kKeyNBytes = 2u, kKeyChannels = 4u;

// Copies the third blank-separated token of line (key, type, value) into out,
// cut to outLen - 1 characters; "" when the line has no value.
void headerValue(const char* line, char* out, int outLen) {
  const char* p = line;
  for (int token = 0; token < 2; ++token) {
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

int headerInt(const char* line) {
  char value[kLineLen];
  headerValue(line, value, kLineLen);
  return std::atoi(value);
}

}  // namespace

CSigInputFileNIST::CSigInputFileNIST(unsigned blockSize)
    : CSigInput(blockSize, 2),
      HeaderSize(0),
      SampleNBytes(0),
      ChannelCount(0),
      SampleCount(0),
      SampleSigBits(0),
      SampleRate(0),
      FormatKeys(0) {
  SampleCoding[0] = '\0';
  SampleByteFormat[0] = '\0';
}

CSigInputFileNIST::~CSigInputFileNIST() {
  if (FileDes >= 0) ::close(FileDes);
}

int CSigInputFileNIST::readHeader(void* stream, long* textEnd) {
  FILE* f = static_cast<FILE*>(stream);
  char line[kLineLen];
  HeaderSize = -1;  // stays -1 when line 2 holds no number
  SampleNBytes = ChannelCount = SampleCount = SampleSigBits = SampleRate = 0;
  SampleCoding[0] = SampleByteFormat[0] = '\0';
  FormatKeys = 0;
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
      // The first key found anywhere in the line decides, in this order.
      if (std::strstr(line, "channel_count")) {
        ChannelCount = headerInt(line);
        FormatKeys |= kKeyChannels;
      } else if (std::strstr(line, "sample_coding")) {
        headerValue(line, SampleCoding, kMaxTextLen + 1);
        FormatKeys |= kKeyCoding;
      } else if (std::strstr(line, "sample_count")) {
        SampleCount = headerInt(line);
      } else if (std::strstr(line, "sample_rate")) {
        SampleRate = headerInt(line);
      } else if (std::strstr(line, "sample_n_bytes")) {
        SampleNBytes = headerInt(line);
        FormatKeys |= kKeyNBytes;
      } else if (std::strstr(line, "sample_sig_bits")) {
        SampleSigBits = headerInt(line);
      } else if (std::strstr(line, "sample_byte_format")) {
        headerValue(line, SampleByteFormat, kMaxTextLen + 1);
      }
    }
  }
  *textEnd = std::ftell(f);
  return 0;
}

int CSigInputFileNIST::checkFormat(const char* name) const {
  // Samples of another coding, width or channel count would be read as 16-bit
  // mono all the same, giving a wrong result instead of a refusal.
  if ((FormatKeys & kKeyCoding) && std::strcmp(SampleCoding, kWantedCoding) != 0) {
    DbgErrorF(kModule, 371, "'CSigInputFileNIST' startRead: sample_coding", "%s, wanted %s, in: %s\n", SampleCoding,
              kWantedCoding, name);
    return -1;
  }
  if ((FormatKeys & kKeyNBytes) && SampleNBytes != kWantedNBytes) {
    DbgErrorF(kModule, 372, "'CSigInputFileNIST' startRead: sample_n_bytes", "%d, wanted %d, in: %s\n", SampleNBytes,
              kWantedNBytes, name);
    return -1;
  }
  if ((FormatKeys & kKeyChannels) && ChannelCount != kWantedChannels) {
    DbgErrorF(kModule, 373, "'CSigInputFileNIST' startRead: channel_count", "%d, wanted %d, in: %s\n", ChannelCount,
              kWantedChannels, name);
    return -1;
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
  int rc = readHeader(f, &textEnd);
  std::fclose(f);
  if (rc != 0 || checkFormat(name) != 0) return -1;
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
