#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "toolbox/core/file_beside.h"
#include "toolbox/core/files.h"

namespace {

// The new file's name: the target's, this marker, the writer's process id
// and six characters of mkstemp. Distinct enough that a left-over is never
// mistaken for a file of the user's (such as "name.backup"), and the id
// tells whether its writer is still running.
constexpr char kTemporaryMarker[] = ".korvalin-new-";

// A replacement without a process id in its name, older than this, was
// left by a run that ended mid-write; a younger one may belong to another
// instance writing right now.
constexpr size_t kUnnumberedTailLength = 6;
constexpr time_t kStaleTemporarySeconds = 60;

std::string NumberedTemporary(const char* target) {
  return std::string(target) + kTemporaryMarker + std::to_string(static_cast<long>(getpid())) + "-XXXXXX";
}

std::string FolderOf(const char* target) {
  const char* slash = std::strrchr(target, '/');
  return slash ? std::string(target, static_cast<size_t>(slash - target + 1)) : "./";
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// True when the tail after the marker names a process id that no running
// process has; false when it has no id or its writer may still run.
bool WriterIsGone(const char* tail) {
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(tail, &end, 10);
  if (end == tail || *end != '-' || errno != 0 || pid <= 0 || pid > INT32_MAX) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

int OpenFileBeside(const char* target, std::string* named) {
  named->clear();
  RemoveStaleReplacements(target);
  // Unnamed, the file goes with the process that writes it, whatever ends
  // it; it is reopened through its descriptor's path.
  const int unnamed = open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0 && access(DescriptorPath(unnamed).c_str(), F_OK) == 0) return unnamed;
  if (unnamed >= 0) close(unnamed);
  std::string temporary = NumberedTemporary(target);
  const int fd = mkstemp(&temporary[0]);
  if (fd >= 0) *named = temporary;
  return fd;
}

std::string FileBesidePath(int fd, const std::string& named) { return named.empty() ? DescriptorPath(fd) : named; }

bool PutFileBesideInPlace(int fd, const std::string& named, const char* target) {
  if (!named.empty()) return std::rename(named.c_str(), target) == 0;
  // A name cannot be linked over an existing file: the unnamed file takes a
  // numbered name first, then replaces the target in one rename.
  std::string temporary = NumberedTemporary(target);
  const int reserved = mkstemp(&temporary[0]);
  if (reserved < 0) return false;
  close(reserved);
  unlink(temporary.c_str());
  if (linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  if (std::rename(temporary.c_str(), target) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

void DiscardFileBeside(const std::string& named) {
  if (!named.empty()) unlink(named.c_str());
}

bool ReplaceFileContents(const char* path, bool (*write)(FILE* file, void* context), void* context,
                         ReplacedFileAccess access) {
  if (!path || !path[0] || !write) return false;
  char target[kMaxLayerPath + 1];
  if (!ResolveLayerPath(path, target, sizeof target)) return false;
  std::string named;
  const int fd = OpenFileBeside(target, &named);
  if (fd < 0) return false;
  // The file keeps the permissions it had (a private file stays private)
  // and a new one is an ordinary user file, unless it is asked private.
  struct stat old;
  mode_t mode;
  if (access == ReplacedFileAccess::kPrivate) {
    mode = 0600;
  } else if (stat(target, &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    close(fd);
    DiscardFileBeside(named);
    return false;
  }
  bool ok = write(file, context);
  ok = std::fflush(file) == 0 && ok;
  if (ok) ok = PutFileBesideInPlace(fileno(file), named, target);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) DiscardFileBeside(named);
  return ok;
}

void RemoveStaleReplacements(const char* path) {
  if (!path || !path[0]) return;
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : "./";
  const std::string base = slash ? slash + 1 : path;
  const std::string prefix = base + kTemporaryMarker;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* tail = name + prefix.size();
    const bool unnumbered = std::strlen(tail) == kUnnumberedTailLength && !std::strchr(tail, '-');
    if (!unnumbered && !WriterIsGone(tail)) continue;
    const std::string stale = folder + name;
    struct stat st;
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (!unnumbered || now - st.st_mtime >= kStaleTemporarySeconds))
      unlink(stale.c_str());
  }
  closedir(dir);
}
