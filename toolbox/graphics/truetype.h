// The TrueType font object: reads a font file's table directory, the tables
// its user asks for, the font's names, its character-to-glyph map and the
// outlines of single glyphs, handed out as move, line and cubic-curve
// commands through one process-wide set of outline procedures.
//
// Every call returns its error code (0 done) instead of raising it. Every
// offset read from the file is checked against the table it points into: a
// glyph that does not fit draws nothing, a table that does not fit is its
// error code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/core/byte_reader.h"

constexpr int32_t kTrueTypeValid = 1442;

enum : int {
  kTrueTypeNoMemory = 2,
  kTrueTypeCannotOpen = 4,
  kTrueTypeNoTable = 5,
  kTrueTypeSeekFailed = 6,
  kTrueTypeShortRead = 7,
  kTrueTypeNameMissing = 9,
  kTrueTypeBadLocaFormat = 10,
  kTrueTypeBadGlyphFormat = 11,
  kTrueTypeBadFlags = 16,
};

// A whole table as read from the file; not loaded until `loaded`.
struct FontTable {
  bool loaded = false;
  std::vector<uint8_t> bytes;
};

struct TrueTypeFont {
  int32_t validity = 0;
  int32_t error = 0;
  const char* path = nullptr;  // not copied
  FILE* file = nullptr;
  uint64_t fileSize = 0;
  int32_t numTables = 0;
  bool hasPostScriptName = false, hasFullName = false, hasFamilyName = false, hasVersion = false;
  std::string postScriptName, fullName, familyName, versionString;
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::vector<uint8_t> directory;  // offset table and its records, as in the file
  FontTable post, loca, glyf, hmtx, name, cmap;
  int16_t ascender = 0, descender = 0, lineGap = 0;
  uint16_t numberOfHMetrics = 0;
  int32_t unitsPerEm = 0;
  int32_t numberOfGlyphs = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  int32_t locaFormat = 0;
};

// One process-wide set, installed before a font is opened. The composite
// procedure receives the component records that follow a composite glyph's
// header and draws each component through DrawTrueTypeGlyph.
struct OutlineProcedures {
  int32_t (*coordinate)(TrueTypeFont* font, int32_t value);
  void (*moveTo)(TrueTypeFont* font, double x, double y);
  void (*lineTo)(TrueTypeFont* font, double x, double y);
  void (*curveTo)(TrueTypeFont* font, double x1, double y1, double x2, double y2, double x3, double y3);
  int (*composite)(TrueTypeFont* font, ByteReader components, void* context);
};
void SetOutlineProcedures(const OutlineProcedures& procedures);

// 0 and a new object in *font; otherwise the error code and nothing open.
int OpenTrueTypeFont(const char* path, TrueTypeFont** font);
// 0; -1 when the object is not an open font.
int CloseTrueTypeFont(TrueTypeFont* font);
int LoadFontTable(TrueTypeFont* font, const char* tag, FontTable* table);
int ReadHeadTable(TrueTypeFont* font);
int ReadNameTable(TrueTypeFont* font);

// 65536 entries indexed by UTF-16 code unit: a glyph index, or -1.
using GlyphMap = std::vector<int16_t>;
constexpr int32_t kGlyphMapSize = 65536;
void GetGlyphMap(TrueTypeFont* font, GlyphMap* map);

// Draws the glyph through the outline procedures (or the composite
// procedure); its advance width goes to *advance when given. Components
// nest at most kMaxCompositeDepth deep; a deeper one draws nothing.
constexpr int kMaxCompositeDepth = 8;
int DrawTrueTypeGlyph(TrueTypeFont* font, uint16_t glyph, void* context, uint16_t* advance);
