// Arcs (outlines of line segments, fills through a region of the wedge) and
// polygons (built from the lines drawn while one is open).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

namespace {

struct ArcOutline {
  Point centre, start, end;
};

void ArcSegment(const Rect* r, int32_t d, Point p0, Point p1, int32_t start) {
  int32_t delta = std::abs(int32_t(p1.h) - p0.h) + std::abs(int32_t(p1.v) - p0.v);
  if (std::abs(d) > 1 && (std::abs(d) > 89 || delta > 7)) {
    int32_t half = d / 2;
    Point m = ArcPoint(r, start + half);
    if (!EqualPt(m, p0) && !EqualPt(m, p1)) {
      ArcSegment(r, half, p0, m, start);
      ArcSegment(r, d - half, m, p1, start + half);
      return;
    }
  }
  LineTo(p1.h, p1.v);
}

ArcOutline DrawArcOutline(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  GrafPtr port = gCurrentPort;
  Rect reduced = {r->top, r->left, Clamp16(int32_t(r->bottom) - port->pnSize.v),
                  Clamp16(int32_t(r->right) - port->pnSize.h)};
  ArcOutline outline;
  outline.centre = Point{int16_t((int32_t(reduced.top) + reduced.bottom) / 2),
                         int16_t((int32_t(reduced.left) + reduced.right) / 2)};
  outline.start = ArcPoint(&reduced, startAngle);
  outline.end = ArcPoint(&reduced, int32_t(startAngle) + arcAngle);
  MoveTo(outline.start.h, outline.start.v);
  ArcSegment(&reduced, arcAngle, outline.start, outline.end, startAngle);
  return outline;
}

void FillArcViaRgn(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  GrafPtr port = gCurrentPort;
  if (!CanBuildRegion()) return;
  RgnHandle rgn = NewRgn();
  if (!rgn) return;
  Point penSize = port->pnSize;
  OpenRgnPicture();
  int32_t suspended = LiftRecordingSuspension();
  PenSize(0, 0);
  ArcOutline outline = DrawArcOutline(r, startAngle, arcAngle);
  MoveTo(outline.end.h, outline.end.v);
  LineTo(outline.centre.h, outline.centre.v);
  LineTo(outline.start.h, outline.start.v);
  RestoreRecordingSuspension(suspended);
  PictureToRgn(rgn);
  port->pnSize = penSize;
  DrawRgnFill(rgn);
  DisposeRgn(rgn);
}

void RecordArc(uint16_t opcode, const Rect* r, int16_t startAngle, int16_t arcAngle) {
  uint8_t data[12];
  std::memcpy(data, r, 8);
  std::memcpy(data + 8, &startAngle, 2);
  std::memcpy(data + 10, &arcAngle, 2);
  Record(opcode, data, sizeof data);
}

void ArcWithPen(uint16_t opcode, const Rect* r, int16_t startAngle, int16_t arcAngle, int16_t kind) {
  if (!gCurrentPort || !r) return;
  RecordArc(opcode, r, startAngle, arcAngle);
  if (!PenVisible()) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  PrepareShapePen(kind);
  FillArcViaRgn(r, startAngle, arcAngle);
  ResumeRecording();
  RestoreDrawState(&saved);
}

// ---- Polygons ----

GrafPtr gPolyPort = nullptr;
PicHandle gPolySavedPicture = nullptr;

// Point count of well-formed polygon data; 0 for anything else.
int32_t PolyPoints(PolyHandle poly) {
  if (!poly || !*poly) return 0;
  Size handleSize = GetHandleSize(poly);
  if (handleSize < 10) return 0;
  int16_t size;
  std::memcpy(&size, *poly, 2);
  if (size < 10 || size > handleSize || (size - 10) % 4 != 0) return 0;
  return (size - 10) / 4;
}

Point PolyPoint(PolyHandle poly, int32_t i) {
  Point p;
  std::memcpy(&p, *poly + 10 + 4 * i, 4);
  return p;
}

void RecordPoly(uint16_t opcode, PolyHandle poly) {
  int32_t points = PolyPoints(poly);
  if (!poly || !*poly) return;
  Record(opcode, *poly, 10 + 4 * points);
}

void FillPolygon(PolyHandle poly) {
  GrafPtr port = gCurrentPort;
  int32_t n = PolyPoints(poly);
  DrawState saved;
  SaveDrawState(&saved);
  port->pnSize = Point{1, 1};
  SuspendRecording();
  if (n >= 2) {
    std::vector<Point> points;
    points.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) points[size_t(i)] = PolyPoint(poly, i);
    Rect box;
    std::memcpy(&box, *poly + 2, 8);
    std::vector<int32_t> crossings;
    crossings.reserve(size_t(n));
    for (int32_t v = box.top; v < box.bottom; ++v) {
      crossings.clear();
      for (int32_t i = 0; i < n; ++i) {
        Point p = points[size_t(i)], q = points[size_t((i + 1) % n)];
        if (p.v == q.v) continue;
        if (p.v > q.v) std::swap(p, q);
        if (v < p.v || v >= q.v) continue;
        int64_t height = int64_t(q.v) - p.v;
        crossings.push_back(int32_t(p.h + ((int64_t(q.h) - p.h) * (v - p.v) + height / 2) / height));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        int32_t a = crossings[k], b = crossings[k + 1];
        MoveTo(Clamp16(a), int16_t(v));
        LineTo(Clamp16(a == b ? b : b - 1), int16_t(v));
      }
    }
  }
  ResumeRecording();
  RestoreDrawState(&saved);
}

void PolyWithPen(uint16_t opcode, PolyHandle poly, int16_t kind, const Pattern* pat) {
  GrafPtr port = gCurrentPort;
  if (!port || !poly) return;
  if (pat) {
    Record(0x0A, pat, sizeof(Pattern));
    port->fillPat = *pat;
  }
  RecordPoly(opcode, poly);
  if (!PenVisible()) return;
  DrawState saved;
  SaveDrawState(&saved);
  SuspendRecording();
  if (kind != kPenPaint) PrepareShapePen(kind);
  ResumeRecording();
  FillPolygon(poly);
  RestoreDrawState(&saved);
}

}  // namespace

Point ArcPoint(const Rect* r, int32_t angle) {
  float theta = float((90.0 - angle) * 3.1415926 / 180.0);
  int32_t halfW = (int32_t(r->right) - r->left) / 2, halfH = (int32_t(r->bottom) - r->top) / 2;
  int32_t midH = (int32_t(r->left) + r->right) / 2, midV = (int32_t(r->top) + r->bottom) / 2;
  double h = std::floor(std::cos(double(theta)) * halfW + midH + 0.5);
  double v = std::floor(midV + 0.5 - std::sin(double(theta)) * halfH);
  return Point{Clamp16(int32_t(v)), Clamp16(int32_t(h))};
}

void FrameArcOutline(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  if (!gCurrentPort || !r) return;
  DrawArcOutline(r, startAngle, arcAngle);
}

void FrameArc(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  if (!gCurrentPort || !r) return;
  RecordArc(0x60, r, startAngle, arcAngle);
  if (!PenVisible()) return;
  SuspendRecording();
  FrameArcOutline(r, startAngle, arcAngle);
  ResumeRecording();
}

void PaintArc(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  ArcWithPen(0x61, r, startAngle, arcAngle, kPenPaint);
}

void EraseArc(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  ArcWithPen(0x62, r, startAngle, arcAngle, kPenErase);
}

void InvertArc(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  ArcWithPen(0x63, r, startAngle, arcAngle, kPenInvert);
}

void FillArc(const Rect* r, int16_t startAngle, int16_t arcAngle) {
  ArcWithPen(0x64, r, startAngle, arcAngle, kPenFill);
}

PolyHandle OpenPoly() {
  GrafPtr port = gCurrentPort;
  if (!port) return nullptr;
  if (gOpenPoly) ClosePoly();
  PolyHandle poly = NewHandleGuarded(10);
  if (!poly) return nullptr;
  std::memset(*poly, 0, 10);
  int16_t size = 10;
  std::memcpy(*poly, &size, 2);
  gPolySavedPicture = port->picSave;
  port->picSave = nullptr;
  --port->pnVis;  // the lines only collect points
  gPolyPort = port;
  gOpenPoly = poly;
  gPolyPenMoved = false;
  return poly;
}

void ClosePoly() {
  PolyHandle poly = gOpenPoly;
  if (!poly) return;
  gOpenPoly = nullptr;
  Rect box = {32000, 32000, -32000, -32000};
  int32_t n = PolyPoints(poly);
  for (int32_t i = 0; i < n; ++i) {
    Point p = PolyPoint(poly, i);
    box.top = std::min(box.top, p.v);
    box.left = std::min(box.left, p.h);
    box.bottom = std::max<int16_t>(box.bottom, Clamp16(int32_t(p.v) + 1));
    box.right = std::max<int16_t>(box.right, Clamp16(int32_t(p.h) + 1));
  }
  if (*poly) std::memcpy(*poly + 2, &box, 8);
  if (gPolyPort) {
    gPolyPort->picSave = gPolySavedPicture;
    ++gPolyPort->pnVis;
  }
  gPolyPort = nullptr;
  gPolySavedPicture = nullptr;
}

void KillPoly(PolyHandle poly) {
  if (!poly) return;
  if (poly == gOpenPoly) ClosePoly();
  DisposeHandleGuarded(poly);
}

int32_t GetPolyPointCount(PolyHandle poly) { return PolyPoints(poly); }

void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
  if (!poly || !*poly || GetHandleSize(poly) < 10) return;
  Rect box;
  std::memcpy(&box, *poly + 2, 8);
  OffsetRect(&box, dh, dv);
  std::memcpy(*poly + 2, &box, 8);
  int32_t n = PolyPoints(poly);
  for (int32_t i = 0; i < n; ++i) {
    Point p = PolyPoint(poly, i);
    p.h = Clamp16(int32_t(p.h) + dh);
    p.v = Clamp16(int32_t(p.v) + dv);
    std::memcpy(*poly + 10 + 4 * i, &p, 4);
  }
}

void FramePoly(PolyHandle poly) {
  GrafPtr port = gCurrentPort;
  if (!port || !poly) return;
  RecordPoly(0x70, poly);
  if (!PenVisible()) return;
  int32_t n = PolyPoints(poly);
  SuspendRecording();
  DrawState saved;
  SaveDrawState(&saved);
  if (n >= 2) {
    Point first = PolyPoint(poly, 0);
    MoveTo(first.h, first.v);
    for (int32_t i = 0; i < n; ++i) {
      Point p = PolyPoint(poly, i);
      LineTo(p.h, p.v);
    }
    if (!EqualPt(PolyPoint(poly, n - 1), first)) LineTo(first.h, first.v);
  }
  RestoreDrawState(&saved);
  ResumeRecording();
}

void PaintPoly(PolyHandle poly) { PolyWithPen(0x71, poly, kPenPaint, nullptr); }

void ErasePoly(PolyHandle poly) { PolyWithPen(0x72, poly, kPenErase, nullptr); }

void InvertPoly(PolyHandle poly) { PolyWithPen(0x73, poly, kPenInvert, nullptr); }

void FillPoly(PolyHandle poly, const Pattern* pat) {
  if (!pat) return;
  PolyWithPen(0x74, poly, kPenFill, pat);
}
