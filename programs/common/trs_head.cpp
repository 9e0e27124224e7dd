// trs_head: heads and feet of the result files.
#include "trs_head.h"

#include <cerrno>

#include "result_guard.h"

const char kTrsAudioName[] = "dummy.wav";

void TrsWriteHead(FILE* fp, int mode, double endTime) {
  // A null stream is skipped, so callers can pass unopened per-signal streams.
  if (!fp) return;
  std::fputs("<?xml version=\"1.0\"?>\n", fp);
  if (mode == XML_MULT)
    std::fputs("<!DOCTYPE Trans SYSTEM \"trans-13-vreb.dtd\">\n", fp);
  else
    std::fputs("<!DOCTYPE Trans SYSTEM \"trans-13.dtd\">\n", fp);
  std::fprintf(fp, "<Trans scribe=\"dummy\" audio_filename=\"%s\" version=\"4\" version_date=\"010102\">\n",
               kTrsAudioName);
  std::fputs("<Episode>\n", fp);
  // "%.8e" keeps the width fixed. For example, 0.0 prints as "0.00000000e+00", 14 characters, so
  // the foot's rewrite does not shift the body.
  std::fprintf(fp, "<Section type=\"report\" startTime=\"0\" endTime=\"%.8e\">\n", endTime);
  std::fprintf(fp, "<Turn startTime=\"0\" endTime=\"%.8e\">\n", endTime);
}

void TrsWriteFoot(FILE* fp, int mode, double endTime) {
  if (!fp) return;
  std::fputs("</Turn>\n</Section>\n</Episode>\n</Trans>\n", fp);
  // The standard streams cannot be repositioned, so they get only the closing lines.
  if (fp == stderr || fp == stdout) return;
  // The flush pushes the buffered body out before the seek. If the flush fails, the head is left
  // as it is.
  if (FlushResult(fp) != 0) return;
  // A result that cannot go back keeps its first head: the file would differ, so it fails.
  errno = 0;
  if (std::fseek(fp, 0L, SEEK_SET) != 0) {
    FailResult(fp, errno ? errno : ESPIPE);
    return;
  }
  TrsWriteHead(fp, mode, endTime);
  FlushResult(fp);
}

// Frames are taken at 100 per second. For example, nrframe 301 gives 3.0 s, and nrframe 1 or 0
// gives 0.0.
double TrsFinalEndTime(int nrframe) { return nrframe > 1 ? double(nrframe - 1) / 100.0 : 0.0; }

void TrsPrintHeader(const std::vector<FILE*>& chanfp, FILE* globfp, int mode) {
  if (IsXmlMode(mode)) {
    // The 0.0 end times are placeholders; TrsPrintFooter later rewrites them in place.
    for (FILE* fp : chanfp) TrsWriteHead(fp, mode, 0.0);
    TrsWriteHead(globfp, mode, 0.0);
  } else if (mode == FrameWise) {
    for (FILE* fp : chanfp)
      if (fp) std::fprintf(fp, "FILENAME: %s\n", kTrsAudioName);
  }
}

void TrsPrintFooter(const std::vector<FILE*>& chanfp, FILE* globfp, int mode, int nrframe) {
  // FrameWise, ZAR and ZAR_OLD results get no foot.
  if (!IsXmlMode(mode)) return;
  const double end = TrsFinalEndTime(nrframe);
  for (FILE* fp : chanfp) TrsWriteFoot(fp, mode, end);
  TrsWriteFoot(globfp, mode, end);
}
