// sox_headers.h: audio headers written by sox in the formats the readers refuse
// or read, stored so that the tests need no sox. Shared by the reader tests and
// the end-to-end tests of the programs, which put them in front of a meeting's
// samples.
//
// Made with SoX v14.4.2 from ref.raw, 40 samples of a 700 Hz sine (no dither):
//   sox -D -r 16000 -n -r 16000 -b 16 -c 1 -e signed -t raw -L ref.raw synth 40s sine 700 vol 0.8
// then, with IN="-D -t raw -r 16000 -e signed -b 16 -c 1 -L ref.raw":
//   sox $IN -t sph -c 2 -b 16 c2.sph      sox $IN -t au -c 2 -b 16 c2.au
//   sox $IN -t sph -b 24 b24.sph          sox $IN -t au -b 24 b24.au
//   sox $IN -t sph -b 8 b8.sph            sox $IN -t au -b 8 b8.au
//   sox $IN -t sph -e u-law ul.sph        sox $IN -t au -e u-law ul.au
//   sox $IN -t sph -r 8000 r8k.sph        sox $IN -t au -e a-law al.au
//   sox $IN -t sph -L le.sph
// sox writes each SPHERE header as the text kept here, then zero bytes up to
// byte 1024 (an 8-bit u-law file says sample_n_bytes 1 before its coding), and
// each Sun header as 44 bytes: the six fields (hdr_size 44) and the annotation
// "Processed by SoX".
#ifndef SOX_HEADERS_H
#define SOX_HEADERS_H

#include <cstddef>
#include <string>

namespace soxhdr {

constexpr size_t kSphereHeaderBytes = 1024;
constexpr size_t kSunHeaderBytes = 44;

struct SSphere {
  const char* Name;  // the file sox wrote
  const char* Keys;  // the lines between the size line and "end_head"
};

// 16-bit little-endian mono pcm at 16 kHz: read.
const SSphere kSphereLE = {"le.sph",
                           "sample_count -i 40\nsample_n_bytes -i 2\nchannel_count -i 1\n"
                           "sample_byte_format -s2 01\nsample_rate -i 16000\nsample_coding -s3 pcm\n"};
// Refused for their format.
const SSphere kSphereStereo = {"c2.sph",
                               "sample_count -i 40\nsample_n_bytes -i 2\nchannel_count -i 2\n"
                               "sample_byte_format -s2 01\nsample_rate -i 16000\nsample_coding -s3 pcm\n"};
const SSphere kSphere24 = {"b24.sph",
                           "sample_count -i 40\nsample_n_bytes -i 3\nchannel_count -i 1\n"
                           "sample_byte_format -s2 01\nsample_rate -i 16000\nsample_coding -s3 pcm\n"};
const SSphere kSphere8 = {"b8.sph",
                          "sample_count -i 40\nsample_n_bytes -i 1\nchannel_count -i 1\n"
                          "sample_byte_format -s1 1\nsample_rate -i 16000\nsample_coding -s3 pcm\n"};
const SSphere kSphereULaw = {"ul.sph",
                             "sample_count -i 40\nsample_n_bytes -i 1\nchannel_count -i 1\n"
                             "sample_byte_format -s1 1\nsample_rate -i 16000\nsample_coding -s4 ulaw\n"};
// The four headers refused for their format, each with the reader's line (its
// file name follows).
struct SSphereRefusal {
  const SSphere* Hdr;
  const char* Line;
};
const SSphereRefusal kSphereRefusals[] = {
    {&kSphereStereo, "ERROR siginput     373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: "},
    {&kSphere24, "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 3, wanted 2, in: "},
    {&kSphere8, "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
    {&kSphereULaw, "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
};
// Read, but refused by the front-ends for its rate.
const SSphere kSphere8k = {"r8k.sph",
                           "sample_count -i 20\nsample_n_bytes -i 2\nchannel_count -i 1\n"
                           "sample_byte_format -s2 01\nsample_rate -i 8000\nsample_coding -s3 pcm\n"};

// The 1024 header bytes of h as sox wrote them.
inline std::string sphereHeader(const SSphere& h) {
  std::string text = std::string("NIST_1A\n   1024\n") + h.Keys + "end_head\n";
  text.resize(kSphereHeaderBytes, '\0');
  return text;
}

// The same header announcing n samples (sox wrote it for ref.raw's 40): the
// count line keeps its place, the header its size.
inline std::string sphereHeader(const SSphere& h, long n) {
  std::string keys = h.Keys;
  const std::string key = "sample_count -i ";
  size_t at = keys.find(key) + key.size();
  keys.replace(at, keys.find('\n', at) - at, std::to_string(n));
  return sphereHeader(SSphere{h.Name, keys.c_str()});
}

struct SSun {
  const char* Name;
  const char* Hex;  // the 44 header bytes
};

// Refused for their encoding (1 u-law, 2 8-bit, 4 24-bit, 27 a-law) or channels (2).
const SSun kSunStereo = {"c2.au",
                         "2e736e640000002c000000a00000000300003e800000000250726f63657373656420627920536f5800000000"};
const SSun kSun24 = {"b24.au",
                     "2e736e640000002c000000780000000400003e800000000150726f63657373656420627920536f5800000000"};
const SSun kSun8 = {"b8.au",
                    "2e736e640000002c000000280000000200003e800000000150726f63657373656420627920536f5800000000"};
const SSun kSunULaw = {"ul.au",
                       "2e736e640000002c000000280000000100003e800000000150726f63657373656420627920536f5800000000"};
const SSun kSunALaw = {"al.au",
                       "2e736e640000002c000000280000001b00003e800000000150726f63657373656420627920536f5800000000"};

inline std::string fromHex(const char* hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
  return out;
}

inline std::string sunHeader(const SSun& h) { return fromHex(h.Hex); }

}  // namespace soxhdr

#endif  // SOX_HEADERS_H
