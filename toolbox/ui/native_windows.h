// The native windows behind the toolbox windows: the frame window whose
// client area is the desktop, the menu-bar window across its top, one
// borderless child per toolbox window with its title and shape, the frame's
// scroll bars, the screen's resolution and the input method's position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/core/window_layer.h"
#include "toolbox/ui/window_list.h"

// What the application sets before InitWindowClasses.
struct WindowLayerConfig {
  bool frameWindow;
  bool menuBarWindow;
  // Bit 0: an overlapped window with caption and borders; bit 1: start maximised.
  uint16_t frameStyle;
  bool acceptDroppedFiles;
  int16_t defaultWidth, defaultHeight;
  // The placement to start with instead of the one saved by the last run
  // (and then none is saved at the end); for tools that show a fixed frame.
  bool placementGiven;
  Rect placement;
  bool placementMaximised;
};
extern WindowLayerConfig gWindowLayerConfig;

// The frame's scroll bars and size box (0 when not shown) and the menu bar's height.
extern PlatformWindow gFrameHorizontalBar, gFrameVerticalBar, gFrameSizeBox;
extern int16_t gMenuBarHeight;
// The port over the frame's client area, and the menu bar's.
GrafPtr GetDesktopPort();
GrafPtr GetMenuBarPort();

bool InitWindowClasses(int16_t create);
void ShutdownWindows();
void CreateNativeWindow(ToolboxWindow* window, const Rect* content, ToolboxWindow* behind);
PlatformWindow CreateMDIChildWindow(ToolboxWindow* window, const Rect* structure);
void DestroyNativeWindow(PlatformWindow native);
void SetNativeWindowTitle(ToolboxWindow* window, const char* title);
void SetFrameTitle(const char* text);
// Corner radii (top-left, top-right, bottom-left, bottom-right) and shadow
// offset, in layer units.
struct WindowShapeValues {
  int16_t radii[4];
  int16_t shadowH, shadowV;
};
void SetNativeWindowShape(ToolboxWindow* window, const Rect* r, const WindowShapeValues* shape);
// The native window takes the shape of the window's frame type around the
// structure (global), its shadow cut off; with move, it is also moved and
// sized to the structure without changing its z-order.
void ApplyWindowShape(ToolboxWindow* window, const Rect* structure, bool move);
// The region of that shape in device pixels (the rectangle's coordinates
// times the scale), into rgn.
void BuildWindowShapeRegion(const Rect* r, const WindowShapeValues* shape, int16_t scale,
                            RgnHandle rgn);
// A region as one byte per pixel of width x height (non-zero inside).
void RegionToMask(RgnHandle rgn, int32_t width, int32_t height, std::vector<uint8_t>* mask);
uint32_t GetChildWindowStyle();
void GetDesktopRect(Rect* r);
void GetNativeClientRect(PlatformWindow native, Rect* r);
void InvalidateNativeRect(PlatformWindow native, const Rect* r);
void InvalidateScreenDifference(const Rect* oldRect, const Rect* newRect);
void RefreshFrameWindow();
void UpdateFrameScrollBars();
void ScrollFrameByScrollBar(bool horizontal, int16_t code, int32_t amount);
int16_t GetScreenDPI(int16_t* horizontal, int16_t* vertical);
void SetInputMethodPosition(int16_t h, int16_t v, const void* style);
// True while the next composition is left where the input method puts it.
bool CompositionUsesDefaultPlacement();
void ResizeScreenPort(int16_t width, int16_t height);
// The windows of open menus (pane kinds 10 to 13), kept in the menu-pane list.
ToolboxWindow* NewMenuPaneWindow(const Rect* r, int32_t paneKind);
void DisposeMenuPaneWindow(ToolboxWindow* pane);

// ---- The rules, on their own ----
// The frame's normal rectangle on a screen: each side shrunk by a quarter
// of the screen's excess over the default size.
Rect FrameStartRect(const Rect* screen, int16_t defaultWidth, int16_t defaultHeight);
// Which bars the windows' extent needs beyond the desktop area.
struct FrameBarsNeeded {
  bool horizontal, vertical;
};
FrameBarsNeeded FrameScrollBarsNeeded(const Rect* area, const Rect* extent, int16_t scale);
// A resolution as reported: values outside 50 to 200 are 72.
int16_t ReportedDPI(int32_t dotsPerInch);
// The title as it reaches the native window: controls blanked, cut on a
// UTF-8 boundary to at most maxBytes bytes.
void NativeTitleText(const char* title, char* out, int32_t maxBytes);

// The frame's client area with every window composed, as a PNG file;
// false with the reason.
bool SaveDesktopPNG(const char* path, std::string* error);

// The core's window-layer hooks served by these windows and port images.
void InstallNativeWindows();
// Applying a theme reaches the windows through these.
void InstallThemeHooks();
