/*
 * Keeps a bounded list of recently used documents, oldest first, shows it as a menu with the
 * newest on top, and stores it in the settings folder. A second list file records the visible
 * document windows so that they can be opened again at start. Both files hold "File" entries, a
 * name and then a folder, between a begin and an end key. They are built in memory before they
 * replace the old file, and reading or writing borrows the global settings stream and puts it
 * back.
 */
#include "app/preferences/recent_files.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/preferences/preference_values.h"
#include "app/preferences/preferences.h"
#include "app/preferences/settings_files.h"
#include "app/shell/application_folders.h"
#include "app/shell/document_window.h"
#include "app/shell/stand_ins.h"
#include "toolbox/core/files.h"
#include "toolbox/core/settings.h"
#include "toolbox/ui/alerts.h"

RecentFilesState gRecentFiles = {};

namespace {

constexpr char kBeginList[] = "BeginList";
constexpr char kEndList[] = "EndList";
constexpr char kFileKey[] = "File";
constexpr int16_t kMissingListNote = 38;

// The "File" key's two texts: the name, then the folder.
bool ReadFileEntry(RecentFileEntry* entry) {
  *entry = RecentFileEntry{};
  // The name comes first, matching WriteEntry; a half-read entry counts as none for the callers.
  return ReadStringValue(entry->name, sizeof entry->name) &&
         ReadStringValue(entry->folder, sizeof entry->folder);
}

bool ReadRecentKey(const char* key, void*) {
  RecentFileEntry entry;
  // Entries are appended in file order without a search for duplicates; once the list is full,
  // each further one pushes out the oldest.
  if (std::strcmp(key, kFileKey) == 0 && ReadFileEntry(&entry)) AddRecentFile(entry.name, entry.folder);
  return true;
}

bool WriteEntry(const char* name, const char* folder) {
  return WriteCfgKey(kFileKey) && WriteCfgString(name) && WriteCfgString(folder);
}

// Every visible document window, front to back.
bool WriteVisibleDocuments() {
  bool ok = true;
  for (DocumentWindowFrame* window = FindFirstDocumentWindow(); window; window = NextDocumentWindow(window)) {
    const DocumentWindow* doc = GetDocumentOfWindow(window);
    // A failed entry does not end the walk, but it makes SaveList give up the new file.
    if (window->visible && doc && !WriteEntry(doc->fileName.c_str(), doc->folder.c_str())) ok = false;
  }
  return ok;
}

bool FrontWindowIsDocument() { return FindFrontDocumentWindow() != nullptr; }

// Writes a list file from the entries the writer puts between "BeginList"
// and "EndList".
template <typename WriteEntries>
bool SaveList(const char* fileName, WriteEntries writeEntries) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0]) return false;
  CfgStream saved = gCfgStream;
  gCfgStream = {NewHandle(0), nullptr, 0, 0, 0};
  Handle text = gCfgStream.handle;
  bool ok = text != nullptr && WriteCfgKey(kBeginList);
  // The callback runs while the global stream points at the new handle, so whatever it writes
  // lands between the two keys.
  if (ok) ok = writeEntries();
  ok = ok && WriteCfgKey(kEndList) && MemError() == noErr;
  gCfgStream = saved;
  if (ok) ok = ReplaceSettingsFile(folder, fileName, text);
  if (text) DisposeHandle(text);
  return ok;
}

// Adds a slash only where one is lacking: "/a" and "/a/" with "b" both give "/a/b", and an empty
// folder gives the bare name.
std::string JoinPath(const char* folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

// Appends at the end, dropping the oldest entry when the list is full. The texts must not point
// into the list itself, since that removal shifts the entries under them. Null becomes an empty
// text and overlong texts are cut.
void AddRecentFile(const char* name, const char* folder) {
  RecentFilesState& list = gRecentFiles;
  if (list.count >= kMaxRecentFiles) RemoveRecentFile(0);
  RecentFileEntry& entry = list.entries[list.count++];
  std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
  std::snprintf(entry.folder, sizeof entry.folder, "%s", folder ? folder : "");
}

// An index outside the list does nothing, which NoteRecentFile relies on when the search gives -1.
// With 5 entries, removing index 1 moves the 3 behind it down.
void RemoveRecentFile(int index) {
  RecentFilesState& list = gRecentFiles;
  if (index < 0 || index >= list.count) return;
  std::memmove(&list.entries[index], &list.entries[index + 1],
               sizeof(RecentFileEntry) * static_cast<size_t>(list.count - index - 1));
  --list.count;
}

int FindRecentFile(const char* name, const char* folder) {
  for (int i = 0; i < gRecentFiles.count; ++i) {
    const RecentFileEntry& entry = gRecentFiles.entries[i];
    if (strcasecmp(entry.name, name) == 0 && strcasecmp(entry.folder, folder) == 0) return i;
  }
  return -1;
}

// Removing before adding moves a known file to the newest place instead of listing it twice.
void NoteRecentFile(const char* name, const char* folder) {
  RemoveRecentFile(FindRecentFile(name, folder));
  AddRecentFile(name, folder);
}

bool GetRecentFilesMenuText(int item, char text[kRecentMenuTextSize]) {
  int n = gRecentFiles.count;
  if (item < 1 || item > n) return false;
  // Menu items count from 1 and from the newest: with 4 entries, item 1 is index 3 and item 4 is
  // index 0.
  const RecentFileEntry& entry = gRecentFiles.entries[n - item];
  std::snprintf(text, kRecentMenuTextSize, "\\%s%s", entry.folder, entry.name);
  return true;
}

void DoRecentFilesMenu(int item) {
  int n = gRecentFiles.count;
  if (item >= 1 && item <= n) {
    int index = n - item;
    // A copy, so that the names stay whole even if the list changes while the document opens.
    RecentFileEntry entry = gRecentFiles.entries[index];
    if (!OpenDocumentWindow(entry.name, entry.folder, true)) RemoveRecentFile(index);
  } else if (item == n + 2) {
    gRecentFiles.count = 0;
  }
  UpdateMenus();
}

bool SaveRecentFiles() {
  return SaveList(kRecentFilesName, [] {
    // Oldest first, so that appending on load rebuilds the same order.
    for (int i = 0; i < gRecentFiles.count; ++i)
      if (!WriteEntry(gRecentFiles.entries[i].name, gRecentFiles.entries[i].folder)) return false;
    return true;
  });
}

bool SaveAutoLoadList() {
  return SaveList(kAutoLoadName, [] {
    return WriteVisibleDocuments();
  });
}

void LoadRecentFiles(bool warn) {
  if (gRecentFiles.read || FrontWindowIsDocument()) return;
  FILE* file = ReadSettingsFile(kRecentFilesName);
  if (!file) {
    if (warn) {
      ShowNoteAlertString(kMissingListNote);
      // Set after the alert, so it is shown once. A silent attempt leaves the flag clear, and a
      // later call can still warn.
      gRecentFiles.read = 1;
    }
    return;
  }
  CfgStream saved = gCfgStream;
  gCfgStream = {nullptr, file, 0, 0, 0};
  while (FindCfgKey(kBeginList, nullptr)) ReadCfgBlock(kEndList, ReadRecentKey, nullptr);
  gCfgStream = saved;
  std::fclose(file);
  gRecentFiles.read = 1;
}

void LoadRecentFilesAtStart() { LoadRecentFiles(false); }

bool LoadAutoLoadFiles() {
  if (!gPreferences.autoLoad) return false;
  FILE* file = ReadSettingsFile(kAutoLoadName);
  if (file) {
    CfgStream saved = gCfgStream;
    gCfgStream = {nullptr, file, 0, 0, 0};
    char token[kCfgTokenMax + 1];
    // Tokens are read one by one instead of through the block reader; the begin and end keys are
    // simply passed over.
    while (ReadCfgToken(token, sizeof token)) {
      RecentFileEntry entry;
      if (std::strcmp(token, kFileKey) != 0 || !ReadFileEntry(&entry)) continue;
      // A file that has gone is skipped, whereas one that exists but fails to open ends the
      // restoring.
      if (!FileExists(JoinPath(entry.folder, entry.name).c_str())) continue;
      if (!OpenDocumentWindow(entry.name, entry.folder, true)) break;
    }
    gCfgStream = saved;
    std::fclose(file);
  }
  // The answer is whether a document window is there now, not whether the list could be read.
  return FrontWindowIsDocument();
}
