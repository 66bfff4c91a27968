// The records of menus and their items. The Menu Manager keeps them; the
// theme's menu drawing reads an item's text, icon, key equivalent and mark.
#pragma once

#include <cstdint>

#include "toolbox/core/collections.h"
#include "toolbox/graphics/quickdraw.h"

struct MenuRecord;
struct MenuItemRecord;
struct ToolboxWindow;
using MenuHandle = MenuRecord**;

// Messages of a menu definition procedure.
enum : int16_t {
  kMenuDrawMessage = 0,
  kMenuChooseMessage = 1,
  kMenuSizeMessage = 2,
  kMenuPopUpMessage = 3,
};
using MenuDefProc = void (*)(int16_t message, MenuHandle menu, Rect* r, Point where, int16_t* item);
// Called with an item number (-1 while sizing) and the item's rectangle;
// while sizing, the result widens the item.
using MenuItemHook = int16_t (*)(MenuHandle menu, int16_t item, const Rect* r);

// Key equivalents that show no key text.
constexpr uint8_t kHierarchicalKey = 0x1B;
constexpr uint8_t kLargeIconKey = 0x1D;
constexpr uint8_t kSmallIconKey = 0x1E;
constexpr uint8_t kCheckMark = 18;
constexpr int32_t kMenuTitleBytes = 256;

struct MenuItemRecord {
  char* text;  // UTF-8, owned; null until set
  uint8_t iconNumber;
  uint8_t keyEquivalent;
  uint8_t modifiers;  // 1 Shift, 2 Alt, 4 control, 8 no Ctrl
  uint8_t mark;       // the submenu id for a hierarchical item
  uint8_t style;
  int16_t submenuID;
  int16_t width, height;
  Rect rect;
  uint8_t enabled;
  int16_t shortcutPosition;  // -1 none
  uint8_t shortcutLetter;
  MenuItemRecord* next;
};

struct MenuRecord {
  int16_t menuID;
  int16_t menuWidth, menuHeight;
  MenuDefProc defProc;
  MenuItemHook itemHook;
  Collection events;
  uint32_t enableFlags;  // bit 0 enables the whole menu
  char title[kMenuTitleBytes];
  MenuItemRecord* firstItem;
  int16_t inserted;  // 1: a submenu or pop-up menu, never in the bar
  Rect titleRect;    // menu-bar coordinates
  int16_t titleShortcutPosition;
  uint8_t titleShortcutLetter;
  ToolboxWindow* pane;
  uint8_t opensLeftward;
};
