// audiofiles.h: writes the audio files the front-end reads (ILS, NIST SPHERE,
// Sun audio) from given 16-bit mono samples, laid out field by field with the
// byte-order helpers, independently of the library's readers.
#ifndef AUDIOFILES_H
#define AUDIOFILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vadtest {

enum class AudioFormat { ILS, NIST, Sun };
enum class ByteOrder { Big, Little };

// ILS: one 512-byte header (flag_type -32000, version 0, isf = rate), then the
// samples, every number in the given order.
std::string ilsFileBytes(const std::vector<int16_t>& samples, unsigned rate = 16000,
                         ByteOrder order = ByteOrder::Big);
// NIST SPHERE: a 1024-byte text header ("sample_byte_format" "10" big-endian,
// "01" little-endian), then the samples in that order.
std::string nistFileBytes(const std::vector<int16_t>& samples, unsigned rate = 16000,
                          ByteOrder order = ByteOrder::Big);
// Sun audio: 24-byte header (.snd, 24, data bytes, 3, rate, 1), big-endian samples.
std::string sunFileBytes(const std::vector<int16_t>& samples, unsigned rate = 16000);

// Any of the three; order is ignored for Sun files (always big-endian).
std::string audioFileBytes(AudioFormat format, const std::vector<int16_t>& samples,
                           unsigned rate = 16000, ByteOrder order = ByteOrder::Big);
// Writes audioFileBytes(...) to path (throws std::runtime_error when it cannot).
void writeAudioFile(const std::string& path, AudioFormat format, const std::vector<int16_t>& samples,
                    unsigned rate = 16000, ByteOrder order = ByteOrder::Big);
// Device name of the window buffer's reader for format: "FileILS", "FileNIST", "AudioFile".
const char* audioDeviceName(AudioFormat format);

// A sample container as the tests write signals in it.
struct AudioContainer {
  const char* What;
  AudioFormat Format;
  ByteOrder Order;
  const char* Ending;  // a signal name's ending, from its last '.'
};
// SPHERE as the generators write it, Sun audio, and ILS little-endian as hdrfix
// writes it, in this order.
const std::vector<AudioContainer>& audioContainers();

// Only the samples, each in the given byte order (2 bytes per sample).
std::string sampleBytes(const std::vector<int16_t>& samples, ByteOrder order);

// n deterministic test samples: a few sines plus seeded noise, within +-20000.
std::vector<int16_t> makeTestSignal(size_t n, uint32_t seed = 1);

}  // namespace vadtest

#endif  // AUDIOFILES_H
