// siginput.h: sample readers. Each reader opens one audio file at a byte offset,
// checks its header and hands out 16-bit samples in fixed requests of
// BlocksPerRequest x BlockSize samples (host order, whatever the file's order).
//
// Units: block and request sizes in samples, start offsets in bytes (the start
// skew that the channel alignment asks for), sampling rates in Hz.
// Every operation returns 0 on success and -1 on failure; a failed start prints
// its report on standard error and leaves the reader closed.
//
// New sample sources (the live recorder input) derive from CSigInput and are
// made known to the window buffer through its device table (framer.h), so the
// readers here never change for them.
#ifndef SIGINPUT_H
#define SIGINPUT_H

#include <cstdint>

#include "ilshead.h"

namespace siginput {

// n samples from raw bytes of the given byte order into host order. raw may
// alias out: sample i is read from bytes 2i, 2i+1 before it is stored there.
void decodeSamples(const unsigned char* raw, short* out, unsigned long n, bool littleEndian);

}  // namespace siginput

// Blocks per request of every reader of the library.
constexpr int kSigBlocksPerRequest = 2;

// Abstract base of every sample reader.
class CSigInput {
 public:
  enum EStopMode { Stop = 0, Clear = 1 };  // Stop warns on a closed reader, Clear is silent

  // blockSize: samples per block; blocksPerRequest: blocks per sigReadBlock call.
  // The reader is closed: FileDes -1, FrqSample 0, SampleAnz 0.
  CSigInput(unsigned long blockSize, int blocksPerRequest);
  virtual ~CSigInput();
  CSigInput(const CSigInput&) = delete;
  CSigInput& operator=(const CSigInput&) = delete;

  // Opens name (null counts as ""), checks the header and positions at the first
  // sample plus offset bytes; a reader still open is closed first, silently.
  // Sets FrqSample from the header and SampleAnz to 0. 0, or -1 with a report.
  // Sources without a file (the recorder) ignore name and offset.
  virtual int startRead(const char* name, int offset) = 0;
  // Closes the source: FileDes -1, FrqSample 0; 0. On a closed reader Stop warns
  // and returns -1, Clear returns 0 silently.
  virtual int stopRead(EStopMode mode) = 0;
  // Reads one request into buf (room for BlocksPerRequest x BlockSize samples).
  // 0 when the whole request arrived; -1 otherwise (end of data, closed reader,
  // read error). A short final request leaves its samples in buf but still gives -1.
  // SampleAnz grows by the whole samples received.
  virtual int sigReadBlock(short* buf) = 0;

  unsigned long getSampleAnz() const { return SampleAnz; }  // samples read since the last start
  int getBlocksPerRequest() const { return BlocksPerRequest; }
  unsigned int getFrqSamp() const { return FrqSample; }  // Hz; 0 while closed
  unsigned long getBlockSize() const { return BlockSize; }  // samples

 protected:
  // Opens name read-only, up to three attempts in a row; "" means standard input
  // when stdinAllowed. Returns the descriptor or -1 (errno from the last attempt).
  static int openRead(const char* name, bool stdinAllowed);
  // One request from FileDes into buf, samples decoded in place from the given
  // byte order. Loops over short reads (pipes); the sigReadBlock contract.
  int readRequest(short* buf, bool littleEndian);
  // Encodes one request big-endian and writes it to fd: 0, or -1 on a short write.
  int writeRequest(int fd, const short* buf) const;
  // Moves FileDes to byte pos from the file start (whence SEEK_SET) or by pos from
  // where it stands (SEEK_CUR); 0 when it then stands exactly at expect, which must
  // not lie past the end of a regular file. -1 otherwise (errno set).
  int seekChecked(long long pos, int whence, long long expect);
  // Closes FileDes when open: FileDes -1, FrqSample 0; drops what the chunk buffer holds.
  void closeFile();
  // Bytes in one request.
  unsigned long requestBytes() const { return (unsigned long)BlocksPerRequest * BlockSize * 2; }

  const int BlocksPerRequest;
  const unsigned long BlockSize;
  int FileDes;             // -1 closed, 0 standard input
  unsigned int FrqSample;  // Hz from the header; 0 closed
  unsigned long SampleAnz;

 private:
  // Requests from a regular file are cut from large reads: one system call per
  // chunk instead of one per request, the same bytes in the same order. Other
  // sources (pipes, terminals) are read request by request.
  enum EChunkMode { ChunkUnknown, ChunkOn, ChunkOff };
  // Reads until at least want bytes are buffered or the data end; false on a read error.
  bool fillChunk(unsigned long want);
  EChunkMode ChunkMode;
  int ChunkFd;                // FileDes the mode was decided for
  unsigned char* Chunk;       // owned; allocated with the first chunked read
  unsigned long ChunkCap;     // bytes
  unsigned long ChunkPos;     // first byte not yet handed out
  unsigned long ChunkEnd;     // one past the last byte read
};

// ILS reader: 512-byte header in either byte order (ilshead.h).
class CSigInputFileILS : public CSigInput {
 public:
  explicit CSigInputFileILS(unsigned blockSize);  // 2 blocks per request; header zeroed
  ~CSigInputFileILS() override;
  // "" reads standard input (works from a pipe when version != 2 and offset 0).
  // With version 2 the samples begin at anz_header x 512 + offset, otherwise at
  // 512 + offset; a position outside the file fails. A negative isf is refused
  // (ERROR 149, the rate as written).
  int startRead(const char* name, int offset) override;
  int stopRead(EStopMode mode) override;
  int sigReadBlock(short* buf) override;  // samples of a little-endian file are converted
  // Opens name for writing (created when missing, not truncated) and writes the
  // held header big-endian with version 0 (the held version is kept). Returns the
  // descriptor; a negative value when the open fails; -1 after a short write.
  int writeHeader(const char* name);
  // Writes one request of samples big-endian to fd: 0, or -1 on a short write.
  int writeBlock(int fd, short* buf);

  const SHeaderILS& getHeader() const { return Header; }
  int getByteSwap() const { return ByteSwap; }  // 1: the file is little-endian

 private:
  SHeaderILS Header;  // as read, numbers decoded
  int ByteSwap;
};

// NIST SPHERE reader: text header; samples 16-bit big-endian, or little-endian
// when "sample_byte_format" is "01". Only 16-bit linear mono files are read: a
// header that names a format key with another value is refused; a key left out
// counts as the wanted value. A header line (of any length) gives a key its
// value when the key is the line's first word ("key type value"; the value is
// the word after the key when the type word is left out); a key named
// elsewhere in a line is not read. Each start reads its header afresh.
class CSigInputFileNIST : public CSigInput {
 public:
  explicit CSigInputFileNIST(unsigned blockSize);  // 2 blocks per request
  ~CSigInputFileNIST() override;
  // name must be a file (no standard input). Samples begin at HeaderSize + offset,
  // which must lie within the file and after the header text. A number is a
  // whole word (a sign and digits: "2x", "1.5", "0x100" are none). A parsed
  // header is refused, in this order, for a key given twice with different
  // values (ERROR 375, naming both), a "sample_coding" other than "pcm" (ERROR
  // 371), a "sample_n_bytes" other than the number 2 (ERROR 372), a
  // "channel_count" other than the number 1 (ERROR 373), a
  // "sample_byte_format" other than "01" or "10" (ERROR 376), or a
  // "sample_count", "sample_rate" or "sample_sig_bits" that is no number (ERROR
  // 377) or is negative or beyond an int (ERROR 374); each line names the key,
  // the value as written, the one wanted and the file.
  int startRead(const char* name, int offset) override;
  int stopRead(EStopMode mode) override;
  int sigReadBlock(short* buf) override;
  // Opens name for writing (created when missing, not truncated); writes nothing.
  // Returns the descriptor, or a negative value when the open fails.
  int writeHeader(const char* name);
  // Writes one request of samples big-endian to fd: 0, or -1 on a short write.
  int writeBlock(int fd, short* buf);

  // Values parsed at the last start (0 / "" when the header lacks the key).
  int getHeaderSize() const { return HeaderSize; }  // bytes before the first sample
  int getSampleNBytes() const { return SampleNBytes; }
  int getChannelCount() const { return ChannelCount; }
  int getSampleCount() const { return SampleCount; }
  int getSampleSigBits() const { return SampleSigBits; }
  const char* getSampleCoding() const { return SampleCoding; }
  const char* getSampleByteFormat() const { return SampleByteFormat; }
  int getSampleRate() const { return SampleRate; }

  // Longest text value kept; longer values are cut.
  static const int kMaxTextLen = 63;
  // The one sample format read: 16-bit linear PCM, one channel.
  static constexpr const char* kWantedCoding = "pcm";
  static const int kWantedNBytes = 2;
  static const int kWantedChannels = 1;
  // "sample_byte_format" of the two byte orders of 16-bit samples.
  static constexpr const char* kLittleEndianFormat = "01";
  static constexpr const char* kBigEndianFormat = "10";

 private:
  struct SHeaderKeys;  // one header's key values as written (siginput_nist.cpp)
  // Parses the header of the open text stream of file name into the members;
  // 0, or -1 after the report. *textEnd: bytes consumed up to and including the
  // "end_head" line.
  int readHeader(void* stream, const char* name, long* textEnd);
  // The members from keys, checked as startRead says; 0, or -1 after the report
  // naming the first key refused and the file name.
  int takeKeys(const SHeaderKeys& keys, const char* name);

  int HeaderSize;
  int SampleNBytes;
  int ChannelCount;
  int SampleCount;
  int SampleSigBits;
  char SampleCoding[kMaxTextLen + 1];
  char SampleByteFormat[kMaxTextLen + 1];
  int SampleRate;
};

// Sun audio file header: six unsigned big-endian 32-bit numbers.
struct SAudioFileHdr {
  uint32_t magic;        // 0x2E736E64 ".snd"
  uint32_t hdr_size;     // bytes before the first sample
  uint32_t data_size;    // 0xFFFFFFFF: unknown; not checked
  uint32_t encoding;     // 3: 16-bit linear
  uint32_t sample_rate;  // Hz
  uint32_t channels;     // must be 1
};
const uint32_t kAudioFileMagic = 0x2E736E64;
const int kAudioFileHdrSize = 24;

// Sun audio reader: 16-bit linear mono, big-endian.
class CSigInputAudioFile : public CSigInput {
 public:
  // 2 blocks per request; header preset to .snd, 24, unknown size, 3, 16000, 1.
  explicit CSigInputAudioFile(unsigned blockSize);
  ~CSigInputAudioFile() override;
  // "" reads standard input, but the reader always positions, so a pipe fails.
  // Samples begin at hdr_size + offset, which must lie within the file. A file
  // that ends within the 24 header bytes is reported with the bytes it holds.
  int startRead(const char* name, int offset) override;
  int stopRead(EStopMode mode) override;
  int sigReadBlock(short* buf) override;
  // Null or "" writes to standard output (1), else opens name for writing
  // (created when missing, not truncated); writes the 24 header bytes with
  // hdr_size 24. Returns the descriptor; negative when the open fails; -1 after
  // a short write (file closed).
  int writeHeader(const char* name);
  // Writes one request of samples big-endian to fd: 0, or -1 on a short write.
  int writeBlock(int fd, short* buf);

  const SAudioFileHdr& getHeader() const { return Header; }

 private:
  SAudioFileHdr Header;
};

// Makers for the window buffer's device table: a new reader with the given
// block size, or null when memory runs out. The caller owns the reader.
CSigInput* newSigInputFileILS(unsigned blockSize);
CSigInput* newSigInputFileNIST(unsigned blockSize);
CSigInput* newSigInputAudioFile(unsigned blockSize);

#endif  // SIGINPUT_H
