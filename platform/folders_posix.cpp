#include "platform/folders_posix.h"

#include <dirent.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct PlatformFolderListing {
  DIR* folder;
};

namespace {

PlatformFolderListing* OpenListingPosix(const char* folder) {
  DIR* d = opendir(folder);
  if (!d) return nullptr;
  auto* listing = new (std::nothrow) PlatformFolderListing{d};
  if (!listing) closedir(d);
  return listing;
}

const char* NextNamePosix(PlatformFolderListing* listing) {
  if (!listing) return nullptr;
  struct dirent* entry = readdir(listing->folder);
  return entry ? entry->d_name : nullptr;
}

void CloseListingPosix(PlatformFolderListing* listing) {
  if (!listing) return;
  closedir(listing->folder);
  delete listing;
}

int64_t FreeBytesPosix(const char* path) {
  struct statvfs vfs;
  if (statvfs(path, &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool Copy(const char* text, char* buffer, size_t capacity) {
  size_t length = std::strlen(text);
  if (length == 0 || length >= capacity) return false;
  std::memcpy(buffer, text, length + 1);
  while (length > 1 && buffer[length - 1] == '/') buffer[--length] = 0;
  return true;
}

// The user's home: $HOME when it holds an absolute path, else the home the
// password database gives (HOME unset or empty in a service or a cron job);
// null without either.
const char* HomeFolder(std::string* storage) {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> text(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return nullptr;
  *storage = found->pw_dir;
  return storage->c_str();
}

bool UnderHome(const char* below, char* buffer, size_t capacity) {
  std::string storage;
  const char* home = HomeFolder(&storage);
  if (!home) return false;
  char path[4096];
  int n = std::snprintf(path, sizeof path, "%s/%s", home, below);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return false;
  return Copy(path, buffer, capacity);
}

// XDG variables count only when they hold an absolute path.
bool FromVariable(const char* name, char* buffer, size_t capacity) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' && Copy(value, buffer, capacity);
}

bool StandardFolderPosix(PlatformStandardFolder which, char* buffer, size_t capacity) {
  switch (which) {
    case PlatformStandardFolder::Home: {
      std::string storage;
      const char* home = HomeFolder(&storage);
      return home && Copy(home, buffer, capacity);
    }
    case PlatformStandardFolder::Config:
      return FromVariable("XDG_CONFIG_HOME", buffer, capacity) || UnderHome(".config", buffer, capacity);
    case PlatformStandardFolder::Data:
      return FromVariable("XDG_DATA_HOME", buffer, capacity) ||
             UnderHome(".local/share", buffer, capacity);
    case PlatformStandardFolder::Desktop:
      return UnderHome("Desktop", buffer, capacity);
    case PlatformStandardFolder::TemporaryBase:
      return FromVariable("TMPDIR", buffer, capacity) || Copy("/tmp", buffer, capacity);
    case PlatformStandardFolder::ProgramFile: {
      if (capacity < 2) return false;
      ssize_t n = readlink("/proc/self/exe", buffer, capacity - 1);
      if (n <= 0 || static_cast<size_t>(n) >= capacity - 1) return false;
      buffer[n] = 0;
      return true;
    }
  }
  return false;
}

bool PrivateTemporaryFolderPosix(const char* base, char* buffer, size_t capacity) {
  char path[4096];
  int n = std::snprintf(path, sizeof path, "%s/korvalin-%u", base, static_cast<unsigned>(getuid()));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path || static_cast<size_t>(n) >= capacity) return false;
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  // Someone else's folder, or a link planted under that name, is refused.
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path, 0700) != 0) return false;
  std::memcpy(buffer, path, static_cast<size_t>(n) + 1);
  return true;
}

bool SpawnPosix(const char* const* argv) {
  if (!argv || !argv[0]) return false;
  pid_t child;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  // The opener may outlive the call; reap it without making the caller wait.
  std::thread([child] {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

const PlatformFolderOps kPosixFolders = {
    OpenListingPosix,   NextNamePosix,
    CloseListingPosix,  FreeBytesPosix,
    StandardFolderPosix, PrivateTemporaryFolderPosix,
    SpawnPosix,
};

const PlatformFolderOps* gFolders = &kPosixFolders;

}  // namespace

const PlatformFolderOps* PlatformFolders() { return gFolders; }

const PlatformFolderOps* SetPlatformFolders(const PlatformFolderOps* ops) {
  const PlatformFolderOps* previous = gFolders;
  gFolders = ops ? ops : &kPosixFolders;
  return previous;
}
