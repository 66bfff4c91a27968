// The Type 1 glyph manager: holds the glyphs of one embedded Type 1 font
// (font kind 1) as GlyphOutline streams.
//
// Entry points for the document font table (its per-kind manager table):
//   NewType1Manager()                      an empty manager (null: no memory)
//   InitType1Manager(m, bytes, size, fontName, encodingNames)
//                                           reads the font program; true
//   FreeType1Manager(m)                    releases the manager and its glyphs
//   GetType1GlyphCount(m)                  the dispatch's glyph count
//   MapCodeToGlyphNumberType1(m, code, info)
//   DrawGlyphType1(m, glyph, x, y, size, matrix)
//   GetType1GlyphBounds(m, glyph, x, y, size, box)
//   MeasureType1GlyphAsBar(m, glyph, x, y, size, tolerance, ...)
//   GetNthType1Glyph(m, n)
//   TakeType1GlyphForOCR(record, glyph)
//   ResetType1GlyphInfo(m)
//
// The font program is what Poppler's readEmbFontFile gives: a segmented
// binary file (PFB) or a text file (PFA, binary or hexadecimal eexec part).
// Nothing here keeps a pointer to those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

struct GlyphMatrix;
struct RecFont;

constexpr int kType1MaxCodes = 255;
constexpr int kType1NameSize = 256;
// The interpreter's value stack and the deepest callsubr nesting a
// charstring may use (the Type 1 format allows ten levels).
constexpr int kType1StackSize = 8000;
constexpr int kType1MaxSubroutineDepth = 10;

struct Type1GlyphEntry {
  uint16_t codeCount;
  uint16_t codes[kType1MaxCodes];
  char name[kType1NameSize];
  Handle outline;  // null when the font has no readable charstring of that name
  GlyphInfo info;
  uint8_t givenToOCR;
};

struct Type1GlyphManager {
  float fontBox[4];
  float fontMatrix[6];
  std::vector<Type1GlyphEntry> glyphs;  // one per encoding entry
};

Type1GlyphManager* NewType1Manager();
// encodingNames: the 256 glyph names of the PDF font's encoding (entries
// may be null), or null. Always true; a font that cannot be read leaves
// fewer entries or entries without outline.
bool InitType1Manager(Type1GlyphManager* manager, const uint8_t* bytes, size_t size,
                      const char* fontName, const char* const* encodingNames);
void FreeType1Manager(Type1GlyphManager* manager);

int32_t GetType1GlyphCount(const Type1GlyphManager* manager);
// The entries that have an outline.
int32_t CountType1Outlines(const Type1GlyphManager* manager);
// Null outside the table.
Type1GlyphEntry* GetType1Glyph(Type1GlyphManager* manager, int32_t glyph);
// Font units per unit of the given size.
float GetType1ScaleFactor(const Type1GlyphManager* manager, float size);
// The first entry holding the code; its glyph info is copied out when it
// has an outline. Without one the code itself comes back (and an error line).
int32_t MapCodeToGlyphNumberType1(Type1GlyphManager* manager, int32_t code, GlyphInfo* info);
// matrix: the character's text state (linear part; the position is (x, y)), or null.
void DrawGlyphType1(Type1GlyphManager* manager, int32_t glyph, float x, float y, float size,
                    const GlyphMatrix* matrix);
// The SeacDrawCallback of DrawGlyphType1; context is the manager.
void Type1SeacCallback(void* manager, float divisor, int32_t code, int16_t x, int16_t y);
bool GetType1GlyphBounds(Type1GlyphManager* manager, int32_t glyph, float x, float y, float size,
                         FloatRect* box);
bool MeasureType1GlyphAsBar(Type1GlyphManager* manager, int32_t glyph, float x, float y,
                            float size, float tolerance, float* leftX, float* leftCentreY,
                            float* rightX, float* rightCentreY, float* thickness);
// The number of the n-th glyph (from 0) that has an outline; -1 past them.
int32_t GetNthType1Glyph(const Type1GlyphManager* manager, int32_t n);
// The glyph's outline (still owned by the manager) the first time it is
// asked for; null afterwards or for a glyph outside the table.
Handle TakeType1GlyphForOCR(RecFont* record, int32_t glyph);
void ResetType1GlyphInfo(Type1GlyphManager* manager);

// The steps of InitType1Manager, for font dumps and tests.

// The font program with its encryption removed, as a text listing in which
// every charstring is written as numbers and operator names.
std::string MakeType1FontText(const uint8_t* bytes, size_t size);

// Converts the charstring text that starts at `start` (just after its "{")
// into a new outline. `subroutines` gives, for each subroutine number, the
// offset in `text` just after the "{" of its definition, or npos. Null when
// the charstring cannot be read (subroutines nested too deep or in a
// circle, too much work, no memory); the error is logged.
Handle ConvertType1Charstring(const std::string& text, size_t start,
                              const std::vector<size_t>& subroutines);
