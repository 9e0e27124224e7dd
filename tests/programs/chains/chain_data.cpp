/*
 * Builds the data every chain test shares and reads it back. Make writes a generated meeting, its
 * labels, the fit configuration and two initial model files into a directory, runs vadfit there,
 * saves its output, and writes a record of one "key value" line per fact. Load parses that record
 * into the same sChainData, prefixing each file name with the directory again. The record is
 * written last, so Load treats its absence as an incomplete directory.
 */
#include "chain_data.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace chains {

const char kFitCfg[] =
    "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n"
    "Tools.Label.InputMode = ZAR\nTools.Label.Keyword = LAB\n"
    "Tools.Label.SilentName.0 = sil\nTools.Label.SpeechName.0 = speech\n"
    "Tools.UsePZMEnergy = No\nTools.UseModLoudTimesZCRate = No\nTools.NormSpecialFeatMix = Yes\n";

namespace {

// The initial model files hold no vectors: the first update sets the statistics.
const char kInitialModel[] = "VadDet.Update.MeansAndVars = Yes\n";

// Written last, so a directory that has it holds everything.
const char kRecord[] = "chain.txt";

// A path of the meeting without its directory, so the record names files
// relative to wherever it lies.
std::string Rel(const std::string& dir, const std::string& path) {
  // Strips the prefix only when path starts with dir plus a slash, e.g. dir "/d" and
  // "/d/chan0.wav" give "chan0.wav"; any other path comes back whole.
  return path.compare(0, dir.size() + 1, dir + "/") == 0 ? path.substr(dir.size() + 1) : path;
}

}  // namespace

vadtest::RunResult RunVadfit(const sChainData& d, const std::string& cfg, const std::string& cwd) {
  const meetgen::sMeeting& m = d.M;
  // vadfit's arguments, in order: cfg, the channel and mix initial models, every channel file,
  // every channel label file, the mix, every PZM file, and last the count of PZM files.
  std::vector<std::string> a = {cfg, d.Dir + "/chan-init.cfg", d.Dir + "/mix-init.cfg"};
  a.insert(a.end(), m.ChanFiles.begin(), m.ChanFiles.end());
  a.insert(a.end(), m.ChanLabFiles.begin(), m.ChanLabFiles.end());
  a.push_back(m.MixFile);
  a.insert(a.end(), m.PZMFiles.begin(), m.PZMFiles.end());
  a.push_back(std::to_string(m.PZMFiles.size()));
  return vadtest::runProgram(vadtest::binPath("vadfit"), a, cwd);
}

int Make(const std::string& dir, sChainData& out, std::string& err) {
  // Reset, so nothing left over from an earlier use of out reaches the record.
  out = sChainData();
  out.Dir = dir;
  meetgen::sMeetingPlan plan;
  if (meetgen::WriteMeeting(dir, plan, out.M) != 0 || meetgen::WriteLabels(out.M, "LAB") != 0) {
    err = "cannot write the meeting into " + dir;
    return -1;
  }
  vadtest::writeFile(dir + "/fit.cfg", kFitCfg);
  vadtest::writeFile(dir + "/chan-init.cfg", kInitialModel);
  vadtest::writeFile(dir + "/mix-init.cfg", kInitialModel);
  // vadfit's status is not checked here; it goes into the record's "fit" line, and its output is
  // saved so Load can restore all of out.Fit.
  out.Fit = RunVadfit(out, dir + "/fit.cfg", dir);
  vadtest::writeFile(dir + "/fit.out", out.Fit.out);
  vadtest::writeFile(dir + "/fit.err", out.Fit.err);

  const meetgen::sMeeting& m = out.M;
  std::string r;
  // Each record line is the key, one space, then the value; Load reads the value as the first
  // token after the key.
  auto put = [&r](const char* key, const std::string& value) {
    r += key;
    r += ' ';
    r += value;
    r += '\n';
  };
  put("frames", std::to_string(m.NrFrames));
  put("fit", std::to_string(out.Fit.status));
  for (const std::string& f : m.ChanFiles) put("chan", Rel(dir, f));
  for (const std::string& f : m.ChanLabFiles) put("lab", Rel(dir, f));
  put("mix", Rel(dir, m.MixFile));
  for (const std::string& f : m.PZMFiles) put("pzm", Rel(dir, f));
  put("ohrwerk", Rel(dir, m.OhrwerkCfg));
  put("vocselchan", Rel(dir, m.VocSelChanCfg));
  put("vocselchan2", Rel(dir, m.VocSelChanCfg2));
  put("vocselmix", Rel(dir, m.VocSelMixCfg));
  // Repeated keys keep their order, and Load appends them in that order, so channel i's skew stays
  // at index i.
  for (int s : m.ChanSkewSamples) put("skew", std::to_string(s));
  for (const meetgen::sTurn& t : m.Script) {
    char turn[96];
    // %.17g reads back to the same double
    std::snprintf(turn, sizeof turn, "%d %.17g %.17g", t.Speaker, t.Beg, t.End);
    put("turn", turn);
  }
  vadtest::writeFile(dir + "/" + kRecord, r);
  return 0;
}

int Load(const std::string& dir, sChainData& out, std::string& err) {
  out = sChainData();
  out.Dir = dir;
  const std::string path = dir + "/" + kRecord;
  if (!vadtest::fileExists(path)) {
    err = path + " is missing: the setup test chains_make_data did not run or failed";
    return -1;
  }
  meetgen::sMeeting& m = out.M;
  // Keys that may repeat append to a list; the others overwrite one member, so a later duplicate
  // wins.
  const std::map<std::string, std::vector<std::string>*> lists = {
      {"chan", &m.ChanFiles}, {"lab", &m.ChanLabFiles}, {"pzm", &m.PZMFiles}};
  const std::map<std::string, std::string*> single = {{"mix", &m.MixFile},
                                                      {"ohrwerk", &m.OhrwerkCfg},
                                                      {"vocselchan", &m.VocSelChanCfg},
                                                      {"vocselchan2", &m.VocSelChanCfg2},
                                                      {"vocselmix", &m.VocSelMixCfg}};
  std::istringstream in(vadtest::readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key, name;
    // An empty line leaves key empty and fails the file-name read below, so it is reported as a
    // bad line.
    l >> key;
    bool ok = true;
    if (key == "frames") {
      ok = bool(l >> m.NrFrames);
    } else if (key == "fit") {
      ok = bool(l >> out.Fit.status);
    } else if (key == "skew") {
      int s = 0;
      ok = bool(l >> s);
      m.ChanSkewSamples.push_back(s);
    } else if (key == "turn") {
      meetgen::sTurn t{};
      ok = bool(l >> t.Speaker >> t.Beg >> t.End);
      m.Script.push_back(t);
    } else if (l >> name) {
      const std::string file = dir + "/" + name;
      if (auto at = lists.find(key); at != lists.end())
        at->second->push_back(file);
      else if (auto one = single.find(key); one != single.end())
        *one->second = file;
      else
        ok = false;
    } else {
      ok = false;
    }
    if (!ok) {
      err = path + ": bad line \"" + line + "\"";
      return -1;
    }
  }
  // The saved vadfit output is read back as it is; the record holds only its status.
  out.Fit.out = vadtest::readFile(dir + "/fit.out");
  out.Fit.err = vadtest::readFile(dir + "/fit.err");
  return 0;
}

}  // namespace chains
