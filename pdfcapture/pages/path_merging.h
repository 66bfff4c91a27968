// Notation programs often draw one symbol as several paths (a fill and a
// stroke of the same shape, or a shape cut in pieces) and draw some shapes
// twice. While a page is captured each new path is offered to the earlier
// paths of the page: it is fused into those it overlaps, or dropped when it
// repeats one. After capture, duplicate path records can be dropped and
// every inked path is identified as a symbol. Also the measures of a
// path's elements: smallest box, complexity, slur ends, and a thick
// straight path read as a line.
#pragma once

#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/quickdraw_types.h"

// Complexity of a path's elements.
constexpr int32_t kPathSingleLine = 0;  // one line or nothing
constexpr int32_t kPathFewLines = 1;    // two to six lines
constexpr int32_t kPathManyLines = 2;   // more, or a nested path of nonzero complexity
constexpr int32_t kPathCurved = 3;      // a curve

// Symbol codes the path predicates name.
constexpr int32_t LIAISON_SEULE_HAUT = 148;
constexpr int32_t LIAISON_SEULE_BAS = 149;
constexpr int32_t CORPS_FRITE_NOIRE = 159;
constexpr int32_t SLUR = 4352;

// ---- Fusion during capture ----

// True when the new path was fused into, or dropped as a repeat of, an
// earlier path among the first objectCount objects of the current page.
// The caller keeps the new elements and outline (copies are taken).
bool FusionnePathAvecPrecedent(int32_t objectCount, PDFDocument* document, const FloatRect* box,
                               Handle elements, Handle outline, float startX, float startY,
                               float endX, float endY, const RGBColor* colour, int32_t mode);
bool PathsCollide(const FloatRect* existingBox, const FloatRect* newBox);
// A path-drawn rest of two hooks or more is one path per hook, each hook
// the same shape as the last, just below it and a little to its left:
// true when the new box is such a hook of the existing box's rest.
bool PathsStackAsHooks(const FloatRect* existingBox, const FloatRect* newBox);
bool PathsShareInk(PDFDocument* document, Handle newOutline, float startX, float startY,
                   const FloatRect* newBox, const PDFObject* pathObject);

// A walk over an outline's bytes.
struct OutlineCursor {
  uint8_t* at;
  uint8_t* end;
};
// Skips the items that do not draw and stops at a drawing or ending one
// (4 to 8, 14, 21, 22, 30, 31, 33, 255), the cursor at its operands; the
// position of the mode byte of an OPENPATH passed over goes to
// *outPaintMode. 255 when the bytes run out.
uint8_t NextOutlineDrawingOp(OutlineCursor* cursor, uint8_t** outPaintMode);
// Same drawing items with the same operands; a STROKE paint mode of one
// becomes FILL when the other's is not STROKE.
bool OutlinesIdentical(Handle outlineA, Handle outlineB);

// ---- Measures ----

void CalculeAireMinPath(Handle elements, FloatRect* outBox);
// The smallest box of what the elements draw: a curve's extremes instead
// of its control points, which stand out beyond a round shape.
void MeasureDrawnBox(Handle elements, FloatRect* outBox);
int32_t CalculeComplexitePath(Handle elements);
struct SlurLimits {
  float startX, startY;
  float endX, endY;
};
// The caller starts the limits at (99999, 99999) and (-99999, -99999).
void CalculeLimiteSlurPath(Handle elements, SlurLimits* limits);
bool ConvertPathToLine(const PDFObject* pathObject, float tolerance, float* outX1, float* outY1,
                       float* outX2, float* outY2, float* outThickness);
// One straight bar of a path, as ConvertPathToLine reads it.
struct PathBar {
  float x1, y1, x2, y2, thickness;
};
// A path fused from closed pieces that are each a straight bar (a beam
// drawn over another that it overlaps): one bar per piece, left to right
// as drawn, in bars[0..max). The count of bars, or 0 when the path has
// fewer than two pieces, a piece is not a bar, or there are more than max.
long ConvertPathPiecesToLines(const PDFObject* pathObject, float tolerance, PathBar* bars, long max);

// ---- Path records after capture ----

// Drops later path records whose outline repeats an earlier one (only with
// the debug switch on); false when the user stopped.
bool MergeIdenticalPaths(PDFDocument* document);
void RenumberPathIndex(PDFDocument* document, int32_t newIndex, int32_t removedIndex);
bool IdentifyPaths(PDFDocument* document);
// With the path-bitmap debug switch on, the identified path rendered as
// "<PDF> path|slur <index> #<PDF index>" .txt (one character a pixel) and
// .bmp in the paths debug folder.
void WritePathIdentificationFiles(PDFDocument* document, long index);

bool IsSlurPath(PDFDocument* document, const PDFObject* object);
bool IsPathSymbolCandidate(PDFDocument* document, const RecPath* pathRecord);
