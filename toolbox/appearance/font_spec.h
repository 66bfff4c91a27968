// A text appearance as documents store it: the font, its style and size,
// and the fore colour of text drawn with it.
#pragma once

#include <cstdint>

#include "toolbox/core/quickdraw_types.h"

struct FontSpec {
  int16_t font;
  uint8_t style;
  int16_t size;
  RGBColor color;
};

// Field by field: the record has a padding byte that a memcmp would read.
inline bool SameFontSpec(const FontSpec& a, const FontSpec& b) {
  return a.font == b.font && a.style == b.style && a.size == b.size && a.color.red == b.color.red &&
         a.color.green == b.color.green && a.color.blue == b.color.blue;
}
