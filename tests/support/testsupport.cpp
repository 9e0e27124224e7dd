/*
 * Helpers that tests share: temporary folders, whole-file reads and writes, a byte builder,
 * capture of a standard stream, and runs of built programs with their output read back. runProgram
 * and runProgramClosing keep a TempDir alive for the redirected streams while the child runs. They
 * build ExecLists before spawnProgram forks, wait for the child, read its out and err files, then
 * pass the result to logRun. The posterior and transcript helpers build or read fixture files
 * whose rows start at byte 32768 or whose frames are 10 ms long.
 */
#include "testsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "byteorder.h"
#include "run_log.h"

extern char** environ;

namespace vadtest {

// mkdtemp fills the trailing XXXXXX in place, so the template is copied into a writable
// NUL-terminated buffer. On failure it throws, so a constructed TempDir always has a Path.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vadtest-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  Path = buf.data();
}

TempDir::~TempDir() {
  // Removal goes through the shell with the path in single quotes. A failure is only reported on
  // stderr, so the destructor never throws.
  std::string cmd = "rm -rf '" + Path + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Path.c_str());
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Each line is compared whole. "a\nb\na" with line "a" gives 2. A trailing '\n' ends the loop, so
// no empty last line is counted, and empty text gives 0.
int countLines(const std::string& text, const std::string& line) {
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (text.compare(pos, end - pos, line) == 0) ++n;
    pos = end + 1;
  }
  return n;
}

// "a, b" gives {"a","b"} and "" gives {""}. "a,b" has no ", " and stays one item.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = list.find(", ", from)) != std::string::npos; from = at + 2)
    out.push_back(list.substr(from, at - from));
  out.push_back(list.substr(from));
  return out;
}

// The count includes "." and ".." and the descriptor opendir holds, so only differences between
// two calls mean anything.
int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// A failed open also leaves the stream bad, so that throws too.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), std::streamsize(bytes.size()));
  if (!o) throw std::runtime_error("cannot write " + path);
}

// A missing file leaves nothing to copy, so the result is an empty string.
std::string readFile(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  std::ostringstream s;
  s << i.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Bytes& Bytes::be16(uint16_t v) { unsigned char b[2]; writeBE16(b, v); S.append((char*)b, 2); return *this; }
Bytes& Bytes::le16(uint16_t v) { unsigned char b[2]; writeLE16(b, v); S.append((char*)b, 2); return *this; }
Bytes& Bytes::be32(uint32_t v) { unsigned char b[4]; writeBE32(b, v); S.append((char*)b, 4); return *this; }
Bytes& Bytes::le32(uint32_t v) { unsigned char b[4]; writeLE32(b, v); S.append((char*)b, 4); return *this; }
Bytes& Bytes::beFloat(float v) { unsigned char b[4]; writeBEFloat(b, v); S.append((char*)b, 4); return *this; }
Bytes& Bytes::str(const std::string& s) { S += s; return *this; }
Bytes& Bytes::pad(size_t n, char c) { S.append(n, c); return *this; }
// padTo never shortens: a string already at or past size is left as it is.
Bytes& Bytes::padTo(size_t size, char c) { if (S.size() < size) S.append(size - S.size(), c); return *this; }

// The flush before the redirect keeps earlier buffered output out of the capture. The flush after
// fn pushes fn's buffered output into the file before fd is restored. The temp file is unlinked at
// once, so it vanishes when tmp is closed.
static std::string captureFd(int fd, FILE* stream, const std::function<void()>& fn) {
  std::fflush(stream);
  char tmpl[] = "/tmp/vadcapture-XXXXXX";
  int tmp = mkstemp(tmpl);
  if (tmp < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(tmpl);
  int saved = ::dup(fd);
  ::dup2(tmp, fd);
  fn();
  std::fflush(stream);
  ::dup2(saved, fd);
  ::close(saved);
  std::string out;
  ::lseek(tmp, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(tmp, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(tmp);
  return out;
}

std::string captureStderr(const std::function<void()>& fn) { return captureFd(2, stderr, fn); }
std::string captureStdout(const std::function<void()>& fn) { return captureFd(1, stdout, fn); }

std::string binPath(const std::string& name) {
  const char* dir = std::getenv("VAD_BIN_DIR");
  return std::string(dir && *dir ? dir : VAD_DEFAULT_BIN_DIR) + "/" + name;
}

std::vector<std::string> programEnvironment() {
  // Every program otherwise starts one worker per core, and ctest runs several
  // tests at once: a test that wants another count sets VAD_THREADS itself.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  // A value the test set itself passes through unchanged.
  if (!std::getenv("VAD_THREADS")) env.push_back(std::string("VAD_THREADS=") + kTestThreads);
  return env;
}

// Env is complete before Envp takes pointers into its strings. Growing Env afterwards could move
// them.
ExecLists::ExecLists(const std::string& program, const std::vector<std::string>& args) : Env(programEnvironment()) {
  for (auto& e : Env) Envp.push_back(e.data());
  Envp.push_back(nullptr);
  Argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) Argv.push_back(const_cast<char*>(a.c_str()));
  Argv.push_back(nullptr);
}

pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& inPath, const std::string& outPath, const std::string& errPath) {
  ExecLists lists(program, args);
  // Flushing every stream keeps the child from inheriting buffered output and writing it a second
  // time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child only calls open, dup2, close, chdir, execve and _exit, all prepared for before the
  // fork.
  if (pid == 0) {
    const std::string* paths[3] = {&inPath, &outPath, &errPath};
    int fds[3];
    // Stdin is opened read-only; out and err are created or truncated with mode 0644. An empty
    // path gives -1, so that descriptor is closed below, and so is one whose open failed.
    for (int k = 0; k < 3; ++k)
      fds[k] = paths[k]->empty() ? -1
                                 : ::open(paths[k]->c_str(), k == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int k = 0; k < 3; ++k)
      if (fds[k] < 0)
        ::close(k);
      else
        ::dup2(fds[k], k);
    // A failed chdir and a failed execve both end with status 127, which the parent sees as the
    // exit status.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
    ::execve(program.c_str(), lists.Argv.data(), lists.Envp.data());
    _exit(127);
  }
  return pid;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string* stdinText) {
  // io outlives waitpid and the reads of out and err, which are removed with it on return.
  TempDir io;
  std::string outPath = io.file("out"), errPath = io.file("err"), inPath = "/dev/null";
  if (stdinText) {
    inPath = io.file("in");
    writeFile(inPath, *stdinText);
  }
  pid_t pid = spawnProgram(program, args, cwd, inPath, outPath, errPath);
  int st = 0;
  ::waitpid(pid, &st, 0);
  RunResult r;
  // Death by a signal gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  logRun(program, args, cwd, r);
  return r;
}

RunResult runProgramClosing(const std::string& program, const std::vector<std::string>& args, unsigned closed) {
  TempDir io;
  // Bits of closed: 1 stdin, 2 stdout, 4 stderr. For example, closed=6 keeps stdin on /dev/null
  // and closes out and err, leaving r.out and r.err empty.
  const std::string inPath = closed & 1u ? "" : "/dev/null", outPath = closed & 2u ? "" : io.file("out"),
                    errPath = closed & 4u ? "" : io.file("err");
  pid_t pid = spawnProgram(program, args, "", inPath, outPath, errPath);
  int st = 0;
  ::waitpid(pid, &st, 0);
  RunResult r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (!outPath.empty()) r.out = readFile(outPath);
  if (!errPath.empty()) r.err = readFile(errPath);
  logRun(program, args, "", r);
  return r;
}

// Time t maps to frame long(t*100+0.5). A speech Sync at 1.234 followed by a Sync at 2.0 flags
// frames 123..199. Each Sync closes the previous segment, and the last one runs to nrFrames.
std::vector<int> TranscriptSpeechFrames(const std::string& trs, long nrFrames) {
  std::vector<int> flag(size_t(nrFrames > 0 ? nrFrames : 0), 0);
  size_t pos = 0;
  double lastTime = 0.0;
  bool lastSpeech = false;
  auto fill = [&](double until) {
    if (!lastSpeech) return;
    for (long f = long(lastTime * 100.0 + 0.5); f < long(until * 100.0 + 0.5) && f < nrFrames; f++)
      flag[size_t(f)] = 1;
  };
  while ((pos = trs.find("<Sync time=\"", pos)) != std::string::npos) {
    // stod reads the number and stops at the closing quote. A non-numeric time throws.
    double t = std::stod(trs.substr(pos + 12));
    size_t eol = trs.find('\n', pos);
    size_t next = trs.find('\n', eol + 1);
    // The label is the whole line after the Sync line.
    std::string label = trs.substr(eol + 1, next - eol - 1);
    fill(t);
    lastTime = t;
    lastSpeech = label == "speech";
    pos = next;
  }
  fill(double(nrFrames) / 100.0);
  return flag;
}

std::string writePosteriorRows(const TempDir& dir, const std::string& name, const std::string& text,
                               const std::vector<PosteriorRow>& rows, int32_t sentence) {
  Bytes b;
  b.str(text).padTo(32768);  // the data offset of a posterior file
  // Each row is 16 bytes: sentence, frame, si, sp.
  for (const PosteriorRow& r : rows)
    b.be32(uint32_t(sentence)).be32(uint32_t(r.frame)).beFloat(r.si).beFloat(r.sp);
  std::string path = dir.file(name);
  writeFile(path, b.data());
  return path;
}

bool setPosteriorRow(const std::string& path, long row, const PosteriorRow& r) {
  std::string text = readFile(path);
  // The +4 skips the row's sentence word, so the 12 bytes replaced are frame, si and sp. Row 2
  // starts at 32804. row<0 is tested before at is used.
  const size_t at = 32768 + 16 * size_t(row) + 4;
  if (row < 0 || at + 12 > text.size()) return false;
  text.replace(at, 12, Bytes().be32(uint32_t(r.frame)).beFloat(r.si).beFloat(r.sp).data());
  writeFile(path, text);
  return true;
}

// dtd and end are inserted verbatim without XML escaping.
std::string TranscriptHead(const std::string& dtd, const std::string& end) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE Trans SYSTEM \"" + dtd + "\">\n"
         "<Trans scribe=\"dummy\" audio_filename=\"dummy.wav\" version=\"4\" version_date=\"010102\">\n"
         "<Episode>\n"
         "<Section type=\"report\" startTime=\"0\" endTime=\"" + end + "\">\n"
         "<Turn startTime=\"0\" endTime=\"" + end + "\">\n";
}

}  // namespace vadtest
