/*
 * Opens files in binary mode, so that bytes are seen as they are stored, and closes whatever it
 * opened before returning.
 */
#include "app/shell/file_helpers.h"

#include <cstdio>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

// A null or empty folder leaves the name as a path of its own, and a separator is added just where
// the folder lacks one.
bool FileExistsInFolder(const char* folder, const char* fileName) {
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName ? fileName : "";
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool CompareFiles(const char* first, const char* second) {
  LogPrintf(1, "Comparing [%s] to [%s]", first, second);
  FILE* a = OpenFileUtf8(first, "rb");
  if (!a) {
    LogPrintf(1, "File [%s] not found", first);
    return false;
  }
  FILE* b = OpenFileUtf8(second, "rb");
  if (!b) {
    LogPrintf(1, "File [%s] not found", second);
    std::fclose(a);
    return false;
  }
  bool equal = true;
  for (;;) {
    const int ca = std::fgetc(a);
    const int cb = std::fgetc(b);
    // EOF differs from every byte value, so a file that ends early shows up here as a difference;
    // two ends reached together compare equal and stop the loop below.
    if (ca != cb) {
      LogPrintf(1, "Files are different !");
      equal = false;
      break;
    }
    if (ca == EOF) break;
  }
  std::fclose(a);
  std::fclose(b);
  return equal;
}
