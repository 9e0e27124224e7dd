#include "out_names.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <unistd.h>

std::string DumpOutName(const std::string& outPath, const std::string& signal,
                        const std::string& ending) {
  return outPath + "/" + signal + "." + ending;
}

std::string FitOutName(const std::string& signal, const std::string& ending) {
  size_t from = signal.find_first_not_of('.');
  size_t dot = from == std::string::npos ? std::string::npos : signal.find('.', from);
  std::string stem = dot == std::string::npos ? signal : signal.substr(0, dot);
  return stem + "." + ending;
}

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Applies "." and ".." by text to an absolute path given as its parts.
std::string JoinNormalised(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  for (const std::string& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  std::string s;
  for (const std::string& p : out) s += "/" + p;
  return s.empty() ? "/" : s;
}

std::string RealDir(const std::string& dir) {
  char* r = ::realpath(dir.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    std::string cwd = RealDir(".");
    abs = (cwd.empty() ? std::string(".") : cwd) + "/" + abs;
  }
  std::vector<std::string> parts = SplitPath(abs);
  if (parts.empty()) return "/";
  // the last part is the file itself, which need not exist yet
  std::string base = parts.back();
  parts.pop_back();
  for (size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string dir = "/";
    for (size_t i = 0; i < keep; i++) dir += (i ? "/" : "") + parts[i];
    std::string real = RealDir(dir);
    if (real.empty()) continue;
    std::vector<std::string> rest = SplitPath(real);
    rest.insert(rest.end(), parts.begin() + long(keep), parts.end());
    rest.push_back(base);
    return JoinNormalised(rest);
  }
  parts.push_back(base);
  return JoinNormalised(parts);
}

long FindOutputCollision(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         std::string* other) {
  std::map<std::string, std::string> seen;  // resolved path -> name as given
  for (const std::string& in : inputs) seen.emplace(ResolvePath(in), in);
  for (size_t k = 0; k < outputs.size(); k++) {
    auto r = seen.emplace(ResolvePath(outputs[k]), outputs[k]);
    if (!r.second) {
      if (other) *other = r.first->second;
      return long(k);
    }
  }
  return -1;
}
