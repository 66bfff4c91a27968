#include "engine/model/accompaniment.h"

#include <algorithm>
#include <cstring>

#include "engine/model/attached_items.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/engine_messages.h"
#include "engine/model/staves.h"
#include "toolbox/core/log.h"

void InitUseList(UseList* list) {
  std::memset(list, 0, sizeof *list);
  const int16_t defaults[9] = {0, 42, 14, 0, 246, 248, 254, 240, 2};
  std::memcpy(list->values, defaults, sizeof defaults);
}

void FreeUseList(UseList* list) {
  DisposeHandleAndClear(&list->entries);
  list->entryCount = 0;
  DisposeHandleAndClear(&list->effets);
  list->effetCount = 0;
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

UseList* NewStyleRanges() {
  auto* list = reinterpret_cast<UseList*>(NewPtrClear(sizeof(UseList)));
  if (list) InitUseList(list);
  return list;
}

UseList* NewGridStyle() {
  UseList* list = NewStyleRanges();
  if (!list) return nullptr;
  list->kind = 1;
  const int16_t values[9] = {0, 14, 14, 0, 37, 248, 254, 231, 36};
  std::memcpy(list->values, values, sizeof values);
  return list;
}

void FreeStyleRanges(UseList** variable) {
  if (!*variable) return;
  FreeUseList(*variable);
  DisposePtr(*variable);
  *variable = nullptr;
}

namespace {

UseEntry* Entries(UseList* list) { return list->entries ? reinterpret_cast<UseEntry*>(*list->entries) : nullptr; }

// The checks and steps of a deletion, shared by every caller.
bool RemoveRange(UseList* list, int i) {
  if (i < 0 || i >= list->entryCount) {
    ReportAlert("DeleteRange: bad index %d", i);
    return false;
  }
  int count = list->entryCount - 1;
  if (list->selectedRange > i)
    --list->selectedRange;
  else if (list->selectedRange == i)
    list->selectedRange = -1;
  UseEntry* entries = Entries(list);
  std::memmove(entries + i, entries + i + 1, (count - i) * sizeof(UseEntry));
  list->entryCount = static_cast<int16_t>(count);
  SetHandleSize(list->entries, static_cast<Size>(count * sizeof(UseEntry)));
  return true;
}

}  // namespace

int AddRange(UseList* list) {
  const UseEntry zero{};
  if (list->entryCount == INT16_MAX || !AppendTableRecord(&list->entries, &zero, sizeof zero)) return -1;
  return list->entryCount++;
}

int AddRangeCopy(UseList* list, int source, int value, int first, int last, int style) {
  // The source is copied first: growing the table may move it.
  UseEntry entry{};
  if (source >= 0 && source < list->entryCount) entry = Entries(list)[source];
  int i = AddRange(list);
  if (i < 0) return -1;
  entry.owner = static_cast<int16_t>(value);
  entry.firstBar = static_cast<int16_t>(first);
  entry.lastBar = static_cast<int16_t>(last);
  entry.index = static_cast<int16_t>(style);
  Entries(list)[i] = entry;
  return i;
}

void DeleteRange(UseList* list, int i) { RemoveRange(list, i); }

void DeleteEmptyRanges(UseList* list) {
  int16_t largest = 0;
  for (int i = 0; i < list->entryCount;) {
    const UseEntry& e = Entries(list)[i];
    if (e.lastBar < e.firstBar) {
      RemoveRange(list, i);
      continue;
    }
    if (e.lastBar > largest) largest = e.lastBar;
    ++i;
  }
  list->values[3] = largest;
}

namespace {

constexpr int kSecondZone = 8001;
constexpr int kGridZoneShift = 9999;

int16_t Bar(int bar) { return static_cast<int16_t>(std::clamp(bar, INT16_MIN + 0, INT16_MAX + 0)); }

}  // namespace

void ClipRangeListToBars(UseList* list, int n) {
  for (int i = 0; i < list->entryCount;) {
    UseEntry e = Entries(list)[i];
    const int first = e.firstBar;
    const int last = e.lastBar;
    if (first >= n && last < kSecondZone) {
      RemoveRange(list, i);
      continue;
    }
    if (first >= n && first < kSecondZone) {
      Entries(list)[i].firstBar = Bar(kSecondZone);
    } else if (first < n && last >= n && last < kSecondZone) {
      Entries(list)[i].lastBar = Bar(n - 1);
    } else if (first < n && last >= kSecondZone) {
      Entries(list)[i].lastBar = Bar(n - 1);
      e.firstBar = Bar(kSecondZone);
      // The second zone's part follows at the list's end and is seen there.
      const int added = AddRange(list);
      if (added >= 0) Entries(list)[added] = e;
    }
    ++i;
  }
  DeleteEmptyRanges(list);
}

void ClipGridRangesToBars(UseList* list, int n) {
  auto clip = [n](int bar, int within) { return bar < n ? bar : bar > n + kGridZoneShift - 1 ? bar - kGridZoneShift : within; };
  for (int i = 0; i < list->entryCount;) {
    UseEntry& e = Entries(list)[i];
    if (e.firstBar >= n && e.lastBar <= n + kGridZoneShift - 1) {
      RemoveRange(list, i);
      continue;
    }
    e.firstBar = Bar(clip(e.firstBar, n));
    e.lastBar = Bar(clip(e.lastBar, n - 1));
    ++i;
  }
  DeleteEmptyRanges(list);
}

void DropStyleFromRanges(UseList* list) {
  for (int i = 0; i < list->entryCount;) {
    UseEntry& e = Entries(list)[i];
    if (e.index == 0) {
      RemoveRange(list, i);
      continue;
    }
    if (e.index > 0) --e.index;
    ++i;
  }
}

UseEntry* UseEntries(UseList* list) { return list ? Entries(list) : nullptr; }

bool IsUseActive(const UseList* list, const UseEntry& entry) {
  return entry.owner < 0 || entry.owner >= kUseListOwners || !list->deleted[entry.owner];
}

void CopyUseEffects(UseList* list, int owner, Portee staff) {
  if (!list || !list->effets) return;
  auto* effets = reinterpret_cast<EffetRecord*>(*list->effets);
  for (int i = 0; i < list->effetCount; ++i) effets[i].copied = 0;
  CopyEffetTableToPortee(list->effets, list->effetCount, owner, staff);
}

int StylePorteeLinkCount(Partition score) { return (*score)->styleLinks ? (*score)->styleLinkCount : 0; }

StylePorteeLink* StylePorteeLinksOf(Partition score) {
  return (*score)->styleLinks ? reinterpret_cast<StylePorteeLink*>(*(*score)->styleLinks) : nullptr;
}

int AddStylePorteeLink(Partition score) {
  StylePorteeLink link{};
  link.chordSource = -1;
  link.generatedStaff = -1;
  int16_t& count = (*score)->styleLinkCount;
  if (count == INT16_MAX || !AppendTableRecord(&(*score)->styleLinks, &link, sizeof link)) return -1;
  return count++;
}

void DeleteStylePorteeLinks(Partition score) {
  while (StylePorteeLinkCount(score) > 0) {
    FreeChordGridPart(&StylePorteeLinksOf(score)[0]);
    int count = (*score)->styleLinkCount - 1;
    std::memmove(StylePorteeLinksOf(score), StylePorteeLinksOf(score) + 1, count * sizeof(StylePorteeLink));
    (*score)->styleLinkCount = static_cast<int16_t>(count);
    if (count == 0)
      DisposeHandleAndClear(&(*score)->styleLinks);
    else
      SetHandleSize((*score)->styleLinks, static_cast<Size>(count * sizeof(StylePorteeLink)));
    if ((*score)->styleRanges) DropStyleFromRanges((*score)->styleRanges);
  }
}
