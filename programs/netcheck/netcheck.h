// netcheck.h: runs the posterior detector over one posterior file and prints the
// number of every frame's decision, one per line.
#ifndef NETCHECK_H
#define NETCHECK_H

#include <cstdio>

// Printed on standard error, byte for byte, when the command line does not fit.
extern const char* const kNetCheckUsage;

// Builds the detector (frame period 0.01 s) from the open parameter file par,
// starts it on apostName and writes "%d\n" with the ESpeechFlag number of every
// frame to out until the detector answers INVALID. Returns the frames printed (0
// for a file announcing no frame, which the detector rejects), or -1 when the
// posterior file is rejected otherwise (the detector says why, with an ERROR line
// of its own when the file cannot be opened; nothing printed).
long NetCheckRun(FILE* par, const char* apostName, FILE* out);

// The program: netcheck <vadcfg-file> <apost-file>. 1 after a completed run
// (also one of no frame); -1 after the usage text, a parameter file that cannot
// be opened, or a posterior file that cannot be opened or whose header the
// detector rejects for anything but announcing no frame.
int NetCheckMain(int argc, char** argv);

#endif  // NETCHECK_H
