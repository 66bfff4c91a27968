// Drawing regions, scrolling pixels with the uncovered area returned as a
// region, and the combined clip as a list of device rectangles.
#include <algorithm>
#include <cstring>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"
#include "toolbox/graphics/regions/region_internal.h"

using namespace qd;

namespace {

// Writes the region as an operand in its 16-bit form. A region too large for that form is not
// recorded, though the callers still draw it.
void RecordRgn(uint16_t opcode, RgnHandle rgn) {
  if (RecordingSuspended() || !gCurrentPort) return;
  if (!PortRecords(gCurrentPort) && !OutlineRecording()) return;
  Handle bytes = NewHandleGuarded(0);
  if (!bytes) return;
  if (RgnToPictureBytes(rgn, bytes)) Record(opcode, *bytes, GetHandleSize(bytes));
  DisposeHandleGuarded(bytes);
}

// Recording is suspended because the callers record the whole region as one opcode; its spans must
// not be added to it. The pen state is restored afterwards.
void FillRgnWithPen(RgnHandle rgn, int16_t kind, const Pattern* pat) {
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kind);
  // Set after PrepareShapePen, so the caller's pattern has the last word.
  if (pat) gCurrentPort->pnPat = *pat;
  DrawRgnFill(rgn);
  ResumeRecording();
  RestoreDrawState(&saved);
}

}  // namespace

// Fills with one span per interval and band by making the pen as tall as the band. The pen height
// is put back before returning.
void DrawRgnFill(RgnHandle rgn) {
  GrafPtr port = gCurrentPort;
  if (!port || !rgn || !*rgn || !PenVisible()) return;
  ValidateCombinedClip(port);
  int16_t penHeight = port->pnSize.v;
  if (IsRectRgn(rgn)) {
    Rect box = GetRgnBBox(rgn);
    if (!EmptyRect(&box)) {
      port->pnSize.v = Clamp16(int32_t(box.bottom) - box.top);
      // DrawHSpan includes its last column, so a box with columns 10..20 is drawn from 10 to 19.
      DrawHSpan(box.left, box.top, Clamp16(int32_t(box.right) - 1));
    }
    port->pnSize.v = penHeight;
    return;
  }
  std::vector<ScanLine> lines = DecodeRgn(rgn);
  std::vector<int16_t> state;
  // The last line only closes the region and has no band below it.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    state = NormalizePoints(XorPoints(state, lines[i].points));
    // With a pen one row high this is the distance to the next line, so lines at rows 10 and 14
    // give a height of 4. A taller pen adds its extra rows at the bottom.
    port->pnSize.v = Clamp16(int32_t(lines[i + 1].row) - lines[i].row + penHeight - 1);
    for (size_t k = 0; k + 1 < state.size(); k += 2)
      DrawHSpan(state[k], lines[i].row, Clamp16(int32_t(state[k + 1]) - 1));
  }
  port->pnSize.v = penHeight;
}

// Draws horizontal pieces where a line toggles points, and one dot per row at each vertical edge
// in between.
void FrameRgn(RgnHandle rgn) {
  GrafPtr port = gCurrentPort;
  if (!port || !rgn || !*rgn) return;
  RecordRgn(0x80, rgn);
  if (!PenVisible()) return;
  ValidateCombinedClip(port);
  Rect box = GetRgnBBox(rgn);
  if (IsRectRgn(rgn)) {
    FrameRectXY(box.top, box.left, box.right, box.bottom);
    return;
  }
  int32_t cx = (int32_t(box.left) + box.right) / 2, cy = (int32_t(box.top) + box.bottom) / 2;
  // Edges to the right of the centre move one column left, so they fall on the last pixel inside:
  // with columns 10..20 the centre is 15, 10 stays and 20 becomes 19. Rows are treated the same
  // way.
  auto column = [cx](int32_t h) { return int16_t(h > cx ? h - 1 : h); };
  auto row = [cy](int32_t v) { return int16_t(v > cy ? v - 1 : v); };
  std::vector<ScanLine> lines = DecodeRgn(rgn);
  std::vector<int16_t> state;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ScanLine& line = lines[i];
    state = NormalizePoints(XorPoints(state, line.points));
    // The toggled points, not the state, show where the inside changes on this row, and only there
    // does a horizontal edge run.
    for (size_t k = 0; k + 1 < line.points.size(); k += 2)
      DrawHSpan(column(line.points[k]), row(line.row), column(line.points[k + 1]));
    if (i + 1 >= lines.size()) break;
    for (int32_t v = line.row; v < lines[i + 1].row; ++v)
      for (int16_t p : state) DrawHSpan(column(p), row(v), column(p));
  }
}

void PaintRgn(RgnHandle rgn) {
  if (!gCurrentPort || !rgn || !*rgn) return;
  RecordRgn(0x81, rgn);
  FillRgnWithPen(rgn, kPenPaint, nullptr);
}

void EraseRgn(RgnHandle rgn) {
  if (!gCurrentPort || !rgn || !*rgn) return;
  RecordRgn(0x82, rgn);
  FillRgnWithPen(rgn, kPenErase, nullptr);
}

void InvertRgn(RgnHandle rgn) {
  if (!gCurrentPort || !rgn || !*rgn) return;
  RecordRgn(0x83, rgn);
  FillRgnWithPen(rgn, kPenInvert, nullptr);
}

// The pattern goes out before the region because playback takes the pattern of a fill from the
// last 0x0A opcode.
void FillRgn(RgnHandle rgn, const Pattern* pat) {
  if (!gCurrentPort || !rgn || !*rgn || !pat) return;
  if (!RecordingSuspended()) Record(0x0A, pat, sizeof(Pattern));
  RecordRgn(0x84, rgn);
  FillRgnWithPen(rgn, kPenFill, pat);
}

// Moves the pixels of r and erases what they uncover. The work is done in bitmap coordinates and
// the uncovered area is converted back to port coordinates for updateRgn.
void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
  GrafPtr port = gCurrentPort;
  if (dh == 0 && dv == 0) {
    if (updateRgn) SetEmptyRgn(updateRgn);
    return;
  }
  if (!port || !r) return;
  int16_t bl = port->portBits.bounds.left, bt = port->portBits.bounds.top;
  Rect area = {Clamp16(int32_t(r->top) - bt), Clamp16(int32_t(r->left) - bl),
               Clamp16(int32_t(r->bottom) - bt), Clamp16(int32_t(r->right) - bl)};
  ValidateCombinedClip(port);
  RgnHandle visible = NewRgn(), moved = NewRgn(), work = NewRgn();
  if (!visible || !moved || !work || !gCombinedClip) {
    // DisposeRgn accepts null, so the regions that were created can be released without further
    // tests.
    DisposeRgn(visible);
    DisposeRgn(moved);
    DisposeRgn(work);
    return;
  }
  // Pixels of the area inside the clip whose destination is inside both the
  // area and the clip.
  RectRgn(visible, &area);
  SectRgn(visible, gCombinedClip, visible);
  CopyRgn(visible, moved);
  OffsetRgn(moved, dh, dv);
  // For visible columns 0..100 and dh = 10, moved covers 10..110 and work becomes 10..100.
  // Shifting it back gives the sources 0..90.
  SectRgn(moved, visible, work);   // destinations that stay visible
  OffsetRgn(work, Clamp16(-int32_t(dh)), Clamp16(-int32_t(dv)));  // their sources
  std::vector<ScanLine> lines = DecodeRgn(work);
  // An empty region decodes to two lines, which are removed here.
  if (IsRectRgn(work) && EmptyRgn(work)) lines.clear();
  // Bands as (first row, end row, intervals).
  struct Band {
    int32_t top, bottom;
    std::vector<int16_t> state;
  };
  std::vector<Band> bands;
  std::vector<int16_t> state;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    state = NormalizePoints(XorPoints(state, lines[i].points));
    if (!state.empty()) bands.push_back({lines[i].row, lines[i + 1].row, state});
  }
  auto moveRow = [&](const Band& band, int32_t y) {
    // Moving right, the rightmost interval goes first, so pixels are read before another interval
    // overwrites them.
    if (dh > 0) {
      for (size_t k = band.state.size(); k >= 2; k -= 2)
        gMovePixelRowProc(band.state[k - 2], band.state[k - 1], int16_t(y), dh, dv);
    } else {
      for (size_t k = 0; k + 1 < band.state.size(); k += 2)
        gMovePixelRowProc(band.state[k], band.state[k + 1], int16_t(y), dh, dv);
    }
  };
  // For the same reason rows go from the bottom up when the pixels move down.
  if (dv > 0) {
    for (size_t b = bands.size(); b-- > 0;)
      for (int32_t y = bands[b].bottom - 1; y >= bands[b].top; --y) moveRow(bands[b], y);
  } else {
    for (const Band& band : bands)
      for (int32_t y = band.top; y < band.bottom; ++y) moveRow(band, y);
  }
  if (!bands.empty()) {
    Rect dirty = GetRgnBBox(visible);
    AddPortDirtyRect(&dirty);
  }
  // The uncovered part: the visible area minus its moved copy.
  DiffRgn(visible, moved, work);
  OffsetRgn(work, bl, bt);
  FillRgnWithPen(work, kPenErase, nullptr);
  // The picture receives the erased area as an opcode of its own, because FillRgnWithPen suspends
  // recording.
  RecordRgn(0x82, work);
  if (updateRgn) CopyRgn(work, updateRgn);
  DisposeRgn(visible);
  DisposeRgn(moved);
  DisposeRgn(work);
}

// Converts the combined clip to device rectangles. out is cleared first, so a failed call leaves
// no rectangles in it.
bool RgnToHRGN(PlatformRegion* out) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  GrafPtr port = gCurrentPort;
  if (!port) return false;
  ValidateCombinedClip(port);
  if (!gCombinedClip) return false;
  // Works on a copy because the inset shift must not alter the combined clip itself.
  RgnHandle copy = NewRgn();
  if (!copy) return false;
  CopyRgn(gCombinedClip, copy);
  if (!port->frameMode) OffsetRgn(copy, port->frameInsets[1], port->frameInsets[0]);
  int32_t s = GetPortPixelScale(port);
  // Edges are multiplied by the pixel scale and held in 16 bits: at scale 2, columns 10..20 become
  // 20..40.
  auto scaled = [s](int32_t v) { return Clamp16(v * s); };
  std::vector<Rect> rects;
  if (IsRectRgn(copy)) {
    Rect box = GetRgnBBox(copy);
    // A rectangular clip gives exactly one entry, even when it is empty.
    rects.push_back({scaled(box.top), scaled(box.left), scaled(box.bottom), scaled(box.right)});
  } else {
    std::vector<ScanLine> lines = DecodeRgn(copy);
    std::vector<int16_t> state;
    // Otherwise each interval of each band becomes a rectangle that reaches down to the next line.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      state = NormalizePoints(XorPoints(state, lines[i].points));
      for (size_t k = 0; k + 1 < state.size(); k += 2)
        rects.push_back({scaled(lines[i].row), scaled(state[k]), scaled(lines[i + 1].row),
                         scaled(state[k + 1])});
    }
  }
  DisposeRgn(copy);
  Rect bounds = {0, 0, 0, 0};
  for (const Rect& r : rects) UnionRect(&bounds, &r, &bounds);
  out->bounds = bounds;
  out->count = int32_t(rects.size());
  if (!rects.empty()) {
    // The array is allocated separately and stays with out after the return. If that fails, count
    // goes back to 0 to match the null pointer.
    out->rects = reinterpret_cast<Rect*>(NewPtrGuarded(Size(rects.size() * sizeof(Rect))));
    if (!out->rects) {
      out->count = 0;
      return false;
    }
    std::memcpy(out->rects, rects.data(), rects.size() * sizeof(Rect));
  }
  return true;
}
