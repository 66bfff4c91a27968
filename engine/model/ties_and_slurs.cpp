/*
 * Links pairs of objects, as slurs or in the tie slot, through a key that both ends share: the
 * start's record holds it as start key, the end's record as end key, each with the index of the
 * staff where the other end lies. LinkObjets writes both ends with a key from the score's counter,
 * and the searches find one end from the other by that key. UpdateLiaisons puts backward links in
 * order, drops those with a missing end and numbers the rest from 1. The tie and tremolo questions
 * at the end of the code look at the whole chord of an object.
 */
#include "engine/model/ties_and_slurs.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "engine/model/engine_messages.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"

namespace {

// The four key fields of one link slot, which the slur and tie records
// hold alike.
struct LinkEnds {
  int32_t* startKey;
  int16_t* startPartner;
  int32_t* endKey;
  int16_t* endPartner;
};

// The pointers lead into the record itself and are good only while it stays in place. Any slot
// other than kTieSlot gives the slur fields, so callers taking a slot from outside check it with
// ValidSlot first.
LinkEnds EndsOf(ParamEffet* r, int slot) {
  if (slot == kTieSlot) return {&r->tie.startKey, &r->tie.startPartner, &r->tie.endKey, &r->tie.endPartner};
  return {&r->slur.startKey, &r->slur.startPartner, &r->slur.endKey, &r->slur.endPartner};
}

bool ValidSlot(int slot) { return slot == kSlurSlot || slot == kTieSlot; }

int16_t IndexOf(Portee staff) { return staff ? (*staff)->index : -1; }

// A stored index of -1, or one outside the score, gives null.
Portee PartnerOf(Portee staff, int16_t index) {
  return (*staff)->score ? GetPortee((*staff)->score, index) : nullptr;
}

// Searches the in-use records of a staff; the object comes from each
// record's owner field.
int FindByKey(Portee staff, int32_t key, Portee partner, int slot, bool end) {
  // Key 0 means no link and is never searched for. A null partner accepts a link to any staff.
  if (!staff || key == 0 || !ValidSlot(slot)) return -1;
  for (int i = 0; i < (*staff)->paramEffetCount; ++i) {
    ParamEffet* r = PorteeParamEffet(staff, i);
    if (r->freeSlot) continue;
    LinkEnds e = EndsOf(r, slot);
    if ((end ? *e.endKey : *e.startKey) != key) continue;
    if (partner && (end ? *e.endPartner : *e.startPartner) != IndexOf(partner)) continue;
    // The owner field can be out of date, so it counts only when that object points back at this
    // record; otherwise the search goes on.
    if (r->owner >= 0 && r->owner < (*staff)->objectCount && Objets(staff)[r->owner].paramIndex == i) return r->owner;
  }
  return -1;
}

// The first staff holding a slur or tie end (or start) with this key.
int FindPorteeWithKey(Partition score, int32_t key, bool end) {
  // Negative keys exist only as an intermediate state of the renumbering and are not looked up.
  if (!score || key <= 0) return -1;
  for (int s = 0; s < (*score)->porteeCount; ++s)
    for (int slot : {kSlurSlot, kTieSlot})
      if (FindByKey((*score)->portees[s], key, nullptr, slot, end) >= 0) return s;
  return -1;
}

// Writes one end of a link. Key 0 clears it, and a null partner with a real key means the object's
// own staff. Clearing never creates a record.
void SetKey(Portee staff, int object, int32_t key, Portee partner, int slot, bool end) {
  if (!ValidSlot(slot) || !staff || object < 0 || object >= (*staff)->objectCount) return;
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r) {
    if (key == 0 || GetOrAddObjetParamEffet(staff, object) < 0) return;
    r = GetObjetParamEffet(staff, object);
  }
  // FindByKey reaches the object through this field, so it is set with every key.
  r->owner = object;
  LinkEnds e = EndsOf(r, slot);
  int16_t partnerIndex = partner ? IndexOf(partner) : IndexOf(staff);
  if (end) {
    *e.endKey = key;
    *e.endPartner = key ? partnerIndex : -1;
  } else {
    // Dropping a tie-slot start also takes the tied flag off the note. The old key is tested here,
    // before it is overwritten, so a flag without a link is left alone.
    if (slot == kTieSlot && key == 0 && *e.startKey != 0) Objets(staff)[object].flags &= static_cast<uint8_t>(~kTiedOnward);
    *e.startKey = key;
    *e.startPartner = key ? partnerIndex : -1;
  }
  // A record with nothing left in it is released, and the object must then forget its index, which
  // may be given to another object.
  if (ReleaseParamEffetIfEmpty(staff, Objets(staff)[object].paramIndex)) Objets(staff)[object].paramIndex = -1;
}

// Clears an object's outgoing (or incoming) link at both ends.
void Unlink(Portee staff, int object, int slot, bool incoming) {
  Portee partner = nullptr;
  int32_t key = incoming ? GetObjetLiaisonEndKey(staff, object, &partner, slot)
                         : GetObjetLiaisonStartKey(staff, object, &partner, slot);
  if (key == 0) return;
  int other = -1;
  // The other end is looked up while both keys are still in place. If it cannot be found, this end
  // is left as it is; UpdateLiaisons clears such halves.
  if (partner)
    other = incoming ? FindLinkedObjet(partner, key, staff, slot) : FindLinkedObjetEnd(partner, key, staff, slot);
  if (other < 0) return;
  if (incoming) {
    SetLiaisonEndKey(staff, object, 0, nullptr, slot);
    SetLiaisonKey(partner, other, 0, nullptr, slot);
  } else {
    SetLiaisonKey(staff, object, 0, nullptr, slot);
    SetLiaisonEndKey(partner, other, 0, nullptr, slot);
  }
}

// Visits the objects that have a record, in staff order and then object order.
template <typename Visit>
void ForEachRecord(Partition score, Visit visit) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < (*staff)->objectCount; ++i)
      if (GetObjetParamEffet(staff, i)) visit(staff, i);
  }
}

// Where each key ends (or starts) in the score, so that a pass over every
// link does not search every record per link. Answers are checked against
// the records; a stale or duplicated key falls back to the plain search.
class LinkKeyIndex {
 public:
  explicit LinkKeyIndex(Partition score) {
    for (int s = 0; s < (*score)->porteeCount; ++s) {
      Portee staff = (*score)->portees[s];
      for (int i = 0; i < (*staff)->objectCount; ++i) {
        ParamEffet* r = GetObjetParamEffet(staff, i);
        if (!r) continue;
        for (int slot : {kSlurSlot, kTieSlot}) {
          LinkEnds e = EndsOf(r, slot);
          // emplace keeps the first place found, so a duplicated key leads to its first holder in
          // score order.
          if (*e.startKey) places_.emplace(Code(slot, false, *e.startKey), std::make_pair(s, i));
          if (*e.endKey) places_.emplace(Code(slot, true, *e.endKey), std::make_pair(s, i));
        }
      }
    }
  }

  // Called when a link's end has moved, so that later lookups go straight to the new place.
  void NoteEnd(int slot, int32_t key, Portee staff, int object) {
    places_[Code(slot, true, key)] = {IndexOf(staff), object};
  }

  // FindLinkedObjetEnd over the whole index.
  int FindEnd(Portee staff, int32_t key, Portee partner, int slot) const {
    auto found = places_.find(Code(slot, true, key));
    // A key absent from the index has no end at all, so no plain search is made.
    if (found == places_.end()) return -1;
    auto [s, i] = found->second;
    Portee other = nullptr;
    // The remembered place is used only if the object still ends this key and its partner is the
    // expected staff.
    if (s == IndexOf(staff) && GetObjetLiaisonEndKey(staff, i, &other, slot) == key && other == partner) return i;
    return FindLinkedObjetEnd(staff, key, partner, slot);
  }

  // The first staff holding this key as an end (or a start) in either slot.
  int16_t FindPortee(int32_t key, bool end) const {
    // Both slots are asked, and the lower staff index wins; -1 when neither has the key.
    int best = -1;
    for (int slot : {kSlurSlot, kTieSlot}) {
      auto found = places_.find(Code(slot, end, key));
      if (found != places_.end() && (best < 0 || found->second.first < best)) best = found->second.first;
    }
    return static_cast<int16_t>(best);
  }

 private:
  static uint64_t Code(int slot, bool end, int32_t key) {
    // Slot and end go into the upper 32 bits, so the same key number as a slur start, a slur end
    // or a tie stays apart. The key passes through an unsigned type, or a negative one would
    // spread its sign bits over the upper half.
    return (static_cast<uint64_t>(slot * 2 + end) << 32) | static_cast<uint32_t>(key);
  }
  std::unordered_map<uint64_t, std::pair<int, int>> places_;
};

// Whether the end object lies before the start object.
bool EndsBefore(Portee staff, int start, Portee endStaff, int end) {
  // On one staff the object order decides, which also tells chord members apart. Across staves
  // only the times compare, and equal times do not count as before.
  if (endStaff == staff) return end < start;
  return GetObjetTime(endStaff, end) < GetObjetTime(staff, start);
}

// Also raises largest to the highest start key met on the staff, which UpdateLiaisons uses to
// replace negative keys.
void OrientLiaisons(LinkKeyIndex& index, Portee staff, int slot, int32_t* largest) {
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    Portee partner = nullptr;
    int32_t key = GetObjetLiaisonStartKey(staff, i, &partner, slot);
    if (key == 0) continue;
    if (key > *largest) *largest = key;
    if (!partner) continue;
    int end = index.FindEnd(partner, key, staff, slot);
    if (end < 0 || !EndsBefore(staff, i, partner, end)) continue;
    // A second-end chain running backwards is put in order by the layout,
    // with fresh keys above every key in use; slurs swap ends here.
    if (slot != kSlurSlot) {
      RaiseLinkKeyCounter((*staff)->score);
      SortLinkChainOf(staff, i);
      continue;
    }
    // The slur's look moves with its start, so it is copied before the records change. A slur from
    // object 7 to object 3 becomes one from 3 to 7 with the same key and shape.
    LiaisonRecord shape = GetObjetParamEffet(staff, i)->slur;
    ParamEffet* e = GetObjetParamEffet(partner, end);
    e->slur = shape;
    e->slur.startKey = key;
    e->slur.startPartner = IndexOf(staff);
    e->slur.endKey = 0;
    e->slur.endPartner = -1;
    ParamEffet* s = GetObjetParamEffet(staff, i);
    s->slur.startKey = 0;
    s->slur.startPartner = -1;
    s->slur.endKey = key;
    s->slur.endPartner = IndexOf(partner);
    // Object i is the end now, and the index has to know it for the lookups that follow.
    index.NoteEnd(slot, key, staff, i);
  }
}

// Gives each link its new number as a negative key at both ends. The sign keeps new numbers apart
// from old ones not yet handled: with keys 7 and 1, the first becomes -1 and does not clash with
// the old 1, which becomes -2.
void RenumberLiaisonKeys(const LinkKeyIndex& index, Portee staff, int slot, int32_t* counter) {
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    Portee partner = nullptr;
    int32_t key = GetObjetLiaisonStartKey(staff, i, &partner, slot);
    if (key <= 0) continue;
    int end = partner ? index.FindEnd(partner, key, staff, slot) : -1;
    // A start whose end is gone is cleared here; an end whose start is gone keeps its positive key
    // and is cleared by FinishLiaisonKeys.
    if (end < 0) {
      SetLiaisonKey(staff, i, 0, nullptr, slot);
      continue;
    }
    int32_t renamed = -(*counter)++;
    SetLiaisonKey(staff, i, renamed, partner, slot);
    SetLiaisonEndKey(partner, end, renamed, staff, slot);
  }
}

// Renamed keys turn positive; keys never renamed lost their other end.
void FinishLiaisonKeys(Portee staff, int slot) {
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    for (bool end : {false, true}) {
      Portee partner = nullptr;
      int32_t key = end ? GetObjetLiaisonEndKey(staff, i, &partner, slot)
                        : GetObjetLiaisonStartKey(staff, i, &partner, slot);
      if (key == 0) continue;
      // The sign tells the two cases apart: -2 becomes 2, a key still positive becomes 0.
      int32_t finished = key < 0 ? -key : 0;
      if (end)
        SetLiaisonEndKey(staff, i, finished, partner, slot);
      else
        SetLiaisonKey(staff, i, finished, partner, slot);
    }
  }
}

// A link record is read only while its link starts here; it is written
// only into an existing record.
template <typename Record>
bool CopyLinkRecordOut(Portee staff, int object, Record ParamEffet::*field, Record* out) {
  const ParamEffet* r = GetObjetParamEffet(staff, object);
  // On failure the caller's record is left untouched.
  if (!r || (r->*field).startKey <= 0) return false;
  *out = r->*field;
  return true;
}

template <typename Record>
void CopyLinkRecordIn(Portee staff, int object, Record ParamEffet::*field, const Record* in) {
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r) {
    ReportBigBadError("NerLiaison", 264);
    return;
  }
  // Copied whole, keys and partners included, so the record passed in must already carry the keys
  // the link is to have.
  r->*field = *in;
}


}  // namespace

int FindLinkedObjet(Portee staff, int32_t key, Portee partner, int slot) {
  return FindByKey(staff, key, partner, slot, false);
}

int FindLinkedObjetEnd(Portee staff, int32_t key, Portee partner, int slot) {
  return FindByKey(staff, key, partner, slot, true);
}

// Takes the index of a record, not of an object; GetObjetLiaisonStartKey is the form for objects.
// The partner is null whenever the key is 0.
int32_t GetLiaisonKey(Portee staff, int record, Portee* partner, int slot) {
  if (partner) *partner = nullptr;
  ParamEffet* r = PorteeParamEffet(staff, record);
  if (!r || r->freeSlot || !ValidSlot(slot)) return 0;
  LinkEnds e = EndsOf(r, slot);
  if (partner && *e.startKey) *partner = PartnerOf(staff, *e.startPartner);
  return *e.startKey;
}

int32_t GetObjetLiaisonStartKey(Portee staff, int object, Portee* partner, int slot) {
  if (partner) *partner = nullptr;
  if (!GetObjetParamEffet(staff, object)) return 0;
  return GetLiaisonKey(staff, Objets(staff)[object].paramIndex, partner, slot);
}

int32_t GetObjetLiaisonEndKey(Portee staff, int object, Portee* partner, int slot) {
  if (partner) *partner = nullptr;
  ParamEffet* r = GetObjetParamEffet(staff, object);
  if (!r || !ValidSlot(slot)) return 0;
  LinkEnds e = EndsOf(r, slot);
  if (partner && *e.endKey) *partner = PartnerOf(staff, *e.endPartner);
  return *e.endKey;
}

// Sets the start only. A link needs the same key at its other end through SetLiaisonEndKey, as
// LinkObjets does.
void SetLiaisonKey(Portee staff, int object, int32_t key, Portee partner, int slot) {
  SetKey(staff, object, key, partner, slot, false);
}

void SetLiaisonEndKey(Portee staff, int object, int32_t key, Portee partner, int slot) {
  SetKey(staff, object, key, partner, slot, true);
}

bool GetLiaison(Portee staff, int object, LiaisonRecord* record) {
  return CopyLinkRecordOut(staff, object, &ParamEffet::slur, record);
}

void SetLiaison(Portee staff, int object, const LiaisonRecord* record) {
  CopyLinkRecordIn(staff, object, &ParamEffet::slur, record);
}

bool GetTieRecord(Portee staff, int object, TieRecord* record) {
  return CopyLinkRecordOut(staff, object, &ParamEffet::tie, record);
}

void SetTieRecord(Portee staff, int object, const TieRecord* record) {
  CopyLinkRecordIn(staff, object, &ParamEffet::tie, record);
}

// Each object has at most one outgoing and one incoming link per slot, so old links of i and j are
// removed first. With only one valid object the call just removes that object's link and returns
// true.
bool LinkObjets(Portee a, int i, Portee b, int j, int slot) {
  if (!a || !ValidSlot(slot) || (a == b && i == j)) return false;
  bool iValid = i >= 0 && i < (*a)->objectCount;
  bool jValid = b && j >= 0 && j < (*b)->objectCount;
  if (iValid && jValid) {
    int32_t key = GetObjetLiaisonStartKey(a, i, nullptr, slot);
    // The two are already linked: leaving at once keeps the key and the shape.
    if (key != 0 && key == GetObjetLiaisonEndKey(b, j, nullptr, slot)) return true;
  }
  if (iValid) Unlink(a, i, slot, false);
  // The key is read before the unlinking clears it, so a link redirected to a new start keeps its
  // number. Only without one does the counter give a new key.
  int32_t key = jValid ? GetObjetLiaisonEndKey(b, j, nullptr, slot) : 0;
  if (jValid) Unlink(b, j, slot, true);
  if (!iValid || !jValid) return true;
  Partition score = (*a)->score;
  if (key == 0) {
    if (!score) return false;
    key = ++(*score)->linkKeyCounter;
  }
  SetLiaisonKey(a, i, key, b, slot);
  SetLiaisonEndKey(b, j, key, a, slot);
  if (slot == kTieSlot) {
    int16_t startLevel = 1, endLevel = 1, split = 50;
    ParamEffet* r = GetObjetParamEffet(a, i);
    // Without a layout the call returns false and the shape in the record stays as it is.
    if (r && ComputeChainLevelsOf(a, i, b, j, &startLevel, &endLevel, &split)) {
      r->tie.shape[0] = split;
      r->tie.shape[1] = startLevel;
      r->tie.shape[2] = endLevel;
    }
  }
  return true;
}

bool TieObjets(Portee a, int i, Portee b, int j) {
  if (!LinkObjets(a, i, b, j, kTieSlot)) return false;
  ParamEffet* r = GetObjetParamEffet(a, i);
  // LinkObjets also returns true when it has only removed a link, so the start key shows whether
  // there is a link to mark.
  if (!r || r->tie.startKey <= 0) return false;
  // The tie slot holds other links too, such as two-note tremolos; this flag marks the ones that
  // sound as ties.
  r->tie.soundingTie = 1;
  return true;
}

void UpdateLiaisons(Partition score) {
  if (!score) return;
  // The key searches go through the owner fields, so these are brought up to date before any
  // lookup.
  RenumberParamEffetOwners(score);
  LinkKeyIndex before(score);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int slot : {kSlurSlot, kTieSlot}) {
      int32_t largest = 0;
      OrientLiaisons(before, staff, slot, &largest);
      for (int i = 0; i < (*staff)->objectCount; ++i) {
        ParamEffet* r = GetObjetParamEffet(staff, i);
        if (!r) continue;
        LinkEnds e = EndsOf(r, slot);
        // Makes leftover negative keys positive and higher than the staff's start keys, because
        // the renumbering skips keys below 1. With a largest key of 12, -3 becomes 15.
        if (*e.startKey < 0) *e.startKey = largest - *e.startKey;
        if (*e.endKey < 0) *e.endKey = largest - *e.endKey;
      }
    }
  }
  int32_t counter = 1;
  // The first index no longer fits after the swaps and key changes above, so a new one is built.
  LinkKeyIndex oriented(score);
  for (int s = 0; s < (*score)->porteeCount; ++s)
    for (int slot : {kSlurSlot, kTieSlot}) RenumberLiaisonKeys(oriented, (*score)->portees[s], slot, &counter);
  // A separate pass over the staves: a link across staves is renamed from its start's staff, so no
  // staff can be finished until all are renumbered.
  for (int s = 0; s < (*score)->porteeCount; ++s)
    for (int slot : {kSlurSlot, kTieSlot}) FinishLiaisonKeys((*score)->portees[s], slot);
  (*score)->linkKeyCounter = counter;
}

// Only ever raises the counter. It goes through the records in use, both slots and both ends, so
// the next key drawn is above all of them.
void RaiseLinkKeyCounter(Partition score) {
  if (!score) return;
  int32_t largest = (*score)->linkKeyCounter;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < (*staff)->paramEffetCount; ++i) {
      ParamEffet* r = PorteeParamEffet(staff, i);
      if (r->freeSlot) continue;
      for (int slot : {kSlurSlot, kTieSlot}) {
        LinkEnds e = EndsOf(r, slot);
        largest = std::max({largest, *e.startKey, *e.endKey});
      }
    }
  }
  (*score)->linkKeyCounter = largest;
}

int FindPorteeWithLiaisonEnd(Partition score, int32_t key) { return FindPorteeWithKey(score, key, true); }

int FindPorteeWithLiaisonStart(Partition score, int32_t key) { return FindPorteeWithKey(score, key, false); }

// Finds the partner indices again from the keys alone, for when the stored indices no longer match
// the order of the staves.
void RelinkPartnerStaves(Partition score) {
  if (!score) return;
  RenumberParamEffetOwners(score);
  LinkKeyIndex index(score);
  ForEachRecord(score, [&index](Portee staff, int i) {
    ParamEffet* r = GetObjetParamEffet(staff, i);
    for (int slot : {kSlurSlot, kTieSlot}) {
      LinkEnds e = EndsOf(r, slot);
      // A start looks for the staff holding the end, and an end for the one holding the start. A
      // key without a counterpart gets partner -1, and UpdateLiaisons then clears that link.
      if (*e.startKey) *e.startPartner = *e.startKey > 0 ? index.FindPortee(*e.startKey, true) : -1;
      if (*e.endKey) *e.endPartner = *e.endKey > 0 ? index.FindPortee(*e.endKey, false) : -1;
    }
  });
  UpdateLiaisons(score);
}

namespace {

// The first member of the object's chord whose record passes the test; -1
// for none.
template <typename Test>
int FindChordMember(Portee staff, int object, Test test) {
  // A staff without records cannot pass any test, which spares the walk through the chord.
  if (!staff || object < 0 || object >= (*staff)->objectCount || (*staff)->paramEffetCount == 0) return -1;
  for (int m = ChordFirstMember(Objets(staff), object); m < (*staff)->objectCount; ++m) {
    const ParamEffet* r = GetObjetParamEffet(staff, m);
    if (r && test(r)) return m;
    if (!(Objets(staff)[m].flags & kChordNext)) break;
  }
  return -1;
}

// The record where the tie-slot link ending at this record starts.
const ParamEffet* IncomingTieSlotStart(Portee staff, const ParamEffet* r) {
  if (r->tie.endKey <= 0 || r->tie.endPartner < 0) return nullptr;
  Portee partner = PartnerOf(staff, r->tie.endPartner);
  // Any partner is accepted at the start's side, since the key alone identifies the link.
  const int from = partner ? FindLinkedObjet(partner, r->tie.endKey, nullptr, kTieSlot) : -1;
  return from >= 0 ? GetObjetParamEffet(partner, from) : nullptr;
}

}  // namespace

// True for each member of a chord as soon as one of them is tied on, not just for the note asked
// about.
bool IsTiedToNext(Portee staff, int object) {
  return FindChordMember(staff, object, [](const ParamEffet* r) { return r->tie.startKey >= 1 && r->tie.soundingTie; }) >= 0;
}

bool IsTiedFromPrevious(Portee staff, int object) {
  // The sounding flag is kept only at the start of a link, so the incoming link is followed back
  // to it.
  return FindChordMember(staff, object, [&](const ParamEffet* r) {
           const ParamEffet* start = IncomingTieSlotStart(staff, r);
           return start && start->tie.soundingTie;
         }) >= 0;
}

int FindTwoNoteTremoloMember(Portee staff, int object) {
  return FindChordMember(staff, object, [](const ParamEffet* r) { return r->twoNoteTremolo && r->tie.startKey > 0; });
}

bool StartsTwoNoteTremolo(Portee staff, int object) { return FindTwoNoteTremoloMember(staff, object) >= 0; }

bool EndsTwoNoteTremolo(Portee staff, int object) {
  // As with ties, the tremolo mark stands in the record where the link starts.
  return FindChordMember(staff, object, [&](const ParamEffet* r) {
           const ParamEffet* start = IncomingTieSlotStart(staff, r);
           return start && start->twoNoteTremolo;
         }) >= 0;
}
