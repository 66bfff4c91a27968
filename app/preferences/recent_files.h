// The two lists of documents kept in the settings folder: "RecentFiles.txt",
// the documents opened most recently (oldest first, at most 16), and
// "AutoLoad.txt", the documents open when the program last quit.
#pragma once

#include <cstdint>

constexpr char kRecentFilesName[] = "RecentFiles.txt";
constexpr char kAutoLoadName[] = "AutoLoad.txt";
constexpr int kMaxRecentFiles = 16;
constexpr int kRecentMenuTextSize = 256;  // 255 characters and the end

struct RecentFileEntry {
  char folder[512];
  char name[255];
};

struct RecentFilesState {
  RecentFileEntry entries[kMaxRecentFiles];
  int16_t count;
  uint8_t read;  // the file has been read (or its absence told)
};
extern RecentFilesState gRecentFiles;

// Appends the entry as the newest, dropping the oldest when the list is
// full. Name and folder are cut to their fields.
void AddRecentFile(const char* name, const char* folder);
// Removes the entry at index; the following ones move up. Other indexes do
// nothing.
void RemoveRecentFile(int index);
// The index of the entry with that name and folder, compared without
// regard to case; -1 when none.
int FindRecentFile(const char* name, const char* folder);
// Moves a document just opened to the newest place.
void NoteRecentFile(const char* name, const char* folder);
// The text of menu item (1 = the newest entry), "\" then the folder and the
// name, cut to 255 characters; false for an item that names no entry.
bool GetRecentFilesMenuText(int item, char text[kRecentMenuTextSize]);
// Items 1 to n open their entry (removed when it cannot be opened); item
// n + 2, the clear item, empties the list; then the menus are updated.
void DoRecentFilesMenu(int item);

// Writes "RecentFiles.txt" and "AutoLoad.txt" whole; false when a file
// could not be written (nothing is reported).
bool SaveRecentFiles();
bool SaveAutoLoadList();
// Reads "RecentFiles.txt" once (not while a document window is in front).
// A missing file leaves the list unread unless warn is set: then the note
// alert with string 38 is shown and the list counts as read.
void LoadRecentFiles(bool warn);
// The start-up's call: LoadRecentFiles without the warning.
void LoadRecentFilesAtStart();
// With the autoLoad preference on, opens the documents of "AutoLoad.txt"
// that still exist, stopping at the first that does not open. True when a
// document window is in front afterwards.
bool LoadAutoLoadFiles();
