// The TrueType glyph manager: reads an embedded TrueType or CID TrueType
// font file once, turns every glyph of its glyf table into a GlyphOutline,
// and maps character codes to glyphs through the cmap subtables or the CID
// map. The file bytes are needed only while loading; the manager keeps its
// own copies.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

struct GlyphMatrix;
struct RecFont;

// The current font file: the bytes that the readers below address while a
// font is being loaded. Null with size 0 outside a load.
void SetCurrentFontFile(const uint8_t* bytes, int32_t size);
// Big-endian reads of the current font file. A position below 0, or one
// whose last byte lies at or beyond the end, gives 0 and clears *ok.
uint8_t ReadFontUInt8(int64_t position, bool* ok);
int16_t ReadFontInt16(int64_t position, bool* ok);
uint16_t ReadFontUInt16(int64_t position, bool* ok);
uint32_t ReadFontUInt32(int64_t position, bool* ok);

struct TrueTypeCmap {
  uint16_t platformId;
  uint16_t encodingId;
  uint16_t length;
  uint16_t format;
  std::vector<uint8_t> bytes;  // the subtable; offsets start at 0
};

struct TrueTypeComponent {
  uint16_t flags;
  uint16_t glyphIndex;
  int16_t argument1;
  int16_t argument2;
  int32_t matrix[4];  // 16.16: xx, xy (from y), yx (from x), yy
};

struct TrueTypeGlyph {
  uint16_t glyphIndex = 0;
  int16_t numberOfContours = 0;
  double glyphBox[4] = {0, 0, 0, 0};
  std::vector<uint16_t> endPoints;
  uint16_t pointCount = 0;
  std::vector<uint8_t> instructions;
  std::vector<uint8_t> pointFlags;
  std::vector<int16_t> points;  // x, y pairs, absolute font units
  std::vector<TrueTypeComponent> components;
  Handle outline = nullptr;  // null for an empty or unreadable glyph
  GlyphInfo info{};
  uint8_t givenToTextCheck = 0;
};

struct TrueTypeGlyphManager {
  uint32_t checkSumAdjustment = 0;
  uint32_t magicNumber = 0;
  uint16_t headFlags = 0;
  uint16_t unitsPerEm = 0;
  int32_t fontBox[4] = {0, 0, 0, 0};
  uint16_t macStyle = 0;
  uint16_t lowestRecPPEM = 0;
  int16_t fontDirectionHint = 0;
  int16_t indexToLocFormat = 0;
  int16_t glyphDataFormat = 0;
  std::vector<TrueTypeCmap> cmaps;
  // A CID-keyed font maps its codes through cidToGid; without a map (the
  // Identity map) a code is the glyph number.
  bool cidKeyed = false;
  std::vector<uint32_t> cidToGid;
  // One entry per glyph index; a glyph that cannot be read keeps an empty
  // entry so that later glyphs keep their numbers.
  std::vector<TrueTypeGlyph> glyphs;
};

TrueTypeGlyphManager* NewTrueTypeManager();
void FreeTrueTypeManager(TrueTypeGlyphManager* manager);
// Reads the current font file; false (with a logged reason) when a required
// table is missing, a table or offset lies outside the file, or the units
// per em are 0.
bool LoadTrueTypeFont(TrueTypeGlyphManager* manager, const char* name);
// The font's head fields and glyphs as a text listing "TrueType <name>-<n>.txt"
// in the Fonts debug folder (the font-file debug switch).
void WriteTrueTypeListing(const TrueTypeGlyphManager* manager, const char* name);
// Makes the manager CID-keyed, with its own copy of the font's CID-to-glyph
// map; a null map or a count of 0 is the Identity map.
void SetTrueTypeCIDMap(TrueTypeGlyphManager* manager, const int* map, int32_t count);

int32_t CountTrueTypeGlyphs(const TrueTypeGlyphManager* manager);
// The glyphs that have an outline.
int32_t CountTrueTypeOutlines(const TrueTypeGlyphManager* manager);
// Font units per unit of the given size.
float GetTrueTypeScaleFactor(const TrueTypeGlyphManager* manager, float size);
uint16_t MapCodeToGlyphNumberTrueType(TrueTypeGlyphManager* manager, uint16_t code, int32_t unicode,
                                      GlyphInfo* info, bool hasEncoding, bool usesMacRomanEncoding);
int32_t GetNthTrueTypeGlyph(const TrueTypeGlyphManager* manager, int32_t n);
// Null outside 0 .. slot count - 1.
TrueTypeGlyph* GetTrueTypeGlyph(TrueTypeGlyphManager* manager, int32_t glyph);
bool GetTrueTypeGlyphBounds(TrueTypeGlyphManager* manager, int32_t glyph, float x, float y, float size,
                            FloatRect* out);
// matrix: the character's text state (linear part; the position is (h, v)), or null.
// The pen position is (x, y) taken to whole pixels.
void DrawGlyphTrueType(TrueTypeGlyphManager* manager, int32_t glyph, float x, float y, float size,
                       const GlyphMatrix* matrix);
bool MeasureTrueTypeGlyphAsBar(TrueTypeGlyphManager* manager, int32_t glyph, float x, float y, float size,
                               float tolerance, float* x1, float* y1, float* x2, float* y2, float* thickness);
Handle TakeTrueTypeGlyphForOCR(TrueTypeGlyphManager* manager, int32_t glyph);
void ResetTrueTypeGlyphInfo(TrueTypeGlyphManager* manager);
