// The drum sets: the percussion kits, each with the note-name list that
// names its notes, sorted by kit number.
#pragma once

#include <cstdint>

struct DrumSetEntry {
  uint8_t builtIn;
  char name[129];
  int16_t kit;       // 0..127
  int16_t noteList;  // 'STR#' 402..405, or -1
};

struct DrumSetList {
  DrumSetEntry* sets;
  int32_t count;
};
extern DrumSetList gDrumSets;

// Frees the sets and translations, rebuilds the translations from the note
// lists and adds the ten built-in sets.
void ResetDrumSets();
void AddDrumSet(const char* name, int16_t kit, int16_t noteList, uint8_t builtIn);
void FreeDrumSets();
// The set that serves a kit: the defined set at or below it (-1 for none).
int32_t DrumSetIndexOfKit(int32_t kit);
