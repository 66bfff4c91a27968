// Stems are lengthened only when they point towards the middle line from a
// note beyond it, and bent by one unit towards a beamed neighbour; a note's
// horizontal shift is a percentage of the free room beside it.
#include "engine/layout/stems_and_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int16_t kSecondaryStaffRole = 1;
constexpr int32_t kBarLeadPoints = 16;

int Compare(int a, int b) { return a > b ? 1 : a < b ? -1 : 0; }

// The positions of one side: the current view or the base layout.
struct XSide {
  bool base;
  int32_t TimeX(Partition score, int32_t t) const { return base ? TimeToX(score, t) : TimeToViewX(score, t); }
  int32_t MesureX(Partition score, int b) const { return base ? GetMesureXBase(score, b) : GetMesureX(score, b); }
  int32_t NotesX(Partition score, int b) const {
    return base ? GetMesureNotesXBase(score, b) : GetMesureNotesX(score, b);
  }
};

// The shift is percent of half the free room: to the right for a positive percent, to the left for
// a negative one. The side supplies every x, so view and base results never mix units.
int32_t ComputeObjetXOffset(const XSide& side, Partition score, Portee staff, const PorteeObjet* objects, int i,
                            int16_t percent, int32_t t, int16_t b, int32_t d) {
  if (!score || !staff || !objects) return 0;
  // Moves on to the chord's last note, so each note of a chord measures the same room and, with
  // the same percent, shifts equally.
  int count = (*staff)->objectCount;
  while (i + 1 < count && (objects[i].flags & kChordNext)) ++i;
  if (percent == 0) return 0;
  const PorteeMetrics& m = (*staff)->metrics;
  int32_t head = side.base ? m.headWidthBase : m.headWidth;
  bool quarterHead = (*score)->headWidthSwitches[0] && (*score)->headWidthSwitches[1];
  int64_t c = side.TimeX(score, t);
  if (percent > 0) {
    int32_t e = objects[i].duration;
    // A note that lasts past its bar is limited by the next bar's start, others by the x two ticks
    // before their end. The sum is made in 64 bits and capped, so a late tick cannot overflow.
    int64_t f = e > d ? side.MesureX(score, b + 1)
                      : side.TimeX(score, static_cast<int32_t>(std::min<int64_t>(int64_t{t} + e - 2, INT32_MAX)));
    int64_t g = (f - c) / 2;
    // The head needs room as well. From c = 100 to f = 160 with a head of 10, half the room is 30,
    // less 10 is 20, and 50 percent shifts by 10.
    g -= quarterHead ? head / 4 : head;
    // Where the head is wider than the room there is no shift, rather than one to the left.
    if (g < 0) g = 0;
    return static_cast<int32_t>(percent * g / 100);
  }
  // Steps back over the notes of this chord to the last note of the object before it.
  int j = i - 1;
  while (j >= 0 && (objects[j].flags & kChordNext)) --j;
  int64_t e;
  // The previous object's start is reckoned back from this one by its duration. If that falls
  // before the bar, the bar's own left limit is used instead.
  if (j >= 0 && int64_t{t} - objects[j].duration >= GetMesureStartTime(score, b)) {
    e = side.TimeX(score, static_cast<int32_t>(int64_t{t} - objects[j].duration));
  } else {
    // The bar table is read directly below, so it has to be brought up to date first.
    UpdatePartition(score, kUpdateMesures);
    Handle table = side.base ? (*score)->barTables[0] : GetPartitionBarTable(score);
    if (b >= 0 && b < MesureTableCount(table)) {
      const MesureRecord& bar = MesureTable(table)[b];
      // Takes off the part of the leading width that no change occupies: notes at 200, a leading
      // width of 30 and a change width of 12 give 182.
      e = side.NotesX(score, b) - (int64_t{bar.leadingWidth} - bar.changeWidth);
    } else {
      int32_t lead = side.base ? ToLayout(score, kBarLeadPoints) : ScaleByResolution(kBarLeadPoints);
      e = side.NotesX(score, b) - lead;
    }
  }
  // With c = 100 and e = 60 half the room is 20, and -50 percent shifts by -10.
  int64_t g = (c - e) / 2;
  if (quarterHead) g -= head / 4;
  return static_cast<int32_t>(std::clamp<int64_t>(percent * g / 100, INT32_MIN, INT32_MAX));
}

}  // namespace

// An explicit length wins, then the score's default; only a stem that points towards the middle
// line from beyond it is measured, and the result is never shorter than that default.
int16_t ComputeStemEnd(Portee staff, const PorteeObjet* object, int i, bool defaultOnly) {
  if (!object) return kDefaultStemLength;
  int8_t explicitLength = ObjetStemLength(const_cast<PorteeObjet&>(*object));
  if (explicitLength != 0) return explicitLength;
  Partition score = staff ? (*staff)->score : nullptr;
  int16_t fallback = To16((score ? (*score)->stemLengthSetting : 0) + kDefaultStemLength);
  if (defaultOnly || !staff || i < 0 || i >= (*staff)->objectCount) return fallback;
  int32_t t = object->startCache >= 0 ? object->startCache : GetObjetTime(staff, i);
  // The position handler takes a writable object, so it gets a copy and the caller's stays as it
  // was.
  PorteeObjet copy = *object;
  uint8_t shown;
  int16_t y = To16((*staff)->handlers.objetY2Proc(staff, t, i, &copy, &shown));
  const PorteeMetrics& m = (*staff)->metrics;
  float below = static_cast<float>(y) - static_cast<float>(m.topLayout) - static_cast<float>(m.bottomLine.layout);
  // Half spacings below the bottom line, rounded to the nearest, so the middle line is -4. That
  // makes v positive for a note above the middle line and negative for one below.
  int16_t u = To16(TruncToInt32(std::floor(below / (m.lineSpacingLayout * 0.5f) + 0.5f)));
  int16_t v = To16(-4 - u);
  bool down = object->flags & kStemDown;
  // Keeps the default on the middle line, above it with the stem up, and below it with the stem
  // down.
  if (v == 0 || (v > 0 && !down) || (v < 0 && down)) return fallback;
  uint8_t size = ObjetSize(copy);
  // At size 50, v = -4 gives 24.8, cut to 24, which exceeds a default of 21; v = -2 gives 12 and
  // falls back to it. Size 0 is caught before the division.
  int32_t length = size == 0 ? 0 : TruncToInt32(std::abs(v) * 6.2 * 50 / size);
  const PorteeObjet* objects = Objets(staff);
  int w = 0;
  if ((object->flags & kTiedOnward) && i + 1 < (*staff)->objectCount) w = Compare(objects[i + 1].pitch, object->pitch);
  int j = i - 1;
  while (j >= 0 && (objects[j].flags & kChordNext)) --j;
  if (j >= 0 && (objects[j].flags & kTiedOnward) && objects[j].pitch != object->pitch)
    w += object->pitch < objects[j].pitch ? 1 : -1;
  // A higher neighbour on either side counts 1 in w and a lower one -1. A stem up of 24 between
  // two higher neighbours becomes 22, and a stem down of 24 becomes 26.
  int32_t result = down ? length + w : length - w;
  return result > fallback ? To16(result) : fallback;
}

// Times and bars come from the staff's own score; the score passed in only selects the base layout
// and supplies its positions. Grid staves and staves without a score have no shift.
int32_t GetObjetXOffset(Partition score, Portee staff, int i) {
  if (!staff || (*staff)->kind == kPorteeGrid || i < 0 || i >= (*staff)->objectCount) return 0;
  Partition own = (*staff)->score;
  if (!own) return 0;
  int32_t t = GetObjetTime(staff, i);
  int b = GetMesureAtTime(own, t);
  int32_t d = GetMesureStartTime(own, b + 1) - t;
  int16_t percent = ObjetXOffset(Objets(staff)[i]);
  // Capped one below the 16-bit limit so that bar + 1 still fits.
  auto bar = static_cast<int16_t>(std::min(b, INT16_MAX - 1));
  if (score) return ComputeObjetXOffsetBase(score, staff, Objets(staff), i, percent, t, bar, d);
  return ComputeObjetXOffsetView(own, staff, Objets(staff), i, percent, t, bar, d);
}

int32_t ComputeObjetXOffsetView(Partition score, Portee staff, const PorteeObjet* objects, int i, int16_t percent,
                                int32_t tick, int16_t bar, int32_t toBarEnd) {
  return ComputeObjetXOffset(XSide{false}, score, staff, objects, i, percent, tick, bar, toBarEnd);
}

int32_t ComputeObjetXOffsetBase(Partition score, Portee staff, const PorteeObjet* objects, int i, int16_t percent,
                                int32_t tick, int16_t bar, int32_t toBarEnd) {
  return ComputeObjetXOffset(XSide{true}, score, staff, objects, i, percent, tick, bar, toBarEnd);
}

// A staff in the secondary role draws in mid grey whatever colour is asked for. Without a current
// port there is nothing to set.
void SetPorteeForeColor(Portee staff, RGBColor color) {
  if (staff && (*staff)->groupRole == kSecondaryStaffRole) color = RGBColor{0x8000, 0x8000, 0x8000};
  if (!GetPort()) return;
  RGBForeColor(&color);
}
