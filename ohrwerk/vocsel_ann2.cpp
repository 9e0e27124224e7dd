// vocsel_ann2.cpp: the posterior-file detector over one or two posterior files.
#include "vocsel_ann2.h"

#include <cmath>
#include <cstdio>

#include "pfile.h"
#include "vocsel_ann.h"

namespace ann2 {

namespace {

const int kMaxNrUndef = 3000;
// Share of the first file in the mixed posteriors.
const double kFirstWeight = 0.95;
const double kSecondWeight = 0.05;
const long kRowBytes = 16;  // sentence, frame, two floats

const SGraphFatal kAnn2Fatal = {"CSpeechNonSpeechANN", 1269, 1316, 1320};

}  // namespace

CSpeechNonSpeechANN::CSpeechNonSpeechANN(double frameTime, FILE* file)
    : ThresSp("VadDet.Speech.Threshold", file, 0.5f),
      ThresSi("VadDet.Silent.Threshold", file, 0.5f),
      MinTimeSp("VadDet.Speech.MinTime", file, 0.2f),
      MinTimeSi("VadDet.Silent.MinTime", file, 0.2f),
      MaxNrUndef(kMaxNrUndef),
      PriorSp("VadDet.Speech.Prior", file, 0.5f),
      PriorSi("VadDet.Silent.Prior", file, 0.5f) {
  const SDurationCounts c = calcDurationCounts(MinTimeSp.Par, MinTimeSi.Par, frameTime);
  std::fprintf(stderr, "SiToSp %d, SpToSi %d, SpToSp %d, SiToSi %d, Total: %d\n", c.SiToSp, c.SpToSi,
               c.SpToSp, c.SiToSi, c.Total);
  std::fprintf(stderr, "MaxNrUndef: %d\n", MaxNrUndef);
  Graph.buildTwoClass(MinTimeSp.Par, MinTimeSi.Par, frameTime, &LogSp, &LogSi, kAnn2Fatal);
}

CSpeechNonSpeechANN::~CSpeechNonSpeechANN() { closeFiles(); }

void CSpeechNonSpeechANN::closeFiles() {
  if (ProbFp) std::fclose(ProbFp);
  if (ProbFp2) std::fclose(ProbFp2);
  ProbFp = ProbFp2 = nullptr;
}

void CSpeechNonSpeechANN::resetState() {
  Graph.reset();
  CountThres = 0;
  LastFlag = P;
  FrameCount = 0;
  RowCount = 0;
  ShortFile = false;
}

int CSpeechNonSpeechANN::ReadPfileHeader(FILE* fp) {
  if (!fp || std::fseek(fp, 0, SEEK_SET) != 0) return -1;
  SPfileHeader h;
  pfileReadHeader(fp, &h);
  if (checkPosteriorHeader(h) != 0) return -1;
  if (pfileSeekData(fp) != 0) return -1;
  NumFrames = h.NumFrames;
  return 1;
}

int CSpeechNonSpeechANN::start(const char* name, const char* name2) {
  // Whatever happens below, nothing of earlier files is left to read.
  closeFiles();
  ProbName = name ? name : "";
  ProbName2 = name2 ? name2 : "";
  NumFrames = 0;
  FirstRow = 0;
  resetState();
  ApostSp = ApostSi = ApostSp2 = ApostSi2 = 0.5f;

  auto fail = [this]() {
    closeFiles();
    NumFrames = 0;
    return -1;
  };
  ProbFp = name ? std::fopen(name, "rb") : nullptr;
  if (!ProbFp) {
    std::fprintf(stderr, "CSpeechNonSpeechANN::start: Can't open file '%s'\n", ProbName.c_str());
    return fail();
  }
  if (ReadPfileHeader(ProbFp) != 1) {
    std::fprintf(stderr, "ERROR: reading header of file '%s' \n", ProbName.c_str());
    return fail();
  }
  if (name2) {
    const long first = NumFrames;
    ProbFp2 = std::fopen(name2, "rb");
    if (!ProbFp2) {
      std::fprintf(stderr, "CSpeechNonSpeechANN::start: Can't open file '%s' with posteriors\n",
                   ProbName2.c_str());
      return fail();
    }
    if (ReadPfileHeader(ProbFp2) != 1) {
      std::fprintf(stderr, "ERROR: reading header of file '%s' \n", ProbName2.c_str());
      return fail();
    }
    // Both files are read in step: the shorter announcement ends the run.
    if (first < NumFrames) NumFrames = first;
  }
  return 1;
}

int CSpeechNonSpeechANN::restartat(int row) {
  if (!ProbFp) return 1;
  resetState();
  FirstRow = row < 0 ? 0 : row;
  const long pos = long(kPfileDataOffset) + kRowBytes * FirstRow;
  // A position past the end shows up as a short file at the first read.
  std::fseek(ProbFp, pos, SEEK_SET);
  if (ProbFp2) std::fseek(ProbFp2, pos, SEEK_SET);
  return 1;
}

int CSpeechNonSpeechANN::readRow(FILE* fp, const std::string& name, int32_t* frame, float* post) {
  int32_t sentence = 0;
  if (pfileReadRow(fp, 2, 0, &sentence, frame, post, nullptr) == 1) return 1;
  std::fprintf(stderr, "CSpeechNonSpeechANN::Read: file '%s' ends after %ld of %ld announced frames\n",
               name.c_str(), FirstRow + RowCount, NumFrames);
  ShortFile = true;
  return -1;
}

int CSpeechNonSpeechANN::Read(int check) {
  const long row = FirstRow + RowCount;
  if (!ProbFp || ShortFile || row >= NumFrames) return -1;
  int32_t frame = 0, frame2 = 0;
  float post[2] = {0.0f, 0.0f}, post2[2] = {0.0f, 0.0f};
  // Whole rows of both files are consumed even on a mismatch, so the files stay
  // in step with each other and the next row is read from its start.
  if (readRow(ProbFp, ProbName, &frame, post) != 1) return -1;
  if (ProbFp2 && readRow(ProbFp2, ProbName2, &frame2, post2) != 1) return -1;
  ++RowCount;
  if (check && frame != FrameCount) {
    std::fprintf(stderr, "CSpeechNonSpeechANN::Read: ProbFp: %ld-th frame expected, but %d-th frame read\n",
                 FrameCount, int(frame));
    return -1;
  }
  float taken[2] = {post[0], post[1]}, taken2[2] = {post2[0], post2[1]};
  if (!takePosterior(&taken[0]) || !takePosterior(&taken[1]) ||
      (ProbFp2 && (!takePosterior(&taken2[0]) || !takePosterior(&taken2[1])))) {
    // Refused like a row out of step: the frame keeps the posteriors held. The
    // line shows the row as stored, the second file's pair after the first's.
    std::string values = posteriorText(post[0]) + " and " + posteriorText(post[1]);
    if (ProbFp2) values += ", " + posteriorText(post2[0]) + " and " + posteriorText(post2[1]);
    std::fprintf(stderr, "CSpeechNonSpeechANN::Read: %ld-th frame: posteriors %s that are no probabilities\n", row,
                 values.c_str());
    return -1;
  }
  ApostSi = taken[0];
  ApostSp = taken[1];
  if (ProbFp2) {
    if (check && frame2 != FrameCount) {
      std::fprintf(stderr,
                   "CSpeechNonSpeechANN::Read: ProbFp2: %ld-th frame expected, but %d-th frame read\n",
                   FrameCount, int(frame2));
      return -1;
    }
    ApostSi2 = taken2[0];
    ApostSp2 = taken2[1];
  }
  ++FrameCount;
  return 1;
}

ESpeechFlag CSpeechNonSpeechANN::detect(int check) {
  if (!ProbFp || ShortFile || FirstRow + RowCount >= NumFrames) return INVALID;
  // After a mismatch the frame is decided on the posteriors held from earlier reads.
  if (Read(check) < 0 && ShortFile) return INVALID;

  if (ProbFp2) {
    const double sp = kFirstWeight * double(ApostSp) + kSecondWeight * double(ApostSp2);
    const double si = kFirstWeight * double(ApostSi) + kSecondWeight * double(ApostSi2);
    LogSp = float(std::log(sp / double(PriorSp.Par)));
    LogSi = float(std::log(si / double(PriorSi.Par)));
  } else {
    // Quotient in float, logarithm in double, as in the one-file form.
    const float qSp = ApostSp / PriorSp.Par;
    const float qSi = ApostSi / PriorSi.Par;
    LogSp = float(std::log(double(qSp)));
    LogSi = float(std::log(double(qSi)));
  }

  const CObjStochasticState* best = Graph.StateArray[Graph.stepFromLowest()];
  // No thresholds: the winning main state decides.
  ESpeechFlag flag = U;
  if (best == Graph.SpMain)
    flag = S;
  else if (best == Graph.SiMain)
    flag = P;

  if (flag == U) {
    if (++CountThres >= MaxNrUndef) {
      CountThres = 0;
      flag = LastFlag;
    }
  } else {
    CountThres = 0;
    LastFlag = flag;
  }
  return flag;
}

}  // namespace ann2
