// Menus and their items: menus made from text or from 'MENU' resources,
// items with the metacharacters of their texts, enabling and the per-item
// attributes. Texts come in the interface encoding and are kept in UTF-8.
#pragma once

#include <cstdint>

#include "toolbox/appearance/menu_item_records.h"
#include "toolbox/graphics/cfstring.h"
#include "toolbox/ui/window_list.h"

// (menu id << 16) | item number; 0 for no choice.
using MenuChoice = int32_t;

// The menu's 256-byte UTF-8 title field; null for no menu.
char* MenuTitleField(MenuHandle menu);
// Null when memory is short.
MenuHandle NewMenu(int16_t menuID, const char* title);
// The menu of a 'MENU' resource; null (ResError as the look-up left it)
// without one or when the resource is cut short.
MenuHandle GetMenu(int16_t resourceID);
// Frees the items, the event collection and the handle; the caller deletes
// the menu from the menu list first.
void DisposeMenu(MenuHandle menu);
int16_t GetMenuID(MenuHandle menu);

// ---- Items (numbered from 1; 0 is the menu itself) ----
int16_t CountMenuItems(MenuHandle menu);
// The item of that number, null when absent.
MenuItemRecord* GetMenuItemRecord(MenuHandle menu, int16_t item);
// Linked after `after`, or first when it is null; null when memory is short.
MenuItemRecord* NewMenuItem(MenuHandle menu, MenuItemRecord* after);
// One item per ';' piece after item `after` (read unsigned: -1 or beyond
// the count appends, 0 inserts first). 0, or -108 when an item cannot be
// made (the items made stay).
OSErr InsertMenuItemText(MenuHandle menu, CFStringRef text, int16_t after);
void InsertMenuItem(MenuHandle menu, const char* text, int16_t after);
// Applies the metacharacter prefix to the item and stores the rest as its
// text. 0, or -109 for a null menu.
OSErr ParseMenuItemText(MenuHandle menu, int16_t item, CFStringRef text);
void SetMenuItemText(MenuHandle menu, int16_t item, const char* text);
// A new string (CFRelease); empty when the item is absent.
OSErr GetMenuItemTextObject(MenuHandle menu, int16_t item, CFStringRef* text);
// In the interface encoding, at most 254 bytes and the NUL.
void GetMenuItemText(MenuHandle menu, int16_t item, char* buffer);
void EnableMenuItem(MenuHandle menu, int16_t item);
void DisableMenuItem(MenuHandle menu, int16_t item);
// Item 0: the menu's enable bit 0.
bool IsMenuItemEnabled(MenuHandle menu, int16_t item);
void SetItemMark(MenuHandle menu, int16_t item, uint8_t mark);
void SetItemIcon(MenuHandle menu, int16_t item, uint8_t icon);
void SetItemStyle(MenuHandle menu, int16_t item, uint8_t style);
void SetItemCmd(MenuHandle menu, int16_t item, uint8_t key);
void GetItemIcon(MenuHandle menu, int16_t item, uint8_t* icon);
void GetItemCmd(MenuHandle menu, int16_t item, uint8_t* key);
