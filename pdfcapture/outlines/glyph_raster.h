// The glyph rasteriser: one pending outline fed point by point, rendered by
// FreeType's smooth rasteriser straight into the current port's pixels
// (direct spans, clip box) or, while measuring, into a pixel extent. Stroked
// paths go through FreeType's outline stroker first. Single global state:
// one outline at a time, GUI thread only.
#pragma once

#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/quickdraw_types.h"

// The draw mode of a path whose mode is not given yet (renders as FILL).
constexpr int16_t kDrawModeUnset = 6;

// FreeType counts points and contours in 16 bits.
constexpr int32_t kMaxOutlinePoints = 32767;

// Takes pixels, row bytes, depth, bounds and clip box from the current port
// and installs the paint hook.
void PrepareGlyphRaster();
// Switches to the measuring hook: an empty extent and no clip within the
// +-1e6 pixels that points can reach; no pixel is written until the next
// prepare. An outline more than 32000 pixels wide or tall is measured at
// half the resolution (or a quarter, ...), its extent rounded outward.
void PrepareGlyphMeasure();
// The pixel extent gathered since PrepareGlyphMeasure: smallest span start,
// smallest row, largest span end, largest row; 99999, 99999, -99999, -99999
// while nothing was seen.
void GetMeasuredGlyphExtent(int32_t extent[4]);
// Widens the measured extent by a rectangle (used for image masks).
void WidenMeasuredGlyphExtent(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Six doubles a, b, c, d, e, f: (x, y) -> (a x + c y + e, b x + d y + f).
struct GlyphMatrix {
  double a, b, c, d, e, f;
};

void ResetGlyphOutline();
// A move adds an on-curve point exactly like a line; it starts no contour.
void OutlineMoveTo(const GlyphMatrix* matrix, float x, float y);
void OutlineLineTo(const GlyphMatrix* matrix, float x, float y);
void OutlineConicTo(const GlyphMatrix* matrix, float x, float y);
// Appends the two controls (cubic) and the end; *x, *y become the end.
void OutlineCurveTo(const GlyphMatrix* matrix, float x1, float y1, float x2, float y2, float x3,
                    float y3, float* x, float* y);
// Records the last point as a contour end when two or more points are
// pending and it is not one already.
void CloseGlyphContour();
// Points and contour ends pending.
int32_t PendingGlyphPoints();
int32_t PendingGlyphContours();

// Renders the pending outline and releases it. STROKE, or any outline of
// exactly two points, is stroked; EOFILL fills even-odd; every other mode
// (6 included) fills non-zero. A colour that is null or black is the
// default ink.
void RenderGlyphOutline(int16_t drawMode, int16_t lineCap, float lineWidth, int16_t lineJoin,
                        const RGBColor* color);
// The same for all but the last `keptPoints` points, which stay pending as
// the start of the next outline (the moves that begin the next path).
void RenderGlyphOutlineKeepingTail(int32_t keptPoints, int16_t drawMode, int16_t lineCap, float lineWidth,
                                   int16_t lineJoin, const RGBColor* color);

// Page lines (PDF_LINE) and frames (PDF_FRAME) drawn straight into the
// current port: a line is stroked, a frame is the polyline left-top,
// right-top, right-bottom, left-bottom, left-top in its own draw mode.
void RasterLine(const PDFObject* line);
void RasterFrame(const PDFObject* frame);
// The same from the records' fields.
void RasterLine(float x1, float y1, float x2, float y2, float lineWidth, int32_t lineJoin,
                int32_t lineCap, const RGBColor* color);
void RasterFrame(int32_t drawMode, float x1, float y1, float x2, float y2, float lineWidth,
                 int32_t lineJoin, int32_t lineCap, const RGBColor* color);

// The stroker radius in 1/64 pixel for a line width in pixels.
int32_t GlyphStrokeRadius(float lineWidth);
// One byte of a 24-bit pixel after a span of that coverage in that colour
// component (0 for black ink).
uint8_t BlendGlyphByte(uint8_t old, uint8_t component, uint8_t coverage);
