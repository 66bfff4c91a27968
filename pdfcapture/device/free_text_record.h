// A free text: a text of a page that no interpretation claimed (titles,
// composer, remarks), joined into lines and paragraphs. The recognised
// document keeps three of them as its page credits, so the record lives
// beside the document.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

struct RecFreeText {
  int32_t id;  // the word it came from
  float x, y;  // y: baseline of the first line
  float right;
  float lastY;  // baseline of the last line
  int32_t firstFont;
  int16_t firstStyle;
  int16_t firstSize;
  int32_t runFont;
  int16_t runStyle;
  int16_t runSize;
  Handle chars;  // UTF-16, lines separated by CR, owned
  RGBColor color;
  float angle;
  int16_t justify;  // 0 left, 1 centred, -1 right
  int32_t valign;   // 0 top, 1 middle, 2 bottom, 3 baseline
  Handle lines;     // FreeTextLine per line when there are several, owned
  Handle runs;      // TextStyleRun, null for one style, owned
  int32_t role;     // page credit: 0 none, 1 title, 2 composer, 3 poet
  float boxLeft, boxTop, boxRight, boxBottom;
};

// Frees the text's handles (the record itself is the caller's).
void DisposeFreeTextHandles(RecFreeText* text);
