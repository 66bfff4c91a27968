// The menu bar: its height from the menu-title font, its titles laid out
// and drawn by the theme, the highlighted title, the texts of menus with
// their underlined shortcut letters, and the text of window titles.
#pragma once

#include <cstdint>

#include "toolbox/ui/menu_list.h"

// Title states handed to the theme.
enum : int16_t {
  kMenuTitleNormal = 0,
  kMenuTitleHighlighted = 1,
  kMenuTitleDimmed = 3,
  kMenuTitleHovered = 4,
};
// No title highlighted (0 is a possible menu id).
constexpr int16_t kNoHilitedMenu = 0x7FFF;

// The id of the highlighted title.
extern int16_t gHilitedMenuID;
// Titles underline their shortcut letter while Alt is held or a menu is
// being tracked.
extern uint8_t gShowMenuShortcuts;
extern uint8_t gMenuTracking;

// ascent + descent + 4, or 22 when the font has neither.
int16_t MenuBarHeightOf(int16_t ascent, int16_t descent);
// Measures the menu-title font, stores the height (the frame lays out its
// areas again when it changed) and draws the bar.
void InitMenuBarHeight();
// Nothing without a menu-bar window.
void DrawMenuBar();
// A bar menu's title redrawn in a state; other menus have no title.
void DrawMenuTitle(MenuHandle menu, int16_t state);
// Calling it twice with one id removes the highlight; 0 redraws the
// current one.
void HiliteMenu(int16_t menuID);
// The id of the enabled bar menu whose title holds the global point, -1
// when none.
int16_t FindMenuTitleAt(Point where);
// The shortcut letters of the titles shown or not, and the bar redrawn.
void ShowMenuShortcutLetters(bool shown);
// The core's menu-title, highlight and bar-height hooks answer from the bar.
void InstallMenuBarHooks();

// ---- Menu text, UTF-8, at the pen of the current port ----
// A title or item text with the letter at `position` underlined when
// underlining is wanted and the byte there (bit 0x20 cleared) is `letter`.
void DrawMenuText(bool underline, const char* text, int16_t position, uint8_t letter);
// Control characters measure and draw as blanks.
int16_t Utf8TextWidth(const char* text, int32_t count);
void DrawUtf8Chars(const char* text, int32_t offset, int32_t count);
void DrawUtf8Text(const char* text);
void BlankControlChars16(char16_t* units, int32_t count);

// The title procedure of window frames (userData: the window), drawing in
// the current fore colour.
void DrawWindowTitleText(const Rect* r, int16_t depth, uint8_t colorDevice, void* window);
