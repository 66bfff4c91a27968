// Changing open resource files: adding and removing resources, writing a
// resource's data, and rewriting a whole file whose map changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/resources/resource_streams.h"

namespace {

constexpr char kMapBanner[] = "[WVEMO,resource map, 99]";
static_assert(sizeof kMapBanner - 1 == 24, "the banner fills the map's first 24 bytes");
// The header block fills the 256 bytes before the data area, and the map counts data offsets from
// here: a record at file position 270 is stored as 14.
constexpr uint32_t kDataStart = 256;
constexpr uint32_t kMaxDataArea = 1u << 24;  // data offsets are 24-bit
constexpr size_t kMaxNameLength = 255;

// Stores just the low 16 bits, which callers rely on: a type count of 0 less 1 is 0xFFFFFFFF and
// comes out as FF FF.
void PutBig16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBig32(uint8_t* p, uint32_t v) {
  PutBig16(p, v >> 16);
  PutBig16(p + 2, v);
}

// Both writers here put the map directly behind the data, so mapOffset equals dataOffset plus
// dataLength.
struct ResFileHeader {
  uint32_t dataOffset;
  uint32_t mapOffset;
  uint32_t dataLength;
  uint32_t mapLength;
};

bool WriteResFileHeader(const ResFileHeader& header, ResourceStream* stream) {
  uint8_t bytes[256] = {0};
  PutBig32(bytes, header.dataOffset);
  PutBig32(bytes + 4, header.mapOffset);
  PutBig32(bytes + 8, header.dataLength);
  PutBig32(bytes + 12, header.mapLength);
  std::memcpy(bytes + 16, "Vemo", 4);
  return WriteAt(0, bytes, sizeof bytes, stream);
}

// Judges the handle by whether HLock accepts it, then puts gMemErr back so that the probe leaves
// no error behind.
bool HandleIsAllocated(Handle h) {
  if (!h) return false;
  OSErr saved = gMemErr;
  bool allocated = HLock(h) == noErr;
  gMemErr = saved;
  return allocated;
}

// Whether the map of the file fits the format's 16-bit offsets.
bool MapFits(OpenResourceFile* file) {
  uint64_t references = 0;
  uint64_t names = 0;
  for (int16_t t = 0; t < file->typeCount; ++t) {
    ResourceEntry* entry = file->types[t].first;
    for (int16_t n = 0; n < file->types[t].count && entry; ++n, entry = entry->next) {
      ++references;
      if (entry->name) {
        // Tests the offset at which this name would start, before its own length is added; the
        // last name may run past the limit.
        if (names > 0xFFFE) return false;  // 0xFFFF means no name
        names += 1 + std::strlen(entry->name);
      }
    }
  }
  // The sum is the name list's offset. With one type, 5458 references give 30 + 8 + 65496 = 65534
  // and fit; 5459 give 65546 and do not.
  return 30 + 8 * uint64_t(file->typeCount) + 12 * references <= 0xFFFF;
}

// Setting the position once lets each ReadAt and WriteAt called with -1 go on where the last one
// stopped. The target stream must already stand at the place to fill.
bool CopyBytes(ResourceStream* from, int64_t at, uint32_t count, ResourceStream* to) {
  char chunk[65536];
  from->position = at;
  while (count) {
    uint32_t n = count < sizeof chunk ? count : sizeof chunk;
    if (!ReadAt(-1, chunk, n, from) || !WriteAt(-1, chunk, n, to)) return false;
    count -= n;
  }
  return true;
}

// Writes the data area of the rewritten file: one record per entry, in the
// order of the entry list, from position 256.
bool WriteDataArea(OpenResourceFile* file, ResourceStream* temporary) {
  int64_t oldLength = GetFileLength(file->stream);
  int64_t position = kDataStart;
  temporary->position = position;
  for (ResourceEntry* entry = file->entries; entry; entry = entry->next) {
    // Kept apart from dataOffset, which must stay valid for reading the old file until the rename
    // has succeeded.
    entry->newOffset = static_cast<int32_t>(position);
    uint8_t lengthWord[4];
    uint32_t length;
    if (entry->attributes & kResChanged) {
      Handle h = entry->data;
      // A resource whose handle is no longer allocated becomes an empty record instead of failing
      // the whole rewrite.
      length = HandleIsAllocated(h) ? static_cast<uint32_t>(GetHandleSize(h)) : 0;
      PutBig32(lengthWord, length);
      if (!WriteAt(-1, lengthWord, 4, temporary)) return false;
      if (length && !WriteAt(-1, *h, length, temporary)) return false;
    } else {
      if (entry->dataOffset < 0 || !ReadAt(entry->dataOffset, lengthWord, 4, file->stream)) {
        return false;
      }
      length = uint32_t{lengthWord[0]} << 24 | uint32_t{lengthWord[1]} << 16 |
               uint32_t{lengthWord[2]} << 8 | lengthWord[3];
      // The length comes from the file, so the record must be seen to end inside it before it is
      // copied. The 64-bit sum keeps a huge length from wrapping.
      if (uint64_t{length} + 4 + entry->dataOffset > static_cast<uint64_t>(oldLength)) return false;
      if (!CopyBytes(file->stream, entry->dataOffset, length + 4, temporary)) return false;
    }
    position += 4 + int64_t{length};
    // Keeps the data area below 16 MB, so that record offsets fit the map's three bytes. A first
    // record with 10 bytes of data moves the position from 256 to 270.
    if (position - kDataStart >= kMaxDataArea) return false;
    if (temporary->position != position) AlertPrintf("UpdateResFile : Unsync !");
  }
  return true;
}

// Builds a complete new file beside the old one, copying unchanged data from it, and swaps it in
// with a rename. Until that succeeds the entries keep their old offsets and kResChanged marks, so
// after a failure the old file is still in place and a later call can start over.
bool RewriteResourceFile(OpenResourceFile* file) {
  if (!MapFits(file) || !ReopenResourceStream(file, false)) return false;
  char path[kResPathSize * 2];
  std::snprintf(path, sizeof path, "%s%s", file->folderPath, file->fileName);
  // The temporary file takes the place of the file as it is spelt on disk.
  if (!ResolveResourcePath(path, path, sizeof path)) return false;
  char temporaryPath[kResPathSize + 32];
  ResourceStream* temporary = CreateTemporaryStream(file->folderPath, temporaryPath);
  if (!temporary) return false;

  uint8_t zeros[kDataStart] = {0};
  // The zeros hold the header's place, because the map's offset and length are known only once
  // data and map have been laid out.
  bool ok = WriteAt(0, zeros, sizeof zeros, temporary) && WriteDataArea(file, temporary);
  ResFileHeader header = {kDataStart, 0, 0, 0};
  if (ok) {
    header.mapOffset = static_cast<uint32_t>(temporary->position);
    header.dataLength = header.mapOffset - kDataStart;
    // WriteDataArea must have run first, since the map is built from each entry's newOffset.
    Handle map = BuildResourceMap(file);
    ok = map != nullptr;
    if (ok) {
      header.mapLength = static_cast<uint32_t>(GetHandleSize(map));
      ok = WriteAt(header.mapOffset, *map, header.mapLength, temporary) &&
           WriteResFileHeader(header, temporary);
      DisposeHandleGuarded(map);
    }
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat info;
  if (ok && fstat(file->stream->fd, &info) == 0) fchmod(temporary->fd, info.st_mode & 07777);
  // The content is flushed before the rename, so that the file's name does not come to stand for
  // data that has not reached the disk.
  ok = ok && fsync(temporary->fd) == 0;
  CloseResourceStream(file);
  CloseStream(temporary);
  if (ok) ok = std::rename(temporaryPath, path) == 0;
  if (!ok) {
    unlink(temporaryPath);
    return false;
  }
  for (ResourceEntry* entry = file->entries; entry; entry = entry->next) {
    entry->dataOffset = entry->newOffset;
    entry->attributes &= static_cast<uint8_t>(~kResChanged);
  }
  file->dataOffset = header.dataOffset;
  file->mapOffset = header.mapOffset;
  file->dataLength = header.dataLength;
  file->mapLength = header.mapLength;
  return true;
}

}  // namespace

// The entry keeps the caller's handle itself, not a copy, and joins the current resource file.
// Nothing is written to disk here; mapChanged leaves that to UpdateResFile. A handle that already
// belongs to a resource is refused.
void AddResource(Handle h, ResType type, int16_t id, const char* name) {
  if (!h || GetResourceEntry(h)) {
    gResError = addResFailed;
    return;
  }
  OpenResourceFile* file = FindOpenResourceFile(gCurResFile);
  if (!file) return;
  auto* entry = new (std::nothrow) ResourceEntry{};
  if (!entry) {
    gResError = addResFailed;
    return;
  }
  entry->type = type;
  entry->id = id;
  entry->owner = gCurResFile;
  entry->data = h;
  // No data in the file yet. The kResChanged mark set at the end makes WriteDataArea take the
  // bytes from the handle and not from this offset.
  entry->dataOffset = -1;
  if (name && *name) {
    size_t length = std::strlen(name);
    if (length > kMaxNameLength) length = kMaxNameLength;  // one length byte in the file
    entry->name = new (std::nothrow) char[length + 1];
    if (!entry->name) {
      delete entry;
      gResError = addResFailed;
      return;
    }
    std::memcpy(entry->name, name, length);
    entry->name[length] = 0;
  }

  ResourceTypeItem* item = FindResourceType(file, type);
  if (item && item->count < 0x7FFF) {
    // Entries of one type stand together in the file's list, because the map is built by walking
    // count steps from item->first. The new entry goes in front of its type: adding B2 to A1, A2,
    // B1 gives A1, A2, B2, B1.
    ResourceEntry** link = &file->entries;
    while (*link && *link != item->first) link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    item->first = entry;
    ++item->count;
  } else if (!item && file->typeCount < 0x7FFF) {
    // The array is replaced by one that is a single item longer, so a ResourceTypeItem pointer
    // obtained earlier is stale afterwards.
    auto* types = new (std::nothrow) ResourceTypeItem[file->typeCount + 1];
    if (!types) {
      delete[] entry->name;
      delete entry;
      gResError = addResFailed;
      return;
    }
    if (file->typeCount) std::memcpy(types, file->types, sizeof *types * file->typeCount);
    types[file->typeCount] = {type, 1, entry};
    delete[] file->types;
    file->types = types;
    ++file->typeCount;
    entry->next = file->entries;
    file->entries = entry;
  } else {
    delete[] entry->name;
    delete entry;
    gResError = addResFailed;
    return;
  }
  entry->attributes |= kResChanged;
  file->mapChanged = 1;
}

// Unlinks the entry and frees it with its name, but does not release the handle. The data stays in
// the file until the next rewrite leaves it out.
void RemoveResource(Handle h) {
  gResError = resNotFound;
  ResourceEntry* entry = GetResourceEntry(h);
  if (!entry) return;
  OpenResourceFile* file = FindOpenResourceFile(entry->owner);
  if (!file) {
    gResError = noErr;
    return;
  }
  for (ResourceEntry** link = &file->entries; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  ResourceTypeItem* item = FindResourceType(file, entry->type);
  if (item) {
    if (--item->count == 0) {
      int16_t index = static_cast<int16_t>(item - file->types);
      // Closes the gap in the array: with 5 types and index 3, one item moves down.
      std::memmove(item, item + 1, sizeof *item * (file->typeCount - index - 1));
      --file->typeCount;
    } else if (item->first == entry) {
      // The count is still above zero and a type's entries are adjacent, so the next entry has the
      // same type.
      item->first = entry->next;
    }
  }
  delete[] entry->name;
  delete entry;
  file->mapChanged = 1;
  gResError = noErr;
}

// Writes one record and notes its place in the entry, leaving the map in the file as it is. On
// failure the entry stays marked as changed and keeps its old offset.
void WriteResource(Handle h) {
  ResourceEntry* entry = GetResourceEntry(h);
  if (!entry || !(entry->attributes & kResChanged)) {
    gResError = resNotFound;
    return;
  }
  gResError = noErr;
  OpenResourceFile* file = FindOpenResourceFile(entry->owner);
  if (!file) {
    gResError = resFNotFound;
    return;
  }
  CloseResourceStream(file);
  if (!ReopenResourceStream(file, true)) {
    ReopenResourceStream(file, false);
    gResError = resFNotFound;
    return;
  }
  Size size = GetHandleSize(h);
  int64_t end = GetFileLength(file->stream);
  int64_t position = end;
  uint8_t lengthWord[4];
  // Data that an earlier call wrote after the map may be written over.
  if (entry->dataOffset >= 0 &&
      static_cast<uint64_t>(entry->dataOffset) >= uint64_t{file->mapOffset} + file->mapLength &&
      ReadAt(entry->dataOffset, lengthWord, 4, file->stream)) {
    int64_t oldLength =
        int64_t{lengthWord[0]} << 24 | lengthWord[1] << 16 | lengthWord[2] << 8 | lengthWord[3];
    // Say the map ends at 1000 and a 20-byte resource was written there, taking 24 bytes. If the
    // file ends at 1024, 30 new bytes may go to 1000, as nothing follows. If it ends at 1040, they
    // would run into the next record and are appended at 1040.
    if (size < oldLength || entry->dataOffset + 4 + oldLength == end) position = entry->dataOffset;
  }
  PutBig32(lengthWord, static_cast<uint32_t>(size));
  // The entry holds its offset in 32 signed bits, which limits where a record may start.
  if (position > 0x7FFFFFFF || !WriteAt(position, lengthWord, 4, file->stream) ||
      (size > 0 && !WriteAt(-1, *h, static_cast<size_t>(size), file->stream))) {
    gResError = resFNotFound;
  } else {
    entry->dataOffset = static_cast<int32_t>(position);
    entry->attributes &= static_cast<uint8_t>(~kResChanged);
  }
  CloseResourceStream(file);
  if (!file->closeAfterUse) ReopenResourceStream(file, false);
}

// Lays out a 30-byte head, 8 bytes per type, 12 bytes per reference, then the names. With two
// types of 3 and 1 resources the names start at 30 + 16 + 48 = 94. The caller owns the returned
// handle; null means memory ran out.
Handle BuildResourceMap(OpenResourceFile* file) {
  uint32_t typeCount = static_cast<uint32_t>(file->typeCount);
  uint32_t references = 0;
  for (uint32_t t = 0; t < typeCount; ++t)
    references += static_cast<uint16_t>(file->types[t].count);
  uint32_t nameListOffset = 30 + 8 * typeCount + 12 * references;

  Handle map = NewHandleGuarded(static_cast<Size>(nameListOffset));
  Handle names = NewHandleGuarded(0);
  if (!map || !names) {
    DisposeHandleGuarded(map);
    DisposeHandleGuarded(names);
    return nullptr;
  }
  // This raw pointer is used throughout the loops, so the map must not be resized before the names
  // are joined to it at the end.
  auto* out = reinterpret_cast<uint8_t*>(*map);
  std::memcpy(out, kMapBanner, 24);
  PutBig16(out + 24, 28);
  PutBig16(out + 26, nameListOffset);
  PutBig16(out + 28, typeCount - 1);  // 0xFFFF with no type
  // Reference list offsets count from byte 28 of the map. With two types the first list is at 18,
  // which is byte 46, right behind the type entries.
  uint32_t listOffset = 2 + 8 * typeCount;
  uint8_t* reference = out + 30 + 8 * typeCount;
  for (uint32_t t = 0; t < typeCount; ++t) {
    const ResourceTypeItem& item = file->types[t];
    uint8_t* typeEntry = out + 30 + 8 * t;
    PutBig32(typeEntry, item.type);
    PutBig16(typeEntry + 4, static_cast<uint32_t>(item.count - 1));
    PutBig16(typeEntry + 6, listOffset);
    listOffset += 12 * static_cast<uint32_t>(item.count);
    ResourceEntry* entry = item.first;
    for (int16_t n = 0; n < item.count && entry; ++n, entry = entry->next, reference += 12) {
      PutBig16(reference, static_cast<uint16_t>(entry->id));
      if (entry->name) {
        // The size before appending is the offset of this name: after a first name of four letters
        // and its length byte, the second starts at 5.
        PutBig16(reference + 2, static_cast<uint32_t>(GetHandleSize(names)));
        size_t length = std::strlen(entry->name);
        if (length > kMaxNameLength) length = kMaxNameLength;
        uint8_t lengthByte = static_cast<uint8_t>(length);
        PtrAndHandGuarded(&lengthByte, names, 1);
        PtrAndHandGuarded(entry->name, names, static_cast<Size>(length));
      } else {
        PutBig16(reference + 2, 0xFFFF);
      }
      reference[4] = 0;  // no attribute reaches the file
      uint32_t offset = static_cast<uint32_t>(entry->newOffset) - kDataStart;
      reference[5] = static_cast<uint8_t>(offset >> 16);
      reference[6] = static_cast<uint8_t>(offset >> 8);
      reference[7] = static_cast<uint8_t>(offset);
      PutBig32(reference + 8, 0);
    }
  }
  OSErr err = HandAndHandGuarded(names, map);
  DisposeHandleGuarded(names);
  if (err != noErr) {
    DisposeHandleGuarded(map);
    return nullptr;
  }
  return map;
}

// Makes a valid file without resources: the 256-byte header block, then a 30-byte map at the place
// where data would start. On success the file stays on disk and the caller has its path.
bool CreateTemporaryResFile(const char* folder, char* pathOut) {
  ResourceStream* stream = CreateTemporaryStream(folder, pathOut);
  if (!stream) return false;
  OpenResourceFile empty{};
  Handle map = BuildResourceMap(&empty);
  const ResFileHeader header = {kDataStart, kDataStart, 0, map ? static_cast<uint32_t>(GetHandleSize(map)) : 0};
  const bool ok = map && WriteResFileHeader(header, stream) &&
                  WriteAt(kDataStart, *map, header.mapLength, stream);
  DisposeHandleGuarded(map);
  CloseStream(stream);
  if (!ok) unlink(pathOut);
  return ok;
}

void UpdateResFile(int16_t refNum) {
  OpenResourceFile* file = FindOpenResourceFile(refNum);
  if (!file) {
    gResError = resFNotFound;
    return;
  }
  // Entries marked kResChanged do not cause a rewrite by themselves; mapChanged must be set as
  // well.
  if (!file->mapChanged) return;
  file->mapChanged = 0;
  if (!RewriteResourceFile(file)) {
    gResError = resNotFound;
    file->mapChanged = 1;  // still unsaved: a later update or the close tries again
  }
  if (file->closeAfterUse) CloseResourceStream(file);
}
