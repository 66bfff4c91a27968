// Bar maps of the staves, combined into the bar states of the page bar
// table, and the test whether a staff takes a place in a system.
#include "engine/layout/bar_occupancy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/model/score_model.h"

namespace {

// The maps and has-appeared flags of the layout that is running: working
// state of one run, freed at its end.
struct RunState {
  Partition score = nullptr;
  std::vector<Handle> maps;
  std::vector<uint8_t> appeared;
};
RunState gRun;

RunState& RunFor(Partition score) {
  if (gRun.score != score) {
    FreeStaffBarMaps(gRun.score);
    gRun.score = score;
  }
  const size_t n = static_cast<size_t>(std::max<int>(0, (*score)->porteeCount));
  if (gRun.maps.size() < n) gRun.maps.resize(n, nullptr);
  if (gRun.appeared.size() < n) gRun.appeared.resize(n, 0);
  return gRun;
}

int BarCount(Partition score) { return std::max<int>(0, MesureTableCount((*score)->barTables[0])); }

MesureRecord* PageBars(Partition score) { return MesureTable((*score)->barTables[3]); }
int PageBarCount(Partition score) { return MesureTableCount((*score)->barTables[3]); }

void Fill(uint8_t* map, int from, int to, int n, uint8_t value) {
  for (int k = std::max(0, from); k <= std::min(to, n); ++k) map[k] = value;
}

// A lyric syllable counts only with a character other than a blank.
bool TextCounts(const TexteRecord& text, const char* characters) {
  if (text.lineKind == 0) return true;
  const char* plain = characters;
  if (plain[0] == 1) {
    const char* end = std::strchr(plain, 2);
    plain = end ? end + 1 : plain + std::strlen(plain);
  }
  for (; *plain; ++plain)
    if (*plain != ' ') return true;
  return false;
}

bool TakesPart(Portee staff) {
  const PorteeRecord& p = **staff;
  return p.kind != 3 && p.kind != 4 && p.owner == 0 && !p.hiddenInVariant;
}

}  // namespace

Handle BuildBarOccupancy(Partition score, Portee staff, uint8_t multiBarSwitches, bool includeKind4,
                         uint8_t* allChanges) {
  if (!score || !staff) return nullptr;
  const int n = BarCount(score);
  Handle map = NewHandleClear(n + 1);
  if (!map) return nullptr;
  auto* bytes = reinterpret_cast<uint8_t*>(*map);
  const PorteeRecord& p = **staff;
  if (p.kind == kPorteeAudioTrack) {
    if (p.track.stream != 0) Fill(bytes, 0, n - 1, n, kBarNotes);
    return map;
  }
  const PorteeObjet* objets = p.objects ? reinterpret_cast<const PorteeObjet*>(*p.objects) : nullptr;
  for (int i = 0; objets && i < p.objectCount; ++i) {
    const int8_t pitch = objets[i].pitch;
    if (pitch == kRestPitch || pitch == kFillerPitch) continue;
    const int32_t start = GetObjetTime(staff, i);
    const int k = GetMesureAtTime(score, start);
    if (pitch == kOneBarRepeatPitch && (multiBarSwitches & 2)) {
      if (k >= 0 && k <= n) bytes[k] = kBarSpecialOnly;
    } else {
      const int last = GetMesureAtTime(score, start + objets[i].duration - 2);
      for (int b = std::max(0, k); b <= std::min(last, n); ++b) bytes[b] = kBarNotes;
    }
  }
  for (int t = 0; t < TexteCount(staff); ++t) {
    const TexteRecord& text = Textes(staff)[t];
    const int k = GetMesureAtTime(score, text.start + 2);
    if (k < 0 || k >= n) continue;
    const char* characters = TexteString(staff, t);
    if (!TextCounts(text, characters)) continue;
    bytes[k] |= characters[0] == '$' ? kBarDollarText : kBarText;
  }
  for (int d = 0; d < DynamicCount(staff); ++d) {
    const DynamicRecord& record = Dynamics(staff)[d];
    if (!record.enabled) continue;
    const int k = std::max(0, GetMesureAtTime(score, record.start + 2));
    if (k < n) bytes[k] |= kBarText;
  }
  for (int c = 0; c < PorteeChangeCount(staff); ++c) {
    const PorteeChange& change = PorteeChanges(staff)[c];
    if (change.changeFlags == 0 && change.shownFlags == 0) continue;
    if ((change.changeFlags & 0x10) && allChanges) *allChanges = 0;
    if (!includeKind4 && (change.changeFlags & 4) && !(change.changeFlags & 3)) continue;
    // A change at bar 0 is the staff's start, not content.
    if (change.bar > 0 && change.bar < n) bytes[change.bar] |= kBarText;
  }
  return map;
}

const uint8_t* StaffBarMap(Partition score, int staff, uint8_t multiBarSwitches, bool includeKind4) {
  if (!score || staff < 0 || staff >= (*score)->porteeCount) return nullptr;
  RunState& run = RunFor(score);
  Handle& map = run.maps[static_cast<size_t>(staff)];
  if (!map) map = BuildBarOccupancy(score, (*score)->portees[staff], multiBarSwitches, includeKind4, nullptr);
  return map ? reinterpret_cast<const uint8_t*>(*map) : nullptr;
}

void FreeStaffBarMaps(Partition score) {
  if (!score || gRun.score != score) return;
  for (Handle& map : gRun.maps) DisposeHandleAndClear(&map);
  gRun.maps.clear();
  gRun.appeared.clear();
  gRun.score = nullptr;
}

bool HasStaffAppeared(Partition score, int staff) {
  if (!score || staff < 0 || staff >= (*score)->porteeCount) return false;
  return RunFor(score).appeared[static_cast<size_t>(staff)] != 0;
}

void SetStaffAppeared(Partition score, int staff, bool appeared) {
  if (!score || staff < 0 || staff >= (*score)->porteeCount) return;
  RunFor(score).appeared[static_cast<size_t>(staff)] = appeared ? 1 : 0;
}

void PrepareBarRanges(Partition score, const PageLayoutSettings* settings) {
  if (!score || !settings) return;
  MesureRecord* bars = PageBars(score);
  const int count = PageBarCount(score);
  if (!bars) return;
  const int start = settings->startBar, end = settings->endBar;
  for (int b = 0; b < std::min(start, count); ++b) bars[b].collapse = kBarHidden;
  for (int b = std::max(0, end); b < count; ++b) bars[b].collapse = kBarHidden;
  const uint8_t switches = settings->multiBarRests & 3;
  if (switches == 0 || (*score)->porteeCount <= 0) return;
  const int minimum = std::max<int>(2, settings->multiBarMinimum);
  const int n = BarCount(score);
  std::vector<uint8_t> combined(static_cast<size_t>(n) + 1, 0);
  bool includeKind4 = true;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!TakesPart(staff)) continue;
    RunState& run = RunFor(score);
    Handle& map = run.maps[static_cast<size_t>(s)];
    if (!map) {
      uint8_t all = 1;
      map = BuildBarOccupancy(score, staff, switches, includeKind4, &all);
      if (!all) includeKind4 = false;
    }
    if (!map) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*map);
    for (int b = 0; b <= n; ++b) combined[static_cast<size_t>(b)] |= bytes[b];
  }
  bars = PageBars(score);
  const int last = std::min({end, n, count});
  for (int i0 = std::max(0, start); i0 < last;) {
    const uint8_t first = combined[static_cast<size_t>(i0)];
    if (first & kBarNotes) {
      ++i0;
      continue;
    }
    const uint8_t e = first & 3;
    int i = i0 + 1;
    while (i < last && (combined[static_cast<size_t>(i)] & 3) == e && !(combined[static_cast<size_t>(i)] & kBarText) &&
           FindRenvoiAtBar(score, i) < 0)
      ++i;
    const int length = i - i0;
    if (length >= minimum && ((e == 0 && (switches & 1)) || (e == kBarSpecialOnly && (switches & 2)))) {
      bars[i0].collapse = e == 0 ? kBarMultiRest : kBarMultiSpecial;
      for (int b = i0 + 1; b < i; ++b) bars[b].collapse = kBarHidden;
    }
    i0 = i;
  }
}

bool IsStaffShownInSystem(const PageLayoutSettings* settings, Partition score, int staff, int start, int end,
                          uint8_t* compact) {
  if (compact) *compact = 0;
  if (!settings || !settings->hideEmptyStaves) return true;
  if (settings->showUntilAppeared && !HasStaffAppeared(score, staff)) return true;
  if (!score || staff < 0 || staff >= (*score)->porteeCount) return false;
  bool dollar = false;
  for (int s = staff; s < (*score)->porteeCount; ++s) {
    const uint8_t* map = StaffBarMap(score, s, settings->multiBarRests, false);
    const int n = BarCount(score);
    for (int b = std::max(0, start); map && b < std::min(end, n + 1); ++b) {
      if (map[b] & ~kBarDollarText) return true;
      if (map[b] & kBarDollarText) dollar = true;
    }
    if (!(*(*score)->portees[s])->joinWithNext) break;
  }
  if (compact) *compact = dollar ? 1 : 0;
  return false;
}

bool SystemHasJumpMark(Partition score, const LayoutSystem* system) {
  if (!score || !system) return false;
  const RenvoiRecord* marks = Renvois(score);
  for (int m = 0; marks && m < (*score)->jumpMarkCount; ++m) {
    if (marks[m].barLineStyle == 1) continue;
    const int bar = marks[m].bar + (marks[m].kind == 3 ? 1 : 0);
    if (bar >= system->startBar && bar < system->endBar) return true;
  }
  return false;
}
