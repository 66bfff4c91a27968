/*
 * Holds the percussion kits in one heap array that stays ordered by kit number, which the lookup
 * by kit depends on. A reset empties the array, clears the sound-name translations, refills them
 * from the paired note lists and then inserts the built-in sets one by one. An insertion can move
 * the array and shift its entries, so a pointer or index into it holds only until the next
 * insertion or reset.
 */
#include "audio/instruments/drum_sets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/instruments/sound_names.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/resources.h"

DrumSetList gDrumSets = {nullptr, 0};

namespace {

struct BuiltInSet {
  int16_t kit;
  int16_t noteList;
};

// In the order of their names in the drum-set name list.
constexpr BuiltInSet kBuiltInSets[] = {
    {0, kStandardKitNotesList},   {8, kStandardKitNotesList},  {16, kStandardKitNotesList},
    {24, kStandardKitNotesList},  {32, kStandardKitNotesList}, {40, kBrushKitNotesList},
    {48, kOrchestraKitNotesList}, {56, kEffectKitNotesList},   {25, kStandardKitNotesList},
    {26, kStandardKitNotesList},
};

// Each note list with its translation list, string by string; lists of
// different lengths do not pair.
void AddNoteListTranslations() {
  for (int16_t k = 0; k < 4; ++k) {
    const int16_t written = static_cast<int16_t>(kStandardKitNotesList + k);
    const int16_t displayed = static_cast<int16_t>(kKitNoteTranslationsList + k);
    const int count = CountStrList(written);
    if (count != CountStrList(displayed)) continue;
    for (int n = 1; n <= count; ++n) {
      char from[256];
      char to[256];
      GetIndString(from, written, static_cast<int16_t>(n));
      // A name that already has a translation keeps it, so when two kits' lists share a name the
      // earlier list wins.
      if (FindSoundNameTranslation(from)) continue;
      GetIndString(to, displayed, static_cast<int16_t>(n));
      AddSoundNameTranslation(from, to);
    }
  }
}

}  // namespace

void FreeDrumSets() {
  std::free(gDrumSets.sets);
  gDrumSets = {nullptr, 0};
}

void AddDrumSet(const char* name, int16_t kit, int16_t noteList, uint8_t builtIn) {
  // The result goes into its own pointer because a failed realloc leaves the old block valid: the
  // list then stays as it was and the new set is dropped.
  auto* grown = static_cast<DrumSetEntry*>(
      std::realloc(gDrumSets.sets, sizeof(DrumSetEntry) * static_cast<size_t>(gDrumSets.count + 1)));
  if (!grown) return;
  gDrumSets.sets = grown;
  // Kept sorted by kit: the new set goes after every set of a kit not above its own.
  int32_t at = gDrumSets.count;
  // With kits 0, 8, 16, 24, 32, 40, 48 and 56 in place, adding 25 moves the last four up and puts
  // it right after 24.
  while (at > 0 && grown[at - 1].kit > kit) {
    grown[at] = grown[at - 1];
    --at;
  }
  DrumSetEntry& set = grown[at];
  // The slot still holds the entry that was shifted out of it, or raw memory from realloc.
  std::memset(&set, 0, sizeof set);
  set.builtIn = builtIn;
  std::snprintf(set.name, sizeof set.name, "%s", name ? name : "");
  set.kit = kit;
  set.noteList = noteList;
  ++gDrumSets.count;
}

void ResetDrumSets() {
  FreeDrumSets();
  ClearSoundNameTranslations();
  AddNoteListTranslations();
  int16_t index = 1;
  for (const BuiltInSet& builtIn : kBuiltInSets) {
    char name[256];
    GetIndString(name, kDrumSetNamesList, index++);
    AddDrumSet(name, builtIn.kit, builtIn.noteList, 1);
  }
}

int32_t DrumSetIndexOfKit(int32_t kit) {
  // An empty list gives -1, and a single set serves whatever kit is asked for.
  if (gDrumSets.count < 2) return gDrumSets.count - 1;
  // With the built-in sets, kit 27 stops at index 5 (kit 26) because the next set is kit 32. Of
  // several sets with the same kit the last is found, and a kit below the first set gets index 0.
  for (int32_t i = 0; i + 1 < gDrumSets.count; ++i) {
    if (gDrumSets.sets[i + 1].kit > kit) return i;
  }
  return gDrumSets.count - 1;
}
