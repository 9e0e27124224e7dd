// hdrfix.h: raw 16 kHz 16-bit sample files (little-endian, no header) to ILS
// files. For every file a catalogue names, "<path>16" is written: a fixed
// 512-byte little-endian ILS header, then the raw bytes unchanged.
#ifndef HDRFIX_H
#define HDRFIX_H

#include <cstdio>
#include <string>

#include "ilshead.h"

// Printed on standard error when the command line does not fit.
extern const char* const kHdrFixUsage;  // "usage: hdrfix <Catalog File>\n"

// Lays out the 512 header bytes at hdr: sampling rate 16000, little-endian mark,
// one header block, version 0; every other byte 0.
void BuildHdrFixHeader(unsigned char hdr[kILSHeaderSize]);

// The input path of a catalogue line: its second white-space separated word.
// false when the line has fewer than two words.
bool CatalogPath(const std::string& line, std::string* path);

// Copies in to out two bytes at a time until fewer than two remain (a final odd
// byte is dropped). 0; -1 when reading fails; -2 when writing fails.
int CopySamplePairs(FILE* in, FILE* out);

// Converts one raw file: writes path + "16" under a temporary name and names it
// when it is whole (CommitResults). 0, or -1 after printing the reason (nothing
// of this output is left then).
int FixOneFile(const std::string& path, const unsigned char hdr[kILSHeaderSize]);

// The whole run over the catalogue (lines of any length). 0 after the last line;
// -1 on a refused command line or any error (outputs finished before stay complete).
int HdrFixMain(int argc, char** argv);

#endif  // HDRFIX_H
