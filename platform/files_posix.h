// Files and folders as the toolbox sees them: one table of functions over
// absolute UTF-8 paths, chosen once at start. The default is POSIX; tests
// swap it to fake or watch the file system.
#pragma once

#include <cstdint>
#include <cstdio>

// What the system says about one path (the link itself is never followed
// for the existence test, so a dangling link still "exists").
struct PlatformFileInfo {
  bool isFolder;
  bool isSpecial;  // a FIFO, a device or a socket: never read as a file
  bool isLink;     // the name itself is a symbolic link (the rest describes its target)
  bool readOnly;
  int64_t size;
  int64_t modifiedSeconds;  // since 1970, UTC
  int32_t modifiedNanoseconds;
  int64_t accessedSeconds;
  int64_t changedSeconds;
  uint64_t device;  // with inode: the same file under two names
  uint64_t inode;
};

struct PlatformFileOps {
  // fopen modes; the file is created with mode 0666 & ~umask. A file opened
  // for reading only is refused unless it is a regular file.
  FILE* (*Open)(const char* path, const char* mode);
  // 0 on success, -1 on failure for each of these.
  int (*Remove)(const char* path);
  int (*RemoveFolder)(const char* path);
  int (*Rename)(const char* from, const char* to);
  int (*MakeFolder)(const char* path, unsigned mode);
  int (*Truncate)(const char* path, int64_t length);
  int (*Stat)(const char* path, PlatformFileInfo* info);
  int (*SetModifiedTime)(const char* path, int64_t seconds);
  // The process's working folder at start (the layer keeps its own current
  // folder from then on); false when it cannot be read.
  bool (*StartFolder)(char* buffer, size_t capacity);
};

const PlatformFileOps* PlatformFiles();
// Install another table; null puts the default back. Returns the previous one.
const PlatformFileOps* SetPlatformFiles(const PlatformFileOps* ops);
