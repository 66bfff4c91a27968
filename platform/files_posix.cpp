#include "platform/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A file opened for reading only must be a regular one: a FIFO or a device
// planted under a user file's name would block or never end. The check is
// made on the open descriptor, opened without blocking, so nothing can be
// swapped in between.
FILE* OpenPosix(const char* path, const char* mode) {
  if (!mode || mode[0] != 'r' || std::strchr(mode, '+')) return std::fopen(path, mode);
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    errno = error;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  FILE* file = flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

int RemovePosix(const char* path) { return unlink(path) == 0 ? 0 : -1; }
int RemoveFolderPosix(const char* path) { return rmdir(path) == 0 ? 0 : -1; }
int RenamePosix(const char* from, const char* to) { return rename(from, to) == 0 ? 0 : -1; }
int MakeFolderPosix(const char* path, unsigned mode) {
  return mkdir(path, static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

int TruncatePosix(const char* path, int64_t length) {
  if (length < 0) return -1;
  // Only an existing regular file is cut; truncate() alone would follow the
  // request onto anything the name points at.
  int fd = open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int result = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, static_cast<off_t>(length)) == 0)
    result = 0;
  close(fd);
  return result;
}

int StatPosix(const char* path, PlatformFileInfo* info) {
  // A name that is no link is described by its own entry: one call. A link
  // is described by what it points at, or by itself when that is missing.
  struct stat st;
  if (lstat(path, &st) != 0) return -1;
  info->isLink = S_ISLNK(st.st_mode);
  struct stat target;
  if (info->isLink && stat(path, &target) == 0) st = target;
  info->isFolder = S_ISDIR(st.st_mode);
  info->isSpecial = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
  info->readOnly = (st.st_mode & S_IWUSR) == 0;
  info->size = static_cast<int64_t>(st.st_size);
  info->modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  info->modifiedNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  info->accessedSeconds = static_cast<int64_t>(st.st_atim.tv_sec);
  info->changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  info->device = static_cast<uint64_t>(st.st_dev);
  info->inode = static_cast<uint64_t>(st.st_ino);
  return 0;
}

int SetModifiedTimePosix(const char* path, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path, times, 0) == 0 ? 0 : -1;
}

bool StartFolderPosix(char* buffer, size_t capacity) {
  return getcwd(buffer, capacity) != nullptr;
}

const PlatformFileOps kPosixFiles = {
    OpenPosix,  RemovePosix,   RemoveFolderPosix,    RenamePosix,      MakeFolderPosix,
    TruncatePosix, StatPosix, SetModifiedTimePosix, StartFolderPosix,
};

const PlatformFileOps* gFiles = &kPosixFiles;

}  // namespace

const PlatformFileOps* PlatformFiles() { return gFiles; }

const PlatformFileOps* SetPlatformFiles(const PlatformFileOps* ops) {
  const PlatformFileOps* previous = gFiles;
  gFiles = ops ? ops : &kPosixFiles;
  return previous;
}
