// The menu list: one handle with a 12-byte header and a 6-byte entry per
// menu, the menu-bar menus first in bar order, then the submenus and pop-up
// menus added by InsertMenu. Entries may be null (a menu that could not be
// loaded); every walk skips them.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/ui/menu_records.h"

// Bar count, a zero word, a spare word, inserted count, a 32-bit spare.
constexpr Size kMenuListHeaderSize = 12;
// The menu handle and a 16-bit spare: 6 bytes where handles are 32-bit.
constexpr Size kMenuListEntrySize = Size(sizeof(MenuHandle)) + 2;

// Made at toolbox start-up (or on first use) with no entries.
Handle GetMenuList();
int16_t MenuListBarCount(Handle list);
int16_t MenuListInsertedCount(Handle list);
// Entry index from 0 over bar and inserted menus; null past the end.
MenuHandle MenuListEntry(Handle list, int32_t index);

// Appended as a submenu or pop-up menu; a menu already listed under its
// id changes nothing.
void InsertMenu(MenuHandle menu);
void DeleteMenu(int16_t menuID);
MenuHandle GetMenuHandle(int16_t menuID);
// The bar menu whose title holds the global point, null when none.
MenuHandle FindMenuTitleAtPoint(Point where);
// A new list of the 'MBAR' menus; null when the resource is missing, cut
// short or memory is short. A menu that cannot be loaded is left out (its
// entry stays null) and reported once.
Handle GetNewMBar(int16_t menuBarID);
// The given list's bytes become the menu list.
void SetMenuBar(Handle list);

// The menu state a modal dialog keeps while it runs. The list handle
// stays the same across SetMenuBar, which copies into it, so the bar's
// generation tells whether another bar was set meanwhile.
struct SavedMenuState {
  Handle menuList;
  int16_t barCount;
  uint32_t* flags;  // one word per bar menu
  uint32_t barGeneration;
};
void DisableMenusForModal(SavedMenuState* saved);
void RestoreMenusAfterModal(SavedMenuState* saved);
