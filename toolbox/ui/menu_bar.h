// The menu bar, its titles and the text of window titles as the window
// frames and the hover tracking reach them. Stand-in until the menu bar is
// built: no title is drawn in the bar and none lies under the mouse; a
// window title is drawn plainly, centred vertically and clipped to its
// rectangle.
#pragma once

#include <cstdint>

#include "toolbox/ui/menu_records.h"

// The title procedure of window frames (userData: the window), drawing in
// the current fore colour.
void DrawWindowTitleText(const Rect* r, int16_t depth, uint8_t colorDevice, void* window);
// States: 0 normal, 1 highlighted, 3 dimmed, 4 under the mouse.
void DrawMenuTitle(MenuHandle menu, int16_t state);
// The id of the last enabled menu whose title holds the global point, -1
// when none.
int16_t FindMenuTitleAt(Point where);
// The shortcut letters of the titles shown or not, and the bar redrawn.
void ShowMenuShortcutLetters(bool shown);
