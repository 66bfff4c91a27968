// Measuring a styled or plain text laid out as a block, and cutting it into
// pages, until the styled TextEdit record can lay a text out itself.
#pragma once

#include <cstdint>

#include "toolbox/core/quickdraw_types.h"

struct TextBlockStyle {
  int16_t font;
  uint8_t face;
  int16_t size;  // device units; 0 counts as 12
};

// Lines end at CR or LF. Width: the widest line; height: lines x line
// height, both in device units of the current port (estimated from the
// size without a port or a text back-end). A style header in the text gives the font of its
// first style in place of the given one.
void MeasureStyledTextBlock(const char* text, int32_t length, const TextBlockStyle* style, int16_t* width,
                            int16_t* height, int32_t flags);

// The number of pages the text's lines need in the page Rect, as a negative
// number, at most the page limit; the last page's used area in outRect.
int16_t PaginateStyledText(const char* text, int16_t pageLimit, const Rect* page, Rect* outRect,
                           const TextBlockStyle* style);
