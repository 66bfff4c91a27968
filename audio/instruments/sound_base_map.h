// The sound-base map: one entry per sound id that the loaded base knows,
// sampled in a bank file or named by the interface language's sound list,
// and the lookups that choose which sound is played for a requested id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

constexpr int kSoundBaseNameSize = 64;

// Entry states.
constexpr int32_t kSoundSampledNamed = 0;    // sampled, named by the sound list
constexpr int32_t kSoundNamedOnly = 1;       // named by the list, no sample in the base
constexpr int32_t kSoundSampledUnnamed = 2;  // sampled, not named (or named with '+')

struct SoundBaseEntry {
  int16_t bankFileIndex;  // -1 when no bank file carries the sound
  int32_t state;
  uint8_t hasStrc;       // the bank file also holds a 'STRc' with the id
  uint8_t templateFlag;  // copied from the sound's template
  char name[kSoundBaseNameSize];
  int16_t id;
  int16_t alias;        // template number of a sampled sound; nearest lower id of a named one
  int16_t replacement;  // -1 when none
};

// One growable array, sorted by id once a base is loaded.
struct SoundBaseMap {
  Handle entries;
  int32_t count;
  int32_t capacity;
};
extern SoundBaseMap gSoundBaseMap;
// Set by the base loader when a remap file gave the loaded base replacements.
extern bool gSoundBaseRemapApplied;

inline SoundBaseEntry* SoundBaseEntries() {
  return gSoundBaseMap.entries ? reinterpret_cast<SoundBaseEntry*>(*gSoundBaseMap.entries) : nullptr;
}

// The index of a new entry (bank index, no replacement); -1 when memory is short.
int32_t AddSoundBaseEntry(int16_t bankFileIndex);
bool RegisterSampledSound(int16_t bankFileIndex, int16_t id, int16_t alias, int32_t flag, const char* name,
                          uint8_t hasStrc, uint8_t templateFlag);
// Adds every sound the sound list names and the base lacks (unless marked '+').
void AddNamedSounds();
void SortSoundBaseMap();
void FreeSoundBaseMap();

int16_t MapSoundId(int16_t id);
int16_t NearestAvailableLowerId(int16_t id);
// The id to play when a sound is missing; 0 when there is none.
int16_t FindNearestSoundId(int16_t id);
// The name of the entry nearest the id, preferring its program; "???" and
// false for an empty map.
bool FindClosestSoundBaseEntry(int16_t id, char* name, size_t nameSize);
// The entry's id, name (kSoundBaseNameSize bytes) and group: the General
// MIDI family for melodic ids, the drum set for percussion ids.
bool GetSoundBaseEntryInfo(int32_t index, int16_t* id, char* name, int16_t* group);
// Rewrites a score's instrument sound ids to the loaded base's
// replacements, for a score saved with the base of `documentBaseIndex`.
void MapInstrumentSoundIds(int16_t documentBaseIndex, int32_t* soundIds, int32_t count, bool overrideSinging);
