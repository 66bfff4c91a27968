/*
 * Turns a jump mark's bar-line style, placement and stored offsets into widths, x positions and
 * rectangles. GetMarkGeometry combines the two simpler measures with the text width from
 * MeasureMarkText. PlaceVoltas then calls it with a null staff for the marks on one side of a bar
 * and writes vertical text offsets back into the marks, where later geometry calls read them. The
 * score must be non-null everywhere except in PlaceVoltas, which tests it.
 */
#include "engine/layout/mark_geometry.h"

#include <algorithm>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/mark_texts.h"
#include "engine/model/jump_marks.h"
#include "engine/model/staff_header.h"
#include "engine/model/time_model.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// The score keeps its light and heavy line widths (0: none given); the
// gaps are the layout's own.
constexpr int16_t kDefaultHeavyLine = 12;
constexpr int16_t kDefaultLightLine = 4;
constexpr int16_t kDoubleBarGap = 12;
constexpr int16_t kHeavyLightGap = 12;
constexpr int16_t kRepeatDots = 20;
constexpr int32_t kPastLastBarOffset = 16;  // points
constexpr int32_t kNominalMusicSize = 72;
constexpr int32_t kBaselineUnit = 4;        // points

// Rect edges are 16 bits wide: a value out of range is held at the nearest end, so 40000 becomes
// 32767 instead of wrapping to a negative edge.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Answers null for a missing table, a negative bar or a bar past the smaller of the two counts.
// The result points into the table itself.
const MesureRecord* BarOf(Handle table, Partition score, int bar) {
  if (!table || bar < 0) return nullptr;
  const int count = std::min<int>((*score)->barTableCount, MesureTableCount(table));
  return bar < count ? &MesureTable(table)[bar] : nullptr;
}

int32_t Scaled(bool device, Partition score, int32_t points) {
  return device ? ScaleByResolution(points) : ScaleToDpi(score, points);
}

}  // namespace

BarLineWidths GetScoreBarLineWidths(Partition score) {
  const ScoreAppearance& a = (*score)->appearance;
  return BarLineWidths{a.heavyBarlineWidth ? a.heavyBarlineWidth : kDefaultHeavyLine,
                       a.lightBarlineWidth ? a.lightBarlineWidth : kDefaultLightLine, kDoubleBarGap, kHeavyLightGap};
}

int32_t GetMarkBarLineWidth(bool device, Partition score, const RenvoiRecord* mark) {
  const BarLineWidths w = GetScoreBarLineWidths(score);
  int16_t c = 0;
  switch (mark->barLineStyle) {
    case 1:
    case 3: c = static_cast<int16_t>(2 * w.w2 + w.w3); break;
    case 2:
    case 9: c = w.w2; break;
    case 4: c = static_cast<int16_t>(w.w2 + w.w1); break;
    case 5:
    case 7: c = static_cast<int16_t>(w.w4 + w.w2 + w.w1); break;
    case 6:
    case 8: c = static_cast<int16_t>(w.w4 + w.w2 + w.w1 + kRepeatDots); break;
    default: break;
  }
  if (c == 0) return 0;
  // The scaling comes before the division, so that odd quarter points are not rounded away early.
  // With the default widths style 6 adds 12 + 4 + 12 + 20 = 48 quarter points, or 12 points.
  return static_cast<int32_t>(int64_t{Scaled(device, score, c)} * 72 / 288);
}

int32_t GetMarkXOffset(bool device, Partition score, const RenvoiRecord* mark) {
  const int32_t view = (*score)->viewMode & 3;
  // Only device output reads the table of the current view; layout stays on table 0, which is also
  // the fallback when the view's table lacks the bar.
  const MesureRecord* bar = BarOf((*score)->barTables[device ? view : 0], score, mark->bar);
  if (!bar && device) bar = BarOf((*score)->barTables[0], score, mark->bar);
  switch (mark->placement) {
    case 1:
      if (!bar) return 0;
      return device ? bar->leadingWidth - bar->prefixWidth : bar->timeSigWidth;
    case 2:
      return bar ? bar->leadingWidth : Scaled(device, score, kPastLastBarOffset);
    default:
      return 0;
  }
}

void GetMarkGeometry(Partition score, Portee staff, RenvoiRecord* mark, bool shiftEndText, Rect* bar, Rect* text) {
  int32_t kind = 0;
  int32_t s = ScaleByResolution(kNominalMusicSize);
  const FamilyRecord* family = nullptr;
  float sp = 0.0f;
  if (staff) {
    kind = (*staff)->kind;
    s = (*staff)->musicSize;
    family = GetPorteeFamilyHandlers(staff);
    sp = (*staff)->metrics.lineSpacingNominal;
  }
  const bool atEnd = mark->placement == kPlacedAtEnd;
  int64_t x = GetMarkXOffset(false, score, mark);
  const int32_t w = GetMarkBarLineWidth(false, score, mark);
  const bool tablature = kind == kPorteeTablature && family;
  // At the end of a bar the line is drawn back from x, elsewhere forward: with x 100 and w 12 it
  // spans 88 to 100 instead of 100 to 112.
  const int64_t shift = atEnd && w != 0 ? w : 0;
  *bar = Rect{Clamp16(tablature ? 0 : -ScaleToDpi(score, s / 3)), Clamp16(x - shift),
              Clamp16(tablature ? (*staff)->metrics.height.layout : 0), Clamp16(x + w - shift)};
  const int32_t s4 = ScaleToDpi(score, kBaselineUnit);
  // The baseline, negative above the top line: about five line spacings up, or 8 points up on a
  // tablature without notation. Without a staff sp is 0, so e is 0 and the text's bottom is the
  // scaled textOffset1 alone.
  int32_t e;
  if (!tablature || (family->tablatureFlags & kTablatureWithNotation))
    e = static_cast<int16_t>(RoundToInt32(static_cast<float>(s4) - 5.0f * sp)) - s4;
  else
    e = -2 * s4;
  // Measuring can store the opening hook's position in the mark, so the mark cannot be const here.
  const int32_t tw = MeasureMarkText(score, mark, s);
  if (atEnd && shiftEndText) x -= tw;
  x += ScaleToDpi(score, mark->textOffset2);
  const int64_t v = ScaleToDpi(score, mark->textOffset1);
  FontInfo info{};
  const int16_t size = mark->textStyle.size > 0 ? mark->textStyle.size : 12;
  FetchFontInfo(mark->textStyle.font, Clamp16(std::max(ScaleToDpi(score, size), 1)), &info);
  *text = Rect{Clamp16(e + v - info.ascent), Clamp16(x), Clamp16(e + v), Clamp16(x + tw)};
}

void PlaceVoltas(Partition score, int i) {
  if (!score || i < 0 || i >= RenvoiCount(score)) return;
  const int bar = Renvois(score)[i].bar;
  const int where = Renvois(score)[i].placement == kPlacedAtEnd ? 1 : 0;
  Rect barRect{}, textRect{};
  int ending = -1;
  int32_t c = 0;
  // Finds the ending whose text rectangle is not empty. If several qualify the last one sets c;
  // with none c stays 0.
  for (int k = FindRenvoiAtBarPlaced(score, 0, bar, where); k >= 0; k = FindRenvoiAtBarPlaced(score, k + 1, bar, where)) {
    RenvoiRecord& m = Renvois(score)[k];
    if (m.barLineStyle != 0 || (m.kind != kRenvoiEndingStart && m.kind != kRenvoiEndingEnd)) continue;
    GetMarkGeometry(score, nullptr, &m, false, &barRect, &textRect);
    if (EmptyRect(&textRect)) continue;
    ending = k;
    c = textRect.top;
  }
  int32_t h = 0;
  // Marks that draw a bar line take c as their new offset, replacing the old one; the text height
  // of the last of them is kept for the lift below.
  for (int k = FindRenvoiAtBarPlaced(score, 0, bar, where); k >= 0; k = FindRenvoiAtBarPlaced(score, k + 1, bar, where)) {
    RenvoiRecord& m = Renvois(score)[k];
    if (k == ending || m.barLineStyle == 0) continue;
    GetMarkGeometry(score, nullptr, &m, false, &barRect, &textRect);
    h = textRect.bottom - textRect.top;
    m.textOffset1 = Clamp16(c);
  }
  if (h == 0) return;
  // This lift is relative to the stored offset, unlike the assignment above: an offset of -5 with
  // h 14 becomes -19, and a further call lifts the text again.
  for (int k = FindRenvoiAtBarPlaced(score, 0, bar, where); k >= 0; k = FindRenvoiAtBarPlaced(score, k + 1, bar, where)) {
    RenvoiRecord& m = Renvois(score)[k];
    if (m.barLineStyle == 0 && m.kind != kRenvoiNone && m.kind != kRenvoiEndingStart && m.kind != kRenvoiEndingEnd)
      m.textOffset1 = Clamp16(int32_t{m.textOffset1} - h);
  }
}
