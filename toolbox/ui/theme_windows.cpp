// What a new theme changes in the windows that exist: their transition
// values, their shadow, their regions and their drawing.
#include <cstring>

#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_backgrounds.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_list.h"

namespace {

// The class's own item, else the item of every other class (-1).
bool GetClassItem(int32_t tag, int32_t windowClass, void* record, Size size) {
  ThemeValues values = GetCurrentThemeValues();
  if (!values) return false;
  for (int32_t id : {windowClass, int32_t(-1)}) {
    Size found = size;
    if (GetCollectionItem(values, tag, id, &found, record) == noErr && found == size) return true;
  }
  return false;
}

void ApplyThemeToWindowList() {
  GrafPtr previous = GetPort();
  for (ToolboxWindow* window = gWindowList; window; window = window->nextWindow) {
    WindowTransition transition;
    if (GetClassItem(kThemeTransitionTag, window->windowKind, &transition, sizeof transition)) {
      window->transparency = transition.transparency;
      window->transitionValue = transition.extra;
    }
    WindowShadow shadow;
    if (!GetClassItem(kThemeShadowTag, window->windowKind, &shadow, sizeof shadow))
      std::memset(&shadow, 0, sizeof shadow);
    static_assert(sizeof shadow == sizeof window->shadow, "the window keeps the record");
    std::memcpy(window->shadow, &shadow, sizeof shadow);
    if (!window->windowDefProc) continue;
    const int16_t variation = int16_t(window->procID & 15);
    window->windowDefProc(variation, window, wCalcRgns, 0);
    SetPort(&window->record.port);
    window->windowDefProc(variation, window, wDraw, 0);
    InvalWindowRect(window, &window->record.port.portRect);
  }
  SetPort(previous);
}

int16_t MenuBarHeight() { return gMenuBarHeight; }

int16_t ScreenResolution() {
  int16_t horizontal = 72, vertical = 72;
  GetScreenDPI(&horizontal, &vertical);
  return vertical;
}

// Start-up: the themes that come with the program reach the user's folder,
// then the chosen one is applied.
void LoadThemes() {
  InstallThemeFolders();
  InitThemes();
}

}  // namespace

void InstallThemeHooks() {
  gThemeHooks.applyToWindows = ApplyThemeToWindowList;
  gThemeHooks.menuBarHeight = MenuBarHeight;
  gThemeHooks.screenResolution = ScreenResolution;
  gThemeHooks.reapplyBackgrounds = ReapplyWindowBackgrounds;
  gWindowLayerHooks.LoadThemes = LoadThemes;
}
