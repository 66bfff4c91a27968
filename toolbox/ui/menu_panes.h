// The panes of open menus: the standard menu definition, the sizes of
// items and menus, and the icons of items. Stand-in until the panes are
// built: an item is its text's width + 22 by the item font's height + 4,
// items stack in one column, and a pane draws and hits nothing.
#pragma once

#include <cstdint>

#include "toolbox/appearance/menu_item_records.h"

void CalcMenuItemSize(MenuHandle menu, MenuItemRecord* item);
// Lays out the items below a pane top v and sets the menu's size.
void CalcMenuSize(MenuHandle menu, int16_t v);
void StandardMenuDef(int16_t message, MenuHandle menu, Rect* r, Point where, int16_t* item);
// 32 by 32 unless a 'cicn' of id number + 256 gives its own size.
void GetMenuIconSize(int16_t number, int16_t* width, int16_t* height);
void DrawMenuItemIcon(const Rect* r, int16_t resourceID, bool enabled);
// The text size of the menu-item font.
int16_t GetMenuItemFontSize();
