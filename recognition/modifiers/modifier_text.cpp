// A glyph that is no mark of a note goes to the page's words.
#include "recognition/modifiers/modifiers.h"
#include "recognition/words/words.h"

namespace {

constexpr int32_t kEgale = 325;  // egale: the music font's equals sign
constexpr int32_t kFirstPlainCode = 48, kLastPlainCode = 121;

}  // namespace

void ModifierToText(PDFDocument* document, RecPage* page, RecGlyph* modifier) {
  const FloatRect& box = modifier->box;
  const float width = box.right > box.left ? box.right - box.left : modifier->width;
  const float height = box.bottom - box.top;
  modifier->used = 1;
  if (modifier->textChar != 0) {
    AddCharToWord(document, nullptr,
                  PageCharDescription(page, modifier->pdfIndex, modifier->textX, modifier->textY, width, height,
                                      static_cast<uint16_t>(modifier->textChar), modifier->fontIndex));
    return;
  }
  int32_t code = modifier->glyphCode;
  if (code < 0 || code > 0xFFFF) return;
  // A digit of the music font reads as that digit: its font may map it to
  // no character (a multi-bar rest's count, a fingering).
  const bool digit = code >= '0' && code <= '9';
  if (!digit && AddCharToWord(document, nullptr,
                    PageCharDescription(page, modifier->pdfIndex, modifier->xPage, modifier->yPage, width, height,
                                        code, modifier->fontIndex)))
    return;
  if (code == kEgale) code = '=';
  if (code >= kFirstPlainCode && code <= kLastPlainCode)
    AddCharToWord(document, nullptr,
                  PageCharDescription(page, modifier->pdfIndex, modifier->xPage, modifier->yPage, width, height,
                                      code, -1));
}
