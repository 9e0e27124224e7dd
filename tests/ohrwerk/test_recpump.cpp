// The live recorder input against the stand-in recorder bin/recpump: the pipe
// and signal protocol, clears while requests are on their way, pauses, the
// recorder's end on signals and exit, its failure reports (at once when it has
// ended before it is ready), the stand-in running out of sources, and the 1996
// preprocessor reading a file live frame for frame as it reads the file itself.
#include "recpump.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles.h"
#include "fatal_capture.h"
#include "gen1996.h"
#include "testsupport.h"

namespace {

const unsigned kBlock = 160;
const unsigned kRequest = 2 * kBlock;  // samples

using vadtest::countLines;

// Runs the stand-in recorder from the build's bin directory, configured through
// its environment; every variable set here is removed again.
class RecpumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    OldPath = path ? path : "";
    std::string bin = vadtest::binPath("recpump");
    bin = bin.substr(0, bin.rfind('/'));
    setenv("PATH", (bin + ":" + OldPath).c_str(), 1);
    Log = Dir.file("recpump.log");
    set("RECPUMP_LOG", Log);
  }
  void TearDown() override {
    for (const std::string& n : Set) unsetenv(n.c_str());
    setenv("PATH", OldPath.c_str(), 1);
  }
  void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    Set.push_back(name);
  }
  // Raw host-order samples as the source; returns them.
  std::vector<short> rawSource(size_t n, uint32_t seed = 5) { return rawSources({n}, seed)[0]; }
  // Several raw sources, one per recording, of n[i] samples each; returns them.
  std::vector<std::vector<short>> rawSources(const std::vector<size_t>& n, uint32_t seed = 5) {
    std::vector<std::vector<short>> all;
    std::string paths;
    for (size_t i = 0; i < n.size(); ++i) {
      std::vector<int16_t> s = vadtest::makeTestSignal(n[i], seed + uint32_t(i));
      std::string bytes(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(int16_t));
      std::string path = Dir.file("source" + std::to_string(i) + ".raw");
      vadtest::writeFile(path, bytes);
      paths += (i ? ":" : "") + path;
      all.emplace_back(s.begin(), s.end());
    }
    set("RECPUMP_SOURCE", paths);
    set("RECPUMP_DEVICE", "raw");
    return all;
  }
  std::string log() const { return vadtest::readFile(Log); }
  // A channel file of the 1996 generation naming device, read mode P, open "r+".
  FILE* cfgFile(const char* name, const char* device) {
    std::string path = Dir.file(name);
    vadtest::writeFile(path, std::string("Ohrwerk.Device = ") + device + "\nOhrwerk.ReadMode = P\n");
    return std::fopen(path.c_str(), "r+");
  }
  // Waits (at most 5 s) until the log holds line at least n times.
  std::string waitLog(const std::string& line, int n = 1) const {
    std::string text;
    for (int i = 0; i < 500; ++i) {
      text = log();
      if (countLines(text, line) >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  vadtest::TempDir Dir;
  std::string Log;
  std::string OldPath;
  std::vector<std::string> Set;
};

unsigned sSleeps = 0;
CSigRecpumpReady* sReadyAt = nullptr;
unsigned sReadyAfter = 0;
unsigned countingSleep(unsigned) {
  ++sSleeps;
  if (sReadyAt && sSleeps == sReadyAfter) sReadyAt->setADC(1);
  return 0;
}

TEST(RecpumpWait, TestsUpToElevenTimesOneSecondApart) {
  struct SCase {
    int readyAfter;  // sleeps after which the recorder signals; 0 at once, -1 never
    bool found;
    unsigned sleeps;
  };
  const SCase cases[] = {
      {0, true, 0},     // ready at the first test: no sleep at all
      {3, true, 3},     // found at the test after the third sleep
      {11, true, 11},   // during the last second (10.5 s): still found
      {-1, false, 11},  // never: given up after 11 sleeps
  };
  for (const SCase& c : cases) {
    CSigRecpumpReady ready;
    sSleeps = 0;
    sReadyAt = &ready;
    sReadyAfter = c.readyAfter > 0 ? unsigned(c.readyAfter) : 0;
    if (c.readyAfter == 0) ready.setADC(1);
    EXPECT_EQ(recpumpWaitReady(ready, CSigInputRecpump::kReadyTests, countingSleep), c.found) << c.readyAfter;
    EXPECT_EQ(sSleeps, c.sleeps) << c.readyAfter;
    sReadyAt = nullptr;
  }
}

TEST(RecpumpWait, ARecorderThatHasEndedIsNotWaitedFor) {
  struct SCase {
    int readyAfter;  // sleeps after which the recorder signals; 0 at once, -1 never
    int endedAfter;  // sleeps after which it has ended; -1 never
    bool found;
    unsigned sleeps;
  };
  const SCase cases[] = {
      {-1, 0, false, 0},   // ended before the first test: no sleep at all
      {-1, 2, false, 2},   // ended during the second second
      {0, 0, true, 0},     // ready, then ended: ready all the same
      {3, 5, true, 3},     // ready before it ended
      {-1, 11, false, 11}, // ended only after the last sleep: the wait has run out
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.readyAfter) + " " + std::to_string(c.endedAfter));
    CSigRecpumpReady ready;
    sSleeps = 0;
    sReadyAt = c.readyAfter > 0 ? &ready : nullptr;
    sReadyAfter = c.readyAfter > 0 ? unsigned(c.readyAfter) : 0;
    if (c.readyAfter == 0) ready.setADC(1);
    unsigned asked = 0;
    auto ended = [&] {
      ++asked;
      return c.endedAfter >= 0 && sSleeps >= unsigned(c.endedAfter);
    };
    EXPECT_EQ(recpumpWaitReady(ready, CSigInputRecpump::kReadyTests, countingSleep, ended), c.found);
    EXPECT_EQ(sSleeps, c.sleeps);
    EXPECT_LE(asked, c.sleeps + 1);  // once per test that found the flag unset
    sReadyAt = nullptr;
  }
}

TEST(RecpumpHandlers, SignalSetsTheFlagOfTheNewestHandler) {
  CSigRecpumpReady outer;
  CSigRecpumpEnd end;
  {
    CSigRecpumpReady inner;
    EXPECT_EQ(inner.testADC(), 0);
    raise(SIGUSR1);
    EXPECT_EQ(inner.testADC(), 1);
    EXPECT_EQ(outer.testADC(), 0);
    EXPECT_EQ(end.testADC(), 0);
  }
  raise(SIGUSR1);  // back with the handler registered before
  EXPECT_EQ(outer.testADC(), 1);
  raise(SIGUSR2);
  EXPECT_EQ(end.testADC(), 1);
  end.setADC(0);
  EXPECT_EQ(end.testADC(), 0);
}

TEST_F(RecpumpTest, DeliversTheSourceRequestByRequestThenEnds) {
  const std::vector<short> src = rawSource(3 * kRequest + 100);  // 3 whole requests
  CSigInputRecpump in(kBlock);
  EXPECT_EQ(in.getFrqSamp(), 16000u);
  EXPECT_GT(in.getChildPid(), 0);
  std::vector<short> buf(kRequest);
  EXPECT_EQ(in.sigReadBlock(buf.data()), -1);  // not started: at once
  ASSERT_EQ(in.startRead("ignored"), 0);
  for (unsigned r = 0; r < 3; ++r) {
    ASSERT_EQ(in.sigReadBlock(buf.data()), 0) << r;
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), src.begin() + long(r * kRequest))) << r;
  }
  EXPECT_EQ(in.getSampleAnz(), 3ul * kRequest);
  // The padded fourth request is read to its end but is no data.
  EXPECT_EQ(in.sigReadBlock(buf.data()), -1);
  EXPECT_EQ(in.testEnd(), 1);
  EXPECT_EQ(in.getSampleAnz(), 4ul * kRequest);
  // One request per SIGUSR1: the start and one after each delivered request.
  std::string text = waitLog("request 4");
  EXPECT_EQ(countLines(text, "USR1"), 4) << text;
}

TEST_F(RecpumpTest, RequestInPiecesIsAssembledAndAskedForOnce) {
  const std::vector<short> src = rawSource(2 * kRequest);
  set("RECPUMP_PIECES", "100,300");  // and the remaining 240 bytes
  CSigInputRecpump in(kBlock);
  ASSERT_EQ(in.startRead(nullptr), 0);
  std::vector<short> buf(kRequest);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), src.begin()));
  std::string text = waitLog("USR1", 2);
  EXPECT_EQ(countLines(text, "USR1"), 2) << text;
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), src.begin() + kRequest));
  // The end comes after the first piece of the third request: the request is
  // still completed, then -1 and nothing more is asked for.
  EXPECT_EQ(in.sigReadBlock(buf.data()), -1);
  EXPECT_EQ(in.testEnd(), 1);
  EXPECT_EQ(in.stopRead(CSigInput::Stop), 0);
  text = waitLog("USR2");
  EXPECT_EQ(countLines(text, "USR1"), 3) << text;
  EXPECT_EQ(countLines(text, "end"), 1) << text;
}

TEST_F(RecpumpTest, ClosedOutputEndsAfterEmptyReads) {
  rawSource(10 * kRequest);
  set("RECPUMP_CLOSE_AFTER", "1");
  CSigInputRecpump in(kBlock);
  ASSERT_EQ(in.startRead(nullptr), 0);
  std::vector<short> buf(kRequest);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  int res = 0;
  std::string err = vadtest::captureStderr([&] { res = in.sigReadBlock(buf.data()); });
  EXPECT_EQ(res, -1);
  EXPECT_EQ(err, "!Warn siginput     427, 'CSigInputRecpump' ADC process terminated during read\n");
  EXPECT_EQ(in.isStarted(), 1);  // unchanged
}

TEST_F(RecpumpTest, WrongOrdersAreRefusedWithoutSignalling) {
  rawSource(10 * kRequest);
  CSigInputRecpump in(kBlock);
  int res = 0;
  // Not started: Stop warns, Clear does nothing.
  std::string err = vadtest::captureStderr([&] { res = in.stopRead(CSigInput::Stop); });
  EXPECT_EQ(res, -1);
  EXPECT_EQ(err, "!Warn siginput     393, 'CSigInputRecpump' stopRead ADC: device not started\n");
  err = vadtest::captureStderr([&] { res = in.stopRead(CSigInput::Clear); });
  EXPECT_EQ(res, 0);
  EXPECT_EQ(err, "");
  ASSERT_EQ(in.startRead(nullptr), 0);
  err = vadtest::captureStderr([&] { res = in.startRead(nullptr); });
  EXPECT_EQ(res, -1);
  EXPECT_EQ(err, "!Warn siginput     368, 'CSigInputRecpump' startRead ADC: device already started\n");
  EXPECT_EQ(in.isStarted(), 1);
  std::vector<short> buf(kRequest);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  ASSERT_EQ(in.stopRead(CSigInput::Stop), 0);
  // Signals pending together are taken lowest number first (INT, USR1, USR2),
  // so once USR2 is logged every earlier signal is too.
  std::string text = waitLog("USR2");
  EXPECT_EQ(countLines(text, "INT"), 0) << text;
  EXPECT_EQ(countLines(text, "USR1"), 2) << text;  // one start, one request
}

TEST_F(RecpumpTest, ClearDropsTheRequestInFlightAndStartsTheNextSource) {
  const std::vector<short> next = rawSources({10 * kRequest, 10 * kRequest})[1];
  CSigInputRecpump in(kBlock);
  std::vector<short> buf(kRequest);
  ASSERT_EQ(in.startRead(nullptr), 0);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);  // the third is asked for now
  waitLog("request 3");
  EXPECT_EQ(in.stopRead(CSigInput::Clear), 0);
  EXPECT_EQ(in.isStarted(), 0);
  ASSERT_EQ(in.startRead(nullptr), 0);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), next.begin()));  // not the stale third
  EXPECT_EQ(in.getSampleAnz(), static_cast<unsigned long>(kRequest));
  EXPECT_EQ(countLines(waitLog("INT"), "INT"), 1);
}

// Reads both started preprocessors' raw paths to their end, record against
// record (frame number and flag too); the number of records.
unsigned compareRawPaths(gen1996::COhrwerk& file, gen1996::COhrwerk& live) {
  unsigned frames = 0;
  for (;;) {
    gen1996::sPreFeature* a = file.getNextPre();
    gen1996::sPreFeature* b = live.getNextPre();
    EXPECT_EQ(a == nullptr, b == nullptr) << frames;
    if (!a || !b) break;
    EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0) << frames;
    EXPECT_EQ(file.getRdNum(), live.getRdNum());
    EXPECT_EQ(file.getRdFlag(), live.getRdFlag());
    ++frames;
  }
  return frames;
}

// Request r (from 0) of src.
bool isRequest(const std::vector<short>& buf, const std::vector<short>& src, unsigned r) {
  return src.size() >= (r + 1) * kRequest && std::equal(buf.begin(), buf.end(), src.begin() + long(r * kRequest));
}

TEST_F(RecpumpTest, ClearWhileARequestArrivesInPiecesDropsAllOfIt) {
  const std::vector<std::vector<short>> src = rawSources({10 * kRequest, 10 * kRequest, 10 * kRequest});
  set("RECPUMP_PIECES", "100,300");  // and 240 bytes, 150 ms apart
  set("RECPUMP_PIECE_MS", "150");
  CSigInputRecpump in(kBlock);
  std::vector<short> buf(kRequest);
  for (size_t pass = 0; pass < 3; ++pass) {
    ASSERT_EQ(in.startRead(nullptr), 0);
    ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
    EXPECT_TRUE(isRequest(buf, src[pass], 0)) << pass;  // not the rest of the request dropped before
    ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
    EXPECT_TRUE(isRequest(buf, src[pass], 1)) << pass;
    // The third request is on its way, its first piece written at once.
    EXPECT_EQ(in.getPending(), 2ul * kRequest);
    EXPECT_EQ(in.stopRead(CSigInput::Clear), 0);
    EXPECT_EQ(in.getPending(), 0ul);
  }
  // Every clear came after the request it cut short was complete.
  std::string text = waitLog("clear", 3);
  std::vector<std::string> want = {"request 3", "INT", "clear", "USR1", "start 1", "request 4"};
  size_t at = text.find("request 3\n");
  ASSERT_NE(at, std::string::npos) << text;
  std::string tail = text.substr(at);
  std::string joined;
  for (const std::string& w : want) joined += w + "\n";
  EXPECT_EQ(tail.substr(0, joined.size()), joined) << text;
}

TEST_F(RecpumpTest, ClearWithTheRequestSignalStillPendingLosesNothing) {
  // A slow recorder: SIGUSR1 (the next request) is still pending with it when
  // the reader clears. The next start begins the next source, from its first
  // request.
  const std::vector<std::vector<short>> src = rawSources({10 * kRequest, 10 * kRequest, 10 * kRequest, 10 * kRequest});
  set("RECPUMP_SIGNAL_MS", "30");
  CSigInputRecpump in(kBlock);
  std::vector<short> buf(kRequest);
  for (int pass = 0; pass < 4; ++pass) {
    const std::vector<short>& now = src[size_t(pass)];
    ASSERT_EQ(in.startRead(nullptr), 0);
    ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
    EXPECT_TRUE(isRequest(buf, now, 0)) << pass;
    ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
    EXPECT_TRUE(isRequest(buf, now, 1)) << pass;
    EXPECT_EQ(in.stopRead(CSigInput::Clear), 0);
  }
  std::string text = waitLog("clear", 4);
  for (const char* start : {"start 0", "start 1", "start 2", "start 3"}) EXPECT_EQ(countLines(text, start), 1) << text;
  EXPECT_EQ(countLines(text, "USR1"), 4 * 3) << text;  // a start and two requests each
}

TEST_F(RecpumpTest, PausingRecorderIsWaitedFor) {
  // 11 s before the second request: longer than 101 reads of 100 ms.
  const std::vector<short> src = rawSource(4 * kRequest);
  set("RECPUMP_PAUSE_AT", "2");
  set("RECPUMP_PAUSE_MS", "11000");
  CSigInputRecpump in(kBlock);
  std::vector<short> buf(kRequest);
  ASSERT_EQ(in.startRead(nullptr), 0);
  ASSERT_EQ(in.sigReadBlock(buf.data()), 0);
  int res = -1;
  std::string err = vadtest::captureStderr([&] { res = in.sigReadBlock(buf.data()); });
  EXPECT_EQ(res, 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(isRequest(buf, src, 1));
  EXPECT_EQ(countLines(log(), "pause"), 1);
}

// Runs a child process that makes a live input and then runs body; with sig
// not 0, sig is sent to the child once the recorder has logged "pause". Gives
// the child's wait status and its recorder's process id. This process is a
// subreaper meanwhile, so a recorder left unreaped (or killed only because its
// parent died) stays visible here as a zombie instead of going to init.
struct SEnded {
  int status = 0;
  pid_t recorder = -1;
};
SEnded runWithRecorder(const std::function<void()>& before, const std::function<void(CSigInputRecpump&)>& body,
                       int sig, const std::function<std::string()>& log) {
  SEnded r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    before();
    CSigInputRecpump in(kBlock);
    pid_t rec = in.getChildPid();
    if (write(fds[1], &rec, sizeof rec) != ssize_t(sizeof rec)) _exit(98);
    close(fds[1]);
    body(in);
    _exit(99);
  }
  close(fds[1]);
  if (read(fds[0], &r.recorder, sizeof r.recorder) != ssize_t(sizeof r.recorder)) r.recorder = -1;
  close(fds[0]);
  if (sig) {
    for (int i = 0; i < 500 && countLines(log(), "pause") == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child, sig);
  }
  waitpid(child, &r.status, 0);
  return r;
}

// Gone: neither running nor a zombie.
bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH; }

TEST_F(RecpumpTest, TerminatingSignalsAndExitEndTheRecorder) {
  rawSource(10 * kRequest);
  set("RECPUMP_PAUSE_AT", "1");
  set("RECPUMP_PAUSE_MS", "30000");
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto nothing = [] {};
  auto readForever = [](CSigInputRecpump& in) {
    std::vector<short> buf(kRequest);
    in.startRead(nullptr);
    in.sigReadBlock(buf.data());  // blocks in the recorder's pause
    _exit(97);
  };
  // A signal from outside while the input waits in a read: the process ends
  // by that signal, its recorder killed and reaped first.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    SEnded r = runWithRecorder(nothing, readForever, sig, [&] { return log(); });
    ASSERT_GT(r.recorder, 0) << sig;
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << sig << " status " << r.status;
    EXPECT_TRUE(gone(r.recorder)) << sig;
    vadtest::writeFile(Log, "");
  }
  // exit() with the input still alive (as after a FATAL report).
  SEnded r = runWithRecorder(nothing, [](CSigInputRecpump&) { std::exit(3); }, 0, [&] { return log(); });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3) << r.status;
  EXPECT_TRUE(gone(r.recorder));
  // A SIGINT ignored from the start (a program run in the background) stays
  // ignored.
  r = runWithRecorder([] { signal(SIGINT, SIG_IGN); },
                      [](CSigInputRecpump&) {
                        raise(SIGINT);
                        std::exit(5);
                      },
                      0, [&] { return log(); });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 5) << r.status;
  EXPECT_TRUE(gone(r.recorder));
  // Whatever came to this process as an orphan is reaped here.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(RecpumpTest, ReadyAfterSomeSecondsAndReapedAtDestruction) {
  rawSource(10 * kRequest);
  set("RECPUMP_READY_MS", "1500");
  pid_t pid = -1;
  {
    CSigInputRecpump in(kBlock);
    pid = in.getChildPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
  }
  // Killed and waited for: no process and no zombie of that number is left.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(RecpumpTest, RecorderNeverReadyEndsTheProcess) {
  rawSource(10 * kRequest);
  set("RECPUMP_READY_MS", "-1");
  b2test::FatalResult r = b2test::runToExit([] { CSigInputRecpump in(kBlock); });
  EXPECT_EQ(r.status, 1);
  // note: the text ends in a blank, so two stand before the program name
  EXPECT_EQ(r.err, "FATAL siginput     340, 'CSigInputRecpump' (parant) timeout waiting for:  recpump\n");
}

// A recorder that has ended before it is ready is not waited for: the process
// ends well before an alarm of 5 s (the wait for readiness takes 11).
TEST_F(RecpumpTest, ProgramThatCannotRunFailsAtOnce) {
  b2test::FatalResult r = b2test::runToExit([] {
    alarm(5);
    CSigInputRecpump in(kBlock, 16000, "no-such-recorder-program");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "FATAL siginput     330, 'CSigInputRecpump' (child) can't execute prg.:  no-such-recorder-program\n"
            "FATAL siginput     340, 'CSigInputRecpump' (parant) timeout waiting for:  "
            "no-such-recorder-program\n");
}

TEST_F(RecpumpTest, RecorderThatRefusesToRunFailsAtOnce) {
  // No source: the stand-in ends before it is ready, with its one line (whose
  // text the stand-in's own tests pin), and the input fails at once.
  b2test::FatalResult r = b2test::runToExit([] {
    alarm(5);
    CSigInputRecpump in(kBlock);
  });
  EXPECT_EQ(r.status, 1);
  const size_t first = r.err.find('\n');
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.compare(0, 9, "recpump: "), 0) << r.err;
  EXPECT_EQ(r.err.substr(first + 1),
            "FATAL siginput     340, 'CSigInputRecpump' (parant) timeout waiting for:  recpump\n");
}

// Each source is played once: a start after the last recording ends the
// stand-in, which says so; the input then finds the pipe ended and reads no
// samples of a recording played before.
TEST_F(RecpumpTest, AStartAfterTheLastSourceEndsTheRecorder) {
  const std::vector<std::vector<short>> src = rawSources({2 * kRequest, 3 * kRequest});
  CSigInputRecpump in(kBlock);
  std::vector<short> buf(kRequest);
  for (size_t pass = 0; pass < src.size(); ++pass) {
    ASSERT_EQ(in.startRead(nullptr), 0);
    for (unsigned r = 0; r < src[pass].size() / kRequest; ++r) {
      ASSERT_EQ(in.sigReadBlock(buf.data()), 0) << pass << " " << r;
      EXPECT_TRUE(isRequest(buf, src[pass], r)) << pass << " " << r;
    }
    EXPECT_EQ(in.sigReadBlock(buf.data()), -1);  // the padded end
    EXPECT_EQ(in.stopRead(CSigInput::Clear), 0);
  }
  ASSERT_EQ(in.startRead(nullptr), 0);
  int res = 0;
  std::string err = vadtest::captureStderr([&] { res = in.sigReadBlock(buf.data()); });
  EXPECT_EQ(res, -1);
  EXPECT_EQ(err, "!Warn siginput     427, 'CSigInputRecpump' ADC process terminated during read\n");
  std::string text = waitLog("out of sources");
  EXPECT_EQ(countLines(text, "out of sources"), 1) << text;
  EXPECT_EQ(countLines(text, "start 0"), 1) << text;
  EXPECT_EQ(countLines(text, "start 1"), 1) << text;
  EXPECT_EQ(countLines(text, "request 8"), 0) << text;  // 3 + 4 requests, the ends padded
}

// A recording too short to fill the analysis ring fails to start; the input
// is then idle again and the next recording starts and reads as its file.
TEST_F(RecpumpTest, FailedStartLeavesTheInputIdleForTheNext) {
  std::string shortSig = Dir.file("short.ils");
  std::string sig = Dir.file("sig.ils");
  vadtest::writeAudioFile(shortSig, vadtest::AudioFormat::ILS, vadtest::makeTestSignal(kRequest, 3));
  vadtest::writeAudioFile(sig, vadtest::AudioFormat::ILS, vadtest::makeTestSignal(20 * kRequest, 4));
  set("RECPUMP_SOURCE", shortSig + ":" + sig + ":" + shortSig + ":" + sig);
  set("RECPUMP_DEVICE", "FileILS");
  FILE* fileCfg = cfgFile("file.cfg", "FileILS");
  FILE* liveCfg = cfgFile("live.cfg", "recpump");
  ASSERT_TRUE(fileCfg && liveCfg);
  {
    std::unique_ptr<gen1996::COhrwerk> file, live;
    vadtest::captureStderr([&] {
      file.reset(new gen1996::COhrwerk(fileCfg));
      live.reset(new gen1996::COhrwerk(liveCfg));
    });
    for (const char* name : {"first", "again"}) {
      std::string err = vadtest::captureStderr([&] { EXPECT_EQ(live->startOhrwerk(name), -1); });
      EXPECT_EQ(err, std::string("ERROR framer       151, 'CFramerBuffer' can't get first signal-window from: ") +
                         name + "\nERROR ohrwerk      148, 'COhrwerk' startOhrwerk failed\n");
      std::string none = vadtest::captureStderr([&] { ASSERT_EQ(live->startOhrwerk("next"), 0); });
      EXPECT_EQ(none, "");  // no "already started"
      ASSERT_EQ(file->startOhrwerk(sig.c_str()), 0);
      EXPECT_EQ(compareRawPaths(*file, *live), 2u * 20u - 2u + 5u);  // 2R-2 frames and the end fill
      file->clearOhrwerk();
      live->clearOhrwerk();
    }
  }
  std::fclose(fileCfg);
  std::fclose(liveCfg);
}

// The 1996 preprocessor on a file, and on the same file played by the recorder.
TEST_F(RecpumpTest, LivePreprocessorReadsTheFileFrameForFrame) {
  const unsigned reads = 30;
  std::string sig = Dir.file("sig.ils");
  vadtest::writeAudioFile(sig, vadtest::AudioFormat::ILS, vadtest::makeTestSignal(reads * kRequest + 77, 9));
  set("RECPUMP_SOURCE", sig + ":" + sig);  // one recording per pass
  set("RECPUMP_DEVICE", "FileILS");
  FILE* fileCfg = cfgFile("file.cfg", "FileILS");
  FILE* liveCfg = cfgFile("live.cfg", "recpump");
  ASSERT_TRUE(fileCfg && liveCfg);
  {
    gen1996::COhrwerk file(fileCfg);
    gen1996::COhrwerk live(liveCfg);
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(file.startOhrwerk(sig.c_str()), 0);
      ASSERT_EQ(live.startOhrwerk("ignored"), 0);
      EXPECT_EQ(compareRawPaths(file, live), 2 * reads - 2 + 5) << pass;  // 2R-2 frames and the end fill
      file.clearOhrwerk();
      live.clearOhrwerk();
    }
  }
  std::fclose(fileCfg);
  std::fclose(liveCfg);
}

}  // namespace
