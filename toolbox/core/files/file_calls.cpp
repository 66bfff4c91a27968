// File and folder calls on UTF-8 paths.
#include <cstring>
#include <string>

#include "platform/files_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/files/layer_paths.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

struct Resolved {
  char path[kMaxLayerPath + 1];
  bool ok;
  explicit Resolved(const char* given) { ok = given && given[0] && ResolveLayerPath(given, path, sizeof path); }
};

}  // namespace

FILE* OpenFileUtf8(const char* path, const char* mode) { return OpenFileUtf8Wide(path, mode); }

FILE* OpenFileUtf8Wide(const char* path, const char* mode) {
  Resolved resolved(path);
  if (!resolved.ok || !mode) return nullptr;
  // A folder is not a file, though the system would open it for reading;
  // a FIFO or a device under a file's name would block the reader.
  PlatformFileInfo info{};
  if (PlatformFiles()->Stat(resolved.path, &info) == 0) {
    if (info.isFolder) return nullptr;
    if (info.isSpecial && mode[0] == 'r') {
      LogPrintf(1, "'%s' is not a regular file: not read", resolved.path);
      return nullptr;
    }
  }
  return PlatformFiles()->Open(resolved.path, mode);
}

bool FileExists(const char* path) {
  FILE* file = OpenFileUtf8(path, "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

int RemoveFileUtf8(const char* path) {
  Resolved resolved(path);
  return resolved.ok ? PlatformFiles()->Remove(resolved.path) : -1;
}

int RemoveFolderUtf8(const char* path) {
  Resolved resolved(path);
  return resolved.ok ? PlatformFiles()->RemoveFolder(resolved.path) : -1;
}

int RenameFileUtf8(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath || std::strlen(oldPath) > kMaxRenamePath ||
      std::strlen(newPath) > kMaxRenamePath)
    return -1;
  Resolved from(oldPath), to(newPath);
  if (!from.ok || !to.ok) return -1;
  return PlatformFiles()->Rename(from.path, to.path);
}

int MakeFolderUtf8(const char* path) {
  Resolved resolved(path);
  return resolved.ok ? PlatformFiles()->MakeFolder(resolved.path, 0777) : -1;
}

bool TruncateFileUtf8(const char* path, int64_t length) {
  Resolved resolved(path);
  return resolved.ok && PlatformFiles()->Truncate(resolved.path, length) == 0;
}

int32_t GetFileSizeUtf8(const char* path) {
  Resolved resolved(path);
  PlatformFileInfo info;
  if (!resolved.ok || PlatformFiles()->Stat(resolved.path, &info) != 0 || info.isFolder) return -1;
  // A size the 32-bit result cannot hold is not passed off as a small one.
  return info.size <= INT32_MAX ? static_cast<int32_t>(info.size) : -1;
}

bool CopyFileUtf8(const char* source, const char* target) {
  FILE* in = OpenFileUtf8(source, "rb");
  if (!in) return false;
  // Copying a file onto itself would empty it before the first byte is read.
  Resolved from(source), to(target);
  PlatformFileInfo a, b;
  if (from.ok && to.ok && PlatformFiles()->Stat(from.path, &a) == 0 &&
      PlatformFiles()->Stat(to.path, &b) == 0 && a.device == b.device && a.inode == b.inode) {
    std::fclose(in);
    return false;
  }
  FILE* out = OpenFileUtf8(target, "wb");
  if (!out) {
    std::fclose(in);
    EngineReportError("Can't create file :%s", target);
    return false;
  }
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (std::fputc(c, out) == EOF) {
      std::fclose(in);
      std::fclose(out);
      EngineReportError("Error writing file : %s", target);
      return false;
    }
  }
  // A read that failed part way is not a complete copy.
  bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  bool closed = std::fclose(out) == 0;
  if (!closed) EngineReportError("Error writing file : %s", target);
  return !readFailed && closed;
}

int DeleteFileByPath(const char* path) {
  std::string remembered = TakeLayerCurrentFolder();
  size_t length = std::strlen(path);
  std::string folder(length + 1, '\0'), name(length + 1, '\0');
  SplitPath(path, &folder[0], &name[0]);
  int result = 0;
  // A bare name is removed from the current folder as it is.
  if (folder[0]) result = SetCurrentFolderPath(0, folder.c_str());
  if (result == 0) result = RemoveFileUtf8(name[0] ? name.c_str() : path);
  PutBackLayerCurrentFolder(remembered);
  return result;
}

int DeleteInverseColorTableFile() { return RemoveFileUtf8("InvTable.cfg"); }
