// POSIX streams for resource files, and the logical current folder.
#include "toolbox/core/resources/resource_streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gCurrentFolder;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenFlags(const char* mode) {
  if (std::strchr(mode, '+')) return O_RDWR;
  return O_RDONLY;
}

// The name of the folder entry that matches leaf ignoring case, or "".
std::string CaseInsensitiveMatch(const std::string& folder, const std::string& leaf) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

ResourceStream* NewStream(int fd) {
  auto* stream = new (std::nothrow) ResourceStream{fd, 0};
  if (!stream) close(fd);
  return stream;
}

}  // namespace

const char* ResourceCurrentFolder() {
  if (gCurrentFolder.empty()) {
    char buffer[4096];
    gCurrentFolder = WithSlash(getcwd(buffer, sizeof buffer) ? buffer : "/");
  }
  return gCurrentFolder.c_str();
}

bool SetResourceCurrentFolder(const char* path) {
  if (!path || !*path) return false;
  std::string full = path[0] == '/' ? path : ResourceCurrentFolder() + std::string(path);
  if (!IsFolder(full)) return false;
  gCurrentFolder = WithSlash(full);
  return true;
}

bool ResourceProgramPath(char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, capacity - 1);
  if (n <= 0 || static_cast<size_t>(n) >= capacity - 1) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

bool ResolveResourcePath(const char* path, char* out, size_t capacity) {
  std::string full = path[0] == '/' ? path : ResourceCurrentFolder() + std::string(path);
  struct stat info;
  if (lstat(full.c_str(), &info) != 0) {
    size_t slash = full.rfind('/');
    std::string folder = full.substr(0, slash + 1);
    std::string match = CaseInsensitiveMatch(folder, full.substr(slash + 1));
    if (match.empty()) return false;
    full = folder + match;
  }
  if (full.size() >= capacity) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

ResourceStream* OpenResourceStreamAt(const char* path, const char* mode) {
  char full[kResPathSize * 2];
  if (!ResolveResourcePath(path, full, sizeof full)) return nullptr;
  int fd = open(full, OpenFlags(mode) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return NewStream(fd);
}

ResourceStream* CreateTemporaryStream(const char* folder, char* pathOut) {
  std::string pattern = WithSlash(folder) + "XXXXXX.TMP";
  if (pattern.size() >= kResPathSize + 32) return nullptr;
  std::strcpy(pathOut, pattern.c_str());
  int fd = mkstemps(pathOut, 4);
  if (fd < 0) return nullptr;
  return NewStream(fd);
}

void CloseStream(ResourceStream* stream) {
  if (!stream) return;
  close(stream->fd);
  delete stream;
}

bool ReadAt(int64_t position, void* buffer, size_t count, ResourceStream* stream) {
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        pread(stream->fd, static_cast<char*>(buffer) + done, count - done, stream->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    stream->position += n;
  }
  return true;
}

bool WriteAt(int64_t position, const void* buffer, size_t count, ResourceStream* stream) {
  if (!stream) return false;
  if (position >= 0) stream->position = position;
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        pwrite(stream->fd, static_cast<const char*>(buffer) + done, count - done, stream->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    stream->position += n;
  }
  return true;
}

int64_t GetFileLength(ResourceStream* stream) {
  if (!stream) return -1;
  struct stat info;
  if (fstat(stream->fd, &info) != 0) return -1;
  return info.st_size;
}

void CloseResourceStream(OpenResourceFile* file) {
  if (file->stream) {
    CloseStream(file->stream);
    file->stream = nullptr;
  }
}

bool ReopenResourceStream(OpenResourceFile* file, bool forWriting) {
  if (file->stream) return true;
  std::string path = std::string(file->folderPath) + file->fileName;
  file->stream = OpenResourceStreamAt(path.c_str(), forWriting ? "rb+" : "rb");
  return file->stream != nullptr;
}

bool CutResourceFileName(const char* name, char* out) {
  size_t length = std::strlen(name);
  if (length > 1022) return false;
  std::memcpy(out, name, length + 1);
  for (size_t i = length; i-- > 0;) {
    char c = out[i];
    if (c == ':' || c == '/' || c == '\\') break;
    if (c == '.') {
      if (out[i + 1] != '#' && i + 4 < length) out[i + 4] = 0;
      break;
    }
  }
  return true;
}

ResourceStream* OpenInCurrentFolder(const char* name, const char* mode, char* nameOut) {
  char cut[kResPathSize];
  if (!CutResourceFileName(name, cut)) return nullptr;
  if (nameOut) std::strcpy(nameOut, cut);
  return OpenResourceStreamAt(cut, mode);
}
