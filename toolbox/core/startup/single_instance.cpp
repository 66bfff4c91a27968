#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"

namespace {

// Hand-over files are numbered from 0; past this many the folder is taken
// to be broken rather than searched for ever.
constexpr uint32_t kMaxHandOverFiles = 0x10000;

bool gReleaseRegistered = false;

bool SendToRunningInstance(uint32_t request, uint32_t parameter) {
  return PlatformSendToInstance(gApplicationName, request, parameter);
}

// A "/x" option is a slash and one character standing alone; anything
// longer that begins with a slash is an absolute path.
bool IsSlashOption(const char* c) {
  return c[0] == '/' && (c[1] == 0 || c[1] == ' ' || c[2] == 0 || c[2] == ' ');
}

}  // namespace

bool ParseHandOverCommandLine(const char* commandLine, std::string* name, uint32_t* request) {
  name->clear();
  *request = kVemoOpen;
  const char* c = commandLine ? commandLine : "";
  while (*c) {
    if (*c == ' ') {
      ++c;
    } else if (IsSlashOption(c)) {
      if (c[1] == 'p')
        *request = kVemoPrint;
      else
        AlertPrintf("Unknown parameter in command line");
      c += (c[1] == 0) ? 1 : 2;
    } else if (*c == '"') {
      const char* start = ++c;
      while (*c && *c != '"') ++c;
      name->assign(start, c);
      if (*c) ++c;
    } else {
      name->assign(c);  // the rest of the line, blanks included
      break;
    }
  }
  return !name->empty();
}

bool GetHandOverFolder(char* buffer, int capacity) {
  int32_t folderID = 0;
  char path[kFolderPathSize];
  if (FindFolder(FourCharCode("pref"), true, nullptr, &folderID) != noErr ||
      !FolderPathFromID(folderID, path))
    return false;
  size_t length = std::strlen(path);
  while (length > 1 && path[length - 1] == '/') path[--length] = 0;
  if (length + 1 > static_cast<size_t>(capacity)) return false;
  std::memcpy(buffer, path, length + 1);
  return true;
}

bool WriteHandOverFile(const char* folder, const char* name, uint32_t* number) {
  for (uint32_t n = 0; n < kMaxHandOverFiles; ++n) {
    char file[32];
    std::snprintf(file, sizeof file, "%08x.tmp", n);
    std::string path = std::string(folder) + "/" + file;
    switch (PlatformWriteNewFile(path.c_str(), name, std::strlen(name) + 1)) {
      case PlatformNewFile::kWritten:
        *number = n;
        return true;
      case PlatformNewFile::kExists:
        continue;
      case PlatformNewFile::kFailed:
        return false;
    }
  }
  return false;
}

bool HandOverCommandLine(const char* commandLine, VemoMessageSender send) {
  std::string name;
  uint32_t request;
  if (!ParseHandOverCommandLine(commandLine, &name, &request)) return false;
  // The receiver has its own current folder: the name must not depend on ours.
  if (name[0] != '/' && gStartupFolder[0]) name = std::string(gStartupFolder) + "/" + name;
  char folder[1024];
  uint32_t number;
  if (!GetHandOverFolder(folder, sizeof folder) || !WriteHandOverFile(folder, name.c_str(), &number))
    return false;
  return send(request, number);
}

bool FindRunningInstance() {
  switch (PlatformClaimInstance(gApplicationName)) {
    case PlatformInstanceClaim::kFirst:
      if (!gReleaseRegistered) {
        gReleaseRegistered = true;
        PlatformAtExit(PlatformReleaseInstance);
      }
      return false;
    case PlatformInstanceClaim::kFailed:
      return false;
    case PlatformInstanceClaim::kOtherRunning:
      break;
  }
  // An instance that cannot be reached is no reason to give up: this one runs.
  if (!SendToRunningInstance(kVemoActivate, 0)) return false;
  HandOverCommandLine(GetStartupCommandLine(), SendToRunningInstance);
  ClearStartupCommandLine();
  return true;
}
