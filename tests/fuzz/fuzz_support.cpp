/*
 * Helpers shared by the fuzz targets: silence stdio once, wrap input bytes as streams, read a
 * stream back whole, write named files into one temporary directory made on first use and removed
 * at exit, and report an oracle failure by aborting.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vadfuzz {

// Runs once per process; with VAD_FUZZ_VERBOSE set, output stays visible.
void quiet() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("VAD_FUZZ_VERBOSE")) return;
  FILE* null = std::fopen("/dev/null", "w");
  if (!null) return;
  stdout = null;
  stderr = null;
}

// An empty input still yields a stream, one that reads end of file at once.
FILE* memStream(const uint8_t* d, size_t n) {
  // fmemopen refuses an empty buffer.
  if (n == 0) return std::fopen("/dev/null", "rb");
  return fmemopen(const_cast<uint8_t*>(d), n, "rb");
}

FILE* tempStream(const std::string& bytes) {
  FILE* f = std::tmpfile();
  if (!f) fail("tmpfile failed");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("tmpfile write failed");
  std::fflush(f);
  std::rewind(f);
  return f;
}

// Flushes first so bytes written through f are read back from offset 0.
std::string streamBytes(FILE* f) {
  std::string s;
  std::fflush(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) fail("seek failed");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

static std::string dirPath;

static void removeDir() {
  if (dirPath.empty()) return;
  std::string cmd = "rm -rf '" + dirPath + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

// A later call with the same name overwrites the earlier file.
std::string tempFile(const char* name, const std::string& bytes) {
  if (dirPath.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vadfuzz-XXXXXX";
    if (!mkdtemp(&tmpl[0])) fail("mkdtemp failed");
    dirPath = tmpl;
    std::atexit(removeDir);
  }
  std::string path = dirPath + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write a temporary file");
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) fail("cannot write a temporary file");
  return path;
}

// Writes to descriptor 2 directly, which quiet leaves open, since it only repoints the stdio
// streams.
void fail(const char* what) {
  const char head[] = "fuzz oracle failed: ";
  if (::write(2, head, sizeof head - 1) < 0 || ::write(2, what, std::strlen(what)) < 0 || ::write(2, "\n", 1) < 0) {
  }
  std::abort();
}

}  // namespace vadfuzz
