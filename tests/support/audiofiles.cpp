/*
 * Builds the bytes of ILS, NIST SPHERE and Sun audio files from 16-bit mono samples. Each header
 * is laid out field by field with the Bytes helpers and followed by sampleBytes' payload.
 * audioFileBytes picks the writer by format and writeAudioFile stores its result. audioDeviceName
 * maps the same format to a reader name, and makeTestSignal supplies deterministic samples to
 * write.
 */
#include "audiofiles.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "seeded_noise.h"
#include "testsupport.h"

namespace vadtest {

std::string sampleBytes(const std::vector<int16_t>& samples, ByteOrder order) {
  Bytes b;
  // Casting to uint16_t keeps the two's-complement bits, so -1 becomes 0xFFFF and is written as FF
  // FF in either order.
  for (int16_t s : samples) {
    if (order == ByteOrder::Big) b.be16(uint16_t(s));
    else b.le16(uint16_t(s));
  }
  return b.data();
}

std::string ilsFileBytes(const std::vector<int16_t>& samples, unsigned rate, ByteOrder order) {
  // Every header number goes through these, so the header uses the same byte order as the samples
  // after it.
  auto put32 = [order](Bytes& b, uint32_t v) -> Bytes& { return order == ByteOrder::Big ? b.be32(v) : b.le32(v); };
  auto put16 = [order](Bytes& b, uint16_t v) -> Bytes& { return order == ByteOrder::Big ? b.be16(v) : b.le16(v); };
  Bytes h;
  // The trailing numbers are byte offsets in the 512-byte header; each padTo pads up to that
  // offset, so the next field starts there.
  h.pad(20);                                 // 0 dummy1
  put32(h, uint32_t(samples.size()));        // 20 nspbk
  put32(h, 1);                               // 24 anz_header
  h.padTo(88);                               // dummy2, ifld, dummy3
  h.str("testsignal").padTo(104);            // 88 id
  h.padTo(244);                              // dummy4
  put32(h, rate);                            // 244 isf
  // Going through int32_t stores -32000 as its 32-bit two's-complement pattern.
  put32(h, uint32_t(int32_t(-32000)));       // 248 flag_type
  put32(h, 0);                               // 252 flag_init
  h.padTo(288);                              // ifl
  h.pad(1, 1).pad(1, 1);                     // 288 day, month
  put16(h, 2000);                            // 290 year
  h.pad(1, 0);                               // 292 mw
  h.pad(1, 0);                               // 293 version
  put16(h, 16);                              // 294 adc_bits
  put16(h, 1);                               // 296 words
  h.padTo(512);                              // asc_text, wdh, abs_ampl, dummy5
  return h.data() + sampleBytes(samples, order);
}

std::string nistFileBytes(const std::vector<int16_t>& samples, unsigned rate, ByteOrder order) {
  char text[512];
  std::snprintf(text, sizeof text,
                "NIST_1A\n   1024\nsample_count -i %zu\nsample_n_bytes -i 2\nchannel_count -i 1\n"
                "sample_byte_format -s2 %s\nsample_rate -i %u\nsample_coding -s3 pcm\nend_head\n",
                samples.size(), order == ByteOrder::Big ? "10" : "01", rate);
  Bytes h;
  // The text is padded with spaces to the 1024 bytes that its second line declares as the header
  // size.
  h.str(text).padTo(1024, ' ');
  return h.data() + sampleBytes(samples, order);
}

std::string sunFileBytes(const std::vector<int16_t>& samples, unsigned rate) {
  Bytes h;
  // The data offset 24 equals this header's length, and the byte count is two per sample, so 100
  // samples give 200.
  h.be32(0x2E736E64).be32(24).be32(uint32_t(2 * samples.size())).be32(3).be32(rate).be32(1);
  return h.data() + sampleBytes(samples, ByteOrder::Big);
}

std::string audioFileBytes(AudioFormat format, const std::vector<int16_t>& samples, unsigned rate,
                           ByteOrder order) {
  switch (format) {
    case AudioFormat::ILS: return ilsFileBytes(samples, rate, order);
    case AudioFormat::NIST: return nistFileBytes(samples, rate, order);
    // Sun breaks out to the return after the switch, where order goes unused.
    case AudioFormat::Sun: break;
  }
  return sunFileBytes(samples, rate);
}

void writeAudioFile(const std::string& path, AudioFormat format, const std::vector<int16_t>& samples,
                    unsigned rate, ByteOrder order) {
  writeFile(path, audioFileBytes(format, samples, rate, order));
}

const char* audioDeviceName(AudioFormat format) {
  switch (format) {
    case AudioFormat::ILS: return "FileILS";
    case AudioFormat::NIST: return "FileNIST";
    case AudioFormat::Sun: break;
  }
  return "AudioFile";
}

const std::vector<AudioContainer>& audioContainers() {
  static const std::vector<AudioContainer> k = {
      {"SPHERE", AudioFormat::NIST, ByteOrder::Big, ".sph"},
      {"Sun audio", AudioFormat::Sun, ByteOrder::Big, ".au"},
      {"ILS little-endian", AudioFormat::ILS, ByteOrder::Little, ".ils"},
  };
  return k;
}

std::vector<int16_t> makeTestSignal(size_t n, uint32_t seed) {
  std::vector<int16_t> s(n);
  SeededNoise rng(spreadSeed(seed));
  const double kPi = 3.14159265358979323846;
  for (size_t i = 0; i < n; ++i) {
    // (next >> 8) & 0xFFFF spans 0..65535, which centring and scaling map to [-1, 1).
    double noise = (double((rng.next() >> 8) & 0xFFFF) - 32768.0) / 32768.0;
    // The time step assumes 16000 samples per second, whatever rate the file is later written
    // with.
    double t = double(i) / 16000.0;
    // The peak magnitude is at most 8000 + 4000 + 3000 = 15000, which fits int16_t.
    double v = 8000.0 * std::sin(2 * kPi * 440.0 * t) + 4000.0 * std::sin(2 * kPi * 1830.0 * t + 0.3) +
               3000.0 * noise;
    s[i] = int16_t(std::lround(v));
  }
  return s;
}

}  // namespace vadtest
