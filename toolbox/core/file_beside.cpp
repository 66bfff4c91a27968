#include "toolbox/core/file_beside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "toolbox/core/files.h"

std::string NewFileBeside(const std::string& destination) {
  std::vector<char> name(destination.begin(), destination.end());
  const char suffix[] = ".XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return "";
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name.data();
}

std::string LayerFilePath(const std::string& path) {
  char resolved[kMaxLayerPath + 1];
  if (path.empty() || !ResolveLayerPath(path.c_str(), resolved, sizeof resolved)) return "";
  return resolved;
}
