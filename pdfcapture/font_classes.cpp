// Placeholder until the classification lands: the fonts' own musical flags
// decide.
#include "pdfcapture/font_classes.h"

#include "pdfcapture/document_fonts.h"
#include "toolbox/core/log.h"

bool ClassifyDocumentFonts(PDFDocument* document, bool* found) {
  LogPrintf(2, "ClassifyDocumentFonts: not built yet, skipped");
  *found = false;
  const int32_t count = CountDocumentFonts(document);
  for (int32_t i = 0; i < count; ++i) {
    const RecFont* font = GetFontRecord(document, i);
    if (font && font->isMusical && !font->disabled) *found = true;
  }
  return true;
}
