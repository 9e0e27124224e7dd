// threads_fixture.h: end-to-end runs of a program under several VAD_THREADS
// values: every output file, both streams and the exit status must be the same
// bytes whatever the number of threads.
#ifndef THREADS_FIXTURE_H
#define THREADS_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport.h"

namespace threadfix {

// What one run leaves: status, streams and every file of the output directory.
struct sRunImage {
  int Status = -1;
  std::string Out, Err;
  std::map<std::string, std::string> Files;  // name in the output directory -> bytes
};

// Runs program with args in the environment as it is; the output directory is
// emptied first, so every run writes the same paths.
inline sRunImage runImage(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outDir) {
  namespace fs = std::filesystem;
  fs::remove_all(outDir);
  fs::create_directories(outDir);
  vadtest::RunResult r = vadtest::runProgram(program, args);
  sRunImage img;
  img.Status = r.status;
  img.Out = r.out;
  img.Err = r.err;
  for (const fs::directory_entry& e : fs::directory_iterator(outDir))
    img.Files[e.path().filename().string()] = vadtest::readFile(e.path().string());
  return img;
}

// runImage under VAD_THREADS=threads.
inline sRunImage runWithThreads(const std::string& program, const std::vector<std::string>& args,
                                const std::string& outDir, int threads) {
  ::setenv("VAD_THREADS", std::to_string(threads).c_str(), 1);
  sRunImage img = runImage(program, args, outDir);
  ::unsetenv("VAD_THREADS");
  return img;
}

// The runs with 2 and 8 threads against the single-threaded one; returns that one.
inline sRunImage expectSameForThreadCounts(const std::string& program, const std::vector<std::string>& args,
                                           const std::string& outDir) {
  const sRunImage one = runWithThreads(program, args, outDir, 1);
  for (int threads : {2, 8}) {
    SCOPED_TRACE("VAD_THREADS=" + std::to_string(threads));
    const sRunImage many = runWithThreads(program, args, outDir, threads);
    EXPECT_EQ(many.Status, one.Status);
    EXPECT_EQ(many.Out, one.Out);
    EXPECT_EQ(many.Err, one.Err);
    EXPECT_EQ(many.Files.size(), one.Files.size());
    for (const auto& kv : one.Files) {
      auto it = many.Files.find(kv.first);
      if (it == many.Files.end())
        ADD_FAILURE() << kv.first << " missing";
      else
        EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
    }
  }
  return one;
}

// Replaces every occurrence of from in the text file path by to (at least one).
inline void editFile(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = vadtest::readFile(path);
  size_t pos = text.find(from);
  ASSERT_NE(pos, std::string::npos) << from << " not in " << path;
  for (; pos != std::string::npos; pos = text.find(from, pos + to.size())) text.replace(pos, from.size(), to);
  vadtest::writeFile(path, text);
}

// Cuts the file to the given share of its bytes (its header says more samples).
inline void cutFile(const std::string& path, double share) {
  namespace fs = std::filesystem;
  fs::resize_file(path, std::uintmax_t(double(fs::file_size(path)) * share));
}

}  // namespace threadfix

#endif  // THREADS_FIXTURE_H
