/*
 * Stacks a score's staves from y 0 downwards and converts points and rectangles of that stack to
 * window coordinates. LayoutPorteesVertically writes each staff's band into metrics.frame, and
 * GetPorteeAtY and the staff conversions read it, so the layout must run first and again after a
 * change of heights, visibility or grouping. The window conversions add in 64 bits, clamp to
 * 16-bit values and answer -1 coordinates when the view mode is not 0.
 */
#include "engine/layout/staff_geometry.h"

#include <algorithm>

#include "engine/layout/staff_heights.h"

namespace {

void SetFrame(Portee staff, int32_t top, int32_t bottom) {
  int32_t* frame = (*staff)->metrics.frame;
  frame[kFrameLeft] = 0;
  frame[kFrameRight] = kPorteeFrameRight;
  frame[kFrameTop] = top;
  frame[kFrameBottom] = bottom;
}

int16_t BandHeight(Portee staff) { return (*staff)->metrics.height.layout; }

// Kept below 32767 so that StaffRectToWindow can still add 1 to a clamped value within 16 bits.
constexpr int32_t kWindowLimit = 32000;

int16_t ClampToWindow(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -kWindowLimit, kWindowLimit));
}

int32_t LinearViewMargin() { return gLargeViewMargins ? 24 : 12; }

}  // namespace

void ComputePorteeMetrics(Partition score, Portee staff) {
  if (!staff) return;
  // ComputePorteeGlyphMetrics reads the resolution through this pointer and would fall back to 72
  // without it.
  if (!(*staff)->score) (*staff)->score = score;
  // The kind's own metrics callback measures through the scratch port and
  // sets the music font's scaled size; a kind without one still gets its
  // sizes.
  if ((*staff)->handlers.layoutProc)
    (*staff)->handlers.layoutProc(staff);
  else
    ComputePorteeGlyphMetrics(staff);
}

// Copies only height, bottom line, line spacing and band; text lines and glyph sizes remain the
// staff's own. The source's band must already be set.
void CopyPorteeMetrics(Portee from, Portee to) {
  if (!from || !to || from == to) return;
  const PorteeMetrics& a = (*from)->metrics;
  PorteeMetrics& b = (*to)->metrics;
  b.height = a.height;
  b.bottomLine = a.bottomLine;
  b.lineSpacingLayout = a.lineSpacingLayout;
  for (int side = 0; side < 4; ++side) b.frame[side] = a.frame[side];
}

// y moves on only after a single staff or a closed group. A staff of height 100, a group whose
// first staff is 120 high and another staff get the bands 0 to 100, 100 to 220 for the whole
// group, and then 220 onwards.
void LayoutPorteesVertically(Partition score) {
  if (!score) return;
  int32_t y = 0;
  Portee groupFirst = nullptr;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    ComputePorteeMetrics(score, staff);
    if (!(*staff)->shown) {
      SetFrame(staff, y, y);
      (*staff)->metrics.height.layout = 0;
    } else if (!groupFirst) {
      SetFrame(staff, y, y + BandHeight(staff));
      if ((*staff)->groupRole != 0)
        groupFirst = staff;
      else
        y += BandHeight(staff);
    } else {
      CopyPorteeMetrics(groupFirst, staff);
      if (!(*staff)->joinWithNext) {
        y += BandHeight(groupFirst);
        groupFirst = nullptr;
      }
    }
  }
}

int GetPorteeAtY(Partition score, int32_t y) {
  if (!score || y < 0) return -1;
  int count = (*score)->porteeCount;
  int passed = -1;
  for (int i = 0; i < count; ++i) {
    // Staves joined to the one before share its band: the run counts once.
    if (i > 0 && (*(*score)->portees[i - 1])->joinWithNext) continue;
    const PorteeRecord& p = **(*score)->portees[i];
    if (!p.shown) continue;
    // A band ends before its bottom value: with bands 0 to 100 and 100 to 180, y 100 belongs to
    // the second.
    if (p.metrics.frame[kFrameBottom] > y) {
      if (p.groupRole == 0) return i;
      // Takes the next staff with role 2, or the group's first when none follows.
      for (int j = i + 1; j < count; ++j)
        if ((*(*score)->portees[j])->groupRole == 2) return j;
      return i;
    }
    passed = i;
  }
  return passed;
}

uint8_t gLargeViewMargins = 0;

int32_t GetBaseViewTop(MusicDocument* document, int32_t y) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || (*score)->viewMode == 1) return y;
  return y + (*score)->largestStaffHeight + document->windowOffset[1] + LinearViewMargin();
}

bool StaffPointToWindow(MusicDocument* document, Portee staff, int32_t barX, int32_t x, int32_t y, Point* out) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || !staff || (*score)->viewMode != 0) {
    *out = Point{-1, -1};
    return false;
  }
  const PorteeMetrics& m = (*staff)->metrics;
  // 64-bit sums: the band's right edge and far bars overflow 32 bits.
  out->h = ClampToWindow(int64_t{(*score)->largestStaffHeight} + m.leftLayout + x - int64_t{barX});
  // Measured from the top of the staff's band: y 30 with topLayout 120 and band top 100 gives 50.
  out->v = ClampToWindow(int64_t{y} + m.topLayout - m.frame[kFrameTop]);
  return true;
}

bool PointToWindow(MusicDocument* document, int32_t x, int32_t y, Point* out) {
  Partition score = document ? document->currentScore : nullptr;
  // A missing score, another view mode and a height without a staff all end as -1 here.
  const int i = score && (*score)->viewMode == 0 ? GetPorteeAtY(score, y) : -1;
  if (i < 0) {
    *out = Point{-1, -1};
    return false;
  }
  return StaffPointToWindow(document, (*score)->portees[i], 0, x, y, out);
}

bool StaffRectToWindow(MusicDocument* document, Portee staff, int32_t barX, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, Rect* out) {
  Point a{}, b{};
  // Converts the last point inside the rectangle and adds 1 afterwards, so a right side of 101
  // goes through as 100 and comes back one past it.
  bool ok = StaffPointToWindow(document, staff, barX, left, top, &a) &&
            StaffPointToWindow(document, staff, barX, right - 1, bottom - 1, &b);
  if (!ok) {
    *out = Rect{-1, -1, -1, -1};
    return false;
  }
  *out = Rect{a.v, a.h, static_cast<int16_t>(b.v + 1), static_cast<int16_t>(b.h + 1)};
  return true;
}

bool RectToWindow(MusicDocument* document, int32_t left, int32_t top, int32_t right, int32_t bottom, Rect* out) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || (*score)->viewMode != 0) {
    *out = Rect{-1, -1, -1, -1};
    return false;
  }
  // The linear view shows no page, so no page offset comes off the left.
  const int64_t windowTop =
      int64_t{top} + (*score)->largestStaffHeight + LinearViewMargin() + document->windowOffset[1];
  // The document is not null here, as the score was reached through it. Far sides are worked out
  // from the unclamped near ones, so a rectangle partly beyond the limit loses only the part
  // outside.
  const int64_t windowLeft = int64_t{document->windowOffset[0]} + left;
  *out = Rect{ClampToWindow(windowTop), ClampToWindow(windowLeft),
              ClampToWindow(windowTop + (int64_t{bottom} - top)), ClampToWindow(windowLeft + (int64_t{right} - left))};
  return true;
}
