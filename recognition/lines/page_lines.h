// The horizontal and vertical lines of a page: thin rectangles reduced from
// its graphic objects (lines, inked frames, bar-like glyphs, straight
// paths, thin images), with the fragments that notation programs draw one
// line from joined into one record. Staff detection runs it horizontally,
// the system search vertically.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

// The factor of the tolerances given in page units: 2 with the document's
// high-definition option, else 1.
float HighDefinitionFactor(const PDFDocument* document);

// The lines of the objects added to `lines` (a new list when null), which
// is returned. `parentObject` is the compound path the objects belong to
// (null at the top level); `scale` multiplies the joining tolerances;
// `clipOverride`, when given, replaces each object's clip box.
Handle CollectPageLines(PDFDocument* document, long pageIndex, Handle lines, Handle objects,
                        PDFObject* parentObject, int32_t pathIndex, bool horizontal, bool mergeAtEnd,
                        float scale, const FloatRect* clipOverride);

// Joins the rectangle into the first record of its class (from a path or
// not) that one of the four joining rules accepts, or appends a record
// (creating the list when null). 1 when joined, 0 when appended.
int AddLineRecord(PDFDocument* document, bool splitByZones, long pageIndex, Handle* lines, int32_t pdfIndex,
                  FloatRect rect, int32_t pathIndex, uint8_t fromChar, float scale);

// Re-adds every record until a pass neither drops a too short record nor
// joins one; the final list (the given one may have been freed).
Handle MergeLineList(PDFDocument* document, bool splitByZones, long pageIndex, Handle lines, bool horizontal,
                     float scale);

// Removes the horizontal lines shorter than minLength.
void KeepLongLines(Handle lines, float minLength);

// Five one-unit lines per staff-lines glyph or image, added to *lines.
void AddStaffGlyphLines(PDFDocument* document, long pageIndex, Handle objects, Handle* lines);
// The horizontal lines of dashed-rectangle and bracket-bar glyphs added to
// `lines` (created when null), which is returned.
Handle AddLineGlyphLines(PDFDocument* document, long pageIndex, Handle lines, Handle objects);

// The size of the union of the document's pages, in page units: objects
// outside it are not looked at.
void GetUnionPageSize(const PDFDocument* document, float* width, float* height);
// The closed intersection of a and b; the empty rectangle (all zero) when
// they do not meet.
FloatRect ClipRectToBox(const FloatRect& a, const FloatRect& b);
