/*
 * Holds the typed clipboard as one run of entries, either in a handle or in a private file, with a
 * single static record saying which. The first PutScrap or GetScrap starts an empty scrap through
 * ZeroScrap; UnloadScrap and LoadScrap then move the bytes between memory and file. Calls that
 * need the entries while they are in the file load them, do their work and unload them again, so
 * the client finds the state it chose. Walks over the entries go through EntryAt, which checks
 * each header against the bytes in use.
 */
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/toolbox_init.h"

namespace {

// The type, the length plus 4 and the length, four bytes each, stand before the data.
constexpr int32_t kEntryHeader = 12;

// scrapSize keeps its value when the scrap is unloaded, so InfoScrap can still tell how many bytes
// went to the file.
ScrapStuff gScrap = {0, nullptr, 0, kScrapNotUsed};

uint32_t ReadLittleEndian(const char* at) {
  const auto* b = reinterpret_cast<const uint8_t*>(at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteLittleEndian(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = char(value >> (8 * i));
}

// One entry at offset of a scrap of used bytes.
struct ScrapEntry {
  uint32_t type;
  int32_t length;
  int32_t dataOffset;
  int32_t next;
};

// The entry at offset; false when its header or data does not fit what
// remains, or its two lengths disagree (a file written by anything else),
// which ends a walk.
bool EntryAt(const char* bytes, int32_t used, int32_t offset, ScrapEntry* entry) {
  if (offset < 0 || used - offset < kEntryHeader) return false;
  // Held in 64 bits so that adding 4 to the largest length cannot overflow. An entry with 5 bytes
  // of data at offset 0 stores 9 and 5, has its data at 12 and its next entry at 17. As next lies
  // at least 12 beyond offset, a walk cannot stand still.
  const int64_t lengthPlusFour = int32_t(ReadLittleEndian(bytes + offset + 4));
  const int64_t length = int32_t(ReadLittleEndian(bytes + offset + 8));
  if (length < 0 || lengthPlusFour != length + 4 || length > used - offset - kEntryHeader) return false;
  *entry = {ReadLittleEndian(bytes + offset), int32_t(length), offset + kEntryHeader,
            int32_t(offset + kEntryHeader + length)};
  return true;
}

// True when the entries fill the bytes exactly.
bool EntriesFit(const char* bytes, int32_t used) {
  ScrapEntry entry{};
  int32_t offset = 0;
  while (offset < used) {
    // One to eleven bytes left over at the end are too few for a header and fail here; a scrap of
    // no bytes passes.
    if (!EntryAt(bytes, used, offset, &entry)) return false;
    offset = entry.next;
  }
  return true;
}

std::string ScrapFilePath() {
  char path[kMaxLayerPath + 1];
  GetScrapFilePath(path, sizeof path);
  return path;
}

// Travels through ReplaceFileContents to WriteScrapBytes. opened records that the callback was
// reached, which separates a file that could not be made from one that could not be written.
struct FileWrite {
  const char* bytes;
  int32_t count;
  bool opened;
};

bool WriteScrapBytes(FILE* file, void* context) {
  auto* write = static_cast<FileWrite*>(context);
  write->opened = true;
  // A count of 0 succeeds without touching bytes, which is null when ZeroScrap empties the file.
  return write->count == 0 || std::fwrite(write->bytes, 1, size_t(write->count), file) == size_t(write->count);
}

// The scrap file replaced by count bytes: 0, -1 when it cannot be made,
// -34 when the bytes cannot be written.
OSErr WriteScrapFile(const char* bytes, int32_t count) {
  FileWrite write = {bytes, count, false};
  if (ReplaceFileContents(ScrapFilePath().c_str(), WriteScrapBytes, &write, ReplacedFileAccess::kPrivate))
    return noErr;
  return write.opened ? scrapWriteErr : scrapIoErr;
}

// The scrap loaded for one call and put back afterwards, when a client had
// unloaded it.
struct LoadedForCall {
  bool loaded = false;
  bool failed = false;
};

LoadedForCall LoadIfUnloaded() {
  LoadedForCall call;
  // The state is noted before LoadScrap changes it. A caller that finds loaded set must call
  // UnloadScrap before it returns, unless failed is set too.
  if (gScrap.scrapState == kScrapUnloaded) {
    call.loaded = true;
    call.failed = LoadScrap() != noErr;
  }
  return call;
}

}  // namespace

// Points at the live record, so its values, the handle among them, change with later calls.
const ScrapStuff* InfoScrap() { return &gScrap; }

// An unloaded scrap stays unloaded and only its file is emptied. The implicit first call from
// PutScrap or GetScrap raises the count as well.
int32_t ZeroScrap() {
  if (gScrap.scrapState == kScrapUnloaded) {
    WriteScrapFile(nullptr, 0);
  } else {
    Handle fresh = NewHandleGuarded(0);
    if (gScrap.scrapHandle) DisposeHandleGuarded(gScrap.scrapHandle);
    gScrap.scrapHandle = fresh;
    gScrap.scrapState = kScrapLoaded;
  }
  gScrap.scrapSize = 0;
  ++gScrap.scrapCount;
  return noErr;
}

// Appends even when the type is already there, and GetScrap finds the older entry first, so
// replacing one takes a VemoPurgeScrap beforehand.
OSErr PutScrap(int32_t length, uint32_t type, const void* data) {
  if (length < 0 || (length > 0 && !data)) return paramErr;
  if (gScrap.scrapState == kScrapNotUsed) ZeroScrap();
  const LoadedForCall call = LoadIfUnloaded();
  if (call.failed) {
    AlertPrintf("%s", "ScrapManager: Putscrap: Loadscrap Error");
    return scrapIoErr;
  }
  // 17 bytes in use and 3 new ones give 17 + 12 + 3 = 32. The 64-bit sum lets a scrap beyond
  // INT32_MAX be refused instead of wrapping.
  const int64_t grown = int64_t(gScrap.scrapSize) + kEntryHeader + length;
  if (gScrap.scrapHandle) {
    if (grown <= INT32_MAX) SetHandleSizeGuarded(gScrap.scrapHandle, Size(grown));
  }
  if (!gScrap.scrapHandle || grown > INT32_MAX || MemError() != noErr ||
      GetHandleSize(gScrap.scrapHandle) != grown) {
    AlertPrintf("%s", "ScrapManager: Putscrap: SetHandle Size Error");
    if (call.loaded) UnloadScrap();
    return scrapIoErr;
  }
  // The handle is dereferenced after the resize, which may have moved its block.
  char* entry = *gScrap.scrapHandle + gScrap.scrapSize;
  WriteLittleEndian(entry, type);
  WriteLittleEndian(entry + 4, uint32_t(length + 4));
  WriteLittleEndian(entry + 8, uint32_t(length));
  if (length > 0) std::memcpy(entry + kEntryHeader, data, size_t(length));
  gScrap.scrapSize = int32_t(grown);
  // If unloading fails, the new entry is in memory and the scrap stays loaded, although the call
  // returns an error.
  if (call.loaded && UnloadScrap() != noErr) {
    AlertPrintf("%s", "ScapMangger: Putscrap: UnLoadscrap Error");
    return scrapIoErr;
  }
  return noErr;
}

int32_t GetScrap(Handle destination, uint32_t type, int32_t* offset) {
  if (gScrap.scrapState == kScrapNotUsed) ZeroScrap();
  if (offset) *offset = -1;
  const LoadedForCall call = LoadIfUnloaded();
  if (call.failed) {
    AlertPrintf("%s", "ScapMangger: Get: Loadscrap Error");
    return scrapIoErr;
  }
  if (!gScrap.scrapHandle) return 0;
  int32_t result = noTypeErr;
  ScrapEntry entry{};
  for (int32_t at = 0; at < gScrap.scrapSize && EntryAt(*gScrap.scrapHandle, gScrap.scrapSize, at, &entry);
       at = entry.next) {
    if (entry.type != type) continue;
    result = entry.length;
    if (offset) *offset = entry.dataOffset;
    if (destination) {
      // The destination is resized to exactly the entry's length, losing what it held. Both
      // handles are dereferenced only afterwards, as blocks may move.
      SetHandleSizeGuarded(destination, entry.length);
      if (MemError() != noErr) {
        result = MemError();
      } else if (entry.length > 0) {
        std::memcpy(*destination, *gScrap.scrapHandle + entry.dataOffset, size_t(entry.length));
      }
    }
    break;
  }
  if (call.loaded && UnloadScrap() != noErr) {
    AlertPrintf("%s", "ScapManager: Getscrap: UnLoadscrap Error");
    return scrapIoErr;
  }
  return result;
}

void VemoPurgeScrap(uint32_t type) {
  const LoadedForCall call = LoadIfUnloaded();
  if (call.failed) {
    AlertPrintf("%s", "ScapManager: VemoPurgeScrap: Loadscrap Error");
    return;
  }
  if (gScrap.scrapHandle) {
    // The entries to keep are copied whole, header included, into a new handle that then replaces
    // the old one. Without memory for it the scrap stays unchanged.
    Handle kept = NewHandleGuarded(0);
    if (kept) {
      ScrapEntry entry{};
      for (int32_t at = 0; at < gScrap.scrapSize && EntryAt(*gScrap.scrapHandle, gScrap.scrapSize, at, &entry);
           at = entry.next) {
        if (entry.type != type) PtrAndHandGuarded(*gScrap.scrapHandle + at, kept, entry.next - at);
      }
      DisposeHandleGuarded(gScrap.scrapHandle);
      gScrap.scrapHandle = kept;
      gScrap.scrapSize = GetHandleSize(kept);
    }
  }
  if (call.loaded && UnloadScrap() != noErr) AlertPrintf("%s", "ScapManager: VemoPurgeScrap: UnLoadscrap Error");
}

// Also reads the file when the scrap has not been used yet, so content left by an earlier run can
// be taken up. On failure the present handle and state stay as they were.
OSErr LoadScrap() {
  if (gScrap.scrapState == kScrapLoaded) return noErr;
  FILE* file = OpenFileUtf8(ScrapFilePath().c_str(), "rb");
  if (!file) return scrapIoErr;
  Handle bytes = nullptr;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(file) : -1;
  // The limit leaves room for one more entry header within 32 bits.
  read = size >= 0 && size <= INT32_MAX - kEntryHeader && std::fseek(file, 0, SEEK_SET) == 0;
  if (read) bytes = NewHandleGuarded(Size(size));
  read = read && bytes && (size == 0 || std::fread(*bytes, 1, size_t(size), file) == size_t(size));
  std::fclose(file);
  // The file is anybody's to change between runs: entries that run past
  // its end, or lengths that would walk backwards, refuse it whole.
  if (!read || !EntriesFit(*bytes, Size(size))) {
    if (bytes) DisposeHandleGuarded(bytes);
    return scrapIoErr;
  }
  if (gScrap.scrapHandle) DisposeHandleGuarded(gScrap.scrapHandle);
  gScrap.scrapHandle = bytes;
  gScrap.scrapSize = Size(size);
  gScrap.scrapState = kScrapLoaded;
  return noErr;
}

OSErr UnloadScrap() {
  if (gScrap.scrapState != kScrapLoaded) return noErr;
  const OSErr written = WriteScrapFile(gScrap.scrapHandle ? *gScrap.scrapHandle : nullptr,
                                       gScrap.scrapHandle ? gScrap.scrapSize : 0);
  // Memory is released only after the file has been written, so a failed write loses nothing.
  if (written != noErr) return written;
  if (gScrap.scrapHandle) DisposeHandleGuarded(gScrap.scrapHandle);
  gScrap.scrapHandle = nullptr;
  gScrap.scrapState = kScrapUnloaded;
  return noErr;
}

void ResetScrap() {
  if (gScrap.scrapHandle) DisposeHandleGuarded(gScrap.scrapHandle);
  gScrap = {0, nullptr, 0, kScrapNotUsed};
}
