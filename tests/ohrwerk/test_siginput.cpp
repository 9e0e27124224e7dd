// Sample readers: headers built here from the file layouts and broken one field
// at a time, fixtures written by sox, request semantics, lifecycle and writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles.h"
#include "siginput.h"
#include "sox_headers.h"
#include "testsupport.h"

using vadtest::Bytes;
using vadtest::ByteOrder;
using vadtest::captureStderr;
using vadtest::TempDir;
using vadtest::writeFile;

namespace {

// Expected report lines end with the platform's own text for the errno, so they hold whatever
// wording the C library uses.
std::string sysText(int err) { return std::strerror(err); }

std::string hexBytes(const char* hex) {
  std::string out;
  // Two hex digits make one byte; hex[i] is tested before hex[i + 1], so the loop never reads past
  // the terminator, and a lone trailing digit is dropped.
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
  return out;
}

std::vector<int16_t> ramp(size_t n, int start = -500, int step = 7) {
  std::vector<int16_t> s(n);
  // Each value is start + i * step cut to 16 bits; ramp(3) gives -500, -493, -486.
  for (size_t i = 0; i < n; ++i) s[i] = int16_t(start + int(i) * step);
  return s;
}

// Reads whole requests until the reader returns -1; the samples of full requests.
std::vector<int16_t> readAll(CSigInput& r, int* fullRequests = nullptr) {
  // One request is getBlocksPerRequest() blocks of getBlockSize() samples, e.g. 2 × 160 = 320.
  const size_t n = size_t(r.getBlocksPerRequest()) * r.getBlockSize();
  std::vector<short> buf(n);
  std::vector<int16_t> out;
  int full = 0;
  // Only calls returning 0 append; the call that returns -1 may have filled part of buf with the
  // short final request, and those samples are left out, so 700 samples at 320 per request give
  // 640.
  while (r.sigReadBlock(buf.data()) == 0) {
    out.insert(out.end(), buf.begin(), buf.end());
    ++full;
  }
  if (fullRequests) *fullRequests = full;
  return out;
}

// ---- ILS header from its offset table --------------------------------------

struct IlsFields {
  // The defaults describe a header the ILS reader accepts: big-endian, flag_type -32000, 16 kHz,
  // version 0 and one header block; each test changes only the fields it needs.
  ByteOrder order = ByteOrder::Big;
  // The mark is held as the unsigned bit pattern of -32000 so p32 can write it in either byte
  // order.
  uint32_t flagType = uint32_t(int32_t(-32000));
  int32_t isf = 16000;
  uint8_t version = 0;
  int32_t anzHeader = 1;
};

// Builds the 512-byte ILS header field by field at the offsets written beside each call; every
// filler gap has its own byte value, so a test can see that raw fields pass through unchanged.
std::string ilsHeader(const IlsFields& f) {
  const bool le = f.order == ByteOrder::Little;
  Bytes b;
  // Multi-byte numbers go through p32 and p16 in the chosen byte order; single bytes and text
  // fields are the same in both orders.
  auto p32 = [&](uint32_t v) { le ? b.le32(v) : b.be32(v); };
  auto p16 = [&](uint16_t v) { le ? b.le16(v) : b.be16(v); };
  b.pad(20, '\x11');                                // 0 dummy1
  p32(1234);                                        // 20 nspbk
  p32(uint32_t(f.anzHeader));                       // 24 anz_header
  b.pad(20, '\x22');                                // 28 dummy2
  b.pad(16, '\x33');                                // 48 ifld
  b.pad(24, '\x44');                                // 64 dummy3
  b.str("identifier-16chr");                        // 88 id
  b.pad(140, '\x55');                               // 104 dummy4
  p32(uint32_t(f.isf));                             // 244 isf
  p32(f.flagType);                                  // 248 flag_type
  p32(77);                                          // 252 flag_init
  b.str("ifl-field-with-thirty-two-chars!");        // 256 ifl
  b.pad(1, 24).pad(1, 12);                          // 288 day, month
  p16(1999);                                        // 290 year
  b.pad(1, 9);                                      // 292 mw
  b.pad(1, char(f.version));                        // 293 version
  p16(16);                                          // 294 adc_bits
  p16(1);                                           // 296 words
  // The text is filled with dots up to offset 498, where wdh begins.
  b.str("ascii text").padTo(498, '.');              // 298 asc_text
  p16(3);                                           // 498 wdh
  p16(4000);                                        // 500 abs_ampl
  b.pad(10, '\x66');                                // 502 dummy5
  // Ties the offsets together: the fields must add up to exactly one 512-byte block.
  EXPECT_EQ(b.size(), 512u);
  return b.data();
}

// ---- NIST SPHERE header -----------------------------------------------------

std::string nistHeader(const std::string& sizeLine, const std::string& keys, size_t padTo = 1024) {
  Bytes b;
  // The size line is copied as given, so a test can state a header size that is wrong, missing or
  // not a number; blanks then fill the text to padTo bytes.
  b.str("NIST_1A\n" + sizeLine + "\n" + keys + "end_head\n").padTo(padTo, ' ');
  return b.data();
}

// sample_count says 4, yet the tests built on these keys still get every sample after the header
// back from readAll.
const char* const kNistKeysBE =
    "sample_count -i 4\nsample_n_bytes -i 2\nchannel_count -i 1\n"
    "sample_byte_format -s2 10\nsample_rate -i 8000\nsample_coding -s3 pcm\nsample_sig_bits -i 16\n";

// ---- Sun header --------------------------------------------------------------

struct SunFields {
  // Defaults: the Sun magic, a 24-byte header, a data size of all ones, encoding 3 (accepted as
  // 16-bit linear), 16000 Hz and one channel.
  uint32_t magic = 0x2E736E64, hdrSize = 24, dataSize = 0xFFFFFFFF, encoding = 3, rate = 16000, channels = 1;
};
std::string sunHeader(const SunFields& f) {
  Bytes b;
  // Six 32-bit fields, each big-endian: the 24 header bytes the reader's reports count against.
  b.be32(f.magic).be32(f.hdrSize).be32(f.dataSize).be32(f.encoding).be32(f.rate).be32(f.channels);
  return b.data();
}

std::unique_ptr<CSigInput> makeReader(const std::string& kind, unsigned block) {
  // Any kind other than ILS and NIST, Sun included, gets the audio-file reader.
  if (kind == "ILS") return std::make_unique<CSigInputFileILS>(block);
  if (kind == "NIST") return std::make_unique<CSigInputFileNIST>(block);
  return std::make_unique<CSigInputAudioFile>(block);
}

}  // namespace

// ---- fixtures written by sox -------------------------------------------------
//
// Made with SoX v14.4.2 (no dither, exact lengths):
//   sox -D -r 16000 -n -r 16000 -b 16 -c 1 -e signed -t raw -L ref.raw synth 40s sine 700 vol 0.8
//   sox -D -t raw -r 16000 -e signed -b 16 -c 1 -L ref.raw s.au         (Sun)
//   sox -D -t raw -r 16000 -e signed -b 16 -c 1 -L ref.raw -B sb.sph    (SPHERE big-endian)
//   sox -D -t raw -r 16000 -e signed -b 16 -c 1 -L ref.raw -L sl.sph    (SPHERE little-endian)
// kSoxRef are the samples of ref.raw (od -td2). sox writes the Sun header with
// hdr_size 44 (a "Processed by SoX" annotation) and the SPHERE header as the text
// below followed by zero bytes up to byte 1024.
static const int16_t kSoxRef[40] = {
    0,      7116,   13697,  19250,  23357,  25711,  26134,  24594,  21208,  16229,
    10032,  3081,   -4101,  -10975, -17025, -21796, -24931, -26194, -25490, -22872,
    -18536, -12809, -6120,  1029,   8101,   14564,  19934,  23806,  25892,  26033,
    24219,  20587,  15408,  9073,   2057,   -5114,  -11901, -17794, -22351, -25230};

static const char kSoxSunHex[] =
    "2e736e640000002c000000500000000300003e800000000150726f6365737365"
    "6420627920536f580000000000001bcc35814b325b3d646f6616601252d83f65"
    "27300c09effbd521bd7faadc9e9d99ae9c6ea6a8b798cdf7e81804051fa538e4"
    "4dde5cfe652465b15e9b506b3c3023710809ec06d183ba7ea8b19d72";

static std::string soxSphere(const char* byteFormat, const char* sampleHex) {
  // Rebuilds the sox header with the given sample_byte_format; the hex samples, stored in that
  // order, are appended after byte 1024.
  std::string text = std::string("NIST_1A\n   1024\nsample_count -i 40\nsample_n_bytes -i 2\nchannel_count -i 1\n") +
                     "sample_byte_format -s2 " + byteFormat +
                     "\nsample_rate -i 16000\nsample_coding -s3 pcm\nend_head\n";
  // Zero bytes, not the blanks nistHeader uses, fill the text up to 1024, so the reader is shown
  // to accept either filler after end_head.
  text.resize(1024, '\0');
  return text + hexBytes(sampleHex);
}
static const char kSoxSphereBEHex[] =
    "00001bcc35814b325b3d646f6616601252d83f6527300c09effbd521bd7faadc"
    "9e9d99ae9c6ea6a8b798cdf7e81804051fa538e44dde5cfe652465b15e9b506b"
    "3c3023710809ec06d183ba7ea8b19d72";
static const char kSoxSphereLEHex[] =
    "0000cc1b8135324b3d5b6f6416661260d852653f3027090cfbef21d57fbddcaa"
    "9d9eae996e9ca8a698b7f7cd18e80504a51fe438de4dfe5c2465b1659b5e6b50"
    "303c7123090806ec83d17ebab1a8729d";

// Each sox-written file must yield the 40 raw samples at 16 kHz with nothing on standard error;
// Sun and both SPHERE byte orders are read alike.
TEST(SigInputSox, FixturesReadAsTheRawSamples) {
  TempDir dir;
  struct Case {
    const char* kind;
    std::string bytes;
  } cases[] = {
      {"Sun", hexBytes(kSoxSunHex)},
      {"NIST", soxSphere("10", kSoxSphereBEHex)},
      {"NIST", soxSphere("01", kSoxSphereLEHex)},
  };
  const std::vector<int16_t> ref(kSoxRef, kSoxRef + 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string path = dir.file("fixture");
    writeFile(path, c.bytes);
    auto r = makeReader(c.kind, 4);  // requests of 8 samples: 40 samples are 5 whole requests
    // A failing ASSERT inside the lambda only leaves the lambda; the captured error text is still
    // checked after it.
    std::string err = captureStderr([&] { ASSERT_EQ(r->startRead(path.c_str(), 0), 0); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(r->getFrqSamp(), 16000u);
    int full = 0;
    EXPECT_EQ(readAll(*r, &full), ref);
    EXPECT_EQ(full, 5);
    // getSampleAnz counts every sample delivered, here 5 requests × 8 = 40.
    EXPECT_EQ(r->getSampleAnz(), 40u);
  }
}

// Headers sox wrote for formats these readers do not take must be refused at startRead, with the
// report naming the first field that does not fit, and must leave the reader closed.
TEST(SigInputSox, OtherFormatsAreRefusedWhenOpened) {
  TempDir dir;
  const std::string body(640, '\x11');  // samples of no format: the header alone decides
  const std::string pre = "ERROR siginput     ";
  struct Case {
    const char* kind;
    const char* sox;  // the file sox wrote (sox_headers.h)
    std::string header;
    std::string err;  // the file name and a line end follow
  } cases[] = {
      {"NIST", soxhdr::kSphereStereo.Name, soxhdr::sphereHeader(soxhdr::kSphereStereo),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: "},
      {"NIST", soxhdr::kSphere24.Name, soxhdr::sphereHeader(soxhdr::kSphere24),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 3, wanted 2, in: "},
      {"NIST", soxhdr::kSphere8.Name, soxhdr::sphereHeader(soxhdr::kSphere8),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
      // the coding is checked before the width
      {"NIST", soxhdr::kSphereULaw.Name, soxhdr::sphereHeader(soxhdr::kSphereULaw),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
      {"Sun", soxhdr::kSunStereo.Name, soxhdr::sunHeader(soxhdr::kSunStereo),
       pre + "807, 'CSigInputAudioFile' startRead: this audio-file is not one audio-channel; "},
      {"Sun", soxhdr::kSun24.Name, soxhdr::sunHeader(soxhdr::kSun24),
       pre + "806, 'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded; "},
      {"Sun", soxhdr::kSun8.Name, soxhdr::sunHeader(soxhdr::kSun8),
       pre + "806, 'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded; "},
      {"Sun", soxhdr::kSunULaw.Name, soxhdr::sunHeader(soxhdr::kSunULaw),
       pre + "806, 'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded; "},
      {"Sun", soxhdr::kSunALaw.Name, soxhdr::sunHeader(soxhdr::kSunALaw),
       pre + "806, 'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded; "},
  };
  const std::string good = dir.file("good");
  vadtest::writeAudioFile(good, vadtest::AudioFormat::NIST, ramp(640));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sox);
    const std::string path = dir.file(c.sox);
    writeFile(path, c.header + body);
    auto r = makeReader(c.kind, 160);
    // The NIST reader is first opened on a valid file, so the refusal is also shown to close what
    // was open: the rate reads 0 and sigReadBlock returns -1 afterwards.
    if (std::string(c.kind) == "NIST") {
      ASSERT_EQ(r->startRead(good.c_str(), 0), 0);  // open before: closed after
    }
    int rc = 0;
    std::string err = captureStderr([&] { rc = r->startRead(path.c_str(), 0); });
    EXPECT_EQ(rc, -1);
    // The report is matched in full: its fixed text, then the path and a line end.
    EXPECT_EQ(err, c.err + path + "\n");
    EXPECT_EQ(r->getFrqSamp(), 0u);
    std::vector<short> buf(320);
    EXPECT_EQ(r->sigReadBlock(buf.data()), -1);
  }
}

TEST(SigInputSox, SixteenBitPcmOfEitherByteOrderIsRead) {
  // sox's little-endian mono header in front of samples stored little-endian,
  // and the 8 kHz one (its rate is for the front-ends to refuse).
  TempDir dir;
  // 700 samples at 320 per request make two full requests; the last 60 fall in the short request
  // that readAll drops.
  const std::vector<int16_t> s = ramp(700, -2000, 13);
  struct Case {
    soxhdr::SSphere hdr;
    unsigned rate;
  } cases[] = {{soxhdr::kSphereLE, 16000}, {soxhdr::kSphere8k, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hdr.Name);
    const std::string path = dir.file(c.hdr.Name);
    // sphereHeader is given the count 700, and the samples are stored little-endian under both
    // headers.
    writeFile(path, soxhdr::sphereHeader(c.hdr, long(s.size())) + vadtest::sampleBytes(s, ByteOrder::Little));
    CSigInputFileNIST r(160);
    std::string err = captureStderr([&] { ASSERT_EQ(r.startRead(path.c_str(), 0), 0); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(r.getFrqSamp(), c.rate);
    // getSampleCount reports the header's sample_count, 700, not the 640 samples readAll returns.
    EXPECT_EQ(r.getSampleCount(), 700);
    EXPECT_EQ(readAll(r), std::vector<int16_t>(s.begin(), s.begin() + 640));
  }
}

// ---- ILS ---------------------------------------------------------------------

TEST(SigInputILS, ByteOrderMarksAndConvertedFields) {
  // Both flag_type marks share the low bytes 83 00; where those bytes sit in the word tells the
  // reader the file's order, so getByteSwap is 0 for big-endian files and 1 for little-endian
  // ones.
  TempDir dir;
  struct Case {
    ByteOrder order;
    uint32_t mark;       // flag_type value, stored in the file's order
    const char* bytes;   // its bytes at offset 248
    int byteSwap;
  } cases[] = {
      {ByteOrder::Big, uint32_t(int32_t(-32000)), "\xFF\xFF\x83\x00", 0},
      {ByteOrder::Big, 33536, "\x00\x00\x83\x00", 0},
      {ByteOrder::Little, uint32_t(int32_t(-32000)), "\x00\x83\xFF\xFF", 1},
      {ByteOrder::Little, 33536, "\x00\x83\x00\x00", 1},
  };
  const std::vector<int16_t> samples = ramp(640, -1000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byteSwap);
    IlsFields f;
    f.order = c.order;
    f.flagType = c.mark;
    std::string hdr = ilsHeader(f);
    // Checks that the builder put the mark at offset 248 in the file's order before the reader is
    // judged on it.
    ASSERT_EQ(hdr.substr(248, 4), std::string(c.bytes, 4));
    std::string path = dir.file("a.ils");
    writeFile(path, hdr + vadtest::sampleBytes(samples, c.order));
    CSigInputFileILS r(160);
    ASSERT_EQ(r.startRead(path.c_str(), 0), 0);
    EXPECT_EQ(r.getByteSwap(), c.byteSwap);
    EXPECT_EQ(r.getFrqSamp(), 16000u);
    // Every numeric field must come back as its host value whichever order the file used, while
    // text and filler bytes come back unchanged.
    const SHeaderILS& h = r.getHeader();
    EXPECT_EQ(h.nspbk, 1234);
    EXPECT_EQ(h.anz_header, 1);
    EXPECT_EQ(h.flag_type, int32_t(c.mark));
    EXPECT_EQ(h.flag_init, 77);
    EXPECT_EQ(h.date.day, 24);
    EXPECT_EQ(h.date.month, 12);
    EXPECT_EQ(h.date.year, 1999);
    EXPECT_EQ(h.mw, 9);
    EXPECT_EQ(h.adc_bits, 16);
    EXPECT_EQ(h.words, 1);
    EXPECT_EQ(h.wdh, 3);
    EXPECT_EQ(h.abs_ampl, 4000);
    EXPECT_EQ(std::string(h.id, 16), "identifier-16chr");
    EXPECT_EQ(std::string(h.ifl, 32), "ifl-field-with-thirty-two-chars!");
    EXPECT_EQ(h.dummy1[0], 0x11);
    EXPECT_EQ(h.dummy5[9], 0x66);
    // The samples themselves are reordered as the file's byte order needs: 640 samples, two whole
    // requests.
    EXPECT_EQ(readAll(r), samples);
  }
}

TEST(SigInputILS, FirstSampleFollowsVersionAndOffset) {
  TempDir dir;
  // The file's samples are their own index, so the first delivered sample tells
  // the byte where reading began: (byte - 512) / 2 over a one-block header.
  struct Case {
    uint8_t version;
    int32_t anzHeader;
    int offset;
    size_t firstByte;
  } cases[] = {
      {2, 3, 0, 1536}, {2, 3, 640, 1536 + 640}, {2, 1, 64, 512 + 64},
      {0, 3, 0, 512},  {0, 3, 1920, 512 + 1920}, {1, 7, 2, 514},
  };
  // Version 2 skips anz_header blocks of 512 bytes (3 gives 1536), versions 0 and 1 skip one block
  // whatever anz_header says (7 still gives 512); the byte offset is added on top, so {1, 7, 2}
  // begins at byte 514, sample index 1, and {2, 3, 640} at byte 2176, index 832.
  std::vector<int16_t> idx(4000);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = int16_t(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstByte);
    IlsFields f;
    f.version = c.version;
    f.anzHeader = c.anzHeader;
    std::string path = dir.file("v.ils");
    writeFile(path, ilsHeader(f) + vadtest::sampleBytes(idx, ByteOrder::Big));
    CSigInputFileILS r(160);
    ASSERT_EQ(r.startRead(path.c_str(), c.offset), 0);
    std::vector<short> buf(320);
    ASSERT_EQ(r.sigReadBlock(buf.data()), 0);
    // Each sample's value is its index, so buf[0] shows where reading began.
    EXPECT_EQ(size_t(buf[0]), (c.firstByte - 512) / 2);
  }
}

TEST(SigInputILS, BrokenHeadersFailWithTheirReport) {
  TempDir dir;
  const std::string path = dir.file("bad.ils");
  const std::string body = vadtest::sampleBytes(ramp(700), ByteOrder::Big);
  // Returns the default header with one change applied, so each case breaks only the fields it
  // names.
  auto with = [](auto change) {
    IlsFields f;
    change(f);
    return ilsHeader(f);
  };
  // The unchanged header, cut short for some cases and given a bad offset in others.
  const std::string good = ilsHeader(IlsFields());
  struct Case {
    const char* what;
    std::string bytes;
    int offset;
    const char* line;  // after "ERROR siginput     "
  } cases[] = {
      // *BAD* flag_type, either byte order
      {"flag 0", with([](IlsFields& f) { f.flagType = 0; }) + body, 0,
       "148, 'CSigInputFileILS' startRead no ILS-header in: "},
      {"flag -32001 BE", with([](IlsFields& f) { f.flagType = uint32_t(int32_t(-32001)); }) + body, 0,
       "148, 'CSigInputFileILS' startRead no ILS-header in: "},
      {"flag -32001 LE",
       with([](IlsFields& f) { f.order = ByteOrder::Little; f.flagType = uint32_t(int32_t(-32001)); }) + body, 0,
       "148, 'CSigInputFileILS' startRead no ILS-header in: "},
      // *BAD* isf: a rate below 0, shown as written, either byte order
      {"isf -16000 BE", with([](IlsFields& f) { f.isf = -16000; }) + body, 0,
       "149, 'CSigInputFileILS' startRead: isf -16000, out of range, in: "},
      {"isf -1 LE", with([](IlsFields& f) { f.order = ByteOrder::Little; f.isf = -1; }) + body, 0,
       "149, 'CSigInputFileILS' startRead: isf -1, out of range, in: "},
      {"isf -2^31", with([](IlsFields& f) { f.isf = INT32_MIN; }) + body, 0,
       "149, 'CSigInputFileILS' startRead: isf -2147483648, out of range, in: "},
      {"flag before isf", with([](IlsFields& f) { f.flagType = 0; f.isf = -16000; }) + body, 0,
       "148, 'CSigInputFileILS' startRead no ILS-header in: "},
      // *BAD* header cut short
      {"empty file", "", 0, "137, 'CSigInputFileILS' startRead can't read header from: "},
      {"cut in flag_type", good.substr(0, 250), 0, "137, 'CSigInputFileILS' startRead can't read header from: "},
      {"cut at 511", good.substr(0, 511), 0, "137, 'CSigInputFileILS' startRead can't read header from: "},
      // *BAD* header size and offsets outside the file
      {"version 2, anz_header 0", with([](IlsFields& f) { f.version = 2; f.anzHeader = 0; }) + body, 0,
       "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
      {"version 2, anz_header -4", with([](IlsFields& f) { f.version = 2; f.anzHeader = -4; }) + body, 0,
       "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
      {"version 2, anz_header past the end", with([](IlsFields& f) { f.version = 2; f.anzHeader = 9; }) + body, 0,
       "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
      {"version 2, anz_header huge", with([](IlsFields& f) { f.version = 2; f.anzHeader = 0x7fffffff; }) + body, 0,
       "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
      {"offset past the end", good + body, 1401, "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
      {"negative offset", good + body, -600, "163, 'CSigInputFileILS' startRead can't seek ILS-header in: "},
  };
  // good + body is 512 + 1400 bytes: an offset of 1401 falls past the end, -600 before the file's
  // start, and version 2 with anz_header 9 asks for 4608 header bytes; each of these fails at the
  // seek.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    CSigInputFileILS r(160);
    int rc = 0;
    std::string err = captureStderr([&] { rc = r.startRead(path.c_str(), c.offset); });
    EXPECT_EQ(rc, -1);
    // The expected line is the fixed prefix, the case's text, the path and a line end, with no
    // system text in these ILS reports.
    EXPECT_EQ(err, std::string("ERROR siginput     ") + c.line + path + "\n");
    EXPECT_EQ(r.getFrqSamp(), 0u);
    std::vector<short> buf(320);
    EXPECT_EQ(r.sigReadBlock(buf.data()), -1);  // left closed
  }
  // An offset that lands exactly at the end is a start without samples.
  writeFile(path, good + body);
  CSigInputFileILS r(160);
  // 1400 bytes after the header is exactly the end of the 700 samples: startRead succeeds and the
  // very first read returns -1.
  EXPECT_EQ(r.startRead(path.c_str(), 1400), 0);
  std::vector<short> buf(320);
  EXPECT_EQ(r.sigReadBlock(buf.data()), -1);
}

TEST(SigInputILS, MissingFileGivesSystemReportOnOneLine) {
  TempDir dir;
  const std::string path = dir.file("missing.ils");
  CSigInputFileILS r(160);
  // A missing file reports the path and the system text for ENOENT on the same line.
  std::string err = captureStderr([&] { EXPECT_EQ(r.startRead(path.c_str(), 0), -1); });
  EXPECT_EQ(err, "ERROR siginput     131, 'CSigInputFileILS' startRead: can't open file; " + path + ": " +
                     sysText(ENOENT) + "\n");
}

// ---- NIST SPHERE -------------------------------------------------------------

TEST(SigInputNIST, HeaderValuesAndByteFormat) {
  // sample_byte_format 10 reads big-endian and 01 little-endian; with no such line the samples are
  // read big-endian, a value without its type word is still taken, and the unknown database_id key
  // is passed over.
  TempDir dir;
  const std::vector<int16_t> s = ramp(640, -300, 11);
  struct Case {
    const char* byteFormatLine;  // "" for none
    ByteOrder stored;
  } cases[] = {
      {"sample_byte_format -s2 10\n", ByteOrder::Big},
      {"sample_byte_format -s2 01\n", ByteOrder::Little},
      {"", ByteOrder::Big},
      {"sample_byte_format 01\n", ByteOrder::Little},  // the type word left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byteFormatLine);
    std::string keys = std::string("sample_count -i 640\nsample_n_bytes -i 2\nchannel_count -i 1\n") +
                       c.byteFormatLine + "sample_rate -i 8000\nsample_coding -s3 pcm\nsample_sig_bits -i 16\n" +
                       "database_id -s5 other\n";
    std::string path = dir.file("a.sph");
    writeFile(path, nistHeader("  1024", keys) + vadtest::sampleBytes(s, c.stored));
    CSigInputFileNIST r(160);
    ASSERT_EQ(r.startRead(path.c_str(), 0), 0);
    EXPECT_EQ(r.getFrqSamp(), 8000u);
    // The header size comes from the second line, here with leading blanks, and the samples start
    // right after it.
    EXPECT_EQ(r.getHeaderSize(), 1024);
    EXPECT_EQ(r.getSampleCount(), 640);
    EXPECT_EQ(r.getSampleNBytes(), 2);
    EXPECT_EQ(r.getChannelCount(), 1);
    EXPECT_EQ(r.getSampleSigBits(), 16);
    EXPECT_STREQ(r.getSampleCoding(), "pcm");
    EXPECT_EQ(readAll(r), s);
  }
}

TEST(SigInputNIST, KeysAreTheFirstWordOfALine) {
  TempDir dir;
  // An 80-character value under a key that is not read must not leak into any key that is.
  const std::string longValue(80, 'x');
  // A line gives a value to the key it begins with; a key named anywhere else
  // (a comment, a word that only begins with a key, another key's value) is
  // not read, so none of these refuses the file or changes a value.
  std::string keys = "; channel_count -i 2 and sample_coding -s4 ulaw in the original\n"
                     "sample_rate -i 16000\nsample_rate_and_sample_coding -s3 abc\n"
                     "database_id -s13 channel_count\nsample_byte_format_x -s80 " +
                     longValue + "\n   channel_count -i 1\n";
  std::string path = dir.file("k.sph");
  writeFile(path, nistHeader("512", keys, 512) + vadtest::sampleBytes(ramp(320), ByteOrder::Big));
  CSigInputFileNIST r(160);
  std::string err = captureStderr([&] { ASSERT_EQ(r.startRead(path.c_str(), 0), 0); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.getSampleRate(), 16000);
  // sample_rate_and_sample_coding and sample_byte_format_x only begin with key names, so coding
  // and byte format stay empty.
  EXPECT_STREQ(r.getSampleCoding(), "");
  EXPECT_STREQ(r.getSampleByteFormat(), "");
  EXPECT_EQ(r.getChannelCount(), 1);  // the key after leading blanks is read
  EXPECT_EQ(readAll(r), ramp(320));
  // The key as the first word with the comment's value is refused.
  keys.replace(keys.find("   channel_count -i 1"), 21, "channel_count -i 2");
  writeFile(path, nistHeader("512", keys, 512) + vadtest::sampleBytes(ramp(320), ByteOrder::Big));
  // The same reader starts again on the changed file, and the refusal now names channel_count.
  err = captureStderr([&] { EXPECT_EQ(r.startRead(path.c_str(), 0), -1); });
  EXPECT_EQ(err,
            "ERROR siginput     373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: " + path + "\n");
}

// One reader opened on headers one after the other: each start takes only what
// its own header says (keys left out are unset, not kept from the one before),
// and a refused header leaves nothing behind for the next.
TEST(SigInputNIST, EachStartReadsItsHeaderAfresh) {
  TempDir dir;
  // 640 samples make exactly two requests of 320, so readAll returns every one of them.
  const std::vector<int16_t> s = ramp(640, -300, 11);
  const std::string all = "sample_coding -s3 pcm\nsample_n_bytes -i 2\nchannel_count -i 1\nsample_count -i 640\n"
                          "sample_byte_format -s2 01\nsample_rate -i 8000\nsample_sig_bits -i 16\n";
  struct Step {
    const char* what;
    std::string keys;
    ByteOrder stored;
    std::string err;  // "": read; else the line before the file name
    int rate, count, nBytes, channels, sigBits;
    const char* coding;
    const char* byteFormat;
  } steps[] = {
      {"every key", all, ByteOrder::Little, "", 8000, 640, 2, 1, 16, "pcm", "01"},
      {"only the rate", "sample_rate -i 16000\n", ByteOrder::Big, "", 16000, 0, 0, 0, 0, "", ""},
      {"every key again", all, ByteOrder::Little, "", 8000, 640, 2, 1, 16, "pcm", "01"},
      {"no key", "", ByteOrder::Big, "", 0, 0, 0, 0, 0, "", ""},
      {"refused", "sample_coding -s4 ulaw\nsample_rate -i 8000\n", ByteOrder::Big,
       "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: ", 0, 0, 0, 0, 0,
       "", ""},
      {"another rate", "sample_rate -i 11025\nsample_n_bytes -i 2\n", ByteOrder::Big, "", 11025, 0, 2, 0, 0, "", ""},
  };
  CSigInputFileNIST r(160);
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    // A new name each time: nothing may be taken from the file before.
    const std::string path = dir.file(std::string("h").append(std::to_string(n++)).append(".sph"));
    writeFile(path, nistHeader("1024", st.keys) + vadtest::sampleBytes(s, st.stored));
    int rc = 0;
    std::string err = captureStderr([&] { rc = r.startRead(path.c_str(), 0); });
    if (!st.err.empty()) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(err, st.err + path + "\n");
      // A refused step checks only the return value and the report; the step after it shows that
      // nothing of the refused header remains.
      continue;
    }
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    // Keys absent from this header read as 0 or an empty string, never as the values of the header
    // before.
    EXPECT_EQ(r.getFrqSamp(), unsigned(st.rate));
    EXPECT_EQ(r.getSampleCount(), st.count);
    EXPECT_EQ(r.getSampleNBytes(), st.nBytes);
    EXPECT_EQ(r.getChannelCount(), st.channels);
    EXPECT_EQ(r.getSampleSigBits(), st.sigBits);
    EXPECT_STREQ(r.getSampleCoding(), st.coding);
    EXPECT_STREQ(r.getSampleByteFormat(), st.byteFormat);
    EXPECT_EQ(readAll(r), s);  // in the byte order this header names
  }
}

TEST(SigInputNIST, FormatKeysBrokenOneAtATime) {
  TempDir dir;
  const std::string path = dir.file("f.sph");
  const std::vector<int16_t> s = ramp(640, 300, -5);
  const std::string pre = "ERROR siginput     ";
  // kNistKeysBE with line `from` replaced by `to` ("" drops it); then again for a second pair.
  auto with = [](std::initializer_list<std::pair<const char*, const char*>> changes) {
    std::string keys = kNistKeysBE;
    for (const auto& ch : changes) {
      std::string from = std::string(ch.first) + "\n";
      size_t at = keys.find(from);
      // A from line not found in the keys fails the test here instead of replacing nothing.
      EXPECT_NE(at, std::string::npos) << ch.first;
      // An empty replacement drops the line with its line end; otherwise the new text gets a line
      // end of its own and may itself hold two lines.
      keys.replace(at, from.size(), *ch.second ? std::string(ch.second) + "\n" : std::string());
    }
    return keys;
  };
  const std::string coding = "sample_coding -s3 pcm", width = "sample_n_bytes -i 2", chans = "channel_count -i 1";
  // An 80-character coding value; the reports show only its first 63 characters.
  const std::string longCoding = "pcm" + std::string(77, 'x');
  const std::string kComment254 = "; " + std::string(252, 'c');  // the key that follows begins at character 255
  struct Case {
    const char* what;
    std::string keys;
    std::string err;  // "": read as 16-bit mono; else the line before the file name
  } cases[] = {
      {"valid", kNistKeysBE, ""},
      {"no coding", with({{coding.c_str(), ""}}), ""},
      {"no width", with({{width.c_str(), ""}}), ""},
      {"no channel count", with({{chans.c_str(), ""}}), ""},
      {"none of the three", with({{coding.c_str(), ""}, {width.c_str(), ""}, {chans.c_str(), ""}}), ""},
      // *BAD* sample_coding
      {"ulaw", with({{coding.c_str(), "sample_coding -s4 ulaw"}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
      {"shorten", with({{coding.c_str(), "sample_coding -s26 pcm,embedded-shorten-v2.00"}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding pcm,embedded-shorten-v2.00, wanted pcm, in: "},
      {"upper case", with({{coding.c_str(), "sample_coding -s3 PCM"}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding PCM, wanted pcm, in: "},
      {"no value", with({{coding.c_str(), "sample_coding -s0"}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding , wanted pcm, in: "},
      {"long value, cut", with({{coding.c_str(), ("sample_coding -s80 " + longCoding).c_str()}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding " + longCoding.substr(0, 63) + ", wanted pcm, in: "},
      // *BAD* sample_n_bytes
      {"width 1", with({{width.c_str(), "sample_n_bytes -i 1"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
      {"width 4", with({{width.c_str(), "sample_n_bytes -i 4"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 4, wanted 2, in: "},
      {"width 0", with({{width.c_str(), "sample_n_bytes -i 0"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 0, wanted 2, in: "},
      {"width 1, no type word", with({{width.c_str(), "sample_n_bytes 1"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
      {"width 2, no type word", with({{width.c_str(), "sample_n_bytes 2"}}), ""},
      {"width 2 glued", with({{width.c_str(), "sample_n_bytes -i 2x"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 2x, wanted 2, in: "},
      {"width 2.0", with({{width.c_str(), "sample_n_bytes -r 2.0"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 2.0, wanted 2, in: "},
      // *BAD* channel_count
      {"two channels", with({{chans.c_str(), "channel_count -i 2"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: "},
      {"no channel", with({{chans.c_str(), "channel_count -i 0"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 0, wanted 1, in: "},
      {"channel count of text", with({{chans.c_str(), "channel_count -s1 x"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count x, wanted 1, in: "},
      {"channel count 0x1", with({{chans.c_str(), "channel_count -i 0x1"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 0x1, wanted 1, in: "},
      // *BAD* sample_byte_format: a byte order of other than two bytes
      {"byte format of 4 bytes", with({{"sample_byte_format -s2 10", "sample_byte_format -s4 1032"}}),
       pre + "376, 'CSigInputFileNIST' startRead: sample_byte_format 1032, wanted 01 or 10, in: "},
      {"byte format of 1 byte", with({{"sample_byte_format -s2 10", "sample_byte_format -s1 1"}}),
       pre + "376, 'CSigInputFileNIST' startRead: sample_byte_format 1, wanted 01 or 10, in: "},
      {"byte format long, cut", with({{"sample_byte_format -s2 10", ("sample_byte_format -s80 " + longCoding).c_str()}}),
       pre + "376, 'CSigInputFileNIST' startRead: sample_byte_format " + longCoding.substr(0, 63) +
           ", wanted 01 or 10, in: "},
      // *BAD* a count that is no whole number: never read by its leading digits
      {"count glued", with({{"sample_count -i 4", "sample_count -i 2x"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_count 2x, not a whole number, in: "},
      {"count 1.5", with({{"sample_count -i 4", "sample_count -i 1.5"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_count 1.5, not a whole number, in: "},
      {"count 0x100", with({{"sample_count -i 4", "sample_count -i 0x100"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_count 0x100, not a whole number, in: "},
      {"count without value", with({{"sample_count -i 4", "sample_count -i"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_count , not a whole number, in: "},
      {"rate 8000.0", with({{"sample_rate -i 8000", "sample_rate -r 8000.0"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_rate 8000.0, not a whole number, in: "},
      {"bits -", with({{"sample_sig_bits -i 16", "sample_sig_bits -i -"}}),
       pre + "377, 'CSigInputFileNIST' startRead: sample_sig_bits -, not a whole number, in: "},
      {"rate, no type word", with({{"sample_rate -i 8000", "sample_rate 8000"}}), ""},
      {"rate +8000", with({{"sample_rate -i 8000", "sample_rate -i +8000"}}), ""},
      // *BAD* a number beyond its type: shown as written, never wrapped to fit
      {"channel count 2^32 + 1", with({{chans.c_str(), "channel_count -i 4294967297"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 4294967297, wanted 1, in: "},
      {"channel count 1 - 2^32", with({{chans.c_str(), "channel_count -i -4294967295"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count -4294967295, wanted 1, in: "},
      {"width 2^32 + 2", with({{width.c_str(), "sample_n_bytes -i 4294967298"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 4294967298, wanted 2, in: "},
      {"width 2^31", with({{width.c_str(), "sample_n_bytes -i 2147483648"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 2147483648, wanted 2, in: "},
      {"channel count 2^31", with({{chans.c_str(), "channel_count -i 2147483648"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count 2147483648, wanted 1, in: "},
      {"channel count -2^31", with({{chans.c_str(), "channel_count -i -2147483648"}}),
       pre + "373, 'CSigInputFileNIST' startRead: channel_count -2147483648, wanted 1, in: "},
      {"rate 2^32 + 16000", with({{"sample_rate -i 8000", "sample_rate -i 4294983296"}}),
       pre + "374, 'CSigInputFileNIST' startRead: sample_rate 4294983296, out of range, in: "},
      {"rate 2^31", with({{"sample_rate -i 8000", "sample_rate -i 2147483648"}}),
       pre + "374, 'CSigInputFileNIST' startRead: sample_rate 2147483648, out of range, in: "},
      {"rate negative", with({{"sample_rate -i 8000", "sample_rate -i -8000"}}),
       pre + "374, 'CSigInputFileNIST' startRead: sample_rate -8000, out of range, in: "},
      {"count 2^32 + 4", with({{"sample_count -i 4", "sample_count -i 4294967300"}}),
       pre + "374, 'CSigInputFileNIST' startRead: sample_count 4294967300, out of range, in: "},
      {"bits 2^32 + 16", with({{"sample_sig_bits -i 16", "sample_sig_bits -i 4294967312"}}),
       pre + "374, 'CSigInputFileNIST' startRead: sample_sig_bits 4294967312, out of range, in: "},
      // *BAD* a key given twice with different values (the same value twice is read)
      {"channel count twice, same", with({{chans.c_str(), "channel_count -i 1\nchannel_count -i 01"}}), ""},
      {"channel count twice", with({{chans.c_str(), "channel_count -i 1\nchannel_count -i 2"}}),
       pre + "375, 'CSigInputFileNIST' startRead: channel_count given twice, as 1 and as 2, in: "},
      {"coding twice", with({{coding.c_str(), "sample_coding -s3 pcm\nsample_coding -s4 ulaw"}}),
       pre + "375, 'CSigInputFileNIST' startRead: sample_coding given twice, as pcm and as ulaw, in: "},
      {"rate twice", with({{"sample_rate -i 8000", "sample_rate -i 8000\nsample_rate -i 16000"}}),
       pre + "375, 'CSigInputFileNIST' startRead: sample_rate given twice, as 8000 and as 16000, in: "},
      {"byte format twice",
       with({{"sample_byte_format -s2 10", "sample_byte_format -s2 10\nsample_byte_format -s2 01"}}),
       pre + "375, 'CSigInputFileNIST' startRead: sample_byte_format given twice, as 10 and as 01, in: "},
      // a key named in another line's text is not a key line
      {"comment naming keys", with({{chans.c_str(), "channel_count -i 1\n; channel_count -i 2, sample_n_bytes -i 3"}}),
       ""},
      // a line longer than 254 characters is one line: a key name at character
      // 255 is not a key, and a value there is its key's
      {"key at character 255", with({{chans.c_str(), (kComment254 + "channel_count -i 2").c_str()}}), ""},
      {"value past character 254", with({{"sample_rate -i 8000", ("sample_rate -i " + std::string(250, '0') + "8000").c_str()}}), ""},
      // two keys broken: the first in the order coding, width, channels is named
      {"ulaw of one byte", with({{coding.c_str(), "sample_coding -s4 ulaw"}, {width.c_str(), "sample_n_bytes -i 1"}}),
       pre + "371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
      {"stereo 24 bit", with({{chans.c_str(), "channel_count -i 2"}, {width.c_str(), "sample_n_bytes -i 3"}}),
       pre + "372, 'CSigInputFileNIST' startRead: sample_n_bytes 3, wanted 2, in: "},
  };
  // Accepted cases must read at the keys' rate of 8000 and return all 640 samples; refused ones
  // must give the exact report, a rate of 0 and a closed reader.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, nistHeader("1024", c.keys) + vadtest::sampleBytes(s, ByteOrder::Big));
    CSigInputFileNIST r(160);
    int rc = 0;
    std::string err = captureStderr([&] { rc = r.startRead(path.c_str(), 0); });
    if (c.err.empty()) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(err, "");
      EXPECT_EQ(r.getFrqSamp(), 8000u);
      EXPECT_EQ(readAll(r), s);
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(err, c.err + path + "\n");
      EXPECT_EQ(r.getFrqSamp(), 0u);
      std::vector<short> buf(320);
      EXPECT_EQ(r.sigReadBlock(buf.data()), -1);
    }
  }
}

TEST(SigInputNIST, StartOffsetFromHeaderSize) {
  TempDir dir;
  std::vector<int16_t> idx(2000);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = int16_t(i);
  std::string path = dir.file("o.sph");
  writeFile(path, nistHeader("1024", kNistKeysBE) + vadtest::sampleBytes(idx, ByteOrder::Big));
  CSigInputFileNIST r(160);
  // Offset 1920 bytes after the 1024-byte header is sample 1920 / 2 = 960, and sample values equal
  // their index.
  ASSERT_EQ(r.startRead(path.c_str(), 1920), 0);
  std::vector<short> buf(320);
  ASSERT_EQ(r.sigReadBlock(buf.data()), 0);
  EXPECT_EQ(buf[0], 960);
}

TEST(SigInputNIST, BrokenHeadersFailWithTheirPlainLines) {
  TempDir dir;
  const std::string path = dir.file("bad.sph");
  const std::string body = vadtest::sampleBytes(ramp(400), ByteOrder::Big);
  // These header failures print bare lines without the siginput prefix, so each is matched as a
  // whole.
  const std::string noJump = "' CSigInputFileNIST::startRead': could not jump to first data-entry\n";
  struct Case {
    const char* what;
    std::string bytes;
    int offset;
    std::string err;
  } cases[] = {
      {"empty file", "", 0, "'CSigInputFileNIST::readHeader: can't read first line of file\n"},
      {"no NIST", "SPHERE_1A\n   1024\nend_head\n" + std::string(1000, ' ') + body, 0,
       "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n"},
      {"header size past the end", nistHeader("   9000", kNistKeysBE) + body, 0, noJump},
      {"header size inside the text", nistHeader("   16", kNistKeysBE) + body, 0, noJump},
      {"header size missing", nistHeader("   size", kNistKeysBE) + body, 0, noJump},
      {"only the first line", "NIST_1A\n", 0, noJump},
      {"no end_head", "NIST_1A\n   1024\nsample_rate -i 16000\n", 0, noJump},
      {"offset past the end", nistHeader("1024", kNistKeysBE) + body, 801, noJump},
  };
  // The size 16 points inside the header text and 9000 past the file, and after 1024 header bytes
  // the 800-byte body leaves offset 801 past the end; all report the same failed jump.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    CSigInputFileNIST r(160);
    int rc = 0;
    std::string err = captureStderr([&] { rc = r.startRead(path.c_str(), c.offset); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, c.err);
    std::vector<short> buf(320);
    EXPECT_EQ(r.sigReadBlock(buf.data()), -1);
  }
  CSigInputFileNIST r(160);
  // An empty name and a null name both give the open failure with nothing after "file "; this
  // reader does not turn either into standard input.
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    std::string err = captureStderr([&] { EXPECT_EQ(r.startRead(name, 0), -1); });
    EXPECT_EQ(err, "'CSigInputFileNIST' startRead: can't open file \n");
  }
  std::string missing = dir.file("missing.sph");
  std::string err = captureStderr([&] { EXPECT_EQ(r.startRead(missing.c_str(), 0), -1); });
  EXPECT_EQ(err, "'CSigInputFileNIST' startRead: can't open file " + missing + "\n");
}

// ---- Sun ---------------------------------------------------------------------

TEST(SigInputAudioFile, ValidHeaderAndOffset) {
  TempDir dir;
  std::vector<int16_t> idx(3000);
  // Sample values start at -1500, so negative samples are read back too.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = int16_t(i - 1500);
  SunFields f;
  f.rate = 22050;
  std::string path = dir.file("a.au");
  writeFile(path, sunHeader(f) + vadtest::sampleBytes(idx, ByteOrder::Big));
  CSigInputAudioFile r(160);
  ASSERT_EQ(r.startRead(path.c_str(), 0), 0);
  // The rate comes from the header's rate field, 22050 here.
  EXPECT_EQ(r.getFrqSamp(), 22050u);
  std::vector<short> buf(320);
  ASSERT_EQ(r.sigReadBlock(buf.data()), 0);
  EXPECT_EQ(std::vector<int16_t>(buf.begin(), buf.end()), std::vector<int16_t>(idx.begin(), idx.begin() + 320));
  // Offset 1920 over hdr_size 24: the first sample is the one at byte 1944.
  ASSERT_EQ(r.startRead(path.c_str(), 1920), 0);
  ASSERT_EQ(r.sigReadBlock(buf.data()), 0);
  EXPECT_EQ(buf[0], idx[(1944 - 24) / 2]);
}

TEST(SigInputAudioFile, BrokenHeadersFailWithTheirReport) {
  TempDir dir;
  const std::string path = dir.file("bad.au");
  const std::string body = vadtest::sampleBytes(ramp(400), ByteOrder::Big);
  auto with = [](auto change) {
    SunFields f;
    change(f);
    return sunHeader(f);
  };
  const std::string good = sunHeader(SunFields());
  const std::string pre = "ERROR siginput     ";
  struct Case {
    const char* what;
    std::string bytes;
    int offset;
    std::string err;  // the file name follows
    const char* tail = "";  // after the file name
  } cases[] = {
      {"magic", with([](SunFields& f) { f.magic = 0x646E732E; }) + body, 0,  // ".snd" little-endian
       pre + "805, 'CSigInputAudioFile' startRead: this is not an audio-file; "},
      {"encoding", with([](SunFields& f) { f.encoding = 2; }) + body, 0,
       pre + "806, 'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded; "},
      {"channels", with([](SunFields& f) { f.channels = 2; }) + body, 0,
       pre + "807, 'CSigInputAudioFile' startRead: this audio-file is not one audio-channel; "},
      {"magic before encoding", with([](SunFields& f) { f.magic = 0; f.encoding = 2; }) + body, 0,
       pre + "805, 'CSigInputAudioFile' startRead: this is not an audio-file; "},
      {"hdr_size past the end", with([](SunFields& f) { f.hdrSize = 2000; }) + body, 0,
       pre + "811, 'CSigInputAudioFile' startRead: can't seek over audio-file-header;; "},
      {"hdr_size huge", with([](SunFields& f) { f.hdrSize = 0xFFFFFFF0u; }) + body, 0,
       pre + "811, 'CSigInputAudioFile' startRead: can't seek over audio-file-header;; "},
      {"hdr_size inside the header", with([](SunFields& f) { f.hdrSize = 8; }) + body, 0,
       pre + "811, 'CSigInputAudioFile' startRead: can't seek over audio-file-header;; "},
      {"offset past the end", good + body, 801,
       pre + "811, 'CSigInputAudioFile' startRead: can't seek over audio-file-header;; "},
      // *BAD* header cut short: no system error, the bytes there are
      {"empty file", "", 0, pre + "798, 'CSigInputAudioFile' startRead: can't read audio-header from; ",
       ": ends after 0 of 24 header bytes"},
      {"cut in channels", good.substr(0, 23), 0,
       pre + "798, 'CSigInputAudioFile' startRead: can't read audio-header from; ",
       ": ends after 23 of 24 header bytes"},
  };
  // hdr_size 8 points back inside the 24-byte header, 2000 and 0xFFFFFFF0 beyond the 824-byte
  // file, and offset 801 past its 800 sample bytes; all are refused at the seek.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path, c.bytes);
    CSigInputAudioFile r(160);
    int rc = 0;
    std::string err = captureStderr([&] { rc = r.startRead(path.c_str(), c.offset); });
    EXPECT_EQ(rc, -1);
    // The system report of the seek and read failures ends with an error text of its own.
    ASSERT_EQ(err.substr(0, c.err.size() + path.size()), c.err + path);
    // ";; " marks the reports that carry a system text, whose wording is not fixed, so only their
    // line end is checked; the others must match whole, tail included.
    if (c.err.find(";; ") == std::string::npos) EXPECT_EQ(err, c.err + path + c.tail + "\n");
    else EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(r.getFrqSamp(), 0u);
  }
  std::string missing = dir.file("missing.au");
  CSigInputAudioFile r(160);
  std::string err = captureStderr([&] { EXPECT_EQ(r.startRead(missing.c_str(), 0), -1); });
  // Opening a missing file gives the system text for ENOENT after the path.
  EXPECT_EQ(err, pre + "792, 'CSigInputAudioFile' startRead: can't open file;; " + missing + ": " +
                     sysText(ENOENT) + "\n");
}

// ---- behaviour shared by the readers -----------------------------------------

TEST(SigInputAll, RequestsAndTheShortFinalRequest) {
  TempDir dir;
  // 1000 samples at 320 per request: three full requests and 40 left over, for each reader and
  // byte order.
  const std::vector<int16_t> s = vadtest::makeTestSignal(1000, 7);
  struct Case {
    const char* kind;
    vadtest::AudioFormat format;
    ByteOrder order;
  } cases[] = {
      {"ILS", vadtest::AudioFormat::ILS, ByteOrder::Big},
      {"ILS", vadtest::AudioFormat::ILS, ByteOrder::Little},
      {"NIST", vadtest::AudioFormat::NIST, ByteOrder::Big},
      {"NIST", vadtest::AudioFormat::NIST, ByteOrder::Little},
      {"Sun", vadtest::AudioFormat::Sun, ByteOrder::Big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.order == ByteOrder::Big ? " BE" : " LE"));
    std::string path = dir.file("s");
    vadtest::writeAudioFile(path, c.format, s, 16000, c.order);
    auto r = makeReader(c.kind, 160);
    // Block size 160 and two blocks per request hold before any file is opened.
    EXPECT_EQ(r->getBlocksPerRequest(), 2);
    ASSERT_EQ(r->startRead(path.c_str(), 0), 0);
    std::vector<short> buf(320);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(r->sigReadBlock(buf.data()), 0);
      EXPECT_EQ(std::vector<int16_t>(buf.begin(), buf.end()),
                std::vector<int16_t>(s.begin() + 320 * k, s.begin() + 320 * (k + 1)));
    }
    EXPECT_EQ(r->sigReadBlock(buf.data()), -1);  // 40 samples left
    // The failing call still delivers the 40 remaining samples at the start of buf.
    EXPECT_EQ(std::vector<int16_t>(buf.begin(), buf.begin() + 40), std::vector<int16_t>(s.begin() + 960, s.end()));
    // getSampleAnz counts the short request too, 960 + 40 = 1000, and the further read below adds
    // nothing.
    EXPECT_EQ(r->getSampleAnz(), 1000u);
    EXPECT_EQ(r->sigReadBlock(buf.data()), -1);
    EXPECT_EQ(r->getSampleAnz(), 1000u);
  }
}

TEST(SigInputAll, StopClearAndRestart) {
  TempDir dir;
  struct Case {
    const char* kind;
    vadtest::AudioFormat format;
    const char* warn;
  } cases[] = {
      {"ILS", vadtest::AudioFormat::ILS, "192, 'CSigInputFileILS' stopRead: device already stoped\n"},
      {"NIST", vadtest::AudioFormat::NIST, "400, 'CSigInputFileNIST' stopRead: device already stoped\n"},
      {"Sun", vadtest::AudioFormat::Sun, "833, 'CSigInputAudioFile' stopRead: device already stoped\n"},
  };
  // a rises and b falls, and b is written at 8000 Hz, so the rate and the samples show which file
  // the reader is on.
  const std::vector<int16_t> a = ramp(640, 0, 1), b = ramp(640, 1000, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string pa = dir.file("a"), pb = dir.file("b");
    vadtest::writeAudioFile(pa, c.format, a, 16000);
    vadtest::writeAudioFile(pb, c.format, b, 8000);
    auto r = makeReader(c.kind, 160);
    std::vector<short> buf(320);
    EXPECT_EQ(r->getFrqSamp(), 0u);
    EXPECT_EQ(r->sigReadBlock(buf.data()), -1);  // read before start
    std::string err = captureStderr([&] {
      EXPECT_EQ(r->stopRead(CSigInput::Clear), 0);  // closed: silent
      EXPECT_EQ(r->startRead(pa.c_str(), 0), 0);
      EXPECT_EQ(r->sigReadBlock(buf.data()), 0);
      EXPECT_EQ(r->startRead(pb.c_str(), 0), 0);  // closes a silently
      EXPECT_EQ(r->getFrqSamp(), 8000u);
      // A new start resets the count of delivered samples to 0.
      EXPECT_EQ(r->getSampleAnz(), 0u);
    });
    EXPECT_EQ(err, "");
    // b is 640 samples, two whole requests, so readAll returns all of it from the second file.
    EXPECT_EQ(readAll(*r), b);
    err = captureStderr([&] {
      // The first Stop succeeds and clears the rate; a second Stop on the stopped reader returns
      // -1 with the warning, while Clear on it returns 0 without a word.
      EXPECT_EQ(r->stopRead(CSigInput::Stop), 0);
      EXPECT_EQ(r->getFrqSamp(), 0u);
      EXPECT_EQ(r->stopRead(CSigInput::Stop), -1);
      EXPECT_EQ(r->stopRead(CSigInput::Clear), 0);
    });
    EXPECT_EQ(err, std::string("!Warn siginput     ") + c.warn);
    EXPECT_EQ(r->sigReadBlock(buf.data()), -1);  // read after stop
  }
}

// Runs fn with standard input reading the given bytes from a pipe, written in
// small pieces so that the reader sees short reads.
static void withStdinPipe(const std::string& bytes, const std::function<void()>& fn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Standard input is saved with dup and put back after fn, so later tests see their own standard
  // input again.
  int saved = ::dup(0);
  ::dup2(fds[0], 0);  // fds[0] stays open: a reader that closes fd 0 early must not end the writer
  // The first piece is in the pipe before the reader starts, the rest comes later,
  // so the first read of a request returns short.
  const size_t kPiece = 100;
  // The first piece is written before fn runs; the pipe holds 100 bytes without a reader, so this
  // write does not wait.
  ASSERT_EQ(::write(fds[1], bytes.data(), std::min(kPiece, bytes.size())), ssize_t(std::min(kPiece, bytes.size())));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t at = kPiece; at < bytes.size(); at += kPiece) {
      size_t n = std::min(kPiece, bytes.size() - at);
      // A failed write ends the writer early instead of blocking; the close after the loop then
      // lets the reader see end of file.
      if (::write(fds[1], bytes.data() + at, n) != ssize_t(n)) break;
      std::this_thread::yield();
    }
    ::close(fds[1]);
  });
  fn();
  // The writer is joined before the read end is closed and fd 0 restored, so no piece is written
  // after its reader is gone.
  writer.join();
  ::close(fds[0]);
  ::dup2(saved, 0);
  ::close(saved);
}

TEST(SigInputAll, StandardInputFromAPipe) {
  const std::vector<int16_t> s = vadtest::makeTestSignal(700, 3);
  // ILS from a pipe: version 0 and offset 0 need no positioning.
  withStdinPipe(vadtest::ilsFileBytes(s, 16000, ByteOrder::Little), [&] {
    CSigInputFileILS r(160);
    ASSERT_EQ(r.startRead("", 0), 0);
    EXPECT_EQ(readAll(r), std::vector<int16_t>(s.begin(), s.begin() + 640));
    EXPECT_EQ(r.getSampleAnz(), 700u);
    r.stopRead(CSigInput::Clear);
  });
  withStdinPipe(vadtest::ilsFileBytes(s), [&] {
    CSigInputFileILS r(160);
    // A null name is taken as standard input too, as the seek failure rather than an open failure
    // shows; the offset of 2 needs a seek the pipe refuses, and the report ends with an empty
    // name.
    std::string err = captureStderr([&] { EXPECT_EQ(r.startRead(nullptr, 2), -1); });
    EXPECT_EQ(err, "ERROR siginput     163, 'CSigInputFileILS' startRead can't seek ILS-header in: \n");
  });
  // The Sun reader always positions, which a pipe refuses.
  withStdinPipe(vadtest::sunFileBytes(s), [&] {
    CSigInputAudioFile r(160);
    std::string err = captureStderr([&] { EXPECT_EQ(r.startRead("", 0), -1); });
    EXPECT_EQ(err, "ERROR siginput     811, 'CSigInputAudioFile' startRead: can't seek over audio-file-header;; " +
                       sysText(ESPIPE) + "\n");
  });
  // Only 10 bytes reach the pipe, fewer than the 24 of a Sun header, and the report names standard
  // input with the count read.
  withStdinPipe(vadtest::sunFileBytes(s).substr(0, 10), [&] {
    CSigInputAudioFile r(160);
    std::string err = captureStderr([&] { EXPECT_EQ(r.startRead("", 0), -1); });
    EXPECT_EQ(err, "ERROR siginput     798, 'CSigInputAudioFile' startRead: can't read audio-header from; "
                   "standard input: ends after 10 of 24 header bytes\n");
  });
}

// ---- writers -----------------------------------------------------------------

TEST(SigInputWriters, IlsHeaderAndBlocksReadBack) {
  TempDir dir;
  const std::vector<int16_t> s = vadtest::makeTestSignal(640, 5);
  IlsFields f;
  f.order = ByteOrder::Little;
  f.version = 2;
  f.anzHeader = 1;
  std::string in = dir.file("in.ils"), out = dir.file("out.ils");
  // The input is little-endian version 2; writeHeader writes the held header big-endian with
  // version 0, and writeBlock writes the samples big-endian as well.
  writeFile(in, ilsHeader(f) + vadtest::sampleBytes(s, ByteOrder::Little));
  CSigInputFileILS r(160);
  ASSERT_EQ(r.startRead(in.c_str(), 0), 0);
  int fd = r.writeHeader(out.c_str());
  ASSERT_GE(fd, 0);
  std::vector<short> buf(320);
  while (r.sigReadBlock(buf.data()) == 0) ASSERT_EQ(r.writeBlock(fd, buf.data()), 0);
  ::close(fd);
  EXPECT_EQ(r.getHeader().version, 2);  // the held version is kept

  std::string written = vadtest::readFile(out);
  // 512 header bytes and 640 samples of 2 bytes each.
  ASSERT_EQ(written.size(), 512u + 1280u);
  EXPECT_EQ(written.substr(248, 4), std::string("\xFF\xFF\x83\x00", 4));  // now big-endian
  EXPECT_EQ(written[293], 0);                                              // version 0
  EXPECT_EQ(written.substr(0, 20), std::string(20, '\x11'));               // raw fields as held
  CSigInputFileILS back(160);
  ASSERT_EQ(back.startRead(out.c_str(), 0), 0);
  EXPECT_EQ(back.getByteSwap(), 0);
  EXPECT_EQ(back.getHeader().nspbk, 1234);
  EXPECT_EQ(back.getHeader().abs_ampl, 4000);
  EXPECT_EQ(readAll(back), s);
}

TEST(SigInputWriters, SunHeaderAndBlocks) {
  TempDir dir;
  const std::vector<int16_t> s = vadtest::makeTestSignal(320, 9);
  std::string out = dir.file("out.au");
  // The Sun writer needs no startRead: writeHeader writes its preset header and returns a
  // descriptor, and writeBlock then adds the samples big-endian.
  CSigInputAudioFile w(160);
  int fd = w.writeHeader(out.c_str());
  ASSERT_GE(fd, 0);
  std::vector<short> buf(s.begin(), s.end());
  ASSERT_EQ(w.writeBlock(fd, buf.data()), 0);
  ::close(fd);
  SunFields preset;  // .snd, 24, unknown size, 3, 16000, 1
  EXPECT_EQ(vadtest::readFile(out), sunHeader(preset) + vadtest::sampleBytes(s, ByteOrder::Big));

  // Null or empty name: standard output.
  std::string stdoutBytes = vadtest::captureStdout([&] { EXPECT_EQ(w.writeHeader(nullptr), 1); });
  EXPECT_EQ(stdoutBytes, sunHeader(preset));
}

TEST(SigInputWriters, NistOpensOnlyAndWritesBigEndianBlocks) {
  TempDir dir;
  const std::vector<int16_t> s = ramp(320, -100, 9);
  std::string out = dir.file("out.raw");
  CSigInputFileNIST w(160);
  int fd = w.writeHeader(out.c_str());
  ASSERT_GE(fd, 0);
  // The NIST writeHeader only creates the file; nothing is written until the first block, so the
  // output is bare big-endian samples.
  EXPECT_EQ(vadtest::readFile(out), "");
  std::vector<short> buf(s.begin(), s.end());
  ASSERT_EQ(w.writeBlock(fd, buf.data()), 0);
  ::close(fd);
  EXPECT_EQ(vadtest::readFile(out), vadtest::sampleBytes(s, ByteOrder::Big));
}

TEST(SigInputWriters, FailuresReport) {
  TempDir dir;
  // A path inside a directory that does not exist, so every open fails.
  const std::string bad = dir.file("no/such/dir");
  std::vector<short> buf(320, 1);
  CSigInputFileILS ils(160);
  CSigInputFileNIST nist(160);
  CSigInputAudioFile sun(160);
  std::string err = captureStderr([&] {
    EXPECT_LT(ils.writeHeader(bad.c_str()), 0);
    EXPECT_LT(nist.writeHeader(bad.c_str()), 0);
    EXPECT_LT(sun.writeHeader(bad.c_str()), 0);
  });
  EXPECT_EQ(err, "ERROR siginput     244, 'CSigInputFileILS' writeILSHeader: can't open file: " + bad + "\n" +
                     "ERROR siginput     452, 'CSigInputFileNIST' writeNISTHeader: can't open file: " + bad + "\n" +
                     "ERROR siginput     885, 'CSigInputAudioFile' writeHeader: can't open file:; " + bad + ": " +
                     sysText(ENOENT) + "\n");
  err = captureStderr([&] {
    // Descriptor -1 makes every write fail; only the Sun writer adds the system text, here for
    // EBADF.
    EXPECT_EQ(ils.writeBlock(-1, buf.data()), -1);
    EXPECT_EQ(nist.writeBlock(-1, buf.data()), -1);
    EXPECT_EQ(sun.writeBlock(-1, buf.data()), -1);
  });
  EXPECT_EQ(err, "ERROR siginput     231, 'CSigInputFileILS' writeBlock: write error\n"
                 "ERROR siginput     439, 'CSigInputFileNIST' writeBlock: write error\n"
                 "ERROR siginput     867, 'CSigInputAudioFile' writeBlock: write error; " +
                     sysText(EBADF) + "\n");
}

TEST(SigInputAll, DeviceMakers) {
  // The maker functions return each reader behind a CSigInput pointer, and dynamic_cast checks the
  // concrete type.
  std::unique_ptr<CSigInput> a(newSigInputFileILS(80)), b(newSigInputFileNIST(80)), c(newSigInputAudioFile(80));
  EXPECT_NE(dynamic_cast<CSigInputFileILS*>(a.get()), nullptr);
  EXPECT_NE(dynamic_cast<CSigInputFileNIST*>(b.get()), nullptr);
  EXPECT_NE(dynamic_cast<CSigInputAudioFile*>(c.get()), nullptr);
  for (CSigInput* r : {a.get(), b.get(), c.get()}) {
    // Each reader keeps the block size it was given and two blocks per request, with a sample
    // count and rate of 0 before any start.
    EXPECT_EQ(r->getBlockSize(), 80u);
    EXPECT_EQ(r->getBlocksPerRequest(), 2);
    EXPECT_EQ(r->getSampleAnz(), 0u);
    EXPECT_EQ(r->getFrqSamp(), 0u);
  }
}
