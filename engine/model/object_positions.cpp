/*
 * Converts between the objects of a staff and drawing coordinates, in both directions. Going out,
 * an object's tick and bar give its x, displaced heads move sideways, and the staff's handlers
 * supply y. Coming back, x becomes a tick that narrows a scan over the objects; the scan compares
 * head positions, and the hit test and point-to-time conversion build on its candidate. Chords are
 * runs of objects linked by kChordNext, ended by one without it. The code keeps no state of its
 * own between calls.
 */
#include "engine/model/object_positions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"

namespace {

constexpr int32_t kFourWholes = 4 * TICKS_PER_WHOLE;

bool ClosesChord(const PorteeObjet& o) { return !(o.flags & kChordNext); }

int32_t HeadWidth(Portee staff) { return (*staff)->metrics.headWidthBase; }

int32_t BaseTimeSigWidth(Partition score, int b) {
  Handle h = (*score)->barTables[0];
  // The index must lie below both the score's bar count and the table's own count; otherwise, or
  // without a table, the width is 0.
  const MesureRecord* bars = MesureTable(h);
  return bars && b >= 0 && b < std::min<int>((*score)->barTableCount, MesureTableCount(h)) ? bars[b].timeSigWidth : 0;
}

// The kind's answer for object i at its start tick; 0 without a handler or
// an object. The handler gets a copy: it may mark the display bytes.
int32_t PositionFrom(ObjetYProc proc, Portee staff, int i) {
  if (!proc || i < 0 || i >= (*staff)->objectCount) return 0;
  PorteeObjet object = Objets(staff)[i];
  return proc(staff, GetObjetTime(staff, i), i, &object, object.display);
}

int32_t SecondPosition(Portee staff, int i) { return PositionFrom((*staff)->handlers.objetY2Proc, staff, i); }

// The first index of the chord group that holds object i.
int GroupStart(const PorteeObjet* objects, int i) {
  while (i > 0 && !ClosesChord(objects[i - 1])) --i;
  return i;
}

// The chord-closing object of the group that starts at or after i.
int GroupEnd(const PorteeObjet* objects, int count, int i) {
  while (i < count - 1 && !ClosesChord(objects[i])) ++i;
  return i;
}

}  // namespace

int32_t GetObjetYByIndex(Portee staff, int i) { return PositionFrom((*staff)->handlers.objetYProc, staff, i); }

int32_t GetObjetYByIndex2(Portee staff, int i) { return SecondPosition(staff, i); }

int32_t GetObjetX(Portee staff, int i) {
  Partition score = (*staff)->score;
  const int32_t t = GetObjetTime(staff, i);
  const int b = std::max(0, GetMesureAtTime(score, t));
  const PorteeObjet& o = Objets(staff)[i];
  if (o.pitch == kRestPitch && t == GetMesureStartTime(score, b) && !IsMesureJoinedToNext(score, b - 1) &&
      o.duration == GetMultiMesureLength(score, b)) {
    // A rest filling its bars stands halfway between the bar-start
    // attributes and the end of the joined run.
    int e = b;
    while (IsMesureJoinedToNext(score, e)) ++e;
    const int32_t start = GetMesureXBase(score, b);
    const int32_t run = GetMesureXBase(score, e + 1) - start;
    // With start 100, run 200 and a time signature width of 20 this gives 210, the middle of the
    // span from 120 to 300.
    return start + (run + BaseTimeSigWidth(score, b)) / 2;
  }
  // The sum is taken in 64 bits and clamped, so an extreme shift cannot wrap round.
  const int64_t x = int64_t{TimeToX(score, t)} + GetObjetXShift(staff, i);
  return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

int32_t GetObjetHeadX(Portee staff, int i) {
  int32_t x = GetObjetX(staff, i);
  const PorteeObjet& o = Objets(staff)[i];
  // A displaced head moves one head width, to the left when the stem is down and to the right
  // otherwise.
  if ((o.flags & kHeadShifted) || (o.flags2 & 1)) x += (o.flags & kStemDown) ? -HeadWidth(staff) : HeadWidth(staff);
  return x;
}

// Returns the last chord-closing object whose head lies left of x, or -1. The scan stops at the
// first closing head at or past x.
int FindObjetBeforeX(Portee staff, int32_t x) {
  const int count = (*staff)->objectCount;
  if (count <= 0) return -1;
  const int32_t t = XToTime((*staff)->score, x);
  int k = 0;
  while (k < count && static_cast<int64_t>(GetObjetTime(staff, k)) + Objets(staff)[k].duration <
                          static_cast<int64_t>(t) - kFourWholes)
    ++k;
  int found = -1;
  // Stepping back one keeps a candidate when every object ended long before x: with k == count,
  // the last object is still examined.
  for (int i = std::max(0, k - 1); i < count; ++i) {
    if (!ClosesChord(Objets(staff)[i])) continue;
    if (GetObjetHeadX(staff, i) >= x) break;
    found = i;
  }
  return found;
}

// Returns -1 when no object precedes x or the one found is the staff's last. A closing object at
// tick 960 lasting 480 gives 1200.
int32_t GetMidTimeBeforeX(Portee staff, int32_t x) {
  int i = FindObjetBeforeX(staff, x);
  if (i < 0 || i >= (*staff)->objectCount - 1) return -1;
  return GetObjetTime(staff, i) + Objets(staff)[i].duration / 2;
}

int FindNearestObjet(Portee staff, int32_t x, int32_t y) {
  const int count = (*staff)->objectCount;
  const int i = FindObjetBeforeX(staff, x);
  if (count <= 0) return i;
  const PorteeObjet* objects = Objets(staff);
  // The candidates run from the object before the found chord to the end of the chord after it;
  // with nothing before x, they are the first chord.
  const int group = i < 0 ? 0 : GroupStart(objects, i);
  const int first = std::max(0, group - 1);
  const int last = std::min(count - 1, GroupEnd(objects, count, i < 0 ? 0 : i + 1));
  int best = i;
  int64_t bestDx = INT64_MAX, bestDy = INT64_MAX;
  for (int k = first; k <= last; ++k) {
    const int64_t dx = std::llabs(static_cast<int64_t>(GetObjetHeadX(staff, k)) - x);
    // Horizontal distance decides first and y only breaks ties, so a farther head is dropped
    // before its handler is called. On a full tie the earlier object stays.
    if (dx > bestDx) continue;
    const int64_t dy = std::llabs(static_cast<int64_t>(SecondPosition(staff, k)) - y);
    if (dx < bestDx || dy < bestDy) {
      best = k;
      bestDx = dx;
      bestDy = dy;
    }
  }
  return best;
}

int HitTestObjet(MusicDocument*, Portee staff, int32_t x, int32_t y) {
  Partition score = (*staff)->score;
  const int count = (*staff)->objectCount;
  int32_t t = XToTime(score, x);
  int hit = -1;
  if ((*staff)->kind == kPorteeGrid) {
    const int b = std::max(0, GetMesureAtTime(score, t));
    const int32_t step = GetMesureLength(score, b) / std::max(1, GetMesureBeatGrouping(score, b));
    const int i = GetObjetAtTime(staff, t + step / 2 - 1);
    int32_t box[4];
    ObjetBoxProc boxOf = (*staff)->handlers.objetBoxProc;
    if (i >= 0 && i < count && Objets(staff)[i].pitch >= 0 && boxOf && boxOf(staff, i, box) && box[0] <= x &&
        x <= box[1] && box[2] <= y && y <= box[3])
      hit = i;
  } else if ((*staff)->kind == kPorteeTempo) {
    const int i = FindNearestObjet(staff, TimeToX(score, t), y);
    if (i >= 0 && i < count) {
      const int32_t ox = GetObjetX(staff, i);
      if (ox - HeadWidth(staff) <= x && x <= ox + HeadWidth(staff)) hit = i;
    }
  } else {
    const int i = FindNearestObjet(staff, x, y);
    if (i >= 0 && i < count) {
      const int32_t head = GetObjetHeadX(staff, i);
      // Here y helps choose among chord members but does not limit the hit; the grid branch tests
      // a full box instead.
      if (head <= x && x <= head + HeadWidth(staff)) hit = i;
    }
  }
  return hit < count ? hit : -1;
}

// A grid staff answers from the beat step alone. Elsewhere an object under the point wins, then a
// bar start, then the middle of the preceding object, and last the plain tick.
int32_t PointToTime(MusicDocument* document, Portee staff, bool* onBarStart, int32_t x, int32_t y) {
  Partition score = (*staff)->score;
  int32_t t = XToTime(score, x);
  const int b = std::max(0, GetMesureAtTime(score, t));
  if (onBarStart) *onBarStart = false;
  if ((*staff)->kind == kPorteeGrid) {
    const int32_t step = GetMesureLength(score, b) / std::max(1, GetMesureBeatGrouping(score, b));
    return t + step / 4;
  }
  const int hit = HitTestObjet(document, staff, x, y);
  if (hit >= 0) return GetObjetTime(staff, hit);
  if (t == GetMesureStartTime(score, b)) {
    if (onBarStart) *onBarStart = true;
    // One tick back lands before the bar line; onBarStart tells the caller why.
    return t - 1;
  }
  const int32_t middle = GetMidTimeBeforeX(staff, x);
  return middle != -1 ? middle : t;
}
