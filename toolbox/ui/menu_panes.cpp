// The windows that show open menus live in a list of their own: the window
// list's operations never see them, the flush and the compositions do.
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

namespace {

constexpr int32_t kPaneWindowKind = 12;

}  // namespace

ToolboxWindow* NewMenuPaneWindow(const Rect* r, int32_t paneKind) {
  GrafPtr previous = GetPort();
  ToolboxWindow* pane = NewToolboxWindow(r, "", kPaneWindowKind);
  SetPort(previous);
  if (!pane) return nullptr;
  pane->goAwayFlag = false;
  pane->windowClass = 8;
  pane->windowKind = paneKind;
  UnlinkToolboxWindow(pane);
  pane->nextWindow = gMenuPaneList;
  gMenuPaneList = pane;
  return pane;
}

void DisposeMenuPaneWindow(ToolboxWindow* pane) {
  if (!pane) return;
  if (pane->visible) ShowToolboxWindow(pane, false);
  UpdateFrameScrollBars();
  DisposeToolboxWindow(pane);
}
