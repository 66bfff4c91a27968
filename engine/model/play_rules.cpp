/*
 * Decides which sound record of a staff takes a note, and manages the list of those records behind
 * the staff header. In a record, -1 or a cleared test flag leaves a property open; a note must
 * pass the tests that remain, and list order decides which record is found first. Root-relative
 * records need the chord root, which is itself found by matching other records against the chord
 * sounding at the tick, so the matcher and the root search call each other. Each record owns its
 * symbol handle, so lists are copied and freed through the functions here.
 */
#include "engine/model/play_rules.h"

#include <cstring>

#include "engine/model/accidental_spelling.h"
#include "engine/model/attached_items.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"

namespace {

constexpr int kScaleSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

PorteeHeader* HeaderIfAny(Portee staff) {
  if (!staff || !(*staff)->header) return nullptr;
  return reinterpret_cast<PorteeHeader*>(*(*staff)->header);
}

// The key's tonic as semitones above C, within -6..+6.
int TonicOffset(const KeySignature& key) {
  // G, 7 semitones above C, becomes -5 and B becomes -1, so a key-relative pitch moves to the
  // nearer tonic; F sharp stays at 6.
  int t = kScaleSemitones[key.tonicStep % 7];
  if (key.tonicAccidental == kSharp) ++t;
  if (key.tonicAccidental == kFlat) --t;
  while (t > 6) t -= 12;
  while (t < -6) t += 12;
  return t;
}

// The remainder of a negative value is negative in C++, hence the second step: -1 gives 11.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

// The record's accidental counts from the key signature: with F sharp in the key, a sharp in the
// record asks for a written double sharp on F, and a natural asks for a written sharp.
bool MatchesWrittenAccidental(const PorteeSoundRecord* r, int32_t tick, Portee staff, int object) {
  PorteeObjet o = Objets(staff)[object];
  int position = 0;
  uint8_t shown = kNoAccidental;
  ComputeNoteAccidental(tick, object, staff, &o, &position, &shown);
  KeySignature key;
  GetKeyAt(staff, GetMesureAtTime((*staff)->score, tick), &key);
  int step = ((position % 7) + 7) % 7;
  int expected = AccidentalAlteration(key.accidentals[step]) + AccidentalAlteration(r->accidental);
  int written = ObjetAccidental(o) & 7;
  switch (written) {
    // A note without a sign follows the key, so it fits only a record that asks for no change from
    // it.
    case kNoAccidental: return r->accidental == kNatural || r->accidental == kNoAccidental;
    case kNatural:
    case kSharp:
    case kFlat:
    case kDoubleSharp:
    case kDoubleFlat: return AccidentalAlteration(written) == expected;
    default: return true;
  }
}

bool MatchesPitch(const PorteeSoundRecord* r, int32_t tick, Portee staff, int object) {
  const PorteeObjet& o = Objets(staff)[object];
  if (r->pitch == -1) return true;
  if (o.pitch < 0) return false;
  if (!r->pitchClass && !r->keyRelative && !r->accidentalTest) return o.pitch == r->pitch;
  int pitch = r->pitch;
  // The record's pitch is given as if the tonic were C: 64 in G major is compared as 59.
  if (r->keyRelative) {
    KeySignature key;
    GetKeyAt(staff, GetMesureAtTime((*staff)->score, tick), &key);
    pitch += TonicOffset(key);
  }
  if (r->pitchClass ? Mod12(o.pitch) != Mod12(pitch) : o.pitch != pitch) return false;
  return !r->accidentalTest || MatchesWrittenAccidental(r, tick, staff, object);
}

// The object sounding at t: the one at or before t, from its chord's first member.
int ObjetSoundingAt(Portee staff, int32_t t) {
  int count = (*staff)->objectCount;
  if (count <= 0) return -1;
  int32_t reached = 0;
  int i = GetObjetAtTime(staff, t, &reached);
  // The index may be that of the next object or one past the end; stepping back gives the one
  // already begun, or -1 before the first.
  if (i >= count || reached > t) --i;
  if (i < 0) return -1;
  return ChordFirstMember(Objets(staff), i);
}

}  // namespace

PorteeSoundRecord* PorteeSoundRecords(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  return h && h->sounds ? reinterpret_cast<PorteeSoundRecord*>(*h->sounds) : nullptr;
}

int PorteeSoundRecordCount(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  return h && h->sounds ? h->soundCount : 0;
}

// A new record starts as a copy of the last one without its name; the first gets defaults that
// leave every test open. The count is raised last, so after a failure the old list still stands.
int NewPorteeSoundRecord(Portee staff) {
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h || h->soundCount == INT16_MAX) return -1;
  if (!h->sounds) {
    h->sounds = NewHandle(0);
    if (!h->sounds) return -1;
    h->soundCount = 0;
  }
  int n = h->soundCount;
  SetHandleSize(h->sounds, static_cast<Size>((n + 1) * sizeof(PorteeSoundRecord)));
  if (MemError() != noErr) return -1;
  PorteeSoundRecord* list = reinterpret_cast<PorteeSoundRecord*>(*h->sounds);
  PorteeSoundRecord& r = list[n];
  if (n > 0) {
    r = list[n - 1];
    r.name[0] = 0;
    // The copy owns its own symbol list.
    if (r.effect.symbols) {
      r.effect.symbols = CopyHandle(r.effect.symbols);
      if (!r.effect.symbols) {
        SetHandleSize(h->sounds, static_cast<Size>(n * sizeof(PorteeSoundRecord)));
        return -1;
      }
    }
  } else {
    std::memset(&r, 0, sizeof r);
    r.soundVariant = -1;
    r.pitch = -1;
    r.selector = -1;
    r.instrument = (*staff)->instrument;
    r.flag = 1;
    InitObjet(&r.object, 60, 80640);
    r.object.velocity = 255;
    r.object.paramIndex = -1;
    InitParamEffet(staff, &r.effect);
    r.accidental = kNoAccidental;
    r.velocityMinimum = 0;
    r.velocityMaximum = 127;
    r.secondMaximum = 127;
  }
  h->soundCount = static_cast<int16_t>(n + 1);
  return n;
}

Handle CopyPorteeSoundRecords(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  if (!h || !h->sounds) return nullptr;
  Handle copy = CopyHandle(h->sounds);
  if (!copy) return nullptr;
  auto* list = reinterpret_cast<PorteeSoundRecord*>(*copy);
  for (int i = 0; i < h->soundCount; ++i) {
    if (!list[i].effect.symbols) continue;
    list[i].effect.symbols = CopyHandle(list[i].effect.symbols);
    if (!list[i].effect.symbols) {
      // Only the records before i own their copies. Later ones still hold the source list's
      // handles, which must not be freed here.
      FreeSoundRecords(copy, i);
      return nullptr;
    }
  }
  return copy;
}

void FreeSoundRecords(Handle list, int count) {
  if (!list) return;
  auto* records = reinterpret_cast<PorteeSoundRecord*>(*list);
  for (int i = 0; i < count; ++i) FreeParamEffetSymbols(&records[i].effect);
  DisposeHandle(list);
}

bool MatchPlayRule(const PorteeSoundRecord* r, int32_t tick, Portee staff, int object) {
  if (!r || object < 0 || object >= (*staff)->objectCount) return false;
  const PorteeObjet o = Objets(staff)[object];
  // The variants are compared only when both sides name one; the selector and link below work the
  // same way.
  if (r->soundVariant != -1 && o.soundVariant != -1 && r->soundVariant != o.soundVariant) return false;
  if (r->rootRelative) {
    if (tick < 0) return false;
    int root = FindChordRootPitch((*staff)->score, tick);
    // Adding 240 keeps the left side positive for notes below the root. A record pitch of 64 means
    // four semitones above it: with root 55, note 59 gives 244 % 12 = 4, the same as 64 - 60.
    if (root < 0 || (o.pitch - root + 240) % 12 != (r->pitch - 60) % 12) return false;
  } else if (!MatchesPitch(r, tick, staff, object)) {
    return false;
  }
  if (r->selector != -1 && o.link != -1 && r->selector != o.link) return false;
  if ((r->flags & kRuleVelocityTest) && o.pitch >= 0 &&
      (o.velocity < r->velocityMinimum || o.velocity > r->velocityMaximum))
    return false;
  if (r->symbolTest) {
    const ParamEffet* effect = PorteeParamEffet(staff, o.paramIndex);
    uint8_t active = 0;
    if (!effect || !FindObjetSymbol(effect, r->symbolKind, &active)) return false;
  }
  return true;
}

int FindPlayRuleForObjet(Portee staff, int first, int object, int32_t tick) {
  int count = PorteeSoundRecordCount(staff);
  for (int i = first < 0 ? 0 : first; i < count; ++i)
    if (MatchPlayRule(PorteeSoundRecords(staff) + i, tick, staff, object)) return i;
  return -1;
}

// Staves are tried in score order, passing over those without a root rule or without an object
// begun by the tick. Within the chord the lowest-indexed member taken by a root rule wins,
// whatever that rule's place in the list.
int FindChordRootPitch(Partition score, int32_t tick) {
  if (!score) return -1;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int rules = PorteeSoundRecordCount(staff);
    int j = 0;
    while (j < rules && !PorteeSoundRecords(staff)[j].chordRootRule) ++j;
    if (j == rules) continue;
    int first = ObjetSoundingAt(staff, tick);
    if (first < 0) continue;
    int last = ChordLastMember(Objets(staff), first, (*staff)->objectCount);
    for (int i = first; i <= last; ++i) {
      for (int k = j; k < rules; ++k) {
        const PorteeSoundRecord* r = PorteeSoundRecords(staff) + k;
        // A root-relative rule cannot name the root it is measured from.
        if (!r->chordRootRule || r->rootRelative) continue;
        if (MatchPlayRule(r, tick, staff, i)) return Objets(staff)[i].pitch;
      }
    }
  }
  return -1;
}

// A rule counts as used only when the walk from rule 0 reaches it: if rules 0 and 2 both match a
// note but 0 does not continue matching, that note does not use rule 2.
bool IsPlayRuleUsed(Portee staff, int rule) {
  int rules = PorteeSoundRecordCount(staff);
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    int32_t t = GetObjetTime(staff, i);
    int found = FindPlayRuleForObjet(staff, 0, i, t);
    while (found >= 0) {
      if (found == rule) return true;
      if (!PorteeSoundRecords(staff)[found].continueMatching || found + 1 >= rules) break;
      found = FindPlayRuleForObjet(staff, found + 1, i, t);
    }
  }
  return false;
}
