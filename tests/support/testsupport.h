// testsupport.h: small helpers shared by every test: a temporary directory,
// whole-file read/write, a few text searches, byte builders for fixed layouts
// (a posterior file among them), the count of open descriptors, stderr
// capture, running a built program and the lines of its transcripts.
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <cstdint>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vadtest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return Path; }
  std::string file(const std::string& name) const { return Path + "/" + name; }

 private:
  std::string Path;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);  // empty when missing
bool fileExists(const std::string& path);

// Builds a byte string field by field in a given byte order.
class Bytes {
 public:
  Bytes& be16(uint16_t v);
  Bytes& le16(uint16_t v);
  Bytes& be32(uint32_t v);
  Bytes& le32(uint32_t v);
  Bytes& beFloat(float v);
  Bytes& str(const std::string& s);
  Bytes& pad(size_t n, char c = '\0');       // appends n bytes of c
  Bytes& padTo(size_t size, char c = '\0');  // appends c until size() == size
  const std::string& data() const { return S; }
  size_t size() const { return S.size(); }

 private:
  std::string S;
};

// s ends with tail.
bool endsWith(const std::string& s, const std::string& tail);
// The lines of text (each up to a '\n' or the end of text) equal to line.
int countLines(const std::string& text, const std::string& line);
// The items of a list written "a, b, c": split at every ", " ("" is one empty item).
std::vector<std::string> splitList(const std::string& list);

// The entries of /proc/self/fd as this process reads them (the descriptor
// that reads them among them), -1 when the folder cannot be opened.
int openDescriptors();

// One row of a posterior file laid out by hand: frame number, silence and
// speech posterior.
struct PosteriorRow {
  int32_t frame;
  float si, sp;
};
// Writes file name in dir: the header text padded with zeros to byte 32768,
// then each row as four big-endian words (sentence, frame, si, sp); its path.
std::string writePosteriorRows(const TempDir& dir, const std::string& name, const std::string& text,
                               const std::vector<PosteriorRow>& rows, int32_t sentence);
// Row row of the posterior file path gets r's frame number and posteriors (not
// checked), its sentence number kept: the same layout from byte 32768, 16
// bytes a row. false when the file has no such row.
bool setPosteriorRow(const std::string& path, long row, const PosteriorRow& r);

// Runs fn and returns what it wrote to standard error (file descriptor 2).
std::string captureStderr(const std::function<void()>& fn);
// Same for standard output.
std::string captureStdout(const std::function<void()>& fn);

struct RunResult {
  int status = -1;  // exit status 0..255, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Path of a built program: $VAD_BIN_DIR/<name> (ctest sets VAD_BIN_DIR), else
// <name> in the bin directory of the build that made the test executable.
std::string binPath(const std::string& name);
// VAD_THREADS of every program a test runs while the test's environment has none.
inline constexpr const char* kTestThreads = "2";
// The environment of every program a test runs: the test's own, plus
// VAD_THREADS=kTestThreads unless the test set VAD_THREADS itself.
std::vector<std::string> programEnvironment();
// What execve takes for program with args in programEnvironment(), made before
// a fork (the child of a threaded test may not allocate). Env owns the texts
// Envp points into; Argv points into program and args, which must outlive it.
struct ExecLists {
  std::vector<std::string> Env;
  std::vector<char*> Envp, Argv;
  ExecLists(const std::string& program, const std::vector<std::string>& args);
};
// Starts program with args in directory cwd (empty: the current one), its
// standard input, output and error from and to the files at the three paths
// (an empty path: that stream closed, as "2>&-" leaves it), in
// programEnvironment(); does not wait for it. The process id (exit status 127 in
// the child when the program cannot be run).
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& inPath, const std::string& outPath, const std::string& errPath);
// Runs program with args in directory cwd (empty: the current one), standard
// input from /dev/null unless stdinText is given.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = "", const std::string* stdinText = nullptr);
// The same with the standard streams of the bits of closed shut (1 << fd: 1 for
// "<&-", 2 for ">&-", 4 for "2>&-"), in the current directory; out and err stay
// empty for a closed one.
RunResult runProgramClosing(const std::string& program, const std::vector<std::string>& args, unsigned closed);

// Frames (10 ms) flagged as speech in a per-channel XML_MULT transcript: the
// label line after each <Sync time="..."/> holds "speech" or another label;
// nrFrames entries of 0/1.
std::vector<int> TranscriptSpeechFrames(const std::string& trs, long nrFrames);
// The six head lines of an XML transcript with the document type dtd; end is
// the text of both end times (the section's and the turn's).
std::string TranscriptHead(const std::string& dtd, const std::string& end);
// Its closing lines.
inline constexpr const char* kTranscriptFoot = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";

}  // namespace vadtest

#endif  // TESTSUPPORT_H
