/*
 * Hands box drawing and window insets straight on to the standard theme functions, and derives a
 * button's background from its content and the box margins of its kind.
 */
#include "toolbox/appearance/mac_look_renderer.h"

#include "toolbox/appearance/theme_boxes.h"

void VemoMacDrawThemeBox(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder, int16_t type,
                         int16_t state, uint16_t flags) {
  DrawThemeBoxStandard(originMode, centre, r, withBorder, type, state, flags);
}

void VemoMacGetThemeWindowFrameInsets(int16_t type, ThemeFrameInsets* insets) {
  GetStandardWindowFrameInsets(type, insets);
}

OSErr VemoMacGetThemeButtonBackgroundBounds(const Rect* content, int16_t kind, const ThemeButtonDrawInfo* info,
                                            Rect* bounds) {
  int16_t margins[4];
  // All non-zero states share one set of margins. They come as top, left, bottom, right and push
  // each edge outwards.
  GetThemeBoxMargins(kind, int16_t(info->state != 0), uint16_t(info->adornment), margins);
  *bounds = Rect{int16_t(content->top - margins[0]), int16_t(content->left - margins[1]),
                 int16_t(content->bottom + margins[2]), int16_t(content->right + margins[3])};
  return noErr;
}
