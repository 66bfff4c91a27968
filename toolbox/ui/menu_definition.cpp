// The standard menu definition and the sizes of items, as far as the menus
// and the menu bar need them until the panes are built.
#include <algorithm>
#include <cstring>

#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/menu_panes.h"

namespace {

constexpr int16_t kIconSide = 32;
constexpr int16_t kItemTextMargin = 22;
constexpr int16_t kItemVerticalMargin = 4;

// A scratch port with the menu-item font, current while it lives.
class ItemFontPort {
 public:
  explicit ItemFontPort(uint8_t face) : previous_(GetPort()) {
    OpenPort(&port_);
    SetPort(&port_);
    UseThemeFont(kThemeMenuItemFont);
    TextFace(face);
  }
  ~ItemFontPort() {
    SetPort(previous_);
    ClosePort(&port_);
  }
  ItemFontPort(const ItemFontPort&) = delete;
  ItemFontPort& operator=(const ItemFontPort&) = delete;

 private:
  GrafPort port_{};
  GrafPtr previous_;
};

}  // namespace

void CalcMenuItemSize(MenuHandle menu, MenuItemRecord* item) {
  if (!menu || !item) return;
  if (!item->text) {
    item->width = item->height = 0;
    return;
  }
  ItemFontPort port(item->style);
  FontInfo info{};
  GetFontInfo(&info);
  const int32_t width = Utf8TextWidth(item->text, int32_t(std::strlen(item->text))) + kItemTextMargin;
  item->width = int16_t(std::min<int32_t>(width, 0x7FFF));
  item->height = int16_t(info.ascent + info.descent + kItemVerticalMargin);
}

void CalcMenuSize(MenuHandle menu, int16_t) {
  if (!menu) return;
  int16_t width = 0, y = 0;
  for (MenuItemRecord* item = (*menu)->firstItem; item; item = item->next) width = std::max(width, item->width);
  for (MenuItemRecord* item = (*menu)->firstItem; item; item = item->next) {
    item->rect = Rect{y, 0, int16_t(y + item->height), width};
    y = int16_t(y + item->height);
  }
  (*menu)->menuWidth = width;
  (*menu)->menuHeight = int16_t(y + kItemVerticalMargin);
}

void StandardMenuDef(int16_t message, MenuHandle menu, Rect*, Point where, int16_t*) {
  if (message == kMenuSizeMessage) CalcMenuSize(menu, where.v);
}

void GetMenuIconSize(int16_t, int16_t* width, int16_t* height) {
  if (width) *width = kIconSide;
  if (height) *height = kIconSide;
}

void DrawMenuItemIcon(const Rect*, int16_t, bool) {}

int16_t GetMenuItemFontSize() {
  ItemFontPort port(0);
  return GetPort()->txSize;
}
