#include "engine/layout/staff_geometry.h"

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

}  // namespace

void ComputePorteeMetrics(Partition score, Portee staff) {
  if (!staff) return;
  if (!(*staff)->score) (*staff)->score = score;
  // The kind's own metrics callback measures through the scratch port and
  // sets the music font's scaled size; a kind without one still gets its
  // sizes.
  if ((*staff)->handlers.layoutProc)
    (*staff)->handlers.layoutProc(staff);
  else
    ComputePorteeGlyphMetrics(staff);
}

void CopyPorteeMetrics(Portee from, Portee to) {
  if (!from || !to || from == to) return;
  const PorteeMetrics& a = (*from)->metrics;
  PorteeMetrics& b = (*to)->metrics;
  b.height = a.height;
  b.bottomLine = a.bottomLine;
  b.lineSpacingLayout = a.lineSpacingLayout;
  for (int side = 0; side < 4; ++side) b.frame[side] = a.frame[side];
}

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
    if (p.metrics.frame[kFrameBottom] > y) {
      if (p.groupRole == 0) return i;
      for (int j = i + 1; j < count; ++j)
        if ((*(*score)->portees[j])->groupRole == 2) return j;
      return i;
    }
    passed = i;
  }
  return passed;
}
