// Position and pitch handlers of normal and percussion staves: a note's
// height follows from the clef at its bar and its spelling; a height maps
// back to a step, spelled in a key without accidentals.
#include "engine/layout/staff_positions.h"

#include "engine/layout/drawing_scale.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/model/score_model.h"
#include "engine/model/object_positions.h"

namespace {

constexpr int kDefaultReferencePitch = 64;  // E4, the G clef's bottom line
// The same bit in a pitch code and in an object's display byte: PointToPitch stores it and
// GetObjetY hands it on.
constexpr uint8_t kCarriedDisplayBit = 0x10;
constexpr uint8_t kRestDisplay = 2;
constexpr int kStepOfPitchClass[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

struct StaffFrame {
  float bottom;   // y of the bottom line
  float spacing;  // line spacing
};

// Rests and special objects: pitch -3 one spacing above the bottom line,
// the others two, moved by the rest's own offset.
float RestY(const StaffFrame& f, const PorteeObjet& object, int32_t offset) {
  // A positive offset raises the object. With the bottom line at 100, a spacing of 6 and an offset
  // of 3, a one-bar repeat lands at 91 and the others at 85.
  float up = object.pitch == kOneBarRepeatPitch ? f.spacing : 2 * f.spacing;
  return f.bottom - up - static_cast<float>(offset);
}

// Shared by GetObjetY and GetObjetY2; the frame decides the unit of the answer, and restOffset
// must already be in that unit. A missing staff or object gives 0 and an empty display byte.
int32_t ObjetYIn(Portee staff, const StaffFrame& f, int32_t tick, int32_t index, PorteeObjet* object,
                 uint8_t* display, int32_t restOffset) {
  uint8_t scratch;
  if (!display) display = &scratch;
  if (!staff || !object) {
    *display = 0;
    return 0;
  }
  Partition score = (*staff)->score;
  int bar = score ? GetMesureAtTime(score, tick) : 0;
  int r = DiatonicStep(PorteeReferencePitch(staff, bar));
  if (object->pitch < 0) {
    *display = kRestDisplay;
    return TruncToInt32(RestY(f, *object, restOffset));
  }
  int n = 0;
  uint8_t shown = 0;
  ComputeNoteAccidental(tick, index, staff, object, &n, &shown);
  *display = shown;
  // The object's own setting comes first: 1 forces the stem down, and 0 leaves it to the staff.
  uint8_t own = ObjetStemSetting(*object);
  if (own == 1) {
    *display |= kStemDownBit;
  } else if (own == 0) {
    uint8_t setting = (*staff)->metrics.stemDirection;
    // With the staff on 0 the stem turns down from the middle line upwards, four steps above the
    // bottom line. Over a bottom line of E4 (step 37), B4 is step 41 and gives -4, stem down; A4
    // gives -3 and stays up.
    if (setting == 1 || (setting == 0 && static_cast<int16_t>(r - n) <= -4)) *display |= kStemDownBit;
  }
  // Each step is half a spacing, and y grows downwards. G4 is step 39 over E4's 37, so with a
  // spacing of 6 it lies 6 units above the bottom line.
  return TruncToInt32(static_cast<float>(r - n) * f.spacing * 0.5f + f.bottom);
}

void NoAccidentalKey(KeySignature* key) {
  *key = KeySignature{};
  key->tonicAccidental = 2;
  key->mode = 1;
  key->cancelStyle = 2;
}

// Steps 1 and 2 of both pitch handlers: true when they answered.
bool RestOrSpecial(uint8_t code, PorteeObjet* object, int32_t* answer) {
  // Tested before the repeat signs, so the rest code turns even a repeat sign into a rest. Repeat
  // signs otherwise keep their pitch at whatever height they are put. Both cases replace the whole
  // display byte.
  if (code == kRestCode) {
    object->pitch = kRestPitch;
    ObjetDisplayByte(*object) = kRestDisplay;
    *answer = kRestPitch;
    return true;
  }
  if (object->pitch == kOneBarRepeatPitch || object->pitch == kTwoBarRepeatPitch) {
    ObjetDisplayByte(*object) = kRestDisplay;
    *answer = object->pitch;
    return true;
  }
  return false;
}

}  // namespace

// Seven steps to the octave: 64 gives 5 * 7 + 2 = 37, and 61 gives 35, the same as 60. Negative
// pitches, which stand for rests and signs, give 0.
int DiatonicStep(int pitch) {
  if (pitch < 0) return 0;
  return pitch / 12 * 7 + kStepOfPitchClass[pitch % 12];
}

int32_t PitchAtStep(Portee staff, int32_t y, int32_t tick, uint8_t code, PorteeObjet* object) {
  const PorteeMetrics& m = (*staff)->metrics;
  Partition score = (*staff)->score;
  int bar = score ? GetMesureAtTime(score, tick) : 0;
  int r = DiatonicStep(PorteeReferencePitch(staff, bar));
  // The distance below the bottom line, negative above it; y must be in layout units like the
  // metrics used here.
  float below = static_cast<float>(y - m.bottomLine.layout) - static_cast<float>(m.topLayout);
  // The reverse of ObjetYIn. With r = 37 and a spacing of 6, a point 6 units above the line gives
  // 39. A point 4 units above gives 38.33, which is cut to 38, so heights between two steps fall
  // to the lower one.
  int16_t n = To16(TruncToInt32(static_cast<float>(r) - below / (m.lineSpacingLayout * 0.5f)));
  if (n < 0) n = 0;
  KeySignature key;
  NoAccidentalKey(&key);
  uint8_t spelled = 0;
  object->pitch = static_cast<int8_t>(ComputeNotePitch(staff, n, tick, code & 7, &key, &spelled));
  return object->pitch;
}

// Reads the clef of the change found for the bar; an index outside the staff's changes falls back
// to the default pitch.
int PorteeReferencePitch(Portee staff, int bar) {
  int k = FindPorteeChange(staff, bar);
  if (k < 0 || k >= PorteeChangeCount(staff)) return kDefaultReferencePitch;
  return PorteeChanges(staff)[k].clef.referencePitch;
}

// The device-unit form of GetObjetY2, which alone also passes on the carried bit, and only for
// notes.
int32_t GetObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display) {
  if (!staff) return 0;
  const PorteeMetrics& m = (*staff)->metrics;
  StaffFrame f{static_cast<float>(m.top + m.bottomLine.device), m.lineSpacing};
  int32_t offset = object ? ScaleByResolution(ObjetRestOffset(*object)) : 0;
  uint8_t scratch;
  // ObjetYIn would accept a null display, but the bit added after it needs somewhere to go.
  if (!display) display = &scratch;
  int32_t y = ObjetYIn(staff, f, tick, index, object, display, offset);
  if (object && object->pitch >= 0) *display |= ObjetDisplayByte(*object) & kCarriedDisplayBit;
  return y;
}

// Works in layout units, so the rest offset is scaled by the score's resolution and not by the
// output's.
int32_t GetObjetY2(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display) {
  if (!staff) return 0;
  const PorteeMetrics& m = (*staff)->metrics;
  StaffFrame f{static_cast<float>(m.topLayout) + m.bottomLine.layout, m.lineSpacingLayout};
  int32_t offset = object ? ScaleToDpi((*staff)->score, ObjetRestOffset(*object)) : 0;
  return ObjetYIn(staff, f, tick, index, object, display, offset);
}

namespace {

// A point in the area of the family's lines takes its pitch from the family.
bool FamilyPitchAt(Portee staff, int32_t x, int32_t y, PorteeObjet* object, int32_t* pitch) {
  // False leaves pitch unwritten, and the callers then read the height from the clef instead.
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family || !family->handlers || !family->handlers->pointToPitch || !IsInFamilyArea(staff, x, y)) return false;
  *pitch = family->handlers->pointToPitch(staff, x, y, object);
  return true;
}

int32_t Placed(Portee staff, PorteeObjet* object, uint8_t place) {
  // A nonzero place also hands the new pitch to the family; otherwise only the object changes.
  if (place) PlaceFamilyPitch(staff, object->pitch);
  return object->pitch;
}

}  // namespace

int32_t StepToPitch(Portee staff, int32_t y, int32_t tick, uint8_t code, PorteeObjet* object, uint8_t place) {
  if (!staff || !object) return 0;
  int32_t answer;
  if (RestOrSpecial(code, object, &answer)) return answer;
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (family && family->handlers && family->handlers->area) {
    int32_t box[4] = {0, 0, 0, 0};
    family->handlers->area(staff, box);
    // There is no x to test, so a point just inside the left edge of the family's area stands in
    // for it and y alone decides. A pitch found here is returned without going through Placed.
    if (FamilyPitchAt(staff, box[0] + 1, y, object, &answer)) return answer;
  }
  PitchAtStep(staff, y, tick, code, object);
  return Placed(staff, object, place);
}

int32_t PointToPitch(Portee staff, int32_t x, int32_t y, uint8_t code, PorteeObjet* object, uint8_t place) {
  if (!staff || !object) return 0;
  int32_t answer;
  if (RestOrSpecial(code, object, &answer)) return answer;
  if (FamilyPitchAt(staff, x, y, object, &answer)) return answer;
  Partition score = (*staff)->score;
  bool onBarStart = false;
  int32_t tick = PointToTime(score ? (*score)->document : nullptr, staff, &onBarStart, x, y);
  // A point reported on a bar start is read one tick later; the test keeps the increment from
  // overflowing.
  if (onBarStart && tick < INT32_MAX) ++tick;
  PitchAtStep(staff, y, tick, code, object);
  // Added after PitchAtStep, which uses only the low three bits of the code. The bit is only ever
  // set here, not cleared.
  ObjetDisplayByte(*object) |= code & kCarriedDisplayBit;
  return Placed(staff, object, place);
}
