// io_guard.h: the checks every program makes on the files of a run: before
// anything is written, that no output is one of the inputs or another output
// and that each can be created; on reading, that an input is no directory
// (result_guard.h opens, closes and names the results).
#ifndef IO_GUARD_H
#define IO_GUARD_H

#include <cstdio>
#include <string>
#include <vector>

// The absolute form of path used to compare files: the longest leading part of
// its directories that exists is resolved through the file system (symbolic
// links, "." and ".."), the rest is normalised by its text. A path that exists
// is resolved whole, a link in its last part included.
std::string ResolvePath(const std::string& path);

// Index of the first output that is the same file as an earlier output or as
// one of the inputs (which would be truncated before, or while, it is read); -1
// when all outputs are distinct files. Files are the same when their resolved
// paths are, or when both exist and are one file (hard links). An existing
// output that is no regular file (/dev/null, /dev/full, a pipe) is never
// truncated and may serve several outputs. `other` receives the name it
// collides with, as given.
long FindOutputCollision(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                         std::string* other = nullptr);

// The check above with its report: 0, or -1 after
// "ERROR <module> <nr>, two files would be one: '<output>' and '<other>'\n".
int RefuseSharedFiles(const char* module, int nr, const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs);

// Index of the first output that cannot be created or truncated for writing (its
// directory missing or not writable, the name a directory or a read-only file),
// with errno telling why; -1 when all can. Nothing is created.
long FindUncreatable(const std::vector<std::string>& outputs);

// True when path names a directory (through links).
bool IsDirectory(const std::string& path);

// std::fopen for an input: a directory is refused like a file that cannot be
// read (null, errno EISDIR), since reading one gives an empty file on some
// modes and an error on others.
FILE* OpenInputFile(const std::string& path, const char* mode);

#endif  // IO_GUARD_H
