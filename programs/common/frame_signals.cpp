/*
 * Holds one CLeanFront per channel, one for the mix and one per PZM, all built from the same
 * configuration stream and indexed as the file lists of rec are. Creation comes first:
 * createMixAndPzms, and createChannel once per channel. The start calls then open each signal, and
 * nextFrame or sources read them in step, while clearAll rewinds every front-end for a new start.
 * The start, clear, sources and nextFrame calls all dereference the mix front-end, so
 * createMixAndPzms must come before any of them.
 */
#include "frame_signals.h"

CFrameSignals::CFrameSignals(const sRecordingArgs& rec) : Rec(rec) {}

void CFrameSignals::createMixAndPzms(FILE* cfg) {
  OhrwerkMixFile.reset(new CLeanFront(cfg));
  // nrPzm counts Rec.PzmFile, so there is exactly one front-end per named PZM file, in list order.
  for (int p = 0; p < nrPzm(); p++) OhrwerkPZMFile.emplace_back(new CLeanFront(cfg));
}

void CFrameSignals::createChannel(FILE* cfg) { Ohrwerk.emplace_back(new CLeanFront(cfg)); }

int CFrameSignals::startChannel(int i, int skew) {
  // i indexes Rec.ChanFile and Ohrwerk unchecked, so createChannel must already have run at least
  // i+1 times.
  const std::string& name = Rec.ChanFile[size_t(i)];
  if (Ohrwerk[size_t(i)]->startOhrwerk(name.c_str(), skew) != 0) {
    std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, name.c_str());
    return -1;
  }
  return 0;
}

int CFrameSignals::startMix() {
  if (OhrwerkMixFile->startOhrwerk(Rec.MixFile.c_str(), 0) != 0) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", Rec.MixFile.c_str());
    return -1;
  }
  return 0;
}

int CFrameSignals::startPzm(int p, int skew) {
  const std::string& name = Rec.PzmFile[size_t(p)];
  if (OhrwerkPZMFile[size_t(p)]->startOhrwerk(name.c_str(), skew) != 0) {
    std::fprintf(stderr, "Can't open pzmfile '%s'\n", name.c_str());
    return -1;
  }
  return 0;
}

int CFrameSignals::startAllUnskewed() {
  for (int i = 0; i < nrChannels(); i++)
    if (startChannel(i, 0) != 0) return -1;
  if (startMix() != 0) return -1;
  for (int p = 0; p < nrPzm(); p++)
    if (startPzm(p, 0) != 0) return -1;
  return 0;
}

void CFrameSignals::clearAll() {
  for (auto& o : Ohrwerk) o->clearOhrwerk();
  OhrwerkMixFile->clearOhrwerk();
  for (auto& o : OhrwerkPZMFile) o->clearOhrwerk();
}

std::vector<RecordSource> CFrameSignals::sources() {
  std::vector<RecordSource> src;
  // The lambdas hold raw pointers, so the sources stay valid only while this object keeps its
  // front-ends.
  for (auto& o : Ohrwerk) src.push_back([p = o.get()] { return p->getNextPre(); });
  src.push_back([p = OhrwerkMixFile.get()] { return p->getNextPre(); });
  for (auto& o : OhrwerkPZMFile) src.push_back([p = o.get()] { return p->getNextPre(); });
  return src;
}

bool CFrameSignals::nextFrame(sFrameRecords& fr) {
  // Sizes follow the current counts; when the call returns false early, the entries after the
  // failing signal keep their earlier values.
  fr.prefp.resize(size_t(nrChannels()));
  fr.prefppzmfile.resize(size_t(nrPzm()));
  for (int i = 0; i < nrChannels(); i++) {
    fr.prefp[size_t(i)] = Ohrwerk[size_t(i)]->getNextPre();
    if (!fr.prefp[size_t(i)]) {
      std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", Rec.ChanFile[size_t(i)].c_str());
      return false;
    }
  }
  fr.prefpmixfile = OhrwerkMixFile->getNextPre();
  if (!fr.prefpmixfile) {
    std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", Rec.MixFile.c_str());
    return false;
  }
  for (int p = 0; p < nrPzm(); p++) {
    fr.prefppzmfile[size_t(p)] = OhrwerkPZMFile[size_t(p)]->getNextPre();
    if (!fr.prefppzmfile[size_t(p)]) {
      std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", Rec.PzmFile[size_t(p)].c_str());
      return false;
    }
  }
  return true;
}
