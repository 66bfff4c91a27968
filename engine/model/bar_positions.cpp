/*
 * Turns bar numbers and ticks into horizontal positions, and positions back into bars and ticks,
 * by reading the x and widths stored in a bar table. The public functions choose a Table, base or
 * current view, and pass it to shared helpers; its base flag selects the unit conversion and the
 * rounding. The stored positions are valid only after the bar update, so it has to run before a
 * table is read. LayoutXToViewX and ViewXToLayoutX find the bar on one axis and rescale the offset
 * zone by zone for the other.
 */
#include "engine/model/bar_positions.h"

#include <algorithm>
#include <cmath>

#include "engine/model/score_model.h"

namespace {

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundSingle(float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); }
// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
int32_t TruncSingle(float v) { return static_cast<int32_t>(v); }

// 16 points at the view's zoom, at least 1.
int32_t ViewDefaultLeading() {
  // A zoom of 72 gives 16 and a zoom of 144 gives 32. Both limits of 1 keep the zone from
  // vanishing at a tiny or zero zoom.
  return std::max<int32_t>(1, MulDivRound(kDefaultLeadingPoints, std::max<int32_t>(gDrawingZoom, 1), 72));
}

int32_t BaseDefaultLeading(Partition score) { return std::max<int32_t>(1, ScaleToDpi(score, kDefaultLeadingPoints)); }

// A duration's natural width in the base layout: its 72-dpi width at the
// score's resolution.
int32_t BaseNaturalWidth(Partition score, int32_t ticks) {
  // 10080 ticks are 10 units wide and 5040 ticks are 5. The value is rounded before it is scaled
  // to the score's resolution.
  return ScaleToDpi(score, RoundSingle(static_cast<float>(ticks) * 10.0f / 10080.0f));
}

// Borrows the pointer from a handle's block, so it is built anew for a query and not kept. A count
// of 0 means no usable table, and the helpers test for it.
struct Table {
  MesureRecord* bars = nullptr;
  int count = 0;
  bool base = false;
};

// Does not update the layout itself, so callers do that first. The smaller of the two counts
// protects against a table shorter than the score says.
Table BaseTable(Partition score) {
  Table t;
  if (!score) return t;
  Handle h = (*score)->barTables[0];
  t.bars = MesureTable(h);
  t.count = t.bars ? std::min<int>((*score)->barTableCount, MesureTableCount(h)) : 0;
  t.base = true;
  return t;
}

Table ViewTable(Partition score) {
  Table t;
  if (!score) return t;
  UpdatePartition(score, kUpdateMesures);
  // View mode 0 has no table of its own here; it uses the base table and with it the base
  // rounding.
  if ((*score)->viewMode == 0) return BaseTable(score);
  Handle h = GetViewBarTable(score);
  t.bars = MesureTable(h);
  t.count = t.bars ? std::min<int>((*score)->barTableCount, MesureTableCount(h)) : 0;
  return t;
}

int32_t NaturalWidth(Partition score, const Table& t, int32_t ticks) {
  return t.base ? BaseNaturalWidth(score, ticks) : TicksToWidth(ticks);
}

int32_t DefaultLeading(Partition score, const Table& t) {
  return t.base ? BaseDefaultLeading(score) : ViewDefaultLeading();
}

// The width of one bar past the last one: its natural width and the base
// table's reduced leading width of the last bar.
int32_t ExtrapolatedStep(Partition score, const Table& t) {
  // Needs at least one bar in the table; callers have already returned on an empty one.
  const int last = t.count - 1;
  int32_t w = NaturalWidth(score, t, GetMesureLength(score, last));
  Table base = BaseTable(score);
  // The time signature's width is left out, as the bars that follow do not repeat it: a leading
  // width of 30 with 12 for the signature adds 18.
  int32_t h = last < base.count ? base.bars[last].leadingWidth - base.bars[last].timeSigWidth : BaseDefaultLeading(score);
  return w + h;
}

// A negative bar counts as bar 0. With 10 bars ending at 1000 and a step of 80, bar 10 is at 1000
// and bar 12 at 1160.
int32_t BarX(Partition score, const Table& t, int n) {
  if (t.count == 0) return 0;
  if (n < 0) n = 0;
  if (n < t.count) return t.bars[n].x;
  const MesureRecord& last = t.bars[t.count - 1];
  return last.x + last.totalWidth + (n - t.count) * ExtrapolatedStep(score, t);
}

int32_t BarNotesX(Partition score, const Table& t, int n) {
  if (t.count == 0) return 0;
  if (n < 0) n = 0;
  if (n < t.count) return t.bars[n].x + t.bars[n].leadingWidth;
  return BarX(score, t, n) + DefaultLeading(score, t);
}

int32_t BarWidth(Partition score, const Table& t, int n) {
  if (t.count == 0) return 0;
  if (n < 0) n = 0;
  if (n < t.count) return t.bars[n].totalWidth;
  return NaturalWidth(score, t, GetMesureLength(score, t.count - 1)) + DefaultLeading(score, t);
}

// Outside the table, negative numbers included, the fallback is returned; the other bar helpers
// treat a negative number as bar 0.
int32_t HeaderWidth(Partition score, const Table& t, int n, int32_t fallback) {
  if (n < 0 || n >= t.count) return fallback;
  return t.bars[n].leadingWidth - t.bars[n].timeSigWidth;
}

// The notes part of a tick inside bar b; the base layout rounds, views truncate.
int32_t NotesOffset(Partition score, const Table& t, int32_t ticks, float spacing) {
  // Spacing is per mille: a natural width of 200 at spacing 900 gives 180.
  float v = static_cast<float>(NaturalWidth(score, t, ticks)) * spacing / 1000.0f;
  return t.base ? RoundSingle(v) : TruncSingle(v);
}

int32_t TickX(Partition score, const Table& t, int32_t tick) {
  if (t.count == 0) return 0;
  // A tick before the score is measured from bar 0, with a negative offset from its notes.
  int b = std::max(0, GetMesureAtTime(score, tick));
  if (b < t.count) {
    const MesureRecord& bar = t.bars[b];
    return bar.x + bar.leadingWidth + NotesOffset(score, t, tick - bar.startTick, bar.spacing);
  }
  const MesureRecord& last = t.bars[t.count - 1];
  int32_t length = GetMesureLength(score, t.count - 1);
  // Past the table, the excess ticks get their natural width, plus one default leading zone for
  // each bar line crossed: one when b equals the count, two for the bar after.
  int32_t beyond = NaturalWidth(score, t, tick - (last.startTick + length)) +
                   BaseDefaultLeading(score) * (b - t.count + 1);
  return beyond + last.x + last.leadingWidth + NotesOffset(score, t, length, last.spacing);
}

// x offset a inside a zone of width from, mapped onto a zone of width to.
int32_t MapInZone(int32_t a, int32_t from, int32_t to) { return from <= 0 ? 0 : MulDivRound(a, to, from); }

}  // namespace

int32_t GetMesureX(Partition score, int n) { return BarX(score, ViewTable(score), n); }

int32_t GetMesureNotesX(Partition score, int n) { return BarNotesX(score, ViewTable(score), n); }

int16_t GetMesureWidth(Partition score, int n) { return static_cast<int16_t>(BarWidth(score, ViewTable(score), n)); }

int32_t GetMesureHeaderWidth(Partition score, int n) {
  return HeaderWidth(score, ViewTable(score), n, ViewDefaultLeading());
}

// Gives the whole leading zone, time signature included, and answers 0 outside the table where
// other queries extrapolate.
int16_t GetMesureLeadWidth(Partition score, int n) {
  Handle h = score ? GetViewBarTable(score) : nullptr;
  const MesureRecord* bars = MesureTable(h);
  if (!bars || n < 0 || n >= std::min<int>((*score)->barTableCount, MesureTableCount(h))) return 0;
  return static_cast<int16_t>(bars[n].leadingWidth);
}

int16_t GetMesureTimeSigWidth(Partition score, int n) {
  Table t = ViewTable(score);
  return n >= 0 && n < t.count ? static_cast<int16_t>(t.bars[n].timeSigWidth) : 0;
}

int32_t TimeToViewX(Partition score, int32_t t) { return TickX(score, ViewTable(score), t); }

int32_t GetDurationWidth(Partition score, int32_t ticks, int n) {
  Table t = ViewTable(score);
  // A duration that fills the bar exactly takes the stored notes width, so it agrees with the
  // layout and not with a separate rounding. The last bar has no following start to compare with
  // and goes through the scaling below.
  if (n >= 0 && n < t.count - 1 && ticks == t.bars[n + 1].startTick - t.bars[n].startTick) return t.bars[n].notesWidth;
  int32_t w = TicksToWidth(ticks);
  if (n >= 0 && n < t.count) return TruncSingle(static_cast<float>(w) * t.bars[n].spacing * 0.001f);
  return w;
}

int32_t GetMesureXBase(Partition score, int n) {
  // BaseTable does not lay out the bars, so a pending change has to be worked in before it is
  // read.
  UpdatePartition(score, kUpdateMesures);
  return BarX(score, BaseTable(score), n);
}

int32_t GetMesureNotesXBase(Partition score, int n) {
  UpdatePartition(score, kUpdateMesures);
  return BarNotesX(score, BaseTable(score), n);
}

int32_t GetMesureWidthBase(Partition score, int n) {
  UpdatePartition(score, kUpdateMesures);
  return BarWidth(score, BaseTable(score), n);
}

int32_t GetMesureHeaderWidthBase(Partition score, int n) {
  UpdatePartition(score, kUpdateMesures);
  return HeaderWidth(score, BaseTable(score), n, BaseDefaultLeading(score));
}

int32_t TimeToX(Partition score, int32_t t) {
  UpdatePartition(score, kUpdateMesures);
  return TickX(score, BaseTable(score), t);
}

// The counterpart of BarX: with 10 bars ending at 1000 and a step of 80, x = 1170 lies in bar 12.
// A position left of the first bar gives bar 0.
int GetMesureAtX(Partition score, int32_t x) {
  UpdatePartition(score, kUpdateMesures);
  Table t = BaseTable(score);
  if (t.count == 0) return 0;
  const MesureRecord& last = t.bars[t.count - 1];
  if (x >= last.x + last.totalWidth) {
    int32_t step = ExtrapolatedStep(score, t);
    return t.count + (step > 0 ? (x - last.x - last.totalWidth) / step : 0);
  }
  // The last bar whose x is at or before the position.
  int lo = 0, hi = t.count - 1;
  while (lo < hi) {
    // The middle is rounded up; rounded down, lo = mid would make no progress once lo and hi are
    // neighbours.
    int mid = (lo + hi + 1) / 2;
    if (t.bars[mid].x <= x) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// In the second half of the leading zone the offset from the notes is negative, and the bar's
// start tick is returned.
int32_t XToTime(Partition score, int32_t x) {
  int b = std::max(0, GetMesureAtX(score, x));
  Table t = BaseTable(score);
  int32_t start;
  int32_t offset;
  float factor;
  if (b < t.count) {
    const MesureRecord& bar = t.bars[b];
    offset = x - bar.x;
    if (offset < bar.leadingWidth / 2.0f) return bar.startTick - 2;
    // The limit of notesWidth - 1 keeps a point in the trailing zone at a tick of this bar and not
    // of the next.
    offset = std::min(offset - bar.leadingWidth, bar.notesWidth - 1);
    start = bar.startTick;
    factor = bar.spacing;
  } else {
    start = GetMesureStartTime(score, b);
    offset = x - GetMesureNotesXBase(score, b);
    factor = 1000.0f;
  }
  if (offset < 0 || factor <= 0) return start;
  // Undoes the natural width, 10080 / 10 = 1008 ticks per unit, and then the spacing. At 72 dpi an
  // offset of 9 with spacing 900 gives 9072 and then 10080 ticks. Multiplying before ScaleFromDpi
  // puts the rounding on ticks, not on coarse units.
  int32_t unscaled = ScaleFromDpi(score, RoundSingle(static_cast<float>(offset) * 1008.0f));
  return start + RoundSingle(static_cast<float>(unscaled) * 1000.0f / factor);
}

// Finds the bar on the base axis, then walks its five zones: passed zones add their full view
// width, and the zone holding the point is scaled in proportion.
int32_t LayoutXToViewX(Partition score, int32_t x) {
  if (!score || (*score)->viewMode < 1 || (*score)->viewMode > 3) return x;
  Table view = ViewTable(score);
  Table base = BaseTable(score);
  // The smallest of the three counts keeps index b valid in both tables.
  const int used = std::min({static_cast<int>((*score)->barsInUse), view.count, base.count});
  if (used <= 0) return x;
  int d = GetMesureAtX(score, x);
  int b = std::min(d, used - 1);
  const MesureRecord& B = base.bars[b];
  const MesureRecord& V = view.bars[b];
  int32_t baseStart = B.x, viewStart = V.x;
  if (d > b) {
    // Past the used bars, bars like the last one follow it.
    baseStart += B.totalWidth * (d - b);
    viewStart += V.totalWidth * (d - b);
  }
  const int32_t baseZones[5] = {B.prefixWidth, B.timeSigWidth, B.leadingWidth - B.timeSigWidth - B.prefixWidth,
                                B.notesWidth, B.trailingWidth};
  const int32_t viewZones[5] = {V.prefixWidth, V.timeSigWidth, V.leadingWidth - V.timeSigWidth - V.prefixWidth,
                                V.notesWidth, V.trailingWidth};
  int32_t a = x - baseStart;
  int32_t mapped = 0;
  for (int k = 0; k < 5; ++k) {
    // With base zones 10, 0, 20, 100, 5 and view zones 20, 0, 40, 50, 5, offset 80 passes 60 view
    // units and maps its last 50 to 25, giving 85. The last zone takes whatever is left, so the
    // loop ends with a result.
    if (a < baseZones[k] || k == 4) {
      mapped += MapInZone(a, baseZones[k], viewZones[k]);
      break;
    }
    a -= baseZones[k];
    mapped += viewZones[k];
  }
  return viewStart + mapped;
}

// The way back uses three zones, with the leading zone taken as one piece where LayoutXToViewX
// splits it into three.
int32_t ViewXToLayoutX(Partition score, int32_t x) {
  if (!score || (*score)->viewMode < 1 || (*score)->viewMode > 3) return x;
  Table view = ViewTable(score);
  Table base = BaseTable(score);
  const int used = std::min({static_cast<int>((*score)->barsInUse), view.count, base.count});
  if (used <= 0) return x;
  // Bar widths are taken off x one after another, counted from 0. The walk stops at the last used
  // bar, so a point beyond it is mapped by that bar's trailing zone.
  int c = 0;
  int32_t a = x;
  while (c < used - 1 && a >= view.bars[c].totalWidth) a -= view.bars[c++].totalWidth;
  const MesureRecord& V = view.bars[c];
  const MesureRecord& B = base.bars[c];
  if (a < V.leadingWidth) return B.x + MapInZone(a, V.leadingWidth, B.leadingWidth);
  a -= V.leadingWidth;
  if (a < V.notesWidth) return B.x + B.leadingWidth + MapInZone(a, V.notesWidth, B.notesWidth);
  a -= V.notesWidth;
  return B.x + B.leadingWidth + B.notesWidth + MapInZone(a, V.trailingWidth, B.trailingWidth);
}
