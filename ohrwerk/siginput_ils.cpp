// siginput_ils.cpp: ILS files (512-byte binary header in either byte order).
#include "siginput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "byteorder.h"
#include "dbg_mess.h"
#include "ilshead.h"

static const char* const kModule = "siginput";

namespace {

// Numbers of the header in one byte order; the raw fields never pass through here.
int32_t get32(const unsigned char* p, int le) { return (int32_t)(le ? readLE32(p) : readBE32(p)); }
int16_t get16(const unsigned char* p, int le) { return (int16_t)(le ? readLE16(p) : readBE16(p)); }
void put32(unsigned char* p, int32_t v, int le) {
  if (le) writeLE32(p, (uint32_t)v); else writeBE32(p, (uint32_t)v);
}
void put16(unsigned char* p, int16_t v, int le) {
  if (le) writeLE16(p, (uint16_t)v); else writeBE16(p, (uint16_t)v);
}

}  // namespace

// Reads the byte order from the four bytes at offset 248, taken big-endian. Two flag values mean
// big-endian fields and two others mean little-endian. Any other word returns -1 and leaves *hdr
// and *littleEndian untouched. Byte and text fields are copied unchanged, and numbers are decoded
// in the chosen order. The result is built in a local copy and stored only on success.
int decodeHeaderILS(const unsigned char* raw, SHeaderILS* hdr, int* littleEndian) {
  int le;
  switch (readBE32(raw + 248)) {
    case (uint32_t)kILSFlagType1:
    case (uint32_t)kILSFlagType2:
      le = 0;
      break;
    case 0x0083FFFFu:
    case 0x00830000u:
      le = 1;
      break;
    default:
      return -1;
  }
  SHeaderILS h;
  std::memcpy(h.dummy1, raw + 0, 20);
  h.nspbk = get32(raw + 20, le);
  h.anz_header = get32(raw + 24, le);
  std::memcpy(h.dummy2, raw + 28, 20);
  std::memcpy(h.ifld, raw + 48, 16);
  std::memcpy(h.dummy3, raw + 64, 24);
  std::memcpy(h.id, raw + 88, 16);
  std::memcpy(h.dummy4, raw + 104, 140);
  h.isf = get32(raw + 244, le);
  h.flag_type = get32(raw + 248, le);
  h.flag_init = get32(raw + 252, le);
  std::memcpy(h.ifl, raw + 256, 32);
  h.date.day = raw[288];
  h.date.month = raw[289];
  h.date.year = get16(raw + 290, le);
  h.mw = raw[292];
  h.version = raw[293];
  h.adc_bits = get16(raw + 294, le);
  h.words = get16(raw + 296, le);
  std::memcpy(h.asc_text, raw + 298, 200);
  h.wdh = get16(raw + 498, le);
  h.abs_ampl = get16(raw + 500, le);
  std::memcpy(h.dummy5, raw + 502, 10);
  *hdr = h;
  *littleEndian = le;
  return 0;
}

// Writes bytes 0 to 511 of raw, using the same offsets as decodeHeaderILS. The le argument picks
// the byte order of the numbers only; byte and text fields go out unchanged.
void encodeHeaderILS(const SHeaderILS& h, int le, unsigned char* raw) {
  std::memcpy(raw + 0, h.dummy1, 20);
  put32(raw + 20, h.nspbk, le);
  put32(raw + 24, h.anz_header, le);
  std::memcpy(raw + 28, h.dummy2, 20);
  std::memcpy(raw + 48, h.ifld, 16);
  std::memcpy(raw + 64, h.dummy3, 24);
  std::memcpy(raw + 88, h.id, 16);
  std::memcpy(raw + 104, h.dummy4, 140);
  put32(raw + 244, h.isf, le);
  put32(raw + 248, h.flag_type, le);
  put32(raw + 252, h.flag_init, le);
  std::memcpy(raw + 256, h.ifl, 32);
  raw[288] = h.date.day;
  raw[289] = h.date.month;
  put16(raw + 290, h.date.year, le);
  raw[292] = h.mw;
  raw[293] = h.version;
  put16(raw + 294, h.adc_bits, le);
  put16(raw + 296, h.words, le);
  std::memcpy(raw + 298, h.asc_text, 200);
  put16(raw + 498, h.wdh, le);
  put16(raw + 500, h.abs_ampl, le);
  std::memcpy(raw + 502, h.dummy5, 10);
}

// The header is zeroed so that getHeader and writeHeader see zeros until a start succeeds.
CSigInputFileILS::CSigInputFileILS(unsigned blockSize) : CSigInput(blockSize, kSigBlocksPerRequest), ByteSwap(0) {
  std::memset(&Header, 0, sizeof Header);
}

CSigInputFileILS::~CSigInputFileILS() {
  if (FileDes >= 0) ::close(FileDes);
}

int CSigInputFileILS::startRead(const char* name, int offset) {
  if (!name) name = "";
  // Closing first drops a descriptor and buffered chunk left from an earlier start before FileDes
  // is overwritten.
  closeFile();
  FileDes = openRead(name, true);
  if (FileDes < 0) {
    DbgErrorSys(kModule, 131, "'CSigInputFileILS' startRead: can't open file", name);
    return -1;
  }
  unsigned char raw[kILSHeaderSize];
  // A source holding fewer than 512 bytes, an empty one included, fails here with ERROR 137.
  if (readFull(FileDes, raw, sizeof raw) != (long)sizeof raw) {
    DbgError(kModule, 137, "'CSigInputFileILS' startRead can't read header from:", name);
    closeFile();
    return -1;
  }
  SHeaderILS h;
  int le = 0;
  if (decodeHeaderILS(raw, &h, &le) != 0) {
    DbgError(kModule, 148, "'CSigInputFileILS' startRead no ILS-header in:", name);
    closeFile();
    return -1;
  }
  // FrqSample is unsigned: a negative rate would pass on as one of over 4 GHz.
  if (h.isf < 0) {
    DbgErrorF(kModule, 149, "'CSigInputFileILS' startRead: isf", "%d, out of range, in: %s\n", int(h.isf), name);
    closeFile();
    return -1;
  }
  // Header and ByteSwap change only after every check has passed, so a failed start keeps the
  // header of the last good one.
  Header = h;
  ByteSwap = le;
  int rc = 0;
  // The descriptor now stands at byte 512, so the seeks below are relative to the header end.
  // Example: with anz_header 3 and offset 4, first is 1536. The reader then moves by 1536 - 512 +
  // 4 = 1028 and must land at 1540.
  if (Header.version == kILSVersionMultiHeader) {
    // A header of no blocks would hand out the header itself as samples.
    if (Header.anz_header < 1) {
      errno = EINVAL;
      rc = -1;
    } else {
      long long first = (long long)Header.anz_header * kILSHeaderSize;
      rc = seekChecked(first - kILSHeaderSize + offset, SEEK_CUR, first + offset);
    }
  } else if (offset != 0) {
    rc = seekChecked(offset, SEEK_CUR, (long long)kILSHeaderSize + offset);
  }
  if (rc != 0) {
    DbgError(kModule, 163, "'CSigInputFileILS' startRead can't seek ILS-header in:", name);
    closeFile();
    return -1;
  }
  // The cast keeps the value, since isf was checked to be non-negative above.
  FrqSample = (unsigned int)Header.isf;
  SampleAnz = 0;
  return 0;
}

int CSigInputFileILS::stopRead(EStopMode mode) {
  if (FileDes < 0) {
    // Clear makes stopping an already closed reader a quiet no-op. Stop reports ERROR 192 and
    // returns -1.
    if (mode == Clear) return 0;
    DbgWarn(kModule, 192, "'CSigInputFileILS' stopRead: device already stoped");
    return -1;
  }
  closeFile();
  return 0;
}

// A nonzero ByteSwap means the header was little-endian, so the samples are decoded as
// little-endian too.
int CSigInputFileILS::sigReadBlock(short* buf) { return readRequest(buf, ByteSwap != 0); }

int CSigInputFileILS::writeHeader(const char* name) {
  if (!name) name = "";
  // Because O_TRUNC is not used, an existing file longer than what is written keeps its trailing
  // bytes.
  int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) {
    DbgError(kModule, 244, "'CSigInputFileILS' writeILSHeader: can't open file:", name);
    return fd;
  }
  // Written with version 0: the data follow the one header block we write.
  SHeaderILS h = Header;
  h.version = 0;
  unsigned char raw[kILSHeaderSize];
  // The header is always encoded big-endian, whatever byte order the file was read in. Only
  // version is changed; flag_type and every other field go out as held.
  encodeHeaderILS(h, 0, raw);
  if (::write(fd, raw, sizeof raw) != (ssize_t)sizeof raw) {
    DbgError(kModule, 252, "'CSigInputFileILS' write ILSHeader: can't write header to:", name);
    ::close(fd);
    // After a short write the descriptor is closed here, so the caller gets -1 and no descriptor.
    return -1;
  }
  return fd;
}

int CSigInputFileILS::writeBlock(int fd, short* buf) {
  // writeRequest encodes samples big-endian whatever ByteSwap is, matching the header that
  // writeHeader writes.
  if (writeRequest(fd, buf) != 0) {
    DbgError(kModule, 231, "'CSigInputFileILS' writeBlock: write error");
    return -1;
  }
  return 0;
}
