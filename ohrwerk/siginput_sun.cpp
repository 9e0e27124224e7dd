// siginput_sun.cpp: Sun audio files (".snd", six big-endian 32-bit header fields).
#include "siginput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "byteorder.h"
#include "dbg_mess.h"

// Reads and writes Sun audio files of 16-bit linear, one-channel samples through the CSigInput
// base. The constructor fills Header with defaults that writeHeader emits. startRead replaces
// Header with the file's big-endian fields, refuses any other encoding or channel count, and seeks
// to the first sample. After that, sigReadBlock and writeBlock move blocks through the base's
// readRequest and writeRequest. Each failure after opening closes the file and returns -1.
static const char* const kModule = "siginput";

namespace {

// The system report names the file, as perror(name) does; without a name only
// the error text follows.
void sysError(int nr, const char* text, const char* name) {
  if (name && name[0]) DbgErrorSys(kModule, nr, text, name);
  else DbgErrorSysText(kModule, nr, text);
}

}  // namespace

CSigInputAudioFile::CSigInputAudioFile(unsigned blockSize) : CSigInput(blockSize, kSigBlocksPerRequest) {
  Header.magic = kAudioFileMagic;
  Header.hdr_size = kAudioFileHdrSize;
  // All ones is the Sun format's unknown data size, so a header written before the samples fits a
  // stream of any length.
  Header.data_size = 0xFFFFFFFFu;
  // Encoding 3 is 16-bit linear, the only encoding startRead accepts.
  Header.encoding = 3;
  Header.sample_rate = 16000;
  Header.channels = 1;
}

CSigInputAudioFile::~CSigInputAudioFile() {
  if (FileDes >= 0) ::close(FileDes);
}

int CSigInputAudioFile::startRead(const char* name, int offset) {
  // A null name is treated as the empty name, which the reports below show without a file name or
  // as standard input.
  if (!name) name = "";
  // Any file still open from an earlier start is dropped before the new one is opened.
  closeFile();
  FileDes = openRead(name, true);
  if (FileDes < 0) {
    sysError(792, "'CSigInputAudioFile' startRead: can't open file;", name);
    return -1;
  }
  unsigned char raw[kAudioFileHdrSize];
  // A negative count is a read error; a smaller count means the file ended inside the header.
  const long got = readFull(FileDes, raw, sizeof raw);
  if (got != (long)sizeof raw) {
    const char* text = "'CSigInputAudioFile' startRead: can't read audio-header from;";
    // A file that merely ends early leaves no system error to report.
    if (got < 0) sysError(798, text, name);
    else DbgErrorF(kModule, 798, text, "%s: ends after %ld of %d header bytes\n", name[0] ? name : "standard input",
                   got, kAudioFileHdrSize);
    closeFile();
    return -1;
  }
  SAudioFileHdr h;
  h.magic = readBE32(raw + 0);
  h.hdr_size = readBE32(raw + 4);
  h.data_size = readBE32(raw + 8);
  h.encoding = readBE32(raw + 12);
  h.sample_rate = readBE32(raw + 16);
  h.channels = readBE32(raw + 20);
  // Header is replaced before the checks, so a refused file still leaves its fields in Header.
  Header = h;
  if (h.magic != kAudioFileMagic) {
    DbgError(kModule, 805, "'CSigInputAudioFile' startRead: this is not an audio-file;", name);
    closeFile();
    return -1;
  }
  if (h.encoding != 3) {
    DbgError(kModule, 806, "'CSigInputAudioFile' startRead: this audio-file is not 16-bit linear encoded;", name);
    closeFile();
    return -1;
  }
  if (h.channels != 1) {
    DbgError(kModule, 807, "'CSigInputAudioFile' startRead: this audio-file is not one audio-channel;", name);
    closeFile();
    return -1;
  }
  // A header shorter than its own fields would hand out header bytes as samples.
  long long first = (long long)h.hdr_size + offset;
  int rc = -1;
  // Setting errno lets report 811 carry a system error text for a header too short for its own
  // fields.
  if (h.hdr_size < (uint32_t)kAudioFileHdrSize) errno = EINVAL;
  else rc = seekChecked(first, SEEK_SET, first);
  if (rc != 0) {
    sysError(811, "'CSigInputAudioFile' startRead: can't seek over audio-file-header;", name);
    closeFile();
    return -1;
  }
  // The sample rate comes from the file, and the sample count restarts at the first sample.
  FrqSample = h.sample_rate;
  SampleAnz = 0;
  return 0;
}

int CSigInputAudioFile::stopRead(EStopMode mode) {
  // Clear mode on a closed file is silent and returns 0; any other mode warns and returns -1.
  if (FileDes < 0) {
    if (mode == Clear) return 0;
    DbgWarn(kModule, 833, "'CSigInputAudioFile' stopRead: device already stoped");
    return -1;
  }
  closeFile();
  return 0;
}

int CSigInputAudioFile::sigReadBlock(short* buf) { return readRequest(buf, false); }

int CSigInputAudioFile::writeHeader(const char* name) {
  // Without a name, the header goes to standard output.
  int fd = 1;
  if (name && name[0]) {
    fd = ::open(name, O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
      sysError(885, "'CSigInputAudioFile' writeHeader: can't open file:", name);
      return fd;
    }
  }
  // The written header claims only its own fields. A header read with hdr_size 32 is written as 24
  // bytes, so the samples follow it with no gap.
  Header.hdr_size = kAudioFileHdrSize;
  unsigned char raw[kAudioFileHdrSize];
  writeBE32(raw + 0, Header.magic);
  writeBE32(raw + 4, Header.hdr_size);
  writeBE32(raw + 8, Header.data_size);
  writeBE32(raw + 12, Header.encoding);
  writeBE32(raw + 16, Header.sample_rate);
  writeBE32(raw + 20, Header.channels);
  // A short write counts as a failure. Standard output is never closed here.
  if (::write(fd, raw, sizeof raw) != (ssize_t)sizeof raw) {
    sysError(893, "'CSigInputAudioFile' writeHeader: can't write header to:", name);
    if (fd != 1) ::close(fd);
    return -1;
  }
  return fd;
}

int CSigInputAudioFile::writeBlock(int fd, short* buf) {
  if (writeRequest(fd, buf) != 0) {
    DbgErrorSysText(kModule, 867, "'CSigInputAudioFile' writeBlock: write error");
    return -1;
  }
  return 0;
}
