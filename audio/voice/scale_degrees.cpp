// The scale degree of a note in its key (movable do).
#include "audio/voice/sung_modulation.h"
#include "engine/model/accidental_spelling.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"

namespace {

constexpr int kMajorSteps[7] = {0, 2, 4, 5, 7, 9, 11};  // also the letters' natural classes
constexpr int kMinorSteps[7] = {0, 2, 3, 5, 7, 8, 10};
// Tried in this order when the note is off the scale.
constexpr int kTrialAlterations[4] = {+1, -1, +2, -2};
// Accidental kinds: none, sharp, natural, flat, double sharp, double flat.
constexpr int kKindAlterations[6] = {0, +1, 0, -1, +2, -2};
constexpr int kNaturalKind = 2;
// Far outside -2 to +2, so a degree that no letter of the key spells matches no accidental, even
// with a trial step added.
constexpr int kNoAlteration = -999;

int KindAlteration(int kind) { return kind >= 0 && kind < 6 ? kKindAlterations[kind] : 0; }

}  // namespace

// Looks first for a degree whose pitch class and accidental both fit the key, then for one moved
// by a trial step. With tonic 7 in mode 1 and a sharp on letter 3, pitch 66 with a sharp is degree
// 6, unaltered, octave (66 - 7) / 12 = 4. Pitch 61 with a sharp is degree 3 raised by 1, octave
// (61 - 1 - 7) / 12 = 4. The outputs stay untouched on false.
bool ScaleDegreeOfPitch(const PorteeObjet* note, const KeySignature* key, int* degree, int* alteration, int* octave) {
  if (note->pitch < 0) return false;
  const int tonic = GetPitchClass(key);
  const int* steps = key->mode == 1 ? kMajorSteps : kMinorSteps;
  int degreeClass[7];
  int degreeAlt[7];
  for (int d = 0; d < 7; ++d) {
    degreeClass[d] = (tonic + steps[d]) % 12;
    degreeAlt[d] = kNoAlteration;
    for (int letter = 0; letter < 7; ++letter) {
      const int a = KindAlteration(key->accidentals[letter]);
      // The + 12 keeps the remainder from going negative: a flat on class 0 gives 11.
      if ((kMajorSteps[letter] + a + 12) % 12 == degreeClass[d]) degreeAlt[d] = a;
    }
  }
  const int p = note->pitch;
  const int c = p % 12;
  const int kind = note->attributeA & 7;
  const int a = KindAlteration(kind);
  // A natural sign takes whatever the key gives the degree.
  const bool natural = kind == kNaturalKind;
  for (int d = 0; d < 7; ++d) {
    if (c == degreeClass[d] && (a == degreeAlt[d] || natural)) {
      *degree = d;
      *alteration = 0;
      *octave = (p - degreeClass[0]) / 12;
      return true;
    }
  }
  for (int s : kTrialAlterations) {
    for (int d = 0; d < 7; ++d) {
      if (c == (degreeClass[d] + 12 + s) % 12 && (a == degreeAlt[d] + s || natural)) {
        *degree = d;
        *alteration = s;
        *octave = (p - s - degreeClass[0]) / 12;
        return true;
      }
    }
  }
  return false;
}

bool NoteScaleDegree(Portee staff, int n, int* degree, int* alteration, int* octave) {
  if (!staff || n < 0 || n >= (**staff).objectCount) return false;
  // A copy, so the accidental changed for the second try does not reach the staff.
  PorteeObjet note = Objets(staff)[n];
  if (note.pitch < 0) return false;
  const int32_t tick = GetObjetTime(staff, n);
  const int bar = tick >= 0 ? GetMesureAtTime((**staff).score, tick) : -1;
  KeySignature key{};
  GetKeyAt(staff, bar, &key);
  if (ScaleDegreeOfPitch(&note, &key, degree, alteration, octave)) return true;
  // As a natural, the note is matched by pitch class alone, whatever accidental it carries.
  ObjetAccidental(note) = kNaturalKind;
  return ScaleDegreeOfPitch(&note, &key, degree, alteration, octave);
}
