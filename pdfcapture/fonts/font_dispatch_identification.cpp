// The font table's side of glyph identification: the check of text glyphs
// against the character recogniser, and the search for staves drawn with a
// glyph or an image.
#include <cstdio>
#include <cstring>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/fonts/type3_font.h"
#include "toolbox/core/files.h"

namespace {

// The disagreement is kept as the glyph's bitmap, in a folder per font
// character: "<code in hex> <character>".
void SaveTextCheckBitmap(const RecFont* record, Handle outline, const GlyphMatrix* textState,
                         int32_t fontCode, int32_t recognised) {
  char base[1024];
  if (!GetFontDebugFolderPath(FontDebugFolder::kGlyphes, base, sizeof base)) return;
  const char shown = fontCode >= 33 && fontCode <= 126 ? static_cast<char>(fontCode) : ' ';
  char folderName[32];
  std::snprintf(folderName, sizeof folderName, "%x %c", static_cast<unsigned>(fontCode), shown);
  char safeFolder[32];
  SanitiseDebugFileName(folderName, safeFolder, sizeof safeFolder);
  const std::string folder = std::string(base) + safeFolder;
  if (!FileExists(folder.c_str())) MakeFolderUtf8(folder.c_str());

  // The font's name without its subset prefix.
  const char* name = record->fontName;
  if (const char* plus = std::strchr(name, '+'); plus && plus[1]) name = plus + 1;
  char fileName[512];
  std::snprintf(fileName, sizeof fileName, "OCR-%s-%x %x.bmp", name, static_cast<unsigned>(recognised),
                static_cast<unsigned>(fontCode));
  char safeName[512];
  SanitiseDebugFileName(fileName, safeName, sizeof safeName);
  SaveGlyphBitmap(textState, outline, (folder + "/" + safeName).c_str());
}

}  // namespace

bool IsAmbiguousTextChar(int32_t code) {
  if (code < 1 || code > 4095) return true;
  return code < 128 && std::strchr("lLiIOo10[]", static_cast<char>(code)) != nullptr;
}

bool RecogniseTextGlyph(PDFDocument* document, int32_t font, int32_t glyph, const GlyphInfo* info) {
  if (!info || IsAmbiguousTextChar(info->symbolCode)) return true;
  RecFont* record = GetFontRecord(document, font);
  if (!record) return true;
  Handle outline = TakeGlyphForTextCheck(document, font, glyph);
  if (!outline) return true;

  // A Type 3 glyph is read under the matrix it was captured with.
  GlyphMatrix matrix;
  const GlyphMatrix* textState = nullptr;
  if (record->fontKind == kFontType3) {
    if (const double* m = GetType3GlyphMatrix(record->type3Manager, glyph)) {
      matrix = GlyphMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
      textState = &matrix;
    }
  }
  GlyphInfo read{};
  IdentifyGlyph(record->fontId, false, false, false, textState, outline, &read, nullptr);
  // The text-font database answers with the character alone, the filter
  // with both the character and the code.
  const int32_t recognised = read.textChar != 0 ? read.textChar : read.symbolCode;
  const int32_t difference = recognised - info->symbolCode;
  if (difference == 0 || difference == 32 || difference == -32) return true;
  SaveTextCheckBitmap(record, outline, textState, info->symbolCode, recognised);
  return false;
}

bool HasStaffLineGlyphs(PDFDocument* document) {
  const int32_t count = CountDocumentFonts(document);
  for (int32_t font = 0; font < count; ++font) {
    RecFont* record = GetFontRecord(document, font);
    if (GetTextListClass(document, record->fontName) != 0) continue;
    DetermineFontGlyphs(record, true, false);
    const int32_t slots = CountGlyphSlots(document, font);
    for (int32_t slot = 0; slot < slots; ++slot) {
      GlyphInfo info{};
      CopyGlyphInfo(document, font, slot, &info);
      if (info.symbolCode == kStaffLinesSymbolCode) return true;
    }
  }
  if (!document || !document->images) return false;
  const long images = CountHandleRecords(document->images, sizeof(RecImage));
  if (images <= 0) return false;
  IdentifyDocumentImages(document);
  for (long i = 0; i < images; ++i)
    if (ImageRecordAt(document->images, i)->identification.symbolCode == kStaffLinesSymbolCode) return true;
  return false;
}
