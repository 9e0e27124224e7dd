// vadscan_started.h: a vadscan run set up and started on a fixture meeting the
// way the program does it, and a front-end of the test's own for oracles.
#ifndef VADSCAN_STARTED_H
#define VADSCAN_STARTED_H

#include <cstdio>
#include <string>
#include <vector>

#include "feature.h"
#include "framer.h"
#include "leanfront.h"
#include "setup.h"
#include "testsupport.h"
#include "vadscan_data.h"
#include "vocsel.h"
#include "vadscan_fixture.h"

namespace vadfix {

// A run set up and started on a fixture, as the program does it.
struct StartedRun {
  explicit StartedRun(const vadfix::MeetingPlan& plan) : M(vadfix::writeMeeting(Dir, plan)) {
    std::vector<std::string> a = M.args();
    a.insert(a.begin(), "vadscan");
    for (std::string& s : a) Args.push_back(s);
    for (std::string& s : Args) Argv.push_back(&s[0]);
    Argv.push_back(nullptr);
    Err = vadtest::captureStderr([&] {
      Ok = OpenParameterFiles(Argv.data(), Run) == 0 && SplitArguments(int(Args.size()), Argv.data(), Run) == 0;
      if (!Ok) return;
      GetIdentities(Run);
      Ok = ReadSettings(Run) == 0;
      if (!Ok) return;
      InitOhrwerkAndVocSel(Run);
      Ok = StartOhrwerkAll(Run) == 0 && StartVocSelAll(Run) == 0;
    });
  }
  // The program never frees its components; a test does, since none of them
  // writes anything back (posterior detectors, front-ends, window buffers).
  ~StartedRun() {
    for (CLeanFront* p : Run.Ohrwerk) delete p;
    for (CLeanFront* p : Run.OhrwerkPZMFile) delete p;
    for (CSpeechNonSpeechANN* p : Run.VocSel) delete p;
    for (CSpeechNonSpeechANN* p : Run.VocSel2) delete p;
    for (CFramerBuffer* p : Run.Framer) delete p;
    delete Run.OhrwerkMixFile;
    delete Run.VocSelMixFile;
    delete Run.Tool;
    for (FILE* f : {Run.chanfp, Run.vocselchancfgfp, Run.vocselchancfgfp2, Run.vocselmixcfgfp, Run.globoutfp, Run.logfp})
      if (f) std::fclose(f);
    for (FILE* f : Run.outfp)
      if (f && f != stderr && f != stdout) std::fclose(f);
  }
  vadtest::TempDir Dir;
  vadfix::Meeting M;
  std::vector<std::string> Args;
  std::vector<char*> Argv;
  sVadScanRun Run;
  bool Ok = false;
  std::string Err;
};

// Every record of a file read by a front-end of its own.
inline std::vector<sPreFeature> readAll(const std::string& cfg, const std::string& name, int skew) {
  FILE* f = std::fopen(cfg.c_str(), "r");
  CLeanFront fe(f);
  std::vector<sPreFeature> out;
  if (fe.startOhrwerk(name.c_str(), skew) == 0)
    while (sPreFeature* r = fe.getNextPre()) out.push_back(*r);
  fe.clearOhrwerk();
  std::fclose(f);
  return out;
}

}  // namespace vadfix

#endif  // VADSCAN_STARTED_H
