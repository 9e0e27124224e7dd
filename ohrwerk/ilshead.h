// ilshead.h: the 512-byte header of an ILS sample file and its decoding.
//
// An ILS file is this header (possibly followed by further 512-byte header
// blocks, see `version`), then 16-bit signed mono samples, every number in the
// file's byte order. The byte order is told by `flag_type`. The struct holds the
// interpreted numbers as values; the fields marked "raw" keep their bytes as stored.
#ifndef ILSHEAD_H
#define ILSHEAD_H

#include <cstdint>

// Size of one ILS header block in bytes.
const int kILSHeaderSize = 512;
// Byte-order marks: `flag_type` read in the file's order holds one of these.
const int32_t kILSFlagType1 = -32000;  // bytes FF FF 83 00 in a big-endian file
const int32_t kILSFlagType2 = 33536;   // bytes 00 00 83 00 in a big-endian file
// `version` value that makes the header `anz_header` blocks long.
const int kILSVersionMultiHeader = 2;

struct SDateILS {
  unsigned char day;    // offset 288
  unsigned char month;  // offset 289
  int16_t year;         // offset 290
};

// Field order and widths follow the file layout; offsets in bytes.
struct SHeaderILS {
  unsigned char dummy1[20];  // 0: five longs, raw
  int32_t nspbk;             // 20
  int32_t anz_header;        // 24: header blocks of 512 bytes (used only with version 2)
  unsigned char dummy2[20];  // 28: raw
  unsigned char ifld[16];    // 48: four longs, raw
  unsigned char dummy3[24];  // 64: raw
  char id[16];               // 88
  unsigned char dummy4[140]; // 104: raw
  int32_t isf;               // 244: sampling rate in Hz
  int32_t flag_type;         // 248: byte-order mark
  int32_t flag_init;         // 252
  char ifl[32];              // 256
  SDateILS date;             // 288
  unsigned char mw;          // 292
  unsigned char version;     // 293
  int16_t adc_bits;          // 294
  int16_t words;             // 296
  char asc_text[200];        // 298
  int16_t wdh;               // 498
  int16_t abs_ampl;          // 500
  unsigned char dummy5[10];  // 502: raw
};

// Decodes the 512 bytes at raw into *hdr. The byte order comes from flag_type:
// read big-endian as -32000 or 33536 the file is big-endian (*littleEndian = 0);
// read big-endian as 0x0083FFFF or 0x00830000 it is little-endian (*littleEndian = 1)
// and the numeric fields are taken little-endian. Returns 0, or -1 (hdr unchanged)
// when flag_type is neither.
int decodeHeaderILS(const unsigned char* raw, SHeaderILS* hdr, int* littleEndian);

// Lays out *hdr as 512 bytes at raw, the numeric fields in the given byte order
// (littleEndian 0: big-endian), the raw fields as held.
void encodeHeaderILS(const SHeaderILS& hdr, int littleEndian, unsigned char* raw);

#endif  // ILSHEAD_H
