// Notes written as tied chains (as the ABC import reads them) merged into
// single longer notes, with the time they covered kept.
#include <algorithm>
#include <vector>

#include "engine/model/score_model.h"

namespace {

// Longer members first, equal lengths higher first; the chord bits stay
// with their places.
void SortChordByDuration(Portee staff, int first, int last) {
  PorteeObjet* objects = Objets(staff);
  std::vector<uint8_t> chordBits;
  // The chord bit belongs to the place, not to the note: the last member has to stay the one
  // without it, since that one ends the chord and advances the time. After sorting, the shortest
  // note stands there.
  for (int i = first; i <= last; ++i) chordBits.push_back(objects[i].flags & kChordNext);
  std::stable_sort(objects + first, objects + last + 1, [](const PorteeObjet& a, const PorteeObjet& b) {
    return a.duration != b.duration ? a.duration > b.duration : a.pitch > b.pitch;
  });
  for (int i = first; i <= last; ++i)
    objects[i].flags = static_cast<uint8_t>((objects[i].flags & ~kChordNext) | chordBits[i - first]);
  // The chord may now advance by another duration, so cached times from here on no longer hold.
  InvalidateObjetTimes(staff, first);
}

// The rest lands at index at itself. The model has to be a copy outside the staff's table, because
// the insertion shifts the objects. The rest gets no parameter record, so it never shares the
// model's.
bool InsertRestAfter(Portee staff, int at, int32_t duration, const PorteeObjet* model) {
  if (!InsertBlankObjet(staff, at)) return false;
  PorteeObjet& rest = Objets(staff)[at];
  if (model) rest = *model;
  rest.pitch = kRestPitch;
  rest.savedPitch = kRestPitch;
  rest.duration = duration;
  rest.paramIndex = -1;
  rest.flags &= static_cast<uint8_t>(~kChordNext);
  rest.startCache = -1;
  return true;
}

// Looks past the chord for a later note of the same pitch that starts no later than m ends,
// lengthens m over it and removes it. Returns false, with nothing changed, when a rest or the
// limit comes first. The limit is the exclusive end of the range and follows every insertion and
// deletion.
bool MergeOneTie(Portee staff, int m, int chordStart, int* limit) {
  PorteeObjet* objects = Objets(staff);
  int count = (*staff)->objectCount;
  int chordEnd = ChordLastMember(objects, chordStart, count);
  // The time from the chord's start to the object being tested; the chord's last member sets the
  // first step.
  int32_t elapsed = objects[chordEnd].duration;
  int target = -1;
  for (int k = chordEnd + 1; k < std::min(*limit, count) && elapsed <= objects[m].duration; ++k) {
    if (objects[k].pitch < 0) return false;
    if (objects[k].pitch == objects[m].pitch) {
      target = k;
      break;
    }
    if (!(objects[k].flags & kChordNext)) elapsed += objects[k].duration;
  }
  if (target < 0 || elapsed > objects[m].duration) return false;

  int32_t oldDuration = objects[m].duration;
  // A note that ends inside m does not shorten it. With m = 480 and the target of 240 starting at
  // 480, the result is 720; with m = 960 it stays 960.
  int32_t newDuration = std::max(oldDuration, elapsed + objects[target].duration);
  // m takes over the target's onward tie, so a longer chain can go on from it.
  objects[m].flags = static_cast<uint8_t>((objects[m].flags & ~kTiedOnward) | (objects[target].flags & kTiedOnward));
  std::copy(objects[target].display + 1, objects[target].display + sizeof objects[target].display,
            objects[m].display + 1);

  // The neighbours' chord bits are read now, as the deletion below shifts the objects.
  bool targetLeadsOn = objects[target].flags & kChordNext;
  bool targetFollows = objects[target - 1].flags & kChordNext;
  bool targetInChord = targetLeadsOn || targetFollows;
  if (targetFollows && !targetLeadsOn) {
    // The chord's time-advancing member keeps its time as a rest.
    FreeParamEffet(staff, objects[target].paramIndex);
    objects[target].paramIndex = -1;
    objects[target].pitch = kRestPitch;
  } else {
    DeleteObjet(staff, target);
    --*limit;
  }
  objects = Objets(staff);

  if (chordStart != chordEnd) {
    // When m outlasts the other members, it moves to the front and a rest after the chord makes up
    // for the time of the deleted note. Two notes of 480 with a single target of 480: m becomes
    // 960, the chord still steps by 480 and a rest of 480 follows.
    int32_t othersEnd = 0;
    for (int i = chordStart; i <= chordEnd; ++i)
      if (i != m) othersEnd = std::max(othersEnd, objects[i].duration);
    objects[m].duration = newDuration;
    if (othersEnd < newDuration) {
      SortChordByDuration(staff, chordStart, chordEnd);
      int32_t step = Objets(staff)[chordEnd].duration;
      if (newDuration > step && !targetInChord && InsertRestAfter(staff, chordEnd + 1, newDuration - step, nullptr))
        ++*limit;
    } else {
      SortChordByDuration(staff, chordStart, chordEnd);
    }
  } else if (targetInChord) {
    // The target's chord still advances the time: m holds on beside a rest
    // that keeps the old step.
    PorteeObjet copy = objects[m];
    objects[m].duration = newDuration;
    objects[m].flags |= kChordNext;
    if (InsertRestAfter(staff, m + 1, oldDuration, &copy)) ++*limit;
    // Puts the longer m first and the rest last, so the rest sets the step.
    SortChordByDuration(staff, m, m + 1);
  } else {
    objects[m].duration = newDuration;
    InvalidateObjetTimes(staff, m);
  }

  // The limit shrinks by the number of rests removed, so it still marks the same end.
  int before = (*staff)->objectCount;
  RemoveRestsInChords(staff, chordStart, *limit);
  *limit -= before - (*staff)->objectCount;
  return true;
}

}  // namespace

void MergeTiedNotes(int last, Portee staff, int object) {
  if (!staff || object < 0 || object >= (*staff)->objectCount) return;
  // last is inclusive, the limit exclusive.
  int limit = std::min(last + 1, (*staff)->objectCount);
  int chordStart = ChordFirstMember(Objets(staff), object);
  // Start over after every merge: the chord's members may have moved.
  for (bool merged = true; merged;) {
    merged = false;
    int chordEnd = ChordLastMember(Objets(staff), chordStart, (*staff)->objectCount);
    // Members are tried from last to first, and rests are passed over.
    for (int m = chordEnd; m >= chordStart && !merged; --m)
      if (Objets(staff)[m].pitch >= 0) merged = MergeOneTie(staff, m, chordStart, &limit);
  }
  // A staff outside a score has no times or links to bring up to date.
  Partition score = (*staff)->score;
  if (!score) return;
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  UpdateLiaisons(score);
}
