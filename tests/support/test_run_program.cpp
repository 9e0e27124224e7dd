// The environment of a program a test runs: the test's own, plus the suite's
// thread count unless the test set one (ctest runs several tests at once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

// The lines of env's output that set name.
std::vector<std::string> Settings(const std::string& envOut, const std::string& name) {
  std::vector<std::string> found;
  size_t pos = 0;
  while (pos < envOut.size()) {
    size_t eol = envOut.find('\n', pos);
    if (eol == std::string::npos) eol = envOut.size();
    const std::string line = envOut.substr(pos, eol - pos);
    if (line.compare(0, name.size() + 1, name + "=") == 0) found.push_back(line);
    pos = eol + 1;
  }
  return found;
}

TEST(RunProgram, ThreadCountOfTheSuiteUnlessTheTestSetsOne) {
  const char* before = std::getenv("VAD_THREADS");
  const std::string saved = before ? before : "";
  const struct {
    const char* set;  // the test's VAD_THREADS, null: none
    std::string want;
  } cases[] = {
      {nullptr, std::string("VAD_THREADS=") + vadtest::kTestThreads}, {"8", "VAD_THREADS=8"}, {"1", "VAD_THREADS=1"}};
  ::setenv("VAD_PROBE", "passed on", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set ? c.set : "unset");
    if (c.set)
      ::setenv("VAD_THREADS", c.set, 1);
    else
      ::unsetenv("VAD_THREADS");
    vadtest::RunResult r = vadtest::runProgram("/usr/bin/env", {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Settings(r.out, "VAD_THREADS"), std::vector<std::string>{c.want});
    EXPECT_EQ(Settings(r.out, "VAD_PROBE"), std::vector<std::string>{"VAD_PROBE=passed on"});
  }
  ::unsetenv("VAD_PROBE");
  if (before)
    ::setenv("VAD_THREADS", saved.c_str(), 1);
  else
    ::unsetenv("VAD_THREADS");
}

}  // namespace
