// Rounded rectangles and ovals: frames stepped pixel by pixel with integer
// midpoint rules, fills either stepped directly (ovals) or through a region
// built from the frame (rounded rectangles, inverted ovals).
#include <cstdint>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

namespace {

// Draws rounded rectangles and ovals in the current port. The filling calls hand the shape to the
// picture recorder first and then, if the pen is visible, draw it with recording suspended and the
// draw state saved, so that the drawing underneath is not recorded a second time. Rounded
// rectangles and inverted ovals are filled by running their own frame call into a temporary
// region, so a change to a frame's pixels changes those fills too. The other ovals are stepped row
// by row without a region.
void Span(int64_t h1, int64_t v, int64_t h2) {
  DrawHSpan(Clamp16(int32_t(h1)), Clamp16(int32_t(v)), Clamp16(int32_t(h2)));
}

void VSpan(int64_t h, int64_t va, int64_t vb) {
  DrawVSpan(Clamp16(int32_t(h)), Clamp16(int32_t(va)), Clamp16(int32_t(vb)));
}

// Draws a quarter circle from the top row down to the centre row, mirrored by sigma (-1 left, +1
// right). While x < y, columns are collected from last and drawn as one span when the row changes;
// after that a row gets a single pixel. With r = 4 and no region being built, rows vc - 4 to vc
// get offsets 0-1, 2, 3, 4 and 4.
void TopCorner(int32_t hc, int32_t vc, int32_t sigma, int32_t r) {
  if (r < 0) return;
  int32_t x = 0, y = r, d = r / 4, last = 0, row = vc - r;
  while (y >= 0) {
    if (x < y) {
      d += 2 * x + 1;
      x += 1;
      if (d >= y) {
        d += 1 - 2 * y;
        Span(hc + sigma * last, row, hc + sigma * (x - 1));
        y -= 1;
        last = x;
        row += 1;
      }
    } else {
      // Columns stepped past on this row before the corner turned steep are
      // drawn too when the frame outlines a region: left out, they leave a
      // gap that the region's scan lines turn into a stripe through the fill.
      if (gBuildingRegion && last < x) Span(hc + sigma * last, row, hc + sigma * (x - 1));
      last = x;
      d += 1 - 2 * y;
      Span(hc + sigma * x, row, hc + sigma * x);
      y -= 1;
      row += 1;
      if (d < -x) {
        d += 2 * x + 1;
        x += 1;
      }
    }
  }
}

// Continues from the centre row down with the roles swapped: here x counts rows and y is the
// distance from hc. With r = 4, rows vc to vc + 4 get offsets 4, 4, 3, 2 and 0-1.
void BottomCorner(int32_t hc, int32_t vc, int32_t sigma, int32_t r) {
  int32_t x = 0, y = r, d = r / 4, last = 0;
  while (y > 0) {
    if (y >= x) {
      d += 2 * x + 1;
      Span(hc + sigma * y, vc + x, hc + sigma * y);
      x += 1;
      if (d >= y) {
        d += 1 - 2 * y;
        y -= 1;
        last = y;
      }
    } else {
      d += 1 - 2 * y;
      y -= 1;
      if (d < -x) {
        d += 2 * x + 1;
        Span(hc + sigma * (y + 1), vc + x, hc + sigma * last);
        last = y;
        x += 1;
      }
    }
  }
  // The loop ends with the lowest row still pending; this draws it from last to the centre column.
  if (last != y) Span(hc + sigma * y, vc + x, hc + sigma * last);
}

void RecordOvalSize(int16_t ovalWidth, int16_t ovalHeight) {
  Point size = {ovalHeight, ovalWidth};
  Record(0x0B, &size, sizeof size);
}

// Fills the region enclosed by the shape's frame with the prepared pen.
template <typename Outline>
void FillViaRgn(Outline outline) {
  if (!CanBuildRegion()) return;
  RgnHandle rgn = NewRgn();
  if (!rgn) return;
  OpenRgnPicture();
  // The caller has suspended recording, but the outline must be captured to become a region, so
  // the suspension is lifted just for the outline.
  int32_t suspended = LiftRecordingSuspension();
  outline();
  RestoreRecordingSuspension(suspended);
  PictureToRgn(rgn);
  DrawRgnFill(rgn);
  DisposeRgn(rgn);
}

void FillRoundRectViaRgn(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  FillViaRgn([&] { FrameRoundRect(r, ovalWidth, ovalHeight); });
}

void RoundRectWithPen(uint16_t opcode, const Rect* r, int16_t ovalWidth, int16_t ovalHeight,
                      int16_t kind, const Pattern* pat) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  // Recording comes before the visibility test, so the shape reaches the recorder even when the
  // pen is hidden. The oval size goes ahead of the rectangle record, which does not carry it.
  RecordOvalSize(ovalWidth, ovalHeight);
  if (pat) {
    Record(0x0A, pat, sizeof(Pattern));
    // Set before the state is saved, so RestoreDrawState does not bring back the earlier fill
    // pattern.
    port->fillPat = *pat;
  }
  RecordRect(opcode, r);
  if (!PenVisible()) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kind);
  FillRoundRectViaRgn(r, ovalWidth, ovalHeight);
  ResumeRecording();
  RestoreDrawState(&saved);
}

void OvalWithPen(uint16_t opcode, const Rect* r, int16_t kind, const Pattern* pat) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  if (pat) {
    Record(0x0A, pat, sizeof(Pattern));
    port->fillPat = *pat;
  }
  RecordRect(opcode, r);
  if (!PenVisible()) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kind);
  // A one-pixel rectangle has half axes of 1 / 2 = 0, for which DrawOvalFill draws nothing, so
  // painting sets the pixel directly.
  if (kind == kPenPaint && int32_t(r->right) - r->left <= 1 && int32_t(r->bottom) - r->top <= 1)
    DrawHSpan(r->left, r->top, r->left);
  else
    DrawOvalFill(r);
  ResumeRecording();
  RestoreDrawState(&saved);
}

}  // namespace

void DrawRoundRectFrame(const Rect* rect, int16_t ovalWidth, int16_t ovalHeight) {
  GrafPtr port = gCurrentPort;
  if (!port || !rect) return;
  int32_t pw = port->pnSize.h, ph = port->pnSize.v;
  // A quarter of the summed diameters is their mean radius, used in both directions: 16 and 24
  // give r = 10, so corners are circular even for unequal sizes.
  int32_t r = (int32_t(ovalWidth) + ovalHeight) / 4;
  int32_t left = rect->left, top = rect->top;
  int32_t R = rect->right - pw, B = rect->bottom - ph;
  // The edges start one pixel beyond the corner centres because the corners cover offsets 0 to r.
  // In a 40 by 30 rectangle at 0, 0 with r = 8 and a 1 by 1 pen, R is 39 and the top edge runs
  // from 9 to 30.
  VSpan(left, top + r + 1, B - r - 1);
  VSpan(R, top + r + 1, B - r - 1);
  Span(left + r + 1, top, R - r - 1);
  Span(left + r + 1, B, R - r - 1);
  TopCorner(left + r, top + r, -1, r);
  TopCorner(R - r, top + r, +1, r);
  BottomCorner(left + r, B - r, -1, r);
  BottomCorner(R - r, B - r, +1, r);
}

void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordOvalSize(ovalWidth, ovalHeight);
  RecordRect(0x40, r);
  if (!PenVisible()) return;
  Point location = port->pnLoc;
  DrawRoundRectFrame(r, ovalWidth, ovalHeight);
  port->pnLoc = location;
}

void PaintRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  RoundRectWithPen(0x41, r, ovalWidth, ovalHeight, kPenPaint, nullptr);
}

void EraseRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  RoundRectWithPen(0x42, r, ovalWidth, ovalHeight, kPenErase, nullptr);
}

void InvertRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  RoundRectWithPen(0x43, r, ovalWidth, ovalHeight, kPenInvert, nullptr);
}

void FillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pat) {
  // A null pattern must stop here: RoundRectWithPen would take it as no pattern to record and
  // still fill.
  if (!pat) return;
  RoundRectWithPen(0x44, r, ovalWidth, ovalHeight, kPenFill, pat);
}

void DrawOvalFill(const Rect* r) {
  if (!gCurrentPort || !r) return;
  int64_t left = r->left, top = r->top, right = r->right, bottom = r->bottom;
  int64_t cx = (right + left) / 2, cy = (bottom + top) / 2;
  int64_t a = (right - left) / 2, b = (bottom - top) / 2;
  if (a <= 0 || b <= 0) return;
  if (cx - a > left) a += 1;
  if (cy - b > top) b += 1;
  // oddH is 1 when cx + a reaches the right edge, which itself lies outside the oval, and pulls
  // the right half in by one; oddV does the same for the lower half. From left = 0, width 10 gives
  // a widest span of 0 to 9, and width 11 gives oddH = 0 and 0 to 10.
  int64_t oddH = cx + a >= right ? 1 : 0, oddV = cy + b >= bottom ? 1 : 0;
  int64_t a2 = a * a, b2 = b * b, x = 0, y = b;
  // Midpoint stepping: s stays 2 * b2 * x, t stays 2 * a2 * y, and the sign of d picks the next
  // step. The products outgrow 32 bits for large ovals.
  int64_t d = a2 / 4 - a2 * b + b2, t = 2 * a2 * b, s = 0;
  // In the flat part x moves on every pass and a row is drawn just before y drops, at its full
  // width. A 10 by 10 oval at 0, 0 gets 3 to 6 on row 0 and 2 to 7 on row 1.
  while (s < t) {
    if (d > 0) {
      Span(cx - x, cy - y, cx - oddH + x);
      Span(cx - x, cy + y - oddV, cx - oddH + x);
      y -= 1;
      t -= 2 * a2;
      d -= t;
    }
    x += 1;
    s += 2 * b2;
    d += b2 + s;
  }
  // From here y moves on every pass, so d is converted to the test that chooses between columns
  // instead of rows.
  d += ((3 * (a2 - b2)) / 2 - t - s) / 2;
  while (y > 0) {
    Span(cx - x, cy - y, cx - oddH + x);
    Span(cx - x, cy - oddV + y, cx - oddH + x);
    if (d < 0) {
      x += 1;
      s += 2 * b2;
      d += s;
    }
    t -= 2 * a2;
    d += a2 - t;
    y -= 1;
  }
  // For an even height this row was already drawn as the lower row of y = 1, so a pen that inverts
  // must not come through here.
  Span(cx - x, cy, cx - oddH + x);
}

void DrawOvalFrame(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  int64_t left = r->left, top = r->top;
  int64_t R = int64_t(r->right) - port->pnSize.h, B = int64_t(r->bottom) - port->pnSize.v;
  int64_t cx = (left + R) / 2, cy = (top + B) / 2, a = (R - left) / 2, b = (B - top) / 2;
  if (a <= 0 || b <= 0) return;
  if (cx - a > left) a += 1;
  if (cy - b > top) b += 1;
  int64_t oddH = cx + a >= R ? 1 : 0, oddV = cy + b >= B ? 1 : 0;
  int64_t a2 = a * a, b2 = b * b, x = 0, y = b, xc = 0;
  int64_t d = a2 / 4 - a2 * b + b2, t = 2 * a2 * b, s = 0;
  int64_t rt = cy - b, rb = cy + b - oddV, hl = cx;
  while (s < t) {
    if (d > 0) {
      // xc is the first offset not yet drawn, 0 while still on the outermost rows. Those are
      // closed caps in one span; later rows get a left and a right piece.
      if (xc != 0) {
        Span(hl, rt, cx - xc);
        Span(cx - oddH + xc, rt, cx - oddH + x);
        Span(hl, rb, cx - xc);
        Span(cx - oddH + xc, rb, cx - oddH + x);
      } else {
        Span(hl, rt, cx - oddH + x);
        Span(hl, rb, cx - oddH + x);
      }
      rt += 1;
      rb -= 1;
      xc = x + 1;
      y -= 1;
      t -= 2 * a2;
      d -= t;
    }
    hl -= 1;
    x += 1;
    s += 2 * b2;
    d += b2 + s;
  }
  // No row was finished in the flat part, so the caps are still missing. With a = b = 1 this sets
  // one pixel at cy - 1 and one at cy + 1.
  if (xc == 0) {
    Span(cx - x + 1, cy - y, cx + x - 1);
    Span(cx - x + 1, cy + y, cx + x - 1);
  }
  d += ((3 * (a2 - b2)) / 2 - t - s) / 2;
  // yl is the row offset where the current vertical run began; the run is drawn when x is about to
  // move.
  int64_t yl = y;
  if (y < 0) return;
  auto sides = [&]() {
    Span(hl, cy - yl, hl);
    Span(cx - oddH + x, cy - yl, cx - oddH + x);
    Span(hl, cy + yl - oddV, hl);
    Span(cx - oddH + x, cy + yl - oddV, cx - oddH + x);
    if (yl != y) {
      VSpan(hl, cy - yl + 1, cy - y);
      VSpan(cx - oddH + x, cy - yl + 1, cy - y);
      VSpan(hl, cy + yl - oddV - 1, cy - oddV + y);
      VSpan(cx - oddH + x, cy + yl - oddV - 1, cy - oddV + y);
    }
  };
  while (y >= 0) {
    if (d < 0) {
      sides();
      yl = y - 1;
      x += 1;
      hl -= 1;
      s += 2 * b2;
      d += s;
    }
    t -= 2 * a2;
    d += a2 - t;
    y -= 1;
  }
  // y is now -1; if x did not move on the last pass, the final run is still pending.
  if (yl != y) sides();
}

void FrameOval(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r) return;
  RecordRect(0x50, r);
  if (!PenVisible()) return;
  DrawOvalFrame(r);
}

void PaintOval(const Rect* r) { OvalWithPen(0x51, r, kPenPaint, nullptr); }

void EraseOval(const Rect* r) { OvalWithPen(0x52, r, kPenErase, nullptr); }

void FillOval(const Rect* r, const Pattern* pat) {
  if (!pat) return;
  OvalWithPen(0x54, r, kPenFill, pat);
}

void InvertOval(const Rect* r) {
  GrafPtr port = gCurrentPort;
  if (!port || !r || !CanBuildRegion()) return;
  RgnHandle rgn = NewRgn();
  if (!rgn) return;
  OpenRgnPicture();
  int32_t suspended = LiftRecordingSuspension();
  FrameOval(r);
  // Put back before RecordingSuspended() is asked below, which has to see the caller's state.
  RestoreRecordingSuspension(suspended);
  PictureToRgn(rgn);
  if (!RecordingSuspended() && (PortRecords(port) || OutlineRecording())) {
    Handle bytes = NewHandleGuarded(0);
    if (bytes && RgnToPictureBytes(rgn, bytes)) Record(0x83, *bytes, GetHandleSize(bytes));
    if (bytes) DisposeHandleGuarded(bytes);
  }
  if (PenVisible()) {
    DrawState saved;
    SaveDrawState(&saved);
    SuspendRecording();
    PrepareShapePen(kPenInvert);
    DrawRgnFill(rgn);
    ResumeRecording();
    RestoreDrawState(&saved);
  }
  DisposeRgn(rgn);
}
