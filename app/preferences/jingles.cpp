/*
 * Keeps jingle names in a global array of handles filled by a folder scan, and plays one by
 * rebuilding its path from the stored name. A scan disposes of the earlier names first, so it can
 * be repeated. Playing stops the current playback and resets the live output configuration before
 * opening the file.
 */
#include "app/preferences/jingles.h"

#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/stand_ins.h"
#include "audio/export/open_and_play.h"
#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

Handle gJingles[kJingleSlotCount] = {};

namespace {

constexpr char kJingleQuality[] = "DIGIT_QUALITE_OPTIMISE";
constexpr OSErr kNotPlayed = -1;

std::string JinglesFolder() {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.jingles, folder);
  return folder;
}

}  // namespace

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
    // In a do loop, continue jumps to the condition, so a skipped folder still moves on to the
    // next entry.
    if (it.attributes & kEntryFolder) continue;
    char base[kFolderPathSize];
    SplitFileExtension(it.name, base, nullptr);
    // The terminating zero is counted, so PlayJingle can read the handle's contents as a C string.
    Size length = static_cast<Size>(std::strlen(base)) + 1;
    Handle name = NewHandle(length);
    // Leaving the loop keeps the names already stored and still closes the iterator.
    if (!name) break;
    std::memcpy(*name, base, static_cast<size_t>(length));
    gJingles[slot++] = name;
  } while (slot < kJingleSlotCount && NextFolderEntry(&it));
  CloseFolderIterator(&it);
}

OSErr PlayJingle(int index) {
  if (index < 0 || index >= kJingleSlotCount || !gJingles[index]) return noErr;
  std::string name = std::string(*gJingles[index]) + ".tlv";
  StopPlayback(false);
  // The flags taken here are put back whether or not the file played.
  const uint32_t flags = TakeLiveFlags();
  // A jingle plays on the default output, whatever the document chose.
  SetDefaultOutputConfig(&LiveOutputConfig());
  AllocMixerVoiceTable(LiveOutputConfig());
  const bool played = OpenAndPlayFile((JinglesFolder() + name).c_str(), nullptr, nullptr, kJingleQuality, -1, 0, 0,
                                      0, 0);
  if (!played) LogLine("Can't play %s", name.c_str());
  RestoreLiveFlags(flags);
  return played ? noErr : kNotPlayed;
}
