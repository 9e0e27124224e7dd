// siginput.cpp: what every sample reader shares: opening, one request read and
// decoded in place, one request encoded and written, and the device makers.
#include "siginput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "byteorder.h"
#include "vec_kernels.h"

namespace {

const unsigned long kChunkBytes = 65536;  // bytes per read of a regular file

}  // namespace

namespace siginput {

void decodeSamples(const unsigned char* raw, short* out, unsigned long n, bool littleEndian) {
  unsigned long i = 0;
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Whole 16-bit loads, eight at a time, swapped when the file is big-endian.
  if (vk::unit() >= vecunit::kFour && raw != reinterpret_cast<const unsigned char*>(out)) {
    if (littleEndian) {
      std::memcpy(out, raw, 2 * n);
      return;
    }
    for (; i + 8 <= n; i += 8) {
      vk::v8hu v;
      vk::load(v, raw + 2 * i);
      vk::store(out + i, vk::v8hu((v << 8) | (v >> 8)));
    }
  }
#endif
  for (; i < n; ++i) {
    const unsigned char* p = raw + 2 * i;
    out[i] = (short)(littleEndian ? readLE16(p) : readBE16(p));
  }
}

}  // namespace siginput

CSigInput::CSigInput(unsigned long blockSize, int blocksPerRequest)
    : BlocksPerRequest(blocksPerRequest),
      BlockSize(blockSize),
      FileDes(-1),
      FrqSample(0),
      SampleAnz(0),
      ChunkMode(ChunkUnknown),
      ChunkFd(-1),
      Chunk(nullptr),
      ChunkCap(0),
      ChunkPos(0),
      ChunkEnd(0) {}

CSigInput::~CSigInput() { delete[] Chunk; }

int CSigInput::openRead(const char* name, bool stdinAllowed) {
  if (!name) name = "";
  if (stdinAllowed && name[0] == '\0') return 0;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) fd = ::open(name, O_RDONLY);
  return fd;
}

bool CSigInput::fillChunk(unsigned long want) {
  if (ChunkEnd - ChunkPos >= want) return true;
  // The rest of the last chunk moves to the front (less than one request).
  std::memmove(Chunk, Chunk + ChunkPos, ChunkEnd - ChunkPos);
  ChunkEnd -= ChunkPos;
  ChunkPos = 0;
  while (ChunkEnd < want) {
    ssize_t r = ::read(FileDes, Chunk + ChunkEnd, ChunkCap - ChunkEnd);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    ChunkEnd += (unsigned long)r;
  }
  return true;
}

int CSigInput::readRequest(short* buf, bool littleEndian) {
  if (FileDes < 0) return -1;
  const unsigned long want = requestBytes();
  if (ChunkMode == ChunkUnknown || ChunkFd != FileDes) {
    struct stat st;
    ChunkMode = ::fstat(FileDes, &st) == 0 && S_ISREG(st.st_mode) ? ChunkOn : ChunkOff;
    ChunkFd = FileDes;
    ChunkPos = ChunkEnd = 0;
    if (ChunkMode == ChunkOn && ChunkCap < want) {
      unsigned long cap = want > kChunkBytes ? want : kChunkBytes;
      unsigned char* p = new (std::nothrow) unsigned char[cap];
      if (p) {
        delete[] Chunk;
        Chunk = p;
        ChunkCap = cap;
      } else {
        ChunkMode = ChunkOff;  // no room for a chunk: request by request
      }
    }
  }
  unsigned long got;
  if (ChunkMode == ChunkOn) {
    // A read error loses nothing buffered: the next call tries again.
    if (!fillChunk(want)) return -1;
    got = ChunkEnd - ChunkPos < want ? ChunkEnd - ChunkPos : want;
    if (got == 0) return -1;
    siginput::decodeSamples(Chunk + ChunkPos, buf, got / 2, littleEndian);
    ChunkPos += got;
  } else {
    long r = readFull(FileDes, buf, want);
    if (r <= 0) return -1;
    got = (unsigned long)r;
    siginput::decodeSamples(reinterpret_cast<unsigned char*>(buf), buf, got / 2, littleEndian);
  }
  SampleAnz += got / 2;
  return got == want ? 0 : -1;
}

int CSigInput::writeRequest(int fd, const short* buf) const {
  const unsigned long n = (unsigned long)BlocksPerRequest * BlockSize;
  std::vector<unsigned char> raw(2 * n);
  for (unsigned long i = 0; i < n; ++i) writeBE16(&raw[2 * i], (uint16_t)buf[i]);
  size_t done = 0;
  while (done < raw.size()) {
    ssize_t w = ::write(fd, raw.data() + done, raw.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += size_t(w);
  }
  return 0;
}

int CSigInput::seekChecked(long long pos, int whence, long long expect) {
  if (FileDes < 0) {
    errno = EBADF;
    return -1;
  }
  struct stat st;
  // A corrupt header must not send the reader to a wild offset: refuse positions
  // before the start or past the end of the file.
  if (expect < 0 || (::fstat(FileDes, &st) == 0 && S_ISREG(st.st_mode) && expect > (long long)st.st_size)) {
    errno = EINVAL;
    return -1;
  }
  off_t at = ::lseek(FileDes, (off_t)pos, whence);
  if (at < 0) return -1;
  if ((long long)at != expect) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

void CSigInput::closeFile() {
  if (FileDes >= 0) ::close(FileDes);
  FileDes = -1;
  FrqSample = 0;
  ChunkMode = ChunkUnknown;
  ChunkFd = -1;
  ChunkPos = ChunkEnd = 0;
}

CSigInput* newSigInputFileILS(unsigned blockSize) { return new (std::nothrow) CSigInputFileILS(blockSize); }
CSigInput* newSigInputFileNIST(unsigned blockSize) { return new (std::nothrow) CSigInputFileNIST(blockSize); }
CSigInput* newSigInputAudioFile(unsigned blockSize) { return new (std::nothrow) CSigInputAudioFile(blockSize); }
