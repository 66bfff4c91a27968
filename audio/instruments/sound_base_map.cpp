/*
 * Keeps the table of sound ids known to the loaded base and answers which sound stands in for a
 * requested id. Entries are appended while bank files are read, completed with sounds that only
 * the sound list names, then sorted by id. The lookups scan the table in order;
 * NearestAvailableLowerId gives right answers only once it is sorted. Pointers into the table come
 * from a handle whose block may move when it grows, so they must be fetched again after an entry
 * is added.
 */
#include "audio/instruments/sound_base_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/instruments/drum_sets.h"
#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_ids.h"
#include "audio/instruments/sound_names.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/resources.h"

SoundBaseMap gSoundBaseMap = {nullptr, 0, 0};
bool gSoundBaseRemapApplied = false;

namespace {

constexpr int32_t kFirstCapacity = 1000;
constexpr int32_t kCapacityStep = 100;

struct DefaultName {
  int16_t id;
  const char* name;
};
// Sampled sounds that banks carry without a name.
constexpr DefaultName kDefaultNames[] = {
    {3809, "Techno bass"}, {2419, "Nylon Str. 2"}, {8709, "Techno 1"}, {8719, "Techno 2"}};

// A full scan, because AddNamedSounds appends behind the sorted part; it also catches an id that
// the sound list names twice.
bool HasEntry(int16_t id) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    if (entries[i].id == id) return true;
  }
  return false;
}

}  // namespace

int32_t AddSoundBaseEntry(int16_t bankFileIndex) {
  // Room for 1000 entries at first, then 100 more each time: the 1001st entry raises the capacity
  // to 1100. When memory is short, count and capacity stay unchanged.
  if (gSoundBaseMap.count >= gSoundBaseMap.capacity) {
    const int32_t capacity =
        gSoundBaseMap.capacity == 0 ? kFirstCapacity : gSoundBaseMap.capacity + kCapacityStep;
    const Size bytes = static_cast<Size>(sizeof(SoundBaseEntry)) * capacity;
    if (!gSoundBaseMap.entries) {
      gSoundBaseMap.entries = NewHandleClear(bytes);
      if (!gSoundBaseMap.entries) return -1;
    } else {
      SetHandleSizeGuarded(gSoundBaseMap.entries, bytes);
      if (MemError() != noErr) return -1;
    }
    gSoundBaseMap.capacity = capacity;
  }
  SoundBaseEntry& entry = SoundBaseEntries()[gSoundBaseMap.count];
  std::memset(&entry, 0, sizeof entry);
  entry.bankFileIndex = bankFileIndex;
  // Zero would count as a valid replacement, so "none" has to be -1.
  entry.replacement = -1;
  return gSoundBaseMap.count++;
}

// The name comes from the sound list, else from the bank, else from the defaults or "Anonyme ID"
// with the number. The caller's flag becomes the state only when GetSoundName returns true with a
// name; otherwise the sound counts as unnamed.
bool RegisterSampledSound(int16_t bankFileIndex, int16_t id, int16_t alias, int32_t flag, const char* name,
                          uint8_t hasStrc, uint8_t templateFlag) {
  const int32_t index = AddSoundBaseEntry(bankFileIndex);
  if (index < 0) return false;
  SoundBaseEntry& entry = SoundBaseEntries()[index];
  entry.id = id;
  entry.alias = alias;

  char chosen[kSoundNameSize];
  const bool offered = GetSoundName(id, chosen);
  if (chosen[0]) {
    entry.state = offered ? flag : kSoundSampledUnnamed;
  } else {
    entry.state = kSoundSampledUnnamed;
    if (name && name[0]) {
      std::snprintf(chosen, sizeof chosen, "%s", name);
    } else {
      std::snprintf(chosen, sizeof chosen, "Anonyme ID %d", id);
      for (const DefaultName& known : kDefaultNames) {
        if (known.id == id) std::snprintf(chosen, sizeof chosen, "%s", known.name);
      }
    }
  }
  // Translated last, so that a name from any of these sources can be replaced.
  if (const char* translated = FindSoundNameTranslation(chosen)) {
    std::snprintf(chosen, sizeof chosen, "%s", translated);
  }
  // Names are cut to what the entry holds.
  const size_t length = strnlen(chosen, sizeof entry.name - 1);
  std::memcpy(entry.name, chosen, length);
  entry.name[length] = 0;
  entry.hasStrc = hasStrc;
  entry.templateFlag = templateFlag;
  // Sounds known by name only have bank index -1 and no file to mark.
  if (bankFileIndex >= 0) SetBankFileTemplateFlag(bankFileIndex, templateFlag);
  return true;
}

void AddNamedSounds() {
  const int count = CountStrList(kMelodicSoundNamesList);
  for (int i = 1; i <= count; ++i) {
    char text[256];
    GetIndString(text, kMelodicSoundNamesList, static_cast<int16_t>(i));
    short id = 0;
    if (!ListedSoundId(text, &id) || HasEntry(id)) continue;
    const char* space = std::strchr(text, ' ');
    // A '+' right after the first space keeps the sound out of the map unless a bank file supplied
    // it.
    if (space && space[1] == '+') continue;
    // The empty name is enough, since RegisterSampledSound looks the id up in the sound list
    // itself. The new entries are never kSoundSampledNamed, so they cannot affect the next search
    // for a lower id.
    RegisterSampledSound(-1, id, NearestAvailableLowerId(id), kSoundNamedOnly, "", 0, 0);
  }
}

void SortSoundBaseMap() {
  SoundBaseEntry* entries = SoundBaseEntries();
  if (!entries) return;
  // A stable sort keeps entries with equal ids in the order they were registered, so the lookups
  // that take the first match find the earliest one.
  std::stable_sort(entries, entries + gSoundBaseMap.count,
                   [](const SoundBaseEntry& a, const SoundBaseEntry& b) { return a.id < b.id; });
}

void FreeSoundBaseMap() {
  if (gSoundBaseMap.entries) DisposeHandleGuarded(gSoundBaseMap.entries);
  gSoundBaseMap = {nullptr, 0, 0};
}

int16_t MapSoundId(int16_t id) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    if (entries[i].id == id) return entries[i].replacement >= 0 ? entries[i].replacement : id;
  }
  return id;
}

// Stops at the first id not below the requested one, which is why the order matters. Only sampled
// sounds named by the list count; 0 means there is none.
int16_t NearestAvailableLowerId(int16_t id) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  int16_t found = 0;
  for (int32_t i = 0; i < gSoundBaseMap.count && entries[i].id < id; ++i) {
    if (entries[i].state == kSoundSampledNamed) found = entries[i].id;
  }
  return found;
}

int16_t FindNearestSoundId(int16_t id) {
  if (static_cast<uint16_t>(id) < kFirstPercussionSoundId) return NearestAvailableLowerId(id);
  // The lowest available kit with the nearest note: the requested kit does
  // not count.
  const int note = (id - kFirstPercussionSoundId) % kPercussionNotesPerKit;
  const SoundBaseEntry* entries = SoundBaseEntries();
  int16_t best = 0;
  int64_t bestScore = 0;
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    if (entries[i].id < kFirstPercussionSoundId) continue;
    const int d = entries[i].id - kFirstPercussionSoundId;
    // One kit step adds 10000 and one note step 10: a note 30 away in kit 0 scores 300 and beats
    // an exact match in kit 1 at 10000. On a tie the earlier entry stays.
    const int64_t score =
        (std::abs(d % kPercussionNotesPerKit - note) + int64_t{d / kPercussionNotesPerKit} * 1000) * 10;
    if (best == 0 || score < bestScore) {
      best = entries[i].id;
      bestScore = score;
    }
  }
  return best;
}

bool FindClosestSoundBaseEntry(int16_t id, char* name, size_t nameSize) {
  const SoundBaseEntry* entries = SoundBaseEntries();
  if (gSoundBaseMap.count == 0) {
    std::snprintf(name, nameSize, "???");
    return false;
  }
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (int32_t i = 0; i < gSoundBaseMap.count; ++i) {
    int64_t distance = std::abs(entries[i].id - id);
    // An entry from another hundred counts a thousandfold: for 2401, the entry 2399 scores 2000
    // and loses to 2419, which scores 18.
    if (entries[i].id / 100 != id / 100) distance *= 1000;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  std::snprintf(name, nameSize, "%s", entries[best].name);
  return true;
}

bool GetSoundBaseEntryInfo(int32_t index, int16_t* id, char* name, int16_t* group) {
  if (index < 0 || index >= gSoundBaseMap.count) return false;
  const SoundBaseEntry& entry = SoundBaseEntries()[index];
  *id = entry.id;
  std::snprintf(name, kSoundBaseNameSize, "%s", entry.name);
  // Each family spans 800 ids, eight programs of 100: 2419 / 800 gives group 3.
  if (entry.id < kFirstPercussionSoundId) {
    *group = static_cast<int16_t>(entry.id / 800);
  } else {
    *group = static_cast<int16_t>(
        DrumSetIndexOfKit((entry.id - kFirstPercussionSoundId) / kPercussionNotesPerKit));
  }
  return true;
}

void MapInstrumentSoundIds(int16_t documentBaseIndex, int32_t* soundIds, int32_t count,
                           bool overrideSinging) {
  // Ids of bases 6 and later are already those of the loaded base.
  if (!gSoundBaseRemapApplied || documentBaseIndex >= 6) return;
  const SoundBaseEntry* entries = SoundBaseEntries();
  for (int32_t k = 0; k < count; ++k) {
    const auto id = static_cast<int16_t>(soundIds[k]);
    int32_t exact = -1;
    int32_t lower = -1;
    // Without an exact entry, the highest id below the requested one lends its replacement: if
    // 2400 is replaced by 2405 and 2403 is not in the map, 2403 becomes 2405 too. This search does
    // not depend on the order of the entries.
    for (int32_t i = 0; i < gSoundBaseMap.count && exact < 0; ++i) {
      if (entries[i].id == id) {
        exact = i;
      } else if (entries[i].id < id && (lower < 0 || entries[i].id > entries[lower].id)) {
        lower = i;
      }
    }
    int16_t mapped = id;
    if (exact >= 0) {
      if (entries[exact].replacement >= 0) mapped = entries[exact].replacement;
    } else if (lower >= 0 && entries[lower].replacement >= 0) {
      mapped = entries[lower].replacement;
    }
    // Singing voices keep their id unless the caller asks for them to be replaced as well.
    if (IsSingingVoiceId(id) && !overrideSinging) continue;
    soundIds[k] = mapped;
  }
}
