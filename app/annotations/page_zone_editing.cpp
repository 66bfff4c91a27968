// Finding pages and zones under the mouse, and adding a zone drawn on a
// page.
#include "app/annotations/page_zone_editing.h"

#include <cmath>

#include "app/shell/document_window.h"
#include "app/shell/stand_ins.h"
#include "pdfcapture/capture.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_pipeline.h"

namespace {

// Near enough to an edge to grab it, in pixels.
constexpr float kEdgeReach = 4;

// Returns a set of flags, so a point near a corner gives two: 3 pixels from the left and 2 from
// the top gives left and top. Each edge is tested along one axis only, as if it ran on without
// end, so the caller must first know that the point lies in the rectangle.
int16_t EdgesNear(const FloatRect& r, float h, float v) {
  int16_t edges = 0;
  if (std::fabs(h - r.left) <= kEdgeReach) edges |= kZoneEdgeLeft;
  if (std::fabs(h - r.right) <= kEdgeReach) edges |= kZoneEdgeRight;
  if (std::fabs(v - r.top) <= kEdgeReach) edges |= kZoneEdgeTop;
  if (std::fabs(v - r.bottom) <= kEdgeReach) edges |= kZoneEdgeBottom;
  return edges;
}

}  // namespace

long PageAtViewPoint(DocumentWindow* window, Rect* pageRect, Point where) {
  const PDFDocument* document = window ? window->document : nullptr;
  // A null window or a window without a document counts as having no pages, and the result is -1.
  const long count = document ? CountPageRecords(document->pages) : 0;
  for (long page = 0; page < count; ++page) {
    Rect r;
    if (!PageRectInView(window, page, &r)) continue;
    // On an edge shared by two pages the lower page number wins. pageRect is written only on a
    // hit.
    if (r.left <= where.h && where.h <= r.right && r.top <= where.v && where.v <= r.bottom) {
      if (pageRect) *pageRect = r;
      return page;
    }
  }
  return -1;
}

long FindZoneAt(DocumentWindow* window, long* page, Point where, int16_t* edges) {
  if (edges) *edges = 0;
  Rect pageRect;
  const long found = PageAtViewPoint(window, &pageRect, where);
  if (page) *page = found;
  // Past this point window and document can't be null, because PageAtViewPoint finds no page
  // without them.
  if (found < 0) return -1;
  const PDFDocument* document = window->document;
  const float zoom = window->zoom;
  const float h = static_cast<float>(where.h - pageRect.left), v = static_cast<float>(where.v - pageRect.top);
  for (long i = 0; i < CountPageZones(document); ++i) {
    const PageZone& zone = *PageZoneAt(document, i);
    if (!ZoneCoversPage(zone, found)) continue;
    // Zones are kept unscaled, relative to the page: at zoom 2 a left edge of 50 lies 100 pixels
    // from the page's left side. The edge reach is therefore measured in view pixels at any zoom.
    const FloatRect r = {zone.rect.left * zoom, zone.rect.top * zoom, zone.rect.right * zoom, zone.rect.bottom * zoom};
    if (!(r.left <= h && h < r.right && r.top <= v && v < r.bottom)) continue;
    if (edges) *edges = EdgesNear(r, h, v);
    return i;
  }
  return -1;
}

long AddZoneForPage(PDFDocument* document, long page, const FloatRect* rect) {
  if (!document || !rect) return -1;
  // The undo level is pushed before the zone list changes, and the recognition runs last, when the
  // zone is in the list and the page's processed mark is cleared.
  PushCorrectionsUndo(document);
  MarkDocumentWindowModified(document->documentWindow);
  document->restructurePending = 1;
  ClearPageProcessed(document, page);
  const PageZone zone = {kZoneMadeWithMouse, kZoneExclusion, static_cast<int32_t>(page), static_cast<int32_t>(page),
                         *rect};
  const long index = AddPageZone(document, &zone);
  ReprocessDocument(document);
  return index;
}
