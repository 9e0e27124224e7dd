// recpump: a stand-in for the outside recording program of the live input.
// It speaks the recorder's side of the pipe and signal protocol (recpump.h)
// and delivers samples from a file or a generated signal, so the live input
// can be run and tested without recording hardware.
//
//   recpump <samples per request> <rate>
//
// Behaviour: SIGUSR1 to the parent once ready; one request of samples (host
// order) on standard output per SIGUSR1; SIGUSR2 stops, SIGINT clears (drops
// the position: the next start begins at the source's start); when the source
// cannot fill a request, SIGUSR2 to the parent, then that request padded with
// zeros (the reader completes it and drops it); the next start begins at the
// source's start again. Ends when the parent goes away or on SIGKILL/SIGTERM.
//
// Environment:
//   RECPUMP_SOURCE      samples to deliver; unset: a generated signal
//   RECPUMP_DEVICE      how to read the source: FileILS (default), FileNIST,
//                       AudioFile (the window buffer's readers), or raw
//                       (16-bit samples in host order, no header)
//   RECPUMP_SAMPLES     length of the generated signal (default 48000)
//   RECPUMP_READY_MS    delay of the ready signal in ms (default 0; <0: never)
//   RECPUMP_PIECES      e.g. "100,300": each request is written in pieces of
//                       these byte counts, the rest last, RECPUMP_PIECE_MS
//                       (default 20) apart; the end signal goes after the
//                       first piece
//   RECPUMP_CLOSE_AFTER close the output after this many requests, then idle
//   RECPUMP_LOG         file that gets one line per signal received (USR1,
//                       USR2, INT) and per event (ready, start, request <n>,
//                       stop, clear, end, closed)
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
  if (const char* logPath = std::getenv("RECPUMP_LOG")) gLog = std::fopen(logPath, "a");

  // The signals are taken synchronously: blocked here, fetched with sigtimedwait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  sigaddset(&set, SIGUSR2);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::vector<short> source;
  const char* src = std::getenv("RECPUMP_SOURCE");
  if (src && *src) {
    const char* device = std::getenv("RECPUMP_DEVICE");
    if (!loadSource(src, device && *device ? device : "FileILS", unsigned(perRequest), source)) {
      std::fprintf(stderr, "recpump: can't read source %s\n", src);
      return 1;
    }
  } else {
    source = generated(envLong("RECPUMP_SAMPLES", 48000), rate);
  }

  std::vector<size_t> pieces;
  if (const char* p = std::getenv("RECPUMP_PIECES")) {
    std::string s = p;
    size_t pos = 0;
    while (pos < s.size()) {
      size_t comma = s.find(',', pos);
      if (comma == std::string::npos) comma = s.size();
      long v = std::atol(s.substr(pos, comma - pos).c_str());
      if (v > 0) pieces.push_back(size_t(v));
      pos = comma + 1;
    }
  }
  const long pieceMs = envLong("RECPUMP_PIECE_MS", 20);
  const long closeAfter = envLong("RECPUMP_CLOSE_AFTER", -1);

  const pid_t parent = getppid();
  const long readyMs = envLong("RECPUMP_READY_MS", 0);
  if (readyMs >= 0) {
    sleepMs(readyMs);
    kill(parent, SIGUSR1);
    logLine("ready");
  }

  const size_t reqBytes = size_t(perRequest) * sizeof(short);
  std::vector<short> req(static_cast<size_t>(perRequest));
  size_t pos = 0;       // next sample of the source
  bool running = false;
  bool closed = false;
  long requests = 0;
  for (;;) {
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
      pos = 0;
      logLine("clear");
      continue;
    }
    // SIGUSR1: start when idle, and one request in any case.
    if (!running) {
      running = true;
      logLine("start");
    }
    if (closed) continue;
    const bool last = pos + size_t(perRequest) > source.size();
    std::fill(req.begin(), req.end(), short(0));
    if (!last) std::copy(source.begin() + long(pos), source.begin() + long(pos) + perRequest, req.begin());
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
      pos = 0;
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
