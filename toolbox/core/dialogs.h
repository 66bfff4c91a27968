// The standard file dialogs in the classic Toolbox manner: open, save and
// folder choice. They fill a reply record with the chosen file's folder ID
// and name, remember the folder each dialog last used and the filter last
// chosen, and leave the current folder as they found it. Without a display
// every dialog is cancelled unless a test installed a reply provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/core/quickdraw_types.h"

struct StandardFileReply {
  uint8_t good;        // 1 when the user confirmed
  uint8_t replacing;   // not used
  uint32_t type;       // not used
  int16_t folderID;    // the chosen file's folder
  int16_t spare;       // not used
  char fileName[781];  // UTF-8, without its folder
};

// The folder each dialog opens in: 0 until set (the folder of the key
// folders, else the documents folder, is then taken), the chosen file's
// folder after a confirmed dialog, -1 after a failed one (the program
// folder is then taken).
extern int32_t gOpenDialogFolder;
extern int32_t gSaveDialogFolder;
// Sets both, as the start-up and the key folders do.
void SetDialogInitialFolders(int32_t folderID);
// The pattern of the filter pair last chosen in an open dialog.
extern char gLastFilterPattern[260];

// Filter text: "description|pattern|" for each pair, patterns separated by
// ';'. Null: every file. The position is where the dialog goes, from the
// frame window's top-left corner in layer units.
void StandardGetFileA(const char* title, const char* filter, Point where, StandardFileReply* reply);
void StandardGetFileW(const char* title, const char* filter, Point where, StandardFileReply* reply);
void StandardPutFileA(const char* prompt, const char* proposedName, Point where,
                      StandardFileReply* reply);
void StandardPutFileW(const char* prompt, const char* proposedName, Point where,
                      StandardFileReply* reply);
// The chosen folder's path, ending in '/', into path (kFolderPathSize
// bytes); false when none was chosen.
bool ChooseFolderDialog(const char* initialPath, char* path);

// The save dialog's failure dump, in the user-settings folder.
constexpr char kSaveDialogDiagnosticFile[] = "SaveFileErr.txt";

// A proposed save name as the name field shows it: control characters
// become blanks and the characters \ / : * ? " < > | become '_'.
std::string CleanProposedName(const char* name);
// The narrow open dialog's title, from the interface language's encoding
// (Shift-JIS or Mac Roman) to UTF-8.
std::string LocalTitleToUtf8(const char* title);
