// containers_fixture.h: one run of a multi-channel program on its signals in
// another sample container. A copy of the run's files goes into a folder of
// its own: every SPHERE signal rewritten with the same samples as a Sun audio
// or an ILS file by the test support writers, its posterior file beside it
// under the new name, the parameter files with Ohrwerk.Device naming the
// container's reader. The run is made in that folder on names relative to it,
// so that two runs differ only in the signals' endings.
#ifndef CONTAINERS_FIXTURE_H
#define CONTAINERS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "testsupport.h"

namespace contfix {

// The container's Ending replaces a signal name's ending from its last '.'.
using sContainer = vadtest::AudioContainer;
inline const std::vector<sContainer>& containers() { return vadtest::audioContainers(); }

inline std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

inline std::string withEnding(const std::string& name, const char* ending) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ending;
}

// The samples of a SPHERE file: big-endian 16-bit after the header size of its
// second line. false when path holds no SPHERE header.
inline bool sphereSamples(const std::string& path, std::vector<int16_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::string bytes(size_t(in.tellg()), '\0');
  in.seekg(0).read(&bytes[0], std::streamsize(bytes.size()));
  if (bytes.compare(0, 7, "NIST_1A") != 0) return false;
  const size_t head = size_t(std::strtoul(bytes.c_str() + bytes.find('\n') + 1, nullptr, 10));
  out.assign(bytes.size() > head ? (bytes.size() - head) / 2 : 0, 0);
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = int16_t(uint16_t((unsigned char)bytes[head + 2 * k] << 8 | (unsigned char)bytes[head + 2 * k + 1]));
  return true;
}

// Copies the files that args (a run's arguments after the program name)
// names into dir as c holds them; outName becomes "out/<its name>". Returns the
// arguments of the same run in dir. cache (may be null) keeps the samples read
// per file for the next copy.
using SampleCache = std::map<std::string, std::vector<int16_t>>;
inline std::vector<std::string> copyRun(const std::vector<std::string>& args, const std::string& outName,
                                        const std::string& dir, const sContainer& c, SampleCache* cache = nullptr) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> out;
  bool device = false;
  for (const std::string& a : args) {
    if (a == outName) {
      out.push_back("out/" + baseName(a));
      continue;
    }
    if (!vadtest::fileExists(a)) {
      out.push_back(a);
      continue;
    }
    std::vector<int16_t> own;
    std::vector<int16_t>& samples = cache ? (*cache)[a] : own;
    if (!samples.empty() || sphereSamples(a, samples)) {
      const std::string name = withEnding(baseName(a), c.Ending);
      vadtest::writeAudioFile(dir + "/" + name, c.Format, samples, 16000, c.Order);
      if (vadtest::fileExists(a + ".apost"))
        vadtest::writeFile(dir + "/" + name + ".apost", vadtest::readFile(a + ".apost"));
      out.push_back(name);
      continue;
    }
    std::string text = vadtest::readFile(a);
    const std::string key = "Ohrwerk.Device = FileNIST";
    if (size_t at = text.find(key); at != std::string::npos) {
      text.replace(at, key.size(), std::string("Ohrwerk.Device = ") + vadtest::audioDeviceName(c.Format));
      device = true;
    }
    vadtest::writeFile(dir + "/" + baseName(a), text);
    out.push_back(baseName(a));
  }
  EXPECT_TRUE(device) << "no parameter file names the device";
  return out;
}

// What a run in dir leaves: status, both streams, every file of dir/out (made empty first).
struct sImage {
  int Status = -1;
  std::string Out, Err;
  std::map<std::string, std::string> Files;
};

inline sImage runIn(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir + "/out");
  fs::create_directories(dir + "/out");
  const vadtest::RunResult r = vadtest::runProgram(program, args, dir);
  sImage img{r.status, r.out, r.err, {}};
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/out"))
    img.Files[e.path().filename().string()] = vadtest::readFile(e.path().string());
  return img;
}

// text with every ".sph" replaced by ending.
inline std::string renamed(std::string text, const char* ending) {
  for (size_t at = 0; (at = text.find(".sph", at)) != std::string::npos; at += std::string(ending).size())
    text.replace(at, 4, ending);
  return text;
}

// The run of program on args in every container against the SPHERE run, byte
// for byte (its stderr with the signals' endings changed). Returns the SPHERE run.
inline sImage expectSameInEveryContainer(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& outName, const std::string& root) {
  sImage sphere;
  SampleCache cache;
  for (const sContainer& c : containers()) {
    SCOPED_TRACE(c.What);
    const std::string dir = root + "/" + (c.Ending + 1);
    const sImage img = runIn(program, copyRun(args, outName, dir, c, &cache), dir);
    if (c.Format == vadtest::AudioFormat::NIST) {
      sphere = img;
      EXPECT_EQ(img.Status, 0) << img.Err;
      EXPECT_EQ(img.Err.find("ERROR"), std::string::npos) << img.Err;
      continue;
    }
    EXPECT_EQ(img.Status, sphere.Status);
    EXPECT_EQ(img.Out, sphere.Out);
    EXPECT_EQ(img.Err, renamed(sphere.Err, c.Ending));
    EXPECT_EQ(img.Files.size(), sphere.Files.size());
    for (const auto& kv : sphere.Files) {
      auto it = img.Files.find(kv.first);
      if (it == img.Files.end())
        ADD_FAILURE() << kv.first << " missing";
      else
        EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
    }
  }
  return sphere;
}

// A signal of a run cut short, so that its front-end starts and its window
// buffer cannot.
struct sShortSignal {
  const char* What;
  std::string File;    // the signal as the run names it (SPHERE)
  size_t Samples;      // the samples left of it
  std::string Before;  // the start lines of the run up to its window buffer's
};

// In every container, for every signal of cuts: the whole run ends 0; with the
// signal cut it ends 255 with the whole run's stderr up to Before, the buffer's
// line, "ERROR <module> <nr>, can't start correlation window buffer on: <name>"
// and the refused start, and leaves no output.
inline void expectShortSignalsFailTheRun(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& outName, const std::string& root,
                                         const std::vector<sShortSignal>& cuts, const std::string& module, int nr) {
  for (const sContainer& c : containers()) {
    for (const sShortSignal& k : cuts) {
      SCOPED_TRACE(std::string(c.What) + ", " + k.What);
      const std::string dir = root + "/short-" + (c.Ending + 1);
      const std::vector<std::string> copied = copyRun(args, outName, dir, c);
      const sImage whole = runIn(program, copied, dir);
      ASSERT_EQ(whole.Status, 0) << whole.Err;

      const std::string name = withEnding(baseName(k.File), c.Ending);
      std::vector<int16_t> samples;
      ASSERT_TRUE(sphereSamples(k.File, samples));
      samples.resize(k.Samples);
      vadtest::writeAudioFile(dir + "/" + name, c.Format, samples, 16000, c.Order);
      const sImage r = runIn(program, copied, dir);
      EXPECT_EQ(r.Status, 255);
      EXPECT_EQ(r.Out, "");
      const size_t at = whole.Err.find(k.Before);
      ASSERT_NE(at, std::string::npos) << whole.Err;
      EXPECT_EQ(r.Err, whole.Err.substr(0, at) + k.Before +
                           "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: " + name +
                           "\nERROR " + module + " " + std::to_string(nr) +
                           ", can't start correlation window buffer on: " + name +
                           "\nERROR: Could not start acoustic preprocessing of all channels!\n");
      EXPECT_TRUE(r.Files.empty()) << r.Files.begin()->first;
    }
  }
}

}  // namespace contfix

#endif  // CONTAINERS_FIXTURE_H
