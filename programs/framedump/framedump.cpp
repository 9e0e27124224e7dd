#include "framedump.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chanid.h"
#include "dbg_mess.h"
#include "dump_args.h"
#include "dump_norm.h"
#include "dump_settings.h"
#include "feature.h"
#include "lab_list.h"
#include "lab_runs.h"
#include "leanfront.h"
#include "out_names.h"
#include "pfile.h"

static const char* const kModule = "framedump";

namespace {

enum { kChanFeatLen = 26, kMixFeatLen = 24 };

// One output pfile; Fp is null when its key is off.
struct sOutFile {
  std::string Name;
  FILE* Fp = nullptr;
  bool Failed = false;  // a write failed; reported once
};

// Everything one run holds. Per-signal vectors use the index scheme of the
// program: channel i at i, the mix at N, PZM p at N + 1 + p.
struct sFrameDumpRun {
  sFrameDumpArgs Args;
  int nrchanwav = 0;  // N
  int nrpzm = 0;      // M
  FILE* chanfp = nullptr;
  sFrameDumpSettings Set;
  std::unique_ptr<CTool> Tool;

  std::vector<std::unique_ptr<CLeanFront>> Ohrwerk;
  std::unique_ptr<CLeanFront> OhrwerkMixFile;
  std::vector<std::unique_ptr<CLeanFront>> OhrwerkPZMFile;

  std::vector<std::string> ChanId;  // N + M: channels, then PZMs
  std::vector<int> NrSkipBytes;     // N + M

  std::vector<std::unique_ptr<CListOfLabel>> Lab;
  std::vector<FILE*> labfp;
  std::vector<std::string> SiLabel, SpLabel;
  std::vector<std::vector<sRun>> Runs;  // per channel, every run found
  std::vector<CRunTable> RunTable;

  long nrframe = 0;
  long usedframes = 0;
  std::vector<sDumpSignalStats> Stats;

  std::vector<sOutFile> featout, labout;  // N + 1 + M each

  int mixIndex() const { return nrchanwav; }
  int pzmIndex(int p) const { return nrchanwav + 1 + p; }
  const std::string& signalName(int idx) const {
    if (idx < nrchanwav) return Args.ChanFile[size_t(idx)];
    if (idx == nrchanwav) return Args.MixFile;
    return Args.PzmFile[size_t(idx - nrchanwav - 1)];
  }

  ~sFrameDumpRun() {
    for (FILE* f : labfp)
      if (f) std::fclose(f);
    for (sOutFile& o : featout)
      if (o.Fp) std::fclose(o.Fp);
    for (sOutFile& o : labout)
      if (o.Fp) std::fclose(o.Fp);
    Ohrwerk.clear();
    OhrwerkMixFile.reset();
    OhrwerkPZMFile.clear();
    Tool.reset();
    if (chanfp) std::fclose(chanfp);
  }
};

void InitOhrwerk(sFrameDumpRun& r) {
  std::printf("Initializing Ohrwerk of all %d channels and of MixFile '%s' ... \n", r.nrchanwav,
              r.Args.MixFile.c_str());
  r.Tool.reset(new CTool(r.chanfp));
  r.OhrwerkMixFile.reset(new CLeanFront(r.chanfp));
  for (int p = 0; p < r.nrpzm; p++) r.OhrwerkPZMFile.emplace_back(new CLeanFront(r.chanfp));
  for (int i = 0; i < r.nrchanwav; i++) r.Ohrwerk.emplace_back(new CLeanFront(r.chanfp));
  std::printf("... Done\n");
}

// Names of every enabled output, then the check that they are distinct files and
// none of them an input, then the opening. 0, or -1 after an ERROR line.
int OpenOutfiles(sFrameDumpRun& r) {
  std::printf("Open Outfiles ...\n");
  const sFrameDumpSettings& s = r.Set;
  size_t total = size_t(r.nrchanwav + 1 + r.nrpzm);
  r.featout.assign(total, sOutFile());
  r.labout.assign(total, sOutFile());
  std::vector<sOutFile*> wanted;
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
  std::string other;
  long bad = FindOutputCollision(outs, ins, &other);
  if (bad >= 0) {
    DbgErrorF(kModule, 361, "two files would be one:", "'%s' and '%s'\n", outs[size_t(bad)].c_str(),
              other.c_str());
    return -1;
  }

  for (sOutFile* o : wanted) {
    o->Fp = std::fopen(o->Name.c_str(), "wb");
    if (!o->Fp) {
      DbgErrorSys(kModule, 368, "can't open outfile", o->Name.c_str());
      return -1;
    }
  }
  std::printf("... Done\n");
  return 0;
}

// Label lists and names. 0, or -1 after the message of a name still "???".
int InitLabelInfo(sFrameDumpRun& r) {
  std::printf("InitLabelInfo ...\n");
  std::string key = r.Set.LabelInputMode == kDumpModeXML ? std::string("XML") : r.Tool->keyWord();
  for (int i = 0; i < r.nrchanwav; i++) r.Lab.emplace_back(new CListOfLabel(key.c_str()));
  std::printf("Keyword read\n");
  if (r.Set.SpeechLabel == "NONE") r.Set.SpeechLabel.clear();
  if (r.Set.SilentLabel == "NONE") r.Set.SilentLabel.clear();

  int nrSi = CParInt("Tools.NrSiLabel", r.chanfp, 1).Par;
  for (int i = 0; i < nrSi; i++) {
    std::string k = "Tools.Label.SilentName." + std::to_string(i);
    std::string name = ParText(CParString(k.c_str(), r.chanfp, "???"));
    if (name == "???") {
      std::fprintf(stderr, "ERROR: can't find %d-th SilentLabel in cfg-file '%s'\n", i,
                   r.Args.CfgFile.c_str());
      return -1;
    }
    r.SiLabel.push_back(name);
  }
  int nrSp = CParInt("Tools.NrSpLabel", r.chanfp, 1).Par;
  for (int i = 0; i < nrSp; i++) {
    std::string k = "Tools.Label.SpeechName." + std::to_string(i);
    std::string name = ParText(CParString(k.c_str(), r.chanfp, "???"));
    if (name == "???") {
      std::fprintf(stderr, "ERROR: can't find %d-th SpeechLabel in cfg-file '%s'\n", i,
                   r.Args.CfgFile.c_str());
      return -1;
    }
    r.SpLabel.push_back(name);
  }
  std::printf("... Done\n");
  return 0;
}

int OpenLabFiles(sFrameDumpRun& r) {
  std::printf("Open labfiles for all channels ...\n");
  for (int i = 0; i < r.nrchanwav; i++) {
    FILE* f = std::fopen(r.Args.LabFile[size_t(i)].c_str(), "r");
    if (!f) {
      DbgError(kModule, 397, "can't open label-file:", r.Args.LabFile[size_t(i)].c_str());
      return -1;
    }
    r.labfp.push_back(f);
  }
  std::printf("... DONE\n\n");
  return 0;
}

void DefineRuns(sFrameDumpRun& r) {
  std::printf("Define 'runs' for all channels ...\n");
  std::vector<const char*> names;
  for (const std::string& n : r.SiLabel) names.push_back(n.c_str());
  r.Runs.assign(size_t(r.nrchanwav), std::vector<sRun>());
  for (int i = 0; i < r.nrchanwav; i++) {
    CListOfLabel& lab = *r.Lab[size_t(i)];
    int ok = lab.readLabels(r.labfp[size_t(i)]);
    std::fclose(r.labfp[size_t(i)]);
    r.labfp[size_t(i)] = nullptr;
    if (ok != 0) {
      DbgError(kModule, 432, "can't read label-file:", r.Args.LabFile[size_t(i)].c_str());
      continue;
    }
    auto next = [&](long from, long& start, long& stop) {
      return lab.getNextStartStop(from, start, stop, long(names.size()), names.data());
    };
    auto print = [&](long k, const sRun& run) {
      if (r.Set.CtrlOutput)
        std::printf("chan %d: %ld: start: %ld stop: %ld\n", i, k, run.Start, run.Stop);
    };
    r.Runs[size_t(i)] = FindSpeechRuns(next, print);
  }
  std::printf("... DONE\n\n");
}

void ComputeSkews(sFrameDumpRun& r) {
  int total = r.nrchanwav + r.nrpzm;
  r.NrSkipBytes.assign(size_t(total), 0);
  if (!r.Set.CorrectForSkew) return;
  for (int k = 0; k < total; k++) {
    int skew = SkewOfIdChar(r.ChanId[size_t(k)].size() == 1 ? r.ChanId[size_t(k)][0] : '\0');
    if (skew < 0) continue;  // not a hex id: read from the first sample
    r.NrSkipBytes[size_t(k)] = skew;
    std::fprintf(stderr, "chan: %d, Id: %s, skew: %d\n", k, r.ChanId[size_t(k)].c_str(), skew);
  }
}

void CorrectRuns(sFrameDumpRun& r) {
  for (int i = 0; i < r.nrchanwav; i++) {
    int frames = SkewBytesToFrames(r.NrSkipBytes[size_t(i)]);
    std::fprintf(stderr, "Correction of Labels of Chan %s by %d frames\n", r.ChanId[size_t(i)].c_str(),
                 frames);
    MoveRunStarts(r.Runs[size_t(i)], frames);
  }
}

int StartChannel(sFrameDumpRun& r, int i) {
  if (r.Ohrwerk[size_t(i)]->startOhrwerk(r.Args.ChanFile[size_t(i)].c_str(), r.NrSkipBytes[size_t(i)]) != 0) {
    std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, r.Args.ChanFile[size_t(i)].c_str());
    return -1;
  }
  return 0;
}

int StartMix(sFrameDumpRun& r) {
  if (r.OhrwerkMixFile->startOhrwerk(r.Args.MixFile.c_str(), 0) != 0) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", r.Args.MixFile.c_str());
    return -1;
  }
  return 0;
}

int StartPzm(sFrameDumpRun& r, int p) {
  const std::string& name = r.Args.PzmFile[size_t(p)];
  if (r.OhrwerkPZMFile[size_t(p)]->startOhrwerk(name.c_str(), r.NrSkipBytes[size_t(r.nrchanwav + p)]) != 0) {
    std::fprintf(stderr, "Can't open pzmfile '%s'\n", name.c_str());
    return -1;
  }
  return 0;
}

int StartOhrwerkAll(sFrameDumpRun& r) {
  std::printf("Start Ohrwerk of all %d channels ... \n", r.nrchanwav);
  for (int i = 0; i < r.nrchanwav; i++) {
    std::printf("... %d\n", i);
    if (StartChannel(r, i) != 0) return -1;
  }
  std::printf("... DONE\n\n");
  std::printf("Start Ohrwerk of Mixfile ...\n");
  if (StartMix(r) != 0) return -1;
  std::printf("... DONE\n\n");
  std::printf("Start Ohrwerk of all PZMfiles ...\n");
  for (int p = 0; p < r.nrpzm; p++) {
    std::printf("%s\n", r.Args.PzmFile[size_t(p)].c_str());
    if (StartPzm(r, p) != 0) return -1;
  }
  std::printf("... DONE\n\n");
  return 0;
}

// Frames of channel 0, read from a fresh start; leaves it restarted. -1 when a
// restart fails.
int CountFrames(sFrameDumpRun& r) {
  std::fprintf(stderr, "Determine length of signal-files ...\n");
  CLeanFront& o = *r.Ohrwerk[0];
  o.clearOhrwerk();
  if (StartChannel(r, 0) != 0) return -1;
  long n = 0;
  while (o.getNextPre()) n++;
  o.clearOhrwerk();
  if (StartChannel(r, 0) != 0) return -1;
  r.nrframe = n;
  std::fprintf(stderr, "... DONE\n\n");
  return 0;
}

void StatisticsPass(sFrameDumpRun& r) {
  std::printf("Determine minima and maxima of special features ...\n");
  std::vector<RecordSource> src;
  for (auto& o : r.Ohrwerk) src.push_back([p = o.get()] { return p->getNextPre(); });
  src.push_back([p = r.OhrwerkMixFile.get()] { return p->getNextPre(); });
  for (auto& o : r.OhrwerkPZMFile) src.push_back([p = o.get()] { return p->getNextPre(); });
  GetMinMaxMult(r.nrframe, r.Set.NormSpecialFeatChanPerc, r.nrchanwav, r.nrpzm, src, r.Stats,
                r.usedframes);
  std::printf("... DONE\n\n");
}

int RestartOhrwerkAll(sFrameDumpRun& r) {
  std::printf("... Clear and restart Ohrwerk of all %d channels ... \n", r.nrchanwav);
  int rc = 0;
  for (int i = 0; i < r.nrchanwav && rc == 0; i++) {
    std::printf("... %d\n", i);
    r.Ohrwerk[size_t(i)]->clearOhrwerk();
    rc = StartChannel(r, i);
  }
  if (rc == 0) {
    r.OhrwerkMixFile->clearOhrwerk();
    rc = StartMix(r);
  }
  for (int p = 0; p < r.nrpzm && rc == 0; p++) {
    r.OhrwerkPZMFile[size_t(p)]->clearOhrwerk();
    rc = StartPzm(r, p);
  }
  if (rc != 0) std::fprintf(stderr, "Can't restart ohrwerk of all sigfiles! Aborting ... \n");
  return rc;
}

int WriteFailed(sOutFile& o) {
  if (!o.Failed) DbgErrorSys(kModule, 470, "can't write outfile", o.Name.c_str());
  o.Failed = true;
  return -1;
}

int WriteHeaders(sFrameDumpRun& r) {
  int rc = 0;
  auto head = [&](sOutFile& o, int nfeat, int nlab, const char* code) {
    if (o.Fp && pfileWriteHeader(o.Fp, r.nrframe, nfeat, nlab, code) != 0) rc = WriteFailed(o);
  };
  for (int i = 0; i < r.nrchanwav; i++) head(r.featout[size_t(i)], kChanFeatLen, 0, kPfileFormatChannel);
  for (int p = 0; p < r.nrpzm; p++) head(r.featout[size_t(r.pzmIndex(p))], kMixFeatLen, 0, kPfileFormatMix);
  head(r.featout[size_t(r.mixIndex())], kMixFeatLen, 0, kPfileFormatMix);
  for (int i = 0; i < r.nrchanwav; i++) head(r.labout[size_t(i)], 0, 1, kPfileFormatLabel);
  for (int p = 0; p < r.nrpzm; p++) head(r.labout[size_t(r.pzmIndex(p))], 0, 1, kPfileFormatLabel);
  head(r.labout[size_t(r.mixIndex())], 0, 1, kPfileFormatLabel);
  return rc;
}

// WriteFeaturesLabels for frame f. -1 after the first failed write.
int WriteFeaturesLabels(sFrameDumpRun& r, long f, sPreFeature* const* chan, const sPreFeature* mix,
                        sPreFeature* const* pzm) {
  int rc = 0;
  auto feat = [&](sOutFile& o, const sPreFeature* rec, int len) {
    if (o.Fp && !o.Failed &&
        pfileWriteRow(o.Fp, 0, int32_t(f), reinterpret_cast<const float*>(rec), len, nullptr, 0) != 0)
      rc = WriteFailed(o);
  };
  auto lab = [&](sOutFile& o, int32_t label) {
    if (o.Fp && !o.Failed && pfileWriteRow(o.Fp, 0, int32_t(f), nullptr, 0, &label, 1) != 0)
      rc = WriteFailed(o);
  };
  int32_t mixLabel = 0;
  for (int i = 0; i < r.nrchanwav; i++) {
    int32_t label = r.RunTable[size_t(i)].covers(f);
    mixLabel |= label;
    feat(r.featout[size_t(i)], chan[i], kChanFeatLen);
    lab(r.labout[size_t(i)], label);
  }
  feat(r.featout[size_t(r.mixIndex())], mix, kMixFeatLen);
  lab(r.labout[size_t(r.mixIndex())], mixLabel);
  for (int p = 0; p < r.nrpzm; p++) feat(r.featout[size_t(r.pzmIndex(p))], pzm[p], kMixFeatLen);
  for (int p = 0; p < r.nrpzm; p++) lab(r.labout[size_t(r.pzmIndex(p))], mixLabel);
  return rc;
}

// The writing pass. A signal that ends early ends the pass with its message;
// the frames written so far stay. -1 only when a write fails.
int WritingPass(sFrameDumpRun& r) {
  sDumpNormSettings ns;
  ns.NormChan = r.Set.NormSpecialFeatChan || r.Set.NormSpecialFeatChanPerc != 0.0f;
  ns.NormMix = r.Set.NormSpecialFeatMix;
  ns.NormPzm = r.Set.NormSpecialFeatPzm;
  ns.UsePZMEnergy = r.Set.UsePZMEnergy;
  ns.UseModLoudTimesZCRate = r.Set.UseModLoudTimesZCRate;

  r.RunTable.clear();
  for (auto& runs : r.Runs) r.RunTable.emplace_back(runs);

  std::vector<sPreFeature*> prefp(size_t(r.nrchanwav)), prefppzmfile(size_t(r.nrpzm));
  for (long f = 0; f < r.nrframe; f++) {
    for (int i = 0; i < r.nrchanwav; i++) {
      prefp[size_t(i)] = r.Ohrwerk[size_t(i)]->getNextPre();
      if (!prefp[size_t(i)]) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.Args.ChanFile[size_t(i)].c_str());
        return 0;
      }
    }
    sPreFeature* prefpmixfile = r.OhrwerkMixFile->getNextPre();
    if (!prefpmixfile) {
      std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.Args.MixFile.c_str());
      return 0;
    }
    for (int p = 0; p < r.nrpzm; p++) {
      prefppzmfile[size_t(p)] = r.OhrwerkPZMFile[size_t(p)]->getNextPre();
      if (!prefppzmfile[size_t(p)]) {
        std::fprintf(stderr, "Unexpected EOF reached for file '%s'\n", r.Args.PzmFile[size_t(p)].c_str());
        return 0;
      }
    }
    NormSpecialFeatures(ns, prefp.data(), r.nrchanwav, prefpmixfile, prefppzmfile.data(), r.nrpzm,
                        r.Stats);
    if (WriteFeaturesLabels(r, f, prefp.data(), prefpmixfile, prefppzmfile.data()) != 0) return -1;
  }
  return 0;
}

int CloseOutfiles(sFrameDumpRun& r) {
  int rc = 0;
  for (std::vector<sOutFile>* v : {&r.featout, &r.labout})
    for (sOutFile& o : *v) {
      if (!o.Fp) continue;
      if (std::fclose(o.Fp) != 0 && !o.Failed) rc = WriteFailed(o);
      o.Fp = nullptr;
      if (o.Failed) rc = -1;
    }
  return rc;
}

int Run(sFrameDumpRun& r) {
  r.chanfp = std::fopen(r.Args.CfgFile.c_str(), "r+");
  if (!r.chanfp) {
    std::fprintf(stderr, "can't open ohrwerk-cfg-file: %s\n", r.Args.CfgFile.c_str());
    std::fprintf(stderr, "Can't open all cfg-files, aborting!\n");
    return -1;
  }
  for (const std::string& n : r.Args.ChanFile) r.ChanId.push_back(GetChanIdentity(n.c_str()).Id);
  for (const std::string& n : r.Args.PzmFile) r.ChanId.push_back(GetChanIdentity(n.c_str()).Id);
  std::vector<std::string> chanIds(r.ChanId.begin(), r.ChanId.begin() + r.nrchanwav);
  ReadFrameDumpSettings(r.chanfp, chanIds, r.Set);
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

  if (r.Set.NormSpecialFeatChan || r.Set.NormSpecialFeatChanPerc != 0.0f)
    std::printf("Normalize Special features of individual channels ...\n");
  if (r.Set.NormSpecialFeatMix) std::printf("Normalize Special features of mixfile ...\n");
  if (r.Set.NormSpecialFeatPzm) std::printf("Normalize Special features of pzmfiles ...\n");
  if (RestartOhrwerkAll(r) != 0) return -1;

  int rc = WriteHeaders(r);
  if (rc == 0) rc = WritingPass(r);
  for (auto& o : r.Ohrwerk) o->clearOhrwerk();
  r.OhrwerkMixFile->clearOhrwerk();
  for (auto& o : r.OhrwerkPZMFile) o->clearOhrwerk();
  if (CloseOutfiles(r) != 0) rc = -1;
  if (rc != 0) return -1;
  std::printf("... DONE\n\n");
  std::printf("Free memory ...\n");
  std::printf("Done\n");
  return 0;
}

}  // namespace

int FrameDumpMain(int argc, char** argv) {
  sFrameDumpRun r;
  if (ParseFrameDumpArgs(argc, argv, r.Args) != 0) {
    std::fputs(kFrameDumpUsage, stderr);
    return -1;
  }
  r.nrchanwav = int(r.Args.ChanFile.size());
  r.nrpzm = int(r.Args.PzmFile.size());
  int rc = Run(r);
  std::fflush(stdout);
  return rc;
}
