/*
 * Builds full paths in the settings folder and opens or replaces files there. The folder's path is
 * looked up on every call, and an empty path means it is unknown, so the open functions return
 * null. Replacing goes through ReplaceFileContents with WriteHandleBytes as the writer.
 */
#include "app/preferences/settings_files.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "platform/process.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

FILE* OpenSettingsFile(const char* name, const char* mode) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0] || !name || !name[0]) return nullptr;
  std::string path = std::string(folder) + name;
  bool writing = mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a'));
  if (writing && !FileExists(path.c_str()))
    PlatformWriteNewFile(path.c_str(), "", 0);  // created private, then opened
  return OpenFileUtf8(path.c_str(), mode);
}

namespace {

bool WriteHandleBytes(FILE* file, void* context) {
  const Handle bytes = static_cast<Handle>(context);
  const size_t size = static_cast<size_t>(GetHandleSize(bytes));
  // An empty handle counts as written, so a settings file can be replaced by an empty one.
  return size == 0 || std::fwrite(*bytes, 1, size, file) == size;
}

}  // namespace

bool ReplaceSettingsFile(const char* folder, const char* name, Handle bytes) {
  if (!folder || !folder[0] || !bytes) return false;
  const std::string target = std::string(folder) + name;
  return ReplaceFileContents(target.c_str(), WriteHandleBytes, bytes, ReplacedFileAccess::kPrivate);
}

FILE* OpenRegularFileForReading(const char* path) {
  FILE* file = OpenFileUtf8(path, "r");
  if (!file) return nullptr;
  struct stat info;
  // The test is made on the open stream, so it describes the very file that will be read. Opening
  // a folder with "r" can succeed on POSIX systems, hence the check after the open.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

FILE* ReadSettingsFile(const char* name) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0]) return nullptr;
  return OpenRegularFileForReading((std::string(folder) + name).c_str());
}
