// run_kit: the shared parts of a multi-channel run.
#include "run_kit.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "dbg_mess.h"
#include "io_guard.h"
#include "par_open.h"
#include "result_guard.h"

int truncToInt(float v) {
  // Only NaN compares unequal to itself. The bounds are compared as floats because float(INT_MAX)
  // rounds up to 2^31, which int(v) could not hold. So 3.9 gives 3, -3.9 gives -3, and 3e10 gives
  // INT_MAX.
  if (!(v == v)) return 0;
  if (v >= float(INT_MAX)) return INT_MAX;
  if (v <= float(INT_MIN)) return INT_MIN;
  return int(v);
}

void ReadOutputKeys(FILE* cfg, sResultSettings& s) {
  s.OutputMode = CParEnum("Tools.Result.OutputMode", kOutputModeNames, cfg, s.OutputMode).Par;
  ReadLabelTexts(cfg, s.SpeechLabel, s.SilentLabel);
}

void ReadResultKeys(FILE* cfg, sResultSettings& s) {
  s.SmoothWindowLen = ReadIntKey("Tools.Result.SmoothWindowLen", cfg, s.SmoothWindowLen);
  s.OverlapWanted = ReadBoolKey("Tools.Result.OverlapWanted", cfg, s.OverlapWanted);
  s.SmoothEnergyWanted = ReadBoolKey("Tools.Result.SmoothEnergyWanted", cfg, s.SmoothEnergyWanted);
  s.SmoothEnergyDelta = ReadIntKey("Tools.Result.SmoothEnergyDelta", cfg, s.SmoothEnergyDelta);
  s.UseEnergyToCorrectVocSel = ReadBoolKey("Tools.UseEnergyToCorrectVocSel", cfg, s.UseEnergyToCorrectVocSel);
  s.UseIndividualThres = ReadBoolKey("Tools.UseIndividualThres", cfg, s.UseIndividualThres);
}

void ClearNoneLabels(sResultSettings& s) { ClearNoneLabels(s.SpeechLabel, s.SilentLabel); }

// With out "run", i = 2 and FrameWise this gives "run.2.fwise"; every other mode gives
// "run.2.trs".
std::string ChannelResultName(const std::string& out, int i, int mode) {
  return out + "." + std::to_string(i) + (mode == FrameWise ? ".fwise" : ".trs");
}

int OpenParameterFileSlots(char** argv, const std::vector<sParFileSlot>& slots, const char* module,
                           sMultiChanRun& run) {
  // The names are copied from argv[1] .. argv[slots.size()] before any file is opened, so
  // run.ParFile is complete even when an open below fails.
  run.ParFile.assign(argv + 1, argv + 1 + slots.size());
  // Read only: these programs never destroy a component that writes back.
  for (size_t k = 0; k < slots.size(); ++k) {
    *slots[k].Fp = OpenParameterFile(argv[k + 1], module, slots[k].Nr, slots[k].Text);
    if (!*slots[k].Fp) return -1;
  }
  return 0;
}

namespace {

std::string reportName(const sMultiChanRun& run, const sResultForm& form) {
  // An empty name when the program writes no report; with OutName "run" and suffix ".mm" the
  // report is "run.mm".
  return form.ReportSuffix ? run.OutName + form.ReportSuffix : std::string();
}

const char kGlobalText[] = "can't open global outfile:";
const char kReportText[] = "can't open min/max report:";

// "ERROR <module> <nr>, <text> <name>; <the system's reason>" for a result that
// cannot be created; errno as it stands on entry.
void CantCreate(const sResultForm& form, int nr, const char* text, const std::string& name) {
  // errno is taken as the failed creation left it, before the message is formatted.
  const int err = errno;
  DbgErrorF(form.Module, nr, text, "%s; %s\n", name.c_str(), std::strerror(err));
}

// A name no file can have, and any fault in the name of a result opened only
// after the passes (late), fails the run here, not at the naming after its work.
int refuseUnnameable(const sResultForm& form, const std::vector<std::string>& outs,
                     const std::vector<std::string>& late) {
  // Of the ordinary outputs only a name too long fails here, reported through CheckResultNames for
  // that name alone. Every fault of a late name is reported.
  for (const std::string& name : outs)
    if (CheckResultName(name) != 0 && errno == ENAMETOOLONG) return CheckResultNames({name}, form.Module, form.NrClose);
  return CheckResultNames(late, form.Module, form.NrClose);
}

}  // namespace

int OpenRunResults(sMultiChanRun& run, int mode, const sResultForm& form, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& moreOutputs) {
  const std::string report = reportName(run, form);
  std::vector<std::string> outs;
  for (int i = 0; i < run.nrchanwav; ++i) outs.push_back(ChannelResultName(run.OutName, i, mode));
  outs.push_back(run.OutName);
  // The order of outs is the channel files, OutName, the report, then moreOutputs. Only the global
  // file and the report must be creatable here, since a channel that cannot be created falls back
  // to standard error.
  std::vector<std::string> created = {run.OutName};
  if (form.ReportSuffix) {
    outs.push_back(report);
    created.push_back(report);
  }
  outs.insert(outs.end(), moreOutputs.begin(), moreOutputs.end());
  if (RefuseSharedFiles(form.Module, form.NrShared, outs, inputs) != 0) return -1;
  // A run refused here must not leave empty per-channel files behind.
  const long bad = FindUncreatable(created);
  // bad indexes created: 0 is the global file, 1 the report, and a negative value lets the run go
  // on.
  if (bad == 0) CantCreate(form, form.NrGlobal, kGlobalText, run.OutName);
  if (bad == 1) CantCreate(form, form.NrReport, kReportText, report);
  if (bad >= 0) return -1;
  if (refuseUnnameable(form, outs, moreOutputs) != 0) return -1;

  // One slot per channel exists before any is opened, so the loop fills them by index.
  run.outfp.assign(size_t(run.nrchanwav), nullptr);
  for (int i = 0; i < run.nrchanwav; ++i) {
    const std::string name = ChannelResultName(run.OutName, i, mode);
    FILE* fp = OpenResult(name, "w");
    if (!fp) {
      CantCreate(form, form.NrChannel, "can't open", std::to_string(i) + "-th outfile " + name + "!");
      // The channel then writes to standard error and the run continues; only the global file and
      // the report end it.
      fp = stderr;
    }
    run.outfp[size_t(i)] = fp;
  }
  // When this fails, run.outfp already holds the open channel streams, which CloseRunResults
  // closes.
  run.globoutfp = OpenResult(run.OutName, "w");
  if (!run.globoutfp) {
    CantCreate(form, form.NrGlobal, kGlobalText, run.OutName);
    return -1;
  }
  // Without a report, logfp is left as it stands.
  if (!form.ReportSuffix) return 0;
  run.logfp = OpenResult(report, "w");
  if (!run.logfp) {
    CantCreate(form, form.NrReport, kReportText, report);
    return -1;
  }
  return 0;
}

int CommitRunResults(const char* module, int nr) {
  // "Done" is printed only after CommitResults succeeds.
  if (CommitResults(module, nr) != 0) return -1;
  std::fputs("Done\n", stderr);
  return 0;
}

int CloseRunResults(sMultiChanRun& run, const sResultForm& form) {
  int status = 0;
  // A channel whose file could not be created writes to standard error, which stays open.
  for (FILE*& fp : run.outfp) {
    // Every stream is closed even after an earlier one fails; status only records that one did.
    if (CloseResult(fp, form.Module, form.NrClose) != 0) status = -1;
    fp = nullptr;
  }
  if (CloseResult(run.globoutfp, form.Module, form.NrClose) != 0) status = -1;
  run.globoutfp = nullptr;
  if (CloseResult(run.logfp, form.Module, form.NrClose) != 0) status = -1;
  run.logfp = nullptr;
  return status;
}

void PrintInitLine(const sMultiChanRun& run) {
  std::fprintf(stderr, "Initializing Ohrwerk and VocSel of all %d channels and of MixFile '%s' ... \n",
               run.nrchanwav, run.MixFile.c_str());
}

int StartChannelsAndMix(const sMultiChanRun& run, const std::function<int(int)>& startChan,
                        const std::function<int()>& startMix) {
  std::fprintf(stderr, "Start Ohrwerk of all %d channels ... \n", run.nrchanwav);
  for (int i = 0; i < run.nrchanwav; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    // Only -1 counts as failure; any other return value lets the start go on. ChanFile must hold a
    // name for every channel.
    if (startChan(i) == -1) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, run.ChanFile[size_t(i)].c_str());
      return -1;
    }
  }
  std::fputs("... DONE\n\n", stderr);
  std::fputs("Start Ohrwerk of Mixfile ...\n", stderr);
  // As for the channels, only -1 from startMix stops the run.
  if (startMix() == -1) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    return -1;
  }
  std::fputs("... DONE\n\n", stderr);
  return 0;
}
