// The dispatch operations: the rest of the program maps codes to glyphs,
// reads outlines and draws and measures glyphs through these, without
// knowing a font's technology.
#include <cstring>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/fonts/type3_font.h"
#include "pdfcapture/outlines/glyph_raster.h"

namespace {

// Six doubles (a text state or a Type 3 glyph's matrix), or null, as the
// managers' matrix.
const GlyphMatrix* AsGlyphMatrix(const double* m, GlyphMatrix* out) {
  // The result points into the caller's variable, which must stay alive until the draw or bounds
  // call that uses it has returned.
  if (!m) return nullptr;
  *out = GlyphMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
  return out;
}

// The matrix a glyph of the font is drawn under without a text state: a
// Type 3 glyph's own, else none.
const GlyphMatrix* CapturedMatrix(const RecFont* record, int32_t glyph, GlyphMatrix* out) {
  // The Type 3 manager is consulted only for that kind of font; others get null, meaning no
  // matrix.
  if (record->fontKind != kFontType3) return nullptr;
  return AsGlyphMatrix(GetType3GlyphMatrix(record->type3Manager, glyph), out);
}

// The record and its manager entry; null when the index is outside the
// table, or (with `enabledOnly`) when the font is disabled.
RecFont* RoutedFont(PDFDocument* document, int32_t font, const GlyphManagerOps** ops, bool enabledOnly = false) {
  RecFont* record = GetFontRecord(document, font);
  // This return leaves *ops unset, so callers must test the record before they touch the
  // operations. Unless enabledOnly is given, a disabled font is still routed: its glyphs can be
  // counted and read although its codes are no longer mapped.
  if (!record || (enabledOnly && record->disabled)) return nullptr;
  *ops = &GlyphManagerOpsOf(record->fontKind);
  return (*ops)->handled ? record : nullptr;
}

}  // namespace

uint16_t MapCodeToGlyphNumber(PDFDocument* document, int32_t font, uint16_t code, int32_t unicode, GlyphInfo* info) {
  GlyphInfo local;
  if (!info) info = &local;
  std::memset(info, 0, sizeof(*info));
  // A space is the text character until a manager sets another, and it remains when the font's
  // kind has no mapping.
  info->textChar = 32;
  RecFont* record = GetFontRecord(document, font);
  // With no usable font the code stands for itself: 65 gives glyph 65, symbol code 65 and text
  // character 65.
  if (!record || record->disabled) {
    info->symbolCode = code;
    info->textChar = code;
    return code;
  }
  const GlyphManagerOps& ops = GlyphManagerOpsOf(record->fontKind);
  // 0xFFFF is the answer for a font whose kind cannot map codes.
  if (!ops.handled || !ops.mapCode) return 0xFFFF;
  return ops.mapCode(record, code, unicode, info);
}

int32_t CountGlyphSlots(PDFDocument* document, int32_t font) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  return record ? ops->slotCount(record) : 0;
}

int32_t CountFontGlyphs(PDFDocument* document, int32_t font) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  return record ? ops->glyphCount(record) : 0;
}

int32_t GetNthGlyphNumber(PDFDocument* document, int32_t font, int32_t n) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  // The ordinal n becomes the font's own glyph number here; -1 tells callers such as
  // HasPrintableTextChars to skip the entry.
  return record ? ops->nthGlyph(record, n) : -1;
}

GlyphInfo* GetGlyphInfo(PDFDocument* document, int32_t font, int32_t glyph) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  return record ? ops->glyphInfo(record, glyph) : nullptr;
}

// The output is left as it was when the slot has no information, so a caller that reads it
// regardless must initialise it first.
void CopyGlyphInfo(PDFDocument* document, int32_t font, int32_t slot, GlyphInfo* out) {
  GlyphInfo* info = GetGlyphInfo(document, font, slot);
  if (info && out) *out = *info;
}

Handle GetGlyphOutline(PDFDocument* document, int32_t font, int32_t glyph) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  return record ? ops->outline(record, glyph) : nullptr;
}

float GetFontScaleFactor(PDFDocument* document, int32_t font, float size) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  // A factor of 1 leaves sizes unchanged for a font that cannot be routed.
  return record ? ops->scaleFactor(record, size) : 1.0f;
}

void SetGlyphTextChar(PDFDocument* document, int32_t font, int32_t n, uint16_t character) {
  // The parameter n is an ordinal, not a glyph number, hence the translation before the lookup.
  GlyphInfo* info = GetGlyphInfo(document, font, GetNthGlyphNumber(document, font, n));
  if (!info) return;
  info->textChar = character;
  info->determined = 1;
}

bool DrawDocumentChar(PDFDocument* document, uint16_t code, int32_t unicode, float size, float x, float y,
                      int32_t font, const double* textState) {
  RecFont* record = GetFontRecord(document, font);
  // False is kept for font -1 and disabled fonts. An index outside the table or a kind without a
  // manager returns true below with nothing drawn, so true does not prove that something appeared.
  if (font == -1 || (record && record->disabled)) return false;
  const GlyphManagerOps* ops;
  if (!RoutedFont(document, font, &ops)) return true;
  GlyphInfo info;
  const uint16_t glyph = MapCodeToGlyphNumber(document, font, code, unicode, &info);
  GlyphMatrix matrix;
  ops->draw(record, glyph, x, y, size, AsGlyphMatrix(textState, &matrix));
  return true;
}

bool DrawGlyphByNumber(int32_t font, int32_t glyph, float x, float y, float size) {
  const GlyphManagerOps* ops;
  // There is no document parameter, so the font index refers to the current document. Disabled
  // fonts are drawn too, and the result is true on every path.
  RecFont* record = RoutedFont(currentDocument, font, &ops);
  if (!record) return true;
  GlyphMatrix matrix;
  ops->draw(record, glyph, x, y, size, CapturedMatrix(record, glyph, &matrix));
  return true;
}

bool GetCharBounds(PDFDocument* document, uint16_t code, int32_t unicode, float x, float y, float size,
                   int32_t font, const float* horizontalScale, const double* textState, FloatRect* out) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops, true);
  if (!record || !out) return false;
  GlyphInfo info;
  const uint16_t glyph = MapCodeToGlyphNumber(document, font, code, unicode, &info);
  GlyphMatrix matrix;
  if (!ops->bounds(record, glyph, x, y, size, AsGlyphMatrix(textState, &matrix), out)) return false;
  // Only the right edge moves: a box from 10 to 30 with a scale of 0.5 ends at 20.
  if (horizontalScale) out->right = out->left + (out->right - out->left) * *horizontalScale;
  return true;
}

bool GetGlyphBounds(int32_t font, float size, int32_t glyph, FloatRect* out) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(currentDocument, font, &ops);
  if (!record || !out) return false;
  GlyphMatrix matrix;
  // Measured at the origin, so the box is relative to the glyph's own position and the caller adds
  // the place on the page.
  return ops->bounds(record, glyph, 0, 0, size, CapturedMatrix(record, glyph, &matrix), out);
}

// The glyph must first map to one of the bar symbol codes; then its manager measures it. Only a
// Type 3 glyph that the manager cannot measure falls back to its bounding box. The coordinates and
// thickness are meaningful only when the result is true.
bool MeasureGlyphAsBar(PDFDocument* document, const PDFObject* object, float tolerance, float* x1, float* y1,
                       float* x2, float* y2, float* thickness, bool musicalOnly) {
  if (!object || object->kind != PDF_CHAR || !x1 || !y1 || !x2 || !y2 || !thickness) return false;
  const PDFCharData& ch = object->character;
  if (musicalOnly && !IsMusicalFont(document, ch.fontIndex)) return false;
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, ch.fontIndex, &ops, true);
  if (!record) return false;
  GlyphInfo info;
  const uint16_t glyph =
      MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
  // The black body of a stem or beam, a dashed rectangle, a bracket's bar.
  constexpr int32_t kBarCodes[] = {159, 4098, 4608};
  bool isBar = false;
  for (int32_t code : kBarCodes) isBar = isBar || info.symbolCode == code;
  if (!isBar) return false;
  // Going through int32_t drops the fraction, so the manager measures a character at 12.7 from 12;
  // the fallback below uses the unrounded position.
  const float x = static_cast<float>(static_cast<int32_t>(ch.charX));
  const float y = static_cast<float>(static_cast<int32_t>(ch.charY));
  if (ops->measureAsBar(record, glyph, x, y, ch.fontSize, tolerance, x1, y1, x2, y2, thickness)) return true;
  if (record->fontKind != kFontType3) return false;
  FloatRect box;
  // The fallback lays a horizontal centre line through the box. Left 10, right 60, top 100 and
  // bottom 104 give a bar from (10, 102) to (60, 102) with thickness 4.
  if (!GetCharBounds(document, static_cast<uint16_t>(ch.charCode), ch.unicode, ch.charX, ch.charY, ch.fontSize,
                     ch.fontIndex, nullptr, ch.textMatrix, &box))
    return false;
  *x1 = box.left;
  *x2 = box.right;
  *y1 = *y2 = (box.top + box.bottom) * 0.5f;
  *thickness = box.bottom - box.top;
  return true;
}

Handle TakeGlyphForTextCheck(PDFDocument* document, int32_t font, int32_t glyph) {
  const GlyphManagerOps* ops;
  RecFont* record = RoutedFont(document, font, &ops);
  return record ? ops->takeForTextCheck(record, glyph) : nullptr;
}

// Works on the record itself, without a table lookup; a manager that has no reset operation keeps
// its information.
void ResetFontGlyphInfo(RecFont* record) {
  if (!record) return;
  const GlyphManagerOps& ops = GlyphManagerOpsOf(record->fontKind);
  if (ops.handled && ops.resetInfo) ops.resetInfo(record);
}

bool DetermineFontGlyphs(RecFont* record, bool musical, bool learn) {
  if (!record) return true;
  const GlyphManagerOps& ops = GlyphManagerOpsOf(record->fontKind);
  // Having nothing to determine counts as success, because ClassifyDocumentFonts gives up the
  // whole run when a musical font's call returns false.
  if (!ops.handled || !ops.determine) return true;
  return ops.determine(record, musical, learn);
}
