// The harmonica set: rows of hole marks three spacings high beside the
// staff, going up or down from the area; each object's mark and box in its
// row, and the pitch a point in the area stands for.
#include <algorithm>
#include <cmath>

#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/staff_positions.h"
#include "engine/model/bar_positions.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"

namespace {

constexpr int32_t kVariantFour = 4;
constexpr int32_t kRowsNotation = 2;  // the row bit chooses the mark row
// The string byte carries two things: this bit picks the row, and its upper four bits give the
// level used by GetHarmonicaObjetBox.
constexpr uint8_t kRowBit = 0x01;
constexpr int kSecondRow = 0;
constexpr int kFirstRow = 1;

// Accepts a null staff, so callers need only test the family.
FamilyRecord* Family(Portee staff) { return staff ? GetPorteeFamilyHandlers(staff) : nullptr; }

int16_t NoHole(Portee) { return -1; }
int16_t FirstRowAnswer(Portee) { return 0; }
void IgnoreSetting(Portee, int16_t) {}

// A length in points at dpi, rounded half up; a nonzero length never 0.
int32_t MarkLength(int32_t points, float dpi) {
  if (points == 0) return 0;
  const int32_t r = RoundToInt32(static_cast<float>(points) * dpi / 72.0f);
  return r == 0 ? 1 : r;
}

int32_t HoleOf(const PorteeObjet& o) { return o.display[objet_display::kFret]; }
int32_t StringByte(const PorteeObjet& o) { return o.display[objet_display::kString]; }

// The object's height: the mark row of a note, one spacing into the area
// for anything else.
int32_t ObjetYIn(Portee staff, const PorteeObjet* object, bool device) {
  const FamilyRecord* f = Family(staff);
  if (!f || !object) return 0;
  const int32_t kind = f->harmonica.notation;
  const PorteeMetrics& m = (*staff)->metrics;
  // Notations 0 to 2 place notes by mark row. A note under any other value falls through to the
  // rule for rests.
  if (object->pitch >= 0 && kind >= 0 && kind <= kRowsNotation) {
    int16_t p0, p1, p2, p3;
    HarmonicaRowPositions(device, staff, 0, &p0, &p1, &p2, &p3);
    // On the device, and in the layout for every notation but the rows one, a note takes the
    // outermost position p3. With rows, an odd string byte gives p1 and an even one p2.
    if (device || kind != kRowsNotation) return p3;
    return (StringByte(*object) & kRowBit) ? p1 : p2;
  }
  const float base = device ? static_cast<float>(m.top + f->areaOffsetDevice)
                            : static_cast<float>(m.topLayout + f->areaOffsetLayout);
  return TruncToInt32(base + (device ? m.lineSpacing : m.lineSpacingLayout));
}

// The hole of the staff's note at the point's time; -1 when none.
int32_t HoleUnderPoint(Portee staff, int32_t x, int32_t holes) {
  Partition score = (*staff)->score;
  if (!score) return -1;
  const int i = GetObjetAtTime(staff, XToTime(score, x));
  if (i < 0 || i >= (*staff)->objectCount) return -1;
  const PorteeObjet& o = Objets(staff)[i];
  const int32_t hole = HoleOf(o);
  // A rest, or a hole number the model does not have, counts as no hole, so the caller can index
  // its rows with the result.
  return o.pitch >= 0 && hole < holes ? hole : -1;
}

constexpr FamilyHandlerSet kHarmonicaSet = {
    .metrics = ComputeHarmonicaMetrics,
    .linesHeight = GetHarmonicaLinesHeight,
    .pointToPitch = HarmonicaPointToPitch,
    .objetY = GetHarmonicaObjetY,
    .objetY2 = GetHarmonicaObjetYLayout,
    .currentFret = NoHole,
    .currentString = FirstRowAnswer,
    .setCurrentFret = IgnoreSetting,
    .setCurrentString = IgnoreSetting,
    .objetBox = GetHarmonicaObjetBox,
    .area = GetHarmonicaArea,
    .pitchToStringFret = HarmonicaPitchToHole,
};

}  // namespace

void InstallHarmonicaFamilyHandlers(Portee staff) {
  // Only the staff's own family record is changed; without one nothing is installed.
  FamilyRecord* family = GetOwnFamily(staff);
  if (!family) return;
  family->handlers = &kHarmonicaSet;
  family->familyFlag = 0;
}

int32_t ComputeHarmonicaMetrics(Portee staff) {
  FamilyRecord* f = Family(staff);
  if (!f) return 0;
  // Four is added to the text size to make room around the mark. Three such spacings make the
  // height: a layout spacing of 50 gives 150.
  const int32_t s = f->fonts[0].size + 4;
  f->spacingDevice = static_cast<float>(ToDevice(s));
  f->spacingLayout = static_cast<float>(ScaleToDpi((*staff)->score, s));
  f->linesHeightDevice = To16(TruncToInt32(3 * f->spacingDevice));
  f->linesHeightLayout = To16(TruncToInt32(3 * f->spacingLayout));
  return f->linesHeightLayout;
}

int16_t GetHarmonicaLinesHeight(Portee staff, int32_t) {
  const FamilyRecord* f = Family(staff);
  return f ? To16(TruncToInt32(3 * f->spacingDevice)) : 0;
}

void GetHarmonicaArea(Portee staff, int32_t box[4]) {
  const FamilyRecord* f = Family(staff);
  if (!f) return;
  const PorteeMetrics& m = (*staff)->metrics;
  box[0] = m.frame[0];
  box[1] = m.frame[1];
  box[2] = To16(m.topLayout + f->areaOffsetLayout);
  // The bottom rests on the stored height, so ComputeHarmonicaMetrics has to run first.
  box[3] = box[2] + f->linesHeightLayout;
}

int HarmonicaRowPositions(bool device, Portee staff, int32_t rowSelect, int16_t* p0, int16_t* p1, int16_t* p2,
                          int16_t* p3) {
  *p0 = *p1 = *p2 = *p3 = 0;
  const FamilyRecord* f = Family(staff);
  // Without a family all four positions are 0 and the direction is given as downward.
  if (!f) return 1;
  const PorteeMetrics& m = (*staff)->metrics;
  const HarmonicaSettings& h = f->harmonica;
  const int32_t s = TruncToInt32(device ? f->spacingDevice : f->spacingLayout);
  const int32_t a = device ? f->areaOffsetDevice : f->areaOffsetLayout;
  const int32_t l = device ? f->linesHeightDevice : f->linesHeightLayout;
  const int32_t t = device ? m.top : m.topLayout;
  const int32_t bottomLine = device ? m.bottomLine.device : m.bottomLine.layout;
  Partition score = (*staff)->score;
  const float dpi = device ? static_cast<float>(gDrawingZoom) : (score ? (*score)->hResolution : 72.0f);
  const int32_t mark = MarkLength(f->markOffset, dpi);
  // Rows run away from the staff: down when the area ends below the bottom line, up otherwise.
  // `inverted` swaps the two.
  const bool up = (bottomLine < a + l) == (h.inverted != 0);
  int32_t q0, q1, q2, q3;
  if (up) {
    // Going up starts from the area's lower edge. With the edge at 250, a spacing of 50, a nonzero
    // notation and no mark offset, the positions are 250, 250, 200 and 150.
    q0 = q1 = t + a + l;
    q2 = h.notation != 0 ? q1 - s : q1;
    q3 = q2 - s - mark;
  } else {
    // Going down starts from the upper edge. With that edge at 100 and the same settings, they are
    // 100, 150, 200 and 250. Notation 0 has one row less, so p2 equals p1 and p3 is 200.
    q0 = t + a;
    q1 = q0 + s;
    q2 = h.notation != 0 ? q1 + s : q1;
    q3 = (h.notation != 0 ? q1 + 2 * s : q1 + s) + mark;
  }
  if (h.variant == kVariantFour) {
    // Going up, this variant shifts all but p0 by one more spacing, which turns 250, 200, 150 into
    // 200, 150, 100.
    if (up) {
      q1 -= s;
      q2 -= s;
      q3 -= s;
    }
    // A row choice of 0 or more makes p3 the position of that row: p1 for nonzero, p2 for 0.
    // Callers pass -1 to keep p3 as computed.
    if (rowSelect >= 0) q3 = rowSelect != 0 ? q1 : q2;
  }
  *p0 = To16(q0);
  *p1 = To16(q1);
  *p2 = To16(q2);
  *p3 = To16(q3);
  return up ? -1 : 1;
}

int32_t GetHarmonicaObjetY(Portee staff, int32_t, int32_t, PorteeObjet* object, uint8_t* display) {
  if (display) *display = 2;
  return ObjetYIn(staff, object, true);
}

int32_t GetHarmonicaObjetYLayout(Portee staff, int32_t, int32_t, PorteeObjet* object, uint8_t* display) {
  if (display) *display = 2;
  return ObjetYIn(staff, object, false);
}

uint8_t GetHarmonicaObjetBox(Portee staff, int32_t i, int32_t box[4]) {
  // A zero box with result 0 means the object could not be found. A box of -1 with result 1 means
  // a rest for which boxes are switched off.
  box[0] = box[1] = box[2] = box[3] = 0;
  const FamilyRecord* f = Family(staff);
  if (!f || i < 0 || i >= (*staff)->objectCount || !(*staff)->score) return 0;
  // A copy, since GetObjetY2 below is given a pointer it may write through.
  PorteeObjet object = Objets(staff)[i];
  const int32_t x = GetObjetX(staff, i);
  const int32_t m2 = ToDevice(2), m4 = ToDevice(4), m8 = ToDevice(8);
  if (object.pitch < 0) {
    if (!(f->tablatureFlags & kTablatureRestBoxes)) {
      box[0] = box[1] = box[2] = box[3] = -1;
      return 1;
    }
    uint8_t display = 0;
    const float y = static_cast<float>(GetObjetY2(staff, GetObjetTime(staff, i), i, &object, &display));
    FamilyRestBox(staff, x, y, ToDevice(1), object.duration, box);
    return 1;
  }
  const int32_t rowBit = StringByte(object) & kRowBit;
  int16_t p0, p1, p2, p3;
  const int r = HarmonicaRowPositions(false, staff, rowBit, &p0, &p1, &p2, &p3);
  // The upper four bits of the string byte are the level, counted outward from p3; 0 means the box
  // spans the rows instead.
  const int32_t d = StringByte(object) >> 4;
  const float sd = f->spacingDevice;
  box[0] = x - m4;
  box[1] = x + m8;
  if (d > 0) {
    // In variant four p3 is the chosen row itself, so the side depends on the row bit against
    // `inverted` and not on the direction of the rows.
    const bool down = f->harmonica.variant == kVariantFour ? rowBit == f->harmonica.inverted : r == 1;
    // With p3 at 100, a spacing of 12 and m2 of 2, level 1 going down runs from 102 to 114 and
    // level 2 starts at 114. Going up, level 1 runs from 78 to 90.
    box[2] = down ? TruncToInt32(static_cast<float>(d - 1) * sd + static_cast<float>(m2 + p3))
                  : TruncToInt32(static_cast<float>(p3) - (static_cast<float>(d + 1) * sd - static_cast<float>(m2)));
    box[3] = TruncToInt32(static_cast<float>(box[2]) + sd);
  } else if (r == -1) {
    // Without a level the box reaches from p0 to the far side of the outermost row, so its upper
    // and lower ends trade places with the direction.
    box[3] = p0 + m2;
    box[2] = TruncToInt32(static_cast<float>(p3) - sd + static_cast<float>(m2));
  } else {
    box[2] = p0 + m2;
    box[3] = p3 + m2;
  }
  return 1;
}

int32_t HarmonicaPointToPitch(Portee staff, int32_t x, int32_t y, PorteeObjet* object) {
  const FamilyRecord* f = Family(staff);
  if (!f || !object) return -2;
  HarmonicaNotes notes;
  // -2 means there is no family, object or model, and -1 that the point gives no note. The
  // object's pitch is unchanged in both cases.
  if (!GetHarmonicaNotes(f->harmonica.model, staff, &notes)) return -2;
  int row = kSecondRow;
  // The y of the point matters in this notation alone; the others read the second row throughout.
  if (f->harmonica.notation == kRowsNotation) {
    int16_t p0, p1, p2, p3;
    const int r = HarmonicaRowPositions(false, staff, -1, &p0, &p1, &p2, &p3);
    // The first row is the band that ends at p1. It begins at p0 when rows go down and at p2 when
    // they go up, as in 100 to 150 against 200 to 250.
    const int32_t from = r == -1 ? p2 : p0;
    if (from <= y && y < p1) row = kFirstRow;
  }
  // The set keeps no current hole: the hole is that of the note at the
  // point's time.
  const int32_t hole = HoleUnderPoint(staff, x, std::clamp<int>(notes.model.holeCount, 0, kMaxHarmonicaHoles));
  // A 0 in the row marks a hole without a note there, so it is never stored as a pitch.
  if (hole < 0 || notes.rows[row][hole] == 0) return -1;
  object->pitch = static_cast<int8_t>(notes.rows[row][hole]);
  return object->pitch;
}

bool GetHarmonicaDescription(Portee staff, HarmonicaDescription* out) {
  const FamilyRecord* f = Family(staff);
  if (!f || !out) return false;
  HarmonicaModel model{};
  // `out` is not written until the model is found, so a false answer leaves it as it was.
  if (!GetFamilyInfo(f->harmonica.model, staff, &model)) return false;
  *out = HarmonicaDescription{};
  // The clamped count bounds the loop below, whatever the model says. Holes beyond it stay zero
  // from the reset above.
  out->holeCount = int16_t(std::clamp<int>(model.holeCount, 0, kMaxHarmonicaHoles));
  out->chromatic = model.chromatic != 0;
  for (int i = 0; i < out->holeCount; ++i) {
    out->draw[i] = model.firstRow[i];
    out->blow[i] = model.secondRow[i];
    out->drawSlide[i] = model.firstButton[i];
    out->blowSlide[i] = model.secondButton[i];
  }
  return true;
}
