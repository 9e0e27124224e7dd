// framedump.h: the exporter's run record and its passes. One recording (N
// channels with a label file each, the mix, M table microphones) becomes
// normalised feature files and 0/1 label files in the pfile layout, for training
// the outside classifier.
//
// Progress lines go to standard output; the frame-count lines, the statistics,
// skew and label-correction reports and all errors go to standard error. Every
// pass that can refuse returns 0 or -1 after its message; RunFrameDump decides
// the exit status.
#ifndef FRAMEDUMP_H
#define FRAMEDUMP_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chan_labels.h"
#include "dump_norm.h"
#include "dump_setup.h"
#include "frame_signals.h"
#include "lab_runs.h"
#include "pfile_out.h"

// Values of a channel feature row and of a mix or PZM feature row.
enum { kDumpChanFeatLen = 26, kDumpMixFeatLen = 24 };

// Everything one run holds. Per-signal vectors use the index scheme of the
// program: channel i at i, the mix at N, PZM p at N + 1 + p; ChanId and
// NrSkipBytes hold the N channels, then the M PZMs.
struct sFrameDumpRun {
  sFrameDumpRun();
  // Closes the outputs, then destroys the channel, mix and PZM front-ends and the
  // tool in this order, and closes the parameter file last: front-ends that
  // write back into it do so in that order.
  ~sFrameDumpRun();
  sFrameDumpRun(const sFrameDumpRun&) = delete;
  sFrameDumpRun& operator=(const sFrameDumpRun&) = delete;

  sFrameDumpArgs Args;
  int nrchanwav = 0;  // N
  int nrpzm = 0;      // M
  FILE* chanfp = nullptr;  // the parameter file, open for reading and writing
  sFrameDumpSettings Set;
  std::unique_ptr<CTool> Tool;

  CFrameSignals Sig{Args};  // the front-ends

  std::vector<std::string> ChanId;  // N + M one-character ids ("" without one)
  std::vector<int> NrSkipBytes;     // N + M start skews, bytes

  CChannelLabels Labels;
  std::vector<std::string> SiLabel, SpLabel;
  std::vector<std::vector<sRun>> Runs;  // per channel, every run found
  std::vector<CRunTable> RunTable;      // per channel, made from Runs by the writing pass

  long nrframe = 0;     // frames of channel 0: rows of every output
  long usedframes = 0;  // frames the statistics cover
  std::vector<sDumpSignalStats> Stats;  // N + 1 + M

  std::vector<sOutFile> featout, labout;  // N + 1 + M each; not open while its key is off
  CPfileWriter Out;

  int mixIndex() const { return nrchanwav; }
  int pzmIndex(int p) const { return nrchanwav + 1 + p; }
  // The argument of signal idx (per-signal index).
  const std::string& signalName(int idx) const;
};

// Set-up. Each prints its progress lines.
//   CTool, then the front-ends from chanfp: the mix's, the PZMs', the channels'.
void InitOhrwerk(sFrameDumpRun& r);
//   Names every enabled output, refuses outputs that are one file or an input
//   (ERROR 361), opens them (ERROR 368 for the first that cannot be). 0 or -1.
int OpenOutfiles(sFrameDumpRun& r);
//   The label lists and the silence and speech names. 0, or -1 after the
//   message of a name still "???".
int InitLabelInfo(sFrameDumpRun& r);
//   Opens every label file, in channel order. 0, or -1 after ERROR 397.
int OpenLabFiles(sFrameDumpRun& r);
//   Runs[i]: every speech run of channel i (ERROR 432 and no runs for a file
//   that cannot be read; the run goes on).
void DefineRuns(sFrameDumpRun& r);

// NrSkipBytes from ChanId (N + M entries): with Tools.CorrectForSkew the skew of
// every upper-case hex id, reported as "chan: %d, Id: %s, skew: %d\n" on standard
// error (file number 0 .. N + M - 1); every other id, and every id without the
// key, gets 0 and no line.
void ComputeSkews(sFrameDumpRun& r);

// Tools.CorrectLabelInfo: moves every run start of channel i earlier by its skew
// in whole frames (SkewBytesToFrames of NrSkipBytes[i]), reporting
// "Correction of Labels of Chan %s by %d frames\n" on standard error for every
// channel, also when it moves nothing. The stops stay.
void CorrectRuns(sFrameDumpRun& r);

// Starts every front-end: channel i at NrSkipBytes[i], the mix at 0, PZM p at
// NrSkipBytes[N + p]. 0, or -1 after the line of the first that fails.
int StartOhrwerkAll(sFrameDumpRun& r);
// nrframe: the frames of channel 0, read from a fresh start; leaves it
// restarted. -1 when a restart fails.
int CountFrames(sFrameDumpRun& r);
// Stats and usedframes from every signal (GetMinMaxMult).
void StatisticsPass(sFrameDumpRun& r);
// Clears and restarts every front-end as StartOhrwerkAll does. 0, or -1 after
// "Can't restart ohrwerk of all sigfiles! Aborting ... \n".
int RestartOhrwerkAll(sFrameDumpRun& r);

// The header of every open output, announcing nrframe rows: channel, PZM and mix
// feature files, then channel, PZM and mix label files. 0, or -1 when one failed.
int WriteHeaders(sFrameDumpRun& r);

// The rows of frame f from the frame's records fr, into the open outputs. A
// channel's label is 1 when one of its runs in RunTable covers f; the mix label
// and every PZM label are the OR of the channel labels. 0, or -1 after the first
// failed write.
int WriteFeaturesLabels(sFrameDumpRun& r, long f, const sFrameRecords& fr);

// The writing pass over frames 0 .. nrframe - 1: RunTable from Runs, then every
// frame normalised and written. A signal that ends early ends the pass with its
// message; the rows written so far stay. -1 only when a write fails.
int WritingPass(sFrameDumpRun& r);

// Closes every output (a header rewritten to the rows written). 0, or -1 when one failed.
int CloseOutfiles(sFrameDumpRun& r);

// The whole run on r.Args (counts set): set-up, statistics pass, restart,
// headers, writing pass, closing lines. 0 after a completed run, -1 after a
// parameter, label or output file that cannot be opened, a missing label name,
// a signal that cannot be started, or an output file that cannot be written.
int RunFrameDump(sFrameDumpRun& r);

// The program: the command line (-1 after the usage text), then RunFrameDump.
int FrameDumpMain(int argc, char** argv);

#endif  // FRAMEDUMP_H
