// run_log.cpp: with VAD_RUN_LOG set, every program run by a test is recorded
// (arguments, status, both streams and every file in the temporary directories
// it was given, as hashes, with the directory names replaced), one file per
// test. Two builds run with it can be compared file by file: a restructuring
// that changes no output leaves the logs equal.
#include "run_log.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace vadtest {

// Directories made by TempDir that an argument names: the path up to the end
// of the "vadtest-XXXXXX" component.
static void tempDirsOf(const std::string& text, std::set<std::string>& dirs) {
  size_t pos = 0;
  while ((pos = text.find("/vadtest-", pos)) != std::string::npos) {
    size_t start = text.rfind(' ', pos);
    start = start == std::string::npos ? 0 : start + 1;
    size_t eq = text.rfind('=', pos);
    if (eq != std::string::npos && eq >= start) start = eq + 1;
    size_t end = std::min(text.find('/', pos + 1), text.size());
    dirs.insert(text.substr(start, end - start));
    pos = end;
  }
}

static std::string replaceAll(std::string s, const std::set<std::string>& dirs) {
  // longest first, so that "/bin" does not break up a build's program directory
  std::vector<std::string> byLength(dirs.begin(), dirs.end());
  std::sort(byLength.begin(), byLength.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& d : byLength) {
    size_t pos = 0;
    while ((pos = s.find(d, pos)) != std::string::npos) {
      s.replace(pos, d.size(), "<T>");
      pos += 3;
    }
  }
  return s;
}

static std::string hashOf(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx %zu", (unsigned long long)h, s.size());
  return buf;
}

static void listFiles(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    struct stat st;
    std::string p = dir + "/" + n;
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      listFiles(p, rel + n + "/", out);
    else if (S_ISREG(st.st_mode))
      out.push_back(rel + n);
  }
}

void logRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const RunResult& r) {
  const char* logDir = std::getenv("VAD_RUN_LOG");
  if (!logDir || !*logDir) return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  std::replace(test.begin(), test.end(), '/', '_');
  std::set<std::string> dirs;
  for (const auto& a : args) tempDirsOf(a, dirs);
  tempDirsOf(cwd, dirs);
  // usage lines name the program as it was run
  size_t slash = program.rfind('/');
  std::set<std::string> names = dirs;
  if (slash != std::string::npos && slash > 0) names.insert(program.substr(0, slash));
  std::string bin = binPath("");
  names.insert(bin.substr(0, bin.size() - 1));
  // Appended piece by piece: "literal" + std::string trips GCC 12's -Wrestrict at -O3.
  std::string rec = "run ";
  rec += replaceAll(program, names);
  for (const auto& a : args) {
    rec += ' ';
    rec += replaceAll(a, names);
  }
  rec += "\ncwd ";
  rec += replaceAll(cwd, names);
  rec += "\nstatus ";
  rec += std::to_string(r.status);
  rec += "\nstdout ";
  rec += hashOf(replaceAll(r.out, names));
  rec += "\nstderr ";
  rec += hashOf(replaceAll(r.err, names));
  rec += '\n';
  for (const auto& d : dirs) {
    std::vector<std::string> files;
    listFiles(d, "", files);
    for (const auto& f : files) rec += "file " + f + " " + hashOf(replaceAll(readFile(d + "/" + f), names)) + "\n";
  }
  if (FILE* f = std::fopen((std::string(logDir) + "/" + test).c_str(), "a")) {
    std::fputs(rec.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace vadtest
