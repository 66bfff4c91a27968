#include "audio/instruments/sound_names.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_ids.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/resources.h"

namespace {

std::vector<std::pair<std::string, std::string>> gTranslations;

// Copies at most size - 1 bytes and a terminating zero.
void CopyName(char* destination, const char* source, size_t size) {
  std::snprintf(destination, size, "%s", source);
}

}  // namespace

void ClearSoundNameTranslations() { gTranslations.clear(); }

void AddSoundNameTranslation(const char* written, const char* displayed) {
  gTranslations.emplace_back(written, displayed);
}

const char* FindSoundNameTranslation(const char* written) {
  for (const auto& pair : gTranslations) {
    if (pair.first == written) return pair.second.c_str();
  }
  return nullptr;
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
  const int count = CountStrList(kMelodicSoundNamesList);
  for (int i = 1; i <= count; ++i) {
    char text[256];
    GetIndString(text, kMelodicSoundNamesList, static_cast<int16_t>(i));
    short listed = 0;
    if (std::sscanf(text, "%hd", &listed) != 1 || listed != id) continue;
    const char* space = std::strchr(text, ' ');
    if (!space) return true;
    const bool marked = space[1] == '+';
    CopyName(name, space + 1 + (marked ? 1 : 0), kSoundNameSize);
    return !marked;
  }
  return true;
}
