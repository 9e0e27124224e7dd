// file_bound.h: how far a text reader may read a file, from the file's size.
#ifndef FILE_BOUND_H
#define FILE_BOUND_H

#include <climits>
#include <cstdio>
#include <sys/stat.h>

#include <string>

// Bytes of f left between its position and the size the file has now. A file
// without a size of its own (a device such as /dev/zero, a pipe) has none left,
// so a line reader on it ends at once instead of reading forever. A stream with
// no file under it (a memory stream) is bounded by itself: LONG_MAX.
inline long FileBytesLeft(FILE* f) {
  int fd = fileno(f);
  if (fd < 0) return LONG_MAX;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  long pos = std::ftell(f);
  if (pos < 0 || pos >= st.st_size) return 0;
  return long(st.st_size - pos);
}

// One line of f without its line end into line, read within the file's size;
// false at the end of the file (a last line without a line end still counts).
inline bool ReadBoundedLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  for (long left = FileBytesLeft(f); left > 0 && (c = std::fgetc(f)) != EOF; --left) {
    any = true;
    if (c == '\n') break;
    line.push_back(char(c));
  }
  return any;
}

#endif  // FILE_BOUND_H
