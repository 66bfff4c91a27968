#include "engine/model/pedal_events.h"

#include "engine/model/dynamics_records.h"
#include "engine/model/part_groups.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staves.h"

namespace {

// The pending value of a staff that only passes a mark on to others: it
// moves on through its records without sending anything.
constexpr int16_t kRelayOnly = -1;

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

void Give(Portee staff, const DynamicRecord& r) {
  (*staff)->driver.nextPedalTick = r.start;
  (*staff)->driver.pendingPedal = r.level;
}

// Gives the record's event to the staves it acts on; true when X is one.
bool Deliver(Partition score, Portee x, const DynamicRecord& r) {
  const int count = (*score)->porteeCount;
  Portee* list = (*score)->portees;
  const int xi = (*x)->index;
  bool toX = false;
  auto give = [&](int i) {
    Give(list[i], r);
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
// that its next search starts after it.
void ScheduleFrom(Partition score, Portee staff, int64_t tick) {
  int i = FirstQualifying(staff, tick);
  if (i < 0) {
    (*staff)->driver.nextPedalTick = -1;
    return;
  }
  const DynamicRecord r = Dynamics(staff)[i];
  if (!Deliver(score, staff, r)) {
    (*staff)->driver.nextPedalTick = r.start;
    (*staff)->driver.pendingPedal = kRelayOnly;
  }
}

}  // namespace

void SchedulePedalEvents(Partition score, Portee staff, int32_t startTick) {
  if (!score || !staff) return;
  ScheduleFrom(score, staff, startTick);
}

void ApplyDuePedalEvents(Partition score, int32_t a) {
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (;;) {
      StaffDriver& d = (*staff)->driver;
      const int32_t t = d.nextPedalTick;
      if (t < 0 || t > a) break;
      if (d.pendingPedal != kRelayOnly) {
        if (d.ops && d.ops->setParameter) d.ops->setParameter(staff, &d, d.pendingPedal);
        d.appliedPedal = d.pendingPedal;
      }
      // Strictly later records only: the tick grows at every turn.
      ScheduleFrom(score, staff, int64_t{t} + 1);
    }
  }
}
