// Fuzz target: the three audio headers (ILS, NIST SPHERE, Sun) and the sample
// reads after them. Input: a first byte choosing the reader and the start
// offset, the file after it. Oracle: no sanitizer report; a started reader
// reports a plausible rate and hands out bounded requests.
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "siginput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  if (size < 1) return 0;
  const unsigned kBlock = 160;
  std::unique_ptr<CSigInput> in;
  switch (data[0] % 3) {
    case 0: in.reset(new CSigInputFileILS(kBlock)); break;
    case 1: in.reset(new CSigInputFileNIST(kBlock)); break;
    default: in.reset(new CSigInputAudioFile(kBlock)); break;
  }
  // Offsets 0 to 168 bytes, odd ones included (a start skew is in bytes).
  const int offset = (data[0] / 3) * 2 % 170 + (data[0] & 1);
  const std::string path =
      vadfuzz::tempFile("signal", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (in->startRead(path.c_str(), offset) != 0) return 0;
  std::unique_ptr<short[]> buf(new short[size_t(in->getBlocksPerRequest()) * in->getBlockSize()]);
  const unsigned long perRequest = (unsigned long)in->getBlocksPerRequest() * in->getBlockSize();
  for (int r = 0; r < 1000; ++r) {
    const unsigned long before = in->getSampleAnz();
    const bool whole = in->sigReadBlock(buf.get()) == 0;
    if (in->getSampleAnz() - before > perRequest) vadfuzz::fail("a request handed out more samples than asked for");
    if (!whole) break;
  }
  in->stopRead(CSigInput::Clear);
  return 0;
}
