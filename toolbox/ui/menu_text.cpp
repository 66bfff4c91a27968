// Menu texts in UTF-8: measured and drawn with control characters as
// blanks, with one shortcut letter underlined.
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/unicode_text.h"
#include "toolbox/ui/menu_bar.h"

namespace {

constexpr uint8_t kUnderlineFace = 4;

void SetUnderline(bool on) {
  GrafPtr port = GetPort();
  if (!port) return;
  TextFace(on ? uint8_t(port->txFace | kUnderlineFace) : uint8_t(port->txFace & ~kUnderlineFace));
}

}  // namespace

void BlankControlChars16(char16_t* units, int32_t count) {
  if (!units) return;
  for (int32_t i = 0; i < count; ++i)
    if (units[i] < 0x20) units[i] = 0x20;
}

int16_t Utf8TextWidth(const char* text, int32_t count) {
  GrafPtr port = GetPort();
  if (!port || !text || count <= 0) return 0;
  return TextWidthUnicode(port, text, count, kTextUtf8);
}

void DrawUtf8Chars(const char* text, int32_t offset, int32_t count) {
  GrafPtr port = GetPort();
  if (!port || !text || offset < 0 || count <= 0) return;
  int32_t n = 0;
  char16_t* units = Utf8ToUtf16(text, offset, count, &n);
  if (!units) return;
  BlankControlChars16(units, n);
  DrawTextGDI(port, units, 0, int16_t(n < 0x7FFF ? n : 0x7FFF), true, 0);
  DisposeTempPtr(units);
}

void DrawUtf8Text(const char* text) {
  if (!text || !*text) return;
  DrawUtf8Chars(text, 0, int32_t(std::strlen(text)));
}

void DrawMenuText(bool underline, const char* text, int16_t position, uint8_t letter) {
  if (!text) return;
  SetUnderline(false);
  const int32_t length = int32_t(std::strlen(text));
  if (underline && position >= 0 && position < length && (uint8_t(text[position]) & ~0x20) == letter) {
    if (position > 0) DrawUtf8Chars(text, 0, position);
    SetUnderline(true);
    DrawUtf8Chars(text, position, 1);
  } else {
    position = -1;
  }
  SetUnderline(false);
  DrawUtf8Text(text + position + 1);
}
