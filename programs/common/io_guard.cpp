/*
 * Compares the file names of a run by resolving each to an absolute path and, for an existing
 * file, its device and inode, so that links, "..", and hard links reveal two names for one file.
 * ResolvePath resolves the longest existing directory prefix through realpath, follows dangling
 * links, and normalises the rest by text. FindOutputCollision registers the inputs first and then
 * the outputs, reporting the first output whose key is already present. FindUncreatable checks
 * permissions without creating anything, and OpenInputFile refuses directories.
 */
#include "io_guard.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "dbg_mess.h"

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // Using <= lets a path without a trailing '/' still yield its last part, and empty pieces are
  // dropped: "/a//b" gives {a, b}.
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
      // A ".." at the root stays at the root.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  std::string s;
  for (const std::string& p : out) s += "/" + p;
  return s.empty() ? "/" : s;
}

std::string RealPath(const std::string& path) {
  // Given null, realpath allocates the result with malloc, hence the free; it fails when the path
  // does not exist.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

// The directory part of path ("." when it has none).
std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "f" gives ".", "/f" gives "/", and "d/x/f" gives "d/x".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A link whose target does not exist yet: writing through it creates the
// target, so the target is the file meant. Bounded like the system's own lookup.
std::string FollowDanglingLink(std::string path) {
  for (int hop = 0; hop < 40; hop++) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A link's st_size is its target's length, and 255 is used when that is 0. The extra byte lets
    // a truncated read be detected below.
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    // A result that fills the buffer means the target is longer than lstat reported, so the path
    // reached so far is kept.
    if (n <= 0 || size_t(n) >= buf.size()) break;
    std::string target(buf.data(), size_t(n));
    // A relative target is taken from the link's own directory.
    path = target[0] == '/' ? target : DirOf(path) + "/" + target;
  }
  return path;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string whole = RealPath(path);
  if (!whole.empty()) return whole;
  std::string abs = FollowDanglingLink(path);
  // A relative path is made absolute with the real current directory, or with "." when that cannot
  // be resolved.
  if (abs.empty() || abs[0] != '/') {
    std::string cwd = RealPath(".");
    abs = (cwd.empty() ? std::string(".") : cwd) + "/" + abs;
  }
  std::vector<std::string> parts = SplitPath(abs);
  if (parts.empty()) return "/";
  // the last part is the file itself, which need not exist yet
  std::string base = parts.back();
  parts.pop_back();
  // keep runs from all directory parts down to 0 (just "/"), so the longest existing prefix wins.
  // For example, /r/a/new/f with only /r/a existing resolves /r/a, then appends new and f.
  for (size_t keep = parts.size() + 1; keep-- > 0;) {
    std::string dir = "/";
    for (size_t i = 0; i < keep; i++) dir += (i ? "/" : "") + parts[i];
    std::string real = RealPath(dir);
    if (real.empty()) continue;
    std::vector<std::string> rest = SplitPath(real);
    rest.insert(rest.end(), parts.begin() + long(keep), parts.end());
    rest.push_back(base);
    return JoinNormalised(rest);
  }
  // This is reached only when not even "/" resolves, so the text is only normalised.
  parts.push_back(base);
  return JoinNormalised(parts);
}

long FindOutputCollision(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         std::string* other) {
  std::map<std::string, std::string> seen;  // resolved path or device:inode -> name as given
  auto add = [&seen](const std::string& name, bool isOutput) -> const std::string* {
    struct stat st;
    const bool exists = ::stat(name.c_str(), &st) == 0;
    // An existing non-regular output returns before it is registered, so it neither collides nor
    // blocks a later output.
    if (isOutput && exists && !S_ISREG(st.st_mode)) return nullptr;
    std::vector<std::string> keys{ResolvePath(name)};
    if (exists) {
      // appended piece by piece: "#" + std::to_string(...) trips GCC 12's -Wrestrict at -O3
      std::string id = "#";
      id += std::to_string(st.st_dev);
      id += ':';
      id += std::to_string(st.st_ino);
      keys.push_back(id);
    }
    // A match on either key counts; on a match the new name's keys are not added.
    for (const std::string& k : keys) {
      auto at = seen.find(k);
      if (at != seen.end()) return &at->second;
    }
    for (const std::string& k : keys) seen.emplace(k, name);
    return nullptr;
  };
  // Inputs go first so an output matching any input is found; their results are ignored, so
  // several inputs may name one file.
  for (const std::string& in : inputs) add(in, false);
  for (size_t k = 0; k < outputs.size(); k++) {
    const std::string* hit = add(outputs[k], true);
    if (hit) {
      if (other) *other = *hit;
      return long(k);
    }
  }
  return -1;
}

int RefuseSharedFiles(const char* module, int nr, const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs) {
  std::string other;
  long bad = FindOutputCollision(outputs, inputs, &other);
  if (bad < 0) return 0;
  DbgErrorF(module, nr, "two files would be one:", "'%s' and '%s'\n", outputs[size_t(bad)].c_str(), other.c_str());
  return -1;
}

long FindUncreatable(const std::vector<std::string>& outputs) {
  for (size_t k = 0; k < outputs.size(); k++) {
    const std::string& name = outputs[k];
    struct stat st;
    // An existing directory is refused with EISDIR, and any other existing file is checked for
    // write access, whose failure sets errno.
    if (::stat(name.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return long(k);
      }
      if (::access(name.c_str(), W_OK) != 0) return long(k);
      continue;
    }
    // A stat failure other than absence, such as a path through a file, is reported with stat's
    // errno.
    if (errno != ENOENT) return long(k);
    // A new file needs write and search permission on its directory.
    if (::access(DirOf(name).c_str(), W_OK | X_OK) != 0) return long(k);
  }
  return -1;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FILE* OpenInputFile(const std::string& path, const char* mode) {
  if (IsDirectory(path)) {
    errno = EISDIR;
    return nullptr;
  }
  return std::fopen(path.c_str(), mode);
}
