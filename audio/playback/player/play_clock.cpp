#include "audio/playback/player/play_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "audio/playback/player/metronome.h"
#include "audio/playback/player/note_events.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/level_ramps.h"
#include "engine/model/param_curves.h"
#include "engine/model/pedal_events.h"
#include "engine/model/played_order.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staff_objects.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/time_model.h"
#include "toolbox/core/events.h"

namespace {

// Ticks per 5-ms step per quarter note a minute: 40320 / 60 x 220 / 44100.
constexpr double kTicksPerStepPerTempo = 3.35238095245697;
constexpr int32_t kTempoGrid = 2520;

PlayState& S() { return gPlayState; }

Portee StaffAt(int i) {
  Partition score = S().score;
  return (score && i >= 0 && i < (*score)->porteeCount) ? (*score)->portees[i] : nullptr;
}

const DriverOps* OpsOf(Portee staff) { return staff ? (*staff)->driver.ops : nullptr; }

bool Sounds(const StaffPlayBlock& b, Portee staff) {
  const DriverOps* ops = OpsOf(staff);
  return b.plays && !b.silent && ops && ops->noteOn;
}

// The clock visits every staff at each of its steps, and most staves have
// nothing due at most steps: these two tell it from the events alone,
// before the staff and its driver are looked at.
bool AnyEnded(const StaffPlayBlock& b, double position) {
  for (const StaffEvent& e : b.events)
    if (e.end <= position) return true;
  return false;
}

bool AnyToStart(const StaffPlayBlock& b, double position) {
  for (const StaffEvent& e : b.events)
    if (e.object >= 0 && !e.sent && e.start <= position) return true;
  return false;
}

void ReleaseDue(int staffIndex, uint8_t flag) {
  StaffPlayBlock* b = StaffBlock(staffIndex);
  Portee staff = StaffAt(staffIndex);
  if (!b || !staff) return;
  const DriverOps* ops = OpsOf(staff);
  for (size_t k = 0; k < b->events.size();) {
    const StaffEvent& e = b->events[k];
    if (e.object < 0 || e.object >= (*staff)->objectCount || e.end > S().position) {
      ++k;
      continue;
    }
    if (ops && ops->noteOff) ops->noteOff(staff, &(*staff)->driver, e.object, e.id, flag);
    b->events.erase(b->events.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace

void AdvancePlayClock() {
  PlayState& s = S();
  const double t = s.tempo;
  const double k = t * kTicksPerStepPerTempo;
  if (t == s.previousTempo) {
    s.accumulator += k;
  } else {
    const int32_t c = static_cast<int32_t>(s.clock);
    const int32_t e = c % kTempoGrid;
    if (e == 0) {
      s.accumulator += k;
    } else {
      // Recount the part of the last step that lay past the grid point at
      // the new tempo.
      const double step = s.previousTempo * kTicksPerStepPerTempo;
      const int32_t g = c - e;
      const float f = static_cast<float>((g - static_cast<int32_t>(s.clock - step)) / step);
      s.accumulator = static_cast<float>(2.0f - f) * k + g;
    }
    s.previousTempo = t;
  }
  if (s.accumulator >= s.clock)
    s.clock = s.accumulator;
  else
    s.clock += 1;
}

int NextPlayedBar() {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return -1;
  const int i = ++s.playedIndex;
  int bar = -1;
  if (s.playMode == 1)
    bar = i;
  else if (!(*score)->playedSequence)
    bar = i;
  else if (i < PlayedMesureCount(score))
    bar = PlayedMesures(score)[i].bar;
  if (bar >= 0) {
    s.barStart = s.barEnd;
    s.barEnd = s.barStart + GetMesureLength(score, bar);
  }
  return bar;
}

void PositionStaffAt(Partition score, int staffIndex, int32_t t) {
  StaffPlayBlock* b = StaffBlock(staffIndex);
  Portee staff = (score && staffIndex < (*score)->porteeCount) ? (*score)->portees[staffIndex] : nullptr;
  if (!b || !staff) return;
  if (t < 0) {
    b->nextObject = 0;
    b->nextObjectTime = 0;
    return;
  }
  const int bar = GetMesureAtTime(score, t);
  const int32_t barTick = GetMesureStartTime(score, bar);
  int32_t object = 0;
  int32_t start = 0;
  if (t == barTick) {
    LookupBarPosition(score, staffIndex, bar, &object, &start);
  } else {
    object = GetObjetAtTime(staff, t, &start);
  }
  b->nextObject = object;
  b->nextObjectTime = start - barTick;
  SchedulePedalEvents(score, staff, t);
}

void PositionAllStaves(Partition score, int32_t t) {
  if (!score) return;
  for (int i = 0; i < (*score)->porteeCount; ++i) PositionStaffAt(score, i, t);
  ScheduleScorePedalEvents(score, t);
  S().tempo = S().previousTempo = GetTempoAtTime(score, t);
}

void JumpToBar(int bar) {
  PlayState& s = S();
  s.currentBar = static_cast<int16_t>(bar);
  PositionAllStaves(s.score, GetMesureStartTime(s.score, bar));
}

void ShiftStaffEventTimes(int32_t d) {
  for (StaffPlayBlock& b : StaffPlayBlocks()) {
    for (StaffEvent& e : b.events) {
      e.start += d;
      e.end += d;
    }
  }
}

void ReleaseDueNotes() {
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = static_cast<int>(blocks.size());
  for (int i = 0; i < n; ++i)
    if (AnyEnded(blocks[i], S().position)) ReleaseDue(i, 0);
}

void StartDueNotes() {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return;
  const bool playedOrder = s.playMode == 0;
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = static_cast<int>(blocks.size());
  for (int i = 0; i < n; ++i) {
    StaffPlayBlock& b = blocks[i];
    if (!AnyToStart(b, s.position)) continue;
    Portee staff = StaffAt(i);
    if (!staff || !Sounds(b, staff)) continue;
    const DriverOps* ops = OpsOf(staff);
    for (StaffEvent& e : b.events) {
      if (e.object < 0 || e.sent || e.start > s.position) continue;
      // A note that starts and ends in the same millisecond is never heard;
      // its note-off still comes.
      const int32_t ms =
          TicksToMilliseconds(score, e.end, playedOrder) - TicksToMilliseconds(score, e.start, playedOrder);
      if (ms <= 0) continue;
      ops->noteOn(staff, &(*staff)->driver, e.object, e.id, e.pitch, e.velocity, e.noTie, ms);
      e.sent = 1;
    }
  }
}

void EmitDueObjets() {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return;
  const int32_t p = static_cast<int32_t>(s.position - s.barStart);
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = static_cast<int>(blocks.size());
  for (int i = 0; i < n; ++i) {
    StaffPlayBlock& b = blocks[i];
    Portee staff = StaffAt(i);
    if (!staff) continue;
    const DriverOps* ops = OpsOf(staff);
    if ((*staff)->driver.instrument >= 0 && ops && ops->sync) ops->sync(staff, &(*staff)->driver, s.currentPosition);
    while (b.nextObject >= 0 && b.nextObject < (*staff)->objectCount && b.nextObjectTime <= p) {
      const int first = b.nextObject;
      int last = first;
      while (last + 1 < (*staff)->objectCount && (Objets(staff)[last].flags & kChordNext)) ++last;
      // The chord's grace lead is found once, not by each member.
      const int32_t lead = Sounds(b, staff) ? ChordGraceLead(staff, ChordFirstMember(Objets(staff), first), last) : 0;
      for (int k = first; k <= last; ++k) {
        if (!Sounds(b, staff)) continue;
        const auto delay = static_cast<int32_t>(ConvertDelayToTicks(score, GetObjetTime(staff, k), true));
        ExpandObjetEvents(staff, &b, k, delay, lead);
      }
      b.nextObjectTime += Objets(staff)[last].duration;
      b.nextObject = last + 1;
    }
  }
  StartDueNotes();
}

void RefreshStaffDrivers() {
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = static_cast<int>(blocks.size());
  for (int i = 0; i < n; ++i) {
    const StaffPlayBlock& b = blocks[i];
    if (!b.plays || b.silent) continue;
    // Only a grid staff's driver is refreshed.
    Portee staff = StaffAt(i);
    if (!staff || (*staff)->kind != kPorteeGrid) continue;
    const DriverOps* ops = OpsOf(staff);
    if (ops && ops->refresh) ops->refresh(staff, &(*staff)->driver);
  }
}

double NextDuePlayPosition() {
  PlayState& s = S();
  Partition score = s.score;
  const double now = s.position;
  if (!score || s.countIn > 0 || s.endReached || MetronomeIsOn()) return now;
  double due = s.barEnd;
  if (s.rangeEnd != 0) due = std::min<double>(due, s.rangeEnd);
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  const int n = static_cast<int>(blocks.size());
  for (int i = 0; i < n; ++i) {
    const StaffPlayBlock& b = blocks[i];
    Portee staff = StaffAt(i);
    if (!staff) continue;
    const int32_t count = (*staff)->objectCount;
    for (const StaffEvent& e : b.events) {
      if (e.object < 0) continue;
      if (e.object < count) due = std::min<double>(due, e.end);
      // A note not sent by the tick that reached its start is asked about
      // again at every tick (its length in milliseconds is found anew).
      if (!e.sent) due = std::min<double>(due, std::max<double>(e.start, now));
    }
    if (b.nextObject >= 0 && b.nextObject < count) due = std::min<double>(due, s.barStart + b.nextObjectTime);
  }
  // The tempo and the pedals go by score time, which moves with the
  // position at one offset up to the played bar's end.
  const int32_t at = s.currentPosition;
  int32_t scoreAt = at;
  if (s.playMode != 1) {
    scoreAt = PlayedTimeToScoreTime(score, at);
    due = std::min<double>(due, NextPlayedMesureStart(score, at));
  }
  int64_t scoreDue = NextTempoChangeAfter(score, scoreAt);
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    const int32_t pedal = (*(*score)->portees[i])->driver.nextPedalTick;
    if (pedal >= 0) scoreDue = std::min<int64_t>(scoreDue, pedal);
  }
  if (scoreDue < INT32_MAX) due = std::min<double>(due, now + static_cast<double>(scoreDue - scoreAt));
  return due;
}

namespace {

void RestartLoop() {
  PlayState& s = S();
  Partition score = s.score;
  s.tempo = s.previousTempo = ScoreBaseTempo(score);
  s.playedIndex = 0;
  s.currentBar = static_cast<int16_t>(GetMesureAtTime(score, s.playStart));
  PositionAllStaves(score, s.playStart);
  s.endReached = 0;
  // Sounding notes keep their place relative to the new origin.
  ShiftStaffEventTimes(-static_cast<int32_t>(s.position));
  s.clock = s.accumulator = s.position = 0;
  s.barStart = 0;
  s.barEnd = GetMesureLength(score, s.currentBar);
  s.looped = 1;
}

}  // namespace

void SequencerTick() {
  PlayState& s = S();
  Partition score = s.score;
  if (!score) return;
  if (s.countIn > 0) {
    // The music stands still while the count-in clicks.
    ReleaseDueNotes();
    // The count-in's clicks count from its own start: a count-in from a
    // later position (a range, a loop) would otherwise begin past them all.
    const auto sinceStart = static_cast<int32_t>(s.clock - s.position);
    ScheduleBarClicks(s.currentBar, sinceStart, 1);
    if (!RunMetronome(sinceStart, false)) {
      s.countIn = 0;
      s.clock = s.accumulator = s.position;
    }
    StartDueNotes();
    RefreshStaffDrivers();
    return;
  }
  s.position = s.clock;
  s.currentPosition = static_cast<int32_t>(s.position);
  ReleaseDueNotes();
  if (s.endReached) {
    StartDueNotes();
    RefreshStaffDrivers();
    return;
  }
  s.staffCount = (*score)->porteeCount;
  int32_t p = static_cast<int32_t>(s.position - s.barStart);
  int clickBar = s.currentBar;
  if (p >= s.barEnd - s.barStart) {
    const int m = s.currentBar;
    const int32_t length = s.barEnd - s.barStart;
    p += s.barStart - s.barEnd;
    const int n = NextPlayedBar();
    clickBar = n < 0 ? m + 1 : n;
    if (n < 0 || n >= (*score)->barsInUse) {
      s.endReached = 1;
      s.endTime = static_cast<int32_t>(TickCount());
    } else {
      for (StaffPlayBlock& b : StaffPlayBlocks()) b.nextObjectTime -= length;
      s.currentBar = static_cast<int16_t>(n);
      if (n != m + 1) JumpToBar(n);
    }
  }
  ScheduleBarClicks(clickBar, p, 0);
  RunMetronome(p, true);
  const int32_t o = s.playMode == 1 ? s.currentPosition : PlayedTimeToScoreTime(score, s.currentPosition);
  s.tempo = GetTempoAtTime(score, o);
  UpdateLevelFactors(score, s.currentPosition);
  ApplyDuePedalEvents(score, o);
  ApplyParamCurvesAtTime(score, o);
  bool restarted = false;
  if (s.rangeEnd != 0 && (s.position < 0 || s.position >= s.rangeEnd || s.endReached)) {
    if (s.loop) {
      s.tempo = s.previousTempo = ScoreBaseTempo(score);
      RestartAtPlayStart();
      s.looped = 1;
      s.endReached = 0;
      if (gCountInPreference != 0) s.countIn = gCountInPreference;
      restarted = true;
    } else {
      s.endReached = 1;
      s.endTime = static_cast<int32_t>(TickCount());
    }
  }
  if (s.endReached && !restarted) {
    if (s.playMode == 2) {
      if (!MoveToNextScore()) return;
    } else if (s.loop) {
      RestartLoop();
    } else {
      return;
    }
  }
  if (s.countIn <= 0) EmitDueObjets();
  RefreshStaffDrivers();
}
