// Handing documents to the desktop: opening and printing them with the
// programs the user chose, showing them in the file browser. Programs are
// started with an argument vector, never through a shell command line.
#include <cstring>
#include <string>

#include "platform/folders_posix.h"
#include "toolbox/core/folders.h"

namespace {

std::string FullPath(const char* path) {
  char resolved[kMaxLayerPath + 1];
  return ResolveLayerPath(path, resolved, sizeof resolved) ? std::string(resolved) : std::string();
}

bool Run(const char* program, const std::string& argument) {
  if (argument.empty()) return false;
  const char* argv[] = {program, argument.c_str(), nullptr};
  return PlatformFolders()->Spawn(argv);
}

}  // namespace

// The desktop keeps no registry of open commands that a program could
// read; the opener chooses the program itself.
OSErr FindExecutableForExtension(const char* extension, char* path) {
  if (path) path[0] = 0;
  return fnfErr;
}

int ShellOpenFileAs(const char* path, const char* extension) {
  return Run("xdg-open", FullPath(path)) ? 0 : 1;
}

int ShellOpenFile(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return ShellOpenFileAs(path, dot ? dot + 1 : "");
}

int ShellPrintFile(const char* path, const char* extension, int order) {
  return Run("lp", FullPath(path)) ? 0 : 1;
}

bool ShowInFileBrowser(const char* path) { return Run("xdg-open", FullPath(path)); }

// The file browsers share no way to select an item from the command line;
// the item's folder is opened instead.
bool SelectInFileBrowser(const char* folder, const char* name) {
  std::string item;
  if (!folder || !folder[0])
    item = name;
  else if (folder[std::strlen(folder) - 1] == '/')
    item = std::string(folder) + name;
  else
    item = std::string(folder) + "/" + name;
  std::string full = FullPath(item.c_str());
  size_t slash = full.rfind('/');
  if (slash == std::string::npos) return false;
  return Run("xdg-open", slash == 0 ? std::string("/") : full.substr(0, slash));
}
