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
