// framer.cpp: the window buffer: a ring of blocks filled one request at a time,
// read one window per call.
#include "framer.h"

#include <cstring>
#include <new>

#include "dbg_mess.h"

static const char* const kModule = "framer";

namespace {

const SSigDevice kDevicesCurrent[] = {
    {"FileILS", newSigInputFileILS},
    {"FileNIST", newSigInputFileNIST},
    {"AudioFile", newSigInputAudioFile},
};

// Deliberately one memory for the whole process, shared by every window buffer
// and never reset: the first sample of a request is filtered with the last sample
// of whichever buffer refilled before it.
float x_1 = 0.0f;

const float kPreemphOff = 1e-32f;  // factors up to this switch the filter off
const unsigned int kMaxSampleShift = 15;  // a wider shift of a 16-bit value is undefined

}  // namespace

const SFramerGeneration kFramerCurrent = {
    kDevicesCurrent, int(sizeof kDevicesCurrent / sizeof kDevicesCurrent[0]), true,
    // unknown device, memory for reader / ring / request, first windows, overflow
    73, 75, 83, 92, 160, 207,
};

void shiftSamples(short* buf, unsigned long n, unsigned int shift) {
  if (shift == 0) return;
  for (unsigned long i = 0; i < n; ++i) buf[i] = (short)(buf[i] >> shift);
}

void preemphasize(const short* x, unsigned long n, float factor, float* mem, float* dest) {
  if (factor > kPreemphOff) {
    float prev = *mem;
    for (unsigned long i = 0; i < n; ++i) {
      float v = (float)x[i];
      dest[i] = v - factor * prev;
      prev = v;
    }
    *mem = prev;
  } else {
    for (unsigned long i = 0; i < n; ++i) dest[i] = (float)x[i];
  }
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
      Gen(gen) {
  const char* dev = device ? device : "";
  const SSigDevice* found = nullptr;
  for (int i = 0; i < Gen.DeviceAnz && !found; ++i)
    if (std::strcmp(Gen.Devices[i].Name, dev) == 0) found = &Gen.Devices[i];
  if (!found) DbgFatal(kModule, Gen.NrUnknownDevice, "'CFramerBuffer' unknown audio device:", dev);
  SigInputPtr = found->Create(BufLen);
  if (!SigInputPtr) DbgFatal(kModule, Gen.NrNoMemReader, "'CFramerBuffer' out of memory");

  const unsigned int bpr = (unsigned int)SigInputPtr->getBlocksPerRequest();
  // At least one block, so that even an empty window ends with the data.
  MinBufFill = BufLen ? (unsigned int)(((unsigned long long)WinLen + BufLen - 1) / BufLen) : 1;
  if (MinBufFill == 0) MinBufFill = 1;
  // Room for a window's blocks plus one request minus a block, in whole requests,
  // so a refill never overwrites a block that a pending window still needs.
  BufAnz = (MinBufFill + bpr - 1 + bpr - 1) / bpr * bpr;
  BasePtr = DbgNewArray<float>((size_t)BufAnz * BufLen, kModule, Gen.NrNoMemRing, "'CFramerBuffer' out of memory");
  EndPtr = BasePtr + (size_t)BufAnz * BufLen;
  WPtr = RPtr = BasePtr;
  SampleBuf = DbgNewArray<short>((size_t)bpr * BufLen, kModule, Gen.NrNoMemRequest, "'CFramerBuffer' out of memory");
}

CFramerBuffer::~CFramerBuffer() {
  delete SigInputPtr;
  delete[] BasePtr;
  delete[] SampleBuf;
}

float CFramerBuffer::getPreemphMemory() { return x_1; }

unsigned int CFramerBuffer::getFrqSamp() const { return SigInputPtr->getFrqSamp(); }

unsigned long CFramerBuffer::getSampleAnz() const { return SigInputPtr->getSampleAnz(); }

int CFramerBuffer::fillBuf(float* dest) {
  // A short final request is dropped unconverted and leaves x_1 as it was.
  if (SigInputPtr->sigReadBlock(SampleBuf) != 0) return -1;
  const unsigned long n = (unsigned long)SigInputPtr->getBlocksPerRequest() * BufLen;
  shiftSamples(SampleBuf, n, SampleShift);
  preemphasize(SampleBuf, n, Preemphase, &x_1, dest);
  return 0;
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
  const size_t tillEnd = (size_t)(EndPtr - RPtr);
  const size_t first = tillEnd < WinLen ? tillEnd : WinLen;
  std::memcpy(win, RPtr, first * sizeof(float));
  std::memcpy(win + first, BasePtr, (WinLen - first) * sizeof(float));
  float sum = 0.0f;
  for (unsigned int i = 0; i < WinLen; ++i) sum += win[i];
  const float mean = sum / (float)WinLen;
  for (unsigned int i = 0; i < WinLen; ++i) win[i] -= mean;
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
