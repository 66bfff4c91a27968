// The queued ends of ties, slurs and beams, and how each kind is resolved
// once its far end exists: ties at their stop (leftovers after each part),
// slurs at their stop, beams at their end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/layout/slur_shapes.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/note_pass.h"

namespace {

// Keeps one list per kind of link, filled by AppendPendingLink and drained newest first by
// TakePendingLink. An entry holds a copy of its object with a tick and staff rather than an object
// index, so the resolvers look the object up again with FindObjetAtTimePitch and inserts in
// between do no harm. For ties and slurs resolved at their stop, FreeLinkEnd then finds or makes a
// chord member whose link slot is unused. Entries point into the XML tree without owning it, so
// the tree must live until they are resolved. The last two functions use no list and walk the
// score's staves.
std::vector<PendingLink> gLists[kPendingListCount];

bool ValidList(int list) { return list >= 0 && list < kPendingListCount; }


// Stored keys and searched keys both pass through here, so an overlong key still matches itself.
// One of kPendingKeySize characters or more keeps its first kPendingKeySize - 2, and keys that
// differ only beyond that count as equal. A null key becomes the empty string.
void CutKey(const char* key, char out[kPendingKeySize]) {
  out[0] = 0;
  if (!key) return;
  const size_t n = std::strlen(key);
  const size_t kept = n >= kPendingKeySize ? kPendingKeySize - 2 : n;
  std::memcpy(out, key, kept);
  out[kept] = 0;
}

// Also turns away the -1 of a failed lookup, so callers can pass an index on without testing it
// first.
bool Valid(Portee staff, int i) { return staff && i >= 0 && i < (*staff)->objectCount; }

int32_t LinkKey(Portee staff, int i, int slot, bool end) {
  return end ? GetObjetLiaisonEndKey(staff, i, nullptr, slot) : GetObjetLiaisonStartKey(staff, i, nullptr, slot);
}

// The object of the link end at (tick, pitch): past chord members that
// already carry such an end, else a fresh twin.
int FreeLinkEnd(Portee staff, int32_t tick, int pitch, int slot, bool end) {
  int i = FindObjetAtTimePitch(staff, tick, pitch);
  if (!Valid(staff, i)) return -1;
  const int count = (*staff)->objectCount;
  // A key of 0 means the slot is unused. With unisons at 5 and 6 in one chord and 5 already
  // carrying a start, the walk stops at 6; if 6 carries one too, 6 is duplicated below.
  while (i + 1 < count && LinkKey(staff, i, slot, end) != 0 && (Objets(staff)[i].flags & kChordNext) &&
         Objets(staff)[i + 1].pitch == Objets(staff)[i].pitch)
    ++i;
  // The twin is stemless. Inserting it shifts the objects behind it, so only the index returned
  // here is sure to name the free end.
  if (LinkKey(staff, i, slot, end) != 0) i = DuplicateChordObjet(staff, i, false);
  return i;
}

bool StemDown(const PorteeObjet& o) { return (o.flags & kStemDown) != 0; }

void LinkTiePair(const PendingLink& earlier, const PendingLink& later, int pitch) {
  Portee staff = later.staff;
  const int i = FreeLinkEnd(staff, earlier.tick, pitch, kTieSlot, false);
  if (i < 0) return;
  const int j = FreeLinkEnd(staff, later.tick, pitch, kTieSlot, true);
  if (j < 0 || i == j) return;
  if (!TieObjets(staff, i, staff, j)) return;
  // The record belongs to the object at the tie's start, so it can be read only once TieObjets has
  // linked the pair.
  TieRecord record;
  if (!GetTieRecord(staff, i, &record)) return;
  bool over;
  const char* orientation = earlier.element ? GetXMLAttr(earlier.element, "orientation") : nullptr;
  // A written orientation wins, and any text but "over" bows the tie under. Without one, a note at
  // staff step -3 or higher gets its tie over, a lower one under.
  if (orientation)
    over = std::strcmp(orientation, "over") == 0;
  else
    over = GetObjetStaffStep(staff, i, nullptr) >= -3;
  InitSlurShape(&record, over, StemDown(earlier.object), StemDown(later.object),
                (Objets(staff)[i].flags & kChordNext) != 0, GetObjetStaffStep(staff, i, nullptr));
  SetTieRecord(staff, i, &record);
}

// The six curve values of a slur in the order the layout stores them.
void AdjustSlurSide(Portee staff, int i, const MusicXMLNode* slur, bool* over) {
  const char* placement = GetXMLAttr(slur, "placement");
  const char* orientation = GetXMLAttr(slur, "orientation");
  if (!placement && !orientation) return;
  LiaisonRecord record;
  if (!GetLiaison(staff, i, &record)) return;
  if (placement) {
    // Negative vertical values bow upward. With "above", a start of 5 and an end of 4 become -5
    // and -4; values whose start already has the right sign stay as they are. The start's sign
    // alone decides for both points.
    const bool above = std::strcmp(placement, "above") == 0;
    *over |= above;
    const int8_t second = record.startPoint[1];
    if ((above && second > 0) || (!above && second < 0)) {
      record.startPoint[1] = static_cast<int8_t>(-second);
      record.endPoint[1] = static_cast<int8_t>(-record.endPoint[1]);
    }
  }
  if (orientation) {
    const bool overSide = std::strcmp(orientation, "over") == 0;
    *over |= overSide;
    // The height follows the same sign rule but listens to orientation, not placement. Since both
    // attributes are or-ed into *over, "below" together with "over" still reports true.
    const int16_t fourth = record.shapeHeight;
    if ((overSide && fourth > 0) || (!overSide && fourth < 0)) record.shapeHeight = static_cast<int16_t>(-fourth);
  }
  SetLiaison(staff, i, &record);
}

// side: the element that names the slur's side, the slur's start for the
// segments that start at a "continue".
void LinkSlurPair(const PendingLink& earlier, const PendingLink& later, const MusicXMLNode* side) {
  if (later.tick < earlier.tick) return;
  const int i = FreeLinkEnd(earlier.staff, earlier.tick, earlier.object.pitch, kSlurSlot, false);
  if (i < 0) return;
  const int j = FreeLinkEnd(later.staff, later.tick, later.object.pitch, kSlurSlot, true);
  // Indexes are compared only within one staff, as equal indexes on two staves are different
  // objects.
  if (j < 0 || (earlier.staff == later.staff && i == j)) return;
  if (!LinkObjets(earlier.staff, i, later.staff, j, kSlurSlot)) return;
  // Slurs read from MusicXML carry the tie link type; the slur adjustment
  // tells a tie from a slur by its two notes.
  if (ParamEffet* r = GetObjetParamEffet(earlier.staff, i)) r->slur.style = kLinkTypeTie;
  bool over = false;
  // Must follow LinkObjets, because it edits the liaison record stored at the start. It also
  // reports the side in `over`, which both shape branches below rely on; without a side element
  // the slur bows under.
  if (side) AdjustSlurSide(earlier.staff, i, side, &over);
  LiaisonRecord record;
  if (earlier.staff == later.staff && GetTieSpan(earlier.staff, i, j) && GetLiaison(earlier.staff, i, &record)) {
    InitSlurShape(&record, over, StemDown(earlier.object), StemDown(later.object),
                  (Objets(earlier.staff)[i].flags & kChordNext) != 0, GetObjetStaffStep(earlier.staff, i, nullptr));
    SetLiaison(earlier.staff, i, &record);
  } else if (GetLiaison(earlier.staff, i, &record)) {
    // A slur to another staff keeps the default shape, bowed on its side.
    AdjustSlur(earlier.staff, i, false);
    // Read again because AdjustSlur works on the stored record, not on this local copy. Taking
    // absolute values first makes the sign depend on `over` alone: with over set, 6 and -6 both
    // become -6.
    GetLiaison(earlier.staff, i, &record);
    const int sign = over ? -1 : 1;
    record.startPoint[1] = static_cast<int8_t>(sign * std::abs(record.startPoint[1]));
    record.endPoint[1] = static_cast<int8_t>(sign * std::abs(record.endPoint[1]));
    record.shapeHeight = static_cast<int16_t>(sign * std::abs(record.shapeHeight));
    SetLiaison(earlier.staff, i, &record);
  }
}

bool NamesSide(const MusicXMLNode* slur) {
  return slur && (GetXMLAttr(slur, "placement") || GetXMLAttr(slur, "orientation"));
}

// Beam links between staves share the tie slot; they never replace a
// tie that sounds.
bool HoldsSoundingTie(Portee staff, int i) {
  // A tie's start knows itself whether it sounds. For a tie's end the answer lies with the object
  // at the other end, found through endKey on the partner staff, or on this staff when endPartner
  // is negative.
  const ParamEffet* r = GetObjetParamEffet(staff, i);
  if (!r) return false;
  if (r->tie.startKey > 0 && r->tie.soundingTie) return true;
  if (r->tie.endKey <= 0) return false;
  Portee partner = r->tie.endPartner >= 0 && (*staff)->score ? GetPortee((*staff)->score, r->tie.endPartner) : staff;
  const int from = partner ? FindLinkedObjet(partner, r->tie.endKey, nullptr, kTieSlot) : -1;
  const ParamEffet* start = from >= 0 ? GetObjetParamEffet(partner, from) : nullptr;
  return start && start->tie.soundingTie;
}

}  // namespace

// Copies the object as it is now, so later changes to the staff do not reach the queued pitch,
// flags and duration. Without an object a blank one is queued. An unknown list is ignored, and a
// failed allocation drops the entry instead of stopping the import.
void AppendPendingLink(int list, int16_t state, const MusicXMLNode* element, Portee staff, int32_t divisions,
                       int32_t tick, const PorteeObjet* object, const char* key) {
  if (!ValidList(list)) return;
  PendingLink record{};
  CutKey(key, record.key);
  if (object) record.object = *object;
  else InitObjet(&record.object, 0, 0);
  record.divisions = divisions;
  record.tick = tick;
  record.staff = staff;
  record.state = state;
  record.element = element;
  try {
    gLists[list].push_back(record);
  } catch (...) {
  }
}

// Each filter can be switched off: a null staff, a pitch below -1 or a null key matches anything.
// That is why callers pass -2 for "any pitch", while -1 is compared like a real pitch.
bool MatchPendingLink(int list, int32_t index, Portee staff, int pitch, const char* key) {
  if (!ValidList(list) || index < 0 || index >= static_cast<int32_t>(gLists[list].size())) return false;
  const PendingLink& r = gLists[list][index];
  if (staff && r.staff != staff) return false;
  if (pitch >= -1 && r.object.pitch != pitch) return false;
  if (key) {
    char cut[kPendingKeySize];
    CutKey(key, cut);
    if (std::strcmp(r.key, cut) != 0) return false;
  }
  return true;
}

// Searches from the back, so repeated calls with the same filters hand out ends from the latest
// queued to the earliest. The resolvers depend on this to walk a chain from its stop to its start.
bool TakePendingLink(int list, Portee staff, int pitch, const char* key, PendingLink* out) {
  if (!ValidList(list)) return false;
  for (int32_t i = static_cast<int32_t>(gLists[list].size()) - 1; i >= 0; --i) {
    if (!MatchPendingLink(list, i, staff, pitch, key)) continue;
    if (out) *out = gLists[list][i];
    gLists[list].erase(gLists[list].begin() + i);
    return true;
  }
  return false;
}

bool HasPendingLink(int list, const char* key) {
  if (!ValidList(list)) return false;
  for (int32_t i = 0; i < static_cast<int32_t>(gLists[list].size()); ++i)
    if (MatchPendingLink(list, i, nullptr, -2, key)) return true;
  return false;
}

int32_t CountPendingLinks(int list) { return ValidList(list) ? static_cast<int32_t>(gLists[list].size()) : 0; }

// The pointer leads into the list's own storage and holds only until something is next appended to
// or taken from that list.
PendingLink* PendingLinkAt(int list, int32_t index) {
  if (!ValidList(list) || index < 0 || index >= static_cast<int32_t>(gLists[list].size())) return nullptr;
  return &gLists[list][index];
}

void FreePendingLinks() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  for (auto& list : gLists) std::vector<PendingLink>().swap(list);
}

// On a staff with objects this always gives a usable index, even when no chord member has the
// pitch: the walk then ends on the last member. Callers that need the exact pitch must compare it
// themselves, as FlushPendingTies does. A pitch below -1 skips the walk.
int FindObjetAtTimePitch(Portee staff, int32_t tick, int pitch) {
  // The members found are those of a sorted chord.
  ClosePendingChord();
  if (!staff || (*staff)->objectCount <= 0) return -1;
  const int count = (*staff)->objectCount;
  int32_t reached = 0;
  int i = GetObjetAtTime(staff, tick, &reached);
  // When the lookup overshoots the tick, it is repeated from one duration of the preceding object
  // earlier. For tick 500 and a preceding duration of 480 the second lookup is at 20; the 64-bit
  // difference is floored at 0.
  if ((i >= count || reached > tick) && i > 0) {
    const int64_t back = static_cast<int64_t>(tick) - Objets(staff)[std::min(i, count) - 1].duration;
    i = GetObjetAtTime(staff, static_cast<int32_t>(std::max<int64_t>(back, 0)), &reached);
  }
  i = std::clamp(i, 0, count - 1);
  if (pitch < -1) return i;
  const PorteeObjet* objects = Objets(staff);
  while (objects[i].pitch != pitch && (objects[i].flags & kChordNext) && i + 1 < count) ++i;
  return i;
}

// Returns the index of the new twin and reports through sourceAt where the source ended up, since
// either may move. With `stem` the twin's stem points opposite to the source's; without it the
// twin has size 0. On failure the result is -1.
int DuplicateChordObjet(Portee staff, int index, bool stem, int* sourceAt) {
  if (sourceAt) *sourceAt = index;
  if (!Valid(staff, index)) return -1;
  const PorteeObjet source = Objets(staff)[index];
  PorteeObjet copy = source;
  copy.pitch = 1;
  copy.paramIndex = -1;
  copy.flags &= static_cast<uint8_t>(~kChordNext);
  const int j = InsertObjetAtTime(staff, &copy, GetObjetTime(staff, index));
  if (!Valid(staff, j)) return -1;
  // Fetched after the insert, which changes the array; `source` was copied by value beforehand for
  // the same reason. Only now does the twin get its real pitch in place of the temporary 1.
  PorteeObjet* objects = Objets(staff);
  objects[j].pitch = source.pitch;
  objects[j].savedPitch = source.pitch;
  objects[j].paramIndex = -1;
  if (!stem) {
    ObjetSize(objects[j]) = 0;
  } else if (source.flags & kStemDown) {
    objects[j].flags &= static_cast<uint8_t>(~kStemDown);
    ObjetStemSetting(objects[j]) = 2;
  } else {
    objects[j].flags |= kStemDown;
    ObjetStemSetting(objects[j]) = 1;
  }
  // The twin landed at or before the source and pushed it one place back, so no swap is needed.
  if (j <= index) {
    if (sourceAt) *sourceAt = index + 1;
    return j;
  }
  if (sourceAt) *sourceAt = j;
  // The copy goes where the source was; each place keeps its chord flag.
  const uint8_t sourceChord = objects[index].flags & kChordNext;
  // The flag tells whether the next place belongs to the same chord, so it describes the position
  // and not the note. Letting it travel with the swap would split or join chords.
  const uint8_t copyChord = objects[j].flags & kChordNext;
  std::swap(objects[index], objects[j]);
  objects[index].flags = static_cast<uint8_t>((objects[index].flags & ~kChordNext) | sourceChord);
  objects[j].flags = static_cast<uint8_t>((objects[j].flags & ~kChordNext) | copyChord);
  // Cached start times no longer fit the swapped places. The source's parameter block also records
  // its object's index, so its owner must follow it to j.
  objects[index].startCache = objects[j].startCache = -1;
  InvalidateObjetTimes(staff, index);
  if (ParamEffet* moved = GetObjetParamEffet(staff, j)) moved->owner = j;
  return index;
}

int GetObjetStaffStep(Portee staff, int index, uint8_t* accidental) {
  if (!Valid(staff, index)) return 0;
  Partition score = (*staff)->score;
  const int32_t tick = GetObjetTime(staff, index);
  ClefSpec clef;
  DefaultClef(&clef);
  if ((*staff)->kind != kPorteePercussion && score) GetClefAt(staff, std::max(GetMesureAtTime(score, tick), 0), &clef);
  const int r = GetClefReferencePitch(&clef);
  int position = 0;
  uint8_t shown = kNoAccidental;
  ComputeNoteAccidental(tick, index, staff, &Objets(staff)[index], &position, &shown);
  if (accidental) *accidental = shown;
  // Rounds down for negative pitches too, where plain division would round toward zero: -1 gives
  // octave -1 and, with the wrapped remainder below, semitone 11.
  const int octave = r >= 0 ? r / 12 : -((-r + 11) / 12);
  return position - (7 * octave + kSharpDiatonic[((r % 12) + 12) % 12] + 8);
}

void ResolveTie(Portee staff, int pitch) {
  PendingLink later;
  if (!TakePendingLink(kPendingTies, staff, pitch, nullptr, &later)) return;
  PendingLink earlier;
  // Links neighbours while walking back. For start A, middle B and stop C it ties B to C, then A
  // to B, and ends at the "start" key, leaving older ties of that pitch queued. A stop with no
  // partner is simply used up.
  while (TakePendingLink(kPendingTies, staff, pitch, nullptr, &earlier)) {
    LinkTiePair(earlier, later, pitch);
    if (std::strcmp(earlier.key, "start") == 0) return;
    later = earlier;
  }
}

void FlushPendingTies() {
  PendingLink r;
  while (TakePendingLink(kPendingTies, nullptr, -2, nullptr, &r)) {
    const int pitch = r.object.pitch;
    const int a = FindObjetAtTimePitch(r.staff, r.tick, pitch);
    // Summed in 64 bits so that a late tick plus a long duration cannot wrap. Tick 960 with
    // duration 480 looks for a note starting at exactly 1440.
    const int64_t end = static_cast<int64_t>(r.tick) + r.object.duration;
    if (a < 0 || end > INT32_MAX) continue;
    const int b = FindObjetAtTimePitch(r.staff, static_cast<int32_t>(end), pitch);
    // Only the next note of that pitch starting where this one ends takes the tie.
    if (!Valid(r.staff, b) || b == a || Objets(r.staff)[b].pitch != pitch || GetObjetTime(r.staff, b) != end) continue;
    // Slots that are already tied stay as they are. The entry has left the list either way, so the
    // loop ends with no ties queued.
    if (GetObjetLiaisonStartKey(r.staff, a, nullptr, kTieSlot) != 0 ||
        GetObjetLiaisonEndKey(r.staff, b, nullptr, kTieSlot) != 0)
      continue;
    TieObjets(r.staff, a, r.staff, b);
  }
}

void ResolveSlur(const char* number) {
  // The ends from the stop back to the start; every segment bows on the
  // side its own element names, else on the side the start names.
  std::vector<PendingLink> ends;
  PendingLink r;
  while (TakePendingLink(kPendingSlurs, nullptr, -2, number, &r)) ends.push_back(r);
  if (ends.size() < 2) return;
  const MusicXMLNode* startSide = nullptr;
  // Runs from the stop toward the start, so the named side nearest the start is the one that
  // remains.
  for (const PendingLink& e : ends)
    if (NamesSide(e.element)) startSide = e.element;
  // ends[k] is the earlier end and ends[k - 1] the later one. With stop, continue and start at 0,
  // 1 and 2, this links continue to stop, then start to continue.
  for (size_t k = 1; k < ends.size(); ++k)
    LinkSlurPair(ends[k], ends[k - 1], NamesSide(ends[k].element) ? ends[k].element : startSide);
}

// True when the beam stays on one staff, keeps one stem direction and has no gaps, so that flags
// on neighbouring objects can express it. Nothing is taken from the list, which keeps the two
// pointers valid during the loop.
bool IsSimpleBeam(const char* key) {
  const PendingLink* first = nullptr;
  const PendingLink* previous = nullptr;
  for (int32_t i = 0; i < CountPendingLinks(kPendingBeams); ++i) {
    if (!MatchPendingLink(kPendingBeams, i, nullptr, -2, key)) continue;
    const PendingLink* r = PendingLinkAt(kPendingBeams, i);
    if (!first) {
      first = previous = r;
      continue;
    }
    if (r->staff != first->staff || StemDown(r->object) != StemDown(first->object)) return false;
    // A note may share the previous tick, as chord members do, or start where the previous one
    // ends. After tick 0 with duration 240, ticks 0 and 240 pass and 480 does not.
    const int64_t next = static_cast<int64_t>(previous->tick) + previous->object.duration;
    if (r->tick != previous->tick && r->tick != next) return false;
    previous = r;
  }
  return true;
}

void ResolveBeam(const char* key) {
  if (IsSimpleBeam(key)) {
    std::vector<PendingLink> records;
    PendingLink r;
    while (TakePendingLink(kPendingBeams, nullptr, -2, key, &r)) records.push_back(r);
    if (records.size() < 2) return;
    auto [earliest, latest] = std::minmax_element(records.begin(), records.end(),
                                                  [](const PendingLink& a, const PendingLink& b) { return a.tick < b.tick; });
    Portee staff = earliest->staff;
    const int from = FindObjetAtTimePitch(staff, earliest->tick, -2);
    const int to = FindObjetAtTimePitch(staff, latest->tick, -2);
    // Each object but the last is joined to its successor: from 4 to 7 sets the flag on 4, 5 and
    // 6.
    for (int i = std::max(from, 0); i < to; ++i) Objets(staff)[i].flags |= kGroupedWithNext;
    return;
  }
  PendingLink later;
  if (!TakePendingLink(kPendingBeams, nullptr, -2, key, &later)) return;
  PendingLink earlier;
  while (TakePendingLink(kPendingBeams, nullptr, -2, key, &earlier)) {
    // Ends at the same tick are not linked to each other, but the walk still moves on to the
    // earlier one. Both objects must be free of a sounding tie, because the beam link would take
    // over its slot.
    if (earlier.tick != later.tick) {
      const int c = FindObjetAtTimePitch(earlier.staff, earlier.tick, earlier.object.pitch);
      const int d = FindObjetAtTimePitch(later.staff, later.tick, later.object.pitch);
      if (c >= 0 && d >= 0 && !(earlier.staff == later.staff && c == d) && !HoldsSoundingTie(earlier.staff, c) &&
          !HoldsSoundingTie(later.staff, d))
        LinkObjets(earlier.staff, c, later.staff, d, kTieSlot);
    }
    later = earlier;
  }
}

void MarkFillerRests(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    PorteeObjet* objects = Objets(staff);
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      // Must run once per import: the mark that protects a real rest is cleared on the next line,
      // so a second run would turn those rests into fillers as well.
      if (objects[i].pitch == kRestPitch && !(objects[i].flags2 & kRestElementMark)) objects[i].flags |= kFillerRest;
      objects[i].flags2 &= static_cast<uint8_t>(~kRestElementMark);
    }
  }
}

void ApplyImportedChordSpreads(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const ParamEffet* r = GetObjetParamEffet(staff, i);
      // Only objects with both a nonzero step and symbol 98 are spread; the offsets start at this
      // object and may reach no further than the staff's last one.
      if (!r || r->spreadStep == 0 || !FindObjetSymbol(r, 98, nullptr)) continue;
      SpreadChordOffsets(Objets(staff), i, (*staff)->objectCount, r->spreadFirst, r->spreadStep,
                         r->spreadDownward != 0);
    }
  }
}
