#include "recognition/texts/standins_word_building.h"

#include <cmath>

#include "pdfcapture/fonts/font_classes.h"
#include "recognition/records/word_records.h"
#include "toolbox/core/memory.h"

namespace {

constexpr float kLineTolerance = 0.4f, kGapTolerance = 0.21f;

RecWord* WordContinued(Handle words, const PDFCharData& c) {
  for (long i = CountWords(words) - 1; i >= 0; --i) {
    RecWord* word = WordAt(words, i);
    if (word->font != c.fontIndex || std::fabs(word->angle - c.angle) >= 1) continue;
    if (!(std::fabs(c.charY - word->endY) < word->size * kLineTolerance)) continue;
    if (c.charX >= word->x && c.charX <= word->right + kGapTolerance * c.fontSize) return word;
  }
  return nullptr;
}

}  // namespace

void BuildPageWordsFromCharacters(PDFDocument* document, RecPage* page) {
  if (!page->words && !(page->words = NewHandleBudget(0))) return;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    const PDFObject object = *ObjectAt(page->objects, i);
    if (object.kind != PDF_CHAR || !object.enabled) continue;
    const PDFCharData& c = object.character;
    if (IsMusicalFont(document, c.fontIndex) || !(c.fontSize > 0)) continue;
    const int32_t code = c.unicode > 32 ? c.unicode : c.charCode;
    if (code <= 32 || code > 0xFFFF) continue;
    const float width = c.charWidth > 0 ? c.charWidth : c.box.right - c.box.left;
    RecWord* word = WordContinued(page->words, c);
    if (!word) {
      word = AddWord(object.pdfIndex, page->words, c.charX, c.charY, 0, c.fontIndex, c.fontFace, c.fontSize,
                     nullptr, c.angle);
      if (!word) return;
    }
    const char16_t unit = static_cast<char16_t>(code);
    if (!AppendUnitsToWord(word, &unit, 1)) return;
    word->lastCharX = c.charX;
    word->right = std::fmax(word->right, c.charX + width);
    word->endY = c.charY;
    word->size = std::fmax(word->size, c.fontSize);
  }
}
