// leanfront.h: CLeanFront, the simple per-frame preprocessor of the batch
// programs: one object per signal file, one feature record per 10 ms frame.
//
// Settings (parameter file, read at construction): Ohrwerk.Device ("FileILS",
// "FileNIST" or "AudioFile"; anything else ends the program), Ohrwerk.SampleShift
// (right shift of every sample in bits), Ohrwerk.Preemphase (up to 1e-32: off).
//
// Frame k after a start is the 256-sample window from sample 160 k on, counted
// from the header end plus the start skew. Frames come in pairs from one
// transform: R whole reads of 320 samples give 2R - 2 frames.
//
// The analysis chain (CLeanSettings, CLeanChain) is shared with the look-ahead
// preprocessor (ohrw_zar.h), which holds it as a member. CLeanFrontCore holds
// everything a library generation of this preprocessor shares; a generation is
// a derived class of the same name in its own namespace, giving its record
// layout (SPreFeatureForm) and its window-buffer generation.
#ifndef LEANFRONT_H
#define LEANFRONT_H

#include <cstdio>

#include "featcalc.h"
#include "feature.h"
#include "paramet.h"
#include "specrun.h"

// The fixed analysis chain of the front-ends (16 kHz signals).
enum {
  kLeanFrqSamp = 16000,     // Hz every file must have
  kLeanFrameShift = 160,    // samples per frame (10 ms), also the block length
  kLeanWindowLen = 256,     // samples per analysis window
  kLeanFFTLen = 256,        // transform points
  kLeanPowerSpecLen = 128,  // spectral bins fed to the Bark bank
};

// The three settings of the analysis chain.
class CLeanSettings {
 public:
  // The defaults: Ohrwerk.Device "???" (no device: building the chain on it
  // ends the program), Ohrwerk.SampleShift 0, Ohrwerk.Preemphase 0.0. Reads nothing.
  CLeanSettings();
  // The defaults, then read(cfg).
  explicit CLeanSettings(FILE* cfg);
  CLeanSettings(const CLeanSettings&) = delete;
  CLeanSettings& operator=(const CLeanSettings&) = delete;

  // Reads Ohrwerk.Device, Ohrwerk.SampleShift and Ohrwerk.Preemphase from cfg,
  // in this order; a missing or unreadable key keeps its value after the
  // reader's ERROR line (the order of those lines is the order of the reads).
  void read(FILE* cfg);
  // The comment line "// 1. Ohrwerk.  general parameters for preprocessing"
  // and Ohrwerk.Device; 0, or -1 when a write failed.
  int appendHead(FILE* f);
  // Ohrwerk.SampleShift and Ohrwerk.Preemphase; 0, or -1 when a write failed.
  int appendSignal(FILE* f);
  // Writes text to f: 0, or -1 after the writer's ERROR line.
  int writeStr(FILE* f, const char* text) { return DeviceStr.writeStr(f, text); }

  const char* getDevice() const { return DeviceStr.Par ? DeviceStr.Par : ""; }
  int getSampleShift() const { return SampleShift.Par; }
  float getPreemphase() const { return Preemphase.Par; }

 private:
  CParString DeviceStr;
  CParInt SampleShift;
  CParFloat Preemphase;
};

// The fixed analysis chain for 16 kHz signals: window buffer and spectra, and
// the Bark bank of a record form.
class CLeanChain {
 public:
  // Builds the window buffer on the settings' device (FATAL when unknown) of
  // the window-buffer generation gen, the bank for form (a static form, kept
  // by reference), and scales the window by the bank's norm factor. Not started.
  CLeanChain(const CLeanSettings& settings, const SPreFeatureForm& form, const SFramerGeneration& gen);
  CLeanChain(const CLeanChain&) = delete;
  CLeanChain& operator=(const CLeanChain&) = delete;

  CSigAnalyse& getAnalysis() { return SpecRun; }
  const CSigAnalyse& getAnalysis() const { return SpecRun; }
  const CPreFeatureCore& getPreFeatureCore() const { return PreFeature; }
  // The rate every file must have (16000 Hz).
  unsigned getFrqSamp() const { return FrqSamp; }

 private:
  CSigAnalyse SpecRun;
  CPreFeatureCore PreFeature;
  const unsigned FrqSamp;
};

class CLeanFrontCore {
 public:
  CLeanFrontCore(const CLeanFrontCore&) = delete;
  CLeanFrontCore& operator=(const CLeanFrontCore&) = delete;

  // Starts on file name, skipping offset bytes after the header (the start skew;
  // 0 for none). 0; -1 when the file cannot be started (ERROR 96, below the
  // reader's own report) or is not sampled at 16000 Hz (ERROR 98 with the name,
  // the rate found and the one wanted; the file then stays open until the next
  // start, stop or clear).
  int startOhrwerk(const char* name, int offset);
  // Computes and discards n frames (the record holds the last). 0; -1 when the
  // data end first. n < 1 returns 0 without reading.
  int skipFrames(int n);
  // Moves past n frames, reading the same samples, without computing them (the
  // record keeps its contents): 0; -1 when the data end first. n < 1 returns 0.
  int passFrames(int n);
  // Closes the file (warns when it is already closed).
  void stopOhrwerk() { Chain.getAnalysis().stopAnl(); }
  // Closes the file silently and resets the window buffer: a new start delivers
  // from the first frame again.
  void clearOhrwerk() { Chain.getAnalysis().clearAnl(); }

  // Appends the comment line "// 1. Ohrwerk.  general parameters for
  // preprocessing", the three settings and an empty line to f; -1 when any write
  // failed, else 0. appendOhrwerkPar leaves out the closing line end.
  int appendPar(FILE* f);
  int appendOhrwerkPar(FILE* f);

  const CPreFeatureCore& getPreFeatureCore() const { return Chain.getPreFeatureCore(); }
  // The values read for Ohrwerk.Device (its reader's name in the window
  // buffer's device table), Ohrwerk.SampleShift and Ohrwerk.Preemphase.
  const char* getDevice() const { return Settings.getDevice(); }
  int getSampleShift() const { return Settings.getSampleShift(); }
  float getPreemphase() const { return Settings.getPreemphase(); }
  // True when its window buffer filters with pre-emphasis, whose memory every
  // buffer of the process shares (framer.h): reads must then keep one order.
  bool sharesFilterMemory() const { return PreemphasisOn(getPreemphase()); }
  unsigned getFrqSamp() const { return Chain.getFrqSamp(); }
  // Samples read since the last start (whole requests).
  unsigned long getSampleAnz() const { return Chain.getAnalysis().getSampleAnz(); }

 protected:
  // Reads the settings from cfg, then builds the chain for the record layout
  // form on the window-buffer generation gen. The derived class binds its
  // record with bindRecord before the first frame.
  CLeanFrontCore(FILE* cfg, const SPreFeatureForm& form, const SFramerGeneration& gen);
  ~CLeanFrontCore() {}
  void bindRecord(const CPreRecordView& rec) { Rec = rec.values(); }
  // The next frame into the record: 0, or -1 at the end (the record keeps its
  // last contents). valuesOnly: the four frame values only (convPowSpecValues).
  int calcPreFeature(bool valuesOnly = false);

  CLeanSettings Settings;
  CLeanChain Chain;
  float* Rec;  // the derived class's record as a flat vector (not owned here)
};

// The current library's preprocessor: 26-value sPreFeature records.
class CLeanFront : public CLeanFrontCore {
 public:
  // cfg: the parameter file (read here, not kept). Not started.
  explicit CLeanFront(FILE* cfg);
  // The same for a program build whose records are laid out by another form in
  // the same sPreFeature (up to 26 values; a longer form ends the program with a
  // FATAL line). The values past the form's record stay 0.
  CLeanFront(FILE* cfg, const SPreFeatureForm& form);
  ~CLeanFront();

  // The next frame's record, or NULL at the end of the data (and after it) and,
  // with the analysis' ERROR, before any start. The record is owned by the
  // object and overwritten by the next frame; the caller may change it (the
  // programs fill the two further values) until its next call.
  sPreFeature* getNextPre();
  // The same frame with only TotalEnergy, ZCRate, SumLoud and ModLoud computed
  // (bit for bit as getNextPre gives them) and the further values 0; the bands
  // hold no defined values. For callers that read no band.
  sPreFeature* getNextPreValues();
  // The record as it stands (the last frame computed).
  sPreFeature* getPre() { return prefp; }

 private:
  sPreFeature* prefp;
};

#endif  // LEANFRONT_H
