#include "audio/playback/player/pattern_staves.h"

#include <algorithm>
#include <cstring>

#include "engine/model/accompaniment_patterns.h"
#include "engine/model/engine_messages.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int16_t kInsertionSteps = 48;
constexpr int16_t kDefaultSteps = 4;
constexpr int16_t kPercussionClef = 1;

AccompanimentPattern* PatternOf(Partition score, int index) {
  if (index < 0 || index >= AccompanimentPatternCount(score)) return nullptr;
  return AccompanimentPatternsOf(score) + index;
}

// A hidden percussion line of the instrument that this preparation made
// already, or a new one.
Portee TrackStaff(Partition score, const AccompanimentTrack& track) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    // Only a staff made for the patterns: a user's hidden staff is never written into.
    if ((*staff)->owner == kOwnerPatternTrack && !(*staff)->shown && (*staff)->kind == kPorteeGrid &&
        (*staff)->instrument == track.instrument)
      return staff;
  }
  const uint16_t pending = (*score)->pending;
  Portee staff = AddPortee(score, kPorteeGrid, kPercussionClef);
  (*score)->pending = pending;
  if (!staff) return nullptr;
  char name[256];
  std::memcpy(name, track.name, sizeof track.name);
  name[sizeof track.name - 1] = 0;
  SetPorteeName(staff, name);
  (*staff)->shown = 0;
  (*staff)->displayed = 0;
  (*staff)->instrument = track.instrument;
  (*staff)->owner = kOwnerPatternTrack;
  (*staff)->generatorIndex = -1;
  (*staff)->flag = (*score)->patternsPlay ? 1 : 0;
  return staff;
}

// A percussion line holds one hit per slot of its grid: a second hit in a
// slot would only stack a chord that the line refuses.
bool HoldsHitAt(Portee staff, int32_t t) {
  const int32_t slot = t - t % kGridTicks;
  int32_t reached = 0;
  const int i = GetObjetAtTime(staff, slot, &reached);
  return reached == slot && i < (*staff)->objectCount && Objets(staff)[i].pitch >= 0;
}

bool FillTrack(const AccompanimentTrack& track, int64_t period, int64_t offset, int64_t from,
               int64_t to) {
  Portee staff = track.staff;
  const int32_t count = track.objectCount;
  const auto* objects = reinterpret_cast<const PorteeObjet*>(*track.objects);
  // The object where the running time reaches the offset; running out of
  // objects first means the next period.
  int32_t i = 0;
  int64_t running = 0;
  while (running < offset) {
    running += PatternObjetTicks(objects[i]);
    if (++i >= count) {
      i = 0;
      running = period;
    }
  }
  int64_t position = running >= period ? running - period : running;
  int64_t periodStart = running + from - offset - position;
  int64_t t = periodStart + position;
  const bool grid = (*staff)->kind == kPorteeGrid;
  int64_t filledSlot = -1;  // the last grid slot known to hold a hit
  while (t < to) {
    const PorteeObjet& o = objects[i];
    bool taken = false;
    if (grid && o.pitch >= 0) {
      const int64_t slot = t - t % kGridTicks;
      taken = slot == filledSlot || HoldsHitAt(staff, static_cast<int32_t>(t));
      filledSlot = slot;
    }
    if (o.pitch >= 0 && !taken) {
      PorteeObjet copy = o;
      copy.paramIndex = -1;
      MarkPorteeChanged(staff);
      const auto at = static_cast<int32_t>(t);
      const int index = grid ? InsertObjet(staff, &copy, at) : InsertObjetInChord(staff, &copy, at);
      if (index < 0) return false;
      objects = reinterpret_cast<const PorteeObjet*>(*track.objects);
    }
    t += PatternObjetTicks(o);
    position += PatternObjetTicks(o);
    if (++i < count && position < period) continue;
    i = 0;
    periodStart += period;
    t = periodStart;
    position = 0;
  }
  return true;
}

}  // namespace

int64_t PatternObjetTicks(const PorteeObjet& o) { return o.duration > 0 ? o.duration : 0; }

int64_t PatternBarLength(int numerator, int denominator) {
  if (denominator == 0) return numerator == 0 ? 0 : INT32_MAX;
  return static_cast<int64_t>(static_cast<double>(numerator) * TICKS_PER_WHOLE / denominator + 0.5);
}

bool FillPatternUse(Partition score, const UseEntry& use) {
  AccompanimentPattern* pattern = PatternOf(score, use.index);
  if (!pattern || use.lastBar < use.firstBar) return true;
  const int64_t barLength = PatternBarLength(pattern->numerator, pattern->denominator);
  const int64_t period = int64_t{pattern->length} * barLength;
  // A pattern of no bars or of no length has nothing to repeat.
  if (pattern->length <= 0 || period <= 0) return true;
  const int start = use.startOffset % pattern->length;
  const int64_t offset = int64_t{start < 0 ? start + pattern->length : start} * barLength;
  // The bars past the score's end are not written.
  const int last = std::min<int>(use.lastBar, (*score)->barsInUse - 1);
  if (last < use.firstBar || use.firstBar < 0) return true;
  const int64_t from = GetMesureStartTime(score, use.firstBar);
  const int64_t to = GetMesureStartTime(score, last + 1);
  for (int k = 0; k < pattern->trackCount; ++k) {
    const AccompanimentTrack track = AccompanimentTracksOf(pattern)[k];
    if (track.objectCount <= 0 || !track.objects || !track.staff) continue;
    (*track.staff)->stepCount = kInsertionSteps;
    const bool filled = FillTrack(track, period, offset, from, to);
    (*track.staff)->stepCount = kDefaultSteps;
    if (!filled) return false;
  }
  return true;
}

void CopyUseEffectsToTrackStaves(Partition score, const UseEntry& use) {
  AccompanimentPattern* pattern = PatternOf(score, use.index);
  for (int k = 0; pattern && k < pattern->trackCount; ++k) {
    const AccompanimentTrack& track = AccompanimentTracksOf(pattern)[k];
    if (track.staff) CopyUseEffects((*score)->gridStyle, use.owner, track.staff);
  }
}

bool PreparePatternStaves(Partition score) {
  if (!(*score)->patterns) return true;
  (*score)->patternsBuilt = 1;
  UseList* uses = (*score)->gridStyle;
  for (int p = 0; p < AccompanimentPatternCount(score); ++p) {
    AccompanimentPattern* pattern = PatternOf(score, p);
    for (int k = 0; k < pattern->trackCount; ++k) AccompanimentTracksOf(pattern)[k].staff = nullptr;
  }
  for (int e = 0; uses && e < uses->entryCount; ++e) {
    const UseEntry use = UseEntries(uses)[e];
    AccompanimentPattern* pattern = PatternOf(score, use.index);
    if (!pattern || !IsUseActive(uses, use)) continue;
    for (int k = 0; k < pattern->trackCount; ++k) {
      AccompanimentTrack& track = AccompanimentTracksOf(pattern)[k];
      if (track.objectCount <= 0) continue;
      Portee staff = TrackStaff(score, track);
      if (!staff) {
        ReportMemError();
        ReportAlert("No more mem");
        return false;
      }
      track.staff = staff;
    }
    if (!FillPatternUse(score, use)) return false;
    CopyUseEffectsToTrackStaves(score, use);
  }
  return true;
}
