// Folders remembered per kind of file, seeded from "chemins.cfg" (read,
// never written) and updated as the user moves about.
#include <cstring>
#include <vector>

#include "toolbox/core/dialogs.h"
#include "toolbox/core/program_folders.h"

// Maps four-character keys to folder IDs for the file dialogs. The first lookup or store loads the
// table through LoadKeyFolders, which reads the file and then overrides a fixed set of keys; later
// changes stay in memory. MakeKeyFolderCurrent carries a remembered folder into the dialogs and
// the current folder, and SetKeyFolderToCurrent stores the current folder under a key. Folder ID 0
// means that no folder is known.
int32_t gDialogInitialFolder = 0;

namespace {

struct KeyFolder {
  uint32_t key;
  int16_t volume;
  int32_t folderID;
};

std::vector<KeyFolder> gKeyFolders;
bool gKeyFoldersLoaded = false;

constexpr uint32_t kCheminsMagic = 0x15620001;
// Key in bytes 0-3, volume in 4-5, four bytes skipped, then 512 bytes of path from offset 10: 10 +
// 512 = 522.
constexpr size_t kEntrySize = 522;

// Keeps one entry per key: a later call overwrites the earlier values, so the order of calls
// decides which one stays.
void Register(uint32_t key, int16_t volume, int32_t folderID) {
  for (KeyFolder& entry : gKeyFolders)
    if (entry.key == key) {
      entry.volume = volume;
      entry.folderID = folderID;
      return;
    }
  gKeyFolders.push_back({key, volume, folderID});
}

// Works from the last byte down: 01 00 62 15 gives 0x15, 0x1562, 0x156200, then 0x15620001. At
// most four bytes fit the result.
uint32_t LittleEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void ReadChemins() {
  PushPath();
  if (gProgramFolders.userSettings != 0) SetCurrentFolderID(gProgramFolders.userSettings);
  FILE* file = OpenFileUtf8("chemins.cfg", "rb");
  if (file) {
    uint8_t header[6];
    if (std::fread(header, 1, 6, file) == 6 && LittleEndian(header, 4) == kCheminsMagic) {
      uint32_t count = LittleEndian(header + 4, 2);
      // A count the file does not hold stops at the last whole entry.
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[kEntrySize];
        if (std::fread(entry, 1, kEntrySize, file) != kEntrySize) break;
        char path[513];
        std::memcpy(path, entry + 10, 512);
        // The stored path may fill all 512 bytes without a zero, so one is added here.
        path[512] = 0;
        SetCurrentFolderByName(path, 0);
        int32_t current = 0;
        GetCurrentFolder(nullptr, nullptr, &current);
        Register(LittleEndian(entry, 4), static_cast<int16_t>(LittleEndian(entry + 4, 2)), current);
      }
    }
    std::fclose(file);
  }
  PopPath();
}

void LoadKeyFolders() {
  if (gKeyFoldersLoaded) return;
  // Set before reading, so a missing or unreadable file is not tried again until ForgetKeyFolders.
  gKeyFoldersLoaded = true;
  ReadChemins();
  // This program keeps no folders of these kinds, whatever the file says.
  static const char kFixed[][5] = {"EXGR", "EPSF", "PARO", "DIGI", "ORGA", "GAFO", "COLO",
                                   "HARM", "DIAG", "LOIS", "FXI!", "PalU", "Clav", "Neck",
                                   "ACCO", "MODL", "Voix", "Scri", "Susr", "PATT", "VIPH"};
  // Must follow ReadChemins, since Register replaces whatever the file gave for these keys.
  for (const auto& key : kFixed) Register(FourCharCode(key), 0, 0);
}

}  // namespace

void GetKeyFolder(uint32_t key, int16_t* volume, int32_t* folderID) {
  LoadKeyFolders();
  // Answered from the current folder at each call, before the table is searched, so an entry
  // stored under this key has no effect here.
  if (key == FourCharCode("CURE")) {
    *volume = kLayerVolume;
    GetCurrentFolder(nullptr, nullptr, folderID);
    return;
  }
  for (const KeyFolder& entry : gKeyFolders)
    if (entry.key == key) {
      *volume = entry.volume;
      *folderID = entry.folderID;
      return;
    }
  *folderID = 0;
  bool musical = key == FourCharCode("JUKE") || key == FourCharCode("MUSJ") || key == FourCharCode("MUSL");
  *volume = musical ? kLayerVolume : 0;
}

void MakeKeyFolderCurrent(uint32_t key) {
  int16_t volume;
  int32_t folderID;
  GetKeyFolder(key, &volume, &folderID);
  gDialogInitialFolder = folderID;
  SetDialogInitialFolders(folderID);
  // With ID 0 the dialogs are still told, but the current folder stays where it was.
  if (folderID != 0) SetCurrentFolderID(folderID);
}

void SetKeyFolderToCurrent(uint32_t key) {
  LoadKeyFolders();
  int32_t current = 0;
  GetCurrentFolder(nullptr, nullptr, &current);
  Register(key, kLayerVolume, current);
}

void ForgetKeyFolders() {
  gKeyFolders.clear();
  gKeyFoldersLoaded = false;
}
