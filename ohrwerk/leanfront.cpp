// leanfront.cpp: the simple preprocessor and the analysis chain it shares.
#include "leanfront.h"

#include "dbg_mess.h"

static const char* const kModule = "leanfront";

CLeanSettings::CLeanSettings()
    : DeviceStr("Ohrwerk.Device", "???"), SampleShift("Ohrwerk.SampleShift", 0), Preemphase("Ohrwerk.Preemphase", 0.0f) {}

CLeanSettings::CLeanSettings(FILE* cfg) : CLeanSettings() { read(cfg); }

void CLeanSettings::read(FILE* cfg) {
  // A failed read leaves the value as it was: the default.
  DeviceStr.readPar(cfg);
  SampleShift.readPar(cfg);
  Preemphase.readPar(cfg);
}

int CLeanSettings::appendHead(FILE* f) {
  int r = DeviceStr.writeStr(f, "// 1. Ohrwerk.  general parameters for preprocessing\n");
  if (DeviceStr.appendPar(f) != 0) r = -1;
  return r;
}

int CLeanSettings::appendSignal(FILE* f) {
  int r = SampleShift.appendPar(f);
  if (Preemphase.appendPar(f) != 0) r = -1;
  return r;
}

// SpecRun is declared before PreFeature and is built first, so the window can be scaled by the
// bank's norm factor only here in the body, once both exist.
CLeanChain::CLeanChain(const CLeanSettings& settings, const SPreFeatureForm& form, const SFramerGeneration& gen)
    : SpecRun(kLeanFrameShift, kLeanWindowLen, kLeanFFTLen, settings.getDevice(), settings.getSampleShift(),
              settings.getPreemphase(), gen),
      PreFeature(kLeanPowerSpecLen, double(kLeanFrqSamp), form),
      FrqSamp(kLeanFrqSamp) {
  SpecRun.normWindow(PreFeature.getNormFactor());
}

// Settings is declared before Chain, so read(cfg) has run before Chain's constructor reads the
// device, shift and pre-emphasis; swapping the two members would build the chain on the defaults.
CLeanFrontCore::CLeanFrontCore(FILE* cfg, const SPreFeatureForm& form, const SFramerGeneration& gen)
    : Settings(cfg), Chain(Settings, form, gen), Rec(nullptr) {}

int CLeanFrontCore::startOhrwerk(const char* name, int offset) {
  if (Chain.getAnalysis().startAnl(name, offset) != 0) {
    DbgError(kModule, 96, "'COhrwerk' startOhrwerk failed");
    return -1;
  }
  // The rate is known only after startAnl has opened the file, so a mismatch returns -1 with the
  // file still open.
  if (Chain.getAnalysis().getFrqSamp() != Chain.getFrqSamp()) {
    DbgErrorF(kModule, 98, "'COhrwerk' startOhrwerk: sampling frq. of", "%s is %u Hz, wanted %u Hz\n", name ? name : "",
              Chain.getAnalysis().getFrqSamp(), Chain.getFrqSamp());
    return -1;
  }
  return 0;
}

int CLeanFrontCore::calcPreFeature(bool valuesOnly) {
  float zc = 0.0f;
  const float* spec = Chain.getAnalysis().getNextSpec(&zc);
  if (!spec) return -1;
  const CPreFeatureCore& pre = Chain.getPreFeatureCore();
  // The values-only path skips postPreSpecVec, so the bands are left undefined.
  if (valuesOnly) {
    pre.convPowSpecValues(spec, zc, Rec);
    return 0;
  }
  pre.convPowSpecVec(spec, zc, Rec);
  pre.postPreSpecVec(Rec);
  return 0;
}

int CLeanFrontCore::skipFrames(int n) {
  // Each skipped frame is fully computed, so the record ends up holding the last one; passFrames
  // below only moves the analysis on.
  for (int i = 0; i < n; i++)
    if (calcPreFeature() != 0) return -1;
  return 0;
}

int CLeanFrontCore::passFrames(int n) {
  for (int i = 0; i < n; i++)
    if (Chain.getAnalysis().skipSpec() != 0) return -1;
  return 0;
}

int CLeanFrontCore::appendOhrwerkPar(FILE* f) {
  // Both writes are always tried; r keeps -1 if either failed.
  int r = Settings.appendHead(f);
  if (Settings.appendSignal(f) != 0) r = -1;
  return r;
}

int CLeanFrontCore::appendPar(FILE* f) {
  int r = appendOhrwerkPar(f);
  if (Settings.writeStr(f, "\n") != 0) r = -1;
  return r;
}

// prefp must exist before bindRecord, because Rec points into it. The object owns prefp and frees
// it in the destructor.
CLeanFront::CLeanFront(FILE* cfg) : CLeanFrontCore(cfg, kPreFeatureForm, kFramerCurrent), prefp(nullptr) {
  prefp = new sPreFeature();
  bindRecord(CPreRecordView(*prefp));
}

CLeanFront::CLeanFront(FILE* cfg, const SPreFeatureForm& form)
    : CLeanFrontCore(cfg, form, kFramerCurrent), prefp(nullptr) {
  // The length is checked before allocating, so a form longer than sPreFeature stops the program
  // before any write past the record.
  if (getPreFeatureCore().getRecordLen() > sizeof(sPreFeature) / sizeof(float))
    DbgFatal(kModule, 64, "'COhrwerk' constructor: record form longer than sPreFeature");
  prefp = new sPreFeature();
  bindRecord(CPreRecordView(*prefp));
}

CLeanFront::~CLeanFront() { delete prefp; }

// Every call returns the same prefp, and the next frame overwrites it.
sPreFeature* CLeanFront::getNextPre() { return calcPreFeature() == 0 ? prefp : nullptr; }

sPreFeature* CLeanFront::getNextPreValues() { return calcPreFeature(true) == 0 ? prefp : nullptr; }
