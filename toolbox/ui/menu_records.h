// Menu records as the window list and the window frames reach them.
// Stand-in until menus are built: no menu exists, so no menu has a title
// field, GetMenu finds no resource and every lookup is empty.
#pragma once

#include "toolbox/ui/window_list.h"

using MenuHandle = MenuRecord**;
// The menu's 256-byte UTF-8 title field; null for no menu.
char* MenuTitleField(MenuHandle menu);
// The menu of a 'MENU' resource; null (ResError -192) without it.
MenuHandle GetMenu(int16_t resourceID);
MenuHandle GetMenuHandle(int16_t menuID);
// beforeID 0 appends; -1 inserts among the hierarchical and pop-up menus.
void InsertMenu(MenuHandle menu, int16_t beforeID);
void DeleteMenu(int16_t menuID);
void DisposeMenu(MenuHandle menu);
// Item 0 is the whole menu.
void EnableMenuItem(MenuHandle menu, int16_t item);
void DisableMenuItem(MenuHandle menu, int16_t item);
bool IsMenuItemEnabled(MenuHandle menu, int16_t item);
int16_t GetMenuID(MenuHandle menu);
