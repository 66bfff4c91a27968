// Listing a folder's entries that fit a name pattern and an attribute mask.
#include <cstring>
#include <string>

#include "platform/files_posix.h"
#include "platform/folders_posix.h"
#include "toolbox/core/folders.h"

namespace {

// An ordinary character matches one equal to it when bit 5 is ignored (so
// letters match in either case); after a '*', the character that follows
// it is looked for exactly.
bool MatchFrom(const char* p, const char* n) {
  while (*p) {
    if (*p == '*') {
      // A '*' at the end takes whatever is left of the name, even nothing.
      if (p[1] == 0) return true;
      // Each place where the next character occurs is tried in turn: "*.txt" on "a.b.txt" fails at
      // the first '.' and succeeds at the second.
      for (const char* s = n; *s; ++s)
        if (*s == p[1] && MatchFrom(p + 1, s)) return true;
      return false;
    }
    if (*n == 0) return false;
    if (*p != '?' && ((*p ^ *n) & ~0x20) != 0) return false;
    ++p;
    ++n;
  }
  // Name characters left over mean no match: "map" does not fit "maps".
  return *n == 0;
}

bool Matches(const FolderIterator* it) {
  // One attribute outside the mask is enough to drop the entry, so folders appear only when the
  // mask includes kEntryFolder.
  if (it->attributes & ~static_cast<uint32_t>(it->attributeMask)) return false;
  // Names that start with '.' are dropped even when the mask allows hidden entries; this covers
  // "." and ".." too.
  if (it->name[0] == '.') return false;
  // Folders pass whatever the pattern: "src" is listed under "*.txt".
  if (it->attributes & kEntryFolder) return true;
  return MatchFolderPattern(it->pattern, it->name);
}

// Times before 1970 become 0 and times too large for 32 bits become the largest value, instead of
// wrapping.
uint32_t Seconds(int64_t seconds) {
  return seconds < 0 ? 0 : seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

// False for an entry this listing cannot carry (a name longer than the
// name field), which is then passed over.
bool LoadEntry(FolderIterator* it, const char* name) {
  size_t length = std::strlen(name);
  if (length >= sizeof it->name) return false;
  std::memcpy(it->name, name, length + 1);
  if (length < sizeof it->shortName)
    std::memcpy(it->shortName, name, length + 1);
  else
    it->shortName[0] = 0;
  // The folder already ends in '/', which OpenFolderIterator sees to.
  std::string full = std::string(it->folder) + name;
  PlatformFileInfo info;
  // Set afresh for each entry, since the iterator still holds the values of the one before.
  it->attributes = name[0] == '.' ? kEntryHidden : 0;
  if (PlatformFiles()->Stat(full.c_str(), &info) == 0) {
    if (info.readOnly) it->attributes |= kEntryReadOnly;
    if (info.isFolder) it->attributes |= kEntryFolder;
    // The earlier of the changed and modified times stands in for a creation time.
    it->creationTime = Seconds(info.changedSeconds < info.modifiedSeconds ? info.changedSeconds
                                                                           : info.modifiedSeconds);
    it->accessTime = Seconds(info.accessedSeconds);
    it->writeTime = Seconds(info.modifiedSeconds);
    // The size is split into two halves: 5368709120 bytes give a high half of 1 and a low half of
    // 1073741824.
    it->sizeLow = static_cast<uint32_t>(static_cast<uint64_t>(info.size));
    it->sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(info.size) >> 32);
  } else {
    // An entry whose facts cannot be read is still listed, with zero times and size.
    it->creationTime = it->accessTime = it->writeTime = 0;
    it->sizeLow = it->sizeHigh = 0;
  }
  return true;
}

bool NextMatch(FolderIterator* it) {
  while (const char* name = PlatformFolders()->NextName(it->listing))
    if (LoadEntry(it, name) && Matches(it)) return true;
  return false;
}

}  // namespace

bool MatchFolderPattern(const char* pattern, const char* name) {
  // "*.*" means every name here, while MatchFrom would ask for a '.' in it.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return MatchFrom(pattern, name);
}

bool OpenFolderIterator(const char* pathWithPattern, uint16_t attributeMask, FolderIterator* it) {
  // Clearing the iterator first leaves the listing null on an early return, so closing it then
  // does nothing.
  std::memset(it, 0, sizeof *it);
  it->attributeMask = attributeMask;
  const char* slash = std::strrchr(pathWithPattern, '/');
  const char* pattern = slash ? slash + 1 : pathWithPattern;
  if (std::strlen(pattern) >= sizeof it->pattern) return false;
  std::strcpy(it->pattern, pattern);
  std::string folderPart(pathWithPattern, static_cast<size_t>(pattern - pathWithPattern));
  if (folderPart.empty()) folderPart = "./";
  // One byte is held back for the '/' that may be added below.
  if (!ResolveLayerPath(folderPart.c_str(), it->folder, sizeof it->folder - 1)) return false;
  size_t length = std::strlen(it->folder);
  if (it->folder[length - 1] != '/') std::strcat(it->folder, "/");
  it->listing = PlatformFolders()->OpenListing(it->folder);
  if (!it->listing) return false;
  // On success the iterator already holds the first entry, so a caller uses it before asking for
  // the next. When nothing fits, the listing is closed here and the result is the same as for a
  // folder that cannot be opened.
  if (NextMatch(it)) return true;
  CloseFolderIterator(it);
  return false;
}

bool NextFolderEntry(FolderIterator* it) {
  if (!it->listing) return false;
  return NextMatch(it);
}

bool CloseFolderIterator(FolderIterator* it) {
  if (it->listing) PlatformFolders()->CloseListing(it->listing);
  // Cleared so that a second close does nothing and NextFolderEntry returns false.
  it->listing = nullptr;
  return true;
}
