#include "engine/model/accompaniment.h"

#include <cstring>

#include "engine/model/attached_items.h"
#include "engine/model/staves.h"

void InitUseList(UseList* list) {
  std::memset(list, 0, sizeof *list);
  const int16_t defaults[9] = {0, 42, 14, 0, 246, 248, 254, 240, 2};
  std::memcpy(list->values, defaults, sizeof defaults);
}

void FreeUseList(UseList* list) {
  DisposeHandleAndClear(&list->entries);
  list->entryCount = 0;
}

void FreeGridPattern(GridPattern* pattern) {
  if (!pattern) return;
  if (pattern->staff) FreePortee(pattern->staff);
  pattern->staff = nullptr;
}

void FreeChordGridPart(ChordGridPart* part) {
  if (!part->pattern) return;
  FreeGridPattern(part->pattern);
  DisposePtr(part->pattern);
  part->pattern = nullptr;
}

void FreeRhythmPattern(RhythmPattern* pattern) {
  for (int i = 0; i < pattern->trackCount; ++i) {
    PatternTrack& track = reinterpret_cast<PatternTrack*>(*pattern->tracks)[i];
    DisposeHandleAndClear(&track.objects);
    FreeParamEffetSymbolLists(track.effects, track.effectCount);
    track.effects = nullptr;
  }
  DisposeHandleAndClear(&pattern->tracks);
  pattern->trackCount = 0;
}

void DropEmptyUseEntries(UseList* list) {
  UseEntry* entries = list->entries ? reinterpret_cast<UseEntry*>(*list->entries) : nullptr;
  int kept = 0;
  for (int i = 0; i < list->entryCount; ++i)
    if (entries[i].lastBar >= entries[i].firstBar) entries[kept++] = entries[i];
  list->entryCount = static_cast<int16_t>(kept);
  if (list->entries) SetHandleSize(list->entries, static_cast<Size>(kept * sizeof(UseEntry)));
}
