// hdr_oracle.h: the header hdrfix writes, laid out field by field from its table
// in the test (every number least significant byte first).
#ifndef HDR_ORACLE_H
#define HDR_ORACLE_H

#include <string>

#include "testsupport.h"

inline std::string ExpectedHdrFixHeader() {
  vadtest::Bytes b;
  b.pad(20)
      .le32(0)                   // 20 nspbk
      .le32(1)                   // 24 anz_header
      .padTo(244)
      .le32(16000)               // 244 isf
      .le32(uint32_t(-32000))    // 248 flag_type: bytes 00 83 FF FF
      .le32(32149)               // 252 flag_init
      .padTo(293)
      .pad(1, 0)                 // 293 version
      .le16(4)                   // 294 adc_bits
      .le16(0)                   // 296 words
      .padTo(498)
      .le16(0)                   // 498 wdh
      .le16(0)                   // 500 abs_ampl
      .padTo(512);
  return b.data();
}

#endif  // HDR_ORACLE_H
