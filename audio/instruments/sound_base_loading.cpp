/*
 * Loads a sound base and keeps the user's working copy of it current. LoadSoundBanks compares the
 * installed copy with the user's, refreshes the latter when it is behind, then makes its folder
 * current and hands over to LoadSoundBankFolder, which empties the shared lists and fills them
 * again from one bank file or a folder of them. The result lives in gLoadedSoundBase, the bank
 * file list, the drum sets and the sound-base map. InitCheminDigitUser must run first, since
 * LoadSoundBanks loads nothing while gUserSoundFolder is empty. LoadSoundBanks puts the caller's
 * current folder back, and its resource file if that is still open.
 */
#include "audio/instruments/sound_base_loading.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/instrument_sound_lookup.h"
#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_samples.h"
#include "engine/model/engine_messages.h"
#include "platform/files_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"

char gUserSoundFolder[kFolderPathSize] = "";

namespace {

constexpr char kSoundFolderName[] = "ZAZevud";
constexpr char kParamsFileName[] = "GMParams.rsr";
constexpr char kPreferredBase[] = "Ambrel.sdb";
constexpr char kInstalledGMBase[] = "GMKGHBASE.RSR";
constexpr size_t kPathBaseBytes = 512;
constexpr ResType kSnd = FourCharCode("snd ");
constexpr ResType kSTRc = FourCharCode("STRc");
constexpr ResType kDone = FourCharCode("Done");
constexpr int16_t kInformationId = 1000;

// An empty path stays empty: a slash added to it would turn a folder that was not found into the
// root folder.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string FolderOfID(int32_t id) {
  char path[kFolderPathSize] = "";
  if (id == 0 || !FolderPathFromID(id, path)) return "";
  return WithSlash(path);
}

std::string CurrentFolder() {
  char path[kFolderPathSize] = "";
  GetCurrentFolder(nullptr, path, nullptr);
  return WithSlash(path);
}

bool FolderExists(const std::string& path) {
  char full[kMaxLayerPath + 1];
  PlatformFileInfo info;
  return ResolveLayerPath(path.c_str(), full, sizeof full) && PlatformFiles()->Stat(full, &info) == 0 &&
         info.isFolder;
}

bool MakeFolder(const std::string& path) { return FolderExists(path) || MakeFolderUtf8(path.c_str()) == 0; }

// Any extension but "rsr", in either case, and a name without one mean a sampled base:
// "Ambrel.sdb" is one, "GMKGHBASE.RSR" is not.
bool IsSampledBase(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return !(dot && strcasecmp(dot + 1, "rsr") == 0);
}

// The main bank file of a sampled base: its folder's name with "rsr".
std::string MainBankName(const char* name) {
  char main[kBankFileNameSize];
  std::snprintf(main, sizeof main, "%s", name);
  ReplaceExtension(main, "rsr");
  return main;
}

int16_t OpenBankPath(const std::string& path, bool* wasOpen) {
  *wasOpen = false;
  // The open files are searched before the open, since afterwards the file would be listed in
  // either case. Callers close the file only when wasOpen is false, and so leave alone one that is
  // in use elsewhere.
  for (OpenResourceFile* file = gOpenResourceFiles; file; file = file->next)
    if (strcasecmp(file->requestedName, path.c_str()) == 0) *wasOpen = true;
  return OpenResFile(path.c_str());
}

// The information text of the current resource file: 'STRc' 1000, cut at
// its end or its first NUL.
std::string InformationText() {
  Handle h = Get1Resource(kSTRc, kInformationId);
  if (!h) return "";
  const size_t size = static_cast<size_t>(GetHandleSize(h));
  return std::string(*h, strnlen(*h, size));
}

// A missing file counts as time 0, so CopySampledBase finds a dated source newer than a copy that
// does not exist yet.
int64_t FileTime1904(const std::string& path) {
  uint64_t size = 0;
  int64_t time = 0;
  return GetBankFileFacts(path.c_str(), &size, &time) ? time : 0;
}

// ---- Copying a base ----

struct CopyJob {
  FILE* source;
  bool readFailed;
};

bool CopyBytes(FILE* out, void* context) {
  auto* job = static_cast<CopyJob*>(context);
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, job->source)) > 0)
    if (std::fwrite(block, 1, got, out) != got) return false;
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // readFailed lets CopySoundFile distinguish a source error from a failed write.
  job->readFailed = std::ferror(job->source) != 0;
  return !job->readFailed;
}

// Copies the bank and sample files that are newer than the user's own and skips the others. The
// first failed copy ends the work with false, and the files copied before it stay in place.
bool CopySampledBase(const char* name) {
  const std::string from = WithSlash(FolderOfID(gProgramFolders.zazevud) + name);
  const std::string to = WithSlash(std::string(gUserSoundFolder) + name);
  if (!MakeFolder(to) || !FolderExists(from)) return false;
  for (const char* pattern : {"*.rsr", "*.rsl", "*.rsd"}) {
    FolderIterator it;
    // The names are gathered and the iterator closed before the first copy, so that no folder
    // listing is open while files are written.
    std::vector<std::string> names;
    for (bool more = OpenFolderIterator((from + pattern).c_str(), 0, &it); more; more = NextFolderEntry(&it))
      if (!(it.attributes & kEntryFolder)) names.push_back(it.name);
    CloseFolderIterator(&it);
    for (const std::string& file : names) {
      if (FileTime1904(from + file) <= FileTime1904(to + file)) continue;
      if (!CopySoundFile(from.c_str(), file.c_str(), to.c_str())) return false;
    }
  }
  return true;
}

// Samples compressed with MPEG audio become 16-bit samples at 44100 Hz, so
// that playback never decodes them; a resource error stops the conversion.
void ConvertBankFile(const std::string& path) {
  bool wasOpen = false;
  const int16_t saved = gCurResFile;
  const int16_t ref = OpenBankPath(path, &wasOpen);
  if (ref <= 0) return;
  UseResFile(ref);
  OpenResourceFile* file = FindOpenResourceFile(ref);
  // Ids are collected first because the loop below removes and adds 'snd ' resources, which may
  // shift the indexes that GetIndResourceInFile counts by.
  std::vector<int16_t> numbers;
  const int16_t count = CountResourcesInFile(file, kSnd);
  for (int16_t i = 1; i <= count; ++i) {
    // The lookup gets a copy, so whatever it writes through the pointer cannot disturb the loop
    // counter.
    int16_t index = i;
    if (ResourceEntry* entry = GetIndResourceInFile(file, kSnd, &index)) numbers.push_back(entry->id);
  }
  bool failed = false;
  for (int16_t number : numbers) {
    Handle stored = Get1Resource(kSnd, number);
    if (!stored) {
      ReportAlert("Erreur de ressource %d", ResError());
      failed = true;
      break;
    }
    // Once detached, the handle belongs to this loop, which must dispose of it on each path.
    DetachResource(stored);
    const auto* p = reinterpret_cast<const uint8_t*>(*stored);
    const auto size = static_cast<size_t>(GetHandleSize(stored));
    // The size test comes first, so that the big-endian flag word in the first two bytes is read
    // only from a resource large enough to hold a header. Samples without the MPEG flag stay as
    // they are.
    if (size < static_cast<size_t>(kSampleHeaderSize) || !((p[0] << 8 | p[1]) & kSampleMpeg)) {
      DisposeHandleGuarded(stored);
      continue;
    }
    Handle converted = nullptr;
    if (Handle sample = SampleFromStoredBytes(p, size)) {
      converted = CvtBuffDugit(sample, 16, SampleRateFromHz(44100), kSampleBigEndian);
      DisposeHandleGuarded(sample);
    }
    DisposeHandleGuarded(stored);
    if (!converted) {
      failed = true;
      break;
    }
    SampleHeader header;
    ReadSampleHeader(converted, &header);
    WriteStoredSampleHeader(converted, header);
    // The spare bytes at the end of a sample in memory are cut off before it is stored.
    SetHandleSize(converted, GetHandleSize(converted) - kSampleSpareBytes);
    // The old resource goes before the new one is added under the same id; otherwise the file
    // would hold two with that number.
    if (Handle old = Get1Resource(kSnd, number)) RemoveResource(old);
    AddResource(converted, kSnd, number, "");
    if (ResError() != noErr) {
      ReportAlert("Erreur de ressource %d", ResError());
      // AddResource takes over the handle only when it succeeds, so after an error it is still
      // ours to dispose of.
      DisposeHandleGuarded(converted);
      failed = true;
      break;
    }
    WriteResource(converted);
  }
  if (!failed) {
    // An empty 'Done' 128 resource marks a bank whose samples all went through without an error.
    if (Handle marker = NewHandle(0)) {
      AddResource(marker, kDone, 128, "");
      if (ResError() != noErr) DisposeHandleGuarded(marker);
    }
    UpdateResFile(ref);
  }
  if (!wasOpen) CloseResFile(ref);
  // The earlier file may have been closed meanwhile, so its number is looked up before it is made
  // current again.
  if (saved > 0 && FindOpenResourceFile(saved)) UseResFile(saved);
}

bool RefreshUserCopy(const char* name) {
  const std::string program = FolderOfID(gProgramFolders.zazevud);
  // The parameter file is copied for both kinds of base and its result is ignored: the copy of the
  // base alone decides what is returned.
  CopySoundFile(program.c_str(), kParamsFileName, gUserSoundFolder);
  const bool copied =
      IsSampledBase(name) ? CopySampledBase(name) : CopySoundFile(program.c_str(), name, gUserSoundFolder);
  // A sampled base's name is its folder, which opens as no bank file: only
  // a general-MIDI base is converted.
  if (copied) ConvertBankFile(std::string(gUserSoundFolder) + name);
  return copied;
}

// ---- Loading ----

void LocateCacheFolder() {
  // A base installed with the program sits in a folder the user may not
  // write to: its cache goes into the user's cache folder.
  const std::string program = FolderOfID(gProgramFolders.zazevud);
  const std::string userCache = FolderOfID(gSoundBankSettings.userCacheFolder);
  std::string cache = WithSlash(std::string(gLoadedSoundBase.folder) + "Cache");
  // Comparing only the first program.size() characters also matches folders below the program's,
  // such as that of a sampled base. Without a user cache folder the cache stays in "Cache/" inside
  // the base folder.
  if (!program.empty() && !userCache.empty() &&
      std::strncmp(gLoadedSoundBase.folder, program.c_str(), program.size()) == 0)
    cache = userCache;
  MakeFolder(cache);
  std::snprintf(gLoadedSoundBase.cacheFolder, sizeof gLoadedSoundBase.cacheFolder, "%s", cache.c_str());
}

// Below 20000 a line changes the first entry with that id. From 20000 on it moves a whole kit of
// 125 notes: for "20130 20250" the kit is 130 / 125 = 1, so the entries 20125 to 20249 change, and
// 20130 becomes 20130 % 125 + 20250 = 20255. Ids without an entry are ignored.
void ApplyRemapLine(int id, int value) {
  SoundBaseEntry* entries = SoundBaseEntries();
  if (id >= 20000) {
    const int kit = (id - 20000) / 125;
    for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
      const int entryId = entries[i].id;
      if (entryId < 20000 || (entryId - 20000) / 125 != kit) continue;
      const int replacement = entryId % 125 + value;
      // A sum that does not fit 16 bits is dropped and the entry keeps what it had.
      if (replacement >= -32768 && replacement <= 32767) entries[i].replacement = static_cast<int16_t>(replacement);
    }
    return;
  }
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    if (entries[i].id == id) {
      entries[i].replacement = static_cast<int16_t>(value);
      return;
    }
  }
}

// The base's remap file: the log folder's first, else the base folder's.
void ApplyRemapFile(const char* name) {
  char remap[kBankFileNameSize];
  std::snprintf(remap, sizeof remap, "%s", name);
  ReplaceExtension(remap, "cfg");
  FILE* file = OpenInLogFolder(remap, "r");
  if (!file) file = OpenFileUtf8((std::string(gLoadedSoundBase.folder) + remap).c_str(), "r");
  // Set even when there is no remap file: the entries then keep -1, and MapInstrumentSoundIds
  // finds no replacement to apply.
  gSoundBaseRemapApplied = true;
  if (!file) return;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    short id = -1, value = 0;
    // Blank lines and text that does not start with a number are skipped. An id alone on its line
    // gets the value 0.
    if (std::sscanf(line, "%hd %hd", &id, &value) < 1 || id < 0) continue;
    ApplyRemapLine(id, value);
  }
  std::fclose(file);
}

// The main bank file is read first and decides the result; the other files come from the cache or,
// when that does not match, from a full scan. The remap file comes last because ApplyRemapLine can
// only change entries already in the map.
bool LoadSampledBase(const char* name) {
  std::snprintf(gLoadedSoundBase.folder, sizeof gLoadedSoundBase.folder, "%s",
                WithSlash(CurrentFolder() + name).c_str());
  if (!FolderExists(gLoadedSoundBase.folder)) return false;
  LocateCacheFolder();
  const std::string main = MainBankName(name);
  uint64_t size = 0;
  int64_t time = 0;
  if (!GetBankFileFacts((gLoadedSoundBase.folder + main).c_str(), &size, &time) ||
      !LoadBankFile(main.c_str(), static_cast<uint32_t>(size), time))
    return false;

  bool wasOpen = false;
  const int16_t ref = OpenBankPath(gLoadedSoundBase.folder + main, &wasOpen);
  if (ref > 0) {
    UseResFile(ref);
    std::snprintf(gLoadedSoundBase.information, sizeof gLoadedSoundBase.information, "%s",
                  InformationText().c_str());
    if (!wasOpen) CloseResFile(ref);
  }

  bool scanned = ScanBankFolder(true, main.c_str());
  if (!scanned) {
    // The cache went with everything read so far: the main bank file is
    // read again, then every other one.
    FreeBankFileList();
    FreeSoundBaseMap();
    ResetDrumSets();
    scanned = LoadBankFile(main.c_str(), static_cast<uint32_t>(size), time) && ScanBankFolder(false, main.c_str());
  }
  if (scanned) ApplyRemapFile(name);
  return true;
}

bool LoadGeneralMidiBase(const char* name) {
  std::snprintf(gLoadedSoundBase.folder, sizeof gLoadedSoundBase.folder, "%s", CurrentFolder().c_str());
  LocateCacheFolder();
  const std::string params = gLoadedSoundBase.folder + std::string(kParamsFileName);
  // The stored number may belong to a file that was closed elsewhere, so it is closed only if it
  // is still open. The parameter file is optional: paramsFile stays 0 when it cannot be opened.
  if (gLoadedSoundBase.paramsFile > 0 && FindOpenResourceFile(gLoadedSoundBase.paramsFile))
    CloseResFile(gLoadedSoundBase.paramsFile);
  gLoadedSoundBase.paramsFile = 0;
  const int16_t paramsRef = OpenResFile(params.c_str());
  if (paramsRef > 0) gLoadedSoundBase.paramsFile = paramsRef;

  const std::string path = gLoadedSoundBase.folder + std::string(name);
  uint64_t size = 0;
  int64_t time = 0;
  if (!GetBankFileFacts(path.c_str(), &size, &time)) return false;
  // Opened once: the bank is read through the file it stays open as.
  const int16_t ref = OpenResFile(path.c_str());
  if (ref <= 0) return false;
  if (!LoadBankFile(name, static_cast<uint32_t>(size), time)) {
    CloseResFile(ref);
    return false;
  }
  // The list was emptied before loading, so entry 0 is this bank. Storing the number there hands
  // the open file over to the list, whose FreeBankFileList closes it; until then a failure must
  // close it here.
  if (BankFileEntry* entry = GetBankFileEntry(0)) entry->refNum = ref;
  UseResFile(ref);
  std::snprintf(gLoadedSoundBase.information, sizeof gLoadedSoundBase.information, "%s",
                InformationText().c_str());
  return true;
}

}  // namespace

void InitCheminDigitUser() {
  gUserSoundFolder[0] = 0;
  const std::string settings = FolderOfID(gProgramFolders.userSettings);
  if (FILE* file = OpenFileUtf8((settings + "PathBase.cfg").c_str(), "rb")) {
    char text[kPathBaseBytes + 1] = "";
    // The buffer is one byte longer than the most that is read, so the terminating zero fits even
    // after a full read.
    text[std::fread(text, 1, kPathBaseBytes, file)] = 0;
    std::fclose(file);
    text[std::strcspn(text, "\r\n")] = 0;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
    if (length > 0 && FolderExists(text)) {
      char full[kMaxLayerPath + 1];
      // The length test leaves room for both the slash that WithSlash may add and the final NUL. A
      // path that is too long falls through to the default folder.
      if (ResolveLayerPath(text, full, sizeof full) && std::strlen(full) + 1 < sizeof gUserSoundFolder) {
        std::snprintf(gUserSoundFolder, sizeof gUserSoundFolder, "%s", WithSlash(full).c_str());
        return;
      }
    }
  }
  if (settings.empty()) {
    ReportAlert("Can't create folder '%s'", "ZAZevud/");
    return;
  }
  const std::string folder = WithSlash(settings + kSoundFolderName);
  if (!FolderExists(folder)) {
    const OSErr error = DirCreate(gProgramFolders.userSettings, kSoundFolderName);
    if (error != noErr) {
      ReportAlert("InitCheminDigitUser : Dir Create error %d", error);
      ReportAlert("Can't create folder '%s'", "ZAZevud/");
      return;
    }
  }
  std::snprintf(gUserSoundFolder, sizeof gUserSoundFolder, "%s", folder.c_str());
}

void GetBankFileInfo(const char* folder, const char* name, int16_t* kind, int32_t* version) {
  *kind = -1;
  *version = 0;
  std::string path = WithSlash(folder) + name;
  // The information of a sampled base is in its main bank file: "Ambrel.sdb" leads to
  // "Ambrel.sdb/Ambrel.rsr".
  if (IsSampledBase(name)) path = WithSlash(path) + MainBankName(name);
  bool wasOpen = false;
  const int16_t saved = gCurResFile;
  const int16_t ref = OpenBankPath(path, &wasOpen);
  if (ref <= 0) return;
  UseResFile(ref);
  // The text ends with the version.
  const std::string text = InformationText();
  // Only the part after the last space is parsed, so a text ending in " 3.2" passes "3.2" on; a
  // text without a space is parsed whole.
  const size_t space = text.find_last_of(' ');
  *version = text.empty() ? 0 : ParseVersionNumber(text.c_str() + (space == std::string::npos ? 0 : space + 1));
  *kind = GetGMBankIndex(name);
  if (!wasOpen) CloseResFile(ref);
  if (saved > 0 && FindOpenResourceFile(saved)) UseResFile(saved);
}

bool CopySoundFile(const char* sourceFolder, const char* name, const char* destinationFolder) {
  std::string copied = name;
  FILE* source = OpenFileUtf8((WithSlash(sourceFolder) + copied).c_str(), "rb");
  // A missing "rsr" file may be present with ".rsf" added, as in "GMParams.rsr.rsf". The copy
  // keeps that longer name. When neither exists the result is false, without an alert.
  if (!source && HasExtension(name, "rsr")) {
    copied = std::string(name) + ".rsf";
    source = OpenFileUtf8((WithSlash(sourceFolder) + copied).c_str(), "rb");
  }
  if (!source) return false;
  CopyJob job = {source, false};
  const std::string destination = WithSlash(destinationFolder) + copied;
  const bool done = ReplaceFileContents(destination.c_str(), CopyBytes, &job);
  std::fclose(source);
  if (!done) {
    if (job.readFailed)
      ReportAlert("Write error on : %s ", copied.c_str());
    else
      ReportAlert("Copy file : can't open '%s' for writing", destination.c_str());
  }
  return done;
}

bool LoadSoundBanks(const char* name) {
  const int16_t savedFile = gCurResFile;
  PushPath();
  int16_t programKind = -1, userKind = -1;
  int32_t programVersion = 0, userVersion = 0;
  GetBankFileInfo(FolderOfID(gProgramFolders.zazevud).c_str(), name, &programKind, &programVersion);
  GetBankFileInfo(gUserSoundFolder, name, &userKind, &userVersion);
  // Both kinds derive from the same name, so they differ only when one copy could not be opened
  // and gave -1. A user's copy that is missing beside an installed one is therefore refreshed, and
  // otherwise the versions decide, an equal one being kept.
  const bool current = userKind > programKind || (userKind == programKind && userVersion >= programVersion);
  bool loaded = false;
  if (gUserSoundFolder[0] && (current || RefreshUserCopy(name)) &&
      SetCurrentFolderPath(0, gUserSoundFolder) == noErr)
    loaded = LoadSoundBankFolder(name);
  PopPath();
  if (savedFile > 0 && FindOpenResourceFile(savedFile)) UseResFile(savedFile);
  return loaded;
}

bool LoadSoundBankFolder(const char* name) {
  PushPath();
  // Everything of the previous base is cleared before the new one is read, so after a failed load
  // no sound of the old base remains in the map.
  gSoundBaseRemapApplied = false;
  gLoadedSoundBase.information[0] = 0;
  gLoadedSoundBase.loaded = false;
  std::snprintf(gLoadedSoundBase.name, sizeof gLoadedSoundBase.name, "%s", name);
  FreeBankFileList();
  ResetDrumSets();
  FreeSoundBaseMap();
  // Another base's sample files hold other records at other places.
  ForgetExternalSampleIndex();

  const bool loaded = IsSampledBase(name) ? LoadSampledBase(name) : LoadGeneralMidiBase(name);
  // NearestAvailableLowerId, which AddNamedSounds uses, needs the entries in id order, hence the
  // first sort. The added entries land at the end, hence the second. They come after the remap
  // file, so they carry no replacement.
  if (gSoundBaseMap.count > 0) {
    SortSoundBaseMap();
    AddNamedSounds();
    SortSoundBaseMap();
  }
  gLoadedSoundBase.loaded = loaded;
  PopPath();
  return loaded;
}

void UnloadSoundBanks() {
  if (gLoadedSoundBase.paramsFile > 0 && FindOpenResourceFile(gLoadedSoundBase.paramsFile))
    CloseResFile(gLoadedSoundBase.paramsFile);
  gLoadedSoundBase.paramsFile = 0;
  FreeBankFileList();
  FreeSoundBaseMap();
  gLoadedSoundBase.loaded = false;
}

bool SelectSampledBase() {
  UnloadSoundBanks();
  // LoadSoundBanks refreshes each base before loading it, and the first that loads ends the
  // search.
  for (const char* name : {kPreferredBase, "GMKFBASE.RSR", "GMKEBASE.RSR", "GMKDBASE.RSR"})
    if (LoadSoundBanks(name)) return true;
  // As at start: the general-MIDI bank installed with the program, so that a
  // change of language never leaves the program without sounds.
  PushPath();
  // This bank is loaded straight from the program's folder, without a user's copy, so it still
  // works when the user's sound folder cannot be used.
  const bool loaded = gProgramFolders.zazevud != 0 && SetCurrentFolderID(gProgramFolders.zazevud) == noErr &&
                      LoadSoundBankFolder(kInstalledGMBase);
  PopPath();
  return loaded;
}
