// The current folder through the two parameter-block calls, the calls built
// on them, the save slot and the folder stack.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "toolbox/core/files/layer_paths.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

// Finds and changes the layer's current folder, by folder ID, by path or by both. PBHGetVol turns
// the current path into an ID through the folder table, and PBHSetVol builds a path from an ID, a
// name or both, resolves it and makes it current; the other calls that set or report the folder go
// through these two. PreservePath and RestorePath share a single slot, while PushPath and PopPath
// nest, and both remember a folder by its ID. GetFolderPath and DirCreate change the folder only
// for a moment and put the remembered one back before they return.
struct FolderStackEntry {
  int32_t folderID;
  int16_t volume;
};

// A folderID of 0 marks the slot as empty, which is how PreservePath and RestorePath notice a call
// without its partner.
struct SaveSlot {
  int32_t folderID;
  int16_t volume;
};

SaveSlot gSaveSlot = {0, 0};
std::vector<FolderStackEntry> gFolderStack;

int32_t CurrentFolderID() {
  FolderParamBlock block = {0, 0, nullptr};
  PBHGetVol(&block);
  return block.folderID;
}

}  // namespace

OSErr PBHGetVol(FolderParamBlock* block) {
  // One byte more than a path and its terminator need, so the '/' added below fits even after the
  // longest path.
  char current[kMaxLayerPath + 2];
  GetCurrentDirectoryUtf8(current, kMaxLayerPath + 1);
  size_t length = std::strlen(current);
  // The path is looked up with a '/' at its end, so "/a" and "/a/" lead to one ID; an empty path
  // becomes "/".
  if (length == 0 || current[length - 1] != '/') {
    current[length++] = '/';
    current[length] = 0;
  }
  EnterFolderTableLock();
  int32_t id = FolderIDFromPath(current);
  LeaveFolderTableLock();
  block->folderID = id;
  block->volume = static_cast<int16_t>(id);
  if (block->name) {
    // Only the copy for the caller is cut; the ID above belongs to the full path. The name buffer
    // needs kMaxFolderPath + 1 bytes.
    if (length > kMaxFolderPath) length = kMaxFolderPath;
    std::memcpy(block->name, current, length);
    block->name[length] = 0;
  }
  return noErr;
}

OSErr PBHSetVol(FolderParamBlock* block) {
  std::string target;
  char folder[kFolderPathSize];
  if (block->name && block->name[0]) {
    // With the ID of "/a", the name "b" gives "/a/b", while "/b" stands alone and the ID is not
    // looked at. The block's volume plays no part when there is a name.
    if (block->folderID <= 0 || block->name[0] == '/') {
      target = block->name;
    } else {
      if (!FolderPathFromID(block->folderID, folder)) return dirNFErr;
      target = folder;
      if (target.size() > kMaxFolderPath) return 1;
      if (target.back() != '/') target += '/';
      target += block->name;
      if (target.size() > kMaxFolderPath) return 1;
    }
  } else {
    // Without a name, the volume serves as the folder's ID when folderID is 0.
    int32_t id = block->folderID ? block->folderID : block->volume;
    if (!FolderPathFromID(id, folder)) return dirNFErr;
    target = folder;
  }
  // The folder as it will be interned must fit a folder path buffer.
  char resolved[kMaxLayerPath + 1];
  if (!ResolveLayerPath(target.c_str(), resolved, sizeof resolved)) return 1;
  size_t length = std::strlen(resolved);
  // The root keeps its only '/'; other folders lose a trailing one. The + 1 in the next check
  // counts the '/' that PBHGetVol puts back.
  if (length > 1 && resolved[length - 1] == '/') resolved[--length] = 0;
  if (length + 1 > kMaxFolderPath) return 1;
  return SetResolvedCurrentFolder(resolved) == 0 ? noErr : -1;
}

bool GetCurrentFolder(int16_t* volume, char* path, int32_t* folderID) {
  FolderParamBlock block = {0, 0, path};
  PBHGetVol(&block);
  // The volume is the layer's fixed one, not the number PBHGetVol left in the block.
  if (volume) *volume = kLayerVolume;
  if (folderID) *folderID = block.folderID;
  return true;
}

OSErr SetCurrentFolderID(int32_t folderID) {
  // ID 0 means "stay here" and counts as success, so callers can pass an unset ID.
  if (folderID == 0) return noErr;
  FolderParamBlock block = {folderID, 0, nullptr};
  return PBHSetVol(&block);
}

OSErr SetCurrentFolderPath(int32_t folderID, const char* path) {
  if (std::strlen(path) > 778) return memFullErr;
  FolderParamBlock block = {folderID, 0, const_cast<char*>(path)};
  OSErr result = PBHSetVol(&block);
  if (result == noErr) CurrentFolderID();
  return result;
}

OSErr SetCurrentFolderName(int16_t volume, int32_t folderID, const char* name) {
  if (!name || !name[0]) return SetCurrentFolderID(folderID);
  // The caller's name is constant and may have no room for the '/', so it is added to a copy that
  // lives until PBHSetVol returns.
  std::string copy = name;
  if (copy.back() != '/') copy += '/';
  FolderParamBlock block = {folderID, volume, &copy[0]};
  return PBHSetVol(&block);
}

OSErr SetCurrentFolderByName(const char* path, int16_t volume) {
  FolderParamBlock block = {0, volume, const_cast<char*>(path)};
  return PBHSetVol(&block);
}

void GetCurrentFolderPathAndID(char* path, int32_t* folderID) {
  GetCurrentFolder(nullptr, path, folderID);
}

char* GetFolderPath(int32_t folderID, char* buffer) {
  std::string remembered = TakeLayerCurrentFolder();
  if (folderID != 0) SetCurrentFolderID(folderID);
  GetCurrentFolder(nullptr, buffer, nullptr);
  PutBackLayerCurrentFolder(remembered);
  return buffer;
}

void PreservePath() {
  // A slot still in use is reported and then overwritten, so the folder it held can no longer be
  // restored.
  if (gSaveSlot.folderID != 0) ReportErrorAlert("PreservePath : Error");
  gSaveSlot.folderID = CurrentFolderID();
  gSaveSlot.volume = kLayerVolume;
}

void RestorePath() {
  if (gSaveSlot.folderID == 0) {
    ReportErrorAlert("RestorePath : Error");
    return;
  }
  SetCurrentFolderID(gSaveSlot.folderID);
  // Emptying the slot lets the next PreservePath run without an alert.
  gSaveSlot.folderID = 0;
}

void PushPath() {
  FolderStackEntry entry = {CurrentFolderID(), kLayerVolume};
  try {
    gFolderStack.push_back(entry);
  } catch (const std::bad_alloc&) {
    gMemErr = memFullErr;  // the entry is lost
  }
}

void PopPath() {
  if (gFolderStack.empty()) {
    ReportErrorAlert("PopPath : Empty stack");
    return;
  }
  if (gFolderStack.back().folderID != 0) SetCurrentFolderID(gFolderStack.back().folderID);
  // The entry goes even when its folder could not be entered, which keeps pushes and pops paired.
  gFolderStack.pop_back();
}

size_t FolderStackDepth() { return gFolderStack.size(); }

OSErr DirCreate(int32_t folderID, const char* name) {
  char folder[kFolderPathSize + 1];
  if (!FolderPathFromID(folderID, folder)) return dirNFErr;
  std::string remembered = TakeLayerCurrentFolder();
  size_t length = std::strlen(folder);
  if (length == 0 || folder[length - 1] != '/') std::strcat(folder, "/");
  // A relative name counts from the current folder, so the parent is entered before the new folder
  // is made.
  bool made = SetCurrentDirectoryUtf8(folder) == 0 && CreateFolderPath(name);
  PutBackLayerCurrentFolder(remembered);
  return made ? static_cast<OSErr>(noErr) : static_cast<OSErr>(dirNFErr);
}

void SplitPath(const char* path, char* folderPart, char* fileName) {
  size_t length = std::strlen(path);
  size_t i = length ? length - 1 : 0;
  // A path of one character gives two empty parts, even when it is a file name; DeleteFileByPath
  // then falls back on the whole path.
  if (length <= 1) {
    if (folderPart) folderPart[0] = 0;
    if (fileName) fileName[0] = 0;
    return;
  }
  while (i > 0 && path[i - 1] != '/' && path[i - 1] != kPathSeparator) --i;
  // "x/b.txt" splits into "x/" and "b.txt", and "x/a/" into "x/" and "a/". The name is copied
  // first, so folderPart may be the path's own buffer: ending the folder there overwrites the
  // name's first byte.
  if (fileName) std::memmove(fileName, path + i, length - i + 1);
  if (folderPart) {
    std::memmove(folderPart, path, i);
    folderPart[i] = 0;
  }
}

void StripColons(char* text) {
  char* out = text;
  for (char* in = text; *in; ++in)
    if (*in != ':') *out++ = *in;
  *out = 0;
}

int GetCurrentDriveIndex() {
  char current[kFolderPathSize];
  GetCurrentDirectoryUtf8(current, sizeof current);
  // Clearing bit 5 makes the letter a capital, so "c:" and "C:" both give 2.
  if (current[0] && current[1] == ':') return (current[0] & ~0x20) - 'A';
  return -1;  // paths here have no drive letters
}
