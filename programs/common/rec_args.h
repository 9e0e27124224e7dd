// rec_args.h: the recording part of the command lines of framedump and vadfit:
// leading fixed arguments, N channels, their N label files, the mix, M table
// microphones (PZM files) and the count M at the end.
#ifndef REC_ARGS_H
#define REC_ARGS_H

#include <cstdio>
#include <string>
#include <vector>

// The signals and label files of one recording. PzmFile[p] is argument
// argc - 2 - p, so PZM 0 is the last table microphone named.
struct sRecordingArgs {
  std::vector<std::string> ChanFile;  // arguments nlead + 1 .. nlead + N
  std::vector<std::string> LabFile;   // arguments nlead + N + 1 .. nlead + 2N
  std::string MixFile;                // argument argc - M - 2
  std::vector<std::string> PzmFile;   // M entries
};

// Fills rec from argv after nlead fixed arguments (1 .. nlead, left to the
// caller): M is the last argument read as a decimal integer, N = (argc - M -
// nlead - 3) / 2. Returns 0, or -1 (rec untouched) when there are fewer than
// minArgs arguments or the counts do not fit them exactly (N < 1, M < 0, M too
// large, an argument left over).
int ParseRecordingArgs(int argc, const char* const* argv, int nlead, int minArgs, sRecordingArgs& rec);

// The main of a program over one recording: parse(argc, argv, run.Args) (on -1
// the usage text goes to standard error and the status is -1), run.nrchanwav
// and run.nrpzm from the counts, then body(run), whose status is returned once
// standard output is flushed.
template <class Run, class Parse, class Body>
int RunRecordingMain(int argc, char** argv, Run& run, const Parse& parse, const char* usage,
                     const Body& body) {
  if (parse(argc, argv, run.Args) != 0) {
    std::fputs(usage, stderr);
    return -1;
  }
  run.nrchanwav = int(run.Args.ChanFile.size());
  run.nrpzm = int(run.Args.PzmFile.size());
  int rc = body(run);
  std::fflush(stdout);
  return rc;
}

#endif  // REC_ARGS_H
