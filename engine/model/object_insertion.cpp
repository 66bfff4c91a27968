// Inserting objects into a staff's timeline: at a tick, into a chord, on a
// grid staff, with the rests and fillers that keep every later object at
// its time.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/model/score_model.h"
#include "toolbox/core/sound.h"

namespace {

PorteeObjet MakeObjet(int pitch, int32_t duration) {
  PorteeObjet o;
  InitObjet(&o, pitch, duration);
  return o;
}

// The caller's record, ready to go in: no chord link, no stale start.
PorteeObjet Incoming(const PorteeObjet* object) {
  PorteeObjet o = *object;
  o.flags &= static_cast<uint8_t>(~kChordNext);
  o.flags2 &= static_cast<uint8_t>(~0x02);
  o.startCache = -1;
  return o;
}

int Count(Portee staff) { return (*staff)->objectCount; }

// Longest first, then highest: the order of a chord's members.
bool SortsBefore(const PorteeObjet& x, const PorteeObjet& y) {
  return x.duration > y.duration || (x.duration == y.duration && x.pitch > y.pitch);
}

// An object with a length, ending within 32-bit time, on a staff whose
// contents end there too. A score takes its first bar here, so that bar
// lines are known wherever objects go.
bool Fits(Portee staff, const PorteeObjet* object, int32_t t) {
  if (!staff || !object || object->duration <= 0) return false;
  Partition score = (*staff)->score;
  if (score && (*score)->barTableCount == 0 && InsertMesures(score, 1) && (*score)->barsInUse < 1)
    (*score)->barsInUse = 1;
  int64_t end = static_cast<int64_t>(t) + object->duration;
  return end < INT32_MAX && static_cast<int64_t>(GetPorteeEndTime(staff)) + object->duration < INT32_MAX;
}

// Last member of the chord group that starts at object c.
int GroupEnd(Portee staff, int c) {
  PorteeObjet* objets = Objets(staff);
  while (c < Count(staff) - 1 && (objets[c].flags & kChordNext)) ++c;
  return c;
}

int GroupStart(Portee staff, int i) {
  PorteeObjet* objets = Objets(staff);
  while (i > 0 && (objets[i - 1].flags & kChordNext)) --i;
  return i;
}

// The start of the bar after the one holding tick, or tick itself when a
// bar begins there.
int32_t BarEndAfter(Partition score, int32_t tick) {
  int bar = GetMesureAtTime(score, tick - 1);  // the bar holding tick
  if (GetMesureStartTime(score, bar) == tick) return tick;
  return GetMesureStartTime(score, bar + 1);
}

// Appends one object of that pitch from the staff's end to the end of its
// bar when the end is not on a bar line.
void PadToBarLine(Portee staff, int pitch) {
  int32_t end = GetPorteeEndTime(staff);
  int32_t barEnd = BarEndAfter((*staff)->score, end);
  if (barEnd > end) {
    PorteeObjet pad = MakeObjet(pitch, barEnd - end);
    InsertObjetRecord(staff, Count(staff), &pad);
  }
}

// Rests or fillers from `from` to `to`, cut at every bar line.
bool FillToTime(Portee staff, int at, int32_t from, int32_t to, int pitch) {
  Partition score = (*staff)->score;
  while (from < to) {
    int32_t barEnd = BarEndAfter(score, from + 1);
    if (barEnd <= from) barEnd = GetMesureStartTime(score, GetMesureAtTime(score, from) + 1);
    int32_t piece = std::min(to, barEnd > from ? barEnd : to) - from;
    PorteeObjet o = MakeObjet(pitch, piece);
    if (!InsertObjetRecord(staff, at++, &o)) return false;
    from += piece;
  }
  return true;
}

}  // namespace

void FillGapAfterObjet(Portee staff, int a, int32_t t, int32_t overlap, bool asRest) {
  ClosePendingChord();
  if (!staff || a < 0 || a >= Count(staff)) return;
  int32_t left = overlap;
  if (left != 0) {
    int j = a + 1;
    while (left > 0 && j < Count(staff) && Objets(staff)[j].pitch < 0) {
      PorteeObjet& o = Objets(staff)[j];
      if (o.duration > left) {
        o.duration -= left;
        left = 0;
        InvalidateObjetTimes(staff, j);
      } else {
        left -= o.duration;
        DeleteObjet(staff, j);
      }
    }
  }
  if (a == Count(staff) - 1) {
    int32_t end = t + Objets(staff)[a].duration;
    int32_t barEnd = BarEndAfter((*staff)->score, end);
    if (barEnd > end) {
      PorteeObjet pad = MakeObjet(asRest ? kRestPitch : kFillerPitch, barEnd - end);
      InsertObjetRecord(staff, Count(staff), &pad);
    }
  } else if (left > 0 && Objets(staff)[a].duration > left) {
    PorteeObjet rest = MakeObjet(kRestPitch, Objets(staff)[a].duration - left);
    Objets(staff)[a].flags |= kChordNext;
    InsertObjetRecord(staff, a + 1, &rest);
  }
}

namespace {

// Sorts the members c..k of one chord (see SortChordMembers); returns where
// object i went, -1 when it was taken out.
int SortChordRange(Portee staff, int c, int k, int i) {
  int tracked = i;
  // Equal members keep their order. A chord sorted but for its newest
  // member takes one pass.
  PorteeObjet* objets = Objets(staff);
  const auto linkedAt = [k](const PorteeObjet& o, int j) { return ((o.flags & kChordNext) != 0) == (j < k); };
  // Whether the members were linked as the chord c..k before and the last
  // stays last: then the links and every start time stand as they were.
  // The pass sees each member at its first place once, as it reaches it.
  bool inPlace = linkedAt(objets[c], c);
  bool holdsTime = objets[c].pitch < 0;
  // The accidental replay follows each move, so that reading a chord does
  // not replay it for every member; a change it was not told of forgets it.
  bool replayTold = true;
  for (int j = c + 1; j <= k; ++j) {
    inPlace = inPlace && linkedAt(objets[j], j);
    holdsTime = holdsTime || objets[j].pitch < 0;
    if (!SortsBefore(objets[j], objets[j - 1])) continue;
    if (j == k) inPlace = false;
    // The members before j are in order: the moving one goes after the
    // last it does not come before, found by halving, and those after that
    // place move up one in a block.
    const PorteeObjet moving = objets[j];
    const int m = static_cast<int>(std::upper_bound(objets + c, objets + j, moving, SortsBefore) - objets);
    std::memmove(objets + m + 1, objets + m, static_cast<size_t>(j - m) * sizeof(PorteeObjet));
    objets[m] = moving;
    replayTold = MoveObjetInBarReplay(staff, j, m) && replayTold;
    if (tracked == j)
      tracked = m;
    else if (tracked >= m && tracked < j)
      ++tracked;
  }
  for (int j = c; !inPlace && j <= k; ++j) {
    const uint8_t flags = objets[j].flags;
    if (j < k)
      objets[j].flags |= kChordNext;
    else
      objets[j].flags &= static_cast<uint8_t>(~kChordNext);
    if (objets[j].flags != flags) replayTold = false;
  }
  if (!replayTold) ForgetBarReplayFrom(staff, c);
  if (inPlace)
    ForgetObjetLookupsFrom(staff, c);
  else
    RetimeObjetsFrom(staff, c);
  // Rests and special members only hold time; the last member sets the step.
  for (int j = k - 1; holdsTime && j >= c; --j) {
    if (Objets(staff)[j].pitch >= 0) continue;
    DeleteObjet(staff, j);
    --k;
    if (tracked == j)
      tracked = -1;
    else if (tracked > j)
      --tracked;
  }
  if (k > c && Objets(staff)[k].pitch == kRestPitch &&
      Objets(staff)[k].duration == Objets(staff)[k - 1].duration) {
    DeleteObjet(staff, k);
    Objets(staff)[k - 1].flags &= static_cast<uint8_t>(~kChordNext);
    if (tracked == k) tracked = -1;
  }
  return tracked;
}

}  // namespace

int SortChordMembers(Portee staff, int i) {
  ClosePendingChord();
  if (i < 0 || i >= Count(staff)) return -1;
  const int c = GroupStart(staff, i);
  return SortChordRange(staff, c, GroupEnd(staff, c), i);
}

namespace {

// The chord whose members wait for their sort: first..last on the staff at
// tick, the newest last; the members before first + sorted are in order
// already, the later ones in the order they came.
struct PendingChord {
  Portee staff = nullptr;
  int32_t tick = 0;
  int first = 0;
  int last = 0;
  int sorted = 0;
  int lowest = 0;  // the lowest pitch of the members before the newest
};
bool gWaitChordSorts = false;
PendingChord gPendingChord;

// Whether the record still describes the staff: nothing else was inserted
// or taken out since (every insertion closes the chord first).
bool PendingChordHolds(const PendingChord& chord) {
  Portee staff = chord.staff;
  if (!staff || chord.last >= Count(staff) || chord.first > chord.last) return false;
  const PorteeObjet* objets = Objets(staff);
  return (objets[chord.last].flags & kChordNext) == 0 &&
         (chord.first == 0 || (objets[chord.first - 1].flags & kChordNext) == 0);
}

// Waits for the chord of the member just put at index: it is the chord's
// last, so later members of its length and lower pitch can follow it.
void OpenPendingChord(Portee staff, int index, int32_t t) {
  gPendingChord = PendingChord{};
  if (!gWaitChordSorts || index < 0 || index >= Count(staff)) return;
  const PorteeObjet* objets = Objets(staff);
  if (objets[index].flags & kChordNext) return;
  const int first = GroupStart(staff, index);
  int lowest = INT_MAX;
  for (int j = first; j < index; ++j) lowest = std::min<int>(lowest, objets[j].pitch);
  gPendingChord = PendingChord{staff, t, first, index, index - first, lowest};
}

}  // namespace

void WaitChordSorts(bool wait) {
  ClosePendingChord();
  gWaitChordSorts = wait;
}

void ClosePendingChord() {
  if (!gPendingChord.staff) return;
  PendingChord chord = gPendingChord;
  gPendingChord = PendingChord{};
  if (!PendingChordHolds(chord)) return;
  Portee staff = chord.staff;
  const int first = chord.first, end = chord.last;  // the newest stays last
  PorteeObjet* objets = Objets(staff);
  if (chord.sorted >= end - first || std::is_sorted(objets + first, objets + end, SortsBefore)) return;
  // A stable sort: equal members keep the order they came in, as the
  // sort of each member into place kept it.
  std::vector<int> order(static_cast<size_t>(end - first));
  for (int j = first; j < end; ++j) order[static_cast<size_t>(j - first)] = j;
  std::stable_sort(order.begin(), order.end(),
                   [objets](int a, int b) { return SortsBefore(objets[a], objets[b]); });
  std::vector<PorteeObjet> members(order.size());
  std::vector<int> places(order.size());
  for (size_t n = 0; n < order.size(); ++n) {
    members[n] = objets[order[n]];
    places[static_cast<size_t>(order[n] - first)] = first + static_cast<int>(n);
  }
  // Every member before the newest links on: the links stay where they are.
  std::copy(members.begin(), members.end(), objets + first);
  RenumberBarReplay(staff, first, end, places.data());
  ForgetObjetLookupsFrom(staff, first);
}

bool ChordSortWaitsBefore(Portee staff, int index) {
  const PendingChord& chord = gPendingChord;
  return staff && staff == chord.staff && chord.first < chord.last && chord.first < index;
}

bool ReplaysBefore(Portee staff, int a, int b) {
  const PendingChord& chord = gPendingChord;
  if (staff != chord.staff || a < chord.first || b < chord.first || a >= chord.last || b >= chord.last)
    return a < b;
  // Two members that wait: b comes later in their sorted order, or is equal
  // and came later.
  const PorteeObjet* objets = Objets(staff);
  return SortsBefore(objets[a], objets[b]) || (!SortsBefore(objets[b], objets[a]) && a < b);
}

int InsertChordMemberAtTime(Portee staff, const PorteeObjet* object, int32_t t) {
  if (t < 0) t = 0;
  PendingChord& chord = gPendingChord;
  if (gWaitChordSorts && staff && staff == chord.staff && t == chord.tick && PendingChordHolds(chord) &&
      Fits(staff, object, t)) {
    const PorteeObjet& newest = Objets(staff)[chord.last];
    const int lowest = std::min<int>(chord.lowest, newest.pitch);
    // The member goes last where the chord's sort would put it last: as
    // short as the chord's step (the newest member's length), below every
    // member in pitch (none of its pitch turns into a rest) and no rest.
    if (object->duration == newest.duration && object->pitch >= 0 && object->pitch < lowest) {
      const PorteeObjet incoming = Incoming(object);
      Objets(staff)[chord.last].flags |= kChordNext;
      if (!InsertObjetRecord(staff, chord.last + 1, &incoming)) {
        Objets(staff)[chord.last].flags &= static_cast<uint8_t>(~kChordNext);
        return -1;
      }
      chord.lowest = lowest;
      MarkPorteeChanged(staff);
      return ++chord.last;
    }
  }
  ClosePendingChord();
  const int index = InsertObjetAtTime(staff, object, t);
  OpenPendingChord(staff, index, t);
  return index;
}

int InsertObjetAtTime(Portee staff, const PorteeObjet* object, int32_t t) {
  ClosePendingChord();
  if (t < 0) t = 0;
  if (!Fits(staff, object, t)) return -1;
  PorteeObjet incoming = Incoming(object);
  int32_t e;
  int r = GetObjetAtTime(staff, t, &e);
  if (r == Count(staff) || e != t) {
    if (e > t && r > 0) {
      // t lies inside object r - 1.
      int32_t start = GetObjetTime(staff, r - 1);
      PorteeObjet& previous = Objets(staff)[r - 1];
      if (previous.pitch < 0) {
        previous.duration = t - start;
        InvalidateObjetTimes(staff, r - 1);
      } else {
        // The note sounds on; its chord now steps only to t.
        previous.flags |= kChordNext;
        PorteeObjet step = MakeObjet(kRestPitch, t - start);
        if (!InsertObjetRecord(staff, r, &step)) return -1;
        ++r;
      }
      PorteeObjet rest = MakeObjet(kRestPitch, e - t);
      if (!InsertObjetRecord(staff, r, &rest)) return -1;
    } else if (r == Count(staff)) {
      int at = Count(staff);
      if (!FillToTime(staff, at, e, t, kRestPitch)) return -1;
      at = Count(staff);
      if (!InsertObjetRecord(staff, at, &incoming)) return -1;
      FillGapAfterObjet(staff, at, t, incoming.duration, true);
      MarkPorteeChanged(staff);
      return at;
    } else {
      // A filler covers t: the part before t becomes a rest.
      PorteeObjet& filler = Objets(staff)[r];
      int32_t before = t - e;
      PorteeObjet after = filler;
      after.duration = filler.duration - before;
      filler.pitch = kRestPitch;
      filler.savedPitch = kRestPitch;
      filler.duration = before;
      if (!InsertObjetRecord(staff, r + 1, &after)) return -1;
      ++r;
    }
  }
  int c = r;
  PorteeObjet* objets = Objets(staff);
  // The chord's last member, and whether one has the new pitch, in one walk.
  int last = c;
  bool samePitch = objets[c].pitch == incoming.pitch;
  while (last < Count(staff) - 1 && (objets[last].flags & kChordNext))
    samePitch = objets[++last].pitch == incoming.pitch || samePitch;
  if (c == last && objets[c].pitch < 0) {
    int32_t old = objets[c].duration;
    if (incoming.duration < old) {
      objets[c].duration = old - incoming.duration;
      if (!InsertObjetRecord(staff, c, &incoming)) return -1;
    } else {
      incoming.startCache = -1;
      objets[c] = incoming;
      InvalidateObjetTimes(staff, c);
      FillGapAfterObjet(staff, c, t, incoming.duration - old, true);
    }
    MarkPorteeChanged(staff);
    return c;
  }
  for (int j = c; samePitch && j <= last; ++j)
    if (objets[j].pitch == incoming.pitch) objets[j].pitch = kRestPitch;
  int32_t step = objets[last].duration;
  int32_t f = incoming.duration;
  objets[last].flags |= kChordNext;
  if (!InsertObjetRecord(staff, last + 1, &incoming)) {
    Objets(staff)[last].flags &= static_cast<uint8_t>(~kChordNext);
    return -1;
  }
  int index = last + 1;
  if (f < step) {
    int32_t remaining = step - f;
    int next = index + 1;
    if (next < Count(staff) && Objets(staff)[next].pitch < 0) {
      int32_t nextStart = t + step;
      Partition score = (*staff)->score;
      int32_t offset = nextStart - GetMesureStartTime(score, GetMesureAtTime(score, nextStart));
      int32_t grow = std::min(remaining, std::max(offset, 0));
      Objets(staff)[next].duration += grow;
      remaining -= grow;
    }
    if (remaining > 0) {
      PorteeObjet rest = MakeObjet(kRestPitch, remaining);
      InsertObjetRecord(staff, index + 1, &rest);
    }
  }
  // The members c..last all link on to the new one: the chord starts where
  // the one before c ends it.
  int sorted = SortChordRange(staff, GroupStart(staff, c), index, index);
  MarkPorteeChanged(staff);
  return sorted;
}

bool ConsumeFillers(Portee staff, int a, int32_t ticks) {
  ClosePendingChord();
  int j = a < 0 ? 0 : a;
  while (ticks > 0 && j < Count(staff)) {
    PorteeObjet& o = Objets(staff)[j];
    o.touched = 1;
    if (o.pitch != kFillerPitch) {
      ++j;
      continue;
    }
    if (o.duration > ticks) {
      o.duration -= ticks;
      InvalidateObjetTimes(staff, j);
      return true;
    }
    ticks -= o.duration;
    if (!DeleteObjet(staff, j)) return false;
  }
  return true;
}

void ExtendFillerAfter(Portee staff, int a, int32_t ticks) {
  ClosePendingChord();
  Partition score = (*staff)->score;
  for (int j = a < 0 ? 0 : a + 1; j < Count(staff) && ticks > 0; ++j) {
    PorteeObjet& o = Objets(staff)[j];
    o.touched = 1;
    if (o.pitch != kFillerPitch) continue;
    int32_t length = GetMesureLength(score, GetMesureAtTime(score, GetObjetTime(staff, j)));
    o.duration += ticks;
    ticks = 0;
    InvalidateObjetTimes(staff, j);
    if (o.duration > length) {
      PorteeObjet excess = MakeObjet(kFillerPitch, o.duration - length);
      Objets(staff)[j].duration = length;
      InsertObjetRecord(staff, j, &excess);
    }
  }
}

void MarkChordMixedDurations(Portee staff, int i) {
  ClosePendingChord();
  if (!staff || i < 0 || i >= Count(staff)) return;
  int c = GroupStart(staff, i);
  int k = GroupEnd(staff, c);
  PorteeObjet* objets = Objets(staff);
  int durations = 1;
  for (int j = c; j < k; ++j)
    if (objets[j].duration != objets[j + 1].duration) ++durations;
  if (durations < 2) return;
  for (int j = c; j <= k; ++j) objets[j].flags &= static_cast<uint8_t>(~kLeadsMixedChord);
  int leader = (objets[c].flags & kStemDown) ? k : c;
  objets[leader].flags |= kLeadsMixedChord;
}

void PadPorteeEnd(Portee staff) {
  ClosePendingChord();
  int count = Count(staff);
  if (count > 0 && Objets(staff)[count - 1].pitch == kFillerPitch) return;
  PadToBarLine(staff, kFillerPitch);
}

int AddObjetToChord(Portee staff, const PorteeObjet* object, int start) {
  ClosePendingChord();
  if (!staff || !object || object->duration <= 0 || start < 0 || start >= Count(staff)) return -1;
  PorteeObjet incoming = *object;
  incoming.flags &= static_cast<uint8_t>(~kChordNext);
  int k = GroupEnd(staff, start);
  PorteeObjet* objets = Objets(staff);
  int durations = 1;
  bool hasDuration = objets[start].duration == incoming.duration;
  for (int j = start; j < k; ++j) {
    if (objets[j].duration != objets[j + 1].duration) ++durations;
    if (objets[j + 1].duration == incoming.duration) hasDuration = true;
  }
  if (durations + (hasDuration ? 0 : 1) > 64) return -1;
  int32_t oldStep = objets[k].duration;
  int p = start;
  while (p <= k && (objets[p].duration > incoming.duration ||
                    (objets[p].duration == incoming.duration && objets[p].pitch >= incoming.pitch)))
    ++p;
  int index;
  if (p <= k && incoming.pitch < 0 && objets[p].pitch >= 0) return -1;
  if (p <= k && objets[p].pitch == kRestPitch && objets[p].duration == incoming.duration) {
    incoming.flags = static_cast<uint8_t>(incoming.flags | (objets[p].flags & kChordNext));
    objets[p] = incoming;
    index = p;
  } else {
    if (p == k + 1)
      objets[k].flags |= kChordNext;
    else
      incoming.flags |= kChordNext;
    if (!InsertObjetRecord(staff, p, &incoming)) {
      if (p == k + 1) Objets(staff)[k].flags &= static_cast<uint8_t>(~kChordNext);
      return -1;
    }
    index = p;
    ++k;
  }
  MarkPorteeChanged(staff);
  int32_t q = oldStep - Objets(staff)[k].duration;
  if (q < 0) ConsumeFillers(staff, k + 1, -q);
  if (q > 0) ExtendFillerAfter(staff, k, q);
  InvalidateObjetTimes(staff, start);
  MarkChordMixedDurations(staff, index);
  PadPorteeEnd(staff);
  return index;
}

int InsertObjetInChord(Portee staff, const PorteeObjet* object, int32_t t) {
  ClosePendingChord();
  if (t < 0) t = 0;
  if (!Fits(staff, object, t)) return -1;
  PorteeObjet copy = Incoming(object);
  copy.touched = 1;
  Partition score = (*staff)->score;
  int32_t e;
  int c = GetObjetAtTime(staff, t, &e);
  int b = GetMesureAtTime(score, t);
  int index;
  if (e == t && c < Count(staff) && Objets(staff)[c].pitch != kFillerPitch) {
    index = AddObjetToChord(staff, &copy, c);
    if (index < 0) SysBeep(1);
    return index;
  }
  if (e > t && c > 0 && Objets(staff)[c - 1].pitch != kFillerPitch) {
    // Inside a sounding object: the chord steps to t and the object starts there.
    return InsertObjetAtTime(staff, &copy, t);
  }
  if (c < Count(staff)) {
    if (e < t) {
      // A filler that began before t keeps the time up to t.
      PorteeObjet& filler = Objets(staff)[c];
      PorteeObjet after = filler;
      after.duration = filler.duration - (t - e);
      filler.duration = t - e;
      if (!InsertObjetRecord(staff, c + 1, &after)) return -1;
      ++c;
    }
    if (!ConsumeFillers(staff, c, copy.duration) || !InsertObjetRecord(staff, c, &copy)) {
      SysBeep(1);
      return -1;
    }
    index = c;
  } else {
    int32_t end = GetPorteeEndTime(staff);
    int g = GetMesureAtTime(score, end);
    int at = Count(staff);
    for (int bar = g; bar < b; ++bar) {
      PorteeObjet filler = MakeObjet(kFillerPitch, GetMesureLength(score, bar));
      if (!InsertObjetRecord(staff, at++, &filler)) return -1;
    }
    end = GetPorteeEndTime(staff);
    if (end < t && !FillToTime(staff, at, end, t, kFillerPitch)) return -1;
    index = Count(staff);
    if (!InsertObjetRecord(staff, index, &copy)) return -1;
  }
  PadPorteeEnd(staff);
  MarkPorteeChanged(staff);
  return index;
}

namespace {

// Rests of a grid staff: split at bar lines, merged within bars, trailing
// whole-bar rests removed.
void NormaliseGridRests(Portee staff) {
  Partition score = (*staff)->score;
  for (int i = 0; i < Count(staff); ++i) {
    PorteeObjet& o = Objets(staff)[i];
    if (o.flags & kChordNext) {
      ReportBigBadError("..\\sources\\NERPOBJ", 1);
      o.flags &= static_cast<uint8_t>(~kChordNext);
      InvalidateObjetTimes(staff, i);
    }
    if (Objets(staff)[i].pitch >= 0) continue;
    Objets(staff)[i].pitch = kRestPitch;
    int32_t start = GetObjetTime(staff, i);
    int32_t end = start + Objets(staff)[i].duration;
    int32_t barEnd = BarEndAfter(score, start + 1);
    if (barEnd <= start) continue;
    if (end > barEnd) {
      PorteeObjet second = MakeObjet(kRestPitch, end - barEnd);
      Objets(staff)[i].duration = barEnd - start;
      InsertObjetRecord(staff, i + 1, &second);
    } else if (end < barEnd && i + 1 < Count(staff) && Objets(staff)[i + 1].pitch < 0) {
      PorteeObjet& next = Objets(staff)[i + 1];
      int32_t room = barEnd - end;
      if (next.duration <= room) {
        Objets(staff)[i].duration += next.duration;
        DeleteObjet(staff, i + 1);
      } else {
        Objets(staff)[i].duration += room;
        Objets(staff)[i + 1].duration -= room;
      }
      InvalidateObjetTimes(staff, i);
      --i;  // look at the merged rest again
    }
  }
  for (int i = Count(staff) - 1; i >= 0; --i) {
    if (Objets(staff)[i].pitch >= 0) break;
    int32_t start = GetObjetTime(staff, i);
    if (BarEndAfter(score, start) != start) break;
    DeleteObjet(staff, i);
  }
}

}  // namespace

int InsertObjet(Portee staff, const PorteeObjet* object, int32_t t) {
  ClosePendingChord();
  if (!staff || !object) return -1;
  if ((*staff)->kind != kPorteeGrid) {
    ReportBigBadError("..\\sources\\NERPOBJ", 12);
    return -1;
  }
  if (t < 0) t = 0;
  t -= t % kGridTicks;
  PorteeObjet copy = *object;
  int index;
  if (copy.pitch >= 0) {
    copy.pitch = 0;
    copy.duration = kGridTicks;
    index = InsertObjetAtTime(staff, &copy, t);
  } else {
    int32_t d = copy.duration - copy.duration % kGridTicks;
    copy.duration = d < kGridTicks ? kGridTicks : d;
    index = InsertObjetInChord(staff, &copy, t > 0 ? t - 1 : 0);
  }
  if (index < 0) return -1;
  NormaliseGridRests(staff);
  return index < Count(staff) ? index : -1;
}

int AddObjet(Portee staff, const PorteeObjet* object, int32_t t) {
  ClosePendingChord();
  if (!staff || !object) return -1;
  MarkPorteeChanged(staff);
  if ((*staff)->kind == kPorteeGrid) return InsertObjet(staff, object, t);
  return InsertObjetInChord(staff, object, t);
}
