// A click on a frame part before the application acts on it: a double
// click on the title bar zooms, the window-menu widget opens the window
// menu (a double click there closes), the collapse box collapses at once.
#include "toolbox/appearance/theme_window_frames.h"
#include "toolbox/ui/menu_tracking.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"

namespace {

constexpr int16_t kWindowMenuID = -9999;
constexpr uint8_t kNoSendBehind = 0x40;
enum : int16_t {
  kItemRestore = 1,
  kItemCollapse = 2,
  kItemZoom = 3,
  kItemClose = 5,
  kItemToBack = 7,
  kItemBehindNext = 8,
};

bool Collapsed(const ToolboxWindow* w) { return w->attributes & kThemeWindowCollapsed; }
bool Zoomed(const ToolboxWindow* w) { return w->attributes & kThemeWindowZoomed; }

}  // namespace

uint16_t WindowMenuEnabledItems(const ToolboxWindow* window) {
  if (!window) return 0;
  uint16_t enabled = 0x1FE;  // items 1 to 8
  // Each item has the bit of its own number. Restore needs a window that is collapsed or zoomed.
  if (!Collapsed(window) && !Zoomed(window)) enabled &= ~(1u << kItemRestore);
  if (Collapsed(window) || !(window->attributes & kThemeWindowCollapseBox)) enabled &= ~(1u << kItemCollapse);
  if (!(window->attributes & (kThemeWindowZoomHorizontal | kThemeWindowZoomVertical)) || Zoomed(window))
    enabled &= ~(1u << kItemZoom);
  // Both ordering items need a window further back in the list, and the widget flag turns both off
  // together.
  if ((window->widgetState & kNoSendBehind) || !window->nextWindow)
    enabled &= ~((1u << kItemToBack) | (1u << kItemBehindNext));
  return enabled;
}

int16_t WindowMenuChoice(ToolboxWindow* window, int16_t item) {
  if (!window) return item;
  switch (item) {
    case kItemRestore:
      // Collapsed is tested before zoomed, so a window that is both gives inCollapseBox.
      if (Collapsed(window)) return inCollapseBox;
      return Zoomed(window) ? int16_t(inZoomIn) : int16_t(kItemRestore);
    case kItemCollapse:
      return inCollapseBox;
    case kItemZoom:
      return inZoomOut;
    case kItemClose:
      return inGoAway;
    case kItemToBack:
      // Null sends the window to the back of its own layer, not of the whole list. The -1 tells
      // that the choice has been carried out here.
      SendBehind(window, nullptr);
      return -1;
    case kItemBehindNext:
      SendBehind(window, window->nextWindow);
      return -1;
    default:
      return item;
  }
}

int16_t ShowWindowMenu(ToolboxWindow* window, Point where) {
  if (!window) return 0;
  MenuHandle menu = GetMenu(kWindowMenuID);
  if (!menu) return 0;
  const uint16_t enabled = WindowMenuEnabledItems(window);
  for (int16_t item = 1; item <= 8; ++item) {
    if (enabled & (1u << item)) EnableMenuItem(menu, item);
    else DisableMenuItem(menu, item);
  }
  // The menu is in the menu list just for the pop-up; it is deleted from there before it is
  // disposed.
  InsertMenu(menu);
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  const int32_t choice = PopUpMenuSelect(menu, where.v, where.h, 1);
  SetPort(previous);
  DeleteMenu(GetMenuID(menu));
  DisposeMenu(menu);
  // The low word is the item and the high word the menu's ID. Item 5 becomes inGoAway; 0, no item,
  // is returned as 0.
  return WindowMenuChoice(window, int16_t(choice & 0xFFFF));
}

int16_t TrackWindowPart(ToolboxWindow* window, int16_t part, Point where) {
  if (!window) return part;
  switch (part) {
    case inWindowMenu: {
      // When TrackBox answers false, the click ends here with -1.
      if (!TrackBox(window, inWindowMenu, where)) return -1;
      // The wait for a second click comes first, so the menu opens only once no double click has
      // come.
      const int16_t result = WaitSecondClick() ? int16_t(inGoAway) : ShowWindowMenu(window, where);
      gFrameClickHandled = true;
      return result;
    }
    case inDrag:
      // The hilite is tested first, so a click on an inactive window's title bar goes on to
      // dragging without waiting for a second click.
      if (window->hilited && WaitSecondClick()) {
        gFrameClickHandled = true;
        return Zoomed(window) ? inZoomIn : inZoomOut;
      }
      return inDrag;
    case inCollapseBox:
      // Collapsing is done here, so the answer is -1 whether or not the box was hit.
      if (TrackBox(window, inCollapseBox, where)) CollapseWindow(window);
      return -1;
    default:
      return part;
  }
}
