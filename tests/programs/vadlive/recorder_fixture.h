// recorder_fixture.h: what the live end-to-end tests of vadlive and vadlivefit
// share: the stand-in recorder put on the PATH with its settings in the
// environment, a program signalled while it waits for its recorder, and the
// check that a recorder is gone.
#ifndef RECORDER_FIXTURE_H
#define RECORDER_FIXTURE_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace livetest {

// While it lives: the build's bin directory first on the PATH (so that
// "recpump" is the stand-in) and the RECPUMP_ settings given; all put back
// afterwards.
class CRecorderEnv {
 public:
  CRecorderEnv() {
    const char* path = std::getenv("PATH");
    Saved.push_back({"PATH", path ? path : ""});
    std::string bin = vadtest::binPath("recpump");
    bin = bin.substr(0, bin.rfind('/'));
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  ~CRecorderEnv() {
    for (auto& s : Saved) {
      if (s.first == "PATH")
        setenv("PATH", s.second.c_str(), 1);
      else
        unsetenv(s.first.c_str());
    }
  }
  CRecorderEnv(const CRecorderEnv&) = delete;
  CRecorderEnv& operator=(const CRecorderEnv&) = delete;
  void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    Saved.push_back({name, ""});
  }
  static bool available() { return vadtest::fileExists(vadtest::binPath("recpump")); }

 private:
  std::vector<std::pair<std::string, std::string>> Saved;
};

// Waits (at most 10 s) until the file at path holds line; its text.
inline std::string WaitForLine(const std::string& path, const std::string& line) {
  std::string text;
  for (int i = 0; i < 1000; i++) {
    text = vadtest::readFile(path);
    if (vadtest::countLines(text, line) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

// The number after "pid " in the recorder's log text, -1 when none.
inline pid_t RecorderPid(const std::string& log) {
  size_t at = log.find("pid ");
  return at == std::string::npos ? -1 : pid_t(std::atol(log.c_str() + at + 4));
}

// Gone: neither running nor a zombie.
inline bool Gone(pid_t pid) { return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH; }

// While it lives this process is a subreaper: a grandchild left behind by a
// program (running, or killed without being reaped) comes here instead of to
// init and stays visible to Gone. Whatever came is reaped at the end.
class CSubreaper {
 public:
  CSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~CSubreaper() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  CSubreaper(const CSubreaper&) = delete;
  CSubreaper& operator=(const CSubreaper&) = delete;
};

// Runs program on the channel file and catalogue with a recorder that plays
// its generated signal and pauses before its third request, sends sig once the pause has begun and waits for
// the program. Its wait status and the recorder's process id.
inline std::pair<int, pid_t> SignalDuringPause(const std::string& program, const std::string& dir,
                                               const std::string& cfg, const std::string& catalog, int sig) {
  CRecorderEnv env;
  std::string log = dir + "/recpump.log";
  vadtest::writeFile(log, "");
  env.set("RECPUMP_LOG", log);
  env.set("RECPUMP_GENERATE", "yes");  // any samples: the run is cut short in the pause
  env.set("RECPUMP_PAUSE_AT", "3");
  env.set("RECPUMP_PAUSE_MS", "60000");
  pid_t pid = vadtest::spawnProgram(program, {cfg, catalog}, dir, "/dev/null", dir + "/sig.out", dir + "/sig.err");
  std::string text = WaitForLine(log, "pause");
  kill(pid, sig);
  int st = 0;
  waitpid(pid, &st, 0);
  return {st, RecorderPid(text)};
}

// SIGTERM and SIGINT to program while it waits for its recorder: the recorder
// is killed and reaped, and the program ends by the signal.
inline void ExpectSignalsEndTheRecorder(const std::string& program, const std::string& dir, const std::string& cfg,
                                        const std::string& catalog) {
  CSubreaper reaper;
  for (int sig : {SIGTERM, SIGINT}) {
    std::pair<int, pid_t> r = SignalDuringPause(program, dir, cfg, catalog, sig);
    ASSERT_GT(r.second, 0) << sig;
    EXPECT_TRUE(WIFSIGNALED(r.first) && WTERMSIG(r.first) == sig) << sig << " status " << r.first;
    EXPECT_TRUE(Gone(r.second)) << sig;
  }
}

}  // namespace livetest

#endif  // RECORDER_FIXTURE_H
