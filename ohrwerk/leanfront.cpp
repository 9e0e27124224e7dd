// leanfront.cpp: the simple preprocessor.
#include "leanfront.h"

#include "dbg_mess.h"

static const char* const kModule = "leanfront";

CLeanFrontCore::CLeanFrontCore(FILE* cfg, const SPreFeatureForm& form, const SFramerGeneration& gen)
    : DeviceStr("Ohrwerk.Device", cfg, "???"),
      SampleShift("Ohrwerk.SampleShift", cfg, 0),
      Preemphase("Ohrwerk.Preemphase", cfg, 0.0f),
      VocSelOverlap("", 0),
      SpecRun(kLeanFrameShift, kLeanWindowLen, kLeanFFTLen, DeviceStr.Par ? DeviceStr.Par : "",
              SampleShift.Par, Preemphase.Par, gen),
      PreFeature(kLeanPowerSpecLen, double(kLeanFrqSamp), form),
      FrqSamp(kLeanFrqSamp),
      Rec(nullptr) {
  SpecRun.normWindow(PreFeature.getNormFactor());
}

int CLeanFrontCore::startOhrwerk(const char* name, int offset) {
  if (SpecRun.startAnl(name, offset) != 0) {
    DbgError(kModule, 96, "'COhrwerk' startOhrwerk failed");
    return -1;
  }
  if (SpecRun.getFrqSamp() != FrqSamp) {
    DbgError(kModule, 98, "'COhrwerk' startOhrwerk: sampling frq. of", name ? name : "");
    return -1;
  }
  return 0;
}

int CLeanFrontCore::calcPreFeature() {
  float zc = 0.0f;
  const float* spec = SpecRun.getNextSpec(&zc);
  if (!spec) return -1;
  PreFeature.convPowSpecVec(spec, zc, Rec);
  PreFeature.postPreSpecVec(Rec);
  return 0;
}

int CLeanFrontCore::skipFrames(int n) {
  for (int i = 0; i < n; i++)
    if (calcPreFeature() != 0) return -1;
  return 0;
}

int CLeanFrontCore::passFrames(int n) {
  for (int i = 0; i < n; i++)
    if (SpecRun.skipSpec() != 0) return -1;
  return 0;
}

int CLeanFrontCore::appendOhrwerkPar(FILE* f) {
  int r = DeviceStr.writeStr(f, "// 1. Ohrwerk.  general parameters for preprocessing\n");
  if (DeviceStr.appendPar(f) != 0) r = -1;
  if (SampleShift.appendPar(f) != 0) r = -1;
  if (Preemphase.appendPar(f) != 0) r = -1;
  return r;
}

int CLeanFrontCore::appendPar(FILE* f) {
  int r = appendOhrwerkPar(f);
  if (DeviceStr.writeStr(f, "\n") != 0) r = -1;
  return r;
}

CLeanFront::CLeanFront(FILE* cfg) : CLeanFrontCore(cfg, kPreFeatureForm, kFramerCurrent), prefp(nullptr) {
  prefp = new sPreFeature();
  bindRecord(reinterpret_cast<float*>(prefp));
}

CLeanFront::CLeanFront(FILE* cfg, const SPreFeatureForm& form)
    : CLeanFrontCore(cfg, form, kFramerCurrent), prefp(nullptr) {
  if (PreFeature.getRecordLen() > sizeof(sPreFeature) / sizeof(float))
    DbgFatal(kModule, 64, "'COhrwerk' constructor: record form longer than sPreFeature");
  prefp = new sPreFeature();
  bindRecord(reinterpret_cast<float*>(prefp));
}

CLeanFront::~CLeanFront() { delete prefp; }

sPreFeature* CLeanFront::getNextPre() { return calcPreFeature() == 0 ? prefp : nullptr; }

sPreFeature* CLeanFront::getNextPreValues() {
  float zc = 0.0f;
  const float* spec = SpecRun.getNextSpec(&zc);
  if (!spec) return nullptr;
  PreFeature.convPowSpecValues(spec, zc, Rec);
  return prefp;
}
