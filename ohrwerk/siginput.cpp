// siginput.cpp: what every sample reader shares: opening, one request read and
// decoded in place, one request encoded and written, and the device makers.
#include "siginput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "byteorder.h"

CSigInput::CSigInput(unsigned long blockSize, int blocksPerRequest)
    : BlocksPerRequest(blocksPerRequest), BlockSize(blockSize), FileDes(-1), FrqSample(0), SampleAnz(0) {}

int CSigInput::openRead(const char* name, bool stdinAllowed) {
  if (!name) name = "";
  if (stdinAllowed && name[0] == '\0') return 0;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) fd = ::open(name, O_RDONLY);
  return fd;
}

int CSigInput::readRequest(short* buf, bool littleEndian) {
  if (FileDes < 0) return -1;
  const unsigned long want = requestBytes();
  long got = readFull(FileDes, buf, want);
  if (got <= 0) return -1;
  unsigned long samples = (unsigned long)got / 2;
  // Decoding in place is safe: sample i is read from bytes 2i, 2i+1 before it is stored there.
  unsigned char* raw = reinterpret_cast<unsigned char*>(buf);
  for (unsigned long i = 0; i < samples; ++i) {
    const unsigned char* p = raw + 2 * i;
    buf[i] = (short)(littleEndian ? readLE16(p) : readBE16(p));
  }
  SampleAnz += samples;
  return (unsigned long)got == want ? 0 : -1;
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
}

CSigInput* newSigInputFileILS(unsigned blockSize) { return new (std::nothrow) CSigInputFileILS(blockSize); }
CSigInput* newSigInputFileNIST(unsigned blockSize) { return new (std::nothrow) CSigInputFileNIST(blockSize); }
CSigInput* newSigInputAudioFile(unsigned blockSize) { return new (std::nothrow) CSigInputAudioFile(blockSize); }
