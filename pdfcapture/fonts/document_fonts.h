// The document font table: one RecFont per PDF font drawn on the captured
// pages, addressed by a signed 16-bit index that character objects keep.
// Each record will own one glyph manager of its font technology; the
// managers plug into the per-kind table in document_fonts.cpp.
#pragma once

#include <cstdint>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

struct PDFDocument;
struct GlyphMatrix;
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
// Clears the record, sets its kind and gives it the kind's empty manager
// (none for a kind that is not handled, or when memory runs out).
void AllocateGlyphManager(int32_t kind, RecFont* record);
void FreeGlyphManager(RecFont* record);
// "Type1", "Type1C", "Type3", "TrueType", "CIDType2" or "???".
const char* GetFontKindName(PDFDocument* document, int32_t index);

// The preference "PrevenirQuandPoliceNonTrouvee" as the output device hands
// it over: only with it on are missing fonts listed. Off until then.
void SetMissingFontWarning(bool warn);
// The names of fonts used without being embedded, ", "-separated, at most
// 250 characters; emptied by the driver before the pages are captured.
void AddMissingFontName(const char* name);
// Forgets which library fonts were reported missing; a new capture starts so.
void ForgetReportedFonts();
void ClearMissingFontNames();
const char* MissingFontNames();

// The family of a font name: the subset prefix and the style suffix after
// the last ',' '~' or '-' dropped ("-Text", "-Script", "-Chord" and
// "-Special" stay part of the family). `out` holds kRecFontNameSize bytes.
void GetFontFamilyName(const char* name, char* out);
// The system font that draws a document font's text, with bold (1) and
// italic (2) added to *flags from its name. A font index outside the table
// is a toolbox font number. `out` holds 256 bytes.
void MapFontToSystemFont(PDFDocument* document, int32_t font, int16_t* flags, char* out);
const char* GetDocumentFontName(PDFDocument* document, int32_t index);

// What each glyph manager supplies to the font table and the dispatch
// operations, one entry per font kind. Every function takes a record of
// its own kind whose manager may be null (an allocation that failed); the
// managers' own functions take these parameters, with the manager in place
// of the record, so that most entries are those functions themselves.
// Table: varies by kind (the font kind of each glyph manager).
struct GlyphManagerOps {
  bool handled;
  void (*allocate)(RecFont* record);
  // Loads the manager from the font file; false when the file does not load.
  bool (*load)(RecFont* record, const FontFileBytes* file, GfxFont* libraryFont);
  void (*release)(RecFont* record);
  uint16_t (*mapCode)(RecFont* record, uint16_t code, int32_t unicode, GlyphInfo* info);
  int32_t (*slotCount)(RecFont* record);
  int32_t (*glyphCount)(RecFont* record);
  int32_t (*nthGlyph)(RecFont* record, int32_t n);
  GlyphInfo* (*glyphInfo)(RecFont* record, int32_t glyph);
  Handle (*outline)(RecFont* record, int32_t glyph);
  float (*scaleFactor)(RecFont* record, float size);
  // matrix: the character's text state (for a Type 3 glyph the matrix it
  // was captured under), or null.
  void (*draw)(RecFont* record, int32_t glyph, float x, float y, float size, const GlyphMatrix* matrix);
  bool (*bounds)(RecFont* record, int32_t glyph, float x, float y, float size, const GlyphMatrix* matrix,
                 FloatRect* out);
  bool (*measureAsBar)(RecFont* record, int32_t glyph, float x, float y, float size, float tolerance,
                       float* x1, float* y1, float* x2, float* y2, float* thickness);
  Handle (*takeForTextCheck)(RecFont* record, int32_t glyph);
  void (*resetInfo)(RecFont* record);
  // Identifies every glyph not yet determined; false when the user stopped.
  bool (*determine)(RecFont* record, bool musical, bool learn);
};
// The entry of a kind; an entry with `handled` false for other kinds.
const GlyphManagerOps& GlyphManagerOpsOf(int32_t kind);

// Dispatch operations: the font addressed by index, routed by kind.
// A missing font or a kind without a manager gives the documented
// neutral answer (0xFFFF, 0, -1, null, 1.0, false).
uint16_t MapCodeToGlyphNumber(PDFDocument* document, int32_t font, uint16_t code, int32_t unicode, GlyphInfo* info);
int32_t CountGlyphSlots(PDFDocument* document, int32_t font);
int32_t CountFontGlyphs(PDFDocument* document, int32_t font);
int32_t GetNthGlyphNumber(PDFDocument* document, int32_t font, int32_t n);
GlyphInfo* GetGlyphInfo(PDFDocument* document, int32_t font, int32_t glyph);
void CopyGlyphInfo(PDFDocument* document, int32_t font, int32_t slot, GlyphInfo* out);
Handle GetGlyphOutline(PDFDocument* document, int32_t font, int32_t glyph);
float GetFontScaleFactor(PDFDocument* document, int32_t font, float size);
void SetGlyphTextChar(PDFDocument* document, int32_t font, int32_t n, uint16_t character);
// textState: the character's text matrix (six doubles) or null.
bool DrawDocumentChar(PDFDocument* document, uint16_t code, int32_t unicode, float size, float x, float y,
                      int32_t font, const double* textState);
bool DrawGlyphByNumber(int32_t font, int32_t glyph, float x, float y, float size);
bool GetCharBounds(PDFDocument* document, uint16_t code, int32_t unicode, float x, float y, float size,
                   int32_t font, const float* horizontalScale, const double* textState, FloatRect* out);
bool GetGlyphBounds(int32_t font, float size, int32_t glyph, FloatRect* out);
// The glyph of a character object taken as a straight bar: its left end
// (x1, y1), right end (x2, y2) and thickness. Only glyphs identified as a
// filled black body, a dashed rectangle or a bracket bar are measured; with
// musicalOnly, only characters of a musical font. A Type 3 glyph that does
// not measure as a bar gives its bounds instead.
bool MeasureGlyphAsBar(PDFDocument* document, const PDFObject* object, float tolerance, float* x1, float* y1,
                       float* x2, float* y2, float* thickness, bool musicalOnly);
// Hands a glyph's outline to the text check once; null afterwards.
Handle TakeGlyphForTextCheck(PDFDocument* document, int32_t font, int32_t glyph);
void ResetFontGlyphInfo(RecFont* record);

// Identifies every glyph of the font not yet determined: as music symbols
// (musical; learn stores new identifications in the glyph base) or as text
// characters. False when the user stopped it (Type 1C, Type 3 and TrueType
// fonts poll the stop after every twelfth glyph with an outline; a Type 1
// font is identified whole); true for a null record or a kind without a
// manager.
bool DetermineFontGlyphs(RecFont* record, bool musical, bool learn);
// Characters the character recogniser cannot tell apart ("lLiIOo10[]"),
// and codes below 1 or above 4095: the text check accepts them unseen.
bool IsAmbiguousTextChar(int32_t code);
// The text-check of a glyph of a text font against the character
// recogniser; false when they disagree. Each glyph is checked once: later
// calls find no outline and answer true.
bool RecogniseTextGlyph(PDFDocument* document, int32_t font, int32_t glyph, const GlyphInfo* info);
// The symbol code of the staff-lines symbol (Lignes_portees).
constexpr int32_t kStaffLinesSymbolCode = 768;
// True when a glyph of a font in no text list, or an image, is identified
// as the staff-lines symbol.
bool HasStaffLineGlyphs(PDFDocument* document);
// Reports the fonts not found (entry 44 of string list 1000 and the names);
// nothing when there are none. The capture has no
// alert of its own: the report is a warning line of the recognition log.
void ReportMissingFonts();
