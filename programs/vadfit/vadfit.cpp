/*
 * Runs one training of the channel and mix models over a recording. It opens the parameter files,
 * reads the settings, builds front-ends and models, and makes a statistics pass. It then sets a
 * frame limit from the label files and makes a second pass from the start that normalises frames,
 * writes pfile rows and adapts the models. sVadFitRun carries all state between the steps, and
 * RunVadFit calls them in dependency order: settings before the models sized from them, and
 * channel model 0 before the label names it counts. Model files are written only after both
 * passes.
 */
#include "vadfit.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chan_labels.h"
#include "dbg_mess.h"
#include "feature.h"
#include "io_guard.h"
#include "keep_alive.h"
#include "out_names.h"
#include "par_open.h"
#include "pfile.h"
#include "pfile_out.h"
#include "result_guard.h"
#include "vocsel.h"

static const char* const kModule = "vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple";

namespace {

// 160 samples per frame at 16 kHz gives 0.01 s.
constexpr double kFramePeriod = 160.0 / 16000.0;  // seconds

// Handed to the pfile writer at construction, so each failed write reports its file under message
// 345.
void ReportWriteFailure(const sOutFile& o) {
  DbgErrorSys(kModule, 345, "can't write outfile", o.Name.c_str());
}

}  // namespace

sVadFitRun::sVadFitRun() : Out(ReportWriteFailure) {}

sVadFitRun::~sVadFitRun() {
  // After a completed run, the own models are already reset and the other two moved out; this
  // covers a run that stopped early.
  for (auto& m : VocSelOwn) KeepAlive(std::move(m));
  KeepAlive(std::move(VocSelCommon));
  KeepAlive(std::move(VocSelMixFile));
  // A null pointer means that file was never opened.
  for (FILE* f : {chanfp, vocselchanfp, vocselmixfp})
    if (f) std::fclose(f);
}

int OpenCfgFiles(sVadFitRun& r) {
  // Opened in argument order; the first failure stops the rest and leaves the later pointers null
  // for the destructor.
  r.chanfp = OpenParameterFile(r.Args.OhrwerkCfg, kModule, 88, "can't open ohrwerk-cfg-file:");
  if (!r.chanfp) return -1;
  r.vocselchanfp = OpenParameterFile(r.Args.ChanCfg, kModule, 90, "can't open vocsel-cfg-file:");
  if (!r.vocselchanfp) return -1;
  r.vocselmixfp = OpenParameterFile(r.Args.MixCfg, kModule, 92, "can't open vocsel-cfg-file:");
  if (!r.vocselmixfp) return -1;
  return 0;
}

int OpenChanModelForWriteBack(sVadFitRun& r) {
  // A shared model never writes back, so its file stays open for reading only.
  if (r.Set.VadUseCommonForAllChan) return 0;
  return OpenForWriteBack(r.vocselchanfp, r.Args.ChanCfg, kDetectorWriteBackKeys, kModule, 90,
                          "can't open vocsel-cfg-file:");
}

// Channel 2's model goes to vocsel-chan2.cfg.
std::string ModelFileName(int i) { return "vocsel-chan" + std::to_string(i) + ".cfg"; }
const char* const kMixModelFile = "vocsel-mix.cfg";

int OpenPfiles(sVadFitRun& r) {
  const sVadFitSettings& s = r.Set;
  r.chanFeat.clear();
  r.chanLab.clear();
  // Every channel gets both slots so indexes match channels; slots whose key is off get no name
  // and are not in wanted.
  r.chanFeat.resize(size_t(r.nrchanwav));
  r.chanLab.resize(size_t(r.nrchanwav));
  std::vector<sOutFile*> wanted;
  for (int i = 0; i < r.nrchanwav; i++) {
    if (s.ChanFeatFileOut) {
      r.chanFeat[size_t(i)].Name = FitOutName(r.Args.ChanFile[size_t(i)], s.FeatEnding);
      wanted.push_back(&r.chanFeat[size_t(i)]);
    }
    if (s.ChanLabFileOut) {
      r.chanLab[size_t(i)].Name = FitOutName(r.Args.ChanFile[size_t(i)], s.LabEnding);
      wanted.push_back(&r.chanLab[size_t(i)]);
    }
  }
  if (s.MixFeatFileOut) {
    r.mixFeat.Name = FitOutName(r.Args.MixFile, s.FeatEnding);
    wanted.push_back(&r.mixFeat);
  }
  if (s.MixLabFileOut) {
    r.mixLab.Name = FitOutName(r.Args.MixFile, s.LabEnding);
    wanted.push_back(&r.mixLab);
  }

  // note: the model files may be the parameter files named on the command line
  // (training again from the last models): those are read before being rewritten
  std::vector<std::string> outs, signals;
  // The N channel model names and the mix model name come first in outs; the slice below depends
  // on this order.
  for (int i = 0; i < r.nrchanwav; i++) outs.push_back(ModelFileName(i));
  outs.push_back(kMixModelFile);
  for (sOutFile* o : wanted) outs.push_back(o->Name);
  signals.push_back(r.Args.MixFile);
  for (const std::string& n : r.Args.ChanFile) signals.push_back(n);
  for (const std::string& n : r.Args.LabFile) signals.push_back(n);
  for (const std::string& n : r.Args.PzmFile) signals.push_back(n);
  if (RefuseSharedFiles(kModule, 213, outs, signals) != 0) return -1;
  // Skips the N + 1 model names, leaving only pfile names; with 2 channels it starts at outs[3].
  std::vector<std::string> pfiles(outs.begin() + long(r.nrchanwav) + 1, outs.end());
  // Only pfiles are checked against the parameter files, since model files may coincide with them.
  if (RefuseSharedFiles(kModule, 213, pfiles, {r.Args.OhrwerkCfg, r.Args.ChanCfg, r.Args.MixCfg}) != 0) return -1;

  // The index into wanted of the first file that fails to open, or negative when all open.
  long bad = OpenOutFiles(wanted);
  if (bad >= 0) {
    DbgErrorSys(kModule, 222, "can't open outfile", wanted[size_t(bad)]->Name.c_str());
    return -1;
  }
  return 0;
}

int InitLabelInfo(sVadFitRun& r) {
  // The keyword comes from the settings and CTool, so Tool must exist before this call.
  r.Labels.makeLists(r.nrchanwav, LabelListKeyword(r.Set, *r.Tool));
  ClearNoneLabels(r.Set);
  const std::string& cfg = r.Args.OhrwerkCfg;
  // Channel model 0 sets how many silence and speech names are read, so VocSel must be filled
  // first; all channels share these name lists.
  if (ReadLabelNames(r.chanfp, "Tools.Label.SilentName.", "SilentLabel", r.VocSel[0]->getNrOfMixSi(), cfg,
                     r.SiLabel) != 0)
    return -1;
  if (ReadLabelNames(r.chanfp, "Tools.Label.SpeechName.", "SpeechLabel", r.VocSel[0]->getNrOfMixSp(), cfg,
                     r.SpLabel) != 0)
    return -1;
  // Defaults to 0 when the key is missing.
  int nrUndef = CParInt("Tools.NrUndefLabels", r.chanfp, 0).Par;
  return ReadLabelNames(r.chanfp, "Tools.Label.UndefName.", "UndefLabel", nrUndef, cfg, r.UndefLabel);
}

int OpenLabFiles(sVadFitRun& r) {
  // The index of the first label file that fails to open, or negative when all open.
  long bad = r.Labels.openFiles(r.Args.LabFile);
  if (bad >= 0) {
    DbgError(kModule, 281, "can't open label-file:", r.Args.LabFile[size_t(bad)].c_str());
    return -1;
  }
  return 0;
}

void DefineRuns(sVadFitRun& r) {
  // -1 marks a channel without a known end; it stays so when its file cannot be read.
  r.LastLabelEnd.assign(size_t(r.nrchanwav), -1);
  r.LabName.assign(size_t(r.nrchanwav), CLabelNames());
  for (int i = 0; i < r.nrchanwav; i++) {
    std::vector<sRun> runs;
    // A failed read still appends its empty run table, which keeps RunTable indexed by channel.
    if (r.Labels.readRuns(i, r.SiLabel, r.Set.CtrlOutput, runs) != 0) {
      DbgError(kModule, 311, "can't read label-file:", r.Args.LabFile[size_t(i)].c_str());
    } else {
      CListOfLabel& lab = *r.Labels.Lab[size_t(i)];
      std::vector<std::pair<long, std::string>> names;
      // Copies each label's end and name so that training-time lookups need not walk the list.
      for (CObjLabel* l = lab.getFirstLabel(); l; l = lab.getNextLabel())
        names.emplace_back(l->EndFrame, l->getName());
      r.LabName[size_t(i)] = CLabelNames(std::move(names));
      // An empty list keeps -1 instead of asking for the end of an entry that does not exist.
      if (lab.getNrLabels() > 0) r.LastLabelEnd[size_t(i)] = lab.getEndFrameOfLastEntry();
    }
    r.RunTable.emplace_back(runs);
  }
}

void LimitFrames(sVadFitRun& r, long framesRead) {
  // For example, with framesRead 5000 and label ends 4800 and 4200, nrframe becomes 4200.
  r.nrframe = framesRead;
  for (int i = 0; i < r.nrchanwav; i++) {
    long end = r.LastLabelEnd[size_t(i)];
    if (end == -1) {
      DbgWarn(kModule, 330, "no end frame in label-file, no limit on the frames:",
              r.Args.LabFile[size_t(i)].c_str());
      continue;
    }
    // labels that end before frame 0 leave no frame, not a negative count
    if (end < r.nrframe) r.nrframe = end < 0 ? 0 : end;
  }
}

int WriteHeaders(sVadFitRun& r) {
  int rc = 0;
  // Asked for every slot, open or not; rc ORs the results, so one failure does not skip the rest.
  for (sOutFile& o : r.chanFeat) rc |= r.Out.header(o, r.nrframe, kFitChanFeatLen, 0, kPfileFormatChannel);
  rc |= r.Out.header(r.mixFeat, r.nrframe, kFitMixFeatLen, 0, kPfileFormatMix);
  for (sOutFile& o : r.chanLab) rc |= r.Out.header(o, r.nrframe, 0, 1, kPfileFormatLabel);
  rc |= r.Out.header(r.mixLab, r.nrframe, 0, 1, kPfileFormatLabel);
  return rc;
}

int TrainingPass(sVadFitRun& r) {
  sFitNormSettings ns;
  // Copies the shared normalisation switches, then adds the one specific to the trainer.
  SetNormSwitches(r.Set, ns);
  ns.UseMaxToNormLoud = r.Set.UseMaxToNormLoud;

  sFitTrainer t;
  t.VocSel = r.VocSel;
  t.VocSelMixFile = r.VocSelMixFile.get();
  t.AutoSpeech = r.Set.VadAutoUpdateSpeech;
  t.AutoSilent = r.Set.VadAutoUpdateSilent;
  t.SpLabel = r.SpLabel;
  t.SiLabel = r.SiLabel;
  // Captures r by reference, so names are looked up for the frame being trained.
  t.LabelName = [&r](int i, long f) { return r.LabName[size_t(i)].at(f); };

  sFrameRecords fr;
  std::vector<int> labels(size_t(r.nrchanwav));
  for (long f = 0; f < r.nrframe; f++) {
    // Returns 0: an early end keeps what the models have learnt so far.
    if (!r.Sig.nextFrame(fr)) return 0;
    sPreFeature* mix = fr.prefpmixfile;
    // Normalised in place before anything is written, so both the pfile rows and the model updates
    // see normalised values.
    FitNormFrame(ns, fr.prefp.data(), r.nrchanwav, mix, fr.prefppzmfile.data(), r.nrpzm, r.Stats);

    int rc = 0;
    for (int i = 0; i < r.nrchanwav; i++) {
      // Every channel's label is set before TrainFrame, which ORs all of them into the mix label.
      labels[size_t(i)] = r.RunTable[size_t(i)].covers(f);
      rc |= r.Out.feat(r.chanFeat[size_t(i)], f, fr.prefp[size_t(i)], kFitChanFeatLen);
      rc |= r.Out.lab(r.chanLab[size_t(i)], f, labels[size_t(i)]);
    }
    int mixLabel = TrainFrame(t, f, fr.prefp.data(), mix, labels.data());
    rc |= r.Out.feat(r.mixFeat, f, mix, kFitMixFeatLen);
    rc |= r.Out.lab(r.mixLab, f, mixLabel);
    // Checked once per frame after all writes; the first failing frame stops the pass with -1.
    if (rc != 0) return -1;
  }
  return 0;
}

int ClosePfiles(sVadFitRun& r) {
  int rc = 0;
  // Every close runs even after a failure, since rc only ORs the results.
  for (sOutFile& o : r.chanFeat) rc |= r.Out.close(o);
  for (sOutFile& o : r.chanLab) rc |= r.Out.close(o);
  rc |= r.Out.close(r.mixFeat);
  rc |= r.Out.close(r.mixLab);
  return rc;
}

namespace {

// Appends one model to a new file. 0, or -1 after an ERROR line.
int WriteModel(CSpeechNonSpeech& model, const std::string& name) {
  FILE* f = OpenResult(name, "w");
  if (!f) {
    DbgErrorSys(kModule, 377, "can't open model-file", name.c_str());
    return -1;
  }
  if (model.appendPar(f) != 0) FailResult(f, errno);
  if (CloseResult(f) != 0) {
    DbgErrorSys(kModule, 382, "can't write model-file", name.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int WriteModels(sVadFitRun& r) {
  int rc = 0;
  for (int i = 0; i < r.nrchanwav; i++)
    if (WriteModel(*r.VocSel[size_t(i)], ModelFileName(i)) != 0) rc = -1;
  if (WriteModel(*r.VocSelMixFile, kMixModelFile) != 0) rc = -1;
  return rc;
}

int RunVadFit(sVadFitRun& r) {
  if (OpenCfgFiles(r) != 0) return -1;
  // Read before any model or pfile exists, since the write-back check, the model length and the
  // output keys all come from these settings.
  ReadVadFitSettings(r.chanfp, r.Set);
  if (OpenChanModelForWriteBack(r) != 0) return -1;
  // Reads the label keyword from the same file, after the settings.
  r.Tool = std::make_unique<CTool>(r.chanfp);
  if (r.Set.UsePZMEnergy && r.nrpzm == 0)
    DbgWarn(kModule, 150, "no pzmfile: Tools.UsePZMEnergy sets the pzm value of every channel to 0");

  // The models are written after the training: their names are checked before it.
  for (int i = 0; i <= r.nrchanwav; i++) {
    // i == N names the mix model: with N = 2, vocsel-chan0.cfg, vocsel-chan1.cfg and
    // vocsel-mix.cfg are checked.
    const std::string name = i < r.nrchanwav ? ModelFileName(i) : std::string(kMixModelFile);
    if (CheckResultName(name) != 0) {
      DbgErrorSys(kModule, 377, "can't open model-file", name.c_str());
      return -1;
    }
  }
  r.Sig.createMixAndPzms(r.chanfp);
  r.VocSelMixFile = std::make_unique<CSpeechNonSpeech>(kFitMixModelLen, kFramePeriod, r.vocselmixfp);
  if (OpenPfiles(r) != 0) return -1;

  unsigned len = ChannelModelLength(r.Set);
  // One shared model serves every slot; otherwise each channel builds its own from the same open
  // file, one after another.
  if (r.Set.VadUseCommonForAllChan)
    r.VocSelCommon = std::make_unique<CSpeechNonSpeech>(len, kFramePeriod, r.vocselchanfp);
  for (int i = 0; i < r.nrchanwav; i++) {
    // Front-end i is created in step with model slot i.
    r.Sig.createChannel(r.chanfp);
    if (r.Set.VadUseCommonForAllChan) {
      r.VocSel.push_back(r.VocSelCommon.get());
    } else {
      r.VocSelOwn.push_back(std::make_unique<CSpeechNonSpeech>(len, kFramePeriod, r.vocselchanfp));
      r.VocSel.push_back(r.VocSelOwn.back().get());
    }
  }

  // Runs after the models exist, since the name counts come from channel model 0.
  if (InitLabelInfo(r) != 0) return -1;
  if (OpenLabFiles(r) != 0) return -1;
  // Needs the silence names from InitLabelInfo and the opened label files.
  DefineRuns(r);

  // This first start serves only the statistics pass.
  if (r.Sig.startAllUnskewed() != 0) return -1;
  long framesRead = GetFitMinMax(r.Set.NormSpecialFeatChanPerc, r.nrchanwav, r.nrpzm, r.Sig.sources(),
                                 r.Stats, r.usedframes);
  LimitFrames(r, framesRead);

  // Cleared and started again, so the training pass reads from frame 0 with the statistics fixed.
  r.Sig.clearAll();
  if (r.Sig.startAllUnskewed() != 0) return -1;
  // The pass runs only when every header was written, yet the pfiles are closed and the models
  // written either way.
  int rc = WriteHeaders(r);
  if (rc == 0) rc = TrainingPass(r);
  if (ClosePfiles(r) != 0) rc = -1;
  // Models are written even after a failed pass; rc still makes the run return -1.
  if (WriteModels(r) != 0) rc = -1;

  // Clean-up in the order of the run: each own channel model right after its
  // channel's front-end, so its write-back happens there.
  for (int i = 0; i < r.nrchanwav; i++) {
    r.Sig.Ohrwerk[size_t(i)]->clearOhrwerk();
    r.Sig.Ohrwerk[size_t(i)].reset();
    // Own models exist only without a shared model, and index i matches channel i.
    if (!r.VocSelOwn.empty()) r.VocSelOwn[size_t(i)].reset();
  }
  r.Sig.OhrwerkMixFile->clearOhrwerk();
  r.Sig.OhrwerkMixFile.reset();
  // The mix model and a shared channel model are never destroyed in a run, so
  // they never write back into their parameter files.
  KeepAlive(std::move(r.VocSelCommon));
  KeepAlive(std::move(r.VocSelMixFile));
  // Results are committed only after a run without failures.
  if (rc != 0) return -1;
  return CommitResults(kModule, 345);
}

int VadFitMain(int argc, char** argv) {
  sVadFitRun r;
  // The run record outlives RunRecordingMain, so its destructor also handles a run refused at any
  // step.
  return RunRecordingMain(argc, argv, r, ParseVadFitArgs, kVadFitUsage, RunVadFit);
}
