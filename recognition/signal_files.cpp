#include "recognition/signal_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/clock_table.h"
#include "platform/files_posix.h"
#include "platform/process.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"

namespace {

char gSignalFolder[kSignalFolderCapacity];
char gSignalId[kSignalFileIdCapacity];

// Folder, prefix, id, ".txt" and the temporary name's ".tmp".
constexpr size_t kSignalPathCapacity = kSignalFolderCapacity + kSignalFileIdCapacity + 16;
constexpr uint32_t kRetryPause = 10;

uint64_t Now() { return PlatformClock()->Milliseconds(); }

// Sleeps a moment; false once the time since start is used up.
bool PauseWithin(uint64_t start, uint32_t timeout) {
  PlatformClock()->Sleep(kRetryPause);
  return Now() - start < timeout;
}

bool Exists(const char* path, PlatformFileInfo* info) {
  return PlatformFiles()->Stat(path, info) == 0;
}

void SendToConsole(const char* text, size_t length) {
  std::string line(text, length);
  for (char& c : line)
    if (c == '\r') c = '\n';
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool SetSignalFiles(const char* folder, const char* id) {
  if (!folder) folder = "";
  if (!id) id = "";
  size_t folderLength = std::strlen(folder);
  size_t idLength = std::strlen(id);
  // The id becomes part of a file name: it may not lead into another folder.
  if (std::strchr(id, '/') || idLength >= kSignalFileIdCapacity ||
      folderLength + 2 > kSignalFolderCapacity) {
    gSignalId[0] = 0;
    return false;
  }
  std::memcpy(gSignalFolder, folder, folderLength + 1);
  if (folderLength > 0 && folder[folderLength - 1] != '/') std::strcat(gSignalFolder, "/");
  std::memcpy(gSignalId, id, idLength + 1);
  if (gSignalFolder[0]) {
    char path[kSignalPathCapacity];
    MessageFilePath(path, sizeof path);
    PlatformFiles()->Remove(path);
  }
  return true;
}

bool SignalFilesOn() { return gSignalId[0] != 0 && gSignalFolder[0] != 0; }

void MessageFilePath(char* buffer, size_t capacity) {
  std::snprintf(buffer, capacity, "%sC2F_%s.txt", gSignalFolder, gSignalId);
}

void CommandFilePath(char* buffer, size_t capacity) {
  std::snprintf(buffer, capacity, "%sF2C_%s.txt", gSignalFolder, gSignalId);
}

int WriteSignalFile(const char* text, size_t length) {
  char messagePath[kSignalPathCapacity];
  char temporaryPath[kSignalPathCapacity + 4];
  MessageFilePath(messagePath, sizeof messagePath);
  std::snprintf(temporaryPath, sizeof temporaryPath, "%s.tmp", messagePath);

  // The previous message must be consumed first, so that messages arrive
  // one by one and in order.
  PlatformFileInfo info;
  uint64_t start = Now();
  while (Exists(messagePath, &info))
    if (!PauseWithin(start, kSignalWriteTimeout)) return 0;

  // The temporary file is always a new file of ours: whatever already
  // bears its name (a message that could not be renamed, or a link planted
  // there) is taken away, never written through.
  start = Now();
  for (;;) {
    PlatformNewFile made = PlatformWriteNewFile(temporaryPath, text, length);
    if (made == PlatformNewFile::kWritten) break;
    if (made == PlatformNewFile::kExists) PlatformFiles()->Remove(temporaryPath);
    if (!PauseWithin(start, kSignalWriteTimeout)) return 0;
  }

  // The controller never sees a half-written message: the file comes into
  // being in one step.
  start = Now();
  while (PlatformFiles()->Rename(temporaryPath, messagePath) != 0)
    if (!PauseWithin(start, kSignalWriteTimeout)) return 0;
  return 1;
}

int32_t ReadCommandFile(char* buffer) {
  if (!SignalFilesOn()) return 0;
  char path[kSignalPathCapacity];
  CommandFilePath(path, sizeof path);
  uint64_t start = Now();
  PlatformFileInfo info;
  if (!Exists(path, &info) || info.isFolder) return 0;
  if (!buffer) return info.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.size);
  FILE* file = PlatformFiles()->Open(path, "rb");
  if (!file) return 0;
  size_t count = std::fread(buffer, 1, kCommandTextCapacity - 1, file);
  std::fclose(file);
  // A command that cannot be deleted still counts as read.
  while (PlatformFiles()->Remove(path) != 0 && Now() - start < kCommandDeleteTimeout) {
  }
  buffer[count] = 0;
  return static_cast<int32_t>(count);
}

void SignalPrintf(const char* format, ...) {
  char text[kSignalMessageCapacity];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  size_t length = std::strlen(text);

  if (!SignalFilesOn()) {
    SendToConsole(text, length);
    return;
  }
  if (length == 0) {
    WriteSignalFile("", 0);
    return;
  }
  int32_t count = 0;
  char* converted = ConvertTextEncoding(text, static_cast<int32_t>(length), kTextUtf8, kTextCp437,
                                        &count);
  if (!converted) return;  // no memory: the message is dropped
  for (int32_t i = 0; i < count; ++i)
    if (converted[i] == '\r') converted[i] = '\n';
  WriteSignalFile(converted, static_cast<size_t>(count));
  DisposeTempPtr(converted);
}
