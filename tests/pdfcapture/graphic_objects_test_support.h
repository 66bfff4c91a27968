// Hand-made graphic objects, path records and outlines for the tests of
// object measures, path merging and page bitmaps.
#pragma once

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/memory.h"

namespace objects_test {

// A recognised document without a PDF or window; freed with everything on it.
struct DocumentFixture {
  PDFDocument* document;
  DocumentFixture() : document(NewRecognisedDocument(nullptr, {})) {
    document->currentPage.objects = NewHandle(0);
    document->currentPage.document = document;
  }
  ~DocumentFixture() { FreeRecognisedDocument(document); }
  RecPage* page() { return &document->currentPage; }
};

inline PDFObject Blank(int32_t kind) {
  PDFObject o;
  std::memset(&o, 0, sizeof o);
  o.kind = kind;
  o.enabled = 1;
  return o;
}

inline PDFObject Line(float x1, float y1, float x2, float y2, float width = 1) {
  PDFObject o = Blank(PDF_LINE);
  o.x = x1;
  o.y = y1;
  o.line = PDFLineData{x1, y1, x2, y2, width, 0, 0, 0, 0, 0};
  return o;
}

inline PDFObject Curve(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                       float y3) {
  PDFObject o = Blank(PDF_CURVE);
  o.x = x0;
  o.y = y0;
  o.curve = PDFCurveData{x0, y0, x1, y1, x2, y2, x3, y3, 1, 0, 0};
  return o;
}

inline PDFObject Frame(int32_t mode, float x1, float y1, float x2, float y2, uint16_t grey = 0) {
  PDFObject o = Blank(PDF_FRAME);
  o.x = x1;
  o.y = y1;
  o.frame = PDFFrameData{mode, x1, y1, x2, y2, 1, 0, 0, grey, grey, grey};
  return o;
}

inline Handle ObjectList(std::initializer_list<PDFObject> objects) {
  Handle h = NewHandle(0);
  for (const PDFObject& o : objects) PtrAndHand(&o, h, sizeof o);
  return h;
}

// Lines through the points, as page coordinates.
inline Handle Polyline(const std::vector<std::pair<float, float>>& points) {
  Handle h = NewHandle(0);
  for (size_t i = 1; i < points.size(); ++i) {
    PDFObject o =
        Line(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    PtrAndHand(&o, h, sizeof o);
  }
  return h;
}

// The outline the path recorder writes for a path through the points: the
// first point is the start and is not written; y differences turned up.
inline Handle PolylineOutline(const std::vector<std::pair<float, float>>& points, int32_t mode,
                              float width = 1) {
  Handle h = NewGlyphOutline();
  if (mode == STROKE) PutOutlineLineSetup(h, width, 0, 0);
  PutOutlineModeOp(h, GlyphOp::OPENPATH, static_cast<uint8_t>(mode));
  for (size_t i = 1; i < points.size(); ++i) {
    const float delta[2] = {points[i].first - points[i - 1].first,
                            points[i - 1].second - points[i].second};
    PutOutlineOp(h, GlyphOp::RLINETO, delta, 2);
  }
  PutOutlineModeOp(h, GlyphOp::CLOSEPATH, static_cast<uint8_t>(mode));
  PutOutlineEnd(h);
  return h;
}

inline std::vector<uint8_t> BytesOf(Handle h) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

// A path record owning the outline; returns its index.
inline int32_t AddPathRecord(PDFDocument* document, Handle outline, int32_t complexity,
                             uint8_t inked = 1) {
  if (!document->paths) document->paths = NewHandle(0);
  RecPath record;
  std::memset(&record, 0, sizeof record);
  record.pathIndex = static_cast<int32_t>(CountHandleRecords(document->paths, sizeof(RecPath)));
  record.useCount = 1;
  record.inked = inked;
  record.complexity = complexity;
  record.outline = outline;
  PtrAndHand(&record, document->paths, sizeof record);
  return record.pathIndex;
}

// A path object through the points, owning its elements.
inline PDFObject PathObject(const std::vector<std::pair<float, float>>& points, int32_t mode,
                            int32_t pathIndex, uint16_t red = 0, uint16_t green = 0,
                            uint16_t blue = 0) {
  PDFObject o = Blank(PDF_PATH);
  o.x = points.front().first;
  o.y = points.front().second;
  o.path.pathIndex = pathIndex;
  o.path.startX = points.front().first;
  o.path.startY = points.front().second;
  o.path.endX = points.back().first;
  o.path.endY = points.back().second;
  o.path.drawMode = mode;
  o.path.lineWidth = 1;
  FloatRect box{999999, 999999, -999999, -999999};
  for (const auto& p : points) {
    if (p.first < box.left) box.left = p.first;
    if (p.second < box.top) box.top = p.second;
    if (p.first > box.right) box.right = p.first;
    if (p.second > box.bottom) box.bottom = p.second;
  }
  o.path.box = box;
  o.path.red = red;
  o.path.green = green;
  o.path.blue = blue;
  o.path.elements = Polyline(points);
  return o;
}

inline void AppendObject(RecPage* page, const PDFObject& object) {
  if (!page->objects) page->objects = NewHandle(0);
  PtrAndHand(&object, page->objects, sizeof object);
  page->objectCount += 1;
  page->objectCapacity = page->objectCount;
}

// One debug switch on (none for kCaptureDebugSwitchCount) for the life of
// the object.
struct DebugSwitchScope {
  explicit DebugSwitchScope(CaptureDebugSwitch which) {
    ClearDebugSwitches();
    SetDebugSwitch(which, true);
  }
  ~DebugSwitchScope() { ClearDebugSwitches(); }
};

}  // namespace objects_test
