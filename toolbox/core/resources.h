// Resource files (".rsr"): the classic resource-fork layout, big-endian, with
// a data area and a map of typed, numbered resources. Open files form a
// chain, newest first; lookups start at the current file and go on through
// the older ones. Resource data is loaded into handles on demand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/folders.h"  // FourCharCode
#include "toolbox/core/memory.h"

// Four characters, the first in the high byte: FourCharCode("STR#").
using ResType = uint32_t;

enum : OSErr {
  resNotFound = -192,   // resource not found, or not a resource
  resFNotFound = -193,  // resource file not open or not found
  addResFailed = -194,  // adding a resource failed
};

// Attribute bit of an entry whose data is not in the file yet.
constexpr uint8_t kResChanged = 0x02;

struct ResourceStream;

// One resource of an open file.
struct ResourceEntry {
  ResType type;
  int16_t id;
  uint8_t attributes;
  char* name;          // zero-terminated copy, or null
  int32_t dataOffset;  // absolute position of the length word; -1 when not written
  int32_t newOffset;   // used while the file is rewritten
  Handle data;         // null until loaded
  int16_t owner;       // reference number of the file
  ResourceEntry* next;
};

struct ResourceTypeItem {
  ResType type;
  int16_t count;
  ResourceEntry* first;  // the type's entries follow it in the entry list
};

constexpr int kResPathSize = 1024;

struct OpenResourceFile {
  int16_t refNum;
  char folderPath[kResPathSize];     // ends in '/'
  char fileName[kResPathSize];       // as opened, after the extension cut
  char requestedName[kResPathSize];  // as passed to OpenResFile
  uint8_t mapChanged;
  uint32_t dataOffset;
  uint32_t mapOffset;
  uint32_t dataLength;
  uint32_t mapLength;
  uint16_t typeListOffset;
  uint16_t nameListOffset;
  ResourceEntry* entries;
  uint8_t closeAfterUse;
  ResourceStream* stream;  // null while closed
  int16_t typeCount;
  ResourceTypeItem* types;
  OpenResourceFile* next;  // the next older file
};

// ---- Layer-wide state ----
extern OpenResourceFile* gOpenResourceFiles;  // newest first
extern int16_t gCurResFile;                   // -1 at start
extern OSErr gResError;
extern uint8_t gResLoad;  // while 0, lookups do not read data
inline OSErr ResError() { return gResError; }

// ---- Files ----
int16_t OpenResFile(const char* name);
void CloseResFile(int16_t refNum);
void UseResFile(int16_t refNum);
int16_t HomeResFile(Handle h);
OpenResourceFile* FindOpenResourceFile(int16_t refNum);
void CloseResFileStream(int16_t refNum);

// ---- Lookups ----
Handle GetResource(ResType type, int16_t id);
Handle Get1Resource(ResType type, int16_t id);  // the current file only
ResourceEntry* LoadResourceEntry(OpenResourceFile* file, ResType type, int16_t id);
void LoadResource(OpenResourceFile* file, ResourceEntry* entry);
// The first count bytes of the entry's data (fewer when the data is shorter)
// go to buffer, without loading the data: a reader that needs a few fields
// of many resources does not bring each whole into memory. Data already
// loaded is copied from memory. Returns how many bytes were copied; 0, with
// LoadResource's message, when the data cannot be read.
size_t ReadResourceStart(OpenResourceFile* file, ResourceEntry* entry, void* buffer, size_t count);
ResourceEntry* GetResourceEntry(Handle h);
int16_t Count1Resources(ResType type);
int16_t CountResourcesInFile(OpenResourceFile* file, ResType type);
ResourceEntry* GetIndResourceInFile(OpenResourceFile* file, ResType type, int16_t* index);
// The type's entry of a file, null when it has none: its first resource and
// count, for going through them all in index order in one walk.
ResourceTypeItem* FindResourceType(OpenResourceFile* file, ResType type);
// name receives at least 256 bytes.
void GetResInfo(Handle h, int16_t* id, ResType* type, char* name);
void ReleaseFileResources(OpenResourceFile* file);
void ReleaseFontResources();
// The resource map forgets the handle; the data stays with the caller.
void DetachResource(Handle h);
// Detaches the handle from its resource entry and disposes it; the resource
// error becomes 0, or resNotFound (nothing disposed) for a handle of no file.
void DisposeResourceHandle(Handle h);
// buffer receives at least 256 bytes.
void GetIndString(char* buffer, int16_t id, int16_t index);
// Entry of an interface string list ('STR#' of the open resource files, the
// application's language files among them), converted to UTF-8; "" when
// missing. One buffer, which the next call overwrites.
const char* InterfaceString(int16_t list, int16_t entry);
// The strings of a 'STR#' list in order, each as GetIndString gives it: a
// search through a list reads it once instead of from its start for every
// index.
struct IndStringCursor {
  Handle list;  // null when there is no such list
  int16_t index;  // of the next string, from 1
  Size at;        // where the next string starts
};
IndStringCursor FirstIndString(int16_t id);
// The next string into buffer (at least 256 bytes); false, with buffer
// empty, after the last.
bool NextIndString(IndStringCursor* cursor, char* buffer);

// ---- Changing files ----
void AddResource(Handle h, ResType type, int16_t id, const char* name);
void RemoveResource(Handle h);
void WriteResource(Handle h);
void UpdateResFile(int16_t refNum);
// A new resource file without resources in the folder, under a name of its
// own (never an existing file); its path goes to pathOut (kResPathSize + 32
// bytes). Writers fill it and rename it over the file they make, so that a
// failure leaves no half-written file.
bool CreateTemporaryResFile(const char* folder, char* pathOut);
Handle BuildResourceMap(OpenResourceFile* file);

// ---- The layer's folders ----
// Folder levels of OpenAppResourceFile: below 0 searches the current, the
// program and the toolbox folder; 0, 1, 2 name one of them.
ResourceStream* OpenAppResourceFile(const char* fileName, const char* mode, int level,
                                    char* folderPathOut, char* fileNameOut);
void FindToolboxFolder();
// The toolbox folder becomes current (found first when still unknown).
void MakeToolboxFolderCurrent();
void OpenLanguageResFile(int flag);
extern int16_t gLanguageResFile;  // -1 until opened
extern int gLanguageFlag;         // -1 until opened
