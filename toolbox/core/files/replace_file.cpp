#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "toolbox/core/files.h"

bool ReplaceFileContents(const char* path, bool (*write)(FILE* file, void* context), void* context) {
  if (!path || !path[0] || !write) return false;
  char target[kMaxLayerPath + 1];
  if (!ResolveLayerPath(path, target, sizeof target)) return false;
  std::string temporary = std::string(target) + ".XXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  bool ok = write(file, context);
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) {
    // mkstemp makes the file private; these are ordinary user files.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    ok = std::rename(temporary.c_str(), target) == 0;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}
