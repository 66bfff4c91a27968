#include "engine/model/pedal_events.h"

#include <algorithm>
#include <bitset>

#include "engine/model/dynamics_records.h"
#include "engine/model/part_groups.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staves.h"

namespace {

// The pending value of a staff that only passes a mark on to others: it
// moves on through its records without sending anything.
constexpr int16_t kRelayOnly = -1;
// Staff indexes are 16-bit: a set of every staff fits on the stack.
constexpr int kMaxPedalStaves = 32768;

bool Qualifies(const DynamicRecord& r, int64_t tick) {
  return r.enabled && (r.kind == kDynamicPedalDown || r.kind == kDynamicPedalUp) && r.start >= tick;
}

int FirstQualifying(Portee staff, int64_t tick) {
  const DynamicRecord* records = Dynamics(staff);
  for (int i = 0; i < DynamicCount(staff); ++i)
    if (Qualifies(records[i], tick)) return i;
  return -1;
}

bool Eligible(Portee staff) { return (*staff)->owner == 0 || (*staff)->linkIndex >= 0; }

// A staff holds one pending event: one still to come from the tick on that
// is earlier than the new one is kept (the staff's own next record is found
// again once it has been sent).
void Give(Portee staff, const DynamicRecord& r, int64_t from) {
  StaffDriver& d = (*staff)->driver;
  if (d.nextPedalTick >= from && d.nextPedalTick < r.start) return;
  d.nextPedalTick = r.start;
  d.pendingPedal = r.level;
}

// Gives the record's event to the staves it acts on; true when X is one.
bool Deliver(Partition score, Portee x, const DynamicRecord& r, int64_t from) {
  const int count = (*score)->porteeCount;
  Portee* list = (*score)->portees;
  const int xi = (*x)->index;
  bool toX = false;
  auto give = [&](int i) {
    Give(list[i], r, from);
    if (i == xi) toX = true;
  };
  if (r.allStaves == 0 && r.braceFlag == 1 && IsInBraceGroup(x)) {
    int g = xi;
    while (g > 0 && !IsBraceGroupStart(list[g])) --g;
    for (int i = g; i < count; ++i) {
      Portee p = list[i];
      bool member = i == g || (*p)->groupRole == 0 || GetFirstPorteeOfGroup(score, i) == i;
      if (member && Eligible(p)) give(i);
      if (IsBraceGroupEnd(list[i])) break;
    }
  } else if (r.allStaves) {
    for (int i = 0; i < count; ++i)
      if (Eligible(list[i])) give(i);
  } else if ((*x)->groupRole != 0 && r.allStaves2 == 0) {
    for (int i = GetFirstPorteeOfGroup(score, xi); i >= 0 && i < count; ++i) {
      if (Eligible(list[i])) give(i);
      if (!(*list[i])->joinWithNext) break;
    }
  } else {
    give(xi);
  }
  return toX;
}

// Delivers the staff's first record from the tick on. A record that goes
// only to other staves still moves the staff's own next tick to it, so
// that its next search starts after it. A staff without records of its
// own from the tick keeps what another staff gave it for later.
void ScheduleFrom(Partition score, Portee staff, int64_t tick) {
  int i = FirstQualifying(staff, tick);
  if (i < 0) {
    if ((*staff)->driver.nextPedalTick < tick) (*staff)->driver.nextPedalTick = -1;
    return;
  }
  const DynamicRecord r = Dynamics(staff)[i];
  if (!Deliver(score, staff, r, tick)) {
    (*staff)->driver.nextPedalTick = r.start;
    (*staff)->driver.pendingPedal = kRelayOnly;
  }
}

}  // namespace

void SchedulePedalEvents(Partition score, Portee staff, int32_t startTick) {
  if (!score || !staff) return;
  ScheduleFrom(score, staff, startTick);
}

void ScheduleScorePedalEvents(Partition score, int32_t startTick) {
  if (!score) return;
  // Nothing left from an earlier position; then every staff in turn, so a
  // mark of one staff for its group is not wiped by a later staff of the
  // group that has none of its own.
  for (int s = 0; s < (*score)->porteeCount; ++s) (*(*score)->portees[s])->driver.nextPedalTick = -1;
  for (int s = 0; s < (*score)->porteeCount; ++s) ScheduleFrom(score, (*score)->portees[s], startTick);
}

void ApplyDuePedalEvents(Partition score, int32_t a) {
  if (!score) return;
  const int count = std::min<int>((*score)->porteeCount, kMaxPedalStaves);
  for (;;) {
    // The earliest due tick; every staff's event at it is sent before any
    // staff looks for its next one, which may be given to the others.
    int64_t t = -1;
    for (int s = 0; s < count; ++s) {
      const int32_t n = (*(*score)->portees[s])->driver.nextPedalTick;
      if (n >= 0 && n <= a && (t < 0 || n < t)) t = n;
    }
    if (t < 0) break;
    std::bitset<kMaxPedalStaves> sent;
    for (int s = 0; s < count; ++s) {
      Portee staff = (*score)->portees[s];
      StaffDriver& d = (*staff)->driver;
      if (d.nextPedalTick != t) continue;
      sent.set(static_cast<size_t>(s));
      if (d.pendingPedal != kRelayOnly) {
        if (d.ops && d.ops->setParameter) d.ops->setParameter(staff, &d, d.pendingPedal);
        d.appliedPedal = d.pendingPedal;
      }
    }
    // Strictly later records only: the tick grows at every turn.
    for (int s = 0; s < count; ++s)
      if (sent.test(static_cast<size_t>(s))) ScheduleFrom(score, (*score)->portees[s], t + 1);
  }
}
