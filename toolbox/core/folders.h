// Folders the classic Toolbox way: folder IDs (the 1-based index of a
// folder's path in a process-wide table that only grows), the current
// folder, its save slot and stack, the font-file table, folder listings,
// the user's special folders and handing documents to the desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/core/files.h"

// The volume reference every folder of this layer reports.
constexpr int16_t kLayerVolume = 1562;
// Size of a folder path buffer (780 characters and the terminator).
constexpr size_t kFolderPathSize = 781;
constexpr size_t kMaxFolderPath = 780;
constexpr char kPathSeparator = '/';

struct FolderParamBlock {
  int32_t folderID;
  int16_t volume;
  char* name;  // input path for PBHSetVol, output (781 bytes) for PBHGetVol, or null
};

OSErr PBHGetVol(FolderParamBlock* block);
OSErr PBHSetVol(FolderParamBlock* block);
// Caller holds the folder-table lock.
int32_t FolderIDFromPath(const char* folderPath);
uint8_t FolderPathHash(const char* path);
bool FolderPathFromID(int32_t folderID, char* buffer);  // buffer of kFolderPathSize
int32_t FolderCount();

bool GetCurrentFolder(int16_t* volume, char* path, int32_t* folderID);
OSErr SetCurrentFolderID(int32_t folderID);
OSErr SetCurrentFolderPath(int32_t folderID, const char* path);
OSErr SetCurrentFolderName(int16_t volume, int32_t folderID, const char* name);
OSErr SetCurrentFolderByName(const char* path, int16_t volume);
void GetCurrentFolderPathAndID(char* path, int32_t* folderID);
char* GetFolderPath(int32_t folderID, char* buffer);

void PreservePath();
void RestorePath();
void PushPath();
void PopPath();
size_t FolderStackDepth();

OSErr DirCreate(int32_t folderID, const char* name);
void SplitPath(const char* path, char* folderPart, char* fileName);
void StripColons(char* text);
int GetCurrentDriveIndex();

// ---- Font files ----
struct FontFileRecord {
  char family[1024];
  char path[kFolderPathSize];
  int16_t style;
};
const FontFileRecord* FindFontFileByPath(const char* path);
const FontFileRecord* FindFontFile(const char* family, int16_t style);
void SetFontFile(const char* family, int16_t style, const char* path);

// ---- Folder listings ----
enum : uint16_t {
  kEntryReadOnly = 1,
  kEntryHidden = 2,
  kEntrySystem = 4,
  kEntryFolder = 8,
};

struct PlatformFolderListing;

struct FolderIterator {
  uint16_t attributeMask;
  char pattern[260];
  char folder[kMaxLayerPath + 1];
  PlatformFolderListing* listing;  // null = ended
  uint32_t creationTime;  // seconds since 1970
  uint32_t accessTime;
  uint32_t writeTime;
  uint32_t sizeLow;
  uint32_t sizeHigh;
  char name[260];
  char shortName[14];
  uint32_t attributes;
};

bool OpenFolderIterator(const char* pathWithPattern, uint16_t attributeMask, FolderIterator* it);
bool NextFolderEntry(FolderIterator* it);
bool CloseFolderIterator(FolderIterator* it);
// Whether a name fits a listing pattern ('*' and '?'; "*.*" is everything).
bool MatchFolderPattern(const char* pattern, const char* name);

// ---- Special folders ----
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

OSErr FindFolder(uint32_t folderType, bool create, int16_t* volume, int32_t* folderID);
// The path of a file of that name in the preferences folder (made if
// missing); empty when there is no such folder.
std::string PreferencesFilePath(const char* name);
bool CreateFolderPath(const char* path);
void AppendPrefsSubfolder(char* path);  // buffer of kFolderPathSize
int32_t GetFreeDiskSpace();

// ---- The desktop's document opener ----
OSErr FindExecutableForExtension(const char* extension, char* path);
int ShellOpenFileAs(const char* path, const char* extension);
int ShellOpenFile(const char* path);
int ShellPrintFile(const char* path, const char* extension, int order);
bool ShowInFileBrowser(const char* path);
bool SelectInFileBrowser(const char* folder, const char* name);
