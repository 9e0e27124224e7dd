// framer.h: the window buffer. CFramerBuffer turns the samples of one audio file
// into overlapping analysis windows: window k is the WinLen samples from sample
// k x BufLen on (counted from the first sample after the header and the start
// skew), with its mean removed.
//
// On the way into the ring each sample is shifted right by SampleShift bits and,
// when switched on, pre-emphasised: y = x - Preemphase * x_1, x_1 being the
// previous sample. x_1 is one value for the whole process, shared by every
// window buffer (see getPreemphMemory).
//
// The reader is made from a device name through a device table; a library
// generation brings its own table (the live generation adds "recpump") and its
// own message numbers in an SFramerGeneration, without changes here.
#ifndef FRAMER_H
#define FRAMER_H

#include <cstddef>

#include "siginput.h"

// Pre-emphasis factors up to this switch the filter off.
constexpr float kPreemphasisOff = 1e-32f;
// True when factor switches the filter on.
inline bool PreemphasisOn(float factor) { return factor > kPreemphasisOff; }

// One device name and the maker of its reader (block size in samples; null when
// memory runs out).
struct SSigDevice {
  const char* Name;
  CSigInput* (*Create)(unsigned blockSize);
};

// What differs between library generations of the window buffer.
struct SFramerGeneration {
  const SSigDevice* Devices;  // device table, DeviceAnz entries
  int DeviceAnz;
  bool PassOffset;  // false: the reader is started by name only (offset 0)
  // Message numbers: unknown device, no memory for the reader / ring / request
  // buffer, first windows missing, ring overflow.
  int NrUnknownDevice, NrNoMemReader, NrNoMemRing, NrNoMemRequest, NrFirstWin, NrOverflow;
};

// The current generation: "FileILS", "FileNIST", "AudioFile" (generations.cpp).
extern const SFramerGeneration& kFramerCurrent;

// The entry of gen's device table named name (null counts as ""); null when
// no entry is.
const SSigDevice* FindSigDevice(const SFramerGeneration& gen, const char* name);

// Blocks of BufLen samples that a window of WinLen samples spans, at least one
// (so that even an empty window ends with the data).
unsigned FramerWindowBlocks(unsigned BufLen, unsigned WinLen);
// Ring size in blocks of a buffer whose windows span windowBlocks blocks,
// filled bpr blocks per request: a window's blocks and one request more less
// a block, in whole requests, so that a refill never overwrites a block that a
// pending window still needs.
unsigned FramerRingBlocks(unsigned windowBlocks, unsigned bpr);
// Windows a buffer (BufLen, WinLen as for CFramerBuffer) gives from a signal
// of requests whole requests of bpr blocks: the blocks read less the window's
// blocks plus one; 0 when they fill no ring (the start fails).
long FramerWindowsFrom(long requests, unsigned BufLen, unsigned WinLen, unsigned bpr = kSigBlocksPerRequest);

class CFramerBuffer {
 public:
  // BufLen: block length = hop in samples (> 0); WinLen: window length in samples
  // (> 0). device names the reader in gen's device table; an unknown name is
  // FATAL (exit status 1), as is running out of memory. SampleShift <= 0 means no
  // shift, above 15 counts as 15. Preemphase up to 1e-32 switches the filter off.
  // The buffer is not started.
  CFramerBuffer(unsigned BufLen, unsigned WinLen, const char* device, int SampleShift,
                float Preemphase, const SFramerGeneration& gen = kFramerCurrent);
  // Destroys the reader (closing its file) and frees the ring.
  ~CFramerBuffer();
  CFramerBuffer(const CFramerBuffer&) = delete;
  CFramerBuffer& operator=(const CFramerBuffer&) = delete;

  // Starts the reader on file name at offset bytes past the first sample and fills
  // the ring. 0; -1 when the reader fails (it reports) or the file holds fewer
  // samples than the ring (reported; the reader stays open). WinNum becomes 0.
  int startBuf(const char* name, int offset = 0);
  // Writes the next window of WinLen samples, mean removed, into win (the
  // caller's, room for WinLen floats). 0, or -1 at the end of the data (the
  // samples after the last whole request are never used) and before a start.
  // A null win steps past the window unread: the ring, the pre-emphasis memory
  // and WinNum move on as if it had been written.
  int getWin(float* win);
  // Stops the reader; warns when it is already closed. The windows the ring still
  // holds are delivered until the next refill fails.
  void stopBuf();
  // Closes the reader silently and empties the ring; startBuf may follow on
  // another file.
  void clearBuf();

  unsigned int getFrqSamp() const;      // Hz of the open file; 0 while closed
  unsigned long getSampleAnz() const;   // samples read since the start
  unsigned int getWindowAnz() const { return WinNum; }  // windows delivered since the start
  unsigned int getBufLen() const { return BufLen; }
  unsigned int getWinLen() const { return WinLen; }
  unsigned int getBufAnz() const { return BufAnz; }  // ring size in blocks

  // The process-wide pre-emphasis memory x_1 (last filtered sample of the last
  // refill of any buffer); 0.0 at program start, never reset.
  static float getPreemphMemory();
  // True when the filter is on: then this buffer shares that memory with every
  // other one, and reads of several buffers must keep one fixed order.
  bool sharesFilterMemory() const { return PreemphasisOn(Preemphase); }

 private:
  // Reads one request into the ring at dest (shift, pre-emphasis); 0 or -1.
  // Without pre-emphasis the samples wait, shifted, in the sample ring until a
  // window needs them (convertBlocks), so windows stepped past cost no conversion.
  int fillBuf(float* dest);
  // Without pre-emphasis: converts the blocks of the window at RPtr that still
  // wait in the sample ring, and takes their block sums.
  void convertBlocks();
  // Moves WPtr on by one request, wrapping at EndPtr.
  void advanceWPtr();
  // Without pre-emphasis: the float sum of the window at RPtr from the block
  // sums, when it is exact (true); false when the plain loop must add it.
  bool blockWindowSum(float* sum) const;

  const unsigned int BufLen;
  const unsigned int WinLen;
  unsigned int MinBufFill;  // blocks a window may need
  unsigned int SampleShift;
  float Preemphase;
  unsigned int BufAnz;      // ring size in blocks
  unsigned int BufFill;     // blocks not yet consumed
  unsigned int WinNum;
  float* BasePtr;
  float* EndPtr;
  float* WPtr;              // next block to fill
  float* RPtr;              // start of the next window
  short* SampleBuf;         // one request as read
  CSigInput* SigInputPtr;   // owned
  const SFramerGeneration Gen;  // its device table is static
  // Per ring block, without pre-emphasis: sum, sum of the first HeadLen samples
  // and largest magnitude of its samples after the shift.
  struct SBlockStat {
    long long Sum, HeadSum;
    int MaxAbs;
  };
  SBlockStat* BlockStat;     // BufAnz entries
  // Without pre-emphasis: the ring's samples as read (after the shift), and per
  // block whether they still wait to be converted into the ring.
  short* RawBuf;             // BufAnz * BufLen samples, else null
  unsigned char* Waiting;    // BufAnz entries, else null
  const unsigned int WholeBlocks;  // WinLen / BufLen
  const unsigned int HeadLen;      // WinLen % BufLen
};

// Pure steps of a refill, in place over n samples.
// Arithmetic right shift of every sample by shift bits (0: none).
void shiftSamples(short* buf, unsigned long n, unsigned int shift);
// dest[i] = x[i] - factor * previous, previous starting at *mem; *mem ends as the
// last x. With factor <= kPreemphasisOff dest[i] = x[i] and *mem is left alone.
void preemphasize(const short* x, unsigned long n, float factor, float* mem, float* dest);
// Of n samples: *sum of all, *headSum of the first min(head, n), *maxAbs the
// largest magnitude (0 for none). The window sums of a buffer without
// pre-emphasis are put together from these per block.
void blockStats(const short* x, unsigned long n, unsigned long head, long long* sum, long long* headSum,
                int* maxAbs);
// dest[i] = src[i] - mean (float) for the n samples of a window taken from the ring.
void subtractMean(const float* src, size_t n, float mean, float* dest);

#endif  // FRAMER_H
