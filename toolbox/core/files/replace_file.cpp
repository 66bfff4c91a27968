#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "toolbox/core/files.h"

namespace {

// The new file's name: the target's, this marker and six characters of
// mkstemp. Distinct enough that a left-over is never mistaken for a file
// of the user's (such as "name.backup").
constexpr char kTemporaryMarker[] = ".korvalin-new-";
constexpr char kTemporarySuffix[] = ".korvalin-new-XXXXXX";

// A replacement older than this was left by a run that ended mid-write;
// a younger one may belong to another instance writing right now.
constexpr time_t kStaleTemporarySeconds = 60;

}  // namespace

bool ReplaceFileContents(const char* path, bool (*write)(FILE* file, void* context), void* context,
                         ReplacedFileAccess access) {
  if (!path || !path[0] || !write) return false;
  char target[kMaxLayerPath + 1];
  if (!ResolveLayerPath(path, target, sizeof target)) return false;
  RemoveStaleReplacements(target);
  std::string temporary = std::string(target) + kTemporarySuffix;
  const int fd = mkstemp(&temporary[0]);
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
    unlink(temporary.c_str());
    return false;
  }
  bool ok = write(file, context);
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), target) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

void RemoveStaleReplacements(const char* path) {
  if (!path || !path[0]) return;
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : "./";
  const std::string base = slash ? slash + 1 : path;
  const std::string prefix = base + kTemporaryMarker;
  const size_t length = base.size() + sizeof kTemporarySuffix - 1;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strlen(name) != length || std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string stale = folder + name;
    struct stat st;
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        now - st.st_mtime >= kStaleTemporarySeconds)
      unlink(stale.c_str());
  }
  closedir(dir);
}
