// Drawers: windows of kind 20 that stay beside their parent window, after
// it in the list and just below it on the screen, sliding out of its side.
#include <cstring>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/folders.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_geometry.h"

namespace {

constexpr int32_t kDrawerTag = int32_t(FourCharCode("drwr"));
constexpr int32_t kParentId = int32_t(FourCharCode("fthr"));
constexpr int32_t kSideId = int32_t(FourCharCode("isrt"));
constexpr int32_t kThemeValueTag = int32_t(FourCharCode("tval"));
constexpr int16_t kDrawerSpeed = 10;
constexpr int16_t kFromLeft = 2, kFromRight = 5, kDrawerDuration = 100;

// 1 the drawer opens on its parent's right (also when not said), 0 on the left.
uint8_t DrawerSide(ToolboxWindow* drawer) {
  uint8_t side = 1;
  Size size = 1;
  if (drawer->drawerData &&
      GetCollectionItem(drawer->drawerData, kDrawerTag, kSideId, &size, &side) == noErr && size == 1)
    return side;
  return 1;
}

bool EnsureDrawerData(ToolboxWindow* drawer) {
  if (!drawer->drawerData) drawer->drawerData = NewCollection();
  return drawer->drawerData != nullptr;
}

// Relinks the drawer directly after the window, its native window just
// below the window's, its area composed again.
void KeepAfter(ToolboxWindow* drawer, ToolboxWindow* window) {
  if (window->nextWindow != drawer) {
    UnlinkToolboxWindow(drawer);
    drawer->nextWindow = window->nextWindow;
    window->nextWindow = drawer;
  }
  if (drawer->hwnd && window->hwnd) PlatformWindowSystem()->PlaceWindowBelow(drawer->hwnd, window->hwnd);
  InvalScreenRect(&drawer->strucBox);
}

void PlaceBeside(ToolboxWindow* drawer, ToolboxWindow* parent) {
  const Rect pc = WindowContentGlobal(parent);
  const Rect dc = WindowContentGlobal(drawer);
  const int16_t* pm = parent->record.port.frameInsets;
  const int16_t* dm = drawer->record.port.frameInsets;
  const int32_t width = int32_t(dc.right) - dc.left;
  Rect r = {pc.top, 0, pc.bottom, 0};
  if (DrawerSide(drawer)) {
    r.left = ClampCoordinate(int32_t(pc.right) + pm[3] + dm[1]);
    r.right = ClampCoordinate(int32_t(r.left) + width);
  } else {
    r.right = ClampCoordinate(int32_t(pc.left) - pm[1] - dm[3]);
    r.left = ClampCoordinate(int32_t(r.right) - width);
  }
  MoveSizeWindowNative(drawer, &r, true, true, false, false);
}

// Runs a show or hide with the drawer's transition at the drawer speed.
void WithDrawerTransition(ToolboxWindow* drawer, bool show) {
  ThemeValues values = GetCurrentThemeValues();
  int16_t savedSpeed = -1;
  const bool hadSpeed = GetThemeTval(kThemeTransitionSpeedValue, &savedSpeed);
  if (values) AddCollectionItem(values, kThemeValueTag, kThemeTransitionSpeedValue, sizeof kDrawerSpeed, &kDrawerSpeed);
  drawer->noTransition = 0;
  const int16_t kind = DrawerSide(drawer) ? kFromLeft : kFromRight;
  if (show) {
    drawer->showTransition = kind;
    drawer->showDuration = kDrawerDuration;
    if (ToolboxWindow* parent = GetDrawerParent(drawer)) PositionDrawer(parent);
    ShowWindow(drawer);
  } else {
    drawer->hideTransition = kind;
    drawer->hideDuration = kDrawerDuration;
    HideWindow(drawer);
  }
  if (!values) return;
  if (hadSpeed) AddCollectionItem(values, kThemeValueTag, kThemeTransitionSpeedValue, sizeof savedSpeed, &savedSpeed);
  else RemoveCollectionItem(values, kThemeValueTag, kThemeTransitionSpeedValue);
}

}  // namespace

ToolboxWindow* GetDrawerParent(ToolboxWindow* drawer) {
  if (!drawer || !drawer->drawerData) return nullptr;
  ToolboxWindow* parent = nullptr;
  Size size = sizeof parent;
  if (GetCollectionItem(drawer->drawerData, kDrawerTag, kParentId, &size, &parent) != noErr ||
      size != Size(sizeof parent))
    return nullptr;
  // Only a window of the list is a parent: the item outlives a disposed one.
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
    if (w == parent) return parent;
  return nullptr;
}

void SetDrawerParent(ToolboxWindow* drawer, ToolboxWindow* parent, uint8_t onRight) {
  if (!drawer || !EnsureDrawerData(drawer)) return;
  AddCollectionItem(drawer->drawerData, kDrawerTag, kParentId, sizeof parent, &parent);
  AddCollectionItem(drawer->drawerData, kDrawerTag, kSideId, 1, &onRight);
}

void PositionDrawer(ToolboxWindow* window) {
  if (!window) return;
  if (ToolboxWindow* parent = GetDrawerParent(window)) KeepAfter(window, parent);
  // Collected first: relinking changes the list being walked.
  ToolboxWindow* drawers[64];
  int32_t count = 0;
  for (ToolboxWindow* w = gWindowList; w && count < 64; w = w->nextWindow)
    if (w != window && GetDrawerParent(w) == window) drawers[count++] = w;
  for (int32_t i = count - 1; i >= 0; --i) {
    KeepAfter(drawers[i], window);
    PlaceBeside(drawers[i], window);
  }
}

int16_t OpenDrawer(ToolboxWindow* drawer) {
  if (!drawer) return 0;
  Size size = 0;
  if (EnsureDrawerData(drawer) && GetCollectionItem(drawer->drawerData, kDrawerTag, kSideId, &size, nullptr) != noErr) {
    const uint8_t right = 1;
    AddCollectionItem(drawer->drawerData, kDrawerTag, kSideId, 1, &right);
  }
  WithDrawerTransition(drawer, true);
  return 0;
}

void CloseDrawer(ToolboxWindow* drawer) {
  if (drawer) WithDrawerTransition(drawer, false);
}

void CloseDrawersOf(ToolboxWindow* window) {
  if (!window) return;
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow) {
    if (w == window || GetDrawerParent(w) != window) continue;
    CloseDrawersOf(w);
    CloseDrawer(w);
  }
}
