#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/folders_posix.h"

uint32_t PlatformProcessId() { return static_cast<uint32_t>(getpid()); }

void PlatformExit(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

bool PlatformRuntimeFolder(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  buffer[0] = 0;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Only a real folder of this user, closed to everyone else, will do.
    struct stat info;
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 077) == 0 && folder.size() < capacity) {
      std::memcpy(buffer, folder.c_str(), folder.size() + 1);
      return true;
    }
  }
  char base[4096];
  if (!PlatformFolders()->StandardFolder(PlatformStandardFolder::TemporaryBase, base, sizeof base))
    return false;
  return PlatformFolders()->PrivateTemporaryFolder(base, buffer, capacity);
}

PlatformNewFile PlatformWriteNewFile(const char* path, const void* bytes, size_t count) {
  int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return errno == EEXIST ? PlatformNewFile::kExists : PlatformNewFile::kFailed;
  const char* next = static_cast<const char*>(bytes);
  size_t left = count;
  bool ok = true;
  while (left > 0) {
    ssize_t written = write(file, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    next += written;
    left -= static_cast<size_t>(written);
  }
  if (close(file) != 0) ok = false;
  if (!ok) {
    unlink(path);
    return PlatformNewFile::kFailed;
  }
  return PlatformNewFile::kWritten;
}

std::FILE* PlatformCreateNewFile(const char* path) {
  int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return nullptr;
  std::FILE* stream = fdopen(file, "wb");
  if (!stream) close(file);
  return stream;
}

bool PlatformMakePrivateFolder(const char* parent, const char* prefix, char* buffer,
                               size_t capacity) {
  std::string pattern = std::string(parent);
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  if (pattern.size() >= capacity) return false;
  std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
  // mkdtemp makes the folder with mode 0700.
  return mkdtemp(buffer) != nullptr;
}
