/*
 * Saves a file through a new one beside it, and resolves paths against the layer's current folder.
 */
#include "toolbox/core/file_beside.h"

#include <sys/stat.h>
#include <unistd.h>

#include "toolbox/core/files.h"

namespace {

// The mask can be read only by setting one, so it is set to 0 and put straight back; a mask of 022
// gives mode 0644.
void GiveUserFileMode(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool WriteFileBeside(const std::string& destination, bool (*writer)(const char* path, void* data), void* data) {
  std::string named;
  const int fd = OpenFileBeside(destination.c_str(), &named);
  if (fd < 0) return false;
  GiveUserFileMode(fd);
  const bool ok = writer(FileBesidePath(fd, named).c_str(), data) &&
                  PutFileBesideInPlace(fd, named, destination.c_str());
  close(fd);
  if (!ok) DiscardFileBeside(named);
  return ok;
}

std::string LayerFilePath(const std::string& path) {
  char resolved[kMaxLayerPath + 1];
  if (path.empty() || !ResolveLayerPath(path.c_str(), resolved, sizeof resolved)) return "";
  return resolved;
}
