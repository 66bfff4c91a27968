// The theme's menu drawing: the menu-bar background, title cells, the
// background of open menus, item cells and separators, from the theme's
// images and text effects or in fixed colours, each text drawn by the
// caller's procedure once the colours and font are set.
#pragma once

#include <cstdint>

#include "toolbox/appearance/effect_text.h"
#include "toolbox/appearance/menu_item_records.h"

// Menu states.
enum : int16_t {
  kThemeMenuNormal = 0,
  kThemeMenuSelected = 1,
  kThemeMenuDimmed = 3,
  kThemeMenuHovered = 4,
};
// Item type of a hierarchical item (a submenu arrow is drawn).
constexpr int16_t kThemeMenuItemHierarchical = 1;

constexpr RGBColor kMenuCream = {0xEC00, 0xE900, 0xD800};
constexpr RGBColor kMenuSelectionBlue = {0x0000, 0x0000, 0xFF00};
constexpr RGBColor kMenuHoverBlue = {0xC000, 0xC000, 0xFF00};
constexpr RGBColor kMenuBarRule = {0x7F00, 0x9D00, 0xB900};
constexpr RGBColor kMenuGrey = {0xA000, 0xA000, 0xA000};

// What the menu drawing reaches in the window layer above: the menu-bar
// port (null without a bar) and the icons of items. Until installed: no
// bar port, icons 32 by 32 that draw nothing.
using MenuBarPortProc = GrafPtr (*)();
using MenuIconSizeProc = void (*)(int16_t number, int16_t* width, int16_t* height);
using MenuItemIconProc = void (*)(const Rect* r, int16_t resourceID, bool enabled);
void SetThemeMenuBarPort(MenuBarPortProc port);
void SetThemeMenuIcons(MenuIconSizeProc size, MenuItemIconProc draw);

// In the menu-bar port (made current for the call).
void DrawThemeMenuBarBackground(const Rect* r, int16_t state);
void DrawThemeMenuTitle(const Rect* r, int16_t state, EffectTitleProc proc, void* userData);
// In the current port.
void EraseMenuPaneBackground(const Rect* r);
void DrawThemeMenuItem(const Rect* r, int16_t state, int16_t itemType, EffectTitleProc proc, MenuItemRecord* item);
void DrawThemeMenuSeparator(const Rect* r);
