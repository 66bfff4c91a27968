/*
 * Writes numbered, dated lines to a text log, opening and closing the file for each line. The
 * first call of a run picks the folder, moves the old log aside and creates the new file; later
 * calls append to the path kept in gLogPath. gProgramLog steers this with its first-line flag and
 * line count.
 */
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/program_folders.h"

ProgramLogState gProgramLog = {0, 1};
LogSettings gLogSettings = {"KRVP", 0, false};

namespace {

// Later lines of a run go to the file the first line created, whatever
// folder is current by then.
std::string gLogPath;

std::string LogFolder() {
  char folder[kFolderPathSize];
  // Folder ID 0 means no user-settings folder is set; then, or when the ID has no path, the log
  // goes to the current folder.
  if (gProgramFolders.userSettings == 0 || !FolderPathFromID(gProgramFolders.userSettings, folder))
    GetCurrentFolder(nullptr, folder, nullptr);
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

void WriteProgramLog(const char* format, ...) {
  if (gProgramLog.linesWritten >= kProgramLogMaxLines) return;
  const char* code = gLogSettings.productCode;
  FILE* file;
  if (gProgramLog.firstLine) {
    std::string folder = LogFolder();
    gLogPath = folder + code + "-log.txt";
    // The rename must come before the open, since mode "w" would empty the previous log.
    RenameFileUtf8(gLogPath.c_str(), (folder + code + "-log.bak.txt").c_str());
    file = OpenFileUtf8(gLogPath.c_str(), "w");
    // Cleared even when the open failed, so later calls do not repeat the rename; they try to
    // append to the same path.
    gProgramLog.firstLine = 0;
  } else {
    file = OpenFileUtf8(gLogPath.c_str(), "a");
  }
  if (!file) return;

  // Writing the log must not hide the memory error a caller is reporting.
  OSErr memoryError = gMemErr;
  constexpr Size kSize = 64000;
  Ptr text = NewPtrGuarded(kSize);
  if (text) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, kSize, format, arguments);
    va_end(arguments);
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // Counted only once both file and buffer are available, so a call that fails earlier uses up
    // neither a number nor the limit.
    ++gProgramLog.linesWritten;
    std::fprintf(file, "%u %d/%d/%d %02d:%02d:%02d %s\n", gProgramLog.linesWritten, local.tm_mday,
                 local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                 text);
    if (gProgramLog.linesWritten == kProgramLogMaxLines) std::fputs("Too many lines, aborting", file);
    DisposePtr(text);
    gMemErr = memoryError;
  }
  std::fclose(file);
}
