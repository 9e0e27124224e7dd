// one_setup: vadone's command line, components, settings and result files.
#include "one_setup.h"

#include <string>
#include <vector>

#include "dbg_mess.h"
#include "gen2001.h"
#include "io_guard.h"

const char kVadOneModule[] = "vadscan-multiwav-withmix-withnorm-simple";
static const char* const kModule = kVadOneModule;

const char kVadOneUsage[] =
    "usage: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... "
    "<wavfileN> <mixfile> <outfile>\n";

const char kOutputModeNames[] = "FrameWise, ZAR, XML, ZAR_OLD, XML_MULT";

CTool::CTool(FILE* cfg) : LabelKeyWord("Tools.Label.Keyword", cfg, "???") {}

int OpenParameterFiles(char** argv, sVadOneRun& run) {
  struct {
    FILE** fp;
    int nr;
    const char* text;
  } files[3] = {
      {&run.chanfp, 1252, "can't open ohrwerk-cfg-file:"},
      {&run.vocselchancfgfp, 1254, "can't open vocsel-cfg-file:"},
      {&run.vocselmixcfgfp, 1256, "can't open vocsel-cfg-file:"},
  };
  run.ParFile.assign(argv + 1, argv + 4);
  for (int k = 0; k < 3; ++k) {
    *files[k].fp = std::fopen(argv[k + 1], "r+");
    if (!*files[k].fp) {
      DbgError(kModule, files[k].nr, files[k].text, argv[k + 1]);
      return -1;
    }
  }
  return 0;
}

void SplitArguments(int argc, char** argv, sVadOneRun& run) {
  run.nrchanwav = argc - 6;
  run.totnrwav = run.nrchanwav + 1;
  run.wavfileoffset = 4;
  run.mixfileindex = argc - 2;
  run.outfileindex = argc - 1;
  run.ChanFile.assign(argv + run.wavfileoffset, argv + run.wavfileoffset + run.nrchanwav);
  run.MixFile = argv[run.mixfileindex];
  run.OutName = argv[run.outfileindex];
}

void InitOhrwerkAndVocSel(sVadOneRun& run) {
  const int n = run.nrchanwav;
  std::fprintf(stderr, "Initializing Ohrwerk and VocSel of all %d channels and of MixFile '%s' ... \n", n,
               run.MixFile.c_str());
  run.Tool = new CTool(run.chanfp);
  run.OhrwerkMixFile = new gen2001::CLeanFront(run.chanfp);
  run.VocSelMixFile = new gen2001::CSpeechNonSpeech(kVadOneFeatureLen, kVadOneFramePeriod, run.vocselmixcfgfp);
  run.Ohrwerk.assign(size_t(n), nullptr);
  run.VocSel.assign(size_t(n), nullptr);
  run.prefp.assign(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    run.Ohrwerk[size_t(i)] = new gen2001::CLeanFront(run.chanfp);
    // Every channel reads the model anew and adapts its own copy.
    run.VocSel[size_t(i)] = new gen2001::CSpeechNonSpeech(kVadOneFeatureLen, kVadOneFramePeriod, run.vocselchancfgfp);
  }
  std::fputs("... DONE\n\n", stderr);
}

int CheckVocSelModels(const sVadOneRun& run, char** argv) {
  for (const gen2001::CSpeechNonSpeech* det : run.VocSel)
    if (VocSelCheckModel(*det, kModule, 1280, argv[2]) != 0) return -1;
  return VocSelCheckModel(*run.VocSelMixFile, kModule, 1282, argv[3]);
}

void StartVocSelAll(sVadOneRun& run) {
  for (gen2001::CSpeechNonSpeech* det : run.VocSel) det->start();
  run.VocSelMixFile->start();
}

// One key each, read at once; the parameter classes report a missing key.
static bool readBool(FILE* f, const char* key, bool def) { return CParBool(key, f, def ? 1 : 0).Par != 0; }
static int readInt(FILE* f, const char* key, int def) { return CParInt(key, f, def).Par; }
static std::string readLabel(FILE* f, const char* key, const char* def) {
  CParString s(key, f, def);
  std::string v = s.Par ? std::string(s.Par) : std::string();
  return v == "NONE" ? std::string() : v;
}

void ReadSettings(sVadOneRun& run) {
  FILE* f = run.chanfp;
  sVadOneSettings& s = run.Set;
  s.OutputMode = CParEnum("Tools.Result.OutputMode", kOutputModeNames, f, FrameWise).Par;
  s.SpeechLabel = readLabel(f, "Tools.Result.SpeechLabel", " ");
  s.SilentLabel = readLabel(f, "Tools.Result.SilentLabel", "-");
  s.SmoothWindowLen = readInt(f, "Tools.Result.SmoothWindowLen", 41);
  s.OverlapWanted = readBool(f, "Tools.Result.OverlapWanted", false);
  s.SmoothEnergyWanted = readBool(f, "Tools.Result.SmoothEnergyWanted", false);
  s.SmoothEnergyDelta = readInt(f, "Tools.Result.SmoothEnergyDelta", 0);
  s.UseEnergyToCorrectVocSel = readBool(f, "Tools.UseEnergyToCorrectVocSel", false);
  s.UseIndividualThres = readBool(f, "Tools.UseIndividualThres", false);
}

int StartOhrwerkAll(sVadOneRun& run) {
  const int n = run.nrchanwav;
  std::fprintf(stderr, "Start Ohrwerk of all %d channels ... \n", n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stderr, "... %d\n", i);
    const char* name = run.ChanFile[size_t(i)].c_str();
    if (run.Ohrwerk[size_t(i)]->startOhrwerk(name) == -1) {
      std::fprintf(stderr, "Can't open %d-th  sigfile '%s'\n", i, name);
      return -1;
    }
  }
  std::fputs("... DONE\n\n", stderr);
  std::fputs("Start Ohrwerk of Mixfile ...\n", stderr);
  if (run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str()) == -1) {
    std::fprintf(stderr, "Can't open mixfile '%s'\n", run.MixFile.c_str());
    return -1;
  }
  std::fputs("... DONE\n\n", stderr);
  return 0;
}

std::string ChannelResultName(const std::string& out, int i, int mode) {
  return out + "." + std::to_string(i) + (mode == FrameWise ? ".fwise" : ".trs");
}

int OpenResultFiles(sVadOneRun& run) {
  std::vector<std::string> outs, ins = run.ParFile;
  for (int i = 0; i < run.nrchanwav; ++i) outs.push_back(ChannelResultName(run.OutName, i, run.Set.OutputMode));
  outs.push_back(run.OutName);
  ins.insert(ins.end(), run.ChanFile.begin(), run.ChanFile.end());
  ins.push_back(run.MixFile);
  if (RefuseSharedFiles(kModule, 1302, outs, ins) != 0) return -1;
  // A run refused for its global file must not leave empty per-channel files behind.
  if (FindUncreatable({run.OutName}) >= 0) {
    DbgError(kModule, 1306, "can't open global outfile:", run.OutName.c_str());
    return -1;
  }
  run.outfp.assign(size_t(run.nrchanwav), nullptr);
  for (int i = 0; i < run.nrchanwav; ++i) {
    std::string name = ChannelResultName(run.OutName, i, run.Set.OutputMode);
    FILE* fp = std::fopen(name.c_str(), "w");
    if (!fp) {
      std::string text = "can't open " + std::to_string(i) + "-th outfile " + name + "!";
      DbgError(kModule, 1304, text.c_str());
      fp = stderr;
    }
    run.outfp[size_t(i)] = fp;
  }
  run.globoutfp = std::fopen(run.OutName.c_str(), "w");
  if (!run.globoutfp) {
    DbgError(kModule, 1306, "can't open global outfile:", run.OutName.c_str());
    return -1;
  }
  return 0;
}

int EndOfRun(sVadOneRun& run) {
  std::fputs("Free memory ...\n", stderr);
  int status = 0;
  for (size_t i = 0; i < run.outfp.size(); ++i) {
    // A channel whose file could not be created writes to standard error, which stays open.
    FILE* fp = run.outfp[i];
    const std::string name =
        fp == stderr ? "standard error" : ChannelResultName(run.OutName, int(i), run.Set.OutputMode);
    if (CloseResult(fp, name, kModule, 1308) != 0) status = -1;
    run.outfp[i] = nullptr;
  }
  if (CloseResult(run.globoutfp, run.OutName, kModule, 1308) != 0) status = -1;
  run.globoutfp = nullptr;
  for (gen2001::CLeanFront*& fe : run.Ohrwerk) {
    if (!fe) continue;
    fe->clearOhrwerk();
    delete fe;
    fe = nullptr;
  }
  if (run.OhrwerkMixFile) {
    run.OhrwerkMixFile->clearOhrwerk();
    delete run.OhrwerkMixFile;
    run.OhrwerkMixFile = nullptr;
  }
  run.prefp.clear();
  run.prefpmixfile = nullptr;
  std::vector<ESpeechFlag>().swap(run.SpeechFlag);
  std::vector<float>().swap(run.Energy);
  std::vector<int>().swap(run.Channel);
  std::vector<int>().swap(run.Overlap);
  std::vector<int>().swap(run.ChanCount);
  std::fputs("Done\n", stderr);
  return status;
}
