/*
 * Keeps the list of sampled-sound bank files of the base folder, and fills the sound map and drum
 * set list from the resources in them. A scan either reads each bank file and then saves the
 * result as a cache file, or restores the lists from that cache and checks them against the files'
 * sizes and times. Sounds refer to their file by its position in the list, which is how a sound id
 * later leads to the resource file to open. The folder, cache folder and name in gLoadedSoundBase
 * must be set first, and the main bank file has to be loaded before an uncached scan, because the
 * scan skips it.
 */
#include "audio/instruments/sound_bank_files.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sample_filters.h"
#include "audio/instruments/sound_base_map.h"
#include "platform/files_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"

namespace {

int16_t DefaultLanguage() { return 1; }

}  // namespace

LoadedSoundBase gLoadedSoundBase = {};
// The language callback is asked both when the cache is written and when it is read; a different
// answer makes the cache unusable.
SoundBankSettings gSoundBankSettings = {DefaultLanguage, 0, 0};

namespace {

// The position here is the bank index held by sound map entries, so entries are appended or the
// whole list is dropped, but none is removed singly.
std::vector<BankFileEntry> gBankFiles;

constexpr ResType kDgig = FourCharCode("Dgig");
constexpr ResType kDgit = FourCharCode("Dgit");
constexpr ResType kDGIT = FourCharCode("DGIT");
constexpr ResType kDset = FourCharCode("Dset");
constexpr ResType kSTRc = FourCharCode("STRc");

// 66 years with 17 leap days are 24107 days, and 24107 x 86400 gives this number.
constexpr int64_t kSeconds1904To1970 = 2082844800;

struct GMBase {
  const char* name;
  int16_t index;
};
// Names are compared without regard to case; a name not listed here gets kOtherBaseIndex.
constexpr GMBase kGMBases[] = {{"GMKABASE.RSR", 0}, {"GMKBBASE.RSR", 1}, {"GMKCBASE.RSR", 2},
                               {"GMKDBASE.RSR", 3}, {"GMKEBASE.RSR", 4}, {"GMKFBASE.RSR", 5}};
constexpr int16_t kOtherBaseIndex = 6;

// The note-name list of a kit read from a bank file.
int16_t NoteListOfKit(int kit) {
  // ReadBankCache accepts just -1 and 402 to 405 as note lists, so a new value here must be
  // admitted there too, or each cache holding it is refused.
  if (kit >= 40 && kit <= 47) return 403;
  if (kit == 48) return 404;
  if (kit >= 49 && kit <= 55) return -1;
  if (kit >= 56 && kit <= 63) return 405;
  return 402;
}

// No separator is put in between, so the folder must already end with one.
std::string BasePath(const char* name) { return std::string(gLoadedSoundBase.folder) + name; }

// Compares the path as it was requested at opening, ignoring case; the same file opened under a
// differently spelled path is not recognized.
bool IsOpenResourcePath(const char* path) {
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next)
    if (strcasecmp(file->requestedName, path) == 0) return true;
  return false;
}

// The first bytes of a resource's data, read without loading it; 0 beyond
// the data.
template <size_t N>
class DataStart {
 public:
  DataStart(OpenResourceFile* file, ResourceEntry* entry) : size_(ReadResourceStart(file, entry, bytes_, N)) {}
  size_t size() const { return size_; }
  uint8_t Byte(size_t offset) const { return offset < size_ ? bytes_[offset] : 0; }
  // Big-endian and signed. When the data ends after the first byte, the low half is 0: a lone 0x01
  // reads as 256.
  int16_t Word(size_t offset) const { return static_cast<int16_t>(Byte(offset) << 8 | Byte(offset + 1)); }

 private:
  uint8_t bytes_[N];
  size_t size_;
};

// A kit's name: its text up to the first NUL, at most this long.
constexpr size_t kKitNameSize = 128;
// The fields registration reads end with the sample count word at 90.
constexpr size_t kTemplateFieldsSize = 92;

// Each resource of the type in index order, the type's list walked once.
template <typename Visit>
void ForEachResourceOfType(OpenResourceFile* file, ResType type, Visit visit) {
  const ResourceTypeItem* item = FindResourceType(file, type);
  ResourceEntry* entry = item ? item->first : nullptr;
  // Stops at the count or at the end of the chain, whichever comes first. The next link is read
  // after the visit, so visit must not free the entry.
  for (int16_t n = 0; item && n < item->count && entry; ++n, entry = entry->next) visit(entry);
}

void AddDrumSetsOf(OpenResourceFile* file) {
  ForEachResourceOfType(file, kDset, [file](ResourceEntry* entry) {
    if (entry->id < 0 || entry->id > 127) return;  // not a kit
    const DataStart<kKitNameSize> data(file, entry);
    // One byte longer than the data read and zeroed throughout, so a name of 128 bytes without a
    // NUL still ends properly.
    char name[kKitNameSize + 1] = "";
    for (size_t n = 0; n < data.size() && data.Byte(n); ++n) name[n] = static_cast<char>(data.Byte(n));
    // The final 0 marks the set as not built in.
    AddDrumSet(name, entry->id, NoteListOfKit(entry->id), 0);
  });
}

// Takes templates of one type per file: 'Dgig' if there is one, else 'Dgit', else 'DGIT'.
// Templates of the other types in the same file are not registered.
void RegisterTemplatesOf(OpenResourceFile* file, int16_t bankIndex, const char* path) {
  ResType type = kDGIT;
  if (CountResourcesInFile(file, kDgig) > 0)
    type = kDgig;
  else if (CountResourcesInFile(file, kDgit) > 0)
    type = kDgit;

  // One slot per possible 16-bit id, indexed unsigned: id -1 uses slot 65535. Collecting the ids
  // first saves a search for every template.
  std::vector<bool> hasStrc(65536, false);
  ForEachResourceOfType(file, kSTRc,
                        [&hasStrc](ResourceEntry* entry) { hasStrc[static_cast<uint16_t>(entry->id)] = true; });

  ForEachResourceOfType(file, type, [&](ResourceEntry* entry) {
    const int16_t id = entry->id;
    int16_t alias = -1;
    uint8_t templateFlag = 0;
    const DataStart<kTemplateFieldsSize> data(file, entry);
    if (type == kDgig) {
      alias = data.Word(0);
      // The word is signed: 65 sets the flag, while 64 or a negative value does not.
      templateFlag = data.Byte(74) != 0 || data.Word(90) > 64;
      // Happens while a bank file is really read; lists restored from the cache do not come
      // through here.
      if (data.Byte(16)) DeleteStaleFilteredSamples(path, id);
    } else {
      alias = data.Word(type == kDgit ? 76 : 10);
      // In the older types a template naming itself has no alias, which is written as -1.
      if (alias == id) alias = -1;
    }
    RegisterSampledSound(bankIndex, id, alias, kSoundSampledNamed, entry->name ? entry->name : "",
                         hasStrc[static_cast<uint16_t>(id)], templateFlag);
  });
}

// ---- The cache file ----

constexpr uint8_t kCacheMagic[2] = {0x70, 0x09};
// The sizes are sums of the fields CacheBytes writes: a header is 2 + 2 + 2 + 2 + 4 = 12, a sound
// 2 + 4 + 1 + 1 + 64 + 2 + 2 + 2 = 78. ReadBankCache uses fixed offsets into these records, so
// writer, reader and sizes must change together.
constexpr size_t kCacheHeaderSize = 12;
constexpr size_t kStoredBankEntrySize = 270;
constexpr size_t kStoredSoundEntrySize = 78;
constexpr size_t kStoredDrumSetSize = 134;
// A cache holds no more than this; anything larger is not ours.
constexpr long kLargestCache = 64L << 20;

// Used for the header, counts and lengths, whereas record fields go through PutLittle. 270 in two
// bytes is 01 0E here and 0E 01 there.
void PutBig(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutLittle(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Writes exactly size bytes and cuts the text to size - 1, so at least one NUL follows, as
// CopyName demands. Size must not be 0.
void PutBytes(std::vector<uint8_t>* out, const char* text, size_t size) {
  const size_t length = strnlen(text, size - 1);
  out->insert(out->end(), text, text + length);
  out->insert(out->end(), size - length, 0);
}

uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}
uint32_t Big(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}
// A stored name must end within its field.
bool CopyName(const uint8_t* field, size_t size, char* name) {
  // A result equal to size means no NUL was found. Otherwise the NUL is copied along, and name
  // must have room for size bytes.
  const size_t length = strnlen(reinterpret_cast<const char*>(field), size);
  if (length == size) return false;
  std::memcpy(name, field, length + 1);
  return true;
}

// Order of the parts: header with the bank count, bank entries, sound count, sounds, then the
// length of the drum sets in bytes rather than their number; three sets give 402.
std::vector<uint8_t> CacheBytes() {
  std::vector<uint8_t> out(kCacheMagic, kCacheMagic + 2);
  PutBig(&out, kStoredBankEntrySize, 2);
  PutBig(&out, kStoredSoundEntrySize, 2);
  PutBig(&out, static_cast<uint16_t>(gSoundBankSettings.InterfaceLanguage()), 2);
  PutBig(&out, static_cast<uint32_t>(gBankFiles.size()), 4);
  for (const BankFileEntry& e : gBankFiles) {
    PutLittle(&out, 0, 2);  // an open file's number means nothing to the next run
    PutBytes(&out, e.name, kBankFileNameSize);
    out.push_back(e.templateFlag);
    out.push_back(0);
    PutLittle(&out, e.size, 4);
    // Keeps the low 32 bits of the 1904 time, which is why MarkSeenWhenUnchanged compares no more
    // than those.
    PutLittle(&out, static_cast<uint32_t>(e.time), 4);
    out.push_back(0);
    out.push_back(0);
  }
  PutBig(&out, static_cast<uint32_t>(gSoundBaseMap.count), 4);
  const SoundBaseEntry* entries = SoundBaseEntries();
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    const SoundBaseEntry& s = entries[i];
    PutLittle(&out, static_cast<uint16_t>(s.bankFileIndex), 2);
    PutLittle(&out, static_cast<uint32_t>(s.state), 4);
    out.push_back(s.hasStrc);
    out.push_back(s.templateFlag);
    PutBytes(&out, s.name, kSoundBaseNameSize);
    PutLittle(&out, static_cast<uint16_t>(s.id), 2);
    PutLittle(&out, static_cast<uint16_t>(s.alias), 2);
    PutLittle(&out, static_cast<uint16_t>(s.replacement), 2);
  }
  PutBig(&out, static_cast<uint32_t>(gDrumSets.count * kStoredDrumSetSize), 4);
  for (int32_t i = 0; i < gDrumSets.count; ++i) {
    const DrumSetEntry& d = gDrumSets.sets[i];
    out.push_back(d.builtIn);
    PutBytes(&out, d.name, sizeof d.name);
    PutLittle(&out, static_cast<uint16_t>(d.kit), 2);
    PutLittle(&out, static_cast<uint16_t>(d.noteList), 2);
  }
  return out;
}

bool WriteBytes(FILE* file, void* context) {
  const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
  return std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
}

void WriteBankCache() {
  // A cache with no banks would be refused on reading, so none is written.
  if (gBankFiles.empty()) return;
  for (BankFileEntry& e : gBankFiles) e.seen = 0;
  char path[kFolderPathSize + kBankFileNameSize];
  BankCachePath(path, sizeof path);
  std::vector<uint8_t> bytes = CacheBytes();
  ReplaceFileContents(path, WriteBytes, &bytes);
}

// A file that cannot be opened and one that is too large both give an empty result, which
// ReadBankCache rejects as shorter than a header.
std::vector<uint8_t> ReadCacheFile() {
  char path[kFolderPathSize + kBankFileNameSize];
  BankCachePath(path, sizeof path);
  std::vector<uint8_t> bytes;
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
    if (bytes.size() > static_cast<size_t>(kLargestCache)) {
      bytes.clear();
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

// The cache's lists replace the current ones when the whole file is sound
// and was written under the current interface language; otherwise nothing
// changes.
void ReadBankCache() {
  const std::vector<uint8_t> bytes = ReadCacheFile();
  const size_t size = bytes.size();
  const uint8_t* p = bytes.data();
  if (size < kCacheHeaderSize || p[0] != kCacheMagic[0] || p[1] != kCacheMagic[1] ||
      Big(p + 2, 2) != kStoredBankEntrySize || Big(p + 4, 2) != kStoredSoundEntrySize ||
      static_cast<int16_t>(Big(p + 6, 2)) != gSoundBankSettings.InterfaceLanguage())
    return;
  const uint32_t n = Big(p + 8, 4);
  size_t at = kCacheHeaderSize;
  // Dividing the bytes left, instead of multiplying the count, cannot overflow, and it bounds the
  // count before memory is allocated for it. 32767 keeps indexes within int16_t.
  if (n == 0 || n > (size - at) / kStoredBankEntrySize || n > 32767) return;
  std::vector<BankFileEntry> files(n);
  for (BankFileEntry& e : files) {
    const uint8_t* r = p + at;
    e = {};
    // The name is appended to the base folder, so a slash would lead to a file elsewhere.
    if (!CopyName(r + 2, kBankFileNameSize, e.name) || !e.name[0] || std::strchr(e.name, '/')) return;
    e.templateFlag = r[258];
    e.size = Little(r + 260, 4);
    e.time = Little(r + 264, 4);
    at += kStoredBankEntrySize;
  }
  if (size - at < 4) return;
  const uint32_t m = Big(p + at, 4);
  at += 4;
  if (m > (size - at) / kStoredSoundEntrySize) return;
  std::vector<SoundBaseEntry> sounds(m);
  for (SoundBaseEntry& s : sounds) {
    const uint8_t* r = p + at;
    s = {};
    s.bankFileIndex = static_cast<int16_t>(Little(r, 2));
    s.state = static_cast<int32_t>(Little(r + 2, 4));
    s.hasStrc = r[6];
    s.templateFlag = r[7];
    s.id = static_cast<int16_t>(Little(r + 72, 2));
    s.alias = static_cast<int16_t>(Little(r + 74, 2));
    s.replacement = static_cast<int16_t>(Little(r + 76, 2));
    // -1 is allowed for a sound without a bank file; any other index must point into the entries
    // just read.
    if (!CopyName(r + 8, kSoundBaseNameSize, s.name) || s.bankFileIndex < -1 ||
        s.bankFileIndex >= static_cast<int32_t>(n) || s.state < kSoundSampledNamed || s.state > kSoundSampledUnnamed)
      return;
    at += kStoredSoundEntrySize;
  }
  if (size - at < 4) return;
  const uint32_t length = Big(p + at, 4);
  at += 4;
  // The drum sets must fill the rest of the file exactly; trailing bytes make the cache invalid.
  if (length != size - at || length % kStoredDrumSetSize != 0) return;
  std::vector<DrumSetEntry> sets(length / kStoredDrumSetSize);
  for (DrumSetEntry& d : sets) {
    const uint8_t* r = p + at;
    d = {};
    d.builtIn = r[0];
    d.kit = static_cast<int16_t>(Little(r + 130, 2));
    d.noteList = static_cast<int16_t>(Little(r + 132, 2));
    if (!CopyName(r + 1, sizeof d.name, d.name) || d.kit < 0 || d.kit > 127 ||
        !(d.noteList == -1 || (d.noteList >= 402 && d.noteList <= 405)))
      return;
    at += kStoredDrumSetSize;
  }

  // Everything checked: the cache's lists replace the current ones.
  Handle map = nullptr;
  if (m > 0) {
    // Allocated before anything old is freed, so running out of memory leaves the current lists as
    // they were.
    map = NewHandleClear(static_cast<Size>(sizeof(SoundBaseEntry) * m));
    if (!map) return;
    std::memcpy(*map, sounds.data(), sizeof(SoundBaseEntry) * m);
  }
  // Closes the old list's open files and clears the list, so it has to come before the new entries
  // are moved in.
  FreeBankFileList();
  gBankFiles = std::move(files);
  FreeSoundBaseMap();
  gSoundBaseMap = {map, static_cast<int32_t>(m), static_cast<int32_t>(m)};
  FreeDrumSets();
  for (const DrumSetEntry& d : sets) AddDrumSet(d.name, d.kit, d.noteList, d.builtIn);
}

// The cache does not describe the folder: everything read so far goes.
bool InvalidateBankCache() {
  FreeBankFileList();
  FreeSoundBaseMap();
  ResetDrumSets();
  // ScanBankFolder passes this on as its own result. No bank file is listed any more, so the
  // caller has to begin again with the main bank.
  return false;
}

BankFileEntry* FindBankFileEntry(const char* name) {
  for (BankFileEntry& e : gBankFiles)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

// The entry still describes the file in the base folder.
bool MarkSeenWhenUnchanged(const char* name) {
  BankFileEntry* e = FindBankFileEntry(name);
  uint64_t size = 0;
  int64_t time = 0;
  // Sizes are kept in 32 bits, so a file of 4 GB or more is never taken as unchanged.
  if (!e || !GetBankFileFacts(BasePath(name).c_str(), &size, &time) || size >> 32 != 0 || e->size != size ||
      static_cast<uint32_t>(e->time) != static_cast<uint32_t>(time))
    return false;
  e->seen = 1;
  return true;
}

// The plain files of the base folder that fit the pattern, sorted so that
// the reading order does not depend on the file system.
std::vector<std::string> ListBankFiles(const char* pattern) {
  std::vector<std::string> names;
  FolderIterator it;
  const std::string wanted = std::string(gLoadedSoundBase.folder) + pattern;
  for (bool more = OpenFolderIterator(wanted.c_str(), 0, &it); more; more = NextFolderEntry(&it)) {
    if (it.attributes & kEntryFolder) continue;
    const size_t length = std::strlen(it.name);
    // Compares the last four characters, ".rsr" for the pattern "*.rsr". A mismatch is logged, yet
    // the name is still listed.
    if (length < 4 || strcasecmp(it.name + length - 4, pattern + std::strlen(pattern) - 4) != 0)
      LogLine("findfirst bizarre");
    names.push_back(it.name);
  }
  CloseFolderIterator(&it);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int32_t BankFileCount() { return static_cast<int32_t>(gBankFiles.size()); }

// The pointer goes into the vector, so it must not be kept across loading another file or freeing
// the list.
BankFileEntry* GetBankFileEntry(int32_t index) {
  if (index < 0 || index >= BankFileCount()) return nullptr;
  return &gBankFiles[static_cast<size_t>(index)];
}

void FreeBankFileList() {
  for (BankFileEntry& e : gBankFiles)
    if (e.refNum > 0 && FindOpenResourceFile(e.refNum)) CloseResFile(e.refNum);
  gBankFiles.clear();
}

void SetBankFileTemplateFlag(int16_t index, uint8_t flag) {
  if (BankFileEntry* e = GetBankFileEntry(index)) e->templateFlag = flag;
}

int16_t GetGMBankIndex(const char* name) {
  for (const GMBase& base : kGMBases)
    if (strcasecmp(name, base.name) == 0) return base.index;
  return kOtherBaseIndex;
}

// On false, for a missing file, a folder or a special file, neither output is written.
bool GetBankFileFacts(const char* path, uint64_t* size, int64_t* time1904) {
  char full[kMaxLayerPath + 1];
  PlatformFileInfo info;
  if (!ResolveLayerPath(path, full, sizeof full) || PlatformFiles()->Stat(full, &info) != 0 || info.isFolder ||
      info.isSpecial)
    return false;
  *size = static_cast<uint64_t>(info.size);
  *time1904 = info.modifiedSeconds + kSeconds1904To1970;
  return true;
}

bool LoadBankFile(const char* name, uint32_t size, int64_t time1904) {
  if (std::strlen(name) >= kBankFileNameSize || gBankFiles.size() >= 32767) return false;
  const std::string path = BasePath(name);
  // Must be asked before OpenResFile, which would make the answer true; a file that was already
  // open stays open at the end.
  const bool wasOpen = IsOpenResourcePath(path.c_str());
  const int16_t saved = gCurResFile;
  const int16_t ref = OpenResFile(path.c_str());
  if (ref <= 0) return false;
  OpenResourceFile* file = FindOpenResourceFile(ref);

  BankFileEntry entry = {};
  std::snprintf(entry.name, sizeof entry.name, "%s", name);
  entry.size = size;
  entry.time = time1904;
  // Appended before its resources are registered, because they are stored with this entry's index.
  gBankFiles.push_back(entry);
  const auto index = static_cast<int16_t>(gBankFiles.size() - 1);

  AddDrumSetsOf(file);
  RegisterTemplatesOf(file, index, path.c_str());

  if (!wasOpen) CloseResFile(ref);
  // Opening may change the current resource file, so the caller's is restored if it is still open.
  if (saved > 0 && FindOpenResourceFile(saved)) UseResFile(saved);
  return true;
}

bool UseBankFileOfSound(int16_t id) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  int32_t found = -1;
  // An entry with the right id but bank index -1 does not end the search. If nothing better
  // follows, found stays -1 and the call returns false.
  for (int32_t i = 0; i < gSoundBaseMap.count && found < 0; ++i)
    if (entries[i].id == id) found = entries[i].bankFileIndex;
  BankFileEntry* e = GetBankFileEntry(found);
  if (!e) return false;
  if (e->refNum <= 0 || !FindOpenResourceFile(e->refNum)) {
    const int16_t ref = OpenResFile(BasePath(e->name).c_str());
    if (ref <= 0) return false;
    e->refNum = ref;
    // Registered as open, but without holding a file handle between uses.
    CloseResFileStream(ref);
  }
  UseResFile(e->refNum);
  return true;
}

void CloseSoundBankFiles() {
  // Starts at 1, so the first bank file stays open. The others keep their entries and are reopened
  // by UseBankFileOfSound when needed.
  for (size_t i = 1; i < gBankFiles.size(); ++i) {
    BankFileEntry& e = gBankFiles[i];
    if (e.refNum > 0 && FindOpenResourceFile(e.refNum)) CloseResFile(e.refNum);
    e.refNum = -1;
  }
}

void LoadedBaseStem(char* stem, size_t capacity) {
  std::snprintf(stem, capacity, "%s", gLoadedSoundBase.name);
  // Cuts at the last dot, so "A.B.rsr" becomes "A.B"; a name without a dot stays whole.
  if (char* dot = std::strrchr(stem, '.')) *dot = 0;
}

void BankCachePath(char* path, size_t capacity) {
  char stem[kBankFileNameSize];
  LoadedBaseStem(stem, sizeof stem);
  std::snprintf(path, capacity, "%s%s-FileCache.dat", gLoadedSoundBase.cacheFolder, stem);
}

// With the cache, false means it did not match the folder and the lists were emptied. Without it,
// false means a file could not be read; banks loaded before that one stay listed and no cache is
// written.
bool ScanBankFolder(bool useCache, const char* mainBankName) {
  if (useCache) ReadBankCache();
  for (const char* pattern : {"*.rsr", "*.rsl"}) {
    for (const std::string& name : ListBankFiles(pattern)) {
      if (strcasecmp(name.c_str(), mainBankName) == 0) continue;
      if (useCache) {
        // A file new to the folder has no entry and fails here just like a changed one.
        if (!MarkSeenWhenUnchanged(name.c_str())) return InvalidateBankCache();
        continue;
      }
      uint64_t size = 0;
      int64_t time = 0;
      if (!GetBankFileFacts(BasePath(name.c_str()).c_str(), &size, &time) ||
          !LoadBankFile(name.c_str(), static_cast<uint32_t>(size), time))
        return false;
    }
  }
  if (!useCache) {
    WriteBankCache();
    return true;
  }
  // The main bank file is in the lists too: it must be unchanged as well.
  if (!MarkSeenWhenUnchanged(mainBankName)) return InvalidateBankCache();
  // An entry still unseen belongs to a file that the folder listing did not show, such as one
  // deleted since the cache was written.
  for (const BankFileEntry& e : gBankFiles)
    if (!e.seen) return InvalidateBankCache();
  return true;
}
