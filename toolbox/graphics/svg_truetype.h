// SVG 1.1 font documents made from TrueType outlines: the document, its
// glyph list, glyph names, path commands and composite placement, and the
// on-disk cache of converted fonts. TrueTypeToSVGFont and ReadDfontFont
// themselves are declared in svg.h.
#pragma once

#include <cstdint>

#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/truetype.h"

// Whether TrueTypeToSVGFont checks the offset table first (fonts taken out
// of suitcases are converted without it).
extern bool gCheckTrueTypeFiles;
bool IsValidTrueTypeFile(const char* path);

// The whole document into SVGFontOutput: 0, or -1 with the font's error
// code stored in font->error.
int WriteSVGFontGlyphs(TrueTypeFont* font);
void WriteSVGFontHeader(TrueTypeFont* font, uint32_t firstCode, uint32_t lastCode);
// 0, or the error code of the TrueType code.
int WriteSVGGlyphList(TrueTypeFont* font, uint32_t* firstCode, uint32_t* lastCode);
// `name` holds at least 16 bytes.
void XMLGlyphName(uint32_t code, char* name);

void SVGFontPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t SVGFontCoordinate(TrueTypeFont* font, int32_t value);
void SVGFontMoveTo(TrueTypeFont* font, double x, double y);
void SVGFontLineTo(TrueTypeFont* font, double x, double y);
void SVGFontCurveTo(TrueTypeFont* font, double x1, double y1, double x2, double y2, double x3, double y3);
int do_svg_composite(TrueTypeFont* font, ByteReader components, void* context);
// Clears the offset that shifts a composite's component.
void ResetSVGFontPath();
// Installs the four outline procedures above and the composite one.
void UseSVGFontOutlines();

// The cache file a font converts to (in the private temporary folder);
// false when it cannot be named.
bool SVGFontCachePath(const char* fontPath, char* buffer, size_t capacity);
// Removes the cache files this run wrote (run at exit).
void DeleteSVGFontCache();

// The sfnt resource of a suitcase whose head macStyle equals `style`
// (bold 1, italic 2), or null.
Handle ExtractSfntByStyle(const uint8_t* bytes, size_t size, int16_t style);
