// Lines, rectangles and single pixels of the current port.
#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

// Draws lines, rectangles and single pixels in the current port. The line and rectangle calls
// record first and test the pen's visibility afterwards, so a hidden pen still feeds an open
// picture. Paint and fill end in FillRectWithPen, which borrows the pen and draws the whole
// rectangle as one very tall horizontal span. The pen's state is put back afterwards; lines alone
// leave the pen somewhere else.
void LineTo(int16_t h, int16_t v) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  RecordLine(port->pnLoc, Point{v, h});
  if (PenVisible())
    DrawPenLine(port->pnLoc.h, port->pnLoc.v, h, v);
  else
    port->pnLoc = Point{v, h};
}

void Line(int16_t dh, int16_t dv) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  LineTo(Clamp16(int32_t(port->pnLoc.h) + dh), Clamp16(int32_t(port->pnLoc.v) + dv));
}

void FrameRect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordRect(0x30, r);
  if (!PenVisible()) return;
  Point location = port->pnLoc;
  FrameRectXY(r->top, r->left, r->right, r->bottom);
  port->pnLoc = location;
}

namespace {

// One span of the rectangle's height with a prepared kind of pen.
void FillRectWithPen(const Rect* r, int16_t kind) {
  GrafPtr port = gCurrentPort;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kind);
  if (!EmptyRect(r)) {
    // The pen becomes as tall as the rectangle and stays 1 wide: top 10, bottom 30, left 5, right
    // 9 give a pen height of 20 and a span from 5 to 8.
    port->pnSize.v = Clamp16(int32_t(r->bottom) - r->top);
    DrawHSpan(r->left, r->top, Clamp16(int32_t(r->right) - 1));
  }
  ResumeRecording();
  RestoreDrawState(&saved);
}

}  // namespace

void PaintRect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordRect(0x31, r);
  if (!PenVisible()) return;
  // Modes with bit 2 set cannot be done by copying tiles, so they fall back to the plain pattern.
  if (port->pnPixPat && !(port->pnMode & 2)) {
    FillRectPixPat(r, port->pnPixPat);
    return;
  }
  FillRectWithPen(r, kPenPaint);
}

void EraseRect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordRect(0x32, r);
  if (!PenVisible()) return;
  if (port->bkPixPat) {
    FillRectPixPat(r, port->bkPixPat);
    return;
  }
  EraseRectXY(r->top, r->left, r->right, r->bottom);
}

void InvertRect(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordRect(0x33, r);
  if (!PenVisible()) return;
  InvertRectDirect(r);
}

void FillRect(const Rect* r, const Pattern* pat) {
  GrafPtr port = gCurrentPort;
  if (!port || !r || !pat) return;
  Record(0x0A, pat, sizeof(Pattern));
  RecordRect(0x34, r);
  // Must be set before FillRectWithPen, whose kPenFill pen is copied from fillPat; it stays set
  // afterwards.
  port->fillPat = *pat;
  if (!PenVisible()) return;
  FillRectWithPen(r, kPenFill);
}

void GetPortPixel(int16_t h, int16_t v, RGBColor* color) {
  if (!color) return;
  *color = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  GrafPtr port = gCurrentPort;
  if (!port) return;
  ValidateCombinedClip(port);
  if (!gCombinedClip || !GetPortPixelBase(port)) return;
  // The clip is in bitmap coordinates: with bounds.left 100, h 105 becomes x 5.
  int32_t x = int32_t(h) - port->portBits.bounds.left;
  int32_t y = int32_t(v) - port->portBits.bounds.top;
  Rect box = GetRgnBBox(gCombinedClip);
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
  gReadPixelColorProc(int16_t(x), int16_t(y), color);
}

void SetPortPixel(int16_t h, int16_t v, const RGBColor* color) {
  GrafPtr port = gCurrentPort;
  if (!port || !color) return;
  RGBColor savedColor = port->rgbFgColor;
  Point savedLocation = port->pnLoc;
  Record(0x1A, color, sizeof(RGBColor));
  port->rgbFgColor = *color;
  MoveTo(h, v);
  // A line of no length stamps the pen once, so pen size, pattern and mode apply.
  Line(0, 0);
  Record(0x1A, &savedColor, sizeof(RGBColor));
  port->rgbFgColor = savedColor;
  port->pnLoc = savedLocation;
}
