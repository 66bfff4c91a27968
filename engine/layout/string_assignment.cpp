/*
 * Chooses strings and frets for the notes of one staff, or of a group of staves sharing a
 * fretboard. AssignStringsAndFrets merges the objects into one time-ordered list, clears old
 * results and lets AssignRun slide a window over it. FillNote works out the frets each string
 * offers, SearchFingering seeks the cheapest combination through Visit and NoteCost, and just the
 * window's first chord is written back before the window moves on. The hand passes from window to
 * window, and notes read the strings already written to their tied or slurred partners, so time
 * order matters.
 */
#include "engine/layout/string_assignment.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/layout/family_handlers.h"
#include "engine/layout/fretted_family.h"
#include "engine/layout/objet_display.h"
#include "engine/model/attached_items.h"
#include "engine/model/load_fixups.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/ties_and_slurs.h"

namespace {

constexpr int16_t kImpossible = -1;
// Notes shorter than an eighth with flag bit 1 are grace notes.
constexpr int32_t kGraceLength = 20160;
constexpr uint8_t kGraceFlag = 0x02;

// Natural harmonics: semitones above the open string and the fret that
// sounds them, searched in this order.
struct HarmonicFret {
  int16_t offset;
  int16_t fret;
};
constexpr HarmonicFret kHarmonicFrets[] = {{12, 12}, {28, 9}, {19, 7}, {24, 5}, {4, 4}, {31, 3}};

// Needs an exact match: an offset of 19 semitones answers fret 7, while 5 is in no row and answers
// -1, which rules the string out.
int16_t HarmonicFretFor(int32_t offset) {
  for (const HarmonicFret& h : kHarmonicFrets)
    if (h.offset == offset) return h.fret;
  return kImpossible;
}

int BitCount(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Used, unused, used: the chord leaves a string out in its middle.
bool HasGap(uint32_t mask) {
  // An empty mask must leave here, since the shift below would wait forever for a set bit.
  if (!mask) return false;
  while (!(mask & 1)) mask >>= 1;
  // After the shift a block without holes is 2^n - 1, and adding one clears it: 0110 becomes 3,
  // and 3 & 4 is 0. For 1011, 11 & 12 leaves 8, a gap.
  return (mask & (mask + 1)) != 0;
}

// ---- The search ----

struct Search {
  const FingeringSettings* settings;
  const FingeringNote* notes;
  int count;
  int firstChordEnd;  // positions of the first chord
  // Added once for each playable note, so it does not favour one assignment of a window over
  // another.
  int64_t base;
  int32_t visits;
  bool found;
  int64_t best;
  int8_t path[kMaxFingeringWindow];
  int8_t bestPath[kMaxFingeringWindow];
  int8_t firstPath[kMaxFingeringWindow];
  HandState bestHand;
  HandState firstHand;
  bool firstHandSet;
};

// The cost of playing fret f on string s as the next note, and the hand
// after it.
int64_t NoteCost(const Search& k, const FingeringNote& note, int s, HandState* h) {
  // A note with chord set just adds its string to the chord being built; the note that closes the
  // chord pays the change and gap costs for all of it.
  const FingeringSettings& set = *k.settings;
  int64_t cost = k.base;
  const uint16_t bit = static_cast<uint16_t>(1u << s);
  if (note.chord) {
    h->currentChord = static_cast<uint16_t>(h->currentChord | bit);
  } else {
    const uint16_t chord = static_cast<uint16_t>(h->currentChord | bit);
    // Counts the strings that enter or leave: going from 0011 to 0110 differs in 0101, two
    // changes.
    cost += int64_t{set.changeCost} * BitCount(static_cast<uint32_t>(chord ^ h->previousChord));
    if (HasGap(chord)) cost += set.gapCost;
    h->previousChord = chord;
    h->currentChord = 0;
  }
  const int16_t f = note.frets[s];
  auto shift = [&](int32_t distance) {
    // A negative shift cost is charged flat, not per fret, so a fixed share of base can offset it.
    return set.shiftCost < 0 ? int64_t{set.shiftCost} : int64_t{set.shiftCost} * std::abs(distance);
  };
  if (f == 0) {
    cost += set.openCost;
  } else if (f > h->high) {
    // With low 3, high 5 and span 4, fret 7 stretches the hand to 3..7. Fret 8 is out of reach:
    // the hand pays for 5 frets and then covers fret 8 alone.
    if (h->low + set.span < f) {
      cost += shift(h->low - f);
      h->low = h->high = f;
    } else {
      h->high = f;
    }
  } else if (f < h->low) {
    if (f < h->high - set.span) {
      cost += shift(h->high - f);
      h->low = h->high = f;
    } else {
      h->low = f;
    }
  }
  return cost;
}

// Tries strings for position p and recurses to the next. afterFirst is passed by value, so each
// branch carries its own record of the hand at the end of the first chord.
void Visit(Search& k, int p, const HandState& hand, HandState afterFirst, int64_t cost) {
  if (k.visits >= kFingeringVisitLimit) return;
  ++k.visits;
  // Tested before the completion check, so a window made of a single chord gets its hand recorded
  // too.
  if (p == k.firstChordEnd) afterFirst = hand;
  if (p == k.count) {
    // The strict comparison keeps the earlier of two equal costs, which favours the lower string
    // index where the two first differ.
    if (!k.found || cost < k.best) {
      k.found = true;
      k.best = cost;
      std::copy(k.path, k.path + k.count, k.bestPath);
      k.bestHand = afterFirst;
    }
    return;
  }
  const FingeringNote& note = k.notes[p];
  if (note.unplayable) {
    k.path[p] = -1;
    Visit(k, p + 1, hand, afterFirst, cost);
    return;
  }
  for (int s = 0; s < k.settings->stringCount; ++s) {
    // A string already taken in the chord being built cannot sound a second note.
    if (note.frets[s] < 0 || (hand.currentChord & (1u << s))) continue;
    HandState next = hand;
    const int64_t total = cost + NoteCost(k, note, s, &next);
    k.path[p] = static_cast<int8_t>(s);
    // A chord with more notes than strings has no complete branch; these first choices then supply
    // the answer, with -1 where no string was tried.
    if (k.firstPath[p] < 0) k.firstPath[p] = static_cast<int8_t>(s);
    if (p + 1 == k.firstChordEnd && !k.firstHandSet) {
      k.firstHand = next;
      k.firstHandSet = true;
    }
    // Cutting the branch here relies on later notes not lowering the total, which is why base pads
    // negative shift, change and open costs.
    if (k.found && total >= k.best) continue;
    Visit(k, p + 1, next, afterFirst, total);
    if (k.visits >= kFingeringVisitLimit) return;
  }
}

// ---- The notes of a run ----

struct Listed {
  int16_t staff;   // index among the run's staves
  int32_t object;
  int32_t tick;
  int32_t key;
};

struct Run {
  FingeringSettings settings;
  std::vector<Portee> staves;
  std::vector<Listed> list;
  std::vector<std::vector<int32_t>> position;  // per staff and object: index in the list
  int16_t openKeys[kMaxFamilyStrings];
};

PorteeObjet& ObjetOf(const Run& run, const Listed& l) { return Objets(run.staves[l.staff])[l.object]; }

// The byte is read as signed, so the 255 stored for no string comes back as -1.
int8_t StringOf(const Run& run, const Listed& l) { return static_cast<int8_t>(ObjetString(ObjetOf(run, l))); }

bool IsFixed(const Run& run, const Listed& l) { return (ObjetOf(run, l).flags & kFixedFingering) != 0; }

bool IsRestLike(const Run& run, const Listed& l) { return ObjetOf(run, l).pitch < 0; }

int16_t RunStaffOf(const Run& run, Portee staff) {
  for (size_t i = 0; i < run.staves.size(); ++i)
    if (run.staves[i] == staff) return static_cast<int16_t>(i);
  return -1;
}

// The list entry linked to entry e through a tie or slur, before it
// (incoming) or after it; -1 when none or outside the run.
int32_t LinkedEntry(const Run& run, const Listed& e, bool incoming) {
  Portee staff = run.staves[e.staff];
  const ParamEffet* r = GetObjetParamEffet(staff, e.object);
  if (!r) return -1;
  Partition score = (*staff)->score;
  // The tie is tried first, so a usable tie wins over a slur on the same note.
  for (int slot : {kTieSlot, kSlurSlot}) {
    const int32_t key = slot == kTieSlot ? (incoming ? r->tie.endKey : r->tie.startKey)
                                         : (incoming ? r->slur.endKey : r->slur.startKey);
    const int16_t partnerIndex = slot == kTieSlot ? (incoming ? r->tie.endPartner : r->tie.startPartner)
                                                  : (incoming ? r->slur.endPartner : r->slur.startPartner);
    if (key <= 0) continue;
    Portee partner = staff;
    if (score && partnerIndex >= 0 && partnerIndex < (*score)->porteeCount) partner = (*score)->portees[partnerIndex];
    const int16_t runStaff = RunStaffOf(run, partner);
    if (runStaff < 0) continue;
    const int other = incoming ? FindLinkedObjet(partner, key, nullptr, slot)
                               : FindLinkedObjetEnd(partner, key, nullptr, slot);
    if (other < 0 || other >= static_cast<int>(run.position[runStaff].size())) continue;
    // Beams between staves share the tie slot and bind no string.
    const ParamEffet* start = GetObjetParamEffet(incoming ? partner : staff, incoming ? other : e.object);
    if (slot == kTieSlot && start && !start->tie.soundingTie) continue;
    return run.position[runStaff][other];
  }
  return -1;
}

// The cost entry of list entry i; true when the window must end after it.
bool FillNote(const Run& run, int32_t i, FingeringNote* note) {
  const FingeringSettings& set = run.settings;
  const Listed& e = run.list[i];
  const PorteeObjet& o = ObjetOf(run, e);
  const bool hasNext = i + 1 < static_cast<int32_t>(run.list.size());
  note->chord = (hasNext && run.list[i + 1].tick == e.tick) ||
                (set.graceJoins && o.duration < kGraceLength && (o.flags & kGraceFlag));
  bool endsWindow = false;

  // A mark that dips below the note needs frets beneath it: an offset of -2 rules out strings
  // where the note lies less than 2 above the open key.
  int32_t minimumFret = 0;
  if (const ParamEffet* r = GetObjetParamEffet(run.staves[e.staff], e.object))
    for (const ObjetMark& m : r->marks)
      if (m.used && m.pitchOffset < 0) minimumFret = std::max<int32_t>(minimumFret, -m.pitchOffset);

  int forced = -1;
  if (set.fretMode != kKountiguiMode) {
    // A linked earlier note that has a string forces it on this one. Without a string it still
    // raises the minimum: key 64 after key 60 needs 4, leaving room for the lower pitch on the
    // same string.
    const int32_t before = LinkedEntry(run, e, true);
    if (before >= 0) {
      const int8_t s = StringOf(run, run.list[before]);
      if (s >= 0 && s < set.stringCount) {
        forced = s;
      } else {
        minimumFret = std::max(minimumFret, e.key - run.list[before].key);
        endsWindow = true;
      }
    }
    // Following the chain forward; it cannot be longer than the list.
    int32_t at = i;
    // A following link ends the window because the next note can take over this one's string just
    // after it has been written. Unfixed strings were cleared before the run, so a string met
    // ahead normally belongs to a fixed note.
    for (size_t steps = 0; steps < run.list.size(); ++steps) {
      const int32_t after = LinkedEntry(run, run.list[at], false);
      if (after < 0 || after == i) break;
      endsWindow = true;
      const int8_t s = StringOf(run, run.list[after]);
      if (s >= 0 && s < set.stringCount) {
        if (forced < 0) forced = s;
        break;
      }
      minimumFret = std::max(minimumFret, e.key - run.list[after].key);
      at = after;
    }
  }

  const bool harmonic = IsHarmonicObjet(run.staves[e.staff], &o);
  note->unplayable = 1;
  for (int s = 0; s < kMaxFamilyStrings; ++s) note->frets[s] = kImpossible;
  for (int s = 0; s < set.stringCount; ++s) {
    const int32_t offset = e.key - run.openKeys[s];
    int32_t fret = harmonic ? HarmonicFretFor(offset) : offset;
    if (fret < 0 || fret < minimumFret || fret > set.strings[s].field2) continue;
    if (set.fretMode == kDulcimerMode && fret != 0 && fret < 2) continue;
    if (forced >= 0 && s != forced) continue;
    // A string whose first fret is 5 plays a note 2 above its open key at fret 7; an open string
    // stays 0. The range check above uses the value before this addition.
    if (fret != 0) fret += set.strings[s].field3;
    // The byte the fret is kept in.
    if (fret > 126) continue;
    note->frets[s] = static_cast<int16_t>(fret);
    note->unplayable = 0;
  }
  return endsWindow || note->unplayable;
}

void SetStringAndFret(const Run& run, const Listed& e, int string, int fret) {
  PorteeObjet& o = ObjetOf(run, e);
  ObjetString(o) = static_cast<uint8_t>(static_cast<int8_t>(string));
  ObjetFret(o) = static_cast<uint8_t>(static_cast<int8_t>(fret));
}

void AssignRun(Run& run) {
  const FingeringSettings& set = run.settings;
  const int32_t n = static_cast<int32_t>(run.list.size());
  // All zero means no strings used and a hand at fret 0, so the first fretted note can already pay
  // for a shift.
  HandState hand{};
  FingeringNote window[kMaxFingeringWindow];
  int32_t entries[kMaxFingeringWindow];
  int8_t strings[kMaxFingeringWindow];
  int32_t next = 0;
  while (next < n) {
    // Rests reset the hand; fixed notes are passed over.
    if (IsRestLike(run, run.list[next])) {
      if (!IsFixed(run, run.list[next])) SetStringAndFret(run, run.list[next], -1, kNoFretObjet);
      hand = HandState{};
      ++next;
      continue;
    }
    if (IsFixed(run, run.list[next])) {
      ++next;
      continue;
    }
    int count = 0;
    // The entry at next has passed both tests above, so at least one note is filled. A rest or
    // fixed note stops the window.
    for (int32_t i = next; i < n && count < set.window; ++i) {
      const Listed& e = run.list[i];
      if (IsRestLike(run, e) || IsFixed(run, e)) break;
      entries[count] = i;
      const bool last = FillNote(run, i, &window[count]);
      ++count;
      if (last) break;
    }
    const int kept = SearchFingering(set, window, count, &hand, strings);
    for (int k = 0; k < kept; ++k) {
      const int s = strings[k];
      SetStringAndFret(run, run.list[entries[k]], s, s >= 0 ? window[k].frets[s] : -1);
    }
    // Notes after the first chord are searched again with a longer view ahead: if a window of 6
    // keeps a chord of 2, the next starts two entries on. kept is at least 1, so the loop
    // advances.
    next = entries[kept - 1] + 1;
  }
}

}  // namespace

FingeringSettings FingeringSettingsOf(const FamilyRecord* family) {
  FingeringSettings s{};
  if (!family) return s;
  s.playedKey = family->savedPitchSwitch;
  s.fretMode = family->displayMode;
  s.stringCount = static_cast<int16_t>(std::min<int>(FamilyStringCount(family), kMaxFamilyStrings));
  for (int i = 0; i < s.stringCount; ++i) s.strings[i] = FamilyStringAt(family, i);
  s.span = family->entry17[0];
  s.shiftCost = family->entry17[1];
  s.openCost = family->entry17[2];
  s.changeCost = family->entry18[0];
  s.gapCost = family->entry18[1];
  // At least 1, since a window of 0 would leave AssignRun no entry to step past.
  s.window = static_cast<int16_t>(std::clamp<int>(family->entry18[2], 1, kMaxFingeringWindow));
  // No stored setting joins grace notes to the next chord.
  s.graceJoins = 0;
  s.capo = family->capo;
  s.group = family->shared;
  return s;
}

int SearchFingering(const FingeringSettings& settings, const FingeringNote* notes, int count, HandState* hand,
                    int8_t* strings, FingeringSearchStats* stats) {
  if (stats) *stats = FingeringSearchStats{0, -1};
  if (count <= 0) return 0;
  count = std::min(count, static_cast<int>(kMaxFingeringWindow));
  Search k{};
  k.settings = &settings;
  k.notes = notes;
  k.count = count;
  // Runs through the first note whose chord flag is clear: flags 1, 1, 0, 0 give 3.
  k.firstChordEnd = 1;
  while (k.firstChordEnd < count && notes[k.firstChordEnd - 1].chord) ++k.firstChordEnd;
  // Keeps every total at or above zero whatever the signs of the costs.
  k.base = 0;
  // A shift cost of -3, a change cost of -2 on 6 strings and an open cost of -1 make base 3 + 12 +
  // 1 = 16. A chord can change every string, hence the factor.
  if (settings.shiftCost < 0) k.base -= settings.shiftCost;
  if (settings.changeCost < 0) k.base -= int64_t{settings.changeCost} * settings.stringCount;
  if (settings.openCost < 0) k.base -= settings.openCost;
  std::fill(k.path, k.path + kMaxFingeringWindow, static_cast<int8_t>(-1));
  std::fill(k.firstPath, k.firstPath + kMaxFingeringWindow, static_cast<int8_t>(-1));
  Visit(k, 0, *hand, *hand, 0);
  if (k.found) {
    std::copy(k.bestPath, k.bestPath + count, strings);
    *hand = k.bestHand;
  } else {
    std::copy(k.firstPath, k.firstPath + count, strings);
    if (k.firstHandSet) *hand = k.firstHand;
  }
  if (stats) *stats = FingeringSearchStats{k.visits, k.found ? k.best : -1};
  return k.firstChordEnd;
}

void AssignStringsAndFrets(Portee staff) {
  FamilyRecord* family = staff ? GetPorteeFamilyHandlers(staff) : nullptr;
  if (!family || family->code == kHarmonicaFamily || family->code == kRefusedFamily) return;
  Run run;
  run.settings = FingeringSettingsOf(family);
  const FingeringSettings& set = run.settings;
  Partition score = (*staff)->score;
  if (set.group && score) {
    const int first = GetFirstPorteeOfGroup(score, (*staff)->index);
    // The group's first staff does the work for all members; a call for another member changes
    // nothing.
    if (first != (*staff)->index) return;
    const int count = CountPorteesInGroup(staff);
    for (int i = first; i < first + count && i < (*score)->porteeCount; ++i) run.staves.push_back((*score)->portees[i]);
  } else {
    run.staves.push_back(staff);
  }
  if (set.playedKey == 1 && score) FixupPartitionAfterLoad(score);
  family->stringsAssigned = 1;

  run.position.resize(run.staves.size());
  for (size_t s = 0; s < run.staves.size(); ++s) {
    Portee p = run.staves[s];
    const PorteeObjet* objects = Objets(p);
    run.position[s].resize(static_cast<size_t>(std::max<int32_t>((*p)->objectCount, 0)));
    for (int32_t i = 0; i < (*p)->objectCount; ++i) {
      const int32_t key = set.playedKey == 1 ? objects[i].savedPitch : objects[i].pitch;
      run.list.push_back({static_cast<int16_t>(s), i, GetObjetTime(p, i), key});
    }
  }
  // Equal ticks must be adjacent, because FillNote finds chords by looking at the next entry.
  // Within a staff the higher key comes first.
  std::stable_sort(run.list.begin(), run.list.end(), [](const Listed& a, const Listed& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.staff != b.staff) return a.staff < b.staff;
    return a.key > b.key;
  });
  // Positions are filled after the sort, as LinkedEntry turns object indexes into list indexes
  // with them. Clearing keeps FillNote from taking a stale string for a forced one.
  for (size_t i = 0; i < run.list.size(); ++i) {
    run.position[run.list[i].staff][run.list[i].object] = static_cast<int32_t>(i);
    if (!IsFixed(run, run.list[i])) SetStringAndFret(run, run.list[i], -1, -1);
  }
  if (set.stringCount <= 0) return;

  int32_t capo = set.capo;
  if (set.fretMode == kDulcimerMode) capo = DiatonicToChromatic(capo);
  // A capo at 3 raises a string of key 40 that starts at fret 0 to 43; a string that starts at
  // fret 5 lies beyond the capo and keeps its own key.
  for (int s = 0; s < set.stringCount; ++s)
    run.openKeys[s] = static_cast<int16_t>(set.strings[s].field1 + (set.capo > set.strings[s].field3 ? capo : 0));
  AssignRun(run);
}

void AssignTablaturePositions(Portee staff) { AssignStringsAndFrets(staff); }

// A null staff or one with a nonzero owner is refused whatever its kind.
bool IsPlainMusicStaff(Portee staff) {
  if (!staff || (*staff)->owner != 0) return false;
  const int32_t kind = (*staff)->kind;
  return kind == kPorteeNormal || kind == kPorteeLyrics || kind == kPorteeTablature || kind == kPorteeAudioTrack;
}
