/*
 * Gives a window the looks that go with its kind: opening and closing effects, transparency,
 * shadow and background. ApplyWindowKindLooks looks these up by kind and copies them into the
 * window, partly through setters that take only a port. Those search both window lists for its
 * owner, so a window not yet in a list silently misses its transparency and transition value.
 * SetWindowKind stores the kind before applying the looks, then reorders the window.
 */
#include "toolbox/ui/window_kinds.h"

#include <cstring>
#include <initializer_list>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/appearance/window_kind_looks.h"
#include "toolbox/ui/window_backgrounds.h"

namespace {

// The window whose port this is, from either list.
ToolboxWindow* WindowOfPort(GrafPtr port) {
  if (!port) return nullptr;
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList})
    for (ToolboxWindow* w = list; w; w = w->nextWindow)
      if (&w->record.port == port) return w;
  return nullptr;
}

bool ThemeHasBrush(int16_t brush) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = 0;
  // The null buffer asks only whether the item exists.
  return values && GetCollectionItem(values, kThemeBrushTag, brush, &size, nullptr) == noErr;
}

}  // namespace

void ApplyWindowKindLooks(ToolboxWindow* window) {
  if (!window) return;
  const int16_t kind = int16_t(window->windowKind);
  WindowTransition transition;
  GetWindowTransition(kind, &transition);
  window->showTransition = int16_t(transition.openEffect);
  window->showDuration = transition.openDuration;
  window->hideTransition = int16_t(transition.closeEffect);
  window->hideDuration = transition.closeDuration;
  SetPortBackingStore(&window->record.port, transition.transparency);
  SetPortTransitionValue(&window->record.port, transition.extra);
  WindowShadow shadow;
  GetWindowShadow(kind, &shadow);
  static_assert(sizeof shadow == sizeof window->shadow, "the window keeps the record");
  std::memcpy(window->shadow, &shadow, sizeof shadow);
  const int16_t brush = WindowKindBrush(kind, window->windowClass);
  // Without a brush for the kind, or in a theme lacking it, the present background stays.
  if (brush && ThemeHasBrush(brush)) ApplyWindowBackgroundBrush(window, brush, false);
}

int16_t SetWindowKind(ToolboxWindow* window, int16_t kind) {
  if (!window) return 0;
  const int32_t old = window->windowKind;
  window->windowKind = kind;
  ApplyWindowKindLooks(window);
  // Going from kind 2 to 5 sends the window to the back, from 5 to 2 brings it to the front; an
  // equal kind keeps its place.
  if (kind > old) SendBehind(window, nullptr);
  else if (kind < old) BringToFront(window);
  return 0;
}

void SetPortBackingStore(GrafPtr port, int16_t transparency) {
  ToolboxWindow* window = WindowOfPort(port);
  if (!window) return;
  // Other depths are made opaque, which also disposes of the offscreen below.
  if (port->depth != 24) transparency = 0;
  // Kept from 0 to 1000: 1200 becomes 1000.
  window->transparency = transparency < 0 ? 0 : transparency > 1000 ? 1000 : transparency;
  if (window->transparency) CreatePortOffscreen(port);
  else DisposePortOffscreen(port);
}

void SetPortTransitionValue(GrafPtr port, int16_t value) {
  if (ToolboxWindow* window = WindowOfPort(port)) window->transitionValue = value;
}

void GetPortVisibleRegion(GrafPtr port, RgnHandle region) {
  if (!port || !region || !port->visRgn) return;
  CopyRgn(port->visRgn, region);
  if (port == GetPort()) MarkCombinedClipStale();
}
