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
// drops it); the next start begins the next source. Ends when the parent goes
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
//                       clear), round and round
//   RECPUMP_DEVICE      how to read the sources: FileILS (default), FileNIST,
//                       AudioFile (the window buffer's readers), or raw
//                       (16-bit samples in host order, no header)
//   RECPUMP_GENERATE    yes: instead of a source, a generated signal (low
//                       noise, a 1 kHz tone in its middle third); no or unset:
//                       none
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
//                       pause)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  const SSigDevice* dev = nullptr;
  for (int i = 0; i < kFramerCurrent.DeviceAnz; ++i)
    if (std::strcmp(kFramerCurrent.Devices[i].Name, device) == 0) dev = &kFramerCurrent.Devices[i];
  if (!dev || perRequest % 2 != 0) return false;
  CSigInput* in = dev->Create(perRequest / 2);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  char* end = nullptr;
  const long perRequest = std::strtol(argv[1], &end, 10);
  if (!end || *end || perRequest <= 0 || perRequest > 1000000) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const long rate = std::strtol(argv[2], &end, 10);
  if (!end || *end || rate <= 0) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Where the samples come from, decided before anything else happens.
  const char* src = std::getenv("RECPUMP_SOURCE");
  const std::vector<std::string> paths = src ? splitAt(src, ':') : std::vector<std::string>();
  const char* gen = std::getenv("RECPUMP_GENERATE");
  const std::string generate = gen ? gen : "";
  if (!generate.empty() && generate != "yes" && generate != "no") {
    std::fprintf(stderr, "recpump: RECPUMP_GENERATE must be yes or no, not '%s'\n", generate.c_str());
    return 1;
  }
  if (generate == "yes" && !paths.empty()) {
    std::fputs("recpump: RECPUMP_SOURCE and RECPUMP_GENERATE=yes given together: choose one\n", stderr);
    return 1;
  }
  if (generate != "yes" && paths.empty()) {
    std::fputs(kNoSource, stderr);
    return 1;
  }
  if (const char* logPath = std::getenv("RECPUMP_LOG")) gLog = std::fopen(logPath, "a");

  // The signals are taken synchronously: blocked here, fetched with sigtimedwait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::vector<short>> sources;
  const char* device = std::getenv("RECPUMP_DEVICE");
  for (const std::string& path : paths) {
    sources.emplace_back();
    if (!loadSource(path.c_str(), device && *device ? device : "FileILS", unsigned(perRequest), sources.back())) {
      std::fprintf(stderr, "recpump: can't read source %s\n", path.c_str());
      return 1;
    }
  }
  if (sources.empty()) sources.push_back(generated(envLong("RECPUMP_SAMPLES", 48000), rate));

  std::vector<size_t> pieces;
  if (const char* p = std::getenv("RECPUMP_PIECES")) {
    for (const std::string& v : splitAt(p, ','))
      if (std::atol(v.c_str()) > 0) pieces.push_back(size_t(std::atol(v.c_str())));
  }
  const long pieceMs = envLong("RECPUMP_PIECE_MS", 20);
  const long closeAfter = envLong("RECPUMP_CLOSE_AFTER", -1);
  const long signalMs = envLong("RECPUMP_SIGNAL_MS", 0);
  const long pauseAt = envLong("RECPUMP_PAUSE_AT", -1);
  const long pauseMs = envLong("RECPUMP_PAUSE_MS", 0);

  const pid_t parent = getppid();
  logLine("pid %ld", long(getpid()));
  const long readyMs = envLong("RECPUMP_READY_MS", 0);
  if (readyMs >= 0) {
    sleepMs(readyMs);
    kill(parent, SIGUSR1);
    logLine("ready");
  }

  const size_t reqBytes = size_t(perRequest) * sizeof(short);
  std::vector<short> req(static_cast<size_t>(perRequest));
  size_t which = 0;     // the source playing
  size_t pos = 0;       // its next sample
  bool fresh = true;    // the next start begins the next source
  bool played = false;  // a source has been started
  bool running = false;
  bool closed = false;
  long requests = 0;
  for (;;) {
    sleepMs(signalMs);
    struct timespec ts = {1, 0};
    siginfo_t info;
    const int sig = sigtimedwait(&set, &info, &ts);
    if (getppid() != parent) return 0;  // the reader is gone
    if (sig < 0) continue;
    logLine(sig == SIGUSR1 ? "USR1" : sig == SIGUSR2 ? "USR2" : "INT");
    if (sig == SIGUSR2) {
      running = false;
      logLine("stop");
      continue;
    }
    if (sig == SIGINT) {
      running = false;
      fresh = true;
      logLine("clear");
      continue;
    }
    // SIGUSR1: start when idle, and one request in any case.
    if (!running) {
      running = true;
      if (fresh) {
        if (played) which = (which + 1) % sources.size();
        pos = 0;
        fresh = false;
        played = true;
      }
      logLine("start %ld", long(which));
    }
    if (closed) continue;
    const std::vector<short>& source = sources[which];
    const bool last = pos + size_t(perRequest) > source.size();
    std::fill(req.begin(), req.end(), short(0));
    if (!last) std::copy(source.begin() + long(pos), source.begin() + long(pos) + perRequest, req.begin());
    if (requests + 1 == pauseAt) {
      logLine("pause");
      sleepMs(pauseMs);
    }
    const char* bytes = reinterpret_cast<const char*>(req.data());
    size_t done = 0;
    bool signalled = false;
    for (size_t k = 0; k <= pieces.size() && done < reqBytes; ++k) {
      size_t n = k < pieces.size() ? pieces[k] : reqBytes - done;
      if (n > reqBytes - done) n = reqBytes - done;
      if (k > 0) sleepMs(pieceMs);
      if (last && !signalled && (k > 0 || pieces.empty())) {
        kill(parent, SIGUSR2);
        logLine("end");
        signalled = true;
      }
      if (!writeAll(bytes + done, n)) return 0;
      done += n;
    }
    if (last && !signalled) {
      kill(parent, SIGUSR2);
      logLine("end");
    }
    ++requests;
    logLine("request %ld", requests);
    if (last) {
      running = false;
      fresh = true;
    } else {
      pos += size_t(perRequest);
    }
    if (closeAfter >= 0 && requests >= closeAfter) {
      ::close(STDOUT_FILENO);
      closed = true;
      logLine("closed");
    }
  }
}
