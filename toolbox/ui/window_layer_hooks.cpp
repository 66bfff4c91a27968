// The core and the graphics reach the native windows and the port images
// through their tables of hooks; these are installed once at start.
#include <algorithm>

#include "toolbox/graphics/recording_hooks.h"
#include "toolbox/ui/cursors.h"
#include "toolbox/ui/menu_bar.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"
#include "toolbox/ui/window_box_tracking.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

namespace {

// The hook's argument is dropped and 1 is passed in its place.
bool InitClasses(int16_t) { return InitWindowClasses(1); }

void ResizeScreen(int16_t width, int16_t height, int16_t) { ResizeScreenPort(width, height); }

// The graphics' global scale, read as 1 when out of its range.
int16_t Scale() { return PixelScale >= 1 && PixelScale <= 256 ? PixelScale : 1; }

void Screen(int32_t* width, int32_t* height) { PlatformWindowSystem()->ScreenSize(width, height); }

WindowPtr First() { return gWindowList; }
// The cast relies on the WindowPtr being the start of a whole ToolboxWindow, whose record field
// comes first. Null is answered with null, so a walk over the list may pass its last result
// straight back in.
WindowPtr Next(WindowPtr window) { return window ? static_cast<ToolboxWindow*>(window)->nextWindow : nullptr; }
PlatformWindow Native(WindowPtr window) { return window ? static_cast<ToolboxWindow*>(window)->hwnd : 0; }
bool Visible(WindowPtr window) { return window && static_cast<ToolboxWindow*>(window)->visible; }
bool Floating(WindowPtr window) { return window && static_cast<ToolboxWindow*>(window)->floating; }

// The argument order differs from FindWindow's, and the local pointer lets a caller pass null when
// it wants the part alone. For the menu bar and the desk the window comes back null.
int16_t FindWindowPart(Point where, WindowPtr* window) {
  ToolboxWindow* found = nullptr;
  const int16_t part = FindWindow(&found, where);
  if (window) *window = found;
  return part;
}

// The graphics record rectangles with right and bottom excluded.
void RecordDirtyRect(GrafPtr port, const Rect* r) {
  // Empty rectangles must go before the subtraction below, which would turn them into ones whose
  // right lies before their left.
  if (!port || !r || r->right <= r->left || r->bottom <= r->top) return;
  // AddDirtyRect takes inclusive edges: left 0 and right 10 are handed on as 0 and 9.
  AddDirtyRect(port, r->left, r->top, int16_t(r->right - 1), int16_t(r->bottom - 1));
}

void PointToWindow(int16_t, Point* where, WindowPtr window) {
  OffsetPointToWindow(where, static_cast<ToolboxWindow*>(window));
}

bool Wheel(int32_t lines) { return DispatchMouseWheel(lines); }

}  // namespace

void InstallNativeWindows() {
  // Functions whose signature already fits the table go in directly; the adapters above serve
  // those with other arguments or pointer types.
  gWindowLayerHooks.InitWindowClasses = InitClasses;
  gWindowLayerHooks.ShutdownWindows = ShutdownWindows;
  gWindowLayerHooks.ResizeScreenPort = ResizeScreen;
  gWindowLayerHooks.FlushAllWindows = FlushAllWindows;
  gWindowLayerHooks.PaintWindow = PaintWindow;
  // The function is stored, not its value, so a later change of PixelScale is seen at the next
  // call; 0 or 300 would read as 1.
  gWindowLayerHooks.PixelScale = Scale;
  gWindowLayerHooks.ScreenSize = Screen;
  gWindowLayerHooks.ScrollFrameByScrollBar = ScrollFrameByScrollBar;
  gWindowLayerHooks.FirstWindow = First;
  gWindowLayerHooks.NextWindow = Next;
  gWindowLayerHooks.NativeWindow = Native;
  gWindowLayerHooks.IsWindowVisible = Visible;
  gWindowLayerHooks.IsFloatingWindow = Floating;
  gWindowLayerHooks.FindWindow = FindWindowPart;
  gWindowLayerHooks.TrackHover = TrackHover;
  gWindowLayerHooks.OffsetPointToWindow = PointToWindow;
  gWindowLayerHooks.DispatchMouseWheel = Wheel;
  InstallCursors();
  gGraphicsServices.AddDirtyRect = RecordDirtyRect;
  InstallThemeHooks();
  InstallMenuBarHooks();
}
