#include "ovlfit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cat_open.h"
#include "dbg_mess.h"
#include "gen2001.h"
#include "io_guard.h"
#include "keep_alive.h"
#include "shown_name.h"
#include "result_guard.h"
#include "vocsel.h"

static const char* const kModule = "vadfit-multi-overlap";

std::vector<std::string> SplitListLine(const std::string& line) {
  static const char* const kSep = " ,\t\r\n";
  std::vector<std::string> words;
  size_t pos = line.find_first_not_of(kSep);
  while (pos != std::string::npos) {
    size_t end = line.find_first_of(kSep, pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? end : line.find_first_not_of(kSep, end);
  }
  return words;
}

const char* const kOvlFitUsage = "usage: vadfit <cfg-file> <filelist> <new-cfgfile>\n";

int ParseOvlFitArgs(int argc, char** argv, sOvlFitArgs& args) {
  if (argc != 4) {
    std::fputs(kOvlFitUsage, stderr);
    return -1;
  }
  args.Cfg = argv[1];
  args.List = argv[2];
  args.NewCfg = argv[3];
  return 0;
}

namespace {

// Per class: the flag it adapts under and its messages.
struct sOvlClassForm {
  ESpeechFlag Flag;
  const char* Name;    // in the trace lines
  const char* UpdErr;  // named mixture not adapted
};
const sOvlClassForm kSpeechForm = {S, "SPEECH", "ERROR: updating, %d-th speech mixture\n"};
const sOvlClassForm kSilentForm = {P, "NONSPEECH", "ERROR: updating, %d-th nonspeech mixture\n"};
const sOvlClassForm kOverlapForm = {O, "OVERLAPPED SPEECH", "ERROR: updating, %d-th overlapped speech mixture\n"};

void TrainFrame(sOvlTrainer& t, gen2001::sPreFeature* pre, long n, const sOvlMatch& m) {
  const sOvlClassForm* form = nullptr;
  bool autoUpd = false;
  const std::vector<std::string>* names = nullptr;
  switch (m.Class) {
    case kOvlSpeech:
      form = &kSpeechForm, autoUpd = t.Set->UpdateVocSelAutoSp.Par != 0, names = &t.Names->Speech;
      break;
    case kOvlSilent:
      form = &kSilentForm, autoUpd = t.Set->UpdateVocSelAutoSil.Par != 0, names = &t.Names->Silent;
      break;
    case kOvlOverlap:
      form = &kOverlapForm, autoUpd = t.Set->UpdateVocSelAutoOv.Par != 0, names = &t.Names->Overlap;
      break;
    default:
      return;
  }
  const bool trace = t.Set->ControlOutput.Par != 0;
  if (autoUpd) {
    if (trace) std::fprintf(stderr, "%s: %s (AUTOMATIC UPDATE)\n", OvlTraceTime(n).c_str(), form->Name);
    t.Ohrwerk->updateVocSel(pre, form->Flag);
    return;
  }
  if (trace)
    std::fprintf(stderr, "%s: %s (Label %d: %s)\n", OvlTraceTime(n).c_str(), form->Name, m.Index,
                 (*names)[size_t(m.Index)].c_str());
  if (t.Ohrwerk->updateVocSelOneMix(pre, form->Flag, m.Index) == 0) std::fprintf(stderr, form->UpdErr, m.Index);
}

// Reads the labels of name into the trainer's list: 0, or -1 after a message.
int ReadPairLabels(sOvlTrainer& t, const std::string& name) {
  FILE* lf = OpenInputFile(name, "r");
  if (!lf) {
    DbgError(kModule, 170, "can't open label-file:", ShownName(name).c_str());
    return -1;
  }
  int r = t.Labels->readLabels(lf);
  std::fclose(lf);
  if (r != 0) {
    DbgError(kModule, 177, "can't read label-file:", ShownName(name).c_str());
    return -1;
  }
  return 0;
}

}  // namespace

long TrainPair(sOvlTrainer& t, const std::string& signal, const std::string& labelFile) {
  COhrwerk& o = *t.Ohrwerk;
  if (o.startOhrwerk(signal.c_str()) != 0) {
    std::fprintf(stderr, "Can't start ohrwerk with signalfile %s\n", ShownName(signal).c_str());
    o.clearOhrwerk();
    return -1;
  }
  if (ReadPairLabels(t, labelFile) != 0) {
    o.clearOhrwerk();
    return -1;
  }
  const long end = t.Labels->getEndFrameOfLastEntry();
  // XML labels take their end from the turn; without it (-1, not set) no frame
  // would be used. An end before frame 0 that was given simply uses none.
  if (end == -1) {
    DbgError(kModule, 181, "no end frame of the labels in label-file:", ShownName(labelFile).c_str());
    o.clearOhrwerk();
    return -1;
  }
  if (t.Set->ControlOutput.Par)
    std::fprintf(stderr, "Loop until eof in Wav-file or endframe (%d) of labelfile!\n", int(end));
  long used = 0;
  // note: frames 0 to end - 1; the last label's own end frame is not used
  for (long n = 0; n < end; n++) {
    gen2001::sPreFeature* pre = o.getNextPre();
    if (!pre) break;
    sOvlMatch m = ClassifyLabel(t.Labels->getLabelName(int(n)), *t.Names);
    if (m.Class == kOvlUnused) continue;
    TrainFrame(t, pre, n, m);
    used++;
  }
  o.clearOhrwerk();
  return used;
}

std::vector<std::string> ReadListLines(FILE* list) {
  std::vector<std::string> lines;
  std::string line;
  while (ReadBoundedLine(list, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> ListedFiles(const std::vector<std::string>& lines) {
  std::vector<std::string> files;
  for (const std::string& line : lines) {
    std::vector<std::string> w = SplitListLine(line);
    if (w.size() < 2) break;
    files.insert(files.end(), {w[0], w[1]});
  }
  return files;
}

void TrainLines(sOvlTrainer& t, const std::vector<std::string>& lines, const std::string& listName,
                sCatalogReport& report) {
  report = sCatalogReport();
  for (size_t k = 0; k < lines.size(); k++) {
    const long lineNo = long(k) + 1;
    std::vector<std::string> w = SplitListLine(lines[k]);
    if (w.size() == 1) {
      DbgErrorF(kModule, 131, "no label file in line of catalog-file:", "%s, line %ld\n", listName.c_str(), lineNo);
      report.Skipped.push_back(lineNo);
      return;
    }
    if (w.empty()) {
      // An empty line ends the list; say so when pairs follow it.
      for (size_t j = k + 1; j < lines.size(); j++)
        if (!SplitListLine(lines[j]).empty()) {
          DbgWarnF(kModule, 137, "lines after an empty line are not used in catalog-file:", "%s, line %ld\n",
                   listName.c_str(), lineNo);
          break;
        }
      return;
    }
    if (TrainPair(t, w[0], w[1]) < 0)
      report.Skipped.push_back(lineNo);
    else
      report.Used++;
  }
}

int OvlFitMain(int argc, char** argv) {
  sOvlFitArgs a;
  if (ParseOvlFitArgs(argc, argv, a) != 0) return -1;
  if (RefuseSharedFiles(kModule, 227, {a.NewCfg}, {a.Cfg, a.List}) != 0) return -1;
  FILE* cfg = nullptr;
  FILE* list = nullptr;
  if (OpenCatalogRun({kModule, 72, 74}, a.Cfg, a.List, cfg, list) != 0) return -1;
  // The list is read whole first: the new file is checked against every file
  // it names, and opened, before the training.
  const std::vector<std::string> lines = ReadListLines(list);
  std::fclose(list);

  auto tool = std::make_unique<CTool>(cfg);
  std::rewind(cfg);
  auto ohrwerk = std::make_unique<COhrwerk>(cfg, kOhrwerkGen2001);
  auto set = std::make_unique<COvlFitSettings>(cfg);
  auto labels = std::make_unique<CListOfLabel>(OvlLabelListKeyword(*set, *tool).c_str(), gen2001::kLabelGeneration);
  const sOvlResultLabels result = ReadResultLabels(*set);
  sOvlLabelNames names;
  // A run that stops before training ends as the process would: nothing is written back.
  if (ReadOvlLabelNames(cfg, ohrwerk->getVocSelNrOfMixSi(), ohrwerk->getVocSelNrOfMixSp(),
                        ohrwerk->getVocSelNrOfMixOv(), a.Cfg, names) != 0) {
    KeepAlive(std::move(ohrwerk));
    return -1;
  }
  if (RefuseSharedFiles(kModule, 227, {a.NewCfg}, ListedFiles(lines)) != 0) {
    KeepAlive(std::move(ohrwerk));
    return -1;
  }
  FILE* out = OpenResult(a.NewCfg, "w");
  if (!out) {
    const int err = errno;
    std::fprintf(stderr, "Can't open new-cfgfile: %s: %s\n", a.NewCfg.c_str(), std::strerror(err));
    KeepAlive(std::move(ohrwerk));
    return -1;
  }

  sOvlTrainer t{ohrwerk.get(), set.get(), labels.get(), &names};
  sCatalogReport report;
  TrainLines(t, lines, a.List, report);
  int status = ReportCatalogLines(kModule, 233, "trained on", report, a.List);
  bool written = false;
  int w = WriteNewCfg(out, *tool, *set, result, names, *ohrwerk);
  const int werr = errno;
  if (CloseResult(out, kModule, 229) != 0) {
    status = -1;
  } else if (w != 0) {
    errno = werr;
    DbgErrorSys(kModule, 225, "can't write new-cfgfile", a.NewCfg.c_str());
    status = -1;
  } else {
    written = true;
  }
  labels.reset();
  set.reset();
  ohrwerk.reset();  // the write-backs into <cfg-file> happen here
  tool.reset();
  std::fclose(cfg);
  // A list with lines that could not be used still trained the others: the
  // new file is written, and the status tells of the lines (an empty list
  // counts as one whose every line was skipped).
  if (written && CommitResults(kModule, 229) != 0) status = -1;
  return status;
}
