// The accidental memory of a bar and pitch spelling.
#include "engine/model/accidental_spelling.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "engine/model/score_model.h"

AccidentalMemory gAccidentalMemory;

namespace {

constexpr int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
// A pitch class that matches no step of the key.
constexpr int kFallbackOffset[12] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6};
constexpr uint8_t kFallbackCode[12] = {0, 1, 0, 3, 0, 0, 1, 0, 1, 0, 3, 0};
constexpr int kWhiteStep[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};

int Modulo(int a, int m) { return ((a % m) + m) % m; }
int FloorDiv(int a, int m) { return a >= 0 ? a / m : -((-a + m - 1) / m); }
bool InMemory(int position) { return position >= 0 && position < kAccidentalPositions; }

bool AdvancesTime(const PorteeObjet& o) { return (o.flags & kChordNext) == 0; }

// The object's extension record when it holds grace-note marks that count.
const ParamEffet* ObjetMarks(Portee staff, const PorteeObjet* object) {
  const ParamEffet* r = staff ? PorteeParamEffet(staff, object->paramIndex) : nullptr;
  return r && !r->freeSlot && r->marks[0].used && !r->marksSuppressed ? r : nullptr;
}

void ReplayOwnAccidental(const PorteeObjet* object, const KeySignature* key) {
  PorteeObjet copy = *object;
  uint8_t byte = ObjetAccidental(copy);
  if (byte & kLeavesMemory) return;
  uint8_t code = byte;
  uint8_t shown;
  int position;
  SpellPitch(key->accidentals, object->pitch, &code, &shown, &position);
  SetAccidentalAt(code, position);
}

// The memory after the objects [first, end) of one bar of one staff were
// replayed, kept while KeepBarReplay is on, with the object that last wrote
// each position (-1: the key's).
struct BarReplay {
  Portee staff = nullptr;
  int32_t barStart = 0;
  uint8_t key[7] = {};
  bool allOctaves = false;
  int first = 0;
  int end = 0;
  int32_t time = 0;  // start tick of object end
  uint8_t codes[kAccidentalPositions] = {};
  int writers[kAccidentalPositions] = {};
};
bool gKeepBarReplay = false;
BarReplay gBarReplay;

bool SameKey(const uint8_t a[7], const uint8_t b[7]) { return std::equal(a, a + 7, b); }

// What replaying the object writes into the memory: its code and position;
// false when it writes nothing.
bool ReplayedWrite(const PorteeObjet& object, const uint8_t key[7], uint8_t* code, int* position) {
  if (object.pitch < 0) return false;
  PorteeObjet copy = object;
  const uint8_t byte = ObjetAccidental(copy);
  if (byte & kLeavesMemory) return false;
  *code = byte;
  uint8_t shown;
  SpellPitch(key, object.pitch, code, &shown, position);
  return true;
}

// Object `index` writes its code wherever no later object of the replay
// wrote: at its position, or at that step of every octave. The members of
// a chord whose sort waits are later in the order they will be sorted in.
void WriteIntoKept(BarReplay* kept, Portee staff, int index, uint8_t code, int position) {
  if (!InMemory(position)) return;
  const bool every = kept->allOctaves;
  for (int p = every ? position % 7 : position; p < kAccidentalPositions; p += 7) {
    if (ReplaysBefore(staff, kept->writers[p], index)) {
      kept->writers[p] = index;
      kept->codes[p] = code;
    }
    if (!every) break;
  }
}

}  // namespace

void KeepBarReplay(bool keep) {
  gKeepBarReplay = keep;
  gBarReplay.staff = nullptr;
}

void ForgetBarReplayFrom(Portee staff, int index) {
  if (staff == gBarReplay.staff && index < gBarReplay.end) gBarReplay.staff = nullptr;
}

void RenumberBarReplay(Portee staff, int first, int end, const int* places) {
  BarReplay& kept = gBarReplay;
  if (staff != kept.staff || kept.end <= first) return;
  if (kept.end < end) {
    kept.staff = nullptr;
    return;
  }
  for (int& writer : kept.writers)
    if (writer >= first && writer < end) writer = places[writer - first];
}

bool MoveObjetInBarReplay(Portee staff, int from, int to) {
  BarReplay& kept = gBarReplay;
  if (staff != kept.staff || (from >= kept.end && to >= kept.end)) return true;
  // Only the object just after the replay may join it: the memory then
  // takes its write where no object after its new place wrote.
  if (from != kept.end || to < kept.first || to > from) {
    kept.staff = nullptr;
    return false;
  }
  for (int& writer : kept.writers)
    if (writer >= to) ++writer;
  ++kept.end;
  uint8_t code;
  int position;
  if (ReplayedWrite(Objets(staff)[to], kept.key, &code, &position)) WriteIntoKept(&kept, staff, to, code, position);
  return true;
}

int AccidentalAlteration(int code) {
  switch (code & 7) {
    case kSharp: return 1;
    case kFlat: return -1;
    case kDoubleSharp: return 2;
    case kDoubleFlat: return -2;
    default: return 0;
  }
}

void ResetAccidentalsToKey(const KeySignature* key) {
  if (!gAccidentalMemory.active) return;
  // Octave by octave: the import resets the memory before every note.
  for (int p = 0; p < kAccidentalPositions; p += 7)
    std::copy_n(key->accidentals, std::min(7, kAccidentalPositions - p), gAccidentalMemory.codes + p);
}

void SetAccidentalAt(int code, int position) {
  if (!gAccidentalMemory.active || !InMemory(position)) return;
  if (!gAccidentalMemory.allOctaves) {
    gAccidentalMemory.codes[position] = static_cast<uint8_t>(code);
    return;
  }
  for (int p = position % 7; p < kAccidentalPositions; p += 7) gAccidentalMemory.codes[p] = static_cast<uint8_t>(code);
}

int AccidentalAt(int position) { return InMemory(position) ? gAccidentalMemory.codes[position] : -1; }

bool SpellPitch(const uint8_t keyAccidentals[7], int pitch, uint8_t* code, uint8_t* shown, int* position) {
  uint8_t flags = *code & ~7;
  uint8_t c = *code & 7;
  bool found = false;
  if (c != kNoAccidental) {
    int natural = pitch - AccidentalAlteration(c);
    if (natural >= 0 && kWhiteStep[natural % 12] >= 0) {
      *position = (natural / 12) * 7 + kWhiteStep[natural % 12];
      found = true;
    }
  }
  if (!found) {
    int pc = Modulo(pitch, 12);
    int match = -1;
    for (int i = 0; i < 7; ++i)
      if (Modulo(kScale[i] + AccidentalAlteration(keyAccidentals[i]) + 12, 12) == pc) match = i;
    if (match >= 0) {
      *position = match + FloorDiv(pitch - AccidentalAlteration(keyAccidentals[match]), 12) * 7;
      c = keyAccidentals[match];
      found = true;
    } else {
      *position = FloorDiv(pitch, 12) * 7 + kFallbackOffset[pc];
      c = kFallbackCode[pc];
    }
  }
  *code = c;
  // Outside the memory nothing is known to be in force: the sign is drawn.
  int inForce = AccidentalAt(*position);
  *shown = (static_cast<int>(c) == inForce && !(flags & kCautionary)) ? kNoAccidental : c;
  if (gAccidentalMemory.markWideAlterations && inForce > 0 &&
      std::abs(AccidentalAlteration(c) - AccidentalAlteration(inForce)) >= 2)
    *shown |= kWideAlteration;
  return found;
}

void ApplyMarkAccidentals(Portee staff, const PorteeObjet* object, bool after, const KeySignature* key) {
  const ParamEffet* r = ObjetMarks(staff, object);
  if (!r) return;
  for (const ObjetMark& mark : r->marks) {
    if (!mark.used) break;
    if ((mark.after != 0) != after) continue;
    const int pitch = object->pitch + mark.pitchOffset;
    if (pitch < 0) {
      SetAccidentalAt(mark.accidental, 0);
      continue;
    }
    uint8_t code = mark.accidental;
    uint8_t shown;
    int position;
    SpellPitch(key->accidentals, pitch, &code, &shown, &position);
    SetAccidentalAt(code, position);
  }
}

void ApplyObjetAccidental(const PorteeObjet* object, int mode, Portee staff, const KeySignature* key) {
  if (object->pitch < 0) return;
  if (mode >= 1) ApplyMarkAccidentals(staff, object, false, key);
  if (mode >= 2) ReplayOwnAccidental(object, key);
  if (mode >= 3) ApplyMarkAccidentals(staff, object, true, key);
}

void ComputeAccidentalsAt(int32_t tick, KeySignature* key, int targetMode, Portee staff, int objectIndex) {
  Partition score = (*staff)->score;
  int b = GetMesureAtTime(score, tick);
  int32_t s = GetMesureStartTime(score, b);
  GetKeyAt(staff, b, key);
  if ((*staff)->kind == kPorteePercussion) GetPresetKey(0, key->mode, key);
  ResetAccidentalsToKey(key);
  int count = (*staff)->objectCount;
  objectIndex = std::clamp(objectIndex, 0, count);
  const PorteeObjet* objects = count > 0 ? Objets(staff) : nullptr;

  int first = (*staff)->index, last = first;
  if (score) {
    first = GetFirstPorteeOfGroup(score, first);
    last = GetLastJoinedPortee(score, first);
  }
  if (!score || last <= first) {
    BarReplay& kept = gBarReplay;
    const bool keep = gKeepBarReplay && gAccidentalMemory.active;
    int j = objectIndex;
    int32_t t = 0;
    // Nothing before the kept replay's end has changed since (or it would
    // have been forgotten): its bar begins at the same object.
    const bool goesOn = keep && kept.staff == staff && kept.barStart == s && kept.first < kept.end &&
                        kept.end <= objectIndex && kept.allOctaves == gAccidentalMemory.allOctaves &&
                        SameKey(kept.key, key->accidentals);
    if (goesOn) {
      std::copy(std::begin(kept.codes), std::end(kept.codes), gAccidentalMemory.codes);
      j = kept.end;
      t = kept.time;
    } else {
      while (j > 0 && GetObjetTime(staff, j - 1) >= s) --j;
      t = j < count ? GetObjetTime(staff, j) : 0;
      kept.first = j;
      if (keep) {
        std::copy(key->accidentals, key->accidentals + 7, kept.key);
        kept.allOctaves = gAccidentalMemory.allOctaves;
        std::copy(std::begin(gAccidentalMemory.codes), std::end(gAccidentalMemory.codes), kept.codes);
        std::fill(std::begin(kept.writers), std::end(kept.writers), -1);
      }
    }
    // The kept replay follows only the objects' own accidentals: a bar
    // with grace-note marks is replayed from its start every time.
    bool marks = false;
    for (; j < objectIndex; ++j) {
      int32_t chordEnd = t + objects[j].duration;
      marks = marks || ObjetMarks(staff, &objects[j]);
      ApplyObjetAccidental(&objects[j], chordEnd <= tick ? 3 : 2, staff, key);
      uint8_t code;
      int position;
      if (keep && ReplayedWrite(objects[j], kept.key, &code, &position)) WriteIntoKept(&kept, staff, j, code, position);
      if (AdvancesTime(objects[j])) t += objects[j].duration;
    }
    kept.staff = keep && !marks ? staff : nullptr;
    if (kept.staff) {
      // The memory took a waiting chord's members in their order in the
      // array; the kept codes have them in their sorted order.
      if (ChordSortWaitsBefore(staff, objectIndex))
        std::copy(std::begin(kept.codes), std::end(kept.codes), gAccidentalMemory.codes);
      kept.barStart = s;
      kept.end = objectIndex;
      kept.time = t;
      std::copy(std::begin(gAccidentalMemory.codes), std::end(gAccidentalMemory.codes), kept.codes);
    }
  } else {
    // Joined staves share one memory: replay their objects in time order.
    struct Cursor {
      Portee staff;
      int index;
      int32_t time;
    };
    std::vector<Cursor> cursors;
    for (int k = first; k <= last; ++k) {
      Portee p = GetPortee(score, k);
      if (!p) continue;
      int reached = 0;
      int index = GetObjetAtTime(p, s, &reached);
      index = std::max(index, 0);
      while (index < (*p)->objectCount && GetObjetTime(p, index) < s) ++index;
      cursors.push_back({p, index, index < (*p)->objectCount ? GetObjetTime(p, index) : INT32_MAX});
    }
    for (;;) {
      Cursor* next = nullptr;
      for (Cursor& c : cursors)
        if (c.index < (*c.staff)->objectCount && c.time < tick && c.time >= s && (!next || c.time < next->time))
          next = &c;
      if (!next) break;
      const PorteeObjet& o = Objets(next->staff)[next->index];
      const bool ended = tick >= static_cast<int64_t>(next->time) + o.duration;
      ApplyObjetAccidental(&o, ended ? 3 : 2, next->staff, key);
      if (AdvancesTime(o)) next->time += o.duration;
      ++next->index;
    }
  }
  if (targetMode >= 1 && objectIndex < count) ApplyObjetAccidental(&objects[objectIndex], targetMode, staff, key);
}

void ComputeNoteAccidental(int32_t tick, int objectIndex, Portee staff, const PorteeObjet* object, int* position,
                           uint8_t* shown) {
  KeySignature key;
  ComputeAccidentalsAt(tick, &key, 0, staff, objectIndex);
  // The grace-note marks before any note of the chord sound before it.
  const int count = (*staff)->objectCount;
  if (objectIndex >= 0 && objectIndex < count) {
    const PorteeObjet* objects = Objets(staff);
    int first = objectIndex;
    while (first > 0 && !AdvancesTime(objects[first - 1])) --first;
    for (int j = first; j < count; ++j) {
      if (objects[j].pitch >= 0) ApplyMarkAccidentals(staff, &objects[j], false, &key);
      if (AdvancesTime(objects[j])) break;
    }
  }
  if (object->pitch < 0) {
    *position = 0;
    *shown = kNoAccidental;
    return;
  }
  PorteeObjet copy = *object;
  uint8_t code = ObjetAccidental(copy);
  SpellPitch(key.accidentals, object->pitch, &code, shown, position);
}

int ComputeNotePitch(Portee staff, int position, int32_t tick, int code, const KeySignature* key, uint8_t* outCode) {
  int step = Modulo(position, 7);
  int p = FloorDiv(position, 7) * 12 + kScale[step];
  int c = code & 7;
  if (c == kNoAccidental) {
    if (tick < 0 || !staff) {
      c = key->accidentals[step];
    } else {
      int index = GetObjetAtTime(staff, tick);
      KeySignature bar;
      ComputeAccidentalsAt(index >= 0 ? GetObjetTime(staff, index) : tick, &bar, 0, staff, std::max(index, 0));
      int inForce = AccidentalAt(position);
      c = inForce >= 0 ? inForce : bar.accidentals[step];
    }
  }
  p += AccidentalAlteration(c);
  if (p < 0 || p > 127) {
    *outCode = kNoAccidental;
    return p < 0 ? 0 : 127;
  }
  *outCode = static_cast<uint8_t>(c);
  return p;
}

void GetStepOfPitchClass(int* step, uint8_t* code, int pitch, const KeySignature* key) {
  if (pitch < 0) {
    *step = 0;
    *code = kNoAccidental;
    return;
  }
  ResetAccidentalsToKey(key);
  uint8_t c = kNoAccidental, shown;
  int position;
  SpellPitch(key->accidentals, pitch % 12, &c, &shown, &position);
  *step = Modulo(position, 7);
  *code = c;
}
