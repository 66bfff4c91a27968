// The fretted-string set: string lines spaced by the fret-mark text size,
// objects on the line of their string, and pitches from strings and frets
// with the capo.
#include "engine/layout/fretted_family.h"

#include <algorithm>

#include "engine/layout/family_handlers.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/model/bar_positions.h"
#include "engine/model/neck_definitions.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

namespace {

// InitFrettedFamilyData copies the first three values to entry17 and the last three to entry18, so
// their order matters.
constexpr int16_t kAssignmentDefaults[6] = {5, 20, 0, 1, 200, 8};
// Courses past the seventh are written on the seventh line position.
constexpr int32_t kBaroqueLastLine = 6;

// Fret of a natural harmonic, and the semitones it sounds above the open
// string; the first matching row wins.
struct HarmonicRow {
  int16_t fret;
  int16_t interval;
};
// The interval counts from the open string, not from the fret: a string with open pitch 40 gives
// 40 + 19 = 59 at fret 7, where pressing the string there gives 47. A fret missing from the table
// has no harmonic.
constexpr HarmonicRow kHarmonics[] = {{12, 12}, {9, 28}, {7, 19}, {5, 24}, {4, 4}, {3, 31}};

FamilyRecord* Family(Portee staff) { return GetPorteeFamilyHandlers(staff); }

int32_t Mode(const FamilyRecord* f) { return f->displayMode; }

int16_t ReturnZero16(Portee) { return 0; }
void IgnoreFret(Portee, int16_t) {}

// The line position of an object's string.
int32_t LineOfString(const FamilyRecord* f, int32_t s) {
  // A kountigui is written on a single line, so its string number does not move the mark. On a
  // baroque neck string 9 lands on position 6, while a string below 7 keeps its own number.
  if (Mode(f) == kKountiguiMode) return 0;
  if (Mode(f) == kBaroqueMode && s > kBaroqueLastLine) return kBaroqueLastLine;
  return s;
}

// The lines drawn: six for a baroque lute of more courses, one for a
// kountigui; never fewer than one.
int32_t DrawnLines(const FamilyRecord* f) {
  int32_t n = FamilyStringCount(f);
  // Six lines take positions 0 to 5. LineOfString puts baroque strings from 6 up at position 6,
  // one spacing past the last line drawn.
  if (Mode(f) == kBaroqueMode && n > 6) n = 6;
  if (Mode(f) == kKountiguiMode) n = 1;
  return std::max(n, 1);
}

int32_t OnePointLayout(Partition score) {
  float dpi = score ? (*score)->hResolution : 72.0f;
  // At 300 dpi a point is 4.17 units and rounds to 4. The floor of 1 keeps a low resolution from
  // giving a zero length.
  return std::max(RoundToInt32(dpi / 72.0f), 1);
}

int32_t ObjetYIn(Portee staff, const PorteeObjet* object, bool layout) {
  const FamilyRecord* f = Family(staff);
  const PorteeMetrics& m = (*staff)->metrics;
  if (!f) return 0;
  float base = layout ? static_cast<float>(m.topLayout) + f->areaOffsetLayout
                      : static_cast<float>(m.top) + f->areaOffsetDevice;
  float y;
  // An object with a negative pitch has no string. It goes two staff-line spacings into the area,
  // whatever the spacing of the strings.
  if (object->pitch < 0) {
    y = base + 2 * (layout ? m.lineSpacingLayout : m.lineSpacing);
  } else {
    // The string byte is read as signed, so a stored 0xFF counts as -1 and not as string 255.
    int32_t s = LineOfString(f, static_cast<int8_t>(object->display[objet_display::kString]));
    y = base + static_cast<float>(s) * (layout ? f->spacingLayout : f->spacingDevice);
  }
  if (f->markOffset == 0) return TruncToInt32(y);
  // The mark offset is stored apart from either unit, so it is converted for the layout or the
  // device before it joins a y of the same kind.
  int32_t offset = layout ? ToLayout((*staff)->score, f->markOffset) : ToDevice(f->markOffset);
  return offset + To16(TruncToInt32(y));
}

// This set remembers no current fret or string: both getters answer 0 and both setters do nothing.
// With it installed, FrettedPointToPitch therefore works from fret 0 of string 0.
constexpr FamilyHandlerSet kFrettedSet = {
    .metrics = ComputeFrettedMetrics,
    .linesHeight = GetFrettedLinesHeight,
    .pointToPitch = FrettedPointToPitch,
    .objetY = GetFrettedObjetY,
    .objetY2 = GetFrettedObjetYLayout,
    .currentFret = ReturnZero16,
    .currentString = ReturnZero16,
    .setCurrentFret = IgnoreFret,
    .setCurrentString = IgnoreFret,
    .objetBox = GetFrettedObjetBox,
    .area = GetFrettedArea,
    .pitchToStringFret = FrettedPitchToStringFret,
};

}  // namespace

void InitFrettedFamilyData(FamilyRecord* family) {
  // Only the code and the two entries are reset. Strings, capo, mode and spacings keep what they
  // held.
  family->code = 0;
  std::copy(kAssignmentDefaults, kAssignmentDefaults + 3, family->entry17);
  std::copy(kAssignmentDefaults + 3, kAssignmentDefaults + 6, family->entry18);
}

void InstallFrettedFamilyHandlers(Portee staff) {
  FamilyRecord* f = GetOwnFamily(staff);
  if (f) f->handlers = &kFrettedSet;
}

void CopyNeckToFamily(int neck, FamilyRecord* family) {
  const NeckDefinition* n = GetNeckDefinition(neck);
  if (!n || !family) return;
  FamilyString strings[kMaxFamilyStrings];
  // A negative count becomes 0 and a count beyond the local array is cut, so the loop stays inside
  // `strings`.
  const int count = std::clamp<int>(n->stringCount, 0, kMaxFamilyStrings);
  // The pitch functions below read these three values back as field1 (open pitch), field2 (range
  // in semitones) and field3 (first fret).
  for (int i = 0; i < count; ++i) strings[i] = {n->strings[i].pitch, n->strings[i].frets, n->strings[i].firstFret};
  // The strings go first because this step can fail. Returning here keeps the old code,
  // transposition and mode beside the old strings instead of mixing two necks.
  if (!SetFamilyStrings(family, strings, count)) return;
  family->code = n->id;
  family->transposition = n->transpose;
  family->displayMode = static_cast<uint8_t>(n->mode);
}

// Fills the spacings and heights that the position, box and area functions read, so it has to run
// again after a change of font size, zoom, resolution, mode or string count.
int32_t ComputeFrettedMetrics(Portee staff) {
  FamilyRecord* f = Family(staff);
  if (!f) return 0;
  Partition score = (*staff)->score;
  // One is added to the text size to part neighbouring marks. Size 11 gives 12, which is a spacing
  // of 12 at zoom 72 and of 50 in a 300 dpi layout.
  const float size = static_cast<float>(f->fonts[0].size + 1);
  f->spacingDevice = size * static_cast<float>(gDrawingZoom) / 72.0f;
  f->spacingLayout = size * (score ? (*score)->hResolution / 72.0f : 1.0f);
  // Every string counts here, also on a baroque neck, where DrawnLines stops at six. With 13
  // strings the stored height is 12 spacings, and GetFrettedArea builds on it.
  const int32_t lines = Mode(f) == kKountiguiMode ? 1 : std::max<int32_t>(FamilyStringCount(f), 1);
  f->linesHeightDevice = To16(TruncToInt32(f->spacingDevice * static_cast<float>(lines - 1)));
  f->linesHeightLayout = To16(TruncToInt32(f->spacingLayout * static_cast<float>(lines - 1)));
  return f->linesHeightLayout;
}

int16_t GetFrettedLinesHeight(Portee staff, int32_t half) {
  const FamilyRecord* f = Family(staff);
  if (!f) return 0;
  // The height is cut to a whole number before the half spacing is added. Six lines at 12.5 give
  // 62.5, cut to 62; with `half` the result is 62 + 6.25, cut to 68.
  float h = static_cast<float>(TruncToInt32(static_cast<float>(DrawnLines(f) - 1) * f->spacingDevice));
  if (half) h = static_cast<float>(TruncToInt32(f->spacingDevice * 0.5f + h));
  return To16(static_cast<int32_t>(h));
}

int16_t GetFrettedLinesHeightLayout(Portee staff) {
  const FamilyRecord* f = Family(staff);
  if (!f) return 0;
  return To16(TruncToInt32(static_cast<float>(DrawnLines(f) - 1) * f->spacingLayout));
}

// Tick and index play no part: the object's own pitch and string byte settle the height. `display`
// is set to 2 even when staff or object is null and the answer is 0.
int32_t GetFrettedObjetY(Portee staff, int32_t, int32_t, PorteeObjet* object, uint8_t* display) {
  if (display) *display = 2;
  return staff && object ? ObjetYIn(staff, object, false) : 0;
}

int32_t GetFrettedObjetYLayout(Portee staff, int32_t, int32_t, PorteeObjet* object, uint8_t* display) {
  if (display) *display = 2;
  return staff && object ? ObjetYIn(staff, object, true) : 0;
}

// The box holds left, right, top, bottom, and the result is 1 on every path. A box of -1 in all
// four places means there is nothing to show. A missing family, a bad index or a negative pitch
// not handled below leaves the caller's box untouched.
uint8_t GetFrettedObjetBox(Portee staff, int32_t i, int32_t box[4]) {
  const FamilyRecord* f = staff ? Family(staff) : nullptr;
  if (!f || i < 0 || i >= (*staff)->objectCount) return 1;
  Partition score = (*staff)->score;
  if (!score || !(*score)->document) {
    ReportAlert("GetDialogPortee");
    box[0] = box[1] = box[2] = box[3] = -1;
    return 1;
  }
  const PorteeMetrics& m = (*staff)->metrics;
  PorteeObjet object = Objets(staff)[i];
  const int32_t x = GetObjetX(staff, i);
  const float spacing = f->spacingLayout;
  const float areaTop = static_cast<float>(m.topLayout + f->areaOffsetLayout);
  const int32_t mark = f->markOffset != 0 ? ToLayout(score, f->markOffset) : 0;
  const float t = m.lineSpacingLayout;
  const int32_t h = m.headWidthBase;
  if (object.pitch >= 0) {
    int32_t s = LineOfString(f, static_cast<int8_t>(ObjetString(object)));
    // The mark is centred on its line. With the area at 100, a spacing of 50, string 2 and no mark
    // offset, y is 200 and the box runs from 175 to 225.
    float y = static_cast<float>(TruncToInt32(areaTop + static_cast<float>(s) * spacing) + mark);
    box[0] = x;
    box[1] = x + GetFretMarkWidth(staff, &object);
    box[2] = TruncToInt32(y - spacing / 2);
    box[3] = TruncToInt32(spacing / 2 + y);
  } else if (object.pitch == kRestPitch) {
    if (!(f->tablatureFlags & kTablatureRestBoxes)) {
      box[0] = box[1] = box[2] = box[3] = -1;
      return 1;
    }
    const float y0 = static_cast<float>(TruncToInt32(areaTop + spacing) + mark);
    FamilyRestBox(staff, x, y0, OnePointLayout(score), object.duration, box);
  } else if (object.pitch == kOneBarRepeatPitch || object.pitch == kTwoBarRepeatPitch) {
    // A one-bar repeat starts at the object's x and is two head widths wide.
    int32_t left = x, right = x + 2 * h;
    if (object.pitch == kTwoBarRepeatPitch) {
      Partition current = (*score)->document->currentScore;
      if (!current) current = score;
      int bar = GetMesureAtTime(score, GetObjetTime(staff, i));
      // A two-bar repeat straddles the line between its bar and the next, so it is centred on the
      // x of bar + 1 and the object's own x is dropped.
      int32_t at = ViewXToLayoutX(current, GetMesureX(current, bar + 1));
      left = at - h;
      right = at + h;
    }
    const int32_t bottom = TruncToInt32(areaTop + 3 * spacing);
    box[0] = left;
    box[1] = right;
    box[2] = TruncToInt32(static_cast<float>(bottom) - 2 * t);
    box[3] = bottom;
  }
  return 1;
}

void GetFrettedArea(Portee staff, int32_t box[4]) {
  const FamilyRecord* f = staff ? Family(staff) : nullptr;
  if (!f) return;
  const PorteeMetrics& m = (*staff)->metrics;
  box[0] = m.frame[0];
  box[1] = m.frame[1];
  const float top = To16(m.topLayout + f->areaOffsetLayout);
  // Half a spacing above the first line takes in the upper half of its marks. With the top at 100,
  // a spacing of 50 and a height of 250, the area runs from 75 to 400.
  box[2] = TruncToInt32(top - f->spacingLayout / 2);
  box[3] = TruncToInt32(top + static_cast<float>(f->linesHeightLayout) + f->spacingLayout);
}

int32_t FrettedPointToPitch(Portee staff, int32_t, int32_t, PorteeObjet* object) {
  const FamilyRecord* f = Family(staff);
  if (!f || !f->handlers) return object->pitch;
  ObjetDisplayByte(*object) = 2;
  const int16_t s = f->handlers->currentString(staff);
  const int16_t fret = f->handlers->currentFret(staff);
  const int16_t pitch = IsHarmonicObjet(staff, object) ? GetHarmonicPitch(staff, fret, s) : GetFrettedPitch(staff, fret, s);
  // The point is ignored, since string and fret come from the handlers. The object takes whatever
  // the pitch functions answer, their negative codes included.
  object->pitch = static_cast<int8_t>(pitch);
  return object->pitch;
}

void FrettedPitchToStringFret(Portee staff, int16_t pitch, int8_t* string, int8_t* fret) {
  *string = -1;
  *fret = -1;
  const FamilyRecord* f = Family(staff);
  if (!f) return;
  for (int16_t i = 0; i < FamilyStringCount(f); ++i) {
    const FamilyString s = FamilyStringAt(f, i);
    const int32_t at = pitch - s.field1 - f->capo;
    // A fret the object's byte cannot hold fits no string either.
    if (f->capo + s.field1 <= pitch && pitch < s.field1 + s.field2 && at <= INT8_MAX) {
      *string = static_cast<int8_t>(i);
      *fret = static_cast<int8_t>(at);
      return;
    }
  }
}

int16_t GetFrettedPitch(Portee staff, int16_t fret, int16_t string) {
  const FamilyRecord* f = Family(staff);
  if (!f || string < 0 || string >= FamilyStringCount(f)) return -2;
  const FamilyString s = FamilyStringAt(f, string);
  // A string can start partway up the neck, and the frets before its first do not exist. Fret 0
  // still means the open string.
  if (fret > 0 && fret < s.field3) return -2;
  // Frets are numbered along the whole neck, so the first fret is taken off again: with open pitch
  // 67 and first fret 5, fret 7 gives 69.
  const int32_t p = fret == 0 ? s.field1 : s.field1 - s.field3 + fret;
  // A dulcimer's capo is placed by diatonic fret, so it is turned into semitones before it is
  // added.
  if (Mode(f) == kDulcimerMode) return To16(p + DiatonicToChromatic(f->capo));
  // A kountigui string has one pitch: neither fret nor capo changes it.
  if (Mode(f) == kKountiguiMode) return s.field1;
  return To16(p + f->capo);
}

int16_t GetHarmonicPitch(Portee staff, int16_t fret, int16_t string) {
  const FamilyRecord* f = Family(staff);
  if (!f || string < 0 || string >= FamilyStringCount(f)) return -1;
  // The capo is not added here, unlike in GetFrettedPitch, and failure is -1 where that function
  // gives -2.
  for (const HarmonicRow& row : kHarmonics)
    if (row.fret == fret) return To16(FamilyStringAt(f, string).field1 + row.interval);
  return -1;
}

bool IsHarmonicObjet(Portee staff, const PorteeObjet* object) {
  const FamilyRecord* f = Family(staff);
  // The switch has to be exactly 1. With any other value the play mode is not looked at and
  // FrettedPointToPitch uses the ordinary fretted pitch.
  if (!f || f->flags[kHarmonicsSwitch] != 1 || !object) return false;
  const uint8_t mode = object->display[objet_display::kPlayMode];
  return mode == 2 || mode == 13;
}
