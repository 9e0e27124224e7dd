// byteorder.h: the one set of big/little-endian load and store helpers that every
// reader and writer of a fixed file layout uses (audio headers, frame files).
// Values are never written in the host's native order.
#ifndef BYTEORDER_H
#define BYTEORDER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cerrno>

inline uint16_t readBE16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint16_t readLE16(const unsigned char* p) { return uint16_t((p[1] << 8) | p[0]); }
inline uint32_t readBE32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint32_t readLE32(const unsigned char* p) {
  return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}
inline void writeBE16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void writeLE16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void writeBE32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline void writeLE32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

inline float readBEFloat(const unsigned char* p) {
  uint32_t u = readBE32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline void writeBEFloat(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  writeBE32(p, u);
}

// Reads exactly n bytes from fd, looping over short reads (pipes deliver in pieces).
// Returns the number of bytes read: n, or less at the end of the data; -1 on a read error.
inline long readFull(int fd, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, static_cast<char*>(buf) + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return long(got);
}

// The same for a stdio stream: 0 when exactly n bytes were read, -1 otherwise.
inline int readExact(FILE* f, void* buf, size_t n) {
  return std::fread(buf, 1, n, f) == n ? 0 : -1;
}

#endif  // BYTEORDER_H
