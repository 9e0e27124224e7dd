// chain_data.h: the generated meeting and the models vadfit trains on it, which
// every chain test reads. ctest makes them once per suite run (the setup test
// chains_make_data writes them into the build tree and hands the directory to
// the tests in VAD_CHAIN_DATA); a test executable run by hand makes its own.
#ifndef CHAIN_DATA_H
#define CHAIN_DATA_H

#include <string>

#include "meetgen.h"
#include "testsupport.h"

namespace chains {

// vadfit's keys: Zar labels, both extra values off (24-value channel records,
// the length vadone and vadscan-c read), the mix normalised like the channels.
extern const char kFitCfg[];

struct sChainData {
  std::string Dir;         // holds the meeting, fit.cfg, the initial and the trained models
  meetgen::sMeeting M;     // its signals, script and label files
  vadtest::RunResult Fit;  // vadfit's run that wrote the models into Dir
  std::string chanModel() const { return Dir + "/vocsel-chan0.cfg"; }
  std::string mixModel() const { return Dir + "/vocsel-mix.cfg"; }
};

// vadfit on the meeting of d from its initial model files with the
// configuration file cfg, writing its models into cwd.
vadtest::RunResult RunVadfit(const sChainData& d, const std::string& cfg, const std::string& cwd);

// Writes the meeting (the default plan: 620 s, three channels, the last a
// crosstalk seat, one PZM), its labels and vadfit's input files into dir
// (which must exist), runs vadfit there and records all of it in dir for
// Load. 0 when the files were written, whatever vadfit did (its run is in
// out.Fit); else -1 with the reason in err.
int Make(const std::string& dir, sChainData& out, std::string& err);

// Reads what Make recorded in dir: 0, or -1 with the reason in err (no
// record, a bad line).
int Load(const std::string& dir, sChainData& out, std::string& err);

}  // namespace chains

#endif  // CHAIN_DATA_H
