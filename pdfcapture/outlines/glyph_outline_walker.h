// The walkers of a GlyphOutline stream: drawing it through the glyph
// rasteriser, measuring its pixel box, its point box, its ends as a bar,
// and expanding its image masks. Every walk reads the stream's bytes only
// (size given), stops at END or at the end of the bytes, and reports an
// unknown opcode and goes on with the next byte.
//
// Stream coordinates are relative moves in glyph units with y up; a value v
// moves the pen by v x 0.001 / divisor device units, y pointing down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pdfcapture/outlines/glyph_raster.h"
#include "pdfcapture/device/pdf_document.h"
#include "toolbox/graphics/quickdraw.h"

// Draws the character of that code of the same font at (x, y).
using SeacDrawCallback = void (*)(void* context, float divisor, int32_t code, int16_t x,
                                  int16_t y);
// Measures the character of that code in the walk's own units (the divisor
// and position it is given) into *box.
using SeacMeasureCallback = bool (*)(void* context, float divisor, int32_t code, float x, float y,
                                     FloatRect* box);

// Draws the stream into the current port. With a matrix its translation is
// taken as (x, y) and the pen starts at (0, 0); without one the pen starts
// at (x, y). firstMove makes the first OPENPATH add a point at the pen.
// A null or black colour is the default ink; dump, when given, receives one
// line per item.
void InterpretGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                           float divisor, float x, float y, bool firstMove, SeacDrawCallback seac,
                           void* context, FILE* dump, const RGBColor* color);

// Marks a glyph number that no glyph of the font has: the number in red at
// (h, v), so that the page shows where a glyph is missing.
void DrawMissingGlyphNumber(int32_t glyph, int16_t h, int16_t v);
// The box of the pixels the stream would cover, to a tenth of a pixel,
// offset by (x, y); true when it is not empty.
bool MeasureGlyphOutline(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                         float divisor, float x, float y, FloatRect* box, SeacMeasureCallback seac,
                         void* context);

// The box of the stream's points (most grown by half the line width) and of
// its images' destinations; true when right > left.
bool GetGlyphOutlineBox(const uint8_t* stream, size_t size, const GlyphMatrix* matrix,
                        float divisor, float x, float y, FloatRect* box);

// True when the glyph is a bar of even thickness: its left and right ends
// (x and the middle of the vertical range seen there) and its thickness.
bool MeasureOutlineAsBar(const uint8_t* stream, size_t size, float divisor, float x, float y,
                         float tolerance, float* leftX, float* leftCentreY, float* rightX,
                         float* rightCentreY, float* thickness);

// Expands the IMAGE item whose operands start at `operands` (size bytes
// remain) into a new 8-bit offscreen (255 ink) and computes where it goes.
// Returns the address just past the item, or null (nothing made) when the
// item is malformed or runs past the bytes.
const uint8_t* DrawOutlineImage(const uint8_t* operands, size_t size, const GlyphMatrix* matrix,
                                float x, float y, float divisor, Rect* sourceRect,
                                FloatRect* destinationRect, GWorldPtr* offscreen);
