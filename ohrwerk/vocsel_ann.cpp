// vocsel_ann.cpp: the posterior-file detector.
#include "vocsel_ann.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbg_mess.h"
#include "pfile.h"
#include "str_append.h"

namespace {

// Undecided frames in a row until the last decision is taken again.
const long kUndecidedRun = 191;

const SGraphFatal kAnnFatal = {"CSpeechNonSpeechANN", 1255, 1302, 1306};

}  // namespace

bool takePosterior(float* p) {
  const float v = *p;
  // NaN fails both comparisons.
  if (!(v >= -kPosteriorSlack && v <= 1.0f + kPosteriorSlack)) return false;
  *p = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  return true;
}

std::string posteriorText(float p) {
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, p);
  return std::string(buf, r.ptr);
}

int checkPosteriorHeader(const SPfileHeader& h) {
  auto lacks = [&](int line) { return h.BadLine != 0 && h.BadLine <= line; };
  auto say = [](const char* text) {
    DbgBeginLine();
    std::fprintf(stderr, "CSpeechNonSpeechANN::start: %s", text);
    return -1;
  };
  if (lacks(1)) {
    DbgBeginLine();
    std::fprintf(stderr, "CSpeechNonSpeechANN::start: Sorry, wrong header format '%s' found!",
                 h.Line.c_str());
    // The line brings its own line end; a line cut short (or no line) gets one.
    if (h.Line.empty() || h.Line.back() != '\n') std::fputc('\n', stderr);
    return -1;
  }
  if (lacks(2)) return say("Sorry, could not find number of sentences!\n");
  if (lacks(3)) return say("Sorry, could not find number of frames!\n");
  if (!h.NumFramesOk) return say("Sorry, could not read number of frames!\n");
  if (h.NumFrames == 0) return say("File should contain data for at least one frame\n");
  if (lacks(4)) return say("Sorry, could not find number first feature column!\n");
  if (lacks(5)) return say("Sorry, could not find number of features!\n");
  if (!h.NumFeaturesOk) return say("Sorry, could not read number of features!\n");
  if (h.NumFeatures != 2)
    return say("File should contain two 'features' (prob for 'sil' and prob for 'speech')\n");
  if (lacks(6)) return say("Sorry, could not find first label column!\n");
  if (lacks(7)) return say("Sorry, could not find number of labels!\n");
  // Label columns would shift every row against the 16-byte layout.
  if (!h.NumLabelsOk) return say("Sorry, could not read number of labels!\n");
  if (h.NumLabels != 0) {
    DbgBeginLine();
    std::fprintf(stderr,
                 "CSpeechNonSpeechANN::start: File should contain no labels, but %ld found\n",
                 h.NumLabels);
    return -1;
  }
  if (lacks(8)) return say("Sorry, could not find format!\n");
  if (lacks(9)) return say("Sorry, could not find data entries!\n");
  return 0;
}

CSpeechNonSpeechANN::CSpeechNonSpeechANN(double frameTime, FILE* file)
    : ThresSp("VadDet.Speech.Threshold", file, 0.5f),
      ThresSi("VadDet.Silent.Threshold", file, 0.5f),
      MinTimeSp("VadDet.Speech.MinTime", file, 0.2f),
      MinTimeSi("VadDet.Silent.MinTime", file, 0.2f),
      PriorSp("VadDet.Speech.Prior", file, 0.5f),
      PriorSi("VadDet.Silent.Prior", file, 0.5f) {
  Graph.buildTwoClass(MinTimeSp.Par, MinTimeSi.Par, frameTime, &LogSp, &LogSi, kAnnFatal);
}

CSpeechNonSpeechANN::~CSpeechNonSpeechANN() { closeFile(); }

void CSpeechNonSpeechANN::closeFile() {
  if (ProbFp) std::fclose(ProbFp);
  ProbFp = nullptr;
}

int CSpeechNonSpeechANN::start(const char* fileName) {
  // Whatever happens below, nothing of an earlier file is left to read.
  closeFile();
  ProbName = fileName ? fileName : "";
  FrameCount = RowCount = NumFrames = 0;
  ShortFile = false;
  ApostSp = ApostSi = 0.5f;

  FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
  if (!f) {
    DbgBeginLine();
    std::fprintf(stderr, "CSpeechNonSpeechANN::start: Can't open file '%s'\n", ProbName.c_str());
    return -1;
  }
  SPfileHeader h;
  pfileReadHeader(f, &h);
  if (checkPosteriorHeader(h) != 0) {
    std::fclose(f);
    return -1;
  }
  if (pfileSeekData(f) != 0) {
    DbgBeginLine();
    std::fprintf(stderr, "CSpeechNonSpeechANN::start: Can't reach the data of file '%s'\n",
                 ProbName.c_str());
    std::fclose(f);
    return -1;
  }
  ProbFp = f;
  NumFrames = h.NumFrames;

  Graph.reset();
  Undecided = SUndecidedRun();
  FrameCount = 0;
  RowCount = 0;
  return 1;
}

void CSpeechNonSpeechANN::reportShortFile(std::string& notes) {
  AppendF(notes, "CSpeechNonSpeechANN::Read: file '%s' ends after %ld of %ld announced frames\n", ProbName.c_str(),
             RowCount, NumFrames);
  ShortFile = true;
}

int CSpeechNonSpeechANN::Read() {
  std::string notes;
  const int r = Read(notes);
  if (!notes.empty()) DbgBeginLine();
  std::fputs(notes.c_str(), stderr);
  return r;
}

int CSpeechNonSpeechANN::Read(std::string& notes) {
  if (!ProbFp || ShortFile || RowCount >= NumFrames) return -1;
  int32_t sentence = 0, frame = 0;
  float post[2] = {0.0f, 0.0f};
  // The whole row is consumed even when its frame number is wrong, so the rows
  // after a mismatch are read in step.
  if (pfileReadRow(ProbFp, 2, 0, &sentence, &frame, post, nullptr) != 1) {
    reportShortFile(notes);
    return -1;
  }
  ++RowCount;
  if (frame != FrameCount) {
    AppendF(notes, "CSpeechNonSpeechANN::Read: %ld-th frame expected, but %d-th frame read\n", FrameCount,
               int(frame));
    return -1;
  }
  float taken[2] = {post[0], post[1]};
  if (!takePosterior(&taken[0]) || !takePosterior(&taken[1])) {
    // Refused like a row out of step: the frame keeps the previous posteriors.
    AppendF(notes, "CSpeechNonSpeechANN::Read: %ld-th frame: posteriors %s and %s are no probabilities\n",
               FrameCount, posteriorText(post[0]).c_str(), posteriorText(post[1]).c_str());
    ++FrameCount;
    return -1;
  }
  ApostSi = taken[0];
  ApostSp = taken[1];
  ++FrameCount;
  return 1;
}

ESpeechFlag CSpeechNonSpeechANN::detect() {
  std::string notes;
  const ESpeechFlag flag = detect(notes);
  if (!notes.empty()) DbgBeginLine();
  std::fputs(notes.c_str(), stderr);
  return flag;
}

ESpeechFlag CSpeechNonSpeechANN::detect(std::string& notes) {
  // note: rows consumed, not only rows accepted, end the file, so a file whose
  // frame numbers keep mismatching still ends after the announced rows.
  if (!ProbFp || ShortFile || FrameCount >= NumFrames || RowCount >= NumFrames) return INVALID;
  // After a mismatch the frame is decided on the previous posteriors.
  if (Read(notes) < 0 && ShortFile) return INVALID;

  LogSp = logOverPrior(ApostSp, PriorSp.Par);
  LogSi = logOverPrior(ApostSi, PriorSi.Par);

  int best = Graph.stepFromLowest();
  double pSp = Graph.weightSp();
  CObjStochasticState* bestState = Graph.StateArray[best];

  // Strict comparisons: a weight that is NaN leaves the frame undecided.
  ESpeechFlag flag = U;
  if (bestState == Graph.SpMain) {
    if (pSp > ThresSp.Par) flag = S;
  } else if (bestState == Graph.SiMain) {
    if (1.0 - pSp > ThresSi.Par) flag = P;
  }

  return Undecided.settle(flag, kUndecidedRun);
}
