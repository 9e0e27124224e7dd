// frame_signals.h: the front-ends of one recording as framedump and vadfit read
// it: one CLeanFront per channel, one for the mix, one per table microphone
// (PZM), read frame by frame in step.
//
// Per-signal index: channel i at i, the mix at N, PZM p at N + 1 + p.
#ifndef FRAME_SIGNALS_H
#define FRAME_SIGNALS_H

#include <cstdio>
#include <memory>
#include <vector>

#include "feature.h"
#include "leanfront.h"
#include "rec_args.h"
#include "stat_pass.h"

// The records of one frame, owned by the front-ends until their next frame.
struct sFrameRecords {
  std::vector<sPreFeature*> prefp;         // N channels
  sPreFeature* prefpmixfile = nullptr;
  std::vector<sPreFeature*> prefppzmfile;  // M PZMs
};

class CFrameSignals {
 public:
  // The signals named in rec; no front-end exists yet. rec must outlive this.
  explicit CFrameSignals(const sRecordingArgs& rec);

  int nrChannels() const { return int(Rec.ChanFile.size()); }
  int nrPzm() const { return int(Rec.PzmFile.size()); }

  // Creation from cfg (each front-end reads its Ohrwerk.* keys there): the mix's
  // and then the PZMs' (PZM 0 first); and the next channel's.
  void createMixAndPzms(FILE* cfg);
  void createChannel(FILE* cfg);

  // Starts one front-end at the first sample after the header and skew bytes
  // (the mix always without). 0, or -1 after "Can't open %d-th  sigfile '%s'\n",
  // "Can't open mixfile '%s'\n" or "Can't open pzmfile '%s'\n" on standard error.
  int startChannel(int i, int skew);
  int startMix();
  int startPzm(int p, int skew);
  // Every channel, the mix, every PZM, all without skew: 0, or -1 after the
  // line of the first that cannot be started.
  int startAllUnskewed();
  // Clears every front-end (channels, mix, PZMs): a new start reads from frame 0.
  void clearAll();

  // The next record of every signal, in the per-signal order (statistics pass).
  std::vector<RecordSource> sources();

  // Takes the next record of every channel, the mix and every PZM, in this
  // order, into fr. false after "Unexpected EOF reached for file '%s'\n" on
  // standard error for the first that has none (the rest are not read).
  bool nextFrame(sFrameRecords& fr);

  std::vector<std::unique_ptr<CLeanFront>> Ohrwerk;         // channels
  std::unique_ptr<CLeanFront> OhrwerkMixFile;
  std::vector<std::unique_ptr<CLeanFront>> OhrwerkPZMFile;  // PZM 0 first

 private:
  const sRecordingArgs& Rec;
};

#endif  // FRAME_SIGNALS_H
