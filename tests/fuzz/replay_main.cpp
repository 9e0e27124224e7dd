// replay_main.cpp: a main for a fuzz target built without libFuzzer. Runs the
// target once on every file named on the command line, and on every file of a
// named directory, so the seed corpus and the kept crash inputs are run by
// ctest with any compiler.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  // A copy of its own, so a read past the end is caught by the sanitizers.
  std::vector<uint8_t> buf(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(buf.empty() ? nullptr : buf.data(), buf.size());
  return true;
}

int main(int argc, char** argv) {
  long files = 0;
  for (int a = 1; a < argc; ++a) {
    struct stat st;
    if (::stat(argv[a], &st) != 0) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    std::vector<std::string> paths;
    if (S_ISDIR(st.st_mode)) {
      DIR* d = ::opendir(argv[a]);
      if (!d) return 1;
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') paths.push_back(std::string(argv[a]) + "/" + e->d_name);
      ::closedir(d);
      std::sort(paths.begin(), paths.end());
    } else {
      paths.push_back(argv[a]);
    }
    for (const std::string& p : paths) {
      if (!runFile(p)) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return 1;
      }
      ++files;
    }
  }
  // The target may have pointed stdio's stdout at /dev/null: write to descriptor 1.
  std::string line = "replayed " + std::to_string(files) + " inputs\n";
  if (::write(1, line.data(), line.size()) != ssize_t(line.size())) return 1;
  return files > 0 ? 0 : 1;
}
