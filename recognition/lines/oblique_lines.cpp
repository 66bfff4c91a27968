// The oblique-line list of a page: collection from the graphic objects,
// joining of strokes and collinear pieces, and the searches of the later
// passes.
#include "recognition/lines/oblique_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/lines/page_lines.h"
#include "recognition/records/symbol_code_values.h"
#include "recognition/tuning_parameters.h"

namespace {

// Images at most this high (times the capture scale) are horizontal strokes.
constexpr float kImageStrokeHeight = 3.0f;
// The first rounds drop records shorter than this share of the spacing.
constexpr float kFirstRoundsMinLength = 0.1f;
// Tolerances given in hundredths of the spacing.
constexpr float kHundredth = 0.01f;
// In staff spacings: ChainObliqueLines links a piece whose start lies less than half a spacing
// from the end of the one before.
constexpr float kChainReach = 0.5f;
// Bounds the walk of ChainObliqueLines, so a chain holds at most 1000 records, the first one
// included.
constexpr int kMaxChainSteps = 999;
// A fused path of beams holds one per beam level at most.
constexpr long kMaxBeamPieces = 8;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Once a later pass has claimed a record by changing its state, joins and searches pass over it
// until ResetObliqueLineStates.
bool IsFree(const ObliqueLine& line) { return line.state == OBLIC_LINE_NOT_PROCESSED; }

float Hypot(float dx, float dy) { return static_cast<float>(std::hypot(double(dx), double(dy))); }

// Tests only the object's own position, not its extent; the right and lower limits are already
// outside.
bool OnPage(const PDFObject* object, float width, float height) {
  return object->x >= 0 && object->y >= 0 && object->x < width && object->y < height;
}

// One round of BuildObliqueLines: every record of the old list that passes
// the tests is joined into the page's new list or appended to it. True
// when a record was joined.
bool RebuildRound(RecPage* page, float s, float minLength, bool dropStaffLines) {
  // JoinObliqueLine searches the page's current list, so the old one is detached first and each
  // record is compared only with those already kept in this round.
  Handle old = page->obliqueLines;
  page->obliqueLines = NewHandleBudget(0);
  bool joined = false;
  PDFDocument* document = page->document;
  const long count = CountObliqueLines(old);
  for (long i = 0; i < count; ++i) {
    const ObliqueLine line = *ObliqueLineAt(old, i);
    if (dropStaffLines && IsOnStaffLine(page, line)) continue;
    if (line.x2 - line.x1 < minLength) continue;
    // allowInside is true here, unlike at collection: a kept record that lies within this longer
    // one is stretched to it instead of staying beside it.
    if (JoinObliqueLine(page, line.pdfIndex, s, line.x1, line.y1, line.x2, line.y2, line.thickness, true)) {
      joined = true;
      continue;
    }
    ObliqueLine copy = line;
    copy.obliqueId = ++document->obliqueLineCounter;
    // Joins move the ends of a record without touching its slope, so the slope is worked out again
    // for each record carried over.
    copy.slope = (copy.y2 - copy.y1) / (copy.x2 - copy.x1);
    AppendRecord(&page->obliqueLines, &copy, sizeof copy);
  }
  if (old) DisposeHandleBudget(old);
  return joined;
}

// Length here is the horizontal extent. Shortest come first and equal ones keep their order; since
// the searches return the first match, they prefer the shorter of two candidates.
void SortByLength(Handle lines) {
  const long count = CountObliqueLines(lines);
  if (count < 2) return;
  std::vector<ObliqueLine> sorted(ObliqueLineAt(lines, 0), ObliqueLineAt(lines, 0) + count);
  std::stable_sort(sorted.begin(), sorted.end(), [](const ObliqueLine& a, const ObliqueLine& b) {
    return a.x2 - a.x1 < b.x2 - b.x1;
  });
  std::copy(sorted.begin(), sorted.end(), ObliqueLineAt(lines, 0));
}

// What one collection carries down through nested paths. Only clipOverride changes on the way, in
// a copy, so the caller's value holds again when a path is done.
struct ObliqueCollection {
  PDFDocument* document;
  RecPage* page;
  const FloatRect* clipOverride;
  float scale;
  bool disableObjects;
  float minLength;
  float unionWidth, unionHeight;
};

// Hands one segment to AddObliqueLine with the collection's scale and minimum length. The result
// is not looked at: with disable set, the object is switched off even when its segment was joined
// to another or dropped as too short.
void Offer(const ObliqueCollection& c, PDFObject* object, float x1, float y1, float x2, float y2, float thickness,
           const FloatRect* clip, bool disable) {
  ObliqueSegment segment{object->pdfIndex, object->kind, x1, y1, x2, y2, thickness, clip, c.minLength};
  AddObliqueLine(segment, c.document, c.page, c.scale);
  if (disable && c.disableObjects) object->enabled = 0;
}

// Declared ahead because paths and object lists call each other: a path that is no single bar has
// its elements collected in turn.
void CollectIn(const ObliqueCollection& c, Handle objects);

void CollectPathSegment(const ObliqueCollection& c, PDFObject* object, const FloatRect* clip) {
  if (!IsPathObjectInked(object)) return;
  const PDFPathData& p = object->path;
  const bool hasRecord = p.pathIndex >= 0 && p.pathIndex < CountHandleRecords(c.document->paths, sizeof(RecPath));
  // Elements of a path are clipped by the path's own rectangle, which takes the place of theirs
  // and of an override from further out.
  ObliqueCollection inside = c;
  inside.clipOverride = &object->clip;
  if (!hasRecord) {
    CollectIn(inside, p.elements);
    return;
  }
  const RecPath* record = PathRecordAt(c.document->paths, p.pathIndex);
  // A path above this complexity is skipped unless it was identified as BARRE_ACCROCHE; its
  // elements are not searched one by one.
  if (record->complexity > kPathFewLines) {
    // Overlapping beams of one group are fused into one path: each is a bar.
    if (record->identification.symbolCode != BARRE_ACCROCHE) return;
    PathBar bars[kMaxBeamPieces];
    const long pieces = ConvertPathPiecesToLines(object, HighDefinitionFactor(c.document), bars, kMaxBeamPieces);
    for (long k = 0; k < pieces; ++k)
      Offer(c, object, bars[k].x1, bars[k].y1, bars[k].x2, bars[k].y2, bars[k].thickness, &object->clip, true);
    return;
  }
  float x1, y1, x2, y2, t;
  // A path that reads as one line is offered whole and switched off as a whole. Otherwise its
  // elements are tried separately.
  if (ConvertPathToLine(object, HighDefinitionFactor(c.document), &x1, &y1, &x2, &y2, &t)) {
    Offer(c, object, x1, y1, x2, y2, t, &object->clip, true);
    return;
  }
  CollectIn(inside, p.elements);
}

void CollectIn(const ObliqueCollection& c, Handle objects) {
  const long count = CountHandleRecords(objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(objects, i);
    if (!OnPage(object, c.unionWidth, c.unionHeight)) continue;
    const FloatRect* clip = c.clipOverride ? c.clipOverride : &object->clip;
    switch (object->kind) {
      case PDF_LINE: {
        const PDFLineData& l = object->line;
        // A line with a cap reaches half its width further at both ends, whichever way it was
        // drawn: width 2 from x 10 to 50 gives 9 to 51, and from 50 to 10 gives 51 to 9. Only x is
        // extended.
        const float cap = l.lineCap != 0 ? l.lineWidth / 2 : 0;
        const bool leftFirst = l.x1 <= l.x2;
        Offer(c, object, l.x1 + (leftFirst ? -cap : cap), l.y1, l.x2 + (leftFirst ? cap : -cap), l.y2, l.lineWidth,
              clip, true);
        break;
      }
      case PDF_FRAME: {
        if (!IsFrameInked(object)) break;
        const PDFFrameData& f = object->frame;
        const float left = std::fmin(f.x1, f.x2), right = std::fmax(f.x1, f.x2);
        const float top = std::fmin(f.y1, f.y2), bottom = std::fmax(f.y1, f.y2);
        // A frame gives one horizontal segment along its top edge, as thick as its shorter side.
        // The object stays enabled, unlike a line or a glyph read as a bar.
        Offer(c, object, left, top, right, top, std::fmin(right - left, bottom - top), clip, false);
        break;
      }
      case PDF_CHAR: {
        float x1, y1, x2, y2, t;
        if (MeasureGlyphAsBar(c.document, object, HighDefinitionFactor(c.document), &x1, &y1, &x2, &y2, &t, false))
          Offer(c, object, x1, y1, x2, y2, t, clip, true);
        break;
      }
      case PDF_PATH: CollectPathSegment(c, object, clip); break;
      case PDF_IMAGE: {
        const FloatRect& b = object->image.box;
        const float top = std::fmin(b.top, b.bottom), bottom = std::fmax(b.top, b.bottom);
        // Higher images are no strokes. A low one becomes a horizontal segment through its middle
        // with the image's height as thickness, and stays enabled.
        if (!(bottom - top <= kImageStrokeHeight * c.document->captureScale)) break;
        const float middle = (top + bottom) / 2;
        Offer(c, object, std::fmin(b.left, b.right), middle, std::fmax(b.left, b.right), middle, bottom - top, clip,
              false);
        break;
      }
      default: break;
    }
  }
}

// The first free record other than `line` and those of `taken` whose
// start lies within `distance` of line's end.
ObliqueLine* FindNearEnd(RecPage* page, const ObliqueLine* line, float distance, const std::vector<int32_t>& taken) {
  const long count = CountObliqueLines(page->obliqueLines);
  for (long i = 0; i < count; ++i) {
    ObliqueLine* other = ObliqueLineAt(page->obliqueLines, i);
    // Records are told apart by obliqueId and not by address, so `line` may also be a copy of a
    // record.
    if (other->obliqueId == line->obliqueId || !IsFree(*other)) continue;
    if (std::find(taken.begin(), taken.end(), other->obliqueId) != taken.end()) continue;
    if (Hypot(other->x1 - line->x2, other->y1 - line->y2) < distance) return other;
  }
  return nullptr;
}

}  // namespace

// Cuts the segment down to its part inside the rectangle, in place. With x from 0 to 100 and y
// from 0 to 100, (-20, 10)-(80, 60) enters at t0 = 20/100 = 0.2 and t1 stays 1, which gives (0,
// 20)-(80, 60).
void ClipSegmentToRect(const FloatRect& rect, float* x1, float* y1, float* x2, float* y2) {
  // Liang-Barsky over the parameter t of (x1, y1) + t (dx, dy).
  const double dx = double(*x2) - *x1, dy = double(*y2) - *y1;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {double(*x1) - rect.left, double(rect.right) - *x1, double(*y1) - rect.top,
                       double(rect.bottom) - *y1};
  // An empty or inverted rectangle holds nothing, so the segment collapses without any edge being
  // tested.
  bool inside = rect.left < rect.right && rect.top < rect.bottom;
  for (int k = 0; k < 4 && inside; ++k) {
    // The segment runs parallel to this edge: it is either wholly outside it or not limited by it,
    // and the division below must not be reached.
    if (p[k] == 0) {
      if (q[k] < 0) inside = false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment enters across this edge, which can only raise t0; a positive
    // one means it leaves, which can only lower t1. Once t0 passes t1 nothing is left.
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) inside = false;
  }
  // Nothing visible is left: the end is put on the start, so the zero length fails a caller's
  // positive minimum length.
  if (!inside || !std::isfinite(t0) || !std::isfinite(t1)) {
    *x2 = *x1;
    *y2 = *y1;
    return;
  }
  // The start is kept aside because both new ends are measured from the old start, which is
  // overwritten first.
  const float sx = *x1, sy = *y1;
  *x1 = static_cast<float>(sx + t0 * dx);
  *y1 = static_cast<float>(sy + t0 * dy);
  *x2 = static_cast<float>(sx + t1 * dx);
  *y2 = static_cast<float>(sy + t1 * dy);
}

// True only when the segment was joined to an existing record. False covers both a new record and
// a segment dropped as too short, so it doesn't tell whether the list grew.
bool AddObliqueLine(const ObliqueSegment& segment, PDFDocument* document, RecPage* page, float scale) {
  float x1 = segment.x1, y1 = segment.y1, x2 = segment.x2, y2 = segment.y2;
  // Records run from left to right; the joins, the length test and the searches for a following
  // line rely on x1 <= x2.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (segment.clip) ClipSegmentToRect(*segment.clip, &x1, &y1, &x2, &y2);
  // Measured after clipping, so only the visible part counts. A positive minimum also keeps the
  // slope's division below away from zero.
  if (!(x2 - x1 >= segment.minLength)) return false;
  if (JoinObliqueLine(page, segment.pdfIndex, scale, x1, y1, x2, y2, segment.thickness, false)) return true;
  ObliqueLine line{};
  line.pdfIndex = segment.pdfIndex;
  line.obliqueId = ++document->obliqueLineCounter;
  line.state = OBLIC_LINE_NOT_PROCESSED;
  line.x1 = x1;
  line.y1 = y1;
  line.x2 = x2;
  line.y2 = y2;
  line.thickness = segment.thickness;
  line.slope = (y2 - y1) / (x2 - x1);
  line.objectKind = segment.objectKind;
  AppendRecord(&page->obliqueLines, &line, sizeof line);
  return false;
}

// Tries each free record in list order and changes the first that fits, in one of two ways:
// strokes lying over each other with matching ends grow thicker, and collinear pieces of like
// thickness grow longer.
bool JoinObliqueLine(RecPage* page, int32_t pdfIndex, float scale, float x1, float y1, float x2, float y2,
                     float thickness, bool allowInside) {
  const float s = scale;
  const float xTol = Parameter(ImprecisionHorizontaleLignesObliques) * s;
  const float vertical = Parameter(ImprecisionVerticalesLignesObliques) * s * kHundredth;
  const float thicknessTol = Parameter(ImprecisionEpaisseurLignesObliques) * s;
  const float t = thickness;
  const long count = CountObliqueLines(page->obliqueLines);
  for (long i = 0; i < count; ++i) {
    ObliqueLine* r = ObliqueLineAt(page->obliqueLines, i);
    if (!IsFree(*r)) continue;
    if (std::fabs(r->x1 - x1) < xTol && std::fabs(r->x2 - x2) < xTol) {
      // The strokes may lie apart by a small gap beyond touching, twice as large when both come
      // from the same object: thicknesses 2 and 2 with a tolerance of 0.5 give 2.5, or 3 within
      // one object.
      const float d = t / 2 + r->thickness / 2 + (r->pdfIndex == pdfIndex ? 2 : 1) * vertical;
      if (std::fabs(y1 - r->y1) < d && std::fabs(y2 - r->y2) < d) {
        // The joined stroke covers both at either end: one at y 10 and one at y 12, each 2 thick,
        // span 9 to 13 and become y 11 with thickness 4. Where the two ends differ, the larger
        // height becomes the thickness.
        const float top1 = std::fmin(r->y1 - r->thickness / 2, y1 - t / 2);
        const float bottom1 = std::fmax(r->y1 + r->thickness / 2, y1 + t / 2);
        const float top2 = std::fmin(r->y2 - r->thickness / 2, y2 - t / 2);
        const float bottom2 = std::fmax(r->y2 + r->thickness / 2, y2 + t / 2);
        r->y1 = (top1 + bottom1) / 2;
        r->y2 = (top2 + bottom2) / 2;
        r->thickness = std::fmax(bottom1 - top1, bottom2 - top2);
        r->x1 = std::fmin(r->x1, x1);
        r->x2 = std::fmax(r->x2, x2);
        return true;
      }
    }
    if (std::fabs(r->thickness - t) < thicknessTol) {
      const ObliqueSegment a{pdfIndex, 0, x1, y1, x2, y2, t, nullptr, 0};
      // Only the coordinates of this temporary segment are read. The merge moves the ends of r,
      // and the thickness is left to be set here.
      if (MergeCollinearSegments(a, r, vertical + std::fmax(t, r->thickness) / 2, allowInside)) {
        r->thickness = std::fmax(r->thickness, t);
        return true;
      }
    }
  }
  return false;
}

// Stretches r to cover A when both lie on one line and touch or overlap within m. When it returns
// false, r is unchanged.
bool MergeCollinearSegments(const ObliqueSegment& a, ObliqueLine* r, float m, bool allowInside) {
  const float dx = a.x2 - a.x1, dy = a.y2 - a.y1;
  const float length = Hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length)) return false;
  // Both ends of R within m of A's line, across A's main direction.
  if (std::fabs(dx) > std::fabs(dy)) {
    // The offset is measured in y for a flat segment and in x for a steep one, so the divisor is
    // the larger of dx and dy.
    const float slope = dy / dx;
    if (!(std::fabs(a.y1 + (r->x1 - a.x1) * slope - r->y1) <= m) ||
        !(std::fabs(a.y1 + (r->x2 - a.x1) * slope - r->y2) <= m))
      return false;
  } else {
    const float inverse = dx / dy;
    if (!(std::fabs(a.x1 + (r->y1 - a.y1) * inverse - r->x1) <= m) ||
        !(std::fabs(a.x1 + (r->y2 - a.y1) * inverse - r->x2) <= m))
      return false;
  }
  const float squared = length * length;
  // Positions of r's ends along A, 0 at A's start and 1 at its end, with e as the margin m in that
  // unit. For A from x 0 to 10, r from 10.5 to 20 and m = 1, they are 1.05 and 2 with e = 0.1: the
  // gap is within the margin and r becomes 0 to 20.
  const float ro = ((r->x1 - a.x1) * dx + (r->y1 - a.y1) * dy) / squared;
  const float oo = ((r->x2 - a.x1) * dx + (r->y2 - a.y1) * dy) / squared;
  const float e = m / length;
  if (ro < -e && oo < -e) return false;
  if (ro > 1 + e && oo > 1 + e) return false;
  // A lies well inside r: refused whatever allowInside says, as r would gain nothing. The next
  // test is the opposite case, r within A, which allowInside admits.
  if (ro <= -e && oo >= 1 + e) return false;
  if (!allowInside && ro > -e && oo < 1 + e) return false;
  // An end of r gives way to A's only where A reaches at least as far; an end beyond A is kept.
  if (!(ro < 0)) {
    r->x1 = a.x1;
    r->y1 = a.y1;
  }
  if (!(oo > 1)) {
    r->x2 = a.x2;
    r->y2 = a.y2;
  }
  return true;
}

// True when both ends lie within one spacing of the ends of a line used by a staff. A piece much
// shorter than the staff line doesn't match, which is why the test is repeated as joins lengthen
// the records.
bool IsOnStaffLine(RecPage* page, const ObliqueLine& line) {
  const float s = page->meanInterline;
  const long count = CountLineRecords(page->staffLineCandidates);
  for (long i = 0; i < count; ++i) {
    const LineRecord& candidate = *LineAt(page->staffLineCandidates, i);
    if (!candidate.usedByStaff) continue;
    const float y = (candidate.top + candidate.bottom) / 2;
    if (std::fabs(line.x1 - candidate.left) < s && std::fabs(line.y1 - y) < s &&
        std::fabs(line.x2 - candidate.right) < s && std::fabs(line.y2 - y) < s)
      return true;
  }
  return false;
}

void CollectObliqueLines(PDFDocument* document, RecPage* page, Handle objects, const FloatRect* clipOverride,
                         float scale, bool disableObjects, float minLength) {
  ObliqueCollection c{document, page, clipOverride, scale, disableObjects, minLength, 0, 0};
  GetUnionPageSize(document, &c.unionWidth, &c.unionHeight);
  CollectIn(c, objects);
}

// Builds the list anew: collect with a low minimum length, join until nothing changes, then drop
// what is still short and sort.
void BuildObliqueLines(PDFDocument* document, RecPage* page) {
  if (page->obliqueLines) DisposeHandleBudget(page->obliqueLines);
  page->obliqueLines = NewHandleBudget(0);
  const float s = page->meanInterline;
  // Every tolerance is a multiple of the spacing: without staves there is
  // nothing to measure segments by.
  if (!(s > 0) || !std::isfinite(s)) return;
  CollectObliqueLines(document, page, page->objects, nullptr, s, true, kFirstRoundsMinLength * s);
  // Each join leaves one record fewer, so the rounds come to an end. Another is needed after a
  // join because a lengthened record may now reach one it missed before.
  while (RebuildRound(page, s, kFirstRoundsMinLength * s, true)) {
  }
  // The full minimum length applies only now: applied earlier, it would drop short pieces before
  // they could be joined into a long line.
  RebuildRound(page, s, Parameter(TailleMinimaleLignesObliques) * s, false);
  SortByLength(page->obliqueLines);
}

void ResetObliqueLineStates(PDFDocument* document) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    Handle lines = PageAt(document->pages, p)->obliqueLines;
    const long count = CountObliqueLines(lines);
    for (long i = 0; i < count; ++i) ObliqueLineAt(lines, i)->state = OBLIC_LINE_NOT_PROCESSED;
  }
}

// Finds the piece that carries on a line to the right: it starts within xTol of the line's end and
// both its ends lie near the line drawn on at its slope.
ObliqueLine* FindObliqueLineOnExtension(RecPage* page, const ObliqueLine* line, float xTol, float yTol) {
  const bool thinBeams = page->document && page->document->options.thinBeams;
  const float maxThickness = page->meanInterline * Parameter(EpaisseurMinimaleAccroche);
  const long count = CountObliqueLines(page->obliqueLines);
  for (long i = 0; i < count; ++i) {
    ObliqueLine* r = ObliqueLineAt(page->obliqueLines, i);
    if (r->obliqueId == line->obliqueId || !IsFree(*r)) continue;
    // Records as thick as a beam are left out, unless the document's option says that beams may be
    // thin and thickness can't tell them apart.
    if (!thinBeams && !(r->thickness < maxThickness)) continue;
    if (!(std::fabs(r->x1 - line->x2) < xTol)) continue;
    // With a line from (0, 0) at slope 0.1, a piece from x 20 to 40 is expected at y 2 and 4.
    const float y1 = line->y1 + (r->x1 - line->x1) * line->slope;
    const float y2 = line->y1 + (r->x2 - line->x1) * line->slope;
    if (std::fabs(r->y1 - y1) < yTol && std::fabs(r->y2 - y2) < yTol) return r;
  }
  return nullptr;
}

ObliqueLine* FindObliqueLineNearEnd(RecPage* page, const ObliqueLine* line, float distance) {
  return FindNearEnd(page, line, distance, {});
}

// Walks rightwards from the end of `line`, from each piece to the next one starting near its end,
// and describes the run as one straight line from the first start to the last end, with the first
// piece's thickness. Pieces before `line` are not looked for.
bool ChainObliqueLines(RecPage* page, ObliqueLine* line, PDFObject* object) {
  const float reach = page->meanInterline * kChainReach;
  // The pieces stay free until the walk is over, so this list is what keeps it from returning to
  // one already taken.
  std::vector<int32_t> chain{line->obliqueId};
  const ObliqueLine* current = line;
  for (int step = 0; step < kMaxChainSteps; ++step) {
    const ObliqueLine* next = FindNearEnd(page, current, reach, chain);
    if (!next) break;
    chain.push_back(next->obliqueId);
    current = next;
  }
  // A line with no follower is no chain: the object isn't written and the line stays free.
  if (chain.size() < 2) return false;
  *object = PDFObject{};
  object->kind = PDF_LINE;
  object->enabled = 1;
  object->pdfIndex = line->pdfIndex;
  object->x = line->x1;
  object->y = line->y1;
  object->line.x1 = line->x1;
  object->line.y1 = line->y1;
  object->line.x2 = current->x2;
  object->line.y2 = current->y2;
  object->line.lineWidth = line->thickness;
  // The states are set only once the chain is known to hold, on `line` itself as well, so that
  // later searches pass over its pieces.
  const long count = CountObliqueLines(page->obliqueLines);
  for (long i = 0; i < count; ++i) {
    ObliqueLine* r = ObliqueLineAt(page->obliqueLines, i);
    if (std::find(chain.begin(), chain.end(), r->obliqueId) != chain.end()) r->state = OBLIC_LINE_PROCESSED_AS_SLUR;
  }
  return true;
}
