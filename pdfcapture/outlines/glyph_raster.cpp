// The pending outline and its rendering through FreeType's smooth
// rasteriser (direct spans into the current port) and outline stroker.
//
// FreeType's outline counts are 16-bit: a pending outline of more points is
// rendered in pieces cut at contour ends, a single contour beyond the limit
// is cut at its last on-curve point within it, and a stroke whose result
// would pass the limit is made from smaller pieces of its input.
//
// The smooth rasteriser keeps its cell pool on its own stack and offers no
// public way to hand it a larger one; it cuts the rows into bands by itself
// but cannot cut a single row, so a row crossed by a long, nearly level edge
// overflows it. The rows it has not delivered are then rendered again in
// narrower columns of the clip box until every row fits. Its spans carry x
// in 16 bits, so every outline is moved to start at the rasteriser's pixel
// (0, 0) and the span hooks move the spans back.
#include "pdfcapture/outlines/glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_RENDER_H
#include FT_STROKER_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr const char* kModule = "drawglypheadobetype";

FT_Library gLibrary = nullptr;

// The smooth renderer is made the current one so that FT_Outline_Render
// never tries another first.
FT_Library Library() {
  if (gLibrary) return gLibrary;
  if (FT_Init_FreeType(&gLibrary) != 0) {
    gLibrary = nullptr;
    return nullptr;
  }
  FT_Module smooth = FT_Get_Module(gLibrary, "smooth");
  if (smooth) FT_Set_Renderer(gLibrary, reinterpret_cast<FT_Renderer>(smooth), 0, nullptr);
  return gLibrary;
}

// ---- Pending outline ----

struct PendingOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<int32_t> contourEnds;
  bool failed = false;  // a point could not be stored: the outline is dropped
};
PendingOutline gPending;

// ---- Raster target ----

enum class Hook { kPaint, kMeasure };

struct RasterTarget {
  uint8_t* base = nullptr;
  int32_t rowBytes = 0;
  int32_t bytesPerPixel = 1;
  int32_t width = 0, height = 0;  // pixels the buffer holds
  FT_BBox clip = {0, 0, 0, 0};
  Hook hook = Hook::kPaint;
  bool hasColor = false;
  uint8_t blue = 0, green = 0, red = 0;
};
RasterTarget gTarget;

int32_t gExtent[4] = {99999, 99999, -99999, -99999};

// The measuring clip: the whole plane that the points can reach.
constexpr FT_Pos kMeasureClip = 1000000;
// FreeType's spans carry x in 16 bits and it cuts the rows into bands that
// each walk the whole outline: a measured outline wider or taller than this
// many pixels is measured at half the resolution, or a quarter, and so on.
constexpr FT_Pos kRasterSpan = 32000;
// The rows that the renders of one outline may visit in all while its rows
// overflow the rasteriser (each render walks the outline once per band of
// rows): a glyph measured at size 1000 needs a few hundred thousand.
constexpr FT_Pos kRowBudget = 2000000;

// Where the rasteriser's pixel (0, 0) lies, and the power of two by which
// its pixels are larger than the target's (measuring only).
FT_Pos gOriginX = 0, gOriginY = 0;
int gShift = 0;
// The last row a span was delivered for during the current render, and the
// renders the current outline may still use.
FT_Pos gLastRow = 0;
FT_Pos gRowsLeft = 0;

// Pixels beyond +-1e6 are far outside any port; the bound keeps the 26.6
// conversion defined (FreeType then refuses the outline as invalid).
FT_Pos ToFixed26(float pixels) {
  if (!(pixels == pixels)) return 0;
  float bounded = std::max(-1.0e6f, std::min(1.0e6f, pixels));
  return FT_Pos(bounded * 64.0f);
}

void AddPoint(const GlyphMatrix* matrix, float x, float y, char tag) {
  if (gPending.failed) return;
  if (matrix) {
    float tx = float(matrix->a * x + matrix->c * y + matrix->e);
    float ty = float(matrix->b * x + matrix->d * y + matrix->f);
    x = tx;
    y = ty;
  }
  try {
    gPending.points.push_back(FT_Vector{ToFixed26(x), ToFixed26(y)});
    gPending.tags.push_back(tag);
  } catch (const std::bad_alloc&) {
    gPending.failed = true;
  }
}

void PaintSpans(int rasterY, int count, const FT_Span* spans, void*) {
  gLastRow = std::max<FT_Pos>(gLastRow, rasterY);
  const RasterTarget& t = gTarget;
  const FT_Pos y = gOriginY + rasterY;
  if (!t.base || y < 0 || y >= t.height) return;
  uint8_t* row = t.base + size_t(y) * size_t(t.rowBytes);
  for (int i = 0; i < count; ++i) {
    const FT_Pos x = gOriginX + spans[i].x;
    int32_t start = int32_t(std::max<FT_Pos>(x, 0));
    int32_t end = int32_t(std::min<FT_Pos>(x + spans[i].len, t.width));
    uint8_t coverage = spans[i].coverage;
    if (t.bytesPerPixel == 1) {
      for (int32_t x = start; x < end; ++x) row[x] = coverage;
      continue;
    }
    for (int32_t x = start; x < end; ++x) {
      uint8_t* p = row + size_t(x) * size_t(t.bytesPerPixel);
      p[0] = BlendGlyphByte(p[0], t.blue, coverage);
      p[1] = BlendGlyphByte(p[1], t.green, coverage);
      p[2] = BlendGlyphByte(p[2], t.red, coverage);
    }
  }
}

// At a coarser resolution a raster pixel stands for a square of target
// pixels: the extent takes the whole square.
void MeasureSpans(int rasterY, int count, const FT_Span* spans, void*) {
  gLastRow = std::max<FT_Pos>(gLastRow, rasterY);
  const FT_Pos y = gOriginY + rasterY;
  gExtent[1] = std::min(gExtent[1], int32_t(y * (FT_Pos(1) << gShift)));
  gExtent[3] = std::max(gExtent[3], int32_t((y + 1) * (FT_Pos(1) << gShift) - 1));
  for (int i = 0; i < count; ++i) {
    const FT_Pos x = gOriginX + spans[i].x;
    gExtent[0] = std::min(gExtent[0], int32_t(x * (FT_Pos(1) << gShift)));
    gExtent[2] = std::max(gExtent[2], int32_t((x + spans[i].len) * (FT_Pos(1) << gShift)));
  }
}

// FreeType's results under the rasteriser's own numbering.
struct RasterResult {
  FT_Error error;
  int code;
  const char* name;
};
constexpr RasterResult kRasterResults[] = {
    {FT_Err_Raster_Uninitialized, -1, "Raster_Err_Raster_Uninitialized"},
    {FT_Err_Raster_Overflow, -2, "Raster_Err_Overflow"},
    {FT_Err_Raster_Negative_Height, -3, "Raster_Err_Raster_Negative_Height"},
    {FT_Err_Invalid_Outline, -4, "Raster_Err_Invalid_Outline"},
    {FT_Err_Cannot_Render_Glyph, -5, "Raster_Err_Cannot_Render_Glyph"},
    {FT_Err_Out_Of_Memory, -6, "Please increase POOLSIZE"},
};

void ReportRasterResult(FT_Error error) {
  for (const RasterResult& r : kRasterResults) {
    if (r.error == error) {
      LogError(kModule, __LINE__, "Tlv_ft_grays_raster %d %s", r.code, r.name);
      return;
    }
  }
  ReportLetalError(kModule, __LINE__, "Tlv_ft_grays_raster %d unknow error", int(error));
}

// Renders the outline within the clip. When a row overflows the
// rasteriser, the rows it delivered stay as they are and the rest of the
// clip is rendered again in two halves, each of which may be halved again:
// a column a few hundred pixels wide always fits.
void RenderColumns(FT_Library library, FT_Outline* outline, FT_BBox clip) {
  FT_Raster_Params params = {};
  params.source = outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = gTarget.hook == Hook::kMeasure ? MeasureSpans : PaintSpans;
  params.clip_box = clip;
  gLastRow = clip.yMin - 1;
  gRowsLeft -= std::max<FT_Pos>(clip.yMax - clip.yMin, 0);
  FT_Error error = FT_Outline_Render(library, outline, &params);
  // Rows come in increasing order and a failing band stops the render:
  // every row up to the last one delivered is complete.
  FT_BBox rest = clip;
  rest.yMin = std::max(clip.yMin, gLastRow + 1);
  if (error == FT_Err_Raster_Overflow && clip.xMax - clip.xMin > 1 &&
      2 * (rest.yMax - rest.yMin) <= gRowsLeft) {
    const FT_Pos middle = clip.xMin + (clip.xMax - clip.xMin) / 2;
    FT_BBox left = rest, right = rest;
    left.xMax = middle;
    right.xMin = middle;
    RenderColumns(library, outline, left);
    RenderColumns(library, outline, right);
    return;
  }
  if (error) ReportRasterResult(error);
}

// A 26.6 coordinate as a pixel of the rasteriser, rounded down or up.
FT_Pos FloorPixel(FT_Pos fixed, int shift) { return (fixed >> 6) >> shift; }
FT_Pos CeilPixel(FT_Pos fixed, int shift) { return -((-fixed) >> 6 >> shift); }

// Renders the outline through the hook of the target within `clip`, in
// pixels of the rasteriser at `shift` (2^shift target pixels each), after
// swapping x and y when `transposed`. The outline is moved so that the clip
// starts at the rasteriser's pixel (0, 0): moving it by whole pixels leaves
// every coverage as it was, and keeps span x within 16 bits.
void RenderClipped(FT_Library library, const FT_Outline* outline, int shift, bool transposed, FT_BBox clip) {
  FT_Outline moved = *outline;
  std::vector<FT_Vector> copy;
  if (shift > 0 || transposed) {
    // A copy at the coarser resolution or turned; the pending points stay
    // as they are.
    try {
      copy.resize(size_t(std::max<short>(outline->n_points, 0)));
    } catch (const std::bad_alloc&) {
      ReportRasterResult(FT_Err_Out_Of_Memory);
      return;
    }
    for (size_t i = 0; i < copy.size(); ++i) {
      const FT_Vector& p = outline->points[i];
      copy[i] = transposed ? FT_Vector{p.y >> shift, p.x >> shift} : FT_Vector{p.x >> shift, p.y >> shift};
    }
    moved.points = copy.data();
  }
  gOriginX = clip.xMin;
  gOriginY = clip.yMin;
  gShift = shift;
  gRowsLeft = kRowBudget;
  FT_Outline_Translate(&moved, -gOriginX * 64, -gOriginY * 64);
  RenderColumns(library, &moved, FT_BBox{0, 0, clip.xMax - clip.xMin, clip.yMax - clip.yMin});
  if (copy.empty()) FT_Outline_Translate(&moved, gOriginX * 64, gOriginY * 64);
  gOriginX = gOriginY = 0;
  gShift = 0;
}

// The smallest shift at which the box spans at most `span` pixels.
int ShiftForSpan(const FT_BBox& box, FT_Pos span) {
  int shift = 0;
  while (shift < 30 && std::max(CeilPixel(box.xMax, shift) - FloorPixel(box.xMin, shift),
                                CeilPixel(box.yMax, shift) - FloorPixel(box.yMin, shift)) > span)
    ++shift;
  return shift;
}

// The box's pixels at the shift within the target's clip.
FT_BBox ClipAtShift(const FT_BBox& box, int shift) {
  FT_BBox clip;
  clip.xMin = std::max(FloorPixel(gTarget.clip.xMin * 64, shift), FloorPixel(box.xMin, shift));
  clip.yMin = std::max(FloorPixel(gTarget.clip.yMin * 64, shift), FloorPixel(box.yMin, shift));
  clip.xMax = std::min(CeilPixel(gTarget.clip.xMax * 64, shift), CeilPixel(box.xMax, shift));
  clip.yMax = std::min(CeilPixel(gTarget.clip.yMax * 64, shift), CeilPixel(box.yMax, shift));
  return clip;
}

// Measuring walks every pixel row and edge crossing of the outline, so the
// time grows with its size in pixels: a large outline is measured at a
// coarse resolution first, then each side of that extent again at the full
// resolution, within a strip two coarse pixels deep around it (the left and
// right sides with x and y swapped, so that each strip is a few rows). The
// time then depends on the outline's points, not on its size. At so coarse
// a pass the rough side may lie more than a coarse pixel off, so a strip
// that shows no ink moves inward until it does, and one whose ink touches
// its outer row moves outward until its ink stops short of it: the sides
// found are those of the full resolution.
constexpr FT_Pos kCoarseSpan = 256;

struct Extent {
  int32_t left, top, right, bottom;  // target pixels; right is exclusive, bottom inclusive
  bool empty() const { return left >= right; }
};

Extent TakeExtent() {
  Extent e{gExtent[0], gExtent[1], gExtent[2], gExtent[3]};
  gExtent[0] = gExtent[1] = 99999;
  gExtent[2] = gExtent[3] = -99999;
  return e;
}

// A strip of rows [along0, along1) across the whole outline (in target
// pixels, rows and columns swapped when transposed) rendered at the fine
// shift: the ink it holds.
struct StripMeasure {
  FT_Library library;
  FT_Outline* outline;
  FT_BBox box;  // the outline's control box, 26.6
  int fine;

  Extent Render(bool transposed, FT_Pos along0, FT_Pos along1) const {
    FT_BBox part = ClipAtShift(transposed ? FT_BBox{box.yMin, box.xMin, box.yMax, box.xMax} : box, fine);
    part.yMin = std::max(part.yMin, along0 >> fine);
    part.yMax = std::min(part.yMax, along1 >> fine);
    if (part.xMin < part.xMax && part.yMin < part.yMax) RenderClipped(library, outline, fine, transposed, part);
    return TakeExtent();
  }
  // The rows the outline can reach, in target pixels.
  void Reach(bool transposed, FT_Pos* first, FT_Pos* end) const {
    const FT_BBox whole = ClipAtShift(transposed ? FT_BBox{box.yMin, box.xMin, box.yMax, box.xMax} : box, fine);
    // Multiplied, not shifted: the rows may lie below zero.
    *first = whole.yMin * (FT_Pos(1) << fine);
    *end = whole.yMax * (FT_Pos(1) << fine);
  }

  // The first row holding ink, from a strip `depth` deep ending at
  // `roughFirst` + depth / 2; false when no strip shows any.
  bool FirstRow(bool transposed, FT_Pos roughFirst, FT_Pos depth, int32_t* row) const {
    FT_Pos reach0, reach1;
    Reach(transposed, &reach0, &reach1);
    FT_Pos at = roughFirst - depth / 2;
    Extent ink = Render(transposed, at, at + depth);
    while (ink.empty() && at + depth < reach1) {
      at += depth;
      ink = Render(transposed, at, at + depth);
    }
    if (ink.empty()) return false;
    *row = ink.top;
    while (*row <= at && at > reach0) {
      at -= depth;
      ink = Render(transposed, at, at + depth);
      if (ink.empty()) break;
      *row = ink.top;
    }
    return true;
  }
  // The last row holding ink (inclusive), from a strip `depth` deep
  // starting at `roughEnd` - depth / 2 (roughEnd exclusive).
  bool LastRow(bool transposed, FT_Pos roughEnd, FT_Pos depth, int32_t* row) const {
    FT_Pos reach0, reach1;
    Reach(transposed, &reach0, &reach1);
    FT_Pos at = roughEnd - depth / 2;
    Extent ink = Render(transposed, at, at + depth);
    while (ink.empty() && at > reach0) {
      at -= depth;
      ink = Render(transposed, at, at + depth);
    }
    if (ink.empty()) return false;
    *row = ink.bottom;
    while (*row >= at + depth - 1 && at + depth < reach1) {
      at += depth;
      ink = Render(transposed, at, at + depth);
      if (ink.empty()) break;
      *row = ink.bottom;
    }
    return true;
  }
};

void MeasurePiece(FT_Library library, FT_Outline* outline, const FT_BBox& box) {
  const int fine = ShiftForSpan(box, kRasterSpan);
  const int coarse = std::max(fine, ShiftForSpan(box, kCoarseSpan));
  const FT_BBox clip = ClipAtShift(box, coarse);
  if (clip.xMin >= clip.xMax || clip.yMin >= clip.yMax) return;
  if (coarse == fine) {
    RenderClipped(library, outline, fine, false, clip);
    return;
  }
  const Extent before = TakeExtent();
  RenderClipped(library, outline, coarse, false, clip);
  const Extent rough = TakeExtent();
  Extent exact = rough;
  if (!rough.empty()) {
    // Strips two coarse pixels deep, centred on the rough sides; a side no
    // strip shows ink for keeps its rough place. Turned, a span's row is a
    // target column.
    const FT_Pos depth = FT_Pos(2) << coarse;
    const StripMeasure strips{library, outline, box, fine};
    strips.FirstRow(false, rough.top, depth, &exact.top);
    strips.LastRow(false, rough.bottom + 1, depth, &exact.bottom);
    strips.FirstRow(true, rough.left, depth, &exact.left);
    int32_t lastColumn;
    if (strips.LastRow(true, rough.right, depth, &lastColumn)) exact.right = lastColumn + 1;
  }
  gExtent[0] = before.left, gExtent[1] = before.top, gExtent[2] = before.right, gExtent[3] = before.bottom;
  if (!exact.empty()) WidenMeasuredGlyphExtent(exact.left, exact.top, exact.right, exact.bottom);
}

// Renders one outline of at most FreeType's counts through the hook of the
// target; only the pixels that the outline can reach are visited.
void RenderPiece(FT_Outline* outline) {
  FT_Library library = Library();
  if (!library) return;
  if (gTarget.hook == Hook::kPaint && !gTarget.base) return;
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  const bool measuring = gTarget.hook == Hook::kMeasure;
  const FT_BBox clip = ClipAtShift(box, measuring ? ShiftForSpan(box, kRasterSpan) : 0);
  if (clip.xMin >= clip.xMax || clip.yMin >= clip.yMax) {
    // Nothing can be drawn; FreeType still judges whether the outline is valid.
    gOriginX = gOriginY = 0;
    gShift = 0;
    RenderColumns(library, outline, FT_BBox{0, 0, 0, 0});
    return;
  }
  if (measuring)
    MeasurePiece(library, outline, box);
  else
    RenderClipped(library, outline, 0, false, clip);
}

// An outline over a run of the pending arrays; contour ends rebased.
struct Piece {
  int32_t first;                 // first point
  int32_t count;                 // points
  std::vector<short> ends;       // rebased contour ends
  FT_Outline outline;
};

bool MakePiece(int32_t first, int32_t count, const std::vector<int32_t>& ends, int outlineFlags,
               Piece* piece) {
  if (count > kMaxOutlinePoints || ends.size() > size_t(kMaxOutlinePoints)) return false;
  piece->first = first;
  piece->count = count;
  piece->ends.clear();
  for (int32_t end : ends) piece->ends.push_back(short(end - first));
  piece->outline = FT_Outline{};
  piece->outline.n_points = short(count);
  piece->outline.n_contours = short(piece->ends.size());
  piece->outline.points = gPending.points.data() + first;
  piece->outline.tags = gPending.tags.data() + first;
  piece->outline.contours = piece->ends.data();
  piece->outline.flags = outlineFlags;
  return true;
}

// Strokes an outline and renders the stroke; false when the stroke would
// pass FreeType's counts (the caller then strokes smaller pieces).
enum class StrokeResult { kDone, kTooLarge };

StrokeResult StrokeAndRender(FT_Outline* input, bool opened, FT_Fixed radius,
                             FT_Stroker_LineCap cap, FT_Stroker_LineJoin join) {
  FT_Library library = Library();
  if (!library) return StrokeResult::kDone;
  FT_Stroker stroker = nullptr;
  FT_Error error = FT_Stroker_New(library, &stroker);
  if (!error) {
    FT_Stroker_Set(stroker, radius, cap, join, 1);
    error = FT_Stroker_ParseOutline(stroker, input, opened);
  }
  FT_UInt points = 0, contours = 0;
  if (!error) error = FT_Stroker_GetCounts(stroker, &points, &contours);
  if (error) {
    LogError(kModule, __LINE__, "StrokeContour err %d", int(error));
    if (stroker) FT_Stroker_Done(stroker);
    return StrokeResult::kDone;
  }
  if (points > FT_UInt(kMaxOutlinePoints) || contours > FT_UInt(kMaxOutlinePoints)) {
    FT_Stroker_Done(stroker);
    return StrokeResult::kTooLarge;
  }
  FT_Outline stroke = {};
  Size pointBytes = Size(std::max<FT_UInt>(points, 1) * sizeof(FT_Vector));
  Size contourBytes = Size(std::max<FT_UInt>(contours, 1) * sizeof(short));
  stroke.points = reinterpret_cast<FT_Vector*>(NewPtrBudget(pointBytes));
  stroke.tags = reinterpret_cast<char*>(NewPtrBudget(Size(std::max<FT_UInt>(points, 1))));
  stroke.contours = reinterpret_cast<short*>(NewPtrBudget(contourBytes));
  if (stroke.points && stroke.tags && stroke.contours) {
    FT_Stroker_Export(stroker, &stroke);
    stroke.flags = input->flags & ~FT_OUTLINE_EVEN_ODD_FILL;
    RenderPiece(&stroke);
  }
  DisposePtrBudget(stroke.points);
  DisposePtrBudget(stroke.tags);
  DisposePtrBudget(stroke.contours);
  FT_Stroker_Done(stroker);
  return StrokeResult::kDone;
}

// Strokes points [first, first + count) of one contour, cutting the run in
// two at an on-curve point (the halves share it) while the stroke is too
// large. Only open runs are ever cut: a closed stroke has at most two points.
void StrokeRun(int32_t first, int32_t count, int flags, bool opened, FT_Fixed radius,
               FT_Stroker_LineCap cap, FT_Stroker_LineJoin join, int depth) {
  Piece piece;
  if (MakePiece(first, count, {first + count - 1}, flags, &piece) &&
      StrokeAndRender(&piece.outline, opened, radius, cap, join) == StrokeResult::kDone)
    return;
  int32_t middle = first + count / 2;
  int32_t cut = -1;
  for (int32_t d = 0; d < count / 2 && cut < 0; ++d) {
    for (int32_t candidate : {middle - d, middle + d}) {
      if (candidate > first && candidate < first + count - 1 && (gPending.tags[candidate] & 1)) {
        cut = candidate;
        break;
      }
    }
  }
  if (cut < 0 || depth > 40) {
    LogError(kModule, __LINE__, "StrokeContour err %d", int(FT_Err_Array_Too_Large));
    return;
  }
  StrokeRun(first, cut - first + 1, flags, opened, radius, cap, join, depth + 1);
  StrokeRun(cut, first + count - cut, flags, opened, radius, cap, join, depth + 1);
}

// Strokes the contours [firstContour, lastContour] of the pending outline,
// halving the set of contours while the stroke would be too large.
void StrokeContours(size_t firstContour, size_t lastContour, int flags, bool opened,
                    FT_Fixed radius, FT_Stroker_LineCap cap, FT_Stroker_LineJoin join) {
  const std::vector<int32_t>& ends = gPending.contourEnds;
  int32_t first = firstContour == 0 ? 0 : ends[firstContour - 1] + 1;
  int32_t count = ends[lastContour] - first + 1;
  std::vector<int32_t> runEnds(ends.begin() + long(firstContour),
                               ends.begin() + long(lastContour) + 1);
  Piece piece;
  if (MakePiece(first, count, runEnds, flags, &piece) &&
      StrokeAndRender(&piece.outline, opened, radius, cap, join) == StrokeResult::kDone)
    return;
  if (firstContour == lastContour) {
    StrokeRun(first, count, flags, opened, radius, cap, join, 0);
    return;
  }
  size_t middle = firstContour + (lastContour - firstContour) / 2;
  StrokeContours(firstContour, middle, flags, opened, radius, cap, join);
  StrokeContours(middle + 1, lastContour, flags, opened, radius, cap, join);
}

// Fills the pending outline, in pieces of whole contours when it holds more
// points than FreeType counts; a contour beyond the limit is cut at its last
// on-curve point within it.
void FillPending(int flags) {
  const int32_t total = int32_t(gPending.points.size());
  const std::vector<int32_t>& ends = gPending.contourEnds;
  Piece piece;
  if (total <= kMaxOutlinePoints) {
    if (MakePiece(0, total, ends, flags, &piece)) RenderPiece(&piece.outline);
    return;
  }
  size_t contour = 0;
  while (contour < ends.size()) {
    int32_t first = contour == 0 ? 0 : ends[contour - 1] + 1;
    std::vector<int32_t> pieceEnds;
    while (contour < ends.size() && ends[contour] - first + 1 <= kMaxOutlinePoints)
      pieceEnds.push_back(ends[contour++]);
    if (pieceEnds.empty()) {
      int32_t last = first + kMaxOutlinePoints - 1;
      while (last > first && !(gPending.tags[last] & 1)) --last;
      LogError(kModule, __LINE__, "contour of %ld points cut to %ld",
                  long(ends[contour] - first + 1), long(last - first + 1));
      if (last > first) pieceEnds.push_back(last);
      ++contour;
      if (pieceEnds.empty()) continue;
    }
    if (MakePiece(first, pieceEnds.back() - first + 1, pieceEnds, flags, &piece))
      RenderPiece(&piece.outline);
  }
}

FT_Stroker_LineJoin StrokerJoin(int16_t pdfJoin) {
  return pdfJoin == 0 ? FT_STROKER_LINEJOIN_MITER : FT_STROKER_LINEJOIN_ROUND;
}

FT_Stroker_LineCap StrokerCap(int16_t pdfCap) {
  switch (pdfCap) {
    case 1: return FT_STROKER_LINECAP_ROUND;
    case 2: return FT_STROKER_LINECAP_SQUARE;
    default: return FT_STROKER_LINECAP_BUTT;
  }
}

void ReleasePending() {
  std::vector<FT_Vector>().swap(gPending.points);
  std::vector<char>().swap(gPending.tags);
  std::vector<int32_t>().swap(gPending.contourEnds);
  gPending.failed = false;
}

}  // namespace

// ---- Target ----

void PrepareGlyphRaster() {
  gTarget = RasterTarget{};
  GrafPtr port = GetPort();
  Rect bounds{0, 0, 0, 0};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  uint8_t* base = port ? GetPortPixMapInfo(port, &bounds, &rowBytes, &depth) : nullptr;
  if (!base || rowBytes <= 0) return;
  gTarget.base = base;
  gTarget.rowBytes = rowBytes;
  gTarget.bytesPerPixel = depth == 8 ? 1 : (depth >= 32 ? 4 : 3);
  // The pixels the buffer really holds bound every span, whatever the
  // bounds or the clip say.
  int32_t width = bounds.right, height = bounds.bottom;
  if (port->dibBitmap && port->dibBase && base >= port->dibBase) {
    intptr_t offset = base - port->dibBase;
    width = std::min<int32_t>(
        width, port->dibWidth - int32_t((offset % rowBytes) / gTarget.bytesPerPixel));
    height = std::min<int32_t>(height, port->dibHeight - int32_t(offset / rowBytes));
  }
  width = std::min<int32_t>(width, rowBytes / gTarget.bytesPerPixel);
  gTarget.width = std::max<int32_t>(width, 0);
  gTarget.height = std::max<int32_t>(height, 0);
  RgnHandle clip = CopyPortClipRegion(port);
  Rect box = clip ? GetRgnBBox(clip) : Rect{0, 0, 0, 0};
  if (clip) DisposeRgn(clip);
  gTarget.clip.xMin = std::max<FT_Pos>({box.left, bounds.left, 0});
  gTarget.clip.yMin = std::max<FT_Pos>({box.top, bounds.top, 0});
  gTarget.clip.xMax = std::min<FT_Pos>({box.right, bounds.right, gTarget.width});
  gTarget.clip.yMax = std::min<FT_Pos>({box.bottom, bounds.bottom, gTarget.height});
  gTarget.hook = Hook::kPaint;
}

void PrepareGlyphMeasure() {
  gTarget = RasterTarget{};
  gTarget.hook = Hook::kMeasure;
  gTarget.clip = FT_BBox{-kMeasureClip, -kMeasureClip, kMeasureClip, kMeasureClip};
  gExtent[0] = gExtent[1] = 99999;
  gExtent[2] = gExtent[3] = -99999;
}

void GetMeasuredGlyphExtent(int32_t extent[4]) {
  for (int i = 0; i < 4; ++i) extent[i] = gExtent[i];
}

void WidenMeasuredGlyphExtent(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  gExtent[0] = std::min(gExtent[0], left);
  gExtent[1] = std::min(gExtent[1], top);
  gExtent[2] = std::max(gExtent[2], right);
  gExtent[3] = std::max(gExtent[3], bottom);
}

// ---- Pending outline ----

void ResetGlyphOutline() { ReleasePending(); }

void OutlineMoveTo(const GlyphMatrix* matrix, float x, float y) {
  AddPoint(matrix, x, y, FT_CURVE_TAG_ON);
}

void OutlineLineTo(const GlyphMatrix* matrix, float x, float y) {
  AddPoint(matrix, x, y, FT_CURVE_TAG_ON);
}

void OutlineConicTo(const GlyphMatrix* matrix, float x, float y) {
  AddPoint(matrix, x, y, FT_CURVE_TAG_CONIC);
}

void OutlineCurveTo(const GlyphMatrix* matrix, float x1, float y1, float x2, float y2, float x3,
                    float y3, float* x, float* y) {
  AddPoint(matrix, x1, y1, FT_CURVE_TAG_CUBIC);
  AddPoint(matrix, x2, y2, FT_CURVE_TAG_CUBIC);
  AddPoint(matrix, x3, y3, FT_CURVE_TAG_ON);
  if (x) *x = x3;
  if (y) *y = y3;
}

void CloseGlyphContour() {
  int32_t count = int32_t(gPending.points.size());
  if (gPending.failed || count < 2) return;
  int32_t last = count - 1;
  if (!gPending.contourEnds.empty() && gPending.contourEnds.back() == last) return;
  try {
    gPending.contourEnds.push_back(last);
  } catch (const std::bad_alloc&) {
    gPending.failed = true;
  }
}

int32_t PendingGlyphPoints() { return int32_t(gPending.points.size()); }

int32_t PendingGlyphContours() { return int32_t(gPending.contourEnds.size()); }

// ---- Render ----

int32_t GlyphStrokeRadius(float lineWidth) {
  double radius = double(lineWidth) * 0.0005 * 65536.0;
  if (!(radius == radius)) return 0;
  radius = std::max(-1.0e9, std::min(1.0e9, radius));
  return int32_t(radius);
}

uint8_t BlendGlyphByte(uint8_t old, uint8_t component, uint8_t coverage) {
  return uint8_t(old * (255 - coverage) / 255 + component * coverage / 255);
}

void RenderGlyphOutline(int16_t drawMode, int16_t lineCap, float lineWidth, int16_t lineJoin,
                        const RGBColor* color) {
  const int32_t total = int32_t(gPending.points.size());
  if (total == 0 || gPending.failed) {
    // Points that could not be stored: the outline is not drawn.
    if (gPending.failed)
      LogError(kModule, __LINE__, "Tlv_ft_grays_raster %d Please increase POOLSIZE", -6);
    ReleasePending();
    return;
  }
  if (drawMode == kDrawModeUnset) drawMode = FILL;
  int flags = FT_OUTLINE_HIGH_PRECISION;
  if (drawMode == EOFILL) flags |= FT_OUTLINE_EVEN_ODD_FILL;
  gTarget.hasColor = color && (color->red | color->green | color->blue) != 0;
  gTarget.red = gTarget.hasColor ? uint8_t(color->red >> 8) : 0;
  gTarget.green = gTarget.hasColor ? uint8_t(color->green >> 8) : 0;
  gTarget.blue = gTarget.hasColor ? uint8_t(color->blue >> 8) : 0;

  if (drawMode == STROKE || total == 2) {
    if (!gPending.contourEnds.empty())
      StrokeContours(0, gPending.contourEnds.size() - 1, flags, total >= 3,
                     FT_Fixed(GlyphStrokeRadius(lineWidth)), StrokerCap(lineCap),
                     StrokerJoin(lineJoin));
  } else {
    FillPending(flags);
  }
  ReleasePending();
}

void RenderGlyphOutlineKeepingTail(int32_t keptPoints, int16_t drawMode, int16_t lineCap, float lineWidth,
                                   int16_t lineJoin, const RGBColor* color) {
  const int32_t total = int32_t(gPending.points.size());
  const int32_t closedEnd = gPending.contourEnds.empty() ? -1 : gPending.contourEnds.back();
  // Never a point of a closed contour.
  keptPoints = std::max(0, std::min(keptPoints, total - 1 - closedEnd));
  if (keptPoints == 0 || gPending.failed) {
    RenderGlyphOutline(drawMode, lineCap, lineWidth, lineJoin, color);
    return;
  }
  const auto first = size_t(total - keptPoints);
  std::vector<FT_Vector> points(gPending.points.begin() + first, gPending.points.end());
  std::vector<char> tags(gPending.tags.begin() + first, gPending.tags.end());
  gPending.points.resize(first);
  gPending.tags.resize(first);
  RenderGlyphOutline(drawMode, lineCap, lineWidth, lineJoin, color);
  ReleasePending();
  gPending.points = std::move(points);
  gPending.tags = std::move(tags);
}

// ---- Page lines and frames ----

void RasterLine(float x1, float y1, float x2, float y2, float lineWidth, int32_t lineJoin,
                int32_t lineCap, const RGBColor* color) {
  PrepareGlyphRaster();
  ResetGlyphOutline();
  OutlineMoveTo(nullptr, x1, y1);
  OutlineLineTo(nullptr, x2, y2);
  CloseGlyphContour();
  RenderGlyphOutline(STROKE, int16_t(lineCap), lineWidth, int16_t(lineJoin), color);
}

void RasterFrame(int32_t drawMode, float x1, float y1, float x2, float y2, float lineWidth,
                 int32_t lineJoin, int32_t lineCap, const RGBColor* color) {
  PrepareGlyphRaster();
  ResetGlyphOutline();
  OutlineMoveTo(nullptr, x1, y1);
  OutlineLineTo(nullptr, x2, y1);
  OutlineLineTo(nullptr, x2, y2);
  OutlineLineTo(nullptr, x1, y2);
  OutlineLineTo(nullptr, x1, y1);
  CloseGlyphContour();
  RenderGlyphOutline(int16_t(drawMode), int16_t(lineCap), lineWidth, int16_t(lineJoin), color);
}

void RasterLine(const PDFObject* line) {
  if (!line) return;
  const PDFLineData& l = line->line;
  const RGBColor color{l.red, l.green, l.blue};
  RasterLine(l.x1, l.y1, l.x2, l.y2, l.lineWidth, l.lineJoin, l.lineCap, &color);
}

namespace {

// A filled side thinner than a pixel would only tint the pixels it grazes
// (a stem or a bar line left pale grey): it covers the whole pixel its
// middle falls in, as PDF renderers adjust thin fills.
void WidenToOnePixel(float* low, float* high) {
  const bool ordered = *low <= *high;
  float& a = ordered ? *low : *high;
  float& b = ordered ? *high : *low;
  if (!(b - a < 1.0f)) return;
  const float pixel = std::floor((a + b) * 0.5f);
  a = pixel;
  b = pixel + 1.0f;
}

}  // namespace

void RasterFrame(const PDFObject* frame) {
  if (!frame) return;
  const PDFFrameData& f = frame->frame;
  const RGBColor color{f.red, f.green, f.blue};
  float x1 = f.x1, y1 = f.y1, x2 = f.x2, y2 = f.y2;
  if (f.drawMode == FILL || f.drawMode == EOFILL) {
    WidenToOnePixel(&x1, &x2);
    WidenToOnePixel(&y1, &y2);
  }
  RasterFrame(f.drawMode, x1, y1, x2, y2, f.lineWidth, f.lineJoin, f.lineCap, &color);
}
