// The Type 1C glyph manager: the glyphs of one embedded compact font (CFF,
// Type 2 charstrings, CID-keyed or not) held as GlyphOutline streams.
//
// Entry points for the font table (document_fonts.cpp):
//   NewType1CManager()                      an empty manager, null without memory
//   InitType1CManager(m, bytes, size, libraryFont, fontName)
//                                           parses the font file; the code-to-name
//                                           table comes from the Poppler font's
//                                           encoding (libraryFont may be null)
//   InitType1CManagerWithNames(m, bytes, size, codeNames, fontName)
//                                           the same with the 256 names given
//   FreeType1CManager(m)                    frees everything, m included
//   CountType1CGlyphs(m)                    the glyph count of the dispatch
//   MapCodeToGlyphNumberType1C, DrawGlyphType1C, GetType1CGlyphBounds,
//   MeasureType1CGlyphAsBar, DetermineType1CGlyphs, TakeType1CGlyphForOCR,
//   ResetType1CGlyphInfo                    the dispatch operations
//
// Every glyph of the CharStrings INDEX keeps its place in the table: a glyph
// that cannot be read has an entry without outline, so the numbers of the
// later glyphs do not move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

class GfxFont;
struct RecFont;

constexpr int kCffStandardStringCount = 391;
extern const char* const kCffStandardStrings[kCffStandardStringCount];
extern const uint16_t kCffExpertCharset[166];
extern const uint16_t kCffExpertSubsetCharset[87];

// Type 2 allows ten levels of subroutine calls; a deeper or circular call
// ends the glyph with an error.
constexpr int kType2MaxSubrDepth = 10;

// An INDEX of the font data: `count` items whose bytes run from
// dataStart + offset[i] - 1 to dataStart + offset[i + 1] - 1.
struct CffIndex {
  size_t position;  // where the INDEX begins
  uint32_t count;
  uint8_t offsetSize;
  size_t dataStart;  // offset 1 points here
  size_t end;        // first byte after the INDEX
};

// The byte range of item `item`; false when there is no such item.
bool CffIndexItem(const std::vector<uint8_t>& data, const CffIndex& index, uint32_t item,
                  size_t* start, size_t* end);

struct CffPrivateDict {
  double defaultWidthX;
  double nominalWidthX;
  bool hasSubrs;
  CffIndex subrs;
  int32_t subrsBias;
};

struct Type1CGlyphEntry {
  char name[256];
  Handle outline;  // null when the glyph could not be read
  GlyphInfo info;
  uint8_t givenToOCR;
};

struct Type1CGlyphManager {
  std::vector<uint8_t> data;  // the font file, leading byte dropped when not CFF
  CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs;
  int32_t globalBias;
  double fontMatrix0;         // first FontMatrix element
  int32_t firstTopOperator;   // 12 x 256 + 30 for ROS: a CID-keyed font
  bool isCIDKeyed;
  bool isSynthetic;
  CffIndex charStrings;
  std::vector<CffPrivateDict> privates;  // one per Font DICT, else one
  std::vector<uint16_t> charset;         // string id (CID) per glyph
  std::vector<uint8_t> fdSelect;         // Font DICT per glyph (CID-keyed)
  bool hasCodeNames;
  char codeNames[256][256];  // "" where the code has no name
  std::vector<Type1CGlyphEntry> glyphs;
};

Type1CGlyphManager* NewType1CManager();
// True when the font was read. On failure the manager has no glyphs and an
// error line says why.
bool InitType1CManager(Type1CGlyphManager* manager, const uint8_t* bytes, size_t size,
                       GfxFont* libraryFont, const char* fontName);
// codeNames: 256 glyph names (entries may be null), or null for none.
bool InitType1CManagerWithNames(Type1CGlyphManager* manager, const uint8_t* bytes, size_t size,
                                const char* const* codeNames, const char* fontName);
void FreeType1CManager(Type1CGlyphManager* manager);
int32_t CountType1CGlyphs(const Type1CGlyphManager* manager);
// Every slot of a compact font counts as a glyph: the n-th glyph is glyph n.
int32_t GetNthType1CGlyph(const Type1CGlyphManager* manager, int32_t n);
// Null outside the table.
Type1CGlyphEntry* GetType1CGlyph(Type1CGlyphManager* manager, int32_t glyph);
// Font units per unit of the given size.
float GetType1CScaleFactor(const Type1CGlyphManager* manager, float size);

int32_t MapCodeToGlyphNumberType1C(Type1CGlyphManager* manager, int32_t code, GlyphInfo* info);
void DrawGlyphType1C(Type1CGlyphManager* manager, int32_t glyph, float x, float y, float size,
                     const GlyphMatrix* matrix);
bool GetType1CGlyphBounds(Type1CGlyphManager* manager, int32_t glyph, float x, float y,
                          float size, FloatRect* box);
bool MeasureType1CGlyphAsBar(Type1CGlyphManager* manager, int32_t glyph, float x, float y,
                             float size, float tolerance, float* leftX, float* leftCentreY,
                             float* rightX, float* rightCentreY, float* thickness);

// The identification of one glyph (its outline and glyph info), run on every
// glyph that has an outline; false from it is not an error.
using Type1CIdentifyGlyph = void (*)(void* context, Handle outline, GlyphInfo* info);
// False when the user stopped (polled after every twelfth glyph).
bool DetermineType1CGlyphs(Type1CGlyphManager* manager, Type1CIdentifyGlyph identify,
                           void* context);
// The glyph's outline the first time, null afterwards or out of the table.
Handle TakeType1CGlyphForOCR(RecFont* record, int32_t glyph);
void ResetType1CGlyphInfo(Type1CGlyphManager* manager);

// The Type 2 conversion of one charstring with the private dictionary
// `privateIndex`, appended to `out` as a whole GlyphOutline (END included).
// False, with `out` unchanged, when the charstring cannot be read.
bool ConvertType2Charstring(const Type1CGlyphManager* manager, size_t privateIndex,
                            const uint8_t* charstring, size_t length, std::vector<uint8_t>* out);
