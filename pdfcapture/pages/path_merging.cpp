#include "pdfcapture/pages/path_merging.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/text_md5.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr const char* kModule = "pdfpath";
// Nested paths and chained fusions are followed this deep at most.
constexpr int kMaxNesting = 64;
// Bounds on the fusion work of one page, so that a page of many paths stays
// close to linear: pairs of paths examined, and coverage pixels drawn (one
// comparison draws at most kMaxCoverageArea pixels twice).
constexpr int64_t kMaxMergePairsPerPage = 20000000;
constexpr int64_t kMaxMergePixelsPerPage = 1LL << 29;
constexpr int64_t kMaxCoverageArea = 4096 * 4096;
// Two element ends this close are one point: the elements join.
constexpr float kSamePoint = 0.01f;
// Beams of one group are drawn parallel; their slopes differ by rounding.
constexpr float kParallelSlopes = 0.05f;

// False once the page's fusion budget is spent; the log says so once.
bool MergeBudgetLeft(RecPage* page) {
  if (page->mergePairs <= kMaxMergePairsPerPage && page->mergePixels <= kMaxMergePixelsPerPage)
    return true;
  if (!page->mergeLimitLogged) {
    page->mergeLimitLogged = 1;
    LogWarning(kModule, __LINE__,
                      "page %ld: too many paths to fuse, later paths are kept apart",
                      static_cast<long>(page->pageIndex) + 1);
  }
  return false;
}

bool IsClipMode(int32_t mode) { return mode == CLIP || mode == EOCLIP; }

void Extend(FloatRect* box, float x, float y) {
  if (x < box->left) box->left = x;
  if (y < box->top) box->top = y;
  if (x > box->right) box->right = x;
  if (y > box->bottom) box->bottom = y;
}

// Visits the points of a path's elements, nested paths included: both ends
// of a line, the ends of a curve and, when asked, its control points. An
// unknown kind is reported under the operation's name.
template <typename Visit>
void VisitElementPoints(Handle elements, int depth, const char* operation, bool controlPoints,
                        bool shapesAllowed, Visit visit) {
  long count = CountHandleRecords(elements, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* o = ObjectAt(elements, i);
    switch (o->kind) {
      case PDF_LINE:
        visit(o->line.x1, o->line.y1);
        visit(o->line.x2, o->line.y2);
        continue;
      case PDF_CURVE:
        visit(o->curve.startX, o->curve.startY);
        if (controlPoints) {
          visit(o->curve.control1X, o->curve.control1Y);
          visit(o->curve.control2X, o->curve.control2Y);
        }
        visit(o->curve.endX, o->curve.endY);
        continue;
      case PDF_PATH:
        if (depth < kMaxNesting)
          VisitElementPoints(o->path.elements, depth + 1, operation, controlPoints, shapesAllowed, visit);
        continue;
      case PDF_FRAME:
      case PDF_CHAR:
      case PDF_IMAGE:
        if (shapesAllowed) continue;
        break;
      default:
        break;
    }
    LogError(kModule, __LINE__, "%s type object %d inconnu", operation, static_cast<int>(o->kind));
  }
}

void ExtendByElements(Handle elements, FloatRect* box, int depth) {
  VisitElementPoints(elements, depth, "CalculeAireMinPath", true, true,
                     [box](float x, float y) { Extend(box, x, y); });
}

// Where an element starts and ends; false for an element that is not a
// line or a curve.
bool ElementEnds(const PDFObject& o, float* startX, float* startY, float* endX, float* endY) {
  if (o.kind == PDF_LINE) {
    *startX = o.line.x1, *startY = o.line.y1, *endX = o.line.x2, *endY = o.line.y2;
    return true;
  }
  if (o.kind == PDF_CURVE) {
    *startX = o.curve.startX, *startY = o.curve.startY, *endX = o.curve.endX, *endY = o.curve.endY;
    return true;
  }
  return false;
}

// One coordinate of a cubic curve at t.
double CubicAt(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The values of one coordinate of a cubic curve where it turns back: the
// roots in (0, 1) of its derivative.
template <typename Visit>
void VisitTurningPoints(double p0, double p1, double p2, double p3, Visit visit) {
  const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  auto at = [&](double t) {
    if (t > 0 && t < 1) visit(static_cast<float>(CubicAt(p0, p1, p2, p3, t)));
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) at(-c / b);
    return;
  }
  const double d = b * b - 4 * a * c;
  if (d < 0) return;
  const double r = std::sqrt(d);
  at((-b + r) / (2 * a));
  at((-b - r) / (2 * a));
}

void ExtendByDrawnElements(Handle elements, FloatRect* box, int depth) {
  const long count = CountHandleRecords(elements, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* o = ObjectAt(elements, i);
    if (o->kind == PDF_PATH && depth < kMaxNesting) {
      ExtendByDrawnElements(o->path.elements, box, depth + 1);
    } else if (o->kind == PDF_LINE) {
      Extend(box, o->line.x1, o->line.y1);
      Extend(box, o->line.x2, o->line.y2);
    } else if (o->kind == PDF_CURVE) {
      const PDFCurveData& k = o->curve;
      Extend(box, k.startX, k.startY);
      Extend(box, k.endX, k.endY);
      VisitTurningPoints(k.startX, k.control1X, k.control2X, k.endX, [&](float x) { Extend(box, x, k.startY); });
      VisitTurningPoints(k.startY, k.control1Y, k.control2Y, k.endY, [&](float y) { Extend(box, k.startX, y); });
    }
  }
}

int32_t ComplexityOf(Handle elements, int depth) {
  long count = CountHandleRecords(elements, sizeof(PDFObject));
  int lines = 0;
  for (long i = 0; i < count; ++i) {
    const PDFObject* o = ObjectAt(elements, i);
    switch (o->kind) {
      case PDF_LINE:
        if (++lines == 7) return kPathManyLines;
        break;
      case PDF_CURVE:
        return kPathCurved;
      case PDF_PATH:
        if (depth < kMaxNesting && ComplexityOf(o->path.elements, depth + 1) != 0) {
          return kPathManyLines;
        }
        break;
      case PDF_FRAME:
      case PDF_CHAR:
      case PDF_IMAGE:
        break;
      default:
        LogError(kModule, __LINE__, "CalculeComplexitePath type object %d inconnu",
                        static_cast<int>(o->kind));
        break;
    }
  }
  return lines >= 2 ? kPathFewLines : kPathSingleLine;
}

void OfferSlurPoint(SlurLimits* limits, float x, float y) {
  if (x < limits->startX) {
    limits->startX = x;
    limits->startY = y;
  }
  if (x > limits->endX) {
    limits->endX = x;
    limits->endY = y;
  }
}

void SlurLimitsOf(Handle elements, SlurLimits* limits, int depth) {
  VisitElementPoints(elements, depth, "CalculeLimiteSlurPath", false, false,
                     [limits](float x, float y) { OfferSlurPoint(limits, x, y); });
}

// The y range seen near one edge of the box.
struct EdgeRange {
  bool seen;
  float low, high;
  void Add(float y) {
    if (!seen || y < low) low = y;
    if (!seen || y > high) high = y;
    seen = true;
  }
};

bool SameColour(const PDFPathData& p, const RGBColor* colour) {
  return p.red == colour->red && p.green == colour->green && p.blue == colour->blue;
}

bool ModesCompatible(int32_t producerKind, int32_t objectMode, int32_t newMode) {
  if (producerKind == kProducerPathsAsSymbols || objectMode == newMode) return true;
  // A fill and a stroke of one shape are one symbol, whichever comes first.
  return (objectMode == FILL && newMode == STROKE) || (objectMode == STROKE && newMode == FILL);
}

bool BoxesNest(const FloatRect* a, const FloatRect* b) {
  if (FloatRectInside(a, b) || FloatRectInside(b, a)) return true;
  return std::fabs(a->left - b->left) < 2 && std::fabs(a->top - b->top) < 2 &&
         std::fabs(a->right - b->right) < 2 && std::fabs(a->bottom - b->bottom) < 2;
}

int32_t CountPageObjects(const RecPage* page, int32_t limit) {
  long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  if (count > page->objectCount) count = page->objectCount;
  if (count > limit) count = limit;
  return static_cast<int32_t>(count);
}

RecPath* RecordOf(PDFDocument* document, const PDFObject* object) {
  int32_t index = object->path.pathIndex;
  if (index < 0 || index >= CountHandleRecords(document->paths, sizeof(RecPath))) return nullptr;
  return PathRecordAt(document->paths, index);
}

// Appends the new outline to a record's, joined by a move from the
// record's end point to the new start point.
void AppendOutline(RecPath* record, PDFObject* object, Handle outline, float startX, float startY) {
  Size size = GetHandleSize(record->outline);
  bool ended = size > 0 && static_cast<uint8_t>((*record->outline)[size - 1]) == GlyphOp::END;
  if (!ended) {
    ReportLetalError(kModule, __LINE__, "FusionnePathAvecPrecedent Bad end of data");
  } else {
    SetHandleSize(record->outline, size - 1);
  }
  const float move[2] = {startX - object->path.endX, object->path.endY - startY};
  PutOutlineOp(record->outline, GlyphOp::RMOVETO, move, 2);
  HandAndHand(outline, record->outline);
}

// The points of a line or curve element in drawing order; 0 for other kinds.
int ElementPoints(const PDFObject* o, float points[8]) {
  if (o->kind == PDF_LINE) {
    const float p[4] = {o->line.x1, o->line.y1, o->line.x2, o->line.y2};
    std::memcpy(points, p, sizeof p);
    return 2;
  }
  if (o->kind == PDF_CURVE) {
    const float p[8] = {o->curve.startX, o->curve.startY, o->curve.control1X, o->curve.control1Y,
                        o->curve.control2X, o->curve.control2Y, o->curve.endX, o->curve.endY};
    std::memcpy(points, p, sizeof p);
    return 4;
  }
  return 0;
}

// True when the `count` elements from `moved` are those from `original`
// shifted by one offset, returned in dx and dy. Copies of one shape drawn at
// other places come through float transforms and differ in their last bits,
// so points agree within a hundredth of a unit.
bool SameElementsMoved(const PDFObject* original, const PDFObject* moved, long count, float* dx, float* dy) {
  constexpr float kTolerance = 0.01f;
  bool first = true;
  for (long i = 0; i < count; ++i) {
    if (original[i].kind != moved[i].kind) return false;
    float a[8], b[8];
    const int n = ElementPoints(&original[i], a);
    if (n == 0 || ElementPoints(&moved[i], b) != n) return false;
    for (int k = 0; k < n; ++k) {
      if (first) {
        *dx = b[0] - a[0];
        *dy = b[1] - a[1];
        first = false;
      }
      if (!(std::fabs(b[2 * k] - a[2 * k] - *dx) <= kTolerance) ||
          !(std::fabs(b[2 * k + 1] - a[2 * k + 1] - *dy) <= kTolerance))
        return false;
    }
  }
  return !first;
}

// A note head is about as wide as high, unlike the flags of one stem, which
// stack as copies too.
bool HeadShaped(const FloatRect* box) {
  const float height = box->bottom - box->top;
  return height > 0 && box->right - box->left >= 0.9f * height;
}

// Where a chord's heads stand from each other: straight above or below, a
// third or more apart, or beside, a second apart (the hooks of one rest
// climb by a fraction of their width instead).
bool StandsAbove(const FloatRect* box, float dx, float dy) {
  return std::fabs(dx) <= 0.05f * (box->right - box->left) && std::fabs(dy) >= 0.5f * (box->bottom - box->top);
}
bool StandsBeside(const FloatRect* box, float dx) { return std::fabs(dx) >= 0.5f * (box->right - box->left); }

// A second head of a chord overlapping an earlier path: the same head shape
// as the earlier path or as one of its pieces (a whole note's outline and
// hole, the chord's heads fused before), moved above, below or beside. Such
// heads overlap enough to collide, yet each is a symbol of its own.
bool IsAnotherHead(const PDFObject* object, const FloatRect* box, Handle elements, int32_t mode) {
  if (!HeadShaped(box) || elements == nullptr || object->path.elements == nullptr) return false;
  if (object->path.drawMode != mode) return false;
  const long count = CountHandleRecords(elements, sizeof(PDFObject));
  const long earlierCount = CountHandleRecords(object->path.elements, sizeof(PDFObject));
  const PDFObject* fresh = ObjectAt(elements, 0);
  for (long start = 0; count > 0 && start + count <= earlierCount; ++start) {
    float dx = 0, dy = 0;
    if (SameElementsMoved(ObjectAt(object->path.elements, start), fresh, count, &dx, &dy) &&
        (StandsAbove(box, dx, dy) || StandsBeside(box, dx)))
      return true;
  }
  return false;
}

bool DrawnWithCurves(Handle elements) {
  if (elements == nullptr) return false;
  for (long i = 0; i < CountHandleRecords(elements, sizeof(PDFObject)); ++i)
    if (ObjectAt(elements, i)->kind == PDF_CURVE) return true;
  return false;
}

// Two heads of different shapes overlapping straight above one another (a
// half note's open head over the black head of the voice below, or under
// it) are two notes; their control points make the boxes overlap. Heads
// are ovals, drawn with curves, unlike the straight pieces of beams. They
// are measured as drawn, centre to centre: an open head's control points
// reach further than a black head's, and its box would stand less than a
// third from the other's.
bool StackedHeads(const PDFObject* earlier, const FloatRect* box, Handle elements) {
  if (!DrawnWithCurves(elements) || !DrawnWithCurves(earlier->path.elements)) return false;
  FloatRect drawn, other;
  MeasureDrawnBox(elements, &drawn);
  MeasureDrawnBox(earlier->path.elements, &other);
  const float dx = (drawn.left + drawn.right - other.left - other.right) / 2, dy = drawn.top - other.top;
  return HeadShaped(&other) && HeadShaped(&drawn) && StandsAbove(&drawn, dx, dy) && StandsAbove(&other, dx, dy);
}

// A head that repeats a whole earlier path of the page straight above or
// below it, or beside it a second away, is a chord's head: it fuses into no
// other shape it touches (a flag drawn before it, whose end reaches it).
bool RepeatsAChordHead(RecPage* page, int32_t count, const FloatRect* box, Handle elements, const RGBColor* colour,
                       int32_t mode) {
  if (!HeadShaped(box) || elements == nullptr) return false;
  const long size = CountHandleRecords(elements, sizeof(PDFObject));
  if (size == 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    page->mergePairs += 1;
    if (!MergeBudgetLeft(page)) return false;
    const PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind != PDF_PATH || object->path.elements == nullptr || IsClipMode(object->path.drawMode)) continue;
    if (object->path.drawMode != mode || !SameColour(object->path, colour)) continue;
    if (CountHandleRecords(object->path.elements, sizeof(PDFObject)) != size) continue;
    float dx = 0, dy = 0;
    if (!SameElementsMoved(ObjectAt(object->path.elements, 0), ObjectAt(elements, 0), size, &dx, &dy)) continue;
    const bool second = StandsBeside(box, dx) && std::fabs(dx) <= 1.5f * (box->right - box->left) &&
                        std::fabs(dy) <= box->bottom - box->top;
    if (StandsAbove(box, dx, dy) || second) return true;
  }
  return false;
}

// The area the elements enclose, each run of joined elements closed back
// to its start; curves followed in eight straight steps.
double EnclosedArea(Handle elements) {
  constexpr int kSteps = 8;
  const long count = CountHandleRecords(elements, sizeof(PDFObject));
  double twice = 0, loop = 0;
  float startX = 0, startY = 0, penX = 0, penY = 0;
  bool open = false;
  auto edge = [&](float x1, float y1, float x2, float y2) { loop += double(x1) * y2 - double(x2) * y1; };
  auto close = [&] {
    if (open) edge(penX, penY, startX, startY);
    twice += loop;
    loop = 0;
    open = false;
  };
  for (long i = 0; i < count; ++i) {
    const PDFObject* o = ObjectAt(elements, i);
    float x0, y0, x1, y1;
    if (!ElementEnds(*o, &x0, &y0, &x1, &y1)) continue;
    if (open && (std::fabs(x0 - penX) > kSamePoint || std::fabs(y0 - penY) > kSamePoint)) close();
    if (!open) startX = penX = x0, startY = penY = y0, open = true;
    const PDFCurveData& k = o->curve;
    const int steps = o->kind == PDF_CURVE ? kSteps : 1;
    for (int step = 1; step <= steps; ++step) {
      const double t = double(step) / steps;
      const float x = o->kind == PDF_CURVE ? float(CubicAt(k.startX, k.control1X, k.control2X, k.endX, t)) : x1;
      const float y = o->kind == PDF_CURVE ? float(CubicAt(k.startY, k.control1Y, k.control2Y, k.endY, t)) : y1;
      edge(penX, penY, x, y);
      penX = x, penY = y;
    }
  }
  close();
  return std::fabs(twice) / 2;
}

// A band filling well under half of its box (a round head fills about
// three quarters); a flat one is also wider than high.
bool IsBand(Handle elements, bool flat) {
  FloatRect drawn;
  MeasureDrawnBox(elements, &drawn);
  const float width = drawn.right - drawn.left, height = drawn.bottom - drawn.top;
  if (!(height > 0) || (flat && !(height < width))) return false;
  return EnclosedArea(elements) < 0.4 * double(width) * height;
}

// A tie or slur drawn as a path: a flat band.
bool IsFlatBand(Handle elements) { return IsBand(elements, true); }

// A beam: straight pieces only, filled, whose ends are cut straight.
bool AsStraightBar(const PDFObject* path, PathBar* bar) {
  if (path->path.drawMode == STROKE || DrawnWithCurves(path->path.elements)) return false;
  return ConvertPathToLine(path, 1, &bar->x1, &bar->y1, &bar->x2, &bar->y2, &bar->thickness) && bar->thickness > 0;
}

bool IsStraightBar(const PDFObject* path) {
  PathBar bar;
  return AsStraightBar(path, &bar);
}

// The path the capture is offered, seen as an object like the earlier one.
PDFObject FreshPath(const PDFObject* earlier, const FloatRect* box, Handle elements, int32_t mode) {
  PDFObject fresh = *earlier;
  fresh.path.elements = elements;
  fresh.path.box = *box;
  fresh.path.drawMode = mode;
  fresh.path.lineWidth = 0;
  return fresh;
}

// Two beams of one group, one drawn over the other: straight bars of one
// slope whose bands stay apart. On a steep, short group their boxes overlap
// well, yet each is a beam; fused, the pair reads as one black shape.
bool BarsStackApart(const PDFObject* earlier, const FloatRect* box, Handle elements, int32_t mode) {
  const PDFObject fresh = FreshPath(earlier, box, elements, mode);
  PathBar a, b;
  if (!AsStraightBar(earlier, &a) || !AsStraightBar(&fresh, &b)) return false;
  const float left = std::max(a.x1, b.x1), right = std::min(a.x2, b.x2);
  if (!(right > left) || !(a.x2 > a.x1) || !(b.x2 > b.x1)) return false;
  const float slopeA = (a.y2 - a.y1) / (a.x2 - a.x1), slopeB = (b.y2 - b.y1) / (b.x2 - b.x1);
  if (!(std::fabs(slopeA - slopeB) < kParallelSlopes)) return false;
  const float x = (left + right) / 2;
  const float yA = a.y1 + (x - a.x1) * slopeA, yB = b.y1 + (x - b.x1) * slopeB;
  return std::fabs(yA - yB) > (a.thickness + b.thickness) / 2;
}

// A slur crossing a beam holds the beam inside its box and touches its ink,
// yet neither is a piece of the other. A slur between the staves may rise
// more than it runs.
bool BarCrossesBand(const PDFObject* earlier, const FloatRect* box, Handle elements, int32_t mode) {
  const PDFObject fresh = FreshPath(earlier, box, elements, mode);
  const auto band = [](const PDFObject* path) {
    return DrawnWithCurves(path->path.elements) && IsBand(path->path.elements, false);
  };
  return (IsStraightBar(&fresh) && band(earlier)) || (IsStraightBar(earlier) && band(&fresh));
}

bool Fuse(int32_t objectCount, PDFDocument* document, const FloatRect* box, Handle elements,
          Handle outline, float startX, float startY, float endX, float endY,
          const RGBColor* colour, int32_t mode, int depth) {
  RecPage* page = &document->currentPage;
  int32_t count = CountPageObjects(page, objectCount);
  const bool chordHead = document->producerKind == kProducerPathsAsSymbols &&
                         RepeatsAChordHead(page, count, box, elements, colour, mode);
  const bool newIsBand = document->producerKind == kProducerPathsAsSymbols && IsFlatBand(elements);
  bool fused = false;
  for (int32_t i = 0; i < count; ++i) {
    page->mergePairs += 1;
    if (!MergeBudgetLeft(page)) break;
    PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind != PDF_PATH || object->path.elements == nullptr) continue;
    if (IsClipMode(object->path.drawMode)) continue;
    if (!ModesCompatible(document->producerKind, object->path.drawMode, mode)) continue;
    if (!SameColour(object->path, colour)) continue;
    bool overlap = document->producerKind == kProducerPathsAsSymbols &&
                   (PathsCollide(&object->path.box, box) || PathsStackAsHooks(&object->path.box, box));
    // A tie or slur ends at the heads it joins: it collides with them, yet
    // each is a symbol of its own.
    if (overlap && newIsBand != IsFlatBand(object->path.elements)) overlap = false;
    if (overlap && BarsStackApart(object, box, elements, mode)) overlap = false;
    if (!overlap) {
      overlap = BoxesNest(&object->path.box, box) && !BarCrossesBand(object, box, elements, mode) &&
                PathsShareInk(document, outline, startX, startY, box, object);
    }
    if (!overlap) continue;

    RecPath* record = RecordOf(document, object);
    if (document->producerKind == kProducerPathsAsSymbols &&
        (IsAnotherHead(object, box, elements, mode) || StackedHeads(object, box, elements)))
      continue;
    if (record && std::fabs(object->path.startX - startX) <= 1 &&
        std::fabs(object->path.startY - startY) <= 1 &&
        OutlinesIdentical(outline, record->outline)) {
      DumpPrintf("Identical to #%ld, ignored\n", static_cast<long>(object->pdfIndex));
      object->path.drawMode = FILL;
      return true;
    }
    if (chordHead) continue;

    if (HandAndHand(elements, object->path.elements) != noErr) continue;
    CalculeAireMinPath(object->path.elements, &object->path.box);
    fused = true;
    if (outline == nullptr || record == nullptr || record->outline == nullptr) continue;
    record->complexity = CalculeComplexitePath(object->path.elements);
    AppendOutline(record, object, outline, startX, startY);
    object->path.endX = endX;
    object->path.endY = endY;
    DumpPrintf("Fuse to #%ld\n", static_cast<long>(object->pdfIndex));
    if (document->producerKind == kProducerPathsAsSymbols && depth < kMaxNesting) {
      RGBColor own{object->path.red, object->path.green, object->path.blue};
      if (Fuse(i, document, &object->path.box, object->path.elements, record->outline,
               object->path.startX, object->path.startY, object->path.endX, object->path.endY, &own,
               object->path.drawMode, depth + 1)) {
        object->kind = 0;
      }
    }
  }
  return fused;
}

// Inked pixels of an 8-bit coverage offscreen, or of both.
int64_t CountInk(GWorldPtr first, GWorldPtr second, int32_t width, int32_t height) {
  int32_t rowBytesA = 0, rowBytesB = 0;
  int16_t depth = 8;
  Rect bounds;
  uint8_t* a = GetPortPixMapInfo(first, &bounds, &rowBytesA, &depth);
  uint8_t* b = second ? GetPortPixMapInfo(second, &bounds, &rowBytesB, &depth) : nullptr;
  if (a == nullptr || (second && b == nullptr)) return 0;
  int64_t count = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* rowA = a + static_cast<int64_t>(y) * rowBytesA;
    const uint8_t* rowB = b ? b + static_cast<int64_t>(y) * rowBytesB : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      if (rowA[x] != 0 && (rowB == nullptr || rowB[x] != 0)) ++count;
    }
  }
  return count;
}

}  // namespace

// ---- Measures ----

void CalculeAireMinPath(Handle elements, FloatRect* outBox) {
  *outBox = FloatRect{999999, 999999, -999999, -999999};
  ExtendByElements(elements, outBox, 0);
}

void MeasureDrawnBox(Handle elements, FloatRect* outBox) {
  *outBox = FloatRect{999999, 999999, -999999, -999999};
  ExtendByDrawnElements(elements, outBox, 0);
}

int32_t CalculeComplexitePath(Handle elements) { return ComplexityOf(elements, 0); }

void CalculeLimiteSlurPath(Handle elements, SlurLimits* limits) {
  SlurLimitsOf(elements, limits, 0);
}

bool ConvertPathToLine(const PDFObject* pathObject, float tolerance, float* outX1, float* outY1,
                       float* outX2, float* outY2, float* outThickness) {
  const PDFPathData& p = pathObject->path;
  const float widening = p.drawMode == STROKE ? p.lineWidth : 0;
  const float g = tolerance + widening;
  EdgeRange left{false, 0, 0};
  EdgeRange right{false, 0, 0};
  auto offer = [&](float x, float y) {
    if (std::fabs(x - p.box.left) <= g) {
      left.Add(y);
    } else if (std::fabs(x - p.box.right) <= g) {
      right.Add(y);
    }
  };
  long count = CountHandleRecords(p.elements, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject* o = ObjectAt(p.elements, i);
    if (o->kind == PDF_LINE) {
      offer(o->line.x1, o->line.y1);
      offer(o->line.x2, o->line.y2);
    } else if (o->kind == PDF_CURVE) {
      offer(o->curve.startX, o->curve.startY);
      offer(o->curve.control1X, o->curve.control1Y);
      offer(o->curve.control2X, o->curve.control2Y);
      offer(o->curve.endX, o->curve.endY);
    } else {
      ReportLetalError(kModule, __LINE__, "ConvertPathToLine type object %d inconnu",
                              static_cast<int>(o->kind));
    }
  }
  // An edge with no point near it gives no end to the bar.
  if (!left.seen || !right.seen) return false;
  const float leftHeight = left.high - left.low;
  const float rightHeight = right.high - right.low;
  if (std::fabs(leftHeight - rightHeight) > g) return false;
  *outX1 = p.box.left;
  *outY1 = (left.low + left.high) / 2;
  *outX2 = p.box.right;
  *outY2 = (right.low + right.high) / 2;
  *outThickness = leftHeight + widening;
  return true;
}

long ConvertPathPiecesToLines(const PDFObject* pathObject, float tolerance, PathBar* bars, long max) {
  Handle elements = pathObject->path.elements;
  const long count = CountHandleRecords(elements, sizeof(PDFObject));
  // A piece ends where the next element does not start at its pen.
  long pieces = 0, first = 0;
  float penX = 0, penY = 0;
  for (long i = 0; i <= count; ++i) {
    float startX = 0, startY = 0, endX = 0, endY = 0;
    if (i < count && !ElementEnds(*ObjectAt(elements, i), &startX, &startY, &endX, &endY)) return 0;
    const bool breaks = i == count || (i > first && (std::fabs(startX - penX) > kSamePoint ||
                                                     std::fabs(startY - penY) > kSamePoint));
    if (breaks && i > first) {
      if (pieces >= max) return 0;
      Handle piece = NewHandleBudget(0);
      if (!piece) return 0;
      bool ok = true;
      for (long k = first; k < i && ok; ++k) 
        ok = PtrAndHandBudget(ObjectAt(elements, k), piece, sizeof(PDFObject)) == noErr;
      PDFObject part = *pathObject;
      part.path.elements = piece;
      CalculeAireMinPath(piece, &part.path.box);
      PathBar& bar = bars[pieces];
      ok = ok && ConvertPathToLine(&part, tolerance, &bar.x1, &bar.y1, &bar.x2, &bar.y2, &bar.thickness);
      DisposeHandleBudget(piece);
      if (!ok) return 0;
      ++pieces;
      first = i;
    }
    penX = endX, penY = endY;
  }
  return pieces >= 2 ? pieces : 0;
}

// ---- Fusion ----

bool PathsCollide(const FloatRect* existingBox, const FloatRect* newBox) {
  FloatRect overlap;
  if (!IntersectFloatRect(existingBox, newBox, &overlap)) return false;
  const float widthA = existingBox->right - existingBox->left;
  const float widthB = newBox->right - newBox->left;
  const float areaA = widthA * (existingBox->bottom - existingBox->top);
  const float areaB = widthB * (newBox->bottom - newBox->top);
  if (!(areaA > 0) || !(areaB > 0)) return false;
  const float widthRatio = widthA > widthB ? widthA / widthB : widthB / widthA;
  if (!(widthRatio < 1.5f)) return false;
  const float overlapArea = (overlap.right - overlap.left) * (overlap.bottom - overlap.top);
  const float ratioA = overlapArea / areaA;
  const float ratioB = overlapArea / areaB;
  const float ratio = ratioA > ratioB ? ratioA : ratioB;
  DumpPrintf("Collision :%f\n", ratio);
  return ratio > 0.18f;
}

bool PathsStackAsHooks(const FloatRect* existingBox, const FloatRect* newBox) {
  const float width = newBox->right - newBox->left;
  const float height = newBox->bottom - newBox->top;
  const float existingWidth = existingBox->right - existingBox->left;
  if (!(width > 0) || !(height > 0) || !(existingWidth >= 0.95f * width) || !(existingWidth <= 2 * width)) {
    return false;
  }
  // The hooks climb to the right: a hook below the earlier ones sits to the
  // left of them, one above to the right. A chord's heads stand straight
  // over each other, and a second's side by side, a whole head's width off.
  float gap, shift;
  if (newBox->top >= existingBox->top) {
    gap = newBox->top - existingBox->bottom;
    shift = existingBox->left - newBox->left;
  } else {
    gap = existingBox->top - newBox->bottom;
    shift = newBox->right - existingBox->right;
  }
  return gap >= -0.1f * height && gap <= 0.25f * height && shift >= 0.1f * width && shift <= 0.4f * width;
}

bool PathsShareInk(PDFDocument* document, Handle newOutline, float startX, float startY,
                   const FloatRect* newBox, const PDFObject* pathObject) {
  if (pathObject->kind != PDF_PATH || newOutline == nullptr) return false;
  RecPath* record = RecordOf(document, pathObject);
  if (record == nullptr || record->outline == nullptr) return false;
  const FloatRect& objectBox = pathObject->path.box;
  const float left = std::fmin(objectBox.left, newBox->left);
  const float top = std::fmin(objectBox.top, newBox->top);
  const float right = std::fmax(objectBox.right, newBox->right);
  const float bottom = std::fmax(objectBox.bottom, newBox->bottom);
  const float widthF = right - left;
  const float heightF = bottom - top;
  if (!(widthF >= 1 && heightF >= 1 && widthF < 32768 && heightF < 32768)) return false;
  const int16_t width = static_cast<int16_t>(widthF);
  const int16_t height = static_cast<int16_t>(heightF);
  // Shapes larger than any page are not compared pixel by pixel.
  const int64_t area = static_cast<int64_t>(width) * height;
  if (area > kMaxCoverageArea) return false;
  RecPage* page = &document->currentPage;
  page->mergePixels += 2 * area;
  if (!MergeBudgetLeft(page)) return false;

  GrafPtr previous = GetPort();
  GWorldPtr fresh = NewCoverageWorld(width, height);
  GWorldPtr existing = NewCoverageWorld(width, height);
  bool share = false;
  if (fresh && existing) {
    SetPort(fresh);
    DrawOutlineHandle(newOutline, nullptr, startX - left, startY - top, true, nullptr);
    SetPort(existing);
    DrawOutlineHandle(record->outline, nullptr, pathObject->path.startX - left,
                      pathObject->path.startY - top, true, nullptr);
    SetPort(previous);
    const int64_t inked = CountInk(fresh, nullptr, width, height);
    const int64_t common = CountInk(fresh, existing, width, height);
    share = inked > 0 && static_cast<double>(common) / static_cast<double>(inked) > 0.01;
  }
  SetPort(previous);
  if (fresh) DisposeGWorld(fresh);
  if (existing) DisposeGWorld(existing);
  return share;
}

bool FusionnePathAvecPrecedent(int32_t objectCount, PDFDocument* document, const FloatRect* box,
                               Handle elements, Handle outline, float startX, float startY,
                               float endX, float endY, const RGBColor* colour, int32_t mode) {
  return Fuse(objectCount, document, box, elements, outline, startX, startY, endX, endY, colour,
              mode, 0);
}

// ---- Outline comparison ----

uint8_t NextOutlineDrawingOp(OutlineCursor* cursor, uint8_t** outPaintMode) {
  while (cursor->at < cursor->end) {
    const uint8_t op = *cursor->at++;
    const size_t remaining = static_cast<size_t>(cursor->end - cursor->at);
    size_t skip = 0;
    switch (op) {
      case GlyphOp::HSTEM:
      case GlyphOp::VSTEM:
        if (remaining < 1) return GlyphOp::END;
        skip = 1 + static_cast<size_t>(*cursor->at) * kOutlineValueSize;
        break;
      case GlyphOp::CLOSEPATH:
        skip = 1;
        break;
      case GlyphOp::SEAC:
        skip = 20;
        break;
      case GlyphOp::HSBW:
        skip = 8;
        break;
      case GlyphOp::SBW:
        skip = 16;
        break;
      case GlyphOp::LINESETUP:
        skip = 12;
        break;
      case GlyphOp::OPENPATH:
        if (remaining < 1) return GlyphOp::END;
        if (outPaintMode) *outPaintMode = cursor->at;
        skip = 1;
        break;
      case GlyphOp::VMOVETO:
      case GlyphOp::RLINETO:
      case GlyphOp::HLINETO:
      case GlyphOp::VLINETO:
      case GlyphOp::RRCURVETO:
      case GlyphOp::ENDCHAR:
      case GlyphOp::RMOVETO:
      case GlyphOp::HMOVETO:
      case GlyphOp::VHCURVETO:
      case GlyphOp::HVCURVETO:
      case GlyphOp::RLINETOOFFCURVE:
      case GlyphOp::END:
        return op;
      default:
        LogError(kModule, __LINE__, "unknown command %d in glyph", op);
        break;
    }
    if (skip > remaining) return GlyphOp::END;
    cursor->at += skip;
  }
  return GlyphOp::END;
}

namespace {

int OperandWords(uint8_t op) {
  switch (op) {
    case GlyphOp::RLINETO:
    case GlyphOp::RMOVETO:
    case GlyphOp::RLINETOOFFCURVE:
      return 2;
    case GlyphOp::RRCURVETO:
      return 6;
    case GlyphOp::VHCURVETO:
    case GlyphOp::HVCURVETO:
      return 4;
    case GlyphOp::ENDCHAR:
    case GlyphOp::END:
      return 0;
    default:
      return 1;
  }
}

bool IsEnding(uint8_t op) { return op == GlyphOp::ENDCHAR || op == GlyphOp::END; }

}  // namespace

bool OutlinesIdentical(Handle outlineA, Handle outlineB) {
  if (outlineA == nullptr || outlineB == nullptr || *outlineA == nullptr || *outlineB == nullptr) {
    return false;
  }
  OutlineCursor a{reinterpret_cast<uint8_t*>(*outlineA),
                  reinterpret_cast<uint8_t*>(*outlineA) + GetHandleSize(outlineA)};
  OutlineCursor b{reinterpret_cast<uint8_t*>(*outlineB),
                  reinterpret_cast<uint8_t*>(*outlineB) + GetHandleSize(outlineB)};
  uint8_t* modeA = nullptr;
  uint8_t* modeB = nullptr;
  int64_t sumX[2] = {0, 0};
  int64_t sumY[2] = {0, 0};
  int64_t steps = 0;
  bool identical = false;
  for (;;) {
    const uint8_t opA = NextOutlineDrawingOp(&a, modeA ? nullptr : &modeA);
    const uint8_t opB = NextOutlineDrawingOp(&b, modeB ? nullptr : &modeB);
    if (IsEnding(opA) && IsEnding(opB)) {
      identical = true;
      break;
    }
    if (opA != opB) {
      if (opA == GlyphOp::END || opB == GlyphOp::END) {
        const int other = opA == GlyphOp::END ? 1 : 0;
        identical = std::llabs(sumX[other]) < steps && std::llabs(sumY[other]) < steps;
      }
      break;
    }
    const size_t bytes = static_cast<size_t>(OperandWords(opA)) * kOutlineValueSize;
    if (bytes > static_cast<size_t>(a.end - a.at) || bytes > static_cast<size_t>(b.end - b.at)) {
      break;
    }
    if (memcmp(a.at, b.at, bytes) != 0) break;
    if (opA == GlyphOp::RLINETO) {
      const int32_t dx = LoadOutlineValue(a.at);
      const int32_t dy = LoadOutlineValue(a.at + kOutlineValueSize);
      for (int i = 0; i < 2; ++i) {
        sumX[i] += dx;
        sumY[i] += dy;
      }
    }
    a.at += bytes;
    b.at += bytes;
    ++steps;
  }
  if (identical && modeA && modeB) {
    if (*modeA == STROKE && *modeB != STROKE) *modeA = FILL;
    if (*modeB == STROKE && *modeA != STROKE) *modeB = FILL;
  }
  return identical;
}

// ---- Path records after capture ----

void RenumberPathIndex(PDFDocument* document, int32_t newIndex, int32_t removedIndex) {
  long pageCount = CountHandleRecords(document->pages, sizeof(RecPage));
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    long count = CountHandleRecords(page->objects, sizeof(PDFObject));
    for (long i = 0; i < count; ++i) {
      PDFObject* object = ObjectAt(page->objects, i);
      if (object->kind != PDF_PATH) continue;
      if (object->path.pathIndex == removedIndex) {
        object->path.pathIndex = newIndex;
      } else if (object->path.pathIndex > removedIndex) {
        object->path.pathIndex -= 1;
      }
    }
  }
}

bool MergeIdenticalPaths(PDFDocument* document) {
  if (!DebugSwitchOn(kDebugMergeIdenticalPaths)) return true;
  SetProgressPhase(2);
  long count = CountHandleRecords(document->paths, sizeof(RecPath));
  for (long i = 1; i < count;) {
    if (UserAskedToStop()) return false;
    RecPath* later = PathRecordAt(document->paths, i);
    long duplicateOf = -1;
    for (long j = 0; j < i && duplicateOf < 0; ++j) {
      RecPath* earlier = PathRecordAt(document->paths, j);
      if (later->outline == nullptr || earlier->outline == nullptr) continue;
      Size size = GetHandleSize(later->outline);
      if (size != GetHandleSize(earlier->outline)) continue;
      if (later->outlineHash == 0) Md5Fold32(*later->outline, size, &later->outlineHash);
      if (earlier->outlineHash == 0) Md5Fold32(*earlier->outline, size, &earlier->outlineHash);
      // Equal hashes are confirmed byte for byte: a 32-bit hash alone can
      // join two different shapes.
      if (later->outlineHash == earlier->outlineHash &&
          memcmp(*later->outline, *earlier->outline, static_cast<size_t>(size)) == 0) {
        duplicateOf = j;
      }
    }
    if (duplicateOf < 0) {
      ++i;
      continue;
    }
    DisposeHandle(later->outline);
    RecPath* records = PathRecordAt(document->paths, 0);
    memmove(records + i, records + i + 1, static_cast<size_t>(count - i - 1) * sizeof(RecPath));
    --count;
    SetHandleSize(document->paths, static_cast<Size>(count * sizeof(RecPath)));
    for (long k = i; k < count; ++k) PathRecordAt(document->paths, k)->pathIndex = k;
    RenumberPathIndex(document, static_cast<int32_t>(duplicateOf), static_cast<int32_t>(i));
  }
  return true;
}

bool IdentifyPaths(PDFDocument* document) {
  SetProgressPhase(3);
  long count = CountHandleRecords(document->paths, sizeof(RecPath));
  for (long i = 0; i < count; ++i) {
    if (UserAskedToStop()) return false;
    DrawProgressBar(i, count);
    RecPath* record = PathRecordAt(document->paths, i);
    if (record->complexity <= 0 || !record->inked || record->outline == nullptr) continue;
    GlyphInfo result = record->identification;
    IdentifyOutlineAsSymbol(document, -1, record->outline, nullptr, &result);
    PathRecordAt(document->paths, i)->identification = result;
    WritePathIdentificationFiles(document, i);
  }
  DrawProgressBar(count, count);
  return true;
}

bool IsSlurPath(PDFDocument* document, const PDFObject* object) {
  if (object->kind != PDF_PATH) return false;
  RecPath* record = RecordOf(document, object);
  if (record == nullptr || record->complexity <= 1) return false;
  const int32_t code = record->identification.symbolCode;
  return code == LIAISON_SEULE_HAUT || code == LIAISON_SEULE_BAS || code == SLUR;
}

bool IsPathSymbolCandidate(PDFDocument* document, const RecPath* pathRecord) {
  const int32_t code = pathRecord->identification.symbolCode;
  if (code == LIAISON_SEULE_HAUT || code == LIAISON_SEULE_BAS || code == SLUR) return false;
  if (code == CORPS_FRITE_NOIRE) return true;
  if (!IsNoteCode(code) || document->producerKind == kProducerPathsAsSymbols) {
    return true;
  }
  return pathRecord->complexity >= 2;
}
