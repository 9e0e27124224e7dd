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

// The messages of the result files.
static const sResultForm kResultForm = {kModule, 1302, 1304, 1306, 0, nullptr, 1308};

// The slot order fixes which ERROR number goes with which file. Both detector files share one
// message, so only 1254 or 1256 tells them apart.
int OpenParameterFiles(char** argv, sVadOneRun& run) {
  return OpenParameterFileSlots(argv,
                                {{&run.chanfp, 1252, "can't open ohrwerk-cfg-file:"},
                                 {&run.vocselchancfgfp, 1254, "can't open vocsel-cfg-file:"},
                                 {&run.vocselmixcfgfp, 1256, "can't open vocsel-cfg-file:"}},
                                kModule, run);
}

// Example: argc 8 gives two channels, argv[4] and argv[5], with the mix at argv[6], the output at
// argv[7] and totnrwav 3.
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

// The mix front-end and detector are built before the channel vectors are sized and filled.
void InitOhrwerkAndVocSel(sVadOneRun& run) {
  const int n = run.nrchanwav;
  PrintInitLine(run);
  run.Tool = new CTool(run.chanfp);
  run.OhrwerkMixFile = new gen2001::CLeanFront(run.chanfp);
  run.VocSelMixFile = new gen2001::CSpeechNonSpeech(kVadOneFeatureLen, kVadOneFramePeriod, run.vocselmixcfgfp);
  run.Ohrwerk.assign(size_t(n), nullptr);
  run.VocSel.assign(size_t(n), nullptr);
  for (int i = 0; i < n; ++i) {
    run.Ohrwerk[size_t(i)] = new gen2001::CLeanFront(run.chanfp);
    // Every channel reads the model anew and adapts its own copy.
    run.VocSel[size_t(i)] = new gen2001::CSpeechNonSpeech(kVadOneFeatureLen, kVadOneFramePeriod, run.vocselchancfgfp);
  }
  std::fputs("... DONE\n\n", stderr);
}

// Channel detectors are checked in order. The first refusal returns before the mix model is
// checked.
int CheckVocSelModels(const sVadOneRun& run, char** argv) {
  for (const gen2001::CSpeechNonSpeech* det : run.VocSel)
    if (VocSelCheckModel(*det, kModule, 1280, argv[2]) != 0) return -1;
  return VocSelCheckModel(*run.VocSelMixFile, kModule, 1282, argv[3]);
}

void StartVocSelAll(sVadOneRun& run) {
  for (gen2001::CSpeechNonSpeech* det : run.VocSel) det->start();
  run.VocSelMixFile->start();
}

void ReadSettings(sVadOneRun& run) {
  ReadOutputKeys(run.chanfp, run.Set);
  ClearNoneLabels(run.Set);
  ReadResultKeys(run.chanfp, run.Set);
}

// The first lambda starts channel i from its own file name; the second starts the mix.
int StartOhrwerkAll(sVadOneRun& run) {
  return StartChannelsAndMix(
      run, [&run](int i) { return run.Ohrwerk[size_t(i)]->startOhrwerk(run.ChanFile[size_t(i)].c_str()); },
      [&run] { return run.OhrwerkMixFile->startOhrwerk(run.MixFile.c_str()); });
}

int OpenResultFiles(sVadOneRun& run) {
  // The parameter files, then every channel, then the mix: the names an output may not take.
  std::vector<std::string> ins = run.ParFile;
  ins.insert(ins.end(), run.ChanFile.begin(), run.ChanFile.end());
  ins.push_back(run.MixFile);
  return OpenRunResults(run, run.Set.OutputMode, kResultForm, ins, {});
}

// The files and front-ends are ended first and the tables released afterwards. Only the status of
// the files is returned.
int EndOfRun(sVadOneRun& run) {
  const int status = EndRunFiles(run, kResultForm, run.Ohrwerk, run.OhrwerkMixFile);
  run.SpeechFlag.release();
  run.Energy.release();
  run.Channel.release();
  // Swapping with an empty vector gives up Overlap's capacity, which clear() need not do.
  std::vector<int>().swap(run.Overlap);
  run.ChanCount.release();
  return status;
}
