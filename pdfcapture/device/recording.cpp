// Path and frame recording: the current path of the PDF library becomes
// frames, lines, curves and paths of the current page, each path with its
// outline stream and path record; inside a Type 3 glyph everything goes to
// the glyph's outline instead.
#include "pdfcapture/device/recording.h"

#include <cmath>
#include <cstring>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/pages/path_merging.h"
#include "pdfcapture/device/record_capture_helpers.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/cell_grid.h"

// The initialiser is positional, so a field inserted into CaptureState shifts these values. The -1
// falls on type3FontIndex, and ResetCaptureState sets the same -1 again after clearing the rest.
CaptureState gCaptureState = {nullptr, nullptr, 0, 0, 0, 0, 0, -1, 0, 0, 0};

namespace {

// RecordOpenPath stores this in pathStartX and RecordMoveTo tests for it with <=, so it marks a
// path that has had no move yet. Real page coordinates must stay above it.
constexpr float kPathStartUnknown = -99999.0f;
// Compared with >, so a component counts as white from 65530 to 65535. The small margin lets
// colours that fall just short of 1.0 still pass as white.
constexpr uint16_t kWhiteThreshold = 65529;

// The segment list doubles as the open flag: RecordOpenPath creates it, and RecordClosePath takes
// it away from the page before adding the finished path.
bool PathOpen(const RecPage* page) { return page->pathObjects != nullptr; }

// The frames of the page being recorded, filed by their first corner: a
// page of many rectangles would otherwise compare each with all before it.
struct FrameIndex {
  Handle objects = nullptr;  // the page's object table the numbers refer to
  int32_t filed = 0;         // objects looked at so far
  CellGrid grid;
};
// Kept between calls and brought up to date by SameFrame when it searches, so code that adds
// objects need not know of it. It relies on the first corner of a recorded frame staying as it was
// filed.
FrameIndex gFrames;

// The earlier frame of the page within a unit of the rectangle at each
// corner, or null.
PDFObject* SameFrame(RecPage* page, float x0, float y0, float x1, float y1) {
  // The index is rebuilt when the page has another object table or fewer objects than were filed.
  // Neither test notices a table whose objects were replaced while the count stayed as high;
  // ForgetFrames has to be called for that.
  if (gFrames.objects != page->objects || gFrames.filed > page->objectCount) {
    ForgetFrames();
    gFrames.objects = page->objects;
  }
  // Picks up where the last search stopped, so an object is looked at once while the index lasts.
  // Objects of other kinds are counted as filed but do not enter the grid.
  for (; gFrames.filed < page->objectCount; ++gFrames.filed) {
    const PDFObject* object = ObjectAt(page->objects, gFrames.filed);
    if (object->kind == PDF_FRAME) FileInGrid(&gFrames.grid, object->frame.x1, object->frame.y1, gFrames.filed);
  }
  // Half a unit more than the tolerance: the float differences round.
  const int32_t found = FirstInGrid(gFrames.grid, x0 - 1.5, x0 + 1.5, y0 - 1.5, y0 + 1.5, [&](int32_t i) {
    const PDFObject* existing = ObjectAt(page->objects, i);
    return existing->kind == PDF_FRAME && std::fabs(existing->frame.x1 - x0) <= 1 &&
           std::fabs(existing->frame.y1 - y0) <= 1 && std::fabs(existing->frame.x2 - x1) <= 1 &&
           std::fabs(existing->frame.y2 - y1) <= 1;
  });
  return found >= 0 ? ObjectAt(page->objects, found) : nullptr;
}

// Drops the segment list and the outline together, so that neither outlives the other. With no
// path open it does nothing.
void DiscardOpenPath(RecPage* page) {
  if (page->pathObjects) FreeObjectList(page->pathObjects);
  page->pathObjects = nullptr;
  DisposeCaptureHandle(&gCaptureState.pathOutline);
}

// Appends a relative move or line item (y turned upwards) to an outline.
void PutRelative(Handle outline, uint8_t opcode, float dx, float dy) {
  const float values[2] = {dx, dy};
  PutOutlineOp(outline, opcode, values, 2);
}

bool IsClipMode(int32_t mode) { return mode == CLIP || mode == EOCLIP; }

// True when the open path holds all the segments it may; the first time
// this happens in a document the log says so.
bool PathFull(const RecPage* page) {
  // Counts the recorded lines and curves; moves are not in the list. Callers test PathOpen first,
  // so the handle is not null here.
  if (CountHandleRecords(page->pathObjects, sizeof(PDFObject)) < kMaxPathSegments) return false;
  if (!gCaptureState.segmentLimitLogged) {
    gCaptureState.segmentLimitLogged = 1;
    LogWarning("pdfrecord", __LINE__,
                      "a path of more than %ld segments is recorded up to that many",
                      kMaxPathSegments);
  }
  return true;
}

}  // namespace

// The mode is the index into the table, so the names must keep the numeric order of the modes,
// STROKE 0 to EOCLIP 5.
const char* DrawModeName(int32_t mode) {
  static const char* const kNames[] = {"STROKE", "FILL", "EOFILL", "XORFILL", "CLIP", "EOCLIP"};
  return mode >= 0 && mode <= EOCLIP ? kNames[mode] : "?";
}

// Takes the address of the handle so that the owner's copy becomes null as well; a second call on
// the same variable then does nothing.
void DisposeCaptureHandle(Handle* handle) {
  if (!*handle) return;
  DisposeHandleBudget(*handle);
  *handle = nullptr;
}

// Maps 0..1 to 0..65535, clamping outside values and truncating rather than rounding: 0.5 gives
// 32767.
uint16_t ColourComponent(double value) {
  if (!(value > 0.0)) return 0;  // NaN reads 0
  if (value >= 1.0) return 65535;
  return static_cast<uint16_t>(value * 65535.0);
}

RGBColor CaptureRGB(const CaptureColour* colour) {
  return {ColourComponent(colour->red), ColourComponent(colour->green), ColourComponent(colour->blue)};
}

// The point comes in by value, so the outputs may be the very variables passed as x and y, as
// TransformFrameToPage does.
void TransformPoint(const double ctm[6], double x, double y, double* outX, double* outY) {
  *outX = ctm[0] * x + ctm[2] * y + ctm[4];
  *outY = ctm[1] * x + ctm[3] * y + ctm[5];
}

void ForgetFrames() { gFrames = FrameIndex{}; }

// The handles are freed before the assignment, which would otherwise overwrite the last pointers
// to them. The segment list of an open path belongs to the page and is not touched here.
void ResetCaptureState() {
  ForgetFrames();
  DisposeCaptureHandle(&gCaptureState.pathOutline);
  DisposeCaptureHandle(&gCaptureState.type3Outline);
  gCaptureState = CaptureState{};
  gCaptureState.type3FontIndex = -1;
}

bool CapturingType3Glyph() { return gCaptureState.type3Outline != nullptr; }

// A lone subpath that is an upright rectangle becomes a frame, and one of two points becomes a
// loose line. Whatever else comes in is split: a path with three non-empty subpaths passes through
// three open and close brackets, each with its own start point.
void RecordPathOp(int32_t mode, const CaptureGraphicState* state, const CapturePath* path) {
  PDFDocument* document = currentDocument;
  if (!document || !state || !path || !path->subpaths) return;
  const FloatRect clipRect = {static_cast<float>(state->clipLeft), static_cast<float>(state->clipTop),
                              static_cast<float>(state->clipRight),
                              static_cast<float>(state->clipBottom)};
  const bool inGlyph = CapturingType3Glyph();
  // Inside a Type 3 glyph the coordinates stay in glyph space, since the outline is stored
  // independently of where the glyph is placed.
  auto toPage = [&](const CapturePoint& p, float* x, float* y) {
    double px = p.x;
    double py = p.y;
    if (!inGlyph) TransformPoint(state->ctm, p.x, p.y, &px, &py);
    *x = static_cast<float>(px);
    *y = static_cast<float>(py);
  };

  if (path->count == 1 && path->subpaths[0].points) {
    const CaptureSubpath& subpath = path->subpaths[0];
    const CapturePoint* p = subpath.points;
    // Five points returning to the first, with the first edge either vertical or horizontal. For
    // example 10,10 10,50 90,50 90,10 10,10 meets the first alternative, and points 0 and 2 are
    // then opposite corners, which is what TransformFrameToPage needs.
    if (subpath.count == 5 && p[4].x == p[0].x && p[4].y == p[0].y &&
        ((p[0].x == p[1].x && p[2].x == p[3].x && p[0].y == p[3].y && p[1].y == p[2].y) ||
         (p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y))) {
      TransformFrameToPage(p[0].x, p[0].y, p[2].x, p[2].y, state, mode);
      return;
    }
    // No path is opened here, so outside a glyph RecordLineTo adds the line straight to the page
    // and the merge flag is cleared.
    if (subpath.count == 2) {
      float x, y;
      toPage(p[0], &x, &y);
      RecordMoveTo(state, x, y);
      toPage(p[1], &x, &y);
      RecordLineTo(state, x, y);
      return;
    }
  }

  for (size_t s = 0; s < path->count; ++s) {
    const CaptureSubpath& subpath = path->subpaths[s];
    if (!subpath.points || subpath.count == 0) continue;
    RecordOpenPath(document, mode);
    float x, y;
    toPage(subpath.points[0], &x, &y);
    RecordMoveTo(state, x, y);
    size_t i = 1;
    while (i < subpath.count) {
      // A curve needs two more points after this one. With three points in the subpath and the
      // flag on point 1, 1 + 2 < 3 fails, and points 1 and 2 are recorded as lines instead of
      // reading past the end.
      if (subpath.points[i].curve && i + 2 < subpath.count) {
        float x1, y1, x2, y2, x3, y3;
        toPage(subpath.points[i], &x1, &y1);
        toPage(subpath.points[i + 1], &x2, &y2);
        toPage(subpath.points[i + 2], &x3, &y3);
        RecordCurveTo(state, x1, y1, x2, y2, x3, y3);
        i += 3;
      } else {
        toPage(subpath.points[i], &x, &y);
        RecordLineTo(state, x, y);
        i += 1;
      }
    }
    if (subpath.closed) DumpPrintf("     closepath\n");
    RecordClosePath(state, &clipRect);
  }
}

// Orders the mapped corners, because a CTM that flips an axis swaps them. The same rectangle drawn
// from another corner thus reaches the duplicate search in RecordFrame with the same values.
void TransformFrameToPage(double x0, double y0, double x1, double y1,
                          const CaptureGraphicState* state, int32_t mode) {
  if (!state) return;
  if (!CapturingType3Glyph()) {
    TransformPoint(state->ctm, x0, y0, &x0, &y0);
    TransformPoint(state->ctm, x1, y1, &x1, &y1);
  }
  float left = static_cast<float>(x0 < x1 ? x0 : x1);
  float right = static_cast<float>(x0 < x1 ? x1 : x0);
  float top = static_cast<float>(y0 < y1 ? y0 : y1);
  float bottom = static_cast<float>(y0 < y1 ? y1 : y0);
  // The comparison follows the narrowing to float, so sides that differ by less than a float can
  // hold also count as equal. A flat rectangle with top and bottom at 300 becomes 300 to 301,
  // which keeps it from having an empty area.
  if (left == right) right += 1;
  if (top == bottom) bottom += 1;
  RecordFrame(mode, left, top, right, bottom, state);
}

// Must run before a segment or frame is built, because those copy the line values from the page.
// The outline gets a new line setup when something changed, ahead of the drawing step that caused
// the call.
void UpdateStrokeState(PDFDocument* document, const CaptureGraphicState* state) {
  if (!document || !state) return;
  RecPage* page = &document->currentPage;
  const double* m = state->ctm;
  // This is the length of the mapped vector (1, 1) divided by the square root of 2. A CTM scaling
  // by 2 and -2 gives sqrt((4 + 4) * 0.5) = 2, so a line width of 1.5 becomes 3.
  const double scale = std::sqrt(((m[0] + m[2]) * (m[0] + m[2]) + (m[1] + m[3]) * (m[1] + m[3])) * 0.5);
  const float width = static_cast<float>(state->lineWidth * scale);
  if (std::fabs(width - page->lineWidth) > 0.001f || state->lineJoin != page->lineJoin ||
      state->lineCap != page->lineCap) {
    if (gCaptureState.type3Outline) {
      PutOutlineLineSetup(gCaptureState.type3Outline, width, state->lineJoin, state->lineCap);
    } else if (gCaptureState.pathOutline) {
      PutOutlineLineSetup(gCaptureState.pathOutline, width, state->lineJoin, state->lineCap);
    }
    page->lineWidth = width;
    page->lineJoin = state->lineJoin;
    page->lineCap = state->lineCap;
  }
}

// Sets up the two parallel records of a path, absolute segments in pathObjects and relative steps
// in pathOutline. The mode is kept in the page because RecordClosePath is not given it.
void RecordOpenPath(PDFDocument* document, int32_t mode) {
  if (!document) return;
  RecPage* page = &document->currentPage;
  DumpPrintf("RecordOpenPath %s\n", DrawModeName(mode));
  if (gCaptureState.type3Outline) {
    PutOutlineModeOp(gCaptureState.type3Outline, GlyphOp::OPENPATH, static_cast<uint8_t>(mode));
    page->drawMode = mode;
    return;
  }
  // A path that was opened and never closed is not recorded.
  DiscardOpenPath(page);
  page->pathObjects = NewHandleBudget(0);
  gCaptureState.pathOutline = NewGlyphOutline();
  // These are the page's values as last updated, since no state is passed in. If the new path has
  // another width, the first RecordMoveTo adds a second setup.
  if (mode == STROKE) {
    PutOutlineLineSetup(gCaptureState.pathOutline, page->lineWidth, page->lineJoin, page->lineCap);
  }
  PutOutlineModeOp(gCaptureState.pathOutline, GlyphOp::OPENPATH, static_cast<uint8_t>(mode));
  page->drawMode = mode;
  page->pathStartX = kPathStartUnknown;
  page->pathStartY = kPathStartUnknown;
}

void RecordMoveTo(const CaptureGraphicState* state, float x, float y) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  UpdateStrokeState(document, state);
  DumpPrintf("     RecordMoveTo %g %g\n", x, y);
  if (gCaptureState.type3Outline) {
    // A glyph may start with a bare move, as in the two-point case of RecordPathOp; the outline
    // then still begins with an open path.
    if (GetHandleSize(gCaptureState.type3Outline) == 0) {
      PutOutlineModeOp(gCaptureState.type3Outline, GlyphOp::OPENPATH, STROKE);
    }
    PutRelative(gCaptureState.type3Outline, GlyphOp::RMOVETO, x - page->penX, page->penY - y);
  } else if (PathOpen(page) && PathFull(page)) {
    // Nothing more of this path is recorded.
  } else if (PathOpen(page)) {
    // The first move sets the origin and writes nothing to the outline, whose steps are therefore
    // relative to the path's start. AddRecPath measures the bounds from the same point. Later
    // moves are written as steps from the pen.
    if (page->pathStartX <= kPathStartUnknown) {
      page->pathStartX = x;
      page->pathStartY = y;
    } else if (gCaptureState.pathOutline) {
      PutRelative(gCaptureState.pathOutline, GlyphOp::RMOVETO, x - page->penX, page->penY - y);
    }
  } else {
    gCaptureState.mergeWithPrevious = 0;
  }
  // The pen advances even when the path is full, so the finished path still gets its true end
  // point from it.
  page->penX = x;
  page->penY = y;
}

// In an open path the line is stored twice, as a step in the outline and as an object with
// absolute ends. The pen is the line's start, so it moves last.
void RecordLineTo(const CaptureGraphicState* state, float x, float y) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  UpdateStrokeState(document, state);
  DumpPrintf("     RecordLineTo %g %g\n", x, y);
  if (gCaptureState.type3Outline) {
    PutRelative(gCaptureState.type3Outline, GlyphOp::RLINETO, x - page->penX, page->penY - y);
    page->penX = x;
    page->penY = y;
    return;
  }
  if (PathOpen(page) && PathFull(page)) {
    page->penX = x;
    page->penY = y;
    return;
  }
  if (PathOpen(page)) {
    if (gCaptureState.pathOutline) {
      PutRelative(gCaptureState.pathOutline, GlyphOp::RLINETO, x - page->penX, page->penY - y);
    }
  } else {
    gCaptureState.mergeWithPrevious = 0;
  }
  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_LINE;
  object.x = page->penX;
  object.y = page->penY;
  object.line.x1 = page->penX;
  object.line.y1 = page->penY;
  object.line.x2 = x;
  object.line.y2 = y;
  object.line.lineWidth = page->lineWidth;
  object.line.lineJoin = page->lineJoin;
  object.line.lineCap = page->lineCap;
  // Without a state the colour stays at the zeros set by memset, which is black.
  if (state) {
    const RGBColor colour = CaptureRGB(&state->fill);
    object.line.red = colour.red;
    object.line.green = colour.green;
    object.line.blue = colour.blue;
  }
  AddPDFObject(document, &object);
  page->penX = x;
  page->penY = y;
}

void RecordCurveTo(const CaptureGraphicState* state, float x1, float y1, float x2, float y2,
                   float x3, float y3) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  UpdateStrokeState(document, state);
  DumpPrintf("     RecordCurveTo %g %g %g %g %g %g\n", x1, y1, x2, y2, x3, y3);
  // Each pair is the step from the point before it, with y turned upwards. From pen 0,100 through
  // 10,90 and 20,90 to 30,100 the values are 10, 10, 10, 0, 10, -10.
  const float values[6] = {x1 - page->penX, page->penY - y1, x2 - x1, y1 - y2, x3 - x2, y2 - y3};
  if (gCaptureState.type3Outline) {
    PutOutlineOp(gCaptureState.type3Outline, GlyphOp::RRCURVETO, values, 6);
    page->penX = x3;
    page->penY = y3;
    return;
  }
  if (PathOpen(page) && PathFull(page)) {
    page->penX = x3;
    page->penY = y3;
    return;
  }
  if (PathOpen(page)) {
    if (gCaptureState.pathOutline) PutOutlineOp(gCaptureState.pathOutline, GlyphOp::RRCURVETO, values, 6);
  } else {
    gCaptureState.mergeWithPrevious = 0;
  }
  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_CURVE;
  object.x = page->penX;
  object.y = page->penY;
  object.curve.startX = page->penX;
  object.curve.startY = page->penY;
  object.curve.control1X = x1;
  object.curve.control1Y = y1;
  object.curve.control2X = x2;
  object.curve.control2Y = y2;
  object.curve.endX = x3;
  object.curve.endY = y3;
  object.curve.lineWidth = page->lineWidth;
  object.curve.lineJoin = page->lineJoin;
  object.curve.lineCap = page->lineCap;
  AddPDFObject(document, &object);
  page->penX = x3;
  page->penY = y3;
}

// The order matters: the outline is finished before it can be merged or stored, and the clip test
// and merge see the box before the line width widens it. On every way out after an open path was
// found, its list and outline have been freed or handed over.
void RecordClosePath(const CaptureGraphicState* state, const FloatRect* clipRect) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  if (gCaptureState.type3Outline) {
    PutOutlineModeOp(gCaptureState.type3Outline, GlyphOp::CLOSEPATH, static_cast<uint8_t>(page->drawMode));
    return;
  }
  if (!PathOpen(page)) return;

  int32_t mode = page->drawMode;
  // For this producer an even-odd clip is dropped and a plain clip is recorded as a fill, so the
  // clip exemptions below no longer apply to it.
  if (document->producerKind == kProducerDigitalPerformer) {
    if (mode == EOCLIP) {
      DiscardOpenPath(page);
      return;
    }
    if (mode == CLIP) mode = FILL;
    page->drawMode = mode;
  }
  if (DebugSwitchOn(kDebugPathTrace)) DumpPrintf("RecordClosePath %s\n", DrawModeName(mode));

  if (gCaptureState.pathOutline) {
    PutOutlineModeOp(gCaptureState.pathOutline, GlyphOp::CLOSEPATH, static_cast<uint8_t>(mode));
    PutOutlineEnd(gCaptureState.pathOutline);
  }
  const int32_t complexity = CalculeComplexitePath(page->pathObjects);
  // Without an outline AddRecPath returns -1, so such a path reaches the page with its elements
  // but no path record.
  if (complexity == 0) DisposeCaptureHandle(&gCaptureState.pathOutline);

  FloatRect box;
  CalculeAireMinPath(page->pathObjects, &box);

  // Touching edges count as outside: a box starting at 500 is dropped when the clip ends at 500.
  // Clip paths skip the test, and so does a call without a clip box.
  if (!IsClipMode(mode) && clipRect &&
      (box.top >= clipRect->bottom || box.left >= clipRect->right || clipRect->top >= box.bottom ||
       clipRect->left >= box.right)) {
    DumpPrintf("Path out of clip\n");
    DiscardOpenPath(page);
    return;
  }

  RGBColor colour = {0, 0, 0};
  if (state) colour = CaptureRGB(mode == STROKE ? &state->stroke : &state->fill);

  // Merging is tried when the last thing recorded was a path, or regardless of that for one
  // producer. On success no new object is added, and the flag stays set so that a run of paths can
  // go on merging.
  if (!IsClipMode(mode) && complexity > 0 &&
      (gCaptureState.mergeWithPrevious || document->producerKind == kProducerPathsAsSymbols)) {
    if (FusionnePathAvecPrecedent(page->objectCount, document, &box, page->pathObjects,
                                  gCaptureState.pathOutline, page->pathStartX, page->pathStartY,
                                  page->penX, page->penY, &colour, mode)) {
      DiscardOpenPath(page);
      gCaptureState.mergeWithPrevious = 1;
      return;
    }
  }

  // The stroke reaches half its width beyond the geometry: a width of 3 widens the box by 1.5 on
  // each side. Both the path record and the page object get this box.
  if (mode == STROKE) {
    const float half = page->lineWidth / 2;
    box.left -= half;
    box.top -= half;
    box.right += half;
    box.bottom += half;
  }
  const bool white = colour.red > kWhiteThreshold && colour.green > kWhiteThreshold &&
                     colour.blue > kWhiteThreshold;
  const uint8_t inked = (IsClipMode(mode) || white) ? 0 : 1;
  const int32_t pathIndex =
      AddRecPath(document, inked, complexity, &box, page->pathStartX, page->pathStartY);
  // On success the outline must not be freed here, only forgotten. On failure it is still ours,
  // and the object below is added with pathIndex -1.
  if (pathIndex >= 0) {
    gCaptureState.pathOutline = nullptr;  // the path record owns it
  } else {
    DisposeCaptureHandle(&gCaptureState.pathOutline);
  }

  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_PATH;
  object.x = page->pathStartX;
  object.y = page->pathStartY;
  object.path.pathIndex = pathIndex;
  object.path.startX = page->pathStartX;
  object.path.startY = page->pathStartY;
  object.path.endX = page->penX;
  object.path.endY = page->penY;
  object.path.drawMode = mode;
  object.path.lineWidth = page->lineWidth;
  object.path.box = box;
  object.path.red = colour.red;
  object.path.green = colour.green;
  object.path.blue = colour.blue;
  object.path.elements = page->pathObjects;
  page->pathObjects = nullptr;  // the object goes to the page, not into itself
  AddPDFObject(document, &object);
  gCaptureState.mergeWithPrevious = 1;
}

// Returns the index of the new record, or -1 with the outline still in gCaptureState for the
// caller to free.
int32_t AddRecPath(PDFDocument* document, uint8_t inked, int32_t complexity, const FloatRect* box,
                   float originX, float originY) {
  if (!document || !gCaptureState.pathOutline) return -1;
  if (!document->paths) document->paths = NewHandleBudget(0);
  if (!document->paths) return -1;
  const long count = CountHandleRecords(document->paths, sizeof(RecPath));
  RecPath record;
  std::memset(&record, 0, sizeof record);
  record.pdfIndex = document->lastPdfIndex + 1;
  record.pathIndex = static_cast<int32_t>(count);
  record.useCount = 1;
  record.inked = inked;
  record.complexity = complexity;
  // Relative to the path's start, with y still downwards unlike the outline: a box left of 120
  // with a start at 100 is stored as 20.
  record.bounds = {box->left - originX, box->top - originY, box->right - originX, box->bottom - originY};
  record.outline = gCaptureState.pathOutline;
  if (PtrAndHandBudget(&record, document->paths, static_cast<Size>(sizeof record)) != noErr) return -1;
  DumpPrintf("Ajoute path %d\n", static_cast<int>(count));
  return static_cast<int32_t>(count);
}

void RecordFrame(int32_t mode, float x0, float y0, float x1, float y1,
                 const CaptureGraphicState* state) {
  PDFDocument* document = currentDocument;
  if (!document) return;
  RecPage* page = &document->currentPage;
  UpdateStrokeState(document, state);
  DumpPrintf("     RecordFrame %g %g %g %g %s\n", x0, y0, x1, y1, DrawModeName(mode));

  // A clip rectangle adds nothing to a glyph. The fifth corner repeats the first, so the loop
  // draws four sides and the pen ends at x0, y0.
  if (Handle outline = gCaptureState.type3Outline) {
    if (IsClipMode(mode)) return;
    const float corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    // The rectangle is a path of its own in its own mode: a filled one
    // would otherwise be drawn as a hairline in the mode of what came before.
    PutOutlineModeOp(outline, GlyphOp::OPENPATH, static_cast<uint8_t>(mode));
    PutRelative(outline, GlyphOp::RMOVETO, corners[0][0] - page->penX, page->penY - corners[0][1]);
    for (int i = 1; i < 5; ++i) {
      PutRelative(outline, GlyphOp::RLINETO, corners[i][0] - corners[i - 1][0],
                  corners[i - 1][1] - corners[i][1]);
    }
    PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, static_cast<uint8_t>(mode));
    page->penX = x0;
    page->penY = y0;
    return;
  }

  if (!state) return;
  const CaptureColour& colour = mode == STROKE ? state->stroke : state->fill;
  // A white frame leaves no trace beyond the dump line and the line state: the merge flag and
  // lastPdfIndex stay as they were.
  if (colour.cyan == 0 && colour.magenta == 0 && colour.yellow == 0 && colour.black == 0) return;

  if (PDFObject* existing = page->objects ? SameFrame(page, x0, y0, x1, y1) : nullptr) {
    // A rectangle filled and then stroked stays a fill, while one stroked and then filled becomes
    // a fill. The colour and line values of the first drawing are kept.
    if (mode != STROKE) existing->frame.drawMode = mode;
    DumpPrintf("Duplicate frame\n");
    // The duplicate uses up a number although no object is added.
    document->lastPdfIndex += 1;
    gCaptureState.mergeWithPrevious = 0;
    return;
  }

  const RGBColor rgb = CaptureRGB(&colour);
  PDFObject object;
  std::memset(&object, 0, sizeof object);
  object.kind = PDF_FRAME;
  // The object's position is the lesser corner, while the frame keeps the corners as given, the
  // form in which SameFrame files and compares them.
  object.x = x0 < x1 ? x0 : x1;
  object.y = y0 < y1 ? y0 : y1;
  object.frame.drawMode = mode;
  object.frame.x1 = x0;
  object.frame.y1 = y0;
  object.frame.x2 = x1;
  object.frame.y2 = y1;
  object.frame.lineWidth = page->lineWidth;
  object.frame.lineJoin = page->lineJoin;
  object.frame.lineCap = page->lineCap;
  object.frame.red = rgb.red;
  object.frame.green = rgb.green;
  object.frame.blue = rgb.blue;
  AddPDFObject(document, &object);
  gCaptureState.mergeWithPrevious = 0;
}
