#include "audio/instruments/sound_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_ids.h"
#include "toolbox/core/resources.h"

namespace {

// Looked up for every sound a base registers: by name, not one by one.
std::unordered_map<std::string, std::string> gTranslations;

// Copies at most size - 1 bytes and a terminating zero.
void CopyName(char* destination, const char* source, size_t size) {
  std::snprintf(destination, size, "%s", source);
}

}  // namespace

void ClearSoundNameTranslations() { gTranslations.clear(); }

void AddSoundNameTranslation(const char* written, const char* displayed) {
  gTranslations.emplace(written, displayed);  // an earlier pair for the name stays
}

const char* FindSoundNameTranslation(const char* written) {
  const auto found = gTranslations.find(written);
  return found == gTranslations.end() ? nullptr : found->second.c_str();
}

bool ListedSoundId(const char* text, short* id) {
  // strtol reads the number as the "%hd" conversion does, without the cost
  // of a formatted scan for every entry of a long list.
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  *id = static_cast<short>(value);
  return true;
}

void GetPercussionSoundName(int16_t id, char* name) {
  name[0] = 0;
  if (gDrumSets.count == 0) return;
  const int32_t set = DrumSetIndexOfKit((id - kFirstPercussionSoundId) / kPercussionNotesPerKit);
  if (set < 0 || gDrumSets.sets[set].noteList < 0) return;
  const int note = (id - kFirstPercussionSoundId) % kPercussionNotesPerKit;
  // Note lists start at note 27; lower notes have no string.
  if (note - 26 >= 1) GetIndString(name, gDrumSets.sets[set].noteList, static_cast<int16_t>(note - 26));
  if (const char* translated = FindSoundNameTranslation(name)) CopyName(name, translated, kSoundNameSize);
}

bool GetSoundName(int16_t id, char* name) {
  name[0] = 0;
  if (id >= kFirstPercussionSoundId) {
    GetPercussionSoundName(id, name);
    return true;
  }
  IndStringCursor names = FirstIndString(kMelodicSoundNamesList);
  char text[256];
  while (NextIndString(&names, text)) {
    short listed = 0;
    if (!ListedSoundId(text, &listed) || listed != id) continue;
    const char* space = std::strchr(text, ' ');
    if (!space) return true;
    const bool marked = space[1] == '+';
    CopyName(name, space + 1 + (marked ? 1 : 0), kSoundNameSize);
    return !marked;
  }
  return true;
}
