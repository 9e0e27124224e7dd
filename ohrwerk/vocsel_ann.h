// vocsel_ann.h: the posterior-file detector (one posterior file, speech and silence
// thresholds), the form vadscan and netcheck use.
//
// It reports in plain lines of its own ("CSpeechNonSpeechANN::start: ..."), not in
// the library's ERROR layout, each begun on a line of its own (DbgBeginLine); only
// its constructor's FATAL lines use that layout.
#ifndef VOCSEL_ANN_H
#define VOCSEL_ANN_H

#include <cmath>
#include <cstdio>
#include <string>

#include "paramet.h"
#include "vocsel_graph.h"

struct SPfileHeader;

// The header checks of a posterior file in the order start applies them, on a
// header read by pfileReadHeader; the first failing check prints its
// "CSpeechNonSpeechANN::start: ..." line. 0 when the header is fit, else -1.
// Shared by both forms of the posterior detector.
int checkPosteriorHeader(const SPfileHeader& h);

// How far outside 0 .. 1 a stored posterior may be and still count as one: a
// classifier's single-precision softmax lands an ulp or so beyond the bounds.
constexpr float kPosteriorSlack = 1e-5f;

// Takes a posterior as a posterior file holds it: true for a value from
// -kPosteriorSlack to 1 + kPosteriorSlack (in float), which *p then holds moved
// to the nearest of 0 .. 1 (a value just below 0 counts as a stored 0); false for
// NaN, infinities and values further out, *p unchanged. Shared by both forms of
// the posterior detector.
bool takePosterior(float* p);

// A stored posterior as a refusal line shows it: the shortest text that reads back
// as the same float ("1.0000001", "-1e-07", "nan"; %g would round the first to 1).
std::string posteriorText(float p);

// The log of a posterior over its prior, as both forms take it from one file:
// the quotient in float, the logarithm in double (a posterior of 0 gives
// -infinity).
inline float logOverPrior(float apost, float prior) { return float(std::log(double(apost / prior))); }

// The run of undecided frames of a posterior detector: once it reaches After
// frames, the frame takes the last decision again and a new run begins.
struct SUndecidedRun {
  long Count = 0;
  ESpeechFlag Last = P;
  // The flag of the frame (S, P or U) after the rule.
  ESpeechFlag settle(ESpeechFlag flag, long after) {
    if (flag != U) {
      Count = 0;
      return Last = flag;
    }
    if (++Count < after) return U;
    Count = 0;
    return Last;
  }
};


// Decides every frame of one signal as S, P or U from the silence and speech
// posteriors of a posterior file (a pfile of two float columns, "%s.apost"),
// through the two-class minimum-duration graph. INVALID past the announced rows.
//
// Settings (read in this order): VadDet.Speech.Threshold 0.5, VadDet.Silent.Threshold
// 0.5, VadDet.Speech.MinTime 0.2 s, VadDet.Silent.MinTime 0.2 s, VadDet.Speech.Prior
// 0.5, VadDet.Silent.Prior 0.5.
class CSpeechNonSpeechANN {
 public:
  // frameTime: frame period in seconds (160/16000 from vadscan). file: open
  // parameter file, only read here. Prints nothing unless a setting is missing
  // (reported by its value class); builds the graph or ends with a FATAL line.
  CSpeechNonSpeechANN(double frameTime, FILE* file);
  // Closes the posterior file and releases the graph.
  ~CSpeechNonSpeechANN();
  // The graph's states point at this object's scores.
  CSpeechNonSpeechANN(const CSpeechNonSpeechANN&) = delete;
  CSpeechNonSpeechANN& operator=(const CSpeechNonSpeechANN&) = delete;

  // Closes any earlier posterior file, opens fileName, checks its nine header lines
  // and resets the detection state. 1 on success; -1 after one line on standard
  // error, with no file kept and both frame counts 0 (so detect answers INVALID).
  int start(const char* fileName);
  // Reads the next row and decides its frame: S, P or U; INVALID without reading
  // once the announced rows are used up, when no file is started, or from the row
  // where the file turns out shorter than announced (after one line naming it).
  // The lines go to standard error.
  ESpeechFlag detect();
  // The same step printing nothing: its lines (whole lines, or none) are
  // appended to notes, for the caller to print where they belong.
  ESpeechFlag detect(std::string& notes);
  // Reads the next whole row. 1 when its frame number is the one expected (the
  // posteriors are taken, the frame count advances); -1 after the mismatch line
  // (posteriors and count unchanged); -1 without reading when no file is started
  // or the announced rows are used up; -1 after one line naming the file when the
  // file ends inside or before the row (INVALID from then on). The lines go to
  // standard error, or are appended to notes.
  int Read();
  int Read(std::string& notes);

  int getSpToSi() const { return Graph.CountSpToSi; }
  int getSiToSp() const { return Graph.CountSiToSp; }
  int getSpToSp() const { return Graph.CountSpToSp; }
  int getSiToSi() const { return Graph.CountSiToSi; }
  int getTotalStates() const { return Graph.TotalStates; }
  // Rows accepted since start / rows consumed since start / rows announced.
  long getFrameCount() const { return FrameCount; }
  long getRowCount() const { return RowCount; }
  long getNumFrames() const { return NumFrames; }
  float getApostSp() const { return ApostSp; }
  float getApostSi() const { return ApostSi; }
  float getLogSp() const { return LogSp; }
  float getLogSi() const { return LogSi; }
  const CDurationGraph& getGraph() const { return Graph; }

  CParFloat ThresSp;
  CParFloat ThresSi;
  CParFloat MinTimeSp;
  CParFloat MinTimeSi;
  CParFloat PriorSp;
  CParFloat PriorSi;

 private:
  void closeFile();
  // Note of a row that cannot be read whole; the detector answers INVALID after it.
  void reportShortFile(std::string& notes);

  float ApostSp = 0.5f;
  float ApostSi = 0.5f;
  float LogSp = 0.0f;
  float LogSi = 0.0f;
  FILE* ProbFp = nullptr;
  std::string ProbName;
  CDurationGraph Graph;
  SUndecidedRun Undecided;
  long FrameCount = 0;  // rows accepted: the frame number the next row must carry
  long RowCount = 0;    // rows consumed, accepted or not
  long NumFrames = 0;   // rows the header announces
  bool ShortFile = false;
};

#endif  // VOCSEL_ANN_H
