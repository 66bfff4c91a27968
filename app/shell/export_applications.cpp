/*
 * Lets the user pick a program for an export kind and later starts that program on an exported
 * file. Choosing goes through the open dialog, which leaves the chosen file's folder current; the
 * functions here read that folder back instead of cutting it out of the path. Opening matches the
 * file's extension against the names of the export kinds and takes the program from the
 * preferences entry with the same index. The preferences are shared by both halves.
 */
#include "app/shell/export_applications.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "app/preferences/preferences.h"
#include "app/shell/file_dialogs.h"
#include "app/shell/language.h"
#include "app/shell/run_program.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

constexpr int16_t kProgramNotStarted = 39;

// The current folder's path into folder (kFolderPathSize bytes); false,
// after the report, when it cannot be had.
bool CurrentFolderPath(char* folder) {
  // The block points at the caller's buffer, so the path arrives there without a copy.
  FolderParamBlock block{};
  block.name = folder;
  const OSErr error = PBHGetVol(&block);
  if (error != noErr) {
    ReportErrorAlert("PBHGetVol : error# %d", error);
    return false;
  }
  return true;
}

// For "song.XML" and "xml" the character at 8 - 3 - 1 = 4 is the dot and the tail matches without
// regard to case. The length test comes first because it keeps that index from going below 0.
bool EndsWithExtension(const char* file, const char* extension) {
  const size_t fileLength = std::strlen(file);
  const size_t length = std::strlen(extension);
  return fileLength > length && file[fileLength - length - 1] == '.' &&
         strcasecmp(file + fileLength - length, extension) == 0;
}

// A text of size - 1 characters is the longest that fits with its terminator; a longer one is
// refused whole and the field keeps its old content.
bool CopyText(const char* text, char* field, size_t size) {
  if (std::strlen(text) >= size) return false;
  std::memcpy(field, text, std::strlen(text) + 1);
  return true;
}

}  // namespace

// The name is emptied first, so a cancelled dialog or a name that is too long leaves it empty. A
// folder path that does not fit clears the remembered folder rather than storing part of it, and
// the choice still succeeds.
bool ChooseApplicationFile(char* name) {
  name[0] = 0;
  if (gPreferences.applicationsFolder[0])
    SetCurrentFolderPath(0, gPreferences.applicationsFolder);
  char path[kFolderPathSize];
  if (!ChooseFileToOpen(path, nullptr)) return false;
  const char* slash = std::strrchr(path, '/');
  if (!CopyText(slash ? slash + 1 : path, name, kApplicationNameSize)) return false;
  char folder[kFolderPathSize] = "";
  if (CurrentFolderPath(folder) && !CopyText(folder, gPreferences.applicationsFolder,
                                              sizeof gPreferences.applicationsFolder))
    gPreferences.applicationsFolder[0] = 0;
  SavePreferences();
  return true;
}

bool ChooseApplicationForKind(ApplicationEntry* record) {
  char name[kApplicationNameSize];
  if (!ChooseApplicationFile(name)) return false;
  char folder[kFolderPathSize] = "";
  // Relies on ChooseApplicationFile having left the program's folder current. The record is not
  // touched until both the name and the folder are known.
  if (!CurrentFolderPath(folder) || !CopyText(folder, record->folder, sizeof record->folder))
    return false;
  std::memcpy(record->fileName, name, std::strlen(name) + 1);
  return true;
}

bool RunExternalProgram(const char* folder, const char* name, const char* file) {
  // The file counts from the folder current now, not the program's.
  char filePath[kMaxLayerPath + 1] = "";
  if (file && file[0] && !ResolveLayerPath(file, filePath, sizeof filePath)) return false;
  // Every path from here on reaches RestorePath; the early return above comes before the folder is
  // saved and so needs no restore.
  PreservePath();
  bool started = false;
  if (SetCurrentFolderPath(0, folder) != noErr) {
    LogDebugString("Can't set path '%s' for application", folder);
  } else {
    std::string program = folder;
    if (!program.empty() && program.back() != '/') program += '/';
    program += name;
    started = RunProgram(program.c_str(), filePath[0] ? filePath : nullptr) == 0;
  }
  RestorePath();
  return started;
}

bool OpenExportedFile(const char* file) {
  if (!file) return false;
  for (int32_t kind = 0; kind < kExportKindCount; ++kind) {
    // The first kind whose name equals the extension decides, and the loop never goes on to
    // another kind after it.
    if (!EndsWithExtension(file, GetExportKindName(kind))) continue;
    const ApplicationEntry& record = gPreferences.applications[kind];
    if (!record.fileName[0]) return false;
    if (RunExternalProgram(record.folder, record.fileName, file)) return true;
    const char* format = InterfaceString(1000, kProgramNotStarted);
    if (!format || !format[0]) format = "The program '%s' can't be started.";
    // The file is passed as a second argument that a translated text may use; the built-in text
    // names just the program, and an extra argument is ignored by printf-style formatting.
    ReportErrorAlert(format, record.fileName, file);
    return false;
  }
  return false;
}
