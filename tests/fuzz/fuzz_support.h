// fuzz_support.h: what the fuzz targets share: the library's own diagnostics
// kept out of the sanitizers' way, input bytes as a stream or as a file, and
// the failure of an oracle.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vadfuzz {

// Points stdio's stdout and stderr at /dev/null (once per process) unless
// VAD_FUZZ_VERBOSE is set: the readers report every bad input, while the
// sanitizers and libFuzzer write to file descriptor 2 directly and stay seen.
void quiet();

// A read-only stream over the n bytes at d (not copied: d must outlive it).
// Close with fclose.
FILE* memStream(const uint8_t* d, size_t n);

// A read-write stream holding a copy of the bytes, positioned at byte 0.
// Close with fclose; the file is gone then.
FILE* tempStream(const std::string& bytes);

// Everything in f from byte 0 (the position is left at the end).
std::string streamBytes(FILE* f);

// Path of a file called name in a directory of this process (made at the first
// call, removed at exit), holding exactly the given bytes.
std::string tempFile(const char* name, const std::string& bytes);

// Reports an oracle's failure on file descriptor 2 and aborts, so libFuzzer
// keeps the input.
[[noreturn]] void fail(const char* what);

}  // namespace vadfuzz

#endif  // FUZZ_SUPPORT_H
