#include "vadfit.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbg_mess.h"
#include "feature.h"
#include "fit_args.h"
#include "fit_settings.h"
#include "fit_stats.h"
#include "fit_train.h"
#include "lab_list.h"
#include "lab_runs.h"
#include "leanfront.h"
#include "out_names.h"
#include "pfile.h"
#include "vocsel.h"

static const char* const kModule = "vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple";

namespace {

enum { kChanFeatLen = 26, kMixFeatLen = 24, kMixModelLen = 24 };
constexpr double kFramePeriod = 160.0 / 16000.0;  // seconds

struct sOutFile {
  std::string Name;
  FILE* Fp = nullptr;
  bool Failed = false;  // a write failed; reported once
};

struct sVadFitRun {
  sVadFitArgs Args;
  int nrchanwav = 0;  // N
  int nrpzm = 0;      // M
  FILE* chanfp = nullptr;         // <ohrwerk-cfg-file>
  FILE* vocselchanfp = nullptr;   // <vocsel-chan-cfg-file>
  FILE* vocselmixfp = nullptr;    // <vocsel-mix-cfg-file>
  sVadFitSettings Set;
  std::unique_ptr<CTool> Tool;

  std::vector<std::unique_ptr<CLeanFront>> Ohrwerk;
  std::unique_ptr<CLeanFront> OhrwerkMixFile;
  std::vector<std::unique_ptr<CLeanFront>> OhrwerkPZMFile;
  std::unique_ptr<CSpeechNonSpeech> VocSelMixFile;
  std::unique_ptr<CSpeechNonSpeech> VocSelCommon;          // the shared model
  std::vector<std::unique_ptr<CSpeechNonSpeech>> VocSelOwn;  // one per channel, or empty
  std::vector<CSpeechNonSpeech*> VocSel;                     // slot per channel

  std::vector<std::unique_ptr<CListOfLabel>> Lab;
  std::vector<FILE*> labfp;
  std::vector<long> LastLabelEnd;  // per channel; -1 when the list yields no end
  std::vector<CLabelNames> LabName;  // per channel
  std::vector<std::string> SiLabel, SpLabel, UndefLabel;
  std::vector<CRunTable> RunTable;

  std::vector<sFitSignalStats> Stats;
  long usedframes = 0;
  long nrframe = 0;

  std::vector<sOutFile> chanFeat, chanLab;  // N each
  sOutFile mixFeat, mixLab;

  const std::string& pzmName(int p) const { return Args.PzmFile[size_t(p)]; }

  ~sVadFitRun() {
    // A run that stops early ends like the process would: no model writes back.
    for (auto& m : VocSelOwn)
      if (m) m->getUpdateWrite() = 0;
    if (VocSelCommon) VocSelCommon->getUpdateWrite() = 0;
    if (VocSelMixFile) VocSelMixFile->getUpdateWrite() = 0;
    VocSelOwn.clear();
    VocSelCommon.reset();
    VocSelMixFile.reset();
    for (FILE* f : {chanfp, vocselchanfp, vocselmixfp})
      if (f) std::fclose(f);
    for (FILE* f : labfp)
      if (f) std::fclose(f);
    for (std::vector<sOutFile>* v : {&chanFeat, &chanLab})
      for (sOutFile& o : *v)
        if (o.Fp) std::fclose(o.Fp);
    for (sOutFile* o : {&mixFeat, &mixLab})
      if (o->Fp) std::fclose(o->Fp);
  }
};

int OpenCfgFiles(sVadFitRun& r) {
  r.chanfp = std::fopen(r.Args.OhrwerkCfg.c_str(), "r+");
  if (!r.chanfp) {
    DbgError(kModule, 88, "can't open ohrwerk-cfg-file:", r.Args.OhrwerkCfg.c_str());
    return -1;
  }
  r.vocselchanfp = std::fopen(r.Args.ChanCfg.c_str(), "r+");
  if (!r.vocselchanfp) {
    DbgError(kModule, 90, "can't open vocsel-cfg-file:", r.Args.ChanCfg.c_str());
    return -1;
  }
  r.vocselmixfp = std::fopen(r.Args.MixCfg.c_str(), "r+");
  if (!r.vocselmixfp) {
    DbgError(kModule, 92, "can't open vocsel-cfg-file:", r.Args.MixCfg.c_str());
    return -1;
  }
  return 0;
}

std::string ModelFileName(int i) { return "vocsel-chan" + std::to_string(i) + ".cfg"; }
const char* const kMixModelFile = "vocsel-mix.cfg";

// Names of the enabled pfiles; refuses outputs that are one file (among
// themselves, with the model files, or with an input), then opens them.
int OpenPfiles(sVadFitRun& r) {
  const sVadFitSettings& s = r.Set;
  r.chanFeat.assign(size_t(r.nrchanwav), sOutFile());
  r.chanLab.assign(size_t(r.nrchanwav), sOutFile());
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
  std::vector<std::string> outs, ins;
  for (int i = 0; i < r.nrchanwav; i++) outs.push_back(ModelFileName(i));
  outs.push_back(kMixModelFile);
  for (sOutFile* o : wanted) outs.push_back(o->Name);
  std::string other;
  long bad = FindOutputCollision(outs, {}, &other);
  if (bad < 0) {
    size_t models = size_t(r.nrchanwav) + 1;
    std::vector<std::string> pfiles(outs.begin() + long(models), outs.end());
    ins = {r.Args.OhrwerkCfg, r.Args.ChanCfg, r.Args.MixCfg, r.Args.MixFile};
    for (const std::string& n : r.Args.ChanFile) ins.push_back(n);
    for (const std::string& n : r.Args.LabFile) ins.push_back(n);
    for (const std::string& n : r.Args.PzmFile) ins.push_back(n);
    bad = FindOutputCollision(pfiles, ins, &other);
    if (bad >= 0) bad += long(models);
  }
  if (bad >= 0) {
    DbgErrorF(kModule, 213, "two files would be one:", "'%s' and '%s'\n", outs[size_t(bad)].c_str(),
              other.c_str());
    return -1;
  }

  for (sOutFile* o : wanted) {
    o->Fp = std::fopen(o->Name.c_str(), "wb");
    if (!o->Fp) {
      DbgErrorSys(kModule, 222, "can't open outfile", o->Name.c_str());
      return -1;
    }
  }
  return 0;
}

// Reads count names under keyPattern + index; -1 after the message of the
// first name still "???".
int ReadNames(sVadFitRun& r, const char* keyBase, const char* what, int count,
              std::vector<std::string>& names) {
  for (int i = 0; i < count; i++) {
    std::string key = keyBase + std::to_string(i);
    std::string name = FitParText(CParString(key.c_str(), r.chanfp, "???"));
    if (name == "???") {
      std::fprintf(stderr, "ERROR: can't find %d-th %s in cfg-file '%s'\n", i, what,
                   r.Args.OhrwerkCfg.c_str());
      return -1;
    }
    names.push_back(name);
  }
  return 0;
}

int InitLabelInfo(sVadFitRun& r) {
  std::string key = r.Set.LabelInputMode == kFitModeXML ? std::string("XML") : r.Tool->keyWord();
  for (int i = 0; i < r.nrchanwav; i++) r.Lab.emplace_back(new CListOfLabel(key.c_str()));
  if (r.Set.SpeechLabel == "NONE") r.Set.SpeechLabel.clear();
  if (r.Set.SilentLabel == "NONE") r.Set.SilentLabel.clear();
  if (ReadNames(r, "Tools.Label.SilentName.", "SilentLabel", r.VocSel[0]->getNrOfMixSi(), r.SiLabel) != 0)
    return -1;
  if (ReadNames(r, "Tools.Label.SpeechName.", "SpeechLabel", r.VocSel[0]->getNrOfMixSp(), r.SpLabel) != 0)
    return -1;
  int nrUndef = CParInt("Tools.NrUndefLabels", r.chanfp, 0).Par;
  return ReadNames(r, "Tools.Label.UndefName.", "UndefLabel", nrUndef, r.UndefLabel);
}

int OpenLabFiles(sVadFitRun& r) {
  for (int i = 0; i < r.nrchanwav; i++) {
    FILE* f = std::fopen(r.Args.LabFile[size_t(i)].c_str(), "r");
    if (!f) {
      DbgError(kModule, 281, "can't open label-file:", r.Args.LabFile[size_t(i)].c_str());
      return -1;
    }
    r.labfp.push_back(f);
  }
  return 0;
}

void DefineRuns(sVadFitRun& r) {
  std::vector<const char*> names;
  for (const std::string& n : r.SiLabel) names.push_back(n.c_str());
  r.LastLabelEnd.assign(size_t(r.nrchanwav), -1);
  r.LabName.assign(size_t(r.nrchanwav), CLabelNames());
  for (int i = 0; i < r.nrchanwav; i++) {
    CListOfLabel& lab = *r.Lab[size_t(i)];
    int ok = lab.readLabels(r.labfp[size_t(i)]);
    std::fclose(r.labfp[size_t(i)]);
    r.labfp[size_t(i)] = nullptr;
    std::vector<sRun> runs;
    if (ok != 0) {
      DbgError(kModule, 311, "can't read label-file:", r.Args.LabFile[size_t(i)].c_str());
    } else {
      auto next = [&](long from, long& start, long& stop) {
        return lab.getNextStartStop(from, start, stop, long(names.size()), names.data());
      };
      auto print = [&](long k, const sRun& run) {
        if (r.Set.CtrlOutput)
          std::printf("chan %d: %ld: start: %ld stop: %ld\n", i, k, run.Start, run.Stop);
      };
      runs = FindSpeechRuns(next, print);
      std::vector<std::pair<long, std::string>> names;
      for (CObjLabel* l = lab.getFirstLabel(); l; l = lab.getNextLabel())
        names.emplace_back(l->EndFrame, l->getName());
      r.LabName[size_t(i)] = CLabelNames(std::move(names));
      if (lab.getNrLabels() > 0) r.LastLabelEnd[size_t(i)] = lab.getEndFrameOfLastEntry();
    }
    r.RunTable.emplace_back(runs);
  }
}

int StartAll(sVadFitRun& r) {
  for (int i = 0; i < r.nrchanwav; i++)
    if (r.Ohrwerk[size_t(i)]->startOhrwerk(r.Args.ChanFile[size_t(i)].c_str(), 0) != 0) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, r.Args.ChanFile[size_t(i)].c_str());
      return -1;
    }
  if (r.OhrwerkMixFile->startOhrwerk(r.Args.MixFile.c_str(), 0) != 0) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", r.Args.MixFile.c_str());
    return -1;
  }
  for (int p = 0; p < r.nrpzm; p++)
    if (r.OhrwerkPZMFile[size_t(p)]->startOhrwerk(r.pzmName(p).c_str(), 0) != 0) {
      std::fprintf(stderr, "Can't open pzmfile '%s'\n", r.pzmName(p).c_str());
      return -1;
    }
  return 0;
}

void ClearAll(sVadFitRun& r) {
  for (auto& o : r.Ohrwerk) o->clearOhrwerk();
  r.OhrwerkMixFile->clearOhrwerk();
  for (auto& o : r.OhrwerkPZMFile) o->clearOhrwerk();
}

// nrframe: the frames of the statistics pass, limited by the end of every
// channel's labels. A channel whose labels yield no end sets no limit.
void LimitFrames(sVadFitRun& r, long framesRead) {
  r.nrframe = framesRead;
  for (int i = 0; i < r.nrchanwav; i++) {
    long end = r.LastLabelEnd[size_t(i)];
    if (end < 0) {
      DbgWarn(kModule, 330, "no end frame in label-file, no limit on the frames:",
              r.Args.LabFile[size_t(i)].c_str());
      continue;
    }
    if (end < r.nrframe) r.nrframe = end;
  }
}

int WriteFailed(sOutFile& o) {
  if (!o.Failed) DbgErrorSys(kModule, 345, "can't write outfile", o.Name.c_str());
  o.Failed = true;
  return -1;
}

int WriteHeaders(sVadFitRun& r) {
  int rc = 0;
  auto head = [&](sOutFile& o, int nfeat, int nlab, const char* code) {
    if (o.Fp && pfileWriteHeader(o.Fp, r.nrframe, nfeat, nlab, code) != 0) rc = WriteFailed(o);
  };
  for (sOutFile& o : r.chanFeat) head(o, kChanFeatLen, 0, kPfileFormatChannel);
  head(r.mixFeat, kMixFeatLen, 0, kPfileFormatMix);
  for (sOutFile& o : r.chanLab) head(o, 0, 1, kPfileFormatLabel);
  head(r.mixLab, 0, 1, kPfileFormatLabel);
  return rc;
}

int WriteFeat(sOutFile& o, long f, const sPreFeature* rec, int len) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), reinterpret_cast<const float*>(rec), len, nullptr, 0) != 0)
    return WriteFailed(o);
  return 0;
}

int WriteLab(sOutFile& o, long f, int32_t label) {
  if (!o.Fp || o.Failed) return 0;
  if (pfileWriteRow(o.Fp, 0, int32_t(f), nullptr, 0, &label, 1) != 0) return WriteFailed(o);
  return 0;
}

// The training pass. A signal that ends early ends it with its message (the
// models stay as trained so far); -1 only when a pfile write fails.
int TrainingPass(sVadFitRun& r) {
  sFitNormSettings ns;
  ns.NormChan = r.Set.NormSpecialFeatChan || r.Set.NormSpecialFeatChanPerc != 0.0f;
  ns.NormMix = r.Set.NormSpecialFeatMix;
  ns.UsePZMEnergy = r.Set.UsePZMEnergy;
  ns.UseModLoudTimesZCRate = r.Set.UseModLoudTimesZCRate;
  ns.UseMaxToNormLoud = r.Set.UseMaxToNormLoud;

  sFitTrainer t;
  t.VocSel = r.VocSel;
  t.VocSelMixFile = r.VocSelMixFile.get();
  t.AutoSpeech = r.Set.VadAutoUpdateSpeech;
  t.AutoSilent = r.Set.VadAutoUpdateSilent;
  t.SpLabel = r.SpLabel;
  t.SiLabel = r.SiLabel;
  t.LabelName = [&r](int i, long f) { return r.LabName[size_t(i)].at(f); };

  std::vector<sPreFeature*> prefp(size_t(r.nrchanwav)), prefppzm(size_t(r.nrpzm));
  std::vector<int> labels(size_t(r.nrchanwav));
  for (long f = 0; f < r.nrframe; f++) {
    for (int i = 0; i < r.nrchanwav; i++) {
      prefp[size_t(i)] = r.Ohrwerk[size_t(i)]->getNextPre();
      if (!prefp[size_t(i)]) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.Args.ChanFile[size_t(i)].c_str());
        return 0;
      }
    }
    sPreFeature* mix = r.OhrwerkMixFile->getNextPre();
    if (!mix) {
      std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.Args.MixFile.c_str());
      return 0;
    }
    for (int p = 0; p < r.nrpzm; p++) {
      prefppzm[size_t(p)] = r.OhrwerkPZMFile[size_t(p)]->getNextPre();
      if (!prefppzm[size_t(p)]) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.pzmName(p).c_str());
        return 0;
      }
    }
    FitNormFrame(ns, prefp.data(), r.nrchanwav, mix, prefppzm.data(), r.nrpzm, r.Stats);

    int rc = 0;
    for (int i = 0; i < r.nrchanwav; i++) {
      labels[size_t(i)] = r.RunTable[size_t(i)].covers(f);
      rc |= WriteFeat(r.chanFeat[size_t(i)], f, prefp[size_t(i)], kChanFeatLen);
      rc |= WriteLab(r.chanLab[size_t(i)], f, labels[size_t(i)]);
    }
    int mixLabel = TrainFrame(t, f, prefp.data(), mix, labels.data());
    rc |= WriteFeat(r.mixFeat, f, mix, kMixFeatLen);
    rc |= WriteLab(r.mixLab, f, mixLabel);
    if (rc != 0) return -1;
  }
  return 0;
}

int ClosePfiles(sVadFitRun& r) {
  int rc = 0;
  auto close = [&](sOutFile& o) {
    if (!o.Fp) return;
    if (std::fclose(o.Fp) != 0 && !o.Failed) WriteFailed(o);
    o.Fp = nullptr;
    if (o.Failed) rc = -1;
  };
  for (sOutFile& o : r.chanFeat) close(o);
  for (sOutFile& o : r.chanLab) close(o);
  close(r.mixFeat);
  close(r.mixLab);
  return rc;
}

// Appends one model to a new file. 0, or -1 after an ERROR line.
int WriteModel(CSpeechNonSpeech& model, const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    DbgErrorSys(kModule, 377, "can't open model-file", name.c_str());
    return -1;
  }
  int rc = model.appendPar(f);
  if (std::fclose(f) != 0 || rc != 0) {
    DbgError(kModule, 382, "can't write model-file:", name.c_str());
    return -1;
  }
  return 0;
}

int WriteModels(sVadFitRun& r) {
  int rc = 0;
  for (int i = 0; i < r.nrchanwav; i++)
    if (WriteModel(*r.VocSel[size_t(i)], ModelFileName(i)) != 0) rc = -1;
  if (WriteModel(*r.VocSelMixFile, kMixModelFile) != 0) rc = -1;
  return rc;
}

int Run(sVadFitRun& r) {
  if (OpenCfgFiles(r) != 0) return -1;
  ReadVadFitSettings(r.chanfp, r.Set);
  r.Tool.reset(new CTool(r.chanfp));
  if (r.Set.UsePZMEnergy && r.nrpzm == 0)
    DbgWarn(kModule, 150, "no pzmfile: Tools.UsePZMEnergy sets the pzm value of every channel to 0");

  r.OhrwerkMixFile.reset(new CLeanFront(r.chanfp));
  for (int p = 0; p < r.nrpzm; p++) r.OhrwerkPZMFile.emplace_back(new CLeanFront(r.chanfp));
  r.VocSelMixFile.reset(new CSpeechNonSpeech(kMixModelLen, kFramePeriod, r.vocselmixfp));
  if (OpenPfiles(r) != 0) return -1;

  unsigned len = ChannelModelLength(r.Set);
  if (r.Set.VadUseCommonForAllChan) r.VocSelCommon.reset(new CSpeechNonSpeech(len, kFramePeriod, r.vocselchanfp));
  for (int i = 0; i < r.nrchanwav; i++) {
    r.Ohrwerk.emplace_back(new CLeanFront(r.chanfp));
    if (r.Set.VadUseCommonForAllChan) {
      r.VocSel.push_back(r.VocSelCommon.get());
    } else {
      r.VocSelOwn.emplace_back(new CSpeechNonSpeech(len, kFramePeriod, r.vocselchanfp));
      r.VocSel.push_back(r.VocSelOwn.back().get());
    }
  }

  if (InitLabelInfo(r) != 0) return -1;
  if (OpenLabFiles(r) != 0) return -1;
  DefineRuns(r);

  if (StartAll(r) != 0) return -1;
  std::vector<FitRecordSource> src;
  for (auto& o : r.Ohrwerk) src.push_back([p = o.get()] { return p->getNextPre(); });
  src.push_back([p = r.OhrwerkMixFile.get()] { return p->getNextPre(); });
  for (auto& o : r.OhrwerkPZMFile) src.push_back([p = o.get()] { return p->getNextPre(); });
  long framesRead = GetFitMinMax(r.Set.NormSpecialFeatChanPerc, r.nrchanwav, r.nrpzm, src, r.Stats,
                                 r.usedframes);
  LimitFrames(r, framesRead);

  ClearAll(r);
  if (StartAll(r) != 0) return -1;
  int rc = WriteHeaders(r);
  if (rc == 0) rc = TrainingPass(r);
  if (ClosePfiles(r) != 0) rc = -1;
  if (WriteModels(r) != 0) rc = -1;

  // Clean-up in the order of the run: each own channel model right after its
  // channel's front-end, so its write-back (VadDet.Update.Write) happens there.
  for (int i = 0; i < r.nrchanwav; i++) {
    r.Ohrwerk[size_t(i)]->clearOhrwerk();
    r.Ohrwerk[size_t(i)].reset();
    if (!r.VocSelOwn.empty()) r.VocSelOwn[size_t(i)].reset();
  }
  r.OhrwerkMixFile->clearOhrwerk();
  r.OhrwerkMixFile.reset();
  // The mix model and a shared channel model are never destroyed in a run, so
  // they never write back into their parameter files; released here without it.
  if (r.VocSelCommon) r.VocSelCommon->getUpdateWrite() = 0;
  r.VocSelMixFile->getUpdateWrite() = 0;
  return rc;
}

}  // namespace

int VadFitMain(int argc, char** argv) {
  sVadFitRun r;
  if (ParseVadFitArgs(argc, argv, r.Args) != 0) {
    std::fputs(kVadFitUsage, stderr);
    return -1;
  }
  r.nrchanwav = int(r.Args.ChanFile.size());
  r.nrpzm = int(r.Args.PzmFile.size());
  int rc = Run(r);
  std::fflush(stdout);
  return rc;
}
