// The bank files of the loaded sound base: one entry per file, in reading
// order, with the file's size and time; reading a bank file into the
// sound-base map and the drum sets; opening a sound's bank file on demand;
// and the base folder's cache file, which spares the next start opening
// every bank file again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/folders.h"

constexpr size_t kBankFileNameSize = 256;

struct BankFileEntry {
  int16_t refNum;  // 0 not open, -1 closed by CloseSoundBankFiles, > 0 open
  char name[kBankFileNameSize];
  uint8_t templateFlag;  // of the last sound registered from the file
  uint32_t size;         // low 32 bits
  int64_t time;          // seconds since 1904
  uint8_t seen;          // while the cache is validated
};

// The loaded base: where it came from and what it says of itself.
struct LoadedSoundBase {
  bool loaded;
  char name[kBankFileNameSize];
  char folder[kFolderPathSize];       // the base folder, ending in '/'
  char cacheFolder[kFolderPathSize];  // ending in '/'
  char information[256];              // its 'STRc' 1000 text
  int16_t paramsFile;                 // the open "GMParams.rsr", 0 when none
};
extern LoadedSoundBase gLoadedSoundBase;

int32_t BankFileCount();
// Null outside the list.
BankFileEntry* GetBankFileEntry(int32_t index);
// Closes every bank file and empties the list.
void FreeBankFileList();
// Records the template flag of a sound registered from the file.
void SetBankFileTemplateFlag(int16_t index, uint8_t flag);

// 0..5 for the six lettered general-MIDI bases, 6 for every other name.
int16_t GetGMBankIndex(const char* name);

// The size and time (seconds since 1904) of a plain file given by a layer
// path; false for a missing file or a folder.
bool GetBankFileFacts(const char* path, uint64_t* size, int64_t* time1904);

// Reads the bank file (a name in the base folder) into a new entry of the
// list, its drum sets and its sounds; false when it cannot be opened.
bool LoadBankFile(const char* name, uint32_t size, int64_t time1904);

// Makes current the bank file that holds the sound, opening it from the
// base folder when needed; false when no file holds it or it cannot open.
bool UseBankFileOfSound(int16_t id);
// Closes every bank file but the first, marking each -1.
void CloseSoundBankFiles();

// Lists the "*.rsr" and "*.rsl" files of the base folder but the main bank
// file. With the cache: the cache file is read and must match every file
// exactly, else the lists are emptied and the result is false. Without:
// each file is read and a new cache file is written.
bool ScanBankFolder(bool useCache, const char* mainBankName);

// The cache file of the loaded base, in its cache folder (a layer path).
void BankCachePath(char* path, size_t capacity);
// The loaded base's name without its extension: the cache and
// filtered-sample files are named after it.
void LoadedBaseStem(char* stem, size_t capacity);

// What the application tells the sound banks at start; the defaults serve
// a program without those folders (language 1, no user cache or
// temporary folder).
struct SoundBankSettings {
  // The interface-language number: the sound names depend on it, so a cache
  // file written under another language is not used.
  int16_t (*InterfaceLanguage)();
  // The user's cache folder, which takes the cache and filtered-sample
  // files of a base in the program's own (read-only) folder.
  int32_t userCacheFolder;
  // The folder of the run's own temporary files.
  int32_t temporaryFolder;
};
extern SoundBankSettings gSoundBankSettings;
