// Whole files into handles and back, file name extensions, and files in the
// user-settings folder.
#include <strings.h>

#include <cstring>

#include "toolbox/core/program_folders.h"
#include "toolbox/core/log.h"

// Moves whole files between disk and handles, edits file name extensions, and opens files in the
// user-settings folder. ReadFileToHandle returns a new handle that the caller has to dispose of,
// or null when the file cannot be opened, measured or read in full; an empty file gives an empty
// handle. The extension calls look for the last '.' in the whole string they are given, and take
// and return extensions without it.
Handle ReadFileToHandle(const char* path) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // A handle's size is 32-bit; a longer file is not read cut short.
  if (length < 0 || length > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  Handle h = NewHandleGuarded(static_cast<Size>(length));
  if (h && length > 0 && std::fread(*h, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    ReportAlert("Read error on '%s'", path);
    DisposeHandleGuarded(h);
    h = nullptr;
  }
  std::fclose(file);
  return h;
}

bool WriteHandleToFile(const char* path, Handle h) {
  FILE* file = OpenFileUtf8(path, "wb");
  if (!file) return false;
  // A null handle writes an empty file.
  size_t size = h ? static_cast<size_t>(GetHandleSize(h)) : 0;
  bool written = size == 0 || std::fwrite(*h, 1, size, file) == size;
  // fclose stands first so that the file is closed even after a failed write.
  return std::fclose(file) == 0 && written;
}

// "map.txt" with "dat" becomes "map.dat", and a null extension removes the '.' too. The text is
// changed in place, so the buffer needs room for the longer result.
void ReplaceExtension(char* name, const char* extension) {
  char* dot = std::strrchr(name, '.');
  if (dot) {
    if (extension)
      std::strcpy(dot + 1, extension);
    else
      *dot = 0;
  } else if (extension) {
    std::strcat(name, ".");
    std::strcat(name, extension);
  }
}

bool HasExtension(const char* name, const char* extension) {
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot + 1, extension) == 0;
}

void SplitExtension(const char* path, char* base, char* extension) {
  // Working on a copy lets base be the same buffer as path.
  char copy[kFolderPathSize];
  size_t length = std::strlen(path);
  if (length > kMaxFolderPath) length = kMaxFolderPath;
  std::memcpy(copy, path, length);
  copy[length] = 0;
  char* dot = std::strrchr(copy, '.');
  if (extension) {
    // The extension buffer holds 255 characters; a longer one is cut.
    const char* tail = dot ? dot + 1 : "";
    size_t tailLength = std::strlen(tail);
    if (tailLength > 255) tailLength = 255;
    std::memcpy(extension, tail, tailLength);
    extension[tailLength] = 0;
  }
  // Cut only now, because the extension was read from this same copy. "a.tar.gz" gives "a.tar" and
  // "gz".
  if (dot) *dot = 0;
  if (base) std::strcpy(base, copy);
}

FILE* OpenInLogFolder(const char* name, const char* mode) {
  // The stack keeps the caller's folder while a relative name is opened from the settings folder.
  // With no such folder set, the name counts from the current one.
  PushPath();
  if (gProgramFolders.userSettings != 0) SetCurrentFolderID(gProgramFolders.userSettings);
  FILE* file = OpenFileUtf8(name, mode);
  PopPath();
  return file;
}
