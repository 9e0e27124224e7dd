// framer.cpp: the window buffer: a ring of blocks filled one request at a time,
// read one window per call.
#include "framer.h"

#include <cstring>
#include <new>

#include "dbg_mess.h"
#include "vec_kernels.h"
#if VK_SSE2
#include <emmintrin.h>
#endif

static const char* const kModule = "framer";

namespace {

// Deliberately one memory for the whole process, shared by every window buffer
// and never reset: the first sample of a request is filtered with the last sample
// of whichever buffer refilled before it.
float x_1 = 0.0f;

const unsigned int kMaxSampleShift = 15;  // a wider shift of a 16-bit value is undefined

}  // namespace

using vk::v4sf;
using vk::v4si;
using vk::v8hi;

// Sum and largest magnitude of n samples, the magnitude raised into *maxAbs.
static void sampleStats(const short* x, unsigned long n, long long* sum, int* maxAbs) {
  long long total = 0;
  int hi = 0, lo = 0;
  unsigned long i = 0;
#if VK_SSE2
  if (vk::unit() >= vecunit::kFour) {
    // Eight 16-bit lanes; pairs are summed into 32-bit lanes, flushed into 64
    // bits before any can overflow.
    __m128i vhi = _mm_setzero_si128(), vlo = vhi;
    const __m128i ones = _mm_set1_epi16(1);
    while (i + 8 <= n) {
      __m128i acc = _mm_setzero_si128();
      const unsigned long stop = n - i > 65536 ? i + 65536 : n;
      for (; i + 8 <= stop; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(w, ones));
        vhi = _mm_max_epi16(vhi, w);
        vlo = _mm_min_epi16(vlo, w);
      }
      int lanes[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
      total += (long long)lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    short h[8], l[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), vhi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l), vlo);
    for (int k = 0; k < 8; ++k) {
      if (h[k] > hi) hi = h[k];
      if (l[k] < lo) lo = l[k];
    }
  }
#endif
  for (; i < n; ++i) {
    total += x[i];
    if (x[i] > hi) hi = x[i];
    if (x[i] < lo) lo = x[i];
  }
  *sum = total;
  const int mx = hi > -lo ? hi : -lo;
  if (mx > *maxAbs) *maxAbs = mx;
}

void blockStats(const short* x, unsigned long n, unsigned long head, long long* sum, long long* headSum,
                int* maxAbs) {
  if (head > n) head = n;
  long long rest = 0;
  *maxAbs = 0;
  sampleStats(x, head, headSum, maxAbs);
  sampleStats(x + head, n - head, &rest, maxAbs);
  *sum = *headSum + rest;
}

void subtractMean(const float* src, size_t n, float mean, float* dest) {
  size_t i = 0;
  if (vk::unit() >= vecunit::kFour) {
    const v4sf m = vk::splat4(mean);
    for (; i + 4 <= n; i += 4) vk::store(dest + i, vk::load4(src + i) - m);
  }
  for (; i < n; ++i) dest[i] = src[i] - mean;
}

void shiftSamples(short* buf, unsigned long n, unsigned int shift) {
  if (shift == 0) return;
  unsigned long i = 0;
  if (vk::unit() >= vecunit::kFour)
    for (; i + 8 <= n; i += 8) {
      v8hi x;
      vk::load(x, buf + i);
      x >>= short(shift);
      vk::store(buf + i, x);
    }
  for (; i < n; ++i) buf[i] = (short)(buf[i] >> shift);
}

void preemphasize(const short* x, unsigned long n, float factor, float* mem, float* dest) {
  const int unit = vk::unit();
  if (PreemphasisOn(factor)) {
    if (n == 0) return;
    // The previous value is the unfiltered sample, so every output stands alone.
    dest[0] = (float)x[0] - factor * *mem;
    unsigned long i = 1;
    if (unit >= vecunit::kFour) {
      const v4sf fv = vk::splat4(factor);
      for (; i + 4 <= n; i += 4) {
        const v4si w = {x[i], x[i + 1], x[i + 2], x[i + 3]};
        const v4si w1 = {x[i - 1], x[i], x[i + 1], x[i + 2]};
        vk::store(dest + i, __builtin_convertvector(w, v4sf) - fv * __builtin_convertvector(w1, v4sf));
      }
    }
    for (; i < n; ++i) dest[i] = (float)x[i] - factor * (float)x[i - 1];
    *mem = (float)x[n - 1];
  } else {
    unsigned long i = 0;
    if (unit >= vecunit::kFour)
      for (; i + 4 <= n; i += 4) {
        const v4si w = {x[i], x[i + 1], x[i + 2], x[i + 3]};
        vk::store(dest + i, __builtin_convertvector(w, v4sf));
      }
    for (; i < n; ++i) dest[i] = (float)x[i];
  }
}

const SSigDevice* FindSigDevice(const SFramerGeneration& gen, const char* name) {
  const char* dev = name ? name : "";
  for (int i = 0; i < gen.DeviceAnz; ++i)
    if (std::strcmp(gen.Devices[i].Name, dev) == 0) return &gen.Devices[i];
  return nullptr;
}

unsigned FramerWindowBlocks(unsigned BufLen, unsigned WinLen) {
  const unsigned blocks = BufLen ? (unsigned int)(((unsigned long long)WinLen + BufLen - 1) / BufLen) : 1;
  return blocks == 0 ? 1 : blocks;
}

unsigned FramerRingBlocks(unsigned windowBlocks, unsigned bpr) {
  return (windowBlocks + bpr - 1 + bpr - 1) / bpr * bpr;
}

long FramerWindowsFrom(long requests, unsigned BufLen, unsigned WinLen, unsigned bpr) {
  const long have = requests * long(bpr);
  const unsigned blocks = FramerWindowBlocks(BufLen, WinLen);
  return have < long(FramerRingBlocks(blocks, bpr)) ? 0 : have - long(blocks) + 1;
}

CFramerBuffer::CFramerBuffer(unsigned BufLen_, unsigned WinLen_, const char* device, int SampleShift_,
                             float Preemphase_, const SFramerGeneration& gen)
    : BufLen(BufLen_),
      WinLen(WinLen_),
      MinBufFill(0),
      SampleShift(SampleShift_ <= 0 ? 0u : SampleShift_ > int(kMaxSampleShift) ? kMaxSampleShift
                                                                                : unsigned(SampleShift_)),
      Preemphase(Preemphase_),
      BufAnz(0),
      BufFill(0),
      WinNum(0),
      BasePtr(nullptr),
      EndPtr(nullptr),
      WPtr(nullptr),
      RPtr(nullptr),
      SampleBuf(nullptr),
      SigInputPtr(nullptr),
      Gen(gen),
      BlockStat(nullptr),
      RawBuf(nullptr),
      Waiting(nullptr),
      WholeBlocks(BufLen_ ? WinLen_ / BufLen_ : 0),
      HeadLen(BufLen_ ? WinLen_ % BufLen_ : 0) {
  const SSigDevice* found = FindSigDevice(Gen, device);
  if (!found) DbgFatal(kModule, Gen.NrUnknownDevice, "'CFramerBuffer' unknown audio device:", device ? device : "");
  SigInputPtr = found->Create(BufLen);
  if (!SigInputPtr) DbgFatal(kModule, Gen.NrNoMemReader, "'CFramerBuffer' out of memory");

  const unsigned int bpr = (unsigned int)SigInputPtr->getBlocksPerRequest();
  MinBufFill = FramerWindowBlocks(BufLen, WinLen);
  BufAnz = FramerRingBlocks(MinBufFill, bpr);
  BasePtr = DbgNewArray<float>((size_t)BufAnz * BufLen, kModule, Gen.NrNoMemRing, "'CFramerBuffer' out of memory");
  EndPtr = BasePtr + (size_t)BufAnz * BufLen;
  WPtr = RPtr = BasePtr;
  SampleBuf = DbgNewArray<short>((size_t)bpr * BufLen, kModule, Gen.NrNoMemRequest, "'CFramerBuffer' out of memory");
  BlockStat = DbgNewArray<SBlockStat>(BufAnz, kModule, Gen.NrNoMemRing, "'CFramerBuffer' out of memory");
  if (!sharesFilterMemory() && BufLen > 0) {
    RawBuf = DbgNewArray<short>((size_t)BufAnz * BufLen, kModule, Gen.NrNoMemRing, "'CFramerBuffer' out of memory");
    Waiting = DbgNewArray<unsigned char>(BufAnz, kModule, Gen.NrNoMemRing, "'CFramerBuffer' out of memory");
    std::memset(Waiting, 0, BufAnz);
  }
}

CFramerBuffer::~CFramerBuffer() {
  delete SigInputPtr;
  delete[] BasePtr;
  delete[] SampleBuf;
  delete[] BlockStat;
  delete[] RawBuf;
  delete[] Waiting;
}

float CFramerBuffer::getPreemphMemory() { return x_1; }

unsigned int CFramerBuffer::getFrqSamp() const { return SigInputPtr->getFrqSamp(); }

unsigned long CFramerBuffer::getSampleAnz() const { return SigInputPtr->getSampleAnz(); }

int CFramerBuffer::fillBuf(float* dest) {
  const size_t at = (size_t)(dest - BasePtr);
  // A request never wraps (the ring holds whole requests), and the blocks at
  // dest belong to no pending window, so a short read may land there too.
  short* raw = RawBuf ? RawBuf + at : SampleBuf;
  // A short final request is dropped unconverted and leaves x_1 as it was.
  if (SigInputPtr->sigReadBlock(raw) != 0) return -1;
  const unsigned long n = (unsigned long)SigInputPtr->getBlocksPerRequest() * BufLen;
  shiftSamples(raw, n, SampleShift);
  if (RawBuf) {
    std::memset(Waiting + at / BufLen, 1, n / BufLen);
    return 0;
  }
  preemphasize(raw, n, Preemphase, &x_1, dest);
  return 0;
}

void CFramerBuffer::convertBlocks() {
  size_t b = (size_t)(RPtr - BasePtr) / BufLen;
  for (unsigned int i = 0; i < MinBufFill; ++i, b = b + 1 == BufAnz ? 0 : b + 1) {
    if (!Waiting[b]) continue;
    // Without the filter the conversion is sample by sample and never touches
    // x_1, so converting block by block, late or never, changes no value.
    const short* x = RawBuf + b * BufLen;
    preemphasize(x, BufLen, Preemphase, &x_1, BasePtr + b * BufLen);
    SBlockStat& st = BlockStat[b];
    blockStats(x, BufLen, HeadLen, &st.Sum, &st.HeadSum, &st.MaxAbs);
    Waiting[b] = 0;
  }
}

bool CFramerBuffer::blockWindowSum(float* sum) const {
  // The window of the block at RPtr covers WholeBlocks blocks and the head of one more.
  size_t b = (size_t)(RPtr - BasePtr) / BufLen;
  long long total = 0;
  int mx = 0;
  for (unsigned int i = 0; i < WholeBlocks; ++i, b = b + 1 == BufAnz ? 0 : b + 1) {
    total += BlockStat[b].Sum;
    if (BlockStat[b].MaxAbs > mx) mx = BlockStat[b].MaxAbs;
  }
  if (HeadLen > 0) {
    total += BlockStat[b].HeadSum;
    if (BlockStat[b].MaxAbs > mx) mx = BlockStat[b].MaxAbs;
  }
  // Whole numbers of at most mx in magnitude: no partial sum of the plain loop
  // exceeds WinLen * mx, so with that at most 2^24 every one is exact and the
  // float sum is the integer sum.
  if ((double)mx * (double)WinLen > 16777216.0) return false;
  *sum = (float)total;
  return true;
}

void CFramerBuffer::advanceWPtr() {
  WPtr += (size_t)SigInputPtr->getBlocksPerRequest() * BufLen;
  if (WPtr >= EndPtr) WPtr = BasePtr;
}

int CFramerBuffer::startBuf(const char* name, int offset) {
  if (SigInputPtr->startRead(name, Gen.PassOffset ? offset : 0) != 0) return -1;
  WPtr = RPtr = BasePtr;
  BufFill = 0;
  const unsigned int bpr = (unsigned int)SigInputPtr->getBlocksPerRequest();
  while (BufFill < BufAnz) {
    if (fillBuf(WPtr) != 0) {
      DbgError(kModule, Gen.NrFirstWin, "'CFramerBuffer' can't get first signal-window from:", name ? name : "");
      return -1;
    }
    advanceWPtr();
    BufFill += bpr;
  }
  WinNum = 0;
  return 0;
}

int CFramerBuffer::getWin(float* win) {
  if (BufFill < MinBufFill) {
    if (fillBuf(WPtr) != 0) return -1;
    advanceWPtr();
    BufFill += (unsigned int)SigInputPtr->getBlocksPerRequest();
    if (BufFill > BufAnz) DbgFatal(kModule, Gen.NrOverflow, "'CFramerBuffer' getWin buffer overflow");
  }
  if (win != nullptr) {
    if (RawBuf) convertBlocks();
    const size_t tillEnd = (size_t)(EndPtr - RPtr);
    const size_t first = tillEnd < WinLen ? tillEnd : WinLen;
    float sum;
    if (sharesFilterMemory() || BufLen == 0 || !blockWindowSum(&sum)) {
      sum = 0.0f;
      for (size_t i = 0; i < first; ++i) sum += RPtr[i];
      for (size_t i = 0; i < WinLen - first; ++i) sum += BasePtr[i];
    }
    const float mean = sum / (float)WinLen;
    subtractMean(RPtr, first, mean, win);
    subtractMean(BasePtr, WinLen - first, mean, win + first);
  }
  RPtr += BufLen;
  if (RPtr >= EndPtr) RPtr = BasePtr;
  --BufFill;
  ++WinNum;
  return 0;
}

void CFramerBuffer::stopBuf() { SigInputPtr->stopRead(CSigInput::Stop); }

void CFramerBuffer::clearBuf() {
  SigInputPtr->stopRead(CSigInput::Clear);
  WinNum = 0;
  BufFill = 0;
  WPtr = RPtr = BasePtr;
}
