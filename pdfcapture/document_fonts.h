// The document font table: one RecFont per PDF font drawn on the captured
// pages, addressed by a signed 16-bit index that character objects keep.
// Each record will own one glyph manager of its font technology; the
// managers plug into the per-kind table in document_fonts.cpp.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct PDFDocument;
class GfxFont;
class XRef;

// Poppler's font types, numbered as the table stores them.
enum RecFontKind : int32_t {
  kFontUnknown = 0,
  kFontType1 = 1,
  kFontType1C = 2,
  kFontType1COT = 3,
  kFontType3 = 4,
  kFontTrueType = 5,
  kFontTrueTypeOT = 6,
  kFontCIDType0 = 7,
  kFontCIDType0C = 8,
  kFontCIDType0COT = 9,
  kFontCIDType2 = 10,
  kFontCIDType2OT = 11,
};

constexpr int kRecFontNameSize = 255;

struct TrueTypeGlyphManager;
struct Type1CGlyphManager;
struct Type1GlyphManager;
struct Type3GlyphManager;

struct RecFont {
  int32_t fontId;    // PDF object number of the font; -1 without a library font
  int32_t fontKind;  // RecFontKind
  uint8_t isMusical;
  uint8_t isGraphic;
  uint8_t hasEncoding;
  uint8_t usesMacRomanEncoding;
  char fontName[kRecFontNameSize];  // zero-terminated; bytes >= 0x80 read '?'
  TrueTypeGlyphManager* trueTypeManager;  // kinds 5 and 10
  Type1CGlyphManager* type1CManager;      // kind 2
  Type1GlyphManager* type1Manager;        // kind 1
  Type3GlyphManager* type3Manager;        // kind 4
  uint8_t disabled;
};

// The font file of an embedded font, read for the manager's loader.
struct FontFileBytes {
  const uint8_t* bytes;
  int32_t size;
};

// The cross-reference table through which embedded font files are read;
// set while the pages of a document are captured, null otherwise.
void SetFontTableXRef(XRef* xref);

// Appends a record; -1 when the kind is not handled or the font file does
// not load. `libraryFont` and `file` may be null; `notFound` skips loading.
int16_t CreateFont(PDFDocument* document, const FontFileBytes* file, const char* name, GfxFont* libraryFont,
                   int32_t kind, bool notFound);
// The index of the library font's record in the current document, created
// on first use; -1 when the font cannot be handled.
int16_t InitEmbeddedFont(GfxFont* libraryFont);
int16_t FindFontById(PDFDocument* document, int32_t objectNumber);
int32_t CountDocumentFonts(PDFDocument* document);
RecFont* GetFontRecord(PDFDocument* document, int32_t index);
bool IsFontEnabled(int32_t index);
void FreeDocumentFonts(PDFDocument* document);
// Clears the record, sets its kind and gives it the kind's empty manager.
void AllocateGlyphManager(int32_t kind, RecFont* record);
void FreeGlyphManager(RecFont* record);
// "Type1", "Type1C", "Type3", "TrueType", "CIDType2" or "???".
const char* GetFontKindName(PDFDocument* document, int32_t index);

// The names of fonts used without being embedded, ", "-separated, at most
// 250 characters; emptied by the driver before the pages are captured.
void AddMissingFontName(const char* name);
// Forgets which library fonts were reported missing; a new capture starts so.
void ForgetReportedFonts();
void ClearMissingFontNames();
const char* MissingFontNames();
