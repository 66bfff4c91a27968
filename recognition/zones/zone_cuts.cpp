// What the page zones leave to the recognition: the symbol test on a
// point and the cutting of line segments.
#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/zones/page_zones.h"

namespace {

// Ends closer than this in both coordinates are one point.
constexpr float kSamePoint = 0.0001f;

// Captured units divided by this give the page units of the zone rectangles. Falling back to 1
// keeps the divisions in the callers from meeting a zero or negative scale.
float CaptureScale(const PDFDocument* document) {
  return document->captureScale > 0 ? document->captureScale : 1;
}

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border
// shared by two adjoining zones is in just one of them.
bool Inside(const FloatRect& r, float x, float y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

bool SamePoint(float x1, float y1, float x2, float y2) {
  return std::fabs(x1 - x2) < kSamePoint && std::fabs(y1 - y2) < kSamePoint;
}

// The kinds are bits, so a zone with both set qualifies for symbols and for lines. With
// singlePageOnly, a zone whose first and last page differ is turned down even though it covers the
// page.
bool Qualifies(const PageZone& zone, long page, int32_t kind, int32_t mode, bool singlePageOnly) {
  return zone.mode == mode && (zone.kinds & kind) && ZoneCoversPage(zone, page) &&
         (!singlePageOnly || zone.firstPage == zone.lastPage);
}

struct Crossing {
  float x, y, distance;
};

// The places where the piece crosses the rectangle's edges, nearest to its
// first end first.
std::vector<Crossing> Crossings(const ZoneSegment& s, const FloatRect& r) {
  std::vector<Crossing> found;
  auto add = [&](float x, float y) { found.push_back({x, y, std::hypot(x - s.x1, y - s.y1)}); };
  const float lowX = std::min(s.x1, s.x2), highX = std::max(s.x1, s.x2);
  for (float edge : {r.left, r.right}) {
    // A vertical piece has lowX equal to highX and never passes this test, which also keeps the
    // division below from dividing by zero. The test on lowY does the same for horizontal pieces.
    if (!(lowX <= edge && edge < highX)) continue;
    // Linear interpolation along the piece: from (0, 0) to (10, 5), the edge at x = 4 is met at y
    // = 0 + 4 * 5 / 10 = 2.
    const float y = s.y1 + (edge - s.x1) * (s.y2 - s.y1) / (s.x2 - s.x1);
    if (r.top <= y && y < r.bottom) add(edge, y);
  }
  const float lowY = std::min(s.y1, s.y2), highY = std::max(s.y1, s.y2);
  for (float edge : {r.top, r.bottom}) {
    if (!(lowY <= edge && edge < highY)) continue;
    const float x = s.x1 + (edge - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1);
    if (r.left <= x && x < r.right) add(x, edge);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Crossing& a, const Crossing& b) { return a.distance < b.distance; });
  std::vector<Crossing> kept;
  for (size_t i = 0; i < found.size(); ++i) {
    // A corner can be found once on each of its two edges. Sorting has put such twins side by
    // side, and only the last of a run is kept, because CutOut decides by the number of crossings.
    const bool sameAsNext = i + 1 < found.size() && SamePoint(found[i].x, found[i].y, found[i + 1].x, found[i + 1].y);
    if (!sameAsNext) kept.push_back(found[i]);
  }
  return kept;
}

// Drops pieces of no length, which arise when a cut falls on an end of the segment.
void KeepPiece(std::vector<ZoneSegment>* pieces, float x1, float y1, float x2, float y2) {
  if (!SamePoint(x1, y1, x2, y2)) pieces->push_back({x1, y1, x2, y2});
}

// Removes from every piece what lies inside the rectangle.
void CutOut(std::vector<ZoneSegment>* pieces, const FloatRect& r) {
  // Results go to a second list because the first is being walked; the swap at the end hands them
  // over.
  std::vector<ZoneSegment> left;
  for (const ZoneSegment& s : *pieces) {
    const bool firstInside = Inside(r, s.x1, s.y1);
    // With both ends inside, the whole piece is inside, as a rectangle has no hollows.
    if (firstInside && Inside(r, s.x2, s.y2)) continue;
    const std::vector<Crossing> crossings = Crossings(s, r);
    if (crossings.empty()) {
      left.push_back(s);
    } else if (crossings.size() == 1) {
      const Crossing& c = crossings[0];
      if (!firstInside)
        KeepPiece(&left, s.x1, s.y1, c.x, c.y);
      else
        KeepPiece(&left, c.x, c.y, s.x2, s.y2);
    } else if (crossings.size() == 2) {
      // The piece passes through the rectangle: from x = 0 to 10 across a zone from 2 to 6,
      // crossings at 2 and 6 leave 0 to 2 and 6 to 10. If it starts exactly on the left edge, the
      // first part has no length and KeepPiece drops it.
      KeepPiece(&left, s.x1, s.y1, crossings[0].x, crossings[0].y);
      KeepPiece(&left, crossings[1].x, crossings[1].y, s.x2, s.y2);
    }
  }
  pieces->swap(left);
}

float DistanceFromStart(const ZoneSegment& whole, float x, float y) { return std::hypot(x - whole.x1, y - whole.y1); }

// What the pieces leave uncovered of the whole segment, from its first end.
std::vector<ZoneSegment> Gaps(const ZoneSegment& whole, std::vector<ZoneSegment> pieces) {
  // The walk below goes from the first end to the last, so the pieces must come in that order.
  std::stable_sort(pieces.begin(), pieces.end(), [&](const ZoneSegment& a, const ZoneSegment& b) {
    return DistanceFromStart(whole, a.x1, a.y1) < DistanceFromStart(whole, b.x1, b.y1);
  });
  std::vector<ZoneSegment> gaps;
  // (x, y) is the end of the stretch covered so far. For a whole from 0 to 10 with pieces 0 to 2
  // and 6 to 10, the only gap kept is 2 to 6; without pieces the gap is the whole segment.
  float x = whole.x1, y = whole.y1;
  for (const ZoneSegment& piece : pieces) {
    KeepPiece(&gaps, x, y, piece.x1, piece.y1);
    x = piece.x2;
    y = piece.y2;
  }
  KeepPiece(&gaps, x, y, whole.x2, whole.y2);
  return gaps;
}

// Scales back to captured units. No pieces give an empty list, not null, so that null can only
// mean a failed allocation; a half-built list is disposed of before that. The caller owns the list
// returned.
Handle SegmentList(const std::vector<ZoneSegment>& pieces, float scale) {
  Handle list = NewHandleBudget(0);
  for (const ZoneSegment& piece : pieces) {
    const ZoneSegment scaled = {piece.x1 * scale, piece.y1 * scale, piece.x2 * scale, piece.y2 * scale};
    if (!list || PtrAndHandBudget(&scaled, list, sizeof scaled) != noErr) {
      if (list) DisposeHandleBudget(list);
      return nullptr;
    }
  }
  return list;
}

}  // namespace

bool IsInZone(PDFDocument* document, RecPage* page, float x, float y) {
  const long count = CountPageZones(document);
  // A null document counts no zones, so it leaves here before its scale is read.
  if (count == 0 || !page) return false;
  const float scale = CaptureScale(document);
  // The point is cut to whole page units before the test: at scale 2, x = 21 becomes 10, which is
  // inside a zone starting at 10.
  const float h = std::trunc(x / scale), v = std::trunc(y / scale);
  const long p = page->pageIndex;
  bool found1 = false, inside1 = false, inside0 = false;
  for (long i = 0; i < count; ++i) {
    const PageZone& zone = *PageZoneAt(document, i);
    if (!Qualifies(zone, p, kZoneActsOnSymbols, kZoneInclusion, false)) continue;
    found1 = true;
    inside1 = inside1 || Inside(zone.rect, h, v);
  }
  // A second pass is needed because found1 must be settled first: once the page has an inclusion
  // zone, only exclusion zones of a single page still count.
  for (long i = 0; i < count; ++i) {
    const PageZone& zone = *PageZoneAt(document, i);
    if (Qualifies(zone, p, kZoneActsOnSymbols, kZoneExclusion, found1)) inside0 = inside0 || Inside(zone.rect, h, v);
  }
  // Exclusion wins where both kinds of zone hold the point.
  return inside0 || (found1 && !inside1);
}

Handle ClipSegmentByZones(PDFDocument* document, long pageIndex, const ZoneSegment* segment) {
  const float scale = document ? CaptureScale(document) : 1;
  const ZoneSegment whole = {segment->x1 / scale, segment->y1 / scale, segment->x2 / scale, segment->y2 / scale};
  std::vector<ZoneSegment> pieces = {whole};
  const long count = CountPageZones(document);
  bool including = false;
  for (long i = 0; i < count; ++i) {
    const PageZone& zone = *PageZoneAt(document, i);
    if (!Qualifies(zone, pageIndex, kZoneActsOnLines, kZoneInclusion, false)) continue;
    including = true;
    // Inclusion zones are first cut out as if they excluded. What remains lies outside all of
    // them, and Gaps then turns it round into what lies inside at least one, so overlapping zones
    // yield no doubled pieces.
    CutOut(&pieces, zone.rect);
  }
  // Skipped without inclusion zones, since the gaps of an uncut segment are nothing and the line
  // would vanish.
  if (including) pieces = Gaps(whole, pieces);
  for (long i = 0; i < count; ++i) {
    const PageZone& zone = *PageZoneAt(document, i);
    // Runs on what inclusion left, so an exclusion zone also cuts inside an inclusion zone.
    if (Qualifies(zone, pageIndex, kZoneActsOnLines, kZoneExclusion, including)) CutOut(&pieces, zone.rect);
  }
  return SegmentList(pieces, scale);
}

Handle SplitRectByZones(PDFDocument* document, long pageIndex, const FloatRect* rect) {
  // A square counts as horizontal. Only the middle line is tested, so a zone that touches the
  // rectangle without reaching that line cuts nothing.
  const bool horizontal = rect->right - rect->left >= rect->bottom - rect->top;
  const float middleY = (rect->top + rect->bottom) / 2, middleX = (rect->left + rect->right) / 2;
  const ZoneSegment line = horizontal ? ZoneSegment{rect->left, middleY, rect->right, middleY}
                                      : ZoneSegment{middleX, rect->top, middleX, rect->bottom};
  Handle pieces = ClipSegmentByZones(document, pageIndex, &line);
  if (!pieces) return nullptr;
  const long count = CountHandleRecords(pieces, sizeof(ZoneSegment));
  Handle rects = NewHandleBudget(0);
  for (long i = 0; rects && i < count; ++i) {
    const ZoneSegment s = reinterpret_cast<ZoneSegment*>(*pieces)[i];
    // The cut ends give the long side and the original rectangle the thickness: left 0, top 4,
    // right 10, bottom 6 with 2 to 6 excluded gives 0 to 2 and 6 to 10, both from 4 to 6.
    const FloatRect piece = horizontal ? FloatRect{std::min(s.x1, s.x2), rect->top, std::max(s.x1, s.x2), rect->bottom}
                                       : FloatRect{rect->left, std::min(s.y1, s.y2), rect->right, std::max(s.y1, s.y2)};
    if (PtrAndHandBudget(&piece, rects, sizeof piece) != noErr) {
      DisposeHandleBudget(rects);
      // Null ends the loop and is also the result, while the segment list is still disposed of
      // below.
      rects = nullptr;
    }
  }
  DisposeHandleBudget(pieces);
  return rects;
}
