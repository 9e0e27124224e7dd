// recpump: a stand-in for the outside recording program of the live input.
// It speaks the recorder's side of the pipe and signal protocol (recpump.h)
// and delivers samples from a file or a generated signal, so the live input
// can be run and tested without recording hardware.
//
//   recpump <samples per request> <rate>
//
// Behaviour: SIGUSR1 to the parent once ready; one request of samples (host
// order) on standard output per SIGUSR1; SIGUSR2 stops (the next start goes on
// where it stopped), SIGINT clears (drops the position: the next start begins
// the next source); when the source cannot fill a request, SIGUSR2 to the
// parent, then that request padded with zeros (the reader completes it and
// drops it); the next start begins the next source. Each source is played
// once: a start after the last one has been played ends the stand-in with a
// line saying it has run out of sources (status 1), so that a recording is
// never reported on another one's samples. Ends also when the parent goes
// away or on SIGKILL/SIGTERM. Signals are taken one at a time, lowest number
// first when several are pending (INT, USR1, USR2), each only after the
// request being written is complete.
//
// It records nothing: without RECPUMP_SOURCE or RECPUMP_GENERATE=yes it ends
// with status 1 before it signals readiness, saying so, so that a program
// that finds it on the PATH in place of the real recorder fails instead of
// reporting on samples nobody recorded.
//
// Environment:
//   RECPUMP_SOURCE      samples to deliver: one file, or several separated by
//                       ':' played one per recording (start after an end or a
//                       clear), each once
//   RECPUMP_DEVICE      how to read the sources: FileILS (default), FileNIST,
//                       AudioFile (the window buffer's readers), or raw
//                       (16-bit samples in host order, no header)
//   RECPUMP_GENERATE    yes: instead of a source, a generated signal (low
//                       noise, a 1 kHz tone in its middle third), the same for
//                       every recording; no or unset: none
//   RECPUMP_SAMPLES     length of the generated signal (default 48000)
//   RECPUMP_READY_MS    delay of the ready signal in ms (default 0; <0: never)
//   RECPUMP_PIECES      e.g. "100,300": each request is written in pieces of
//                       these byte counts, the rest last, RECPUMP_PIECE_MS
//                       (default 20) apart; the end signal goes after the
//                       first piece
//   RECPUMP_SIGNAL_MS   a slow recorder: waits this long before it takes each
//                       signal (meanwhile later ones pile up; default 0)
//   RECPUMP_PAUSE_AT    before writing request n (counted over the whole run,
//                       from 1) pause RECPUMP_PAUSE_MS ms (default 0)
//   RECPUMP_CLOSE_AFTER close the output after this many requests, then idle
//   RECPUMP_LOG         file that gets one line per signal received (USR1,
//                       USR2, INT) and per event (pid <n>, ready, start
//                       <source index>, request <n>, stop, clear, end, closed,
//                       pause, out of sources)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framer.h"
#include "siginput.h"

static const char kUsage[] = "usage: recpump <samples-per-request> <rate>\n";
static const char kOutOfSources[] =
    "recpump: out of sources: the %zu of RECPUMP_SOURCE have all been played, one per recording; "
    "give one for each recording\n";
static const char kNoSource[] =
    "recpump: a stand-in for the outside recording program, it records nothing: give it samples with "
    "RECPUMP_SOURCE=<file>[:<file>...] (RECPUMP_DEVICE=FileILS|FileNIST|AudioFile|raw) "
    "or ask for its generated signal with RECPUMP_GENERATE=yes\n";

namespace {

FILE* gLog = nullptr;

void logLine(const char* fmt, long v = -1) {
  if (!gLog) return;
  if (v >= 0) {
    std::fprintf(gLog, fmt, v);
  } else {
    std::fputs(fmt, gLog);
  }
  std::fputc('\n', gLog);
  std::fflush(gLog);
}

long envLong(const char* name, long dflt) {
  const char* v = std::getenv(name);
  if (!v || !*v) return dflt;
  char* end = nullptr;
  long r = std::strtol(v, &end, 10);
  return (end && *end == '\0') ? r : dflt;
}

void sleepMs(long ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Writes all n bytes; false when the reader is gone.
bool writeAll(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Low noise with a 1 kHz tone in the middle third: pause, "speech", pause.
std::vector<short> generated(long n, long rate) {
  std::vector<short> s(size_t(n > 0 ? n : 0));
  uint32_t x = 12345u;
  const double kPi = 3.14159265358979323846;
  for (long i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    double v = double(int((x >> 16) % 41u) - 20);
    if (i >= n / 3 && i < 2 * n / 3) v += 6000.0 * std::sin(2.0 * kPi * 1000.0 * double(i) / double(rate));
    s[size_t(i)] = short(std::lround(v));
  }
  return s;
}

// The whole requests of the source, read as the window buffer reads a file.
bool loadSource(const char* path, const char* device, unsigned perRequest, std::vector<short>& out) {
  if (std::strcmp(device, "raw") == 0) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    short buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof(short), 4096, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    out.resize(out.size() / perRequest * perRequest);
    return true;
  }
  const SSigDevice* dev = FindSigDevice(kFramerCurrent, device);
  if (!dev || perRequest % kSigBlocksPerRequest != 0) return false;
  CSigInput* in = dev->Create(perRequest / kSigBlocksPerRequest);
  if (!in) return false;
  bool ok = in->startRead(path, 0) == 0;
  std::vector<short> req(perRequest);
  while (ok && in->sigReadBlock(req.data()) == 0) out.insert(out.end(), req.begin(), req.end());
  if (ok) in->stopRead(CSigInput::Clear);
  delete in;
  return ok;
}

// The parts of text between the separators sep (empty parts dropped).
std::vector<std::string> splitAt(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(sep, pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// What a run is told: the command line and the environment.
struct SRecorderSettings {
  long PerRequest = 0;             // samples per request
  long Rate = 0;                   // Hz
  std::vector<std::string> Paths;  // RECPUMP_SOURCE, one per recording
  bool Generate = false;           // RECPUMP_GENERATE=yes
  std::string Device;              // how the sources are read
  long Samples = 0;                // length of the generated signal
  long ReadyMs = 0;                // <0: never ready
  std::vector<size_t> Pieces;      // bytes of each piece of a request, the rest last
  long PieceMs = 0;
  long CloseAfter = -1;  // requests; <0: never
  long SignalMs = 0;
  long PauseAt = -1;  // request number, from 1
  long PauseMs = 0;
};

// A positive number up to limit from text, or -1.
long positiveArg(const char* text, long limit) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return (end && !*end && v > 0 && v <= limit) ? v : -1;
}

// Where the samples come from, decided before anything else happens: true,
// or false after the report.
bool readSampleSource(SRecorderSettings& set) {
  const char* src = std::getenv("RECPUMP_SOURCE");
  if (src) set.Paths = splitAt(src, ':');
  const char* gen = std::getenv("RECPUMP_GENERATE");
  const std::string generate = gen ? gen : "";
  if (!generate.empty() && generate != "yes" && generate != "no") {
    std::fprintf(stderr, "recpump: RECPUMP_GENERATE must be yes or no, not '%s'\n", generate.c_str());
    return false;
  }
  set.Generate = generate == "yes";
  if (set.Generate && !set.Paths.empty()) {
    std::fputs("recpump: RECPUMP_SOURCE and RECPUMP_GENERATE=yes given together: choose one\n", stderr);
    return false;
  }
  if (!set.Generate && set.Paths.empty()) {
    std::fputs(kNoSource, stderr);
    return false;
  }
  const char* device = std::getenv("RECPUMP_DEVICE");
  set.Device = device && *device ? device : "FileILS";
  set.Samples = envLong("RECPUMP_SAMPLES", 48000);
  return true;
}

// How the recorder paces itself (the settings that let tests play a slow or
// failing recorder).
void readPacing(SRecorderSettings& set) {
  set.ReadyMs = envLong("RECPUMP_READY_MS", 0);
  if (const char* p = std::getenv("RECPUMP_PIECES")) {
    for (const std::string& v : splitAt(p, ','))
      if (std::atol(v.c_str()) > 0) set.Pieces.push_back(size_t(std::atol(v.c_str())));
  }
  set.PieceMs = envLong("RECPUMP_PIECE_MS", 20);
  set.CloseAfter = envLong("RECPUMP_CLOSE_AFTER", -1);
  set.SignalMs = envLong("RECPUMP_SIGNAL_MS", 0);
  set.PauseAt = envLong("RECPUMP_PAUSE_AT", -1);
  set.PauseMs = envLong("RECPUMP_PAUSE_MS", 0);
}

// The settings from the command line and the environment: 0, or 1 after the
// report (nothing else has happened then).
int readSettings(int argc, char** argv, SRecorderSettings& set) {
  if (argc != 3 || (set.PerRequest = positiveArg(argv[1], 1000000)) < 0 ||
      (set.Rate = positiveArg(argv[2], LONG_MAX)) < 0) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (!readSampleSource(set)) return 1;
  readPacing(set);
  return 0;
}

// The signals of the protocol, blocked from here on and taken with sigtimedwait.
sigset_t blockProtocolSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return set;
}

// The samples of each recording: every source read whole, or the generated
// signal once. false after the report naming a source that cannot be read.
bool loadRecordings(const SRecorderSettings& set, std::vector<std::vector<short>>& out) {
  for (const std::string& path : set.Paths) {
    out.emplace_back();
    if (!loadSource(path.c_str(), set.Device.c_str(), unsigned(set.PerRequest), out.back())) {
      std::fprintf(stderr, "recpump: can't read source %s\n", path.c_str());
      return false;
    }
  }
  if (out.empty()) out.push_back(generated(set.Samples, set.Rate));
  return true;
}

// SIGUSR1 to the parent after the ready delay, unless it is never to be ready.
void announceReady(pid_t parent, long readyMs) {
  if (readyMs < 0) return;
  sleepMs(readyMs);
  kill(parent, SIGUSR1);
  logLine("ready");
}

// Where the recorder stands between two signals.
struct SRecorderState {
  size_t Which = 0;     // the recording playing
  size_t Pos = 0;       // its next sample
  bool Fresh = true;    // the next start begins the next recording
  bool Played = false;  // a recording has been started
  bool Running = false;
  bool Closed = false;
  long Requests = 0;  // written over the whole run
};

// A start while idle: after an end or a clear the next recording from its
// first sample. false when there is no next one (every source played).
bool startRecording(SRecorderState& st, size_t recordings, bool replay) {
  if (st.Running) return true;
  if (st.Fresh) {
    if (st.Played) {
      if (st.Which + 1 < recordings) {
        ++st.Which;
      } else if (replay) {
        st.Which = 0;
      } else {
        return false;
      }
    }
    st.Pos = 0;
    st.Fresh = false;
    st.Played = true;
  }
  st.Running = true;
  logLine("start %ld", long(st.Which));
  return true;
}

// Writes one request to standard output in the configured pieces; when it is
// the last of its recording, SIGUSR2 goes to the parent after the first piece
// (or before a request written whole). false when the reader is gone.
bool writeRequest(const SRecorderSettings& set, const std::vector<short>& req, bool last, pid_t parent) {
  const size_t reqBytes = req.size() * sizeof(short);
  const char* bytes = reinterpret_cast<const char*>(req.data());
  size_t done = 0;
  bool signalled = false;
  for (size_t k = 0; k <= set.Pieces.size() && done < reqBytes; ++k) {
    size_t n = k < set.Pieces.size() ? set.Pieces[k] : reqBytes - done;
    if (n > reqBytes - done) n = reqBytes - done;
    if (k > 0) sleepMs(set.PieceMs);
    if (last && !signalled && (k > 0 || set.Pieces.empty())) {
      kill(parent, SIGUSR2);
      logLine("end");
      signalled = true;
    }
    if (!writeAll(bytes + done, n)) return false;
    done += n;
  }
  if (last && !signalled) {
    kill(parent, SIGUSR2);
    logLine("end");
  }
  return true;
}

// One SIGUSR1: a start when idle, and the next request in any case (a short
// last one padded with zeros). -1 to go on, else the status to end with.
int answerRequest(const SRecorderSettings& set, const std::vector<std::vector<short>>& recordings,
                  SRecorderState& st, pid_t parent) {
  if (!startRecording(st, recordings.size(), set.Generate)) {
    std::fprintf(stderr, kOutOfSources, recordings.size());
    logLine("out of sources");
    return 1;
  }
  if (st.Closed) return -1;
  const std::vector<short>& source = recordings[st.Which];
  const size_t perRequest = size_t(set.PerRequest);
  const bool last = st.Pos + perRequest > source.size();
  std::vector<short> req(perRequest, short(0));
  if (!last) std::copy(source.begin() + long(st.Pos), source.begin() + long(st.Pos + perRequest), req.begin());
  if (st.Requests + 1 == set.PauseAt) {
    logLine("pause");
    sleepMs(set.PauseMs);
  }
  if (!writeRequest(set, req, last, parent)) return 0;
  ++st.Requests;
  logLine("request %ld", st.Requests);
  if (last) {
    st.Running = false;
    st.Fresh = true;
  } else {
    st.Pos += perRequest;
  }
  if (set.CloseAfter >= 0 && st.Requests >= set.CloseAfter) {
    ::close(STDOUT_FILENO);
    st.Closed = true;
    logLine("closed");
  }
  return -1;
}

// Takes the protocol signals one at a time until the run ends; its status.
int serve(const SRecorderSettings& set, const std::vector<std::vector<short>>& recordings, const sigset_t& signals,
          pid_t parent) {
  SRecorderState st;
  for (;;) {
    sleepMs(set.SignalMs);
    struct timespec ts = {1, 0};
    siginfo_t info;
    const int sig = sigtimedwait(&signals, &info, &ts);
    if (getppid() != parent) return 0;  // the reader is gone
    if (sig < 0) continue;
    logLine(sig == SIGUSR1 ? "USR1" : sig == SIGUSR2 ? "USR2" : "INT");
    if (sig == SIGUSR2) {
      st.Running = false;
      logLine("stop");
    } else if (sig == SIGINT) {
      st.Running = false;
      st.Fresh = true;
      logLine("clear");
    } else if (const int status = answerRequest(set, recordings, st, parent); status >= 0) {
      return status;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  SRecorderSettings set;
  if (readSettings(argc, argv, set) != 0) return 1;
  if (const char* logPath = std::getenv("RECPUMP_LOG")) gLog = std::fopen(logPath, "a");
  const sigset_t signals = blockProtocolSignals();
  std::vector<std::vector<short>> recordings;
  if (!loadRecordings(set, recordings)) return 1;
  const pid_t parent = getppid();
  logLine("pid %ld", long(getpid()));
  announceReady(parent, set.ReadyMs);
  return serve(set, recordings, signals, parent);
}
