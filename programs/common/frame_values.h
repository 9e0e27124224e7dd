// frame_values.h: the frame values of one signal, frame by frame: the four
// values every statistics pass reads (TotalEnergy, SumLoud, ModLoud, ZCRate),
// from a front-end or kept from an earlier read of the same signal.
#ifndef FRAME_VALUES_H
#define FRAME_VALUES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "feature.h"

class CLeanFront;

// One signal's frame values from its first frame on.
class CFrameValueSource {
 public:
  virtual ~CFrameValueSource() = default;
  // The next frame's record with TotalEnergy, SumLoud, ModLoud and ZCRate set
  // (its bands hold no defined values), or null at the end of the signal's
  // data. The record stays the source's until the next call; the caller may
  // change it.
  virtual sPreFeature* next() = 0;
  // Moves past the next frame without its values: true, or false at the end.
  virtual bool skip() = 0;
  // Back to the first frame: 0, or -1 when the signal cannot be read again (the
  // front-end's own lines only; the caller says which signal failed).
  virtual int restart() = 0;
};

// The values as a front-end computes them (getNextPreValues). fe is not owned
// and must be started; restart clears it and starts it on name from skew bytes
// after the header.
class CFrontEndValues : public CFrameValueSource {
 public:
  CFrontEndValues(CLeanFront* fe, std::string name, int skew) : Fe(fe), Name(std::move(name)), Skew(skew) {}
  sPreFeature* next() override;
  bool skip() override;
  int restart() override;

 private:
  CLeanFront* Fe;
  const std::string Name;
  const int Skew;
};

// A source that keeps what the first read of inner gives (up to most frames) and
// gives it again after a restart when that read reached the end of the data:
// the signal is then read once for every pass. Otherwise a restart forgets the
// kept values and restarts inner. most = 0 keeps nothing.
class CKeptFrameValues : public CFrameValueSource {
 public:
  CKeptFrameValues(std::unique_ptr<CFrameValueSource> inner, size_t most);
  sPreFeature* next() override;
  bool skip() override;
  int restart() override;
  // Frees the kept values; from now on every read is the inner source's.
  void forget();
  // The read has reached the end of the data with every frame kept.
  bool complete() const { return Complete; }
  size_t keptFrames() const { return Kept.size(); }

 private:
  struct sValues {
    float TotalEnergy, SumLoud, ModLoud, ZCRate;
  };
  std::unique_ptr<CFrameValueSource> Inner;
  size_t Most;
  std::vector<sValues> Kept;
  size_t Pos = 0;       // next frame
  bool Replay = false;  // reading the kept values after a restart
  bool Complete = false;
  sPreFeature Rec{};  // the kept values of the frame given last
};

#endif  // FRAME_VALUES_H
