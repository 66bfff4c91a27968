// Operations on the graphic objects of a page that the rest of the program
// shares: their bounds, whether a path or frame leaves ink, finding an
// object by position or by number, the one-line debug description, the
// conversion of path elements into a region, drawing object lists into the
// current port with the drawing-state stack that save and restore markers
// drive, the identification of the document's images, and the operations
// on float rectangles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Float rectangles (left, top, right, bottom) ----

bool PointInFloatRect(const FloatRect* rect, float x, float y);
// True when they overlap strictly; out (null, or one of the operands) takes
// the overlap, or zeros when there is none.
bool IntersectFloatRect(const FloatRect* a, const FloatRect* b, FloatRect* out);
// True when both are non-empty and b holds a strictly on all four sides.
bool FloatRectInside(const FloatRect* a, const FloatRect* b);
// The port's clip region becomes its intersection with the rectangle
// rounded outward.
void ClipToFloatRect(const FloatRect* rect);
// Six doubles a, b, c, d, e, f: (x, y) -> (a x + c y + e, b x + d y + f).
void TransformFloatRect(FloatRect* rect, const double* matrix);
// Left and top rounded down, right and bottom up.
Rect FloatRectToRect(const FloatRect* rect);
void SetPenWidth(float width);

// ---- Measures and look-ups ----

bool GetObjectBounds(const PDFObject* object, FloatRect* outRect);
bool IsPathObjectInked(const PDFObject* pathObject);
bool IsFrameInked(const PDFObject* frameObject);
// Scans the page's objects from *inOutIndex on; the first one whose bounds
// (put in order, widened by 1) hold the point. Calling again with the index
// + 1 finds the next.
PDFObject* FindObjectAtPoint(PDFDocument* document, long pageIndex, float x, float y,
                             long* inOutIndex, FloatRect* outRect);
PDFObject* FindObjectById(PDFDocument* document, int32_t pdfIndex, long* outPageIndex);
// The debug listing of one object into outText (outSize bytes, always
// terminated).
void DescribePDFObject(PDFDocument* document, const PDFObject* object, char* outText,
                       size_t outSize);
constexpr size_t kObjectDescriptionSize = 1024;

// The region of the lines and curve control polygons of an object table.
RgnHandle CvtPDFObjectsToRegion(Handle objects);

// ---- Drawing into the current port ----

void DrawObjectList(Handle objects, PDFDocument* document, bool onlyEnabled, int32_t flags);
void DrawPDFObject(PDFDocument* document, PDFObject* object, bool onlyEnabled, int32_t flags);
void DrawPathObject(PDFDocument* document, PDFObject* pathObject, bool onlyEnabled, int32_t flags);
void DrawImageObject(PDFDocument* document, int32_t imageIndex, float x, float y,
                     const double* matrix);
// An 8-bit coverage offscreen (0 no ink) of that many pixels, whatever the
// pixel scale of new ports.
GWorldPtr NewCoverageWorld(int16_t width, int16_t height);
// Runs a GlyphOutline held in a handle at (x, y), scale 1, into the current
// port (the matrix, six doubles, may be null).
void DrawOutlineHandle(Handle outline, const double* matrix, float x, float y, bool firstMove,
                       const RGBColor* colour);

// Drawing-state stack (DrawStateEntry): the port's clip region and the
// document's clipRect.
long CountDrawStates(PDFDocument* document);
bool PushDrawState(PDFDocument* document);
bool PopDrawState(PDFDocument* document);

// ---- Images ----

void IdentifyDocumentImages(PDFDocument* document);
// With the image-bitmap debug switch on, the identified image as
// "<PDF> <symbol name> <index>.bmp" in the images debug folder.
void WriteImageIdentificationFile(PDFDocument* document, long index);
void ComputeImageInkBounds(RecImage* image);

// The batch export kind (BMP pages) for which a capture draws its objects.
constexpr int16_t kExportBMP = 9;
// Identifies an outline as a musical glyph of a pseudo-font (-1 merged
// paths, -2 images), learning it in the glyph base.
void IdentifyOutlineAsSymbol(PDFDocument* document, int16_t pseudoFont, Handle outline,
                             const double* matrix, GlyphInfo* result);
// The text state a character's glyph is drawn with: its recorded matrix
// turned by its angle, in `turned`; an upright character keeps its recorded
// state (a Type 3 glyph's full matrix, or null).
const double* TurnedTextState(const PDFCharData& character, double turned[6]);
