/*
 * Runs framedump. It reads the configuration, builds a front end for each channel, the mix and
 * each PZM, and writes feature and label pfiles frame by frame. RunFrameDump fixes the order:
 * settings, front ends, output files, label names, label files, runs, skews, start, frame count,
 * statistics pass, restart, headers, writing pass, closing. sFrameDumpRun carries all shared
 * state. One index serves signalName, featout, labout and Stats: channel i at i, the mix at
 * nrchanwav, PZM p after it. Channel 0 is read once to count frames and every source is read once
 * for statistics, so each pass begins with a clear and a restart.
 */
#include "framedump.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chan_labels.h"
#include "chanid.h"
#include "dbg_mess.h"
#include "feature.h"
#include "frame_signals.h"
#include "io_guard.h"
#include "lab_runs.h"
#include "out_names.h"
#include "pfile.h"
#include "pfile_out.h"
#include "result_guard.h"

static const char* const kModule = "framedump";

namespace {

// This is handed to Out in the constructor; write failures are reported under code 470 with the
// file's name.
void ReportWriteFailure(const sOutFile& o) {
  DbgErrorSys(kModule, 470, "can't write outfile", o.Name.c_str());
}

int StartChannel(sFrameDumpRun& r, int i) { return r.Sig.startChannel(i, r.NrSkipBytes[size_t(i)]); }

// In NrSkipBytes the PZM entries follow the channels directly, with no mix slot, so PZM p sits at
// nrchanwav + p.
int StartPzm(sFrameDumpRun& r, int p) { return r.Sig.startPzm(p, r.NrSkipBytes[size_t(r.nrchanwav + p)]); }

}  // namespace

sFrameDumpRun::sFrameDumpRun() : Out(ReportWriteFailure) {}

sFrameDumpRun::~sFrameDumpRun() {
  // Outputs, the front ends and the Tool are released before chanfp is closed, the stream they
  // were created from.
  featout.clear();
  labout.clear();
  Sig.Ohrwerk.clear();
  Sig.OhrwerkMixFile.reset();
  Sig.OhrwerkPZMFile.clear();
  Tool.reset();
  if (chanfp) std::fclose(chanfp);
}

const std::string& sFrameDumpRun::signalName(int idx) const {
  // For example, with two channels and one PZM: idx 0 and 1 are channels, 2 is the mix, 3 is PZM
  // 0.
  if (idx < nrchanwav) return Args.ChanFile[size_t(idx)];
  if (idx == nrchanwav) return Args.MixFile;
  return Args.PzmFile[size_t(idx - nrchanwav - 1)];
}

void InitOhrwerk(sFrameDumpRun& r) {
  std::printf("Initializing Ohrwerk of all %d channels and of MixFile '%s' ... \n", r.nrchanwav,
              r.Args.MixFile.c_str());
  r.Tool = std::make_unique<CTool>(r.chanfp);
  r.Sig.createMixAndPzms(r.chanfp);
  for (int i = 0; i < r.nrchanwav; i++) r.Sig.createChannel(r.chanfp);
  std::printf("... Done\n");
}

int OpenOutfiles(sFrameDumpRun& r) {
  std::printf("Open Outfiles ...\n");
  const sFrameDumpSettings& s = r.Set;
  size_t total = size_t(r.nrchanwav + 1 + r.nrpzm);
  r.featout.clear();
  r.labout.clear();
  r.featout.resize(total);
  r.labout.resize(total);
  std::vector<sOutFile*> wanted;
  // Only switched-on kinds get a name and a place in wanted. With only ChanFeatFileOut on, featout
  // 0 to n-1 are named and every other entry stays unnamed and unopened.
  for (int idx = 0; idx < int(total); idx++) {
    bool isChan = idx < r.nrchanwav, isMix = idx == r.nrchanwav;
    bool feat = isChan ? s.ChanFeatFileOut : isMix ? s.MixFeatFileOut : s.PzmFeatFileOut;
    bool lab = isChan ? s.ChanLabFileOut : isMix ? s.MixLabFileOut : s.PzmLabFileOut;
    if (feat) {
      r.featout[size_t(idx)].Name = DumpOutName(r.Args.OutPath, r.signalName(idx), s.FeatEnding);
      wanted.push_back(&r.featout[size_t(idx)]);
    }
    if (lab) {
      r.labout[size_t(idx)].Name = DumpOutName(r.Args.OutPath, r.signalName(idx), s.LabEnding);
      wanted.push_back(&r.labout[size_t(idx)]);
    }
  }

  std::vector<std::string> outs, ins;
  for (sOutFile* o : wanted) outs.push_back(o->Name);
  ins.push_back(r.Args.CfgFile);
  for (const std::string& n : r.Args.ChanFile) ins.push_back(n);
  for (const std::string& n : r.Args.LabFile) ins.push_back(n);
  ins.push_back(r.Args.MixFile);
  for (const std::string& n : r.Args.PzmFile) ins.push_back(n);
  // Every output name is checked against every input before anything is opened, so a clash returns
  // before any output is opened.
  if (RefuseSharedFiles(kModule, 361, outs, ins) != 0) return -1;

  // OpenOutFiles gives the index in wanted of the first file that failed, or a negative value.
  long bad = OpenOutFiles(wanted);
  if (bad >= 0) {
    DbgErrorSys(kModule, 368, "can't open outfile", wanted[size_t(bad)]->Name.c_str());
    return -1;
  }
  std::printf("... Done\n");
  return 0;
}

int InitLabelInfo(sFrameDumpRun& r) {
  std::printf("InitLabelInfo ...\n");
  // In XML input mode the lists are made with keyword "XML"; otherwise the Tool's
  // Tools.Label.Keyword value is used.
  r.Labels.makeLists(r.nrchanwav, LabelListKeyword(r.Set, *r.Tool));
  std::printf("Keyword read\n");
  ClearNoneLabels(r.Set);

  // Both counts default to 1, so a missing count still requires index 0 of its names.
  int nrSi = CParInt("Tools.NrSiLabel", r.chanfp, 1).Par;
  if (ReadLabelNames(r.chanfp, "Tools.Label.SilentName.", "SilentLabel", nrSi, r.Args.CfgFile, r.SiLabel) != 0)
    return -1;
  int nrSp = CParInt("Tools.NrSpLabel", r.chanfp, 1).Par;
  if (ReadLabelNames(r.chanfp, "Tools.Label.SpeechName.", "SpeechLabel", nrSp, r.Args.CfgFile, r.SpLabel) != 0)
    return -1;
  std::printf("... Done\n");
  return 0;
}

int OpenLabFiles(sFrameDumpRun& r) {
  std::printf("Open labfiles for all channels ...\n");
  long bad = r.Labels.openFiles(r.Args.LabFile);
  if (bad >= 0) {
    DbgError(kModule, 397, "can't open label-file:", r.Args.LabFile[size_t(bad)].c_str());
    return -1;
  }
  std::printf("... DONE\n\n");
  return 0;
}

void DefineRuns(sFrameDumpRun& r) {
  std::printf("Define 'runs' for all channels ...\n");
  // One run list per channel. A label file that cannot be read is reported, and the run goes on
  // with whatever readRuns left in its list.
  r.Runs.assign(size_t(r.nrchanwav), std::vector<sRun>());
  for (int i = 0; i < r.nrchanwav; i++)
    if (r.Labels.readRuns(i, r.SiLabel, r.Set.CtrlOutput, r.Runs[size_t(i)]) != 0)
      DbgError(kModule, 432, "can't read label-file:", r.Args.LabFile[size_t(i)].c_str());
  std::printf("... DONE\n\n");
}

void ComputeSkews(sFrameDumpRun& r) {
  int total = r.nrchanwav + r.nrpzm;
  r.NrSkipBytes.assign(size_t(total), 0);
  if (!r.Set.CorrectForSkew) return;
  for (int k = 0; k < total; k++) {
    // Only a single-character id is passed to SkewOfIdChar; any other id passes '\0'.
    int skew = SkewOfIdChar(r.ChanId[size_t(k)].size() == 1 ? r.ChanId[size_t(k)][0] : '\0');
    if (skew < 0) continue;  // not a hex id: read from the first sample
    r.NrSkipBytes[size_t(k)] = skew;
    std::fprintf(stderr, "chan: %d, Id: %s, skew: %d\n", k, r.ChanId[size_t(k)].c_str(), skew);
  }
}

void CorrectRuns(sFrameDumpRun& r) {
  for (int i = 0; i < r.nrchanwav; i++) {
    // Only channels are corrected. A PZM's skew affects only where its reading starts.
    int frames = SkewBytesToFrames(r.NrSkipBytes[size_t(i)]);
    std::fprintf(stderr, "Correction of Labels of Chan %s by %d frames\n", r.ChanId[size_t(i)].c_str(),
                 frames);
    MoveRunStarts(r.Runs[size_t(i)], frames);
  }
}

int StartOhrwerkAll(sFrameDumpRun& r) {
  std::printf("Start Ohrwerk of all %d channels ... \n", r.nrchanwav);
  for (int i = 0; i < r.nrchanwav; i++) {
    std::printf("... %d\n", i);
    if (StartChannel(r, i) != 0) return -1;
  }
  std::printf("... DONE\n\n");
  std::printf("Start Ohrwerk of Mixfile ...\n");
  if (r.Sig.startMix() != 0) return -1;
  std::printf("... DONE\n\n");
  std::printf("Start Ohrwerk of all PZMfiles ...\n");
  for (int p = 0; p < r.nrpzm; p++) {
    std::printf("%s\n", r.Args.PzmFile[size_t(p)].c_str());
    if (StartPzm(r, p) != 0) return -1;
  }
  std::printf("... DONE\n\n");
  return 0;
}

int CountFrames(sFrameDumpRun& r) {
  std::fprintf(stderr, "Determine length of signal-files ...\n");
  // Only channel 0 is counted, and its count becomes nrframe for every signal.
  CLeanFront& o = *r.Sig.Ohrwerk[0];
  o.clearOhrwerk();
  if (StartChannel(r, 0) != 0) return -1;
  long n = 0;
  while (o.getNextPre()) n++;
  // Restarting after the count puts channel 0 back at frame 0 for the statistics pass.
  o.clearOhrwerk();
  if (StartChannel(r, 0) != 0) return -1;
  r.nrframe = n;
  std::fprintf(stderr, "... DONE\n\n");
  return 0;
}

void StatisticsPass(sFrameDumpRun& r) {
  std::printf("Determine minima and maxima of special features ...\n");
  // Stats gets nrchanwav + 1 + nrpzm entries, and usedframes is set here.
  GetMinMaxMult(r.nrframe, r.Set.NormSpecialFeatChanPerc, r.nrchanwav, r.nrpzm, r.Sig.sources(), r.Stats,
                r.usedframes);
  std::printf("... DONE\n\n");
}

int RestartOhrwerkAll(sFrameDumpRun& r) {
  std::printf("... Clear and restart Ohrwerk of all %d channels ... \n", r.nrchanwav);
  int rc = 0;
  // The rc == 0 conditions stop the restart at the first failure; later sources stay cleared.
  for (int i = 0; i < r.nrchanwav && rc == 0; i++) {
    std::printf("... %d\n", i);
    r.Sig.Ohrwerk[size_t(i)]->clearOhrwerk();
    rc = StartChannel(r, i);
  }
  if (rc == 0) {
    r.Sig.OhrwerkMixFile->clearOhrwerk();
    rc = r.Sig.startMix();
  }
  for (int p = 0; p < r.nrpzm && rc == 0; p++) {
    r.Sig.OhrwerkPZMFile[size_t(p)]->clearOhrwerk();
    rc = StartPzm(r, p);
  }
  if (rc != 0) std::fprintf(stderr, "Can't restart ohrwerk of all sigfiles! Aborting ... \n");
  return rc;
}

int WriteHeaders(sFrameDumpRun& r) {
  int rc = 0;
  // A failed header sets rc, but every remaining header is still attempted.
  auto head = [&](sOutFile& o, int nfeat, int nlab, const char* code) {
    if (r.Out.header(o, r.nrframe, nfeat, nlab, code) != 0) rc = -1;
  };
  // The order is channel features, PZM features, mix features, then the label files in the same
  // order.
  for (int i = 0; i < r.nrchanwav; i++) head(r.featout[size_t(i)], kDumpChanFeatLen, 0, kPfileFormatChannel);
  for (int p = 0; p < r.nrpzm; p++) head(r.featout[size_t(r.pzmIndex(p))], kDumpMixFeatLen, 0, kPfileFormatMix);
  head(r.featout[size_t(r.mixIndex())], kDumpMixFeatLen, 0, kPfileFormatMix);
  for (int i = 0; i < r.nrchanwav; i++) head(r.labout[size_t(i)], 0, 1, kPfileFormatLabel);
  for (int p = 0; p < r.nrpzm; p++) head(r.labout[size_t(r.pzmIndex(p))], 0, 1, kPfileFormatLabel);
  head(r.labout[size_t(r.mixIndex())], 0, 1, kPfileFormatLabel);
  return rc;
}

int WriteFeaturesLabels(sFrameDumpRun& r, long f, const sFrameRecords& fr) {
  int rc = 0;
  int32_t mixLabel = 0;
  for (int i = 0; i < r.nrchanwav; i++) {
    // The mix label is the bitwise OR of the channel labels, so channel labels 0, 1, 0 give a mix
    // label of 1. Every PZM label file gets the mix label.
    int32_t label = r.RunTable[size_t(i)].covers(f);
    mixLabel |= label;
    // Failures are collected with |=, and the rest of the frame is still written.
    rc |= r.Out.feat(r.featout[size_t(i)], f, fr.prefp[size_t(i)], kDumpChanFeatLen);
    rc |= r.Out.lab(r.labout[size_t(i)], f, label);
  }
  rc |= r.Out.feat(r.featout[size_t(r.mixIndex())], f, fr.prefpmixfile, kDumpMixFeatLen);
  rc |= r.Out.lab(r.labout[size_t(r.mixIndex())], f, mixLabel);
  for (int p = 0; p < r.nrpzm; p++)
    rc |= r.Out.feat(r.featout[size_t(r.pzmIndex(p))], f, fr.prefppzmfile[size_t(p)], kDumpMixFeatLen);
  for (int p = 0; p < r.nrpzm; p++) rc |= r.Out.lab(r.labout[size_t(r.pzmIndex(p))], f, mixLabel);
  return rc;
}

int WritingPass(sFrameDumpRun& r) {
  sDumpNormSettings ns;
  SetNormSwitches(r.Set, ns);
  ns.NormPzm = r.Set.NormSpecialFeatPzm;

  r.RunTable.clear();
  // The table is built from Runs after CorrectRuns, so corrected run starts apply.
  for (auto& runs : r.Runs) r.RunTable.emplace_back(runs);

  sFrameRecords fr;
  for (long f = 0; f < r.nrframe; f++) {
    // If a source ends before nrframe, the pass stops and still returns 0.
    if (!r.Sig.nextFrame(fr)) return 0;
    // Records are normalised in place before they are written, using Stats from the statistics
    // pass.
    NormSpecialFeatures(ns, fr.prefp.data(), r.nrchanwav, fr.prefpmixfile, fr.prefppzmfile.data(), r.nrpzm,
                        r.Stats);
    if (WriteFeaturesLabels(r, f, fr) != 0) return -1;
  }
  return 0;
}

int CloseOutfiles(sFrameDumpRun& r) {
  int rc = 0;
  // Every feature file, then every label file, is closed even after an earlier close fails.
  for (std::vector<sOutFile>* v : {&r.featout, &r.labout})
    for (sOutFile& o : *v)
      if (r.Out.close(o) != 0) rc = -1;
  return rc;
}

int RunFrameDump(sFrameDumpRun& r) {
  // Read only: none of framedump's components writes back.
  r.chanfp = OpenInputFile(r.Args.CfgFile, "r");
  if (!r.chanfp) {
    std::fprintf(stderr, "can't open ohrwerk-cfg-file: %s\n", r.Args.CfgFile.c_str());
    std::fprintf(stderr, "Can't open all cfg-files, aborting!\n");
    return -1;
  }
  for (const std::string& n : r.Args.ChanFile) r.ChanId.push_back(GetChanIdentity(n.c_str()).Id);
  for (const std::string& n : r.Args.PzmFile) r.ChanId.push_back(GetChanIdentity(n.c_str()).Id);
  // Only the channel ids name percentile keys; the PZM ids follow them in ChanId and serve only
  // for skews.
  std::vector<std::string> chanIds(r.ChanId.begin(), r.ChanId.begin() + r.nrchanwav);
  ReadFrameDumpSettings(r.chanfp, chanIds, r.Set);
  // This is only a warning: the run continues, and every channel's PZM value becomes 0.
  if (r.Set.UsePZMEnergy && r.nrpzm == 0)
    DbgWarn(kModule, 289, "no pzmfile: Tools.UsePZMEnergy sets the pzm value of every channel to 0");

  InitOhrwerk(r);
  if (OpenOutfiles(r) != 0) return -1;
  if (InitLabelInfo(r) != 0) return -1;
  if (OpenLabFiles(r) != 0) return -1;
  DefineRuns(r);
  ComputeSkews(r);
  if (r.Set.CorrectLabelInfo) CorrectRuns(r);
  if (StartOhrwerkAll(r) != 0) {
    std::fprintf(stderr, "Could not start ohrwerk of all files! Aborting ...\n");
    return -1;
  }
  if (CountFrames(r) != 0) {
    std::fprintf(stderr, "Can't restart ohrwerk of all sigfiles! Aborting ... \n");
    return -1;
  }
  StatisticsPass(r);

  // These lines only print messages; the normalisation itself happens in WritingPass.
  if (r.Set.normChan())
    std::printf("Normalize Special features of individual channels ...\n");
  if (r.Set.NormSpecialFeatMix) std::printf("Normalize Special features of mixfile ...\n");
  if (r.Set.NormSpecialFeatPzm) std::printf("Normalize Special features of pzmfiles ...\n");
  if (RestartOhrwerkAll(r) != 0) return -1;

  int rc = WriteHeaders(r);
  if (rc == 0) rc = WritingPass(r);
  // The front ends are cleared before the output files are closed.
  r.Sig.clearAll();
  if (CloseOutfiles(r) != 0) rc = -1;
  // CommitResults is reached only when headers, writing and every close succeeded.
  if (rc != 0 || CommitResults(kModule, 470) != 0) return -1;
  std::printf("... DONE\n\n");
  std::printf("Free memory ...\n");
  std::printf("Done\n");
  return 0;
}

int FrameDumpMain(int argc, char** argv) {
  sFrameDumpRun r;
  // RunRecordingMain is given the parser, the usage text and RunFrameDump, with r as the shared
  // state.
  return RunRecordingMain(argc, argv, r, ParseFrameDumpArgs, kFrameDumpUsage, RunFrameDump);
}
