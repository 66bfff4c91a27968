// Interned folder paths: a folder ID is the 1-based index of a folder's
// path in a table that only grows, so an ID stays valid for the process.
#include <array>
#include <cstring>
#include <vector>

#include "toolbox/core/folders.h"

namespace {

std::vector<char> gPathTexts;                      // each path with its zero
std::vector<uint32_t> gPathOffsets;                // by folder index
std::array<std::vector<int32_t>, 256> gBuckets;    // folder indexes

}  // namespace

// Bit 5 is dropped from every byte, so paths differing only in letter case
// share a bucket; the comparison itself is exact on this system.
uint8_t FolderPathHash(const char* path) {
  unsigned h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c; ++c)
    h = ((h << 1) & 0xFF) ^ ((*c ^ (h >> 7)) & 0xDF);
  return static_cast<uint8_t>(h);
}

int32_t FolderIDFromPath(const char* folderPath) {
  std::vector<int32_t>& bucket = gBuckets[FolderPathHash(folderPath)];
  for (int32_t index : bucket)
    if (std::strcmp(&gPathTexts[gPathOffsets[static_cast<size_t>(index)]], folderPath) == 0)
      return index + 1;
  int32_t index = static_cast<int32_t>(gPathOffsets.size());
  gPathOffsets.push_back(static_cast<uint32_t>(gPathTexts.size()));
  bucket.push_back(index);
  gPathTexts.insert(gPathTexts.end(), folderPath, folderPath + std::strlen(folderPath) + 1);
  return index + 1;
}

bool FolderPathFromID(int32_t folderID, char* buffer) {
  buffer[0] = 0;
  EnterFolderTableLock();
  bool found = folderID >= 1 && static_cast<size_t>(folderID) <= gPathOffsets.size();
  if (found) {
    const char* path = &gPathTexts[gPathOffsets[static_cast<size_t>(folderID - 1)]];
    size_t length = std::strlen(path);
    if (length > kMaxFolderPath) length = kMaxFolderPath;
    std::memcpy(buffer, path, length);
    buffer[length] = 0;
  }
  LeaveFolderTableLock();
  return found;
}

int32_t FolderCount() {
  EnterFolderTableLock();
  int32_t count = static_cast<int32_t>(gPathOffsets.size());
  LeaveFolderTableLock();
  return count;
}
