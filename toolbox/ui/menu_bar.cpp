// The menu bar: its height, its titles laid out from the left and drawn by
// the theme, and the one highlighted title.
#include "toolbox/ui/menu_bar.h"

#include <cstring>

#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/appearance/theme_menus.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/ui/menu_list.h"
#include "toolbox/ui/menu_panes.h"
#include "toolbox/ui/native_windows.h"

int16_t gHilitedMenuID = kNoHilitedMenu;
uint8_t gShowMenuShortcuts = 0;
uint8_t gMenuTracking = 0;

namespace {

constexpr int16_t kEmptyFontBarHeight = 22;
constexpr int16_t kTitlePadding = 14;
constexpr int16_t kTitleIndent = 7;

bool IsBarMenu(MenuHandle menu) {
  Handle list = GetMenuList();
  const int16_t bar = MenuListBarCount(list);
  for (int32_t i = 0; i < bar; ++i)
    if (menu && MenuListEntry(list, i) == menu) return true;
  return false;
}

int16_t RestingState(MenuHandle menu) {
  return ((*menu)->enableFlags & 1u) ? kMenuTitleNormal : kMenuTitleDimmed;
}

// The theme's call back for the text of a title cell.
void DrawTitleText(const Rect* r, int16_t, uint8_t, void* userData) {
  MenuHandle menu = static_cast<MenuHandle>(userData);
  if (!r || !menu) return;
  FontInfo info{};
  GetFontInfo(&info);
  const int32_t v = r->top + (int32_t(r->bottom) - (info.ascent + info.descent) - r->top - 2) / 2 + info.ascent;
  MoveTo(int16_t(r->left + kTitleIndent), int16_t(v));
  DrawMenuText(gShowMenuShortcuts || gMenuTracking, (*menu)->title, (*menu)->titleShortcutPosition,
               (*menu)->titleShortcutLetter);
}

// ---- The core's hooks ----

bool MenuTitleOfBar(int16_t index, MenuBarTitle* title) {
  Handle list = GetMenuList();
  const int16_t bar = MenuListBarCount(list);
  for (int32_t i = 0, shown = 0; i < bar; ++i) {
    MenuHandle menu = MenuListEntry(list, i);
    if (!menu || shown++ != index) continue;
    if (title) {
      title->mnemonic = char((*menu)->titleShortcutLetter);
      title->off = ((*menu)->enableFlags & 1u) == 0;
      title->title = (*menu)->titleRect;
      OffsetRect(&title->title, gMenuBarRect.left, gMenuBarRect.top);
    }
    return true;
  }
  return false;
}

}  // namespace

int16_t MenuBarHeightOf(int16_t ascent, int16_t descent) {
  const int32_t sum = int32_t(ascent) + descent;
  return sum == 0 ? kEmptyFontBarHeight : int16_t(sum + 4);
}

void InitMenuBarHeight() {
  // Without a menu-bar window there is no bar and no height to lay out.
  if (!gMenuBarWindow) return;
  GrafPtr previous = GetPort();
  GrafPort measure{};
  OpenPort(&measure);
  SetPort(&measure);
  UseThemeFont(kThemeMenuTitleFont);
  FontInfo info{};
  FetchFontInfo(measure.txFont, measure.txSize, &info);
  SetPort(previous);
  ClosePort(&measure);
  const int16_t height = MenuBarHeightOf(info.ascent, info.descent);
  if (height != gMenuBarHeight) {
    gMenuBarHeight = height;
    ResizeScreenPort(-1, -1);
  }
  DrawMenuBar();
}

void DrawMenuBar() {
  GrafPtr bar = GetMenuBarPort();
  if (!bar || !gMenuBarWindow) return;
  GrafPtr previous = GetPort();
  SetPort(bar);
  UseThemeFont(kThemeMenuTitleFont);
  Rect r = bar->portRect;
  OffsetRect(&r, int16_t(-r.left), int16_t(-r.top));
  gMenuBarRect = Rect{0, 0, gMenuBarHeight, r.right};
  DrawThemeMenuBarBackground(&r, kMenuTitleNormal);
  Handle list = GetMenuList();
  const int16_t count = MenuListBarCount(list);
  int32_t x = 0;
  for (int32_t i = 0; i < count; ++i) {
    MenuHandle menu = MenuListEntry(list, i);
    if (!menu) continue;
    const int32_t width = Utf8TextWidth((*menu)->title, int32_t(std::strlen((*menu)->title)));
    const int32_t right = x + width + kTitlePadding;
    (*menu)->titleRect = Rect{0, int16_t(x), gMenuBarHeight, int16_t(right < 0x7FFF ? right : 0x7FFF)};
    x = (*menu)->titleRect.right;
    DrawThemeMenuTitle(&(*menu)->titleRect, RestingState(menu), DrawTitleText, menu);
  }
  SetPort(previous);
}

void DrawMenuTitle(MenuHandle menu, int16_t state) {
  if (!IsBarMenu(menu)) return;
  DrawThemeMenuTitle(&(*menu)->titleRect, state, DrawTitleText, menu);
}

void HiliteMenu(int16_t menuID) {
  if (gHilitedMenuID != kNoHilitedMenu)
    if (MenuHandle menu = GetMenuHandle(gHilitedMenuID)) DrawMenuTitle(menu, RestingState(menu));
  if (menuID == gHilitedMenuID) {
    gHilitedMenuID = kNoHilitedMenu;
    return;
  }
  if (menuID != 0) gHilitedMenuID = menuID;
  if (gHilitedMenuID == kNoHilitedMenu) return;
  if (MenuHandle menu = GetMenuHandle(gHilitedMenuID)) DrawMenuTitle(menu, kMenuTitleHighlighted);
}

int16_t FindMenuTitleAt(Point where) {
  MenuHandle menu = FindMenuTitleAtPoint(where);
  return menu && ((*menu)->enableFlags & 1u) ? (*menu)->menuID : int16_t(-1);
}

void ShowMenuShortcutLetters(bool shown) {
  gShowMenuShortcuts = shown ? 1 : 0;
  DrawMenuBar();
}

void InstallMenuBarHooks() {
  gWindowLayerHooks.MenuTitle = MenuTitleOfBar;
  gWindowLayerHooks.HiliteMenu = HiliteMenu;
  gWindowLayerHooks.InitMenuBarHeight = InitMenuBarHeight;
  SetThemeMenuBarPort(GetMenuBarPort);
  SetThemeMenuIcons(GetMenuIconSize, DrawMenuItemIcon);
}
