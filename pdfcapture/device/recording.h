// The recording interface used by the output device: it turns the drawing
// calls of the PDF library into the graphic objects of the current page of
// currentDocument (lines, frames, curves, paths with their outlines and path
// records, characters, images with their image records), and captures the
// drawing of a Type 3 glyph as one outline stream instead of page objects.
//
// Nothing here knows the PDF library: the device hands over its current
// path and the few state values recording reads in the plain records below.
// Capture state is program-wide (one capture at a time) and is reset when a
// recognised document is created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/quickdraw_types.h"

// A colour as the library's state gives it, every component 0 to 1. The
// CMYK form decides whether a frame is white (all four 0).
struct CaptureColour {
  double red, green, blue;
  double cyan, magenta, yellow, black;
};

// The state values recording reads.
struct CaptureGraphicState {
  double ctm[6];  // a, b, c, d, e, f: user space to page units, y down
  double lineWidth;  // user space
  int32_t lineJoin;
  int32_t lineCap;
  CaptureColour fill;
  CaptureColour stroke;
  // The clip box in page units (device space, y down).
  double clipLeft, clipTop, clipRight, clipBottom;
};

// The current path in user space, as the library holds it. A point whose
// `curve` flag is set is the first control point of a cubic segment: it and
// the next two points are the two control points and the end point.
struct CapturePoint {
  double x, y;
  uint8_t curve;
};
struct CaptureSubpath {
  const CapturePoint* points;
  size_t count;
  uint8_t closed;
};
struct CapturePath {
  const CaptureSubpath* subpaths;
  size_t count;
};

// Capture state besides the capture fields of currentDocument's page.
struct CaptureState {
  Handle pathOutline;   // GlyphOutline of the path being recorded, or null
  Handle type3Outline;  // GlyphOutline of the Type 3 glyph being captured, or null
  uint8_t mergeWithPrevious;
  // The Type 3 glyph being captured.
  int32_t type3Code;
  float type3X, type3Y;
  float type3SizeHint;
  int16_t type3FontIndex;
  float savedPenX, savedPenY;
  uint8_t segmentLimitLogged;
};

// A path keeps at most this many segments; the rest of it is not recorded.
constexpr long kMaxPathSegments = 65536;
extern CaptureState gCaptureState;

// Back to the state of a program that just started; frees any open outline.
void ResetCaptureState();
// Drops what the duplicate-frame search knows of the page; a new page
// starts with it empty.
void ForgetFrames();

// Path operations: stroke (0), fill (1), even-odd fill (2), clip (4) or
// even-odd clip (5) of the state's current path.
void RecordPathOp(int32_t mode, const CaptureGraphicState* state, const CapturePath* path);
void TransformFrameToPage(double x0, double y0, double x1, double y1,
                          const CaptureGraphicState* state, int32_t mode);
// The single steps take page units (glyph space inside a Type 3 glyph);
// RecordPathOp and TransformFrameToPage map user space by the state's CTM.
void RecordOpenPath(PDFDocument* document, int32_t mode);
void RecordMoveTo(const CaptureGraphicState* state, float x, float y);
void RecordLineTo(const CaptureGraphicState* state, float x, float y);
void RecordCurveTo(const CaptureGraphicState* state, float x1, float y1, float x2, float y2,
                   float x3, float y3);
void RecordClosePath(const CaptureGraphicState* state, const FloatRect* clipRect);
void RecordFrame(int32_t mode, float x0, float y0, float x1, float y1,
                 const CaptureGraphicState* state);
void UpdateStrokeState(PDFDocument* document, const CaptureGraphicState* state);

// Records one character; false when it was dropped (duplicate, no page).
// glyphMatrix (Type 3 glyphs) and scaleMatrix are six doubles or null; the
// state may be null (no colour then).
bool RecordChar(PDFDocument* document, const CaptureGraphicState* state, int32_t code,
                int32_t unicode, float angle, uint8_t isSystemFont, int16_t fontIndex,
                const double* glyphMatrix, const double* scaleMatrix, uint8_t isType3Glyph,
                float size, int16_t face, float x, float y, float width);

// The bracket of a Type 3 glyph: between the two, drawing goes to the
// glyph's outline; at the end one character is recorded.
void CaptureType3Glyph(int32_t code, float x, float sizeHint, const char* fontTag, float y);
void EndCarType3(const double* matrix);
bool CapturingType3Glyph();

// Records an image; data holds byteSize bytes: for a black-and-white image
// height rows of (width + 7) / 8 bytes, else width x height x 3 bytes of RGB.
// A size that does not match, or that the allocation budget refuses, is
// reported and nothing is recorded (false).
bool RecordImage(int32_t width, int32_t height, uint8_t blackAndWhite, uint8_t isMask,
                 uint8_t invert, const uint8_t* data, size_t byteSize, const double* matrix);
int32_t AddRecPath(PDFDocument* document, uint8_t inked, int32_t complexity, const FloatRect* box,
                   float originX, float originY);
int32_t AddRecImage(PDFDocument* document, int32_t width, int32_t height, uint8_t blackAndWhite,
                    uint8_t isMask, uint8_t invert, const uint8_t* data, size_t byteSize,
                    const double* matrix);
Handle MakeImageOutline(const RecImage* image, const uint8_t* data);


// True when `bytes` more may be allocated for the capture: the size fits a
// handle and the armed allocation budget has room for it. The device asks
// before allocating an image's pixel buffer.
bool CaptureAllocationAllowed(size_t bytes);

// ---- Provided by the output device (dump_output_dev.cpp) ----
// Formats a line into the capture dump; nothing while the dump is closed.
void DumpPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Size in points of the 1-based page, and its rotation (the result).
int32_t GetPageSizeFromPDF(PDFDocument* document, long pageNumber, double* width,
                           double* height);

// ---- Provided by the Type 3 glyph manager ----
// Stores gCaptureState.type3Outline (taking it over) in the manager of
// font gCaptureState.type3FontIndex, or finds an identical glyph there;
// returns the glyph number.
int32_t AddType3Glyph(PDFDocument* document, const double* matrix);
