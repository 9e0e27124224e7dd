// vocsel_ann2.h: the posterior-file detector in the form that mixes two posterior
// files per frame and decides by the winning state alone. It keeps the class
// name of the one-file form (vocsel_ann.h) inside a namespace of its own, so
// the two forms can stand in one program. The programs link the one-file form;
// this one serves callers that mix two classifiers' posteriors.
//
// Like the one-file form it reports in plain lines of its own, and only its
// constructor's FATAL lines use the library's layout (module "vocsel").
#ifndef VOCSEL_ANN2_H
#define VOCSEL_ANN2_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "paramet.h"
#include "vocsel_graph.h"

namespace ann2 {

// Decides every frame as S, P or U from the posteriors of one posterior file, or
// of two read row by row in step (speech and silence each mixed 0.95 : 0.05),
// through the two-class minimum-duration graph; INVALID past the announced rows.
//
// Settings (read in this order, defaults as in the one-file form):
// VadDet.Speech.Threshold, VadDet.Silent.Threshold (read, no effect),
// VadDet.Speech.MinTime, VadDet.Silent.MinTime, VadDet.Speech.Prior,
// VadDet.Silent.Prior.
//
// Frame numbers (checking on): the next row must carry the count of rows accepted
// since the last start or restartat, so after restartat(r) the row at r carries 0.
// A mismatch consumes the whole row of each file (they stay in step) but accepts
// nothing, and the next rows are compared with the same number: a repeated row
// costs one mismatch, the rows after a lost one keep mismatching.
class CSpeechNonSpeechANN {
 public:
  // frameTime: frame period in seconds; file: open parameter file, only read.
  // Writes the graph sizes ("SiToSp %d, SpToSi %d, SpToSp %d, SiToSi %d, Total: %d")
  // and "MaxNrUndef: 3000" to standard error; builds the graph or ends with a FATAL line.
  CSpeechNonSpeechANN(double frameTime, FILE* file);
  // Closes the posterior files and releases the graph.
  ~CSpeechNonSpeechANN();
  // The graph's states point at this object's scores.
  CSpeechNonSpeechANN(const CSpeechNonSpeechANN&) = delete;
  CSpeechNonSpeechANN& operator=(const CSpeechNonSpeechANN&) = delete;

  // Closes earlier files, opens name and, when name2 is not null, name2; checks
  // both headers and resets the detection state. The frames announced are the
  // smaller of the two counts (the files are read in step). 1 on success; -1 after
  // its lines on standard error, with no file kept (detect then answers INVALID).
  int start(const char* name, const char* name2);
  // Checks the nine header lines of the opened posterior file fp (read from byte
  // 0), stores the announced frames in NumFrames and moves fp to byte 32768.
  // 1 on success, -1 after the check's line (or silently when the seek fails).
  int ReadPfileHeader(FILE* fp);
  // Goes back to row `row` (negative counts as 0) of the file(s) and resets the
  // detection state; the rows from there to the last announced one follow, the
  // first of them expected to carry frame number 0. Always 1 (no file started:
  // nothing happens).
  int restartat(int row);
  // Reads the next row of each file and decides its frame (check non-zero: frame
  // numbers checked). INVALID without reading once the announced rows are used
  // up, when no file is started, or from the row where a file turns out shorter
  // than announced (after one line naming it).
  ESpeechFlag detect(int check);
  // Reads the next whole row of each file. 1 when the posteriors are taken (the
  // accepted count advances); -1 after the mismatch line when check is non-zero
  // and a frame number is wrong (first file wrong: nothing taken; second file
  // wrong: only the first file's posteriors taken); -1 without reading when no
  // file is started or the rows are used up; -1 after one line when a file ends.
  int Read(int check);

  int getSpToSi() const { return Graph.CountSpToSi; }
  int getSiToSp() const { return Graph.CountSiToSp; }
  int getSpToSp() const { return Graph.CountSpToSp; }
  int getSiToSi() const { return Graph.CountSiToSi; }
  int getTotalStates() const { return Graph.TotalStates; }
  // Rows accepted / rows consumed since the last start or restartat; row where
  // reading (re)started; frames announced.
  long getFrameCount() const { return FrameCount; }
  long getRowCount() const { return RowCount; }
  long getFirstRow() const { return FirstRow; }
  long getNumFrames() const { return NumFrames; }
  bool hasSecondFile() const { return ProbFp2 != nullptr; }
  float getApostSp() const { return ApostSp; }
  float getApostSi() const { return ApostSi; }
  float getApostSp2() const { return ApostSp2; }
  float getApostSi2() const { return ApostSi2; }
  float getLogSp() const { return LogSp; }
  float getLogSi() const { return LogSi; }
  const CDurationGraph& getGraph() const { return Graph; }

  CParFloat ThresSp;
  CParFloat ThresSi;
  CParFloat MinTimeSp;
  CParFloat MinTimeSi;
  int MaxNrUndef;  // consecutive undecided frames before the last decision is taken again
  CParFloat PriorSp;
  CParFloat PriorSi;

 private:
  void closeFiles();
  void resetState();
  // Reads one whole row of fp; 1, or -1 after the short-file line naming name.
  int readRow(FILE* fp, const std::string& name, int32_t* frame, float* post);

  float ApostSp = 0.5f, ApostSi = 0.5f;
  float ApostSp2 = 0.5f, ApostSi2 = 0.5f;
  float LogSp = 0.0f, LogSi = 0.0f;
  FILE* ProbFp = nullptr;
  FILE* ProbFp2 = nullptr;
  std::string ProbName, ProbName2;
  CDurationGraph Graph;
  long CountThres = 0;
  ESpeechFlag LastFlag = P;
  long FrameCount = 0;  // rows accepted since start / restartat: the frame number the next row must carry
  long RowCount = 0;    // rows consumed since start / restartat, accepted or not
  long FirstRow = 0;    // row of the file where reading (re)started
  long NumFrames = 0;   // rows announced (the smaller count of two files)
  bool ShortFile = false;
};

}  // namespace ann2

#endif  // VOCSEL_ANN2_H
