#include "app/preferences/jingles.h"

#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

Handle gJingles[kJingleSlotCount] = {};

namespace {

constexpr char kJingleQuality[] = "DIGIT_QUALITE_OPTIMISE";
constexpr OSErr kNoEngine = -1;

void NoPlayback() {}
uint32_t NoLiveFlags() { return 0; }
void NoRestore(uint32_t) {}
void NoOutput() {}
OSErr NothingPlays(const char*, const char*, int32_t, int32_t, int32_t) { return kNoEngine; }

std::string JinglesFolder() {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.jingles, folder);
  return folder;
}

}  // namespace

JingleServices gJingleServices = {NoPlayback, NoLiveFlags, NoRestore, NoOutput, NothingPlays};

void FreeJingleList() {
  for (Handle& slot : gJingles) {
    if (slot) DisposeHandle(slot);
    slot = nullptr;
  }
}

void ScanJingles() {
  FreeJingleList();
  std::string folder = JinglesFolder();
  if (folder.empty()) return;
  FolderIterator it;
  if (!OpenFolderIterator((folder + "*.tlv").c_str(), 0, &it)) return;
  int slot = 0;
  do {
    if (it.attributes & kEntryFolder) continue;
    char base[kFolderPathSize];
    SplitFileExtension(it.name, base, nullptr);
    Size length = static_cast<Size>(std::strlen(base)) + 1;
    Handle name = NewHandle(length);
    if (!name) break;
    std::memcpy(*name, base, static_cast<size_t>(length));
    gJingles[slot++] = name;
  } while (slot < kJingleSlotCount && NextFolderEntry(&it));
  CloseFolderIterator(&it);
}

OSErr PlayJingle(int index) {
  if (index < 0 || index >= kJingleSlotCount || !gJingles[index]) return noErr;
  std::string name = std::string(*gJingles[index]) + ".tlv";
  gJingleServices.StopPlayback();
  uint32_t flags = gJingleServices.TakeLiveFlags();
  gJingleServices.UseDefaultDigitalOutput();
  OSErr error =
      gJingleServices.OpenAndPlayFile((JinglesFolder() + name).c_str(), kJingleQuality, -1, -1, 0);
  if (error != noErr) LogLine("Can't play %s", name.c_str());
  gJingleServices.RestoreLiveFlags(flags);
  return error;
}
