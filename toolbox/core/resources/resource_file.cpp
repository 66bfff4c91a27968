// Reading resource files: the header and the map, the chain of open files,
// and loading resource data into handles on demand.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/resources/resource_streams.h"

// Newest file first: OpenResFile puts each record at the front, and GetResource walks from the
// current file towards the older ones, so the order of this chain decides which of two resources
// with the same type and ID is found.
OpenResourceFile* gOpenResourceFiles = nullptr;
// Reference number of the file where lookups start. It is -1 until a file has been opened, and
// FindOpenResourceFile then finds no record, so lookups come back empty.
int16_t gCurResFile = -1;
OSErr gResError = noErr;
// When zero, LoadResource makes an empty handle instead of reading the file; the empty handle is
// replaced when the resource is looked up again with loading on.
uint8_t gResLoad = 1;

namespace {

constexpr uint32_t kPlainMapTag = FourCharCode("Vemo");
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMapMinimum = 30;  // banner, the two list offsets, the type count
constexpr uint32_t kTypeEntrySize = 8;
constexpr uint32_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;
// Most resources are small: one read of this many bytes brings the length
// word and, most often, the whole data with it.
constexpr size_t kFirstReadSize = 8192;

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Big24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | Big24(p + 1); }

// Maps not tagged "Vemo" are stored scrambled: each byte is combined with
// the high byte of a linear congruential sequence.
void UnscrambleResourceMap(uint8_t* map, uint32_t length) {
  // The state is stepped before its first use and wraps at 32 bits, so the result depends on the
  // start value, on both constants and on going through the map from byte 0. As the bytes are
  // combined by exclusive or, a second pass would scramble the map again.
  uint32_t state = 0x56454D4Fu;
  for (uint32_t i = 0; i < length; ++i) {
    state = state * 1664525u + 1013904223u;
    map[i] ^= static_cast<uint8_t>(state >> 24);
  }
}

// The layout of a parsed map, every offset checked against the map and the
// file before anything is built from it.
struct MapLayout {
  // Sixteen bits hold both offsets without loss, since CheckResourceMap takes them from 16-bit
  // fields of the map.
  uint16_t typeListOffset;
  uint16_t nameListOffset;
  uint32_t typeCount;
};

// Proves all that BuildEntries later reads without checks of its own. Sums are made in 64 bits so
// that large offsets cannot wrap, and layout is filled in only when the whole map has passed.
bool CheckResourceMap(const uint8_t* map, uint32_t mapLength, uint64_t dataOffset,
                      uint64_t fileLength, MapLayout* layout) {
  if (mapLength < kMapMinimum) return false;
  uint32_t typeList = Big16(map + 24);
  uint32_t nameList = Big16(map + 26);
  if (uint64_t{typeList} + 2 > mapLength) return false;
  // The map stores the number of types less one. An empty map holds 0xFFFF, which the mask turns
  // into 0; a stored 2 means three types.
  uint32_t typeCount = (Big16(map + typeList) + 1u) & 0xFFFF;
  // The file record keeps this count in an int16_t.
  if (typeCount > 0x7FFF) return false;
  // With the type list at 28 and two types, the table ends at 28 + 2 + 8 * 2 = 46, which must not
  // pass the end of the map.
  if (uint64_t{typeList} + 2 + uint64_t{kTypeEntrySize} * typeCount > mapLength) return false;
  uint64_t references = 0;
  for (uint32_t t = 0; t < typeCount; ++t) {
    const uint8_t* typeEntry = map + typeList + 2 + kTypeEntrySize * t;
    // Also stored less one, but without the mask: 0xFFFF gives 65536 and is refused below, so a
    // type has at least one reference.
    uint32_t count = Big16(typeEntry + 4) + 1u;
    // Reference lists are placed relative to the type list, not to the start of the map.
    uint64_t list = uint64_t{typeList} + Big16(typeEntry + 6);
    if (count > 0x7FFF) return false;
    if (list + uint64_t{kReferenceSize} * count > mapLength) return false;
    // Reference lists may not overlap into more entries than the map holds.
    references += count;
    // Several types could point at the same list, each fitting on its own. Bounding the sum keeps
    // a small map from asking for a huge number of entries.
    if (references * kReferenceSize > mapLength) return false;
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* reference = map + list + kReferenceSize * r;
      uint16_t nameOffset = Big16(reference + 2);
      if (nameOffset != kNoName) {
        uint64_t name = uint64_t{nameList} + nameOffset;
        // The length byte itself must lie in the map before it is read; then the text that follows
        // it must fit as well.
        if (name + 1 > mapLength || name + 1 + map[name] > mapLength) return false;
      }
      // Byte 4 of a reference holds the attributes, and the three bytes after it the offset of the
      // data from the start of the data area.
      uint64_t data = dataOffset + Big24(reference + 5);
      // The entry keeps this offset in an int32_t, hence the upper limit. Here just the four-byte
      // length word must lie in the file; ReadDataStart checks the data behind it when it is
      // wanted.
      if (data > 0x7FFFFFFF || data + 4 > fileLength) return false;
    }
  }
  layout->typeListOffset = static_cast<uint16_t>(typeList);
  layout->nameListOffset = static_cast<uint16_t>(nameList);
  layout->typeCount = typeCount;
  return true;
}

// Turns a length byte and text into a zero-terminated copy that the caller owns and frees with
// delete[]. An empty name gives an empty string, so nullptr means that memory ran out.
char* CopyName(const uint8_t* lengthAndText, bool dropFirst) {
  size_t length = lengthAndText[0];
  const uint8_t* text = lengthAndText + 1;
  if (dropFirst && length > 0) {  // driver names carry a leading marker
    ++text;
    --length;
  }
  char* name = new (std::nothrow) char[length + 1];
  if (!name) return nullptr;
  std::memcpy(name, text, length);
  name[length] = 0;
  return name;
}

// Frees entries and names but not the data handles; ReleaseFileResources disposes those before it
// calls this.
void FreeEntries(ResourceEntry* entry) {
  while (entry) {
    ResourceEntry* next = entry->next;
    delete[] entry->name;
    delete entry;
    entry = next;
  }
}

// Builds the type table and the entries of a checked map. Each reference goes
// to the front of the entry list and becomes its type's first entry.
bool BuildEntries(OpenResourceFile* file, const uint8_t* map, const MapLayout& layout) {
  if (layout.typeCount) {
    file->types = new (std::nothrow) ResourceTypeItem[layout.typeCount]();
    if (!file->types) return false;
  }
  // The caller must have set refNum and dataOffset by now, because the entries below copy or add
  // them.
  file->typeCount = static_cast<int16_t>(layout.typeCount);
  for (uint32_t t = 0; t < layout.typeCount; ++t) {
    const uint8_t* typeEntry = map + layout.typeListOffset + 2 + kTypeEntrySize * t;
    ResourceTypeItem* item = &file->types[t];
    item->type = Big32(typeEntry);
    uint32_t count = Big16(typeEntry + 4) + 1u;
    item->count = static_cast<int16_t>(count);
    const uint8_t* list = map + layout.typeListOffset + Big16(typeEntry + 6);
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* reference = list + kReferenceSize * r;
      auto* entry = new (std::nothrow) ResourceEntry{};
      // Whatever was built so far stays attached to the file, and the caller frees it through
      // FreeFileRecord.
      if (!entry) return false;
      entry->type = item->type;
      entry->id = static_cast<int16_t>(Big16(reference));
      entry->attributes = reference[4];
      entry->owner = file->refNum;
      entry->dataOffset = static_cast<int32_t>(file->dataOffset + Big24(reference + 5));
      entry->newOffset = 0;
      // The entries of one type stay side by side, in reverse map order: references A, B, C give
      // C, B, A and then the entries of the type before. The first count entries from item->first
      // are therefore exactly this type's, which LoadResourceEntry and GetIndResourceInFile rely
      // on.
      entry->next = file->entries;
      file->entries = entry;
      item->first = entry;
      uint16_t nameOffset = Big16(reference + 2);
      if (nameOffset != kNoName) {
        entry->name =
            CopyName(map + layout.nameListOffset + nameOffset, item->type == FourCharCode("DRVR"));
        // The entry is already linked in, so a failure here does not lose it.
        if (!entry->name) return false;
      }
    }
  }
  return true;
}

// Does not take the record out of the chain and does not dispose loaded data; a caller with either
// must deal with it first.
void FreeFileRecord(OpenResourceFile* file) {
  FreeEntries(file->entries);
  delete[] file->types;
  CloseResourceStream(file);
  delete file;
}

// Uses HLock as a probe for a handle that its holder may have disposed. gMemErr is put back so
// that the probe's own error does not show.
bool HandleIsAllocated(Handle h) {
  OSErr saved = gMemErr;
  bool allocated = HLock(h) == noErr;
  gMemErr = saved;
  return allocated;
}

}  // namespace

OpenResourceFile* FindOpenResourceFile(int16_t refNum) {
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next) {
    if (file->refNum == refNum) return file;
  }
  return nullptr;
}

// The result points into the file's own type table and lives no longer than that table.
ResourceTypeItem* FindResourceType(OpenResourceFile* file, ResType type) {
  for (int16_t i = 0; i < file->typeCount; ++i) {
    if (file->types[i].type == type) return &file->types[i];
  }
  return nullptr;
}

// Returns the reference number, or a negative value on failure: -4 for a map that cannot be read
// or does not hold together, -1 otherwise. Of these failures just the ones for a name too long or
// a file not found set gResError, so callers should test the result.
int16_t OpenResFile(const char* name) {
  gResError = noErr;
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next) {
    // Compared with the name as it was first asked for, ignoring case. A file that is already open
    // keeps its place in the chain and does not become the current one.
    if (strcasecmp(file->requestedName, name) == 0) return file->refNum;
  }
  if (std::strlen(name) >= kResPathSize) {
    gResError = resFNotFound;
    return -1;
  }

  char folderPath[kResPathSize] = {0};
  char fileName[kResPathSize] = {0};
  // Level -1 tries the current folder, the program folder and the toolbox folder in turn, and
  // reports the folder that was used.
  ResourceStream* stream = OpenAppResourceFile(name, "rb", -1, folderPath, fileName);
  if (!stream) {
    gResError = resFNotFound;
    return -1;
  }
  // A name with folders in it: the record keeps the folder and the bare name,
  // so that reopening and rewriting find the same file.
  if (const char* slash = std::strrchr(fileName, '/')) {
    char folder[kResPathSize * 2];
    // In the folder "/app/", the name "lang/x.rsr" gives "/app/lang/" here and leaves "x.rsr" as
    // the bare name. A name starting with '/' already carries its whole folder. The buffer has
    // room for both parts, so nothing is cut before the length is tested.
    std::snprintf(folder, sizeof folder, "%s%.*s", fileName[0] == '/' ? "" : folderPath,
                  static_cast<int>(slash + 1 - fileName), fileName);
    if (std::strlen(folder) >= kResPathSize) {
      CloseStream(stream);
      gResError = resFNotFound;
      return -1;
    }
    std::strcpy(folderPath, folder);
    // Source and target overlap in the same buffer, hence memmove; it must follow the snprintf
    // above, which still needs the folder part of fileName.
    std::memmove(fileName, slash + 1, std::strlen(slash + 1) + 1);
  }
  uint8_t header[kHeaderSize + 4];
  if (!ReadAt(0, header, sizeof header, stream)) {
    CloseStream(stream);
    AlertPrintf("Error #1: RSRC file Header read error");
    return -1;
  }
  // The four bytes right after the header tell whether the map is stored plain.
  uint32_t tag = Big32(header + kHeaderSize);

  auto* file = new (std::nothrow) OpenResourceFile{};
  if (!file) {
    CloseStream(stream);
    return -1;
  }
  file->stream = stream;
  std::strcpy(file->folderPath, folderPath);
  std::strcpy(file->fileName, fileName);
  std::strcpy(file->requestedName, name);
  if (!ReadAt(0, header, kHeaderSize, stream)) {
    AlertPrintf("Error #2: RSRC file Header read error");
    FreeFileRecord(file);
    return -1;
  }
  file->dataOffset = Big32(header);
  file->mapOffset = Big32(header + 4);
  file->dataLength = Big32(header + 8);
  file->mapLength = Big32(header + 12);

  int64_t fileLength = GetFileLength(stream);
  // Added in 64 bits, as two large 32-bit fields could otherwise wrap to a small sum and pass the
  // test.
  uint64_t mapEnd = uint64_t{file->mapOffset} + file->mapLength;
  if (fileLength < 0 || mapEnd > static_cast<uint64_t>(fileLength) ||
      file->mapLength < kMapMinimum || file->dataOffset > static_cast<uint64_t>(fileLength)) {
    AlertPrintf("Resource map read error on file : %s", name);
    FreeFileRecord(file);
    return -4;
  }
  // The map is needed just until the entries are built. Its size has been checked against the
  // file, so a damaged header cannot ask for more memory than the file is long.
  auto* map = new (std::nothrow) uint8_t[file->mapLength];
  if (!map) {
    FreeFileRecord(file);
    return -1;
  }
  MapLayout layout;
  bool mapRead = ReadAt(file->mapOffset, map, file->mapLength, stream);
  // Must come before CheckResourceMap, which reads offsets and counts out of the map.
  if (mapRead && tag != kPlainMapTag) UnscrambleResourceMap(map, file->mapLength);
  if (!mapRead || !CheckResourceMap(map, file->mapLength, file->dataOffset,
                                    static_cast<uint64_t>(fileLength), &layout)) {
    delete[] map;
    AlertPrintf("Resource map read error on file : %s", name);
    FreeFileRecord(file);
    return -4;
  }
  file->typeListOffset = layout.typeListOffset;
  file->nameListOffset = layout.nameListOffset;
  // The front record is the newest and has the highest number, so one more is free. Numbers come
  // back into use: with 1, 2 and 3 open, closing 3 makes the next file 3 again. It is set before
  // BuildEntries because each entry copies it as its owner.
  file->refNum = static_cast<int16_t>(gOpenResourceFiles ? gOpenResourceFiles->refNum + 1 : 1);
  bool built = BuildEntries(file, map, layout);
  delete[] map;
  if (!built) {
    FreeFileRecord(file);
    return -1;
  }
  // Linked in only once everything has succeeded, so the failures above can free the record
  // without touching the chain.
  file->next = gOpenResourceFiles;
  gOpenResourceFiles = file;
  gCurResFile = file->refNum;
  return file->refNum;
}

// Disposes the data still attached to the file, so handles got from it are dead afterwards; one
// that must outlive the file has to be detached first. The type table and its counts stay, and
// with first cleared a lookup ends without an entry.
void ReleaseFileResources(OpenResourceFile* file) {
  for (ResourceEntry* entry = file->entries; entry; entry = entry->next) {
    if (entry->data) DisposeHandleGuarded(entry->data);
    entry->data = nullptr;
  }
  FreeEntries(file->entries);
  file->entries = nullptr;
  for (int16_t i = 0; i < file->typeCount; ++i) file->types[i].first = nullptr;
}

void CloseResFile(int16_t refNum) {
  gResError = noErr;
  // Comes first, while the entries and their data still exist.
  UpdateResFile(refNum);
  OpenResourceFile* file = FindOpenResourceFile(refNum);
  if (!file) return;
  // A rewrite that failed stays reported: the changes are lost with the file.
  if (gResError != resNotFound) gResError = noErr;
  ReleaseFileResources(file);
  // Walks the links rather than the records, so the first file of the chain needs no case of its
  // own.
  for (OpenResourceFile** link = &gOpenResourceFiles; *link; link = &(*link)->next) {
    if (*link == file) {
      *link = file->next;
      break;
    }
  }
  FreeFileRecord(file);
  // Closing the current file makes the newest remaining one current; closing another leaves the
  // choice alone.
  if (gCurResFile == refNum && gOpenResourceFiles) gCurResFile = gOpenResourceFiles->refNum;
}

void UseResFile(int16_t refNum) {
  // An unknown number leaves the current file as it was.
  if (!FindOpenResourceFile(refNum)) {
    gResError = resFNotFound;
    return;
  }
  gCurResFile = refNum;
  gResError = noErr;
}

// Finds the entry by comparing the handle itself across all open files. A handle that was detached
// or never came from a resource gives nullptr.
ResourceEntry* GetResourceEntry(Handle h) {
  if (!h) return nullptr;
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next) {
    for (ResourceEntry* entry = file->entries; entry; entry = entry->next) {
      if (entry->data == h) return entry;
    }
  }
  return nullptr;
}

int16_t HomeResFile(Handle h) {
  ResourceEntry* entry = GetResourceEntry(h);
  if (!entry) {
    gResError = resNotFound;
    return -1;
  }
  gResError = noErr;
  return entry->owner;
}

void CloseResFileStream(int16_t refNum) {
  OpenResourceFile* file = FindOpenResourceFile(refNum);
  if (!file) return;
  // The record and any loaded data stay. Later loads reopen the stream through
  // ReopenResourceStream and, because of this flag, close it again when done.
  file->closeAfterUse = 1;
  CloseResourceStream(file);
}

namespace {

// The length word of a resource's data and as much of the data as fits in
// one read of want bytes.
struct DataStart {
  uint8_t bytes[kFirstReadSize];
  size_t got;
  uint32_t length;
  // Data bytes that belong to this resource; valid only after ReadDataStart has succeeded, since
  // got must be at least 4. With 8192 bytes read, a length of 100 gives 100, the rest being
  // whatever follows in the file, and a length of 20000 gives 8188.
  size_t Brought() const { return std::min<uint64_t>(length, got - 4); }
};

// Reads the start of the entry's data; false, with the stream closed and the
// message given, when its length word cannot be read or the data does not
// lie within the file.
bool ReadDataStart(OpenResourceFile* file, const ResourceEntry* entry, size_t want, DataStart* start,
                   bool throughWindow = false) {
  want = std::min(want, sizeof start->bytes);
  start->got = 0;
  const auto read = throughWindow ? ReadUpToThroughWindow : ReadUpTo;
  bool lengthRead = entry->dataOffset >= 0 && ReopenResourceStream(file, false) &&
                    read(entry->dataOffset, start->bytes, want, file->stream, &start->got) &&
                    start->got >= 4;
  start->length = lengthRead ? Big32(start->bytes) : 0;
  // A short read ended at the file's end, so what it brought settles it;
  // otherwise the file's length does.
  const uint64_t end = uint64_t{start->length} + 4;
  // Small resources end here, without asking for the file's length.
  bool within = lengthRead && end <= start->got;
  if (lengthRead && !within && start->got == want)
    within = end + entry->dataOffset <= static_cast<uint64_t>(GetFileLength(file->stream));
  if (!within) {
    CloseResourceStream(file);
    AlertPrintf("Erreur lecture datas ressource #2");
  }
  return within;
}

// Moves what the first read brought to out and reads the rest of count bytes
// after it; false, with the stream closed and the message given, on a read
// error.
bool ReadDataRest(OpenResourceFile* file, const ResourceEntry* entry, const DataStart& start, uint8_t* out,
                  size_t count) {
  // The caller may want less than the whole resource, so count limits the copy too.
  const size_t brought = std::min(start.Brought(), count);
  if (brought) std::memcpy(out, start.bytes + 4, brought);
  // The first read may have gone past the bytes used, so the position is set to where the rest
  // starts; the -1 in the next read means to go on from there.
  file->stream->position = entry->dataOffset + 4 + static_cast<int64_t>(brought);
  if (count > brought && !ReadAt(-1, out + brought, count - brought, file->stream)) {
    CloseResourceStream(file);
    AlertPrintf("Erreur lecture datas ressource");
    return false;
  }
  return true;
}

}  // namespace

// Leaves entry->data set to the loaded data, or to an empty handle when loading is off. When the
// start cannot be read or memory runs out it stays null, which callers must test.
void LoadResource(OpenResourceFile* file, ResourceEntry* entry) {
  if (entry->data) {
    bool allocated = HandleIsAllocated(entry->data);
    // Data already in memory is kept. An empty handle made while loading was off falls through and
    // is replaced, so its old value must not be used after this.
    if (allocated && GetHandleSize(entry->data) != 0) return;
    if (!allocated) gMemErr = memWZErr;  // its holder disposed it
    if (!gResLoad) return;
    if (allocated) DisposeHandleGuarded(entry->data);
    entry->data = nullptr;
  }
  if (!gResLoad) {
    entry->data = NewHandleGuarded(0);
    return;
  }
  DataStart start;
  if (!ReadDataStart(file, entry, sizeof start.bytes, &start)) return;
  // Allocated only after the length has been checked against the file.
  Handle h = NewHandleGuarded(static_cast<Size>(start.length));
  if (!h) {
    CloseResourceStream(file);
    AlertPrintf("No more mem #25446");
    return;
  }
  entry->data = h;
  if (!ReadDataRest(file, entry, start, reinterpret_cast<uint8_t*>(*h), start.length)) return;
  if (file->closeAfterUse) CloseResourceStream(file);
}

// Copies the first bytes of a resource without making a handle for it. Returns how many were
// copied, at most count and fewer for a shorter resource; 0 also stands for a failed read.
size_t ReadResourceStart(OpenResourceFile* file, ResourceEntry* entry, void* buffer, size_t count) {
  if (entry->data) {
    // Replaces a handle that is empty or was disposed before its size is asked, and may leave
    // none.
    LoadResource(file, entry);
    const size_t size = entry->data ? static_cast<size_t>(GetHandleSize(entry->data)) : 0;
    const size_t copied = std::min(size, count);
    if (copied) std::memcpy(buffer, *entry->data, copied);
    return copied;
  }
  // With loading off a lookup gives empty data.
  if (!gResLoad) return 0;
  // The read asks for four bytes more than count, for the length word: 40 wanted bytes make a read
  // of 44. Counts above 8188 fill the buffer, and ReadDataRest fetches the remainder.
  DataStart start;
  // Many records are walked this way, a few dozen bytes of each.
  if (!ReadDataStart(file, entry, std::min(count, sizeof start.bytes - 4) + 4, &start, true)) return 0;
  const size_t wanted = std::min<uint64_t>(start.length, count);
  if (!ReadDataRest(file, entry, start, static_cast<uint8_t*>(buffer), wanted)) return 0;
  if (file->closeAfterUse) CloseResourceStream(file);
  return wanted;
}

ResourceEntry* LoadResourceEntry(OpenResourceFile* file, ResType type, int16_t id) {
  ResourceTypeItem* item = FindResourceType(file, type);
  if (!item) return nullptr;
  ResourceEntry* entry = item->first;
  // The list runs on into the entries of other types, so the count has to stop the search. An
  // entry is returned even if its data could not be loaded.
  for (int16_t n = 0; n < item->count && entry; ++n, entry = entry->next) {
    if (entry->id == id) {
      LoadResource(file, entry);
      return entry;
    }
  }
  return nullptr;
}

// Searches the current file and those opened before it; files opened later are passed over. If an
// entry is found but its data cannot be loaded, the search goes on in the next file.
Handle GetResource(ResType type, int16_t id) {
  OpenResourceFile* file = FindOpenResourceFile(gCurResFile);
  for (; file; file = file->next) {
    ResourceEntry* entry = LoadResourceEntry(file, type, id);
    if (entry && entry->data) return entry->data;
  }
  return nullptr;
}

Handle Get1Resource(ResType type, int16_t id) {
  OpenResourceFile* file = FindOpenResourceFile(gCurResFile);
  if (!file) return nullptr;
  ResourceEntry* entry = LoadResourceEntry(file, type, id);
  return entry ? entry->data : nullptr;
}

void DetachResource(Handle h) {
  ResourceEntry* entry = GetResourceEntry(h);
  if (!entry) {
    gResError = resNotFound;
    return;
  }
  // From here the handle belongs to the caller, who must dispose it; the next lookup of this
  // resource loads a new copy.
  entry->data = nullptr;
  gResError = noErr;
}

void DisposeResourceHandle(Handle h) {
  if (!GetResourceEntry(h)) {
    gResError = resNotFound;
    return;
  }
  // Detached first, so that no entry is left pointing at a disposed handle.
  DetachResource(h);
  DisposeHandle(h);
  gResError = noErr;
}

int16_t CountResourcesInFile(OpenResourceFile* file, ResType type) {
  if (!file) return 0;
  ResourceTypeItem* item = FindResourceType(file, type);
  return item ? item->count : 0;
}

int16_t Count1Resources(ResType type) {
  return CountResourcesInFile(FindOpenResourceFile(gCurResFile), type);
}

// The index counts from 1 and is reduced by the file's count when it lies beyond it, so a caller
// can pass the same variable to file after file: index 7 in a file with 5 becomes 2 for the next.
// It is 0 once the entry is found. The data is not loaded.
ResourceEntry* GetIndResourceInFile(OpenResourceFile* file, ResType type, int16_t* index) {
  ResourceTypeItem* item = FindResourceType(file, type);
  int16_t count = item ? item->count : 0;
  if (*index < 1 || *index > count) {
    *index = static_cast<int16_t>(*index - count);
    return nullptr;
  }
  ResourceEntry* entry = item->first;
  for (int16_t n = 1; n < *index && entry; ++n) entry = entry->next;
  *index = 0;
  return entry;
}

// The name buffer needs 256 bytes, for up to 255 characters and the closing zero.
void GetResInfo(Handle h, int16_t* id, ResType* type, char* name) {
  ResourceEntry* entry = GetResourceEntry(h);
  if (!entry) {
    *id = 0;
    *type = 0;
    name[0] = 0;
    gResError = resNotFound;
    return;
  }
  *id = entry->id;
  *type = entry->type;
  name[0] = 0;
  if (entry->name) {
    std::strncat(name, entry->name, 255);
  }
  gResError = noErr;
}

// The entries stay, so a font is read again at its next lookup, but font handles still held by
// callers are dead after this.
void ReleaseFontResources() {
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next) {
    for (ResourceEntry* entry = file->entries; entry; entry = entry->next) {
      if (entry->type == FourCharCode("FONT") && entry->data) {
        DisposeHandleGuarded(entry->data);
        entry->data = nullptr;
      }
    }
  }
}

namespace {

// The next string of the list: where its text starts and its length; false
// after the last, or at a string that does not fit in the list.
bool NextIndStringBytes(IndStringCursor* cursor, const uint8_t** text, uint8_t* length) {
  if (!cursor->list) return false;
  const Size size = GetHandleSize(cursor->list);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*cursor->list);
  const Size at = cursor->at;
  // Each test guards the next: the count word must exist before it is read, and the length byte
  // before it is used. In a list with count 2 holding "abc" and "d", 8 bytes in all, the strings
  // start at 2 and 6, and the second ends exactly at 8.
  if (size < 2 || cursor->index > Big16(bytes) || at >= size || at + 1 + bytes[at] > size) return false;
  *text = bytes + at + 1;
  *length = bytes[at];
  cursor->at = at + 1 + bytes[at];
  ++cursor->index;
  return true;
}

// The buffer needs 256 bytes for the longest string and its zero.
void CopyIndString(const uint8_t* text, uint8_t length, char* buffer) {
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

}  // namespace

// String 1 starts at offset 2, just after the count word. A missing list gives a null handle,
// which ends the walk at its first step.
IndStringCursor FirstIndString(int16_t id) { return {GetResource(FourCharCode("STR#"), id), 1, 2}; }

bool NextIndString(IndStringCursor* cursor, char* buffer) {
  const uint8_t* text = nullptr;
  uint8_t length = 0;
  buffer[0] = 0;
  if (!NextIndStringBytes(cursor, &text, &length)) return false;
  CopyIndString(text, length, buffer);
  return true;
}

void GetIndString(char* buffer, int16_t id, int16_t index) {
  buffer[0] = 0;
  if (index < 1) return;
  IndStringCursor cursor = FirstIndString(id);
  const uint8_t* text = nullptr;
  uint8_t length = 0;
  while (NextIndStringBytes(&cursor, &text, &length)) {
    // The cursor has already moved past the string it gave: after string 1 its index is 2, so a
    // request for 1 is met here. If the list ends earlier, the buffer stays empty.
    if (cursor.index > index) {
      CopyIndString(text, length, buffer);
      return;
    }
  }
}
