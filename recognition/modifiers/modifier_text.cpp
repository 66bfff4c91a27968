// A glyph that is no mark of a note goes to the page's words.
#include "recognition/modifiers/modifiers.h"
#include "recognition/standins_recognition_passes.h"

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
    AddCharToWord(document, page, modifier->textX, modifier->textY, width, height,
                  static_cast<char16_t>(static_cast<uint16_t>(modifier->textChar)), modifier->fontIndex, 1.0f);
    return;
  }
  int32_t code = modifier->glyphCode;
  if (code < 0 || code > 0xFFFF) return;
  if (AddCharToWord(document, page, modifier->xPage, modifier->yPage, width, height, static_cast<char16_t>(code),
                    modifier->fontIndex, 1.0f))
    return;
  if (code == kEgale) code = '=';
  if (code >= kFirstPlainCode && code <= kLastPlainCode)
    AddCharToWord(document, page, modifier->xPage, modifier->yPage, width, height, static_cast<char16_t>(code), -1,
                  1.0f);
}
