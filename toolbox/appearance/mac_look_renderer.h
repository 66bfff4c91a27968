// The Mac-look renderer as the standard renderer hands over to it. Until it
// is built it draws and measures as the standard renderer does.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_buttons.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/quickdraw.h"

void VemoMacDrawThemeBox(uint8_t originMode, uint8_t centre, const Rect* r, uint8_t withBorder,
                         int16_t type, int16_t state, uint16_t flags);
void VemoMacGetThemeWindowFrameInsets(int16_t type, ThemeFrameInsets* insets);
OSErr VemoMacGetThemeButtonBackgroundBounds(const Rect* content, int16_t kind,
                                            const ThemeButtonDrawInfo* info, Rect* bounds);
