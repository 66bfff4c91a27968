#include "toolbox/ui/native_windows.h"

#include <algorithm>
#include <cstring>

#include "toolbox/appearance/desktop_background.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/ui/port_images.h"

WindowLayerConfig gWindowLayerConfig = {
    true, true, 1, true, 640, 400, false, Rect{0, 0, 0, 0}, false,
};

PlatformWindow gFrameHorizontalBar = 0, gFrameVerticalBar = 0, gFrameSizeBox = 0;
int16_t gMenuBarHeight = 0;

namespace {

// Child, clip-siblings and clip-children; pop-up and clip-siblings.
constexpr uint32_t kChildStyle = 0x46000000;
constexpr uint32_t kPopupStyle = 0x84000000;
constexpr uint32_t kSystemMenuStyle = 0x00080000;
// A title longer than this is cut (on a character boundary).
constexpr int32_t kMaxTitleBytes = 255;

GrafPtr gDesktopPort = nullptr;
GrafPtr gMenuBarPort = nullptr;
bool gRebuildDesktop = false;
bool gFrameMaximised = false;
Rect gFrameNormalRect = {0, 0, 0, 0};

// The input method's composition position and style.
int16_t gCompositionH = -1, gCompositionV = -1;

const PlatformWindowSystemOps* System() { return PlatformWindowSystem(); }

int16_t Clamp16(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

// A port with an image of width x height layer units at the current scale.
GrafPtr NewImagePort(int16_t width, int16_t height) {
  GrafPtr previous = GetPort();
  GrafPtr port = NewGWorld(std::max<int16_t>(width, 1), std::max<int16_t>(height, 1), 24);
  if (port) SetPortEnsureDIB(port);
  SetPort(previous);
  return port;
}

void ReplacePort(GrafPtr* port, int16_t width, int16_t height) {
  if (*port) DisposeGWorld(*port);
  *port = NewImagePort(width, height);
}

void NativeRect(PlatformWindow native, Rect* r) {
  int32_t x = 0, y = 0, width = 0, height = 0;
  *r = Rect{0, 0, 0, 0};
  if (!native || !System()->GetWindowRect(native, &x, &y, &width, &height)) return;
  const int32_t scale = ScreenDivisor();
  *r = Rect{Clamp16(y / scale), Clamp16(x / scale), Clamp16((y + height) / scale),
            Clamp16((x + width) / scale)};
}

}  // namespace

GrafPtr GetDesktopPort() { return gDesktopPort; }
GrafPtr GetMenuBarPort() { return gMenuBarPort; }

// ---- The rules ----

Rect FrameStartRect(const Rect* screen, int16_t defaultWidth, int16_t defaultHeight) {
  const int32_t dh = (int32_t(screen->right - screen->left) - defaultWidth) / 4;
  const int32_t dv = (int32_t(screen->bottom - screen->top) - defaultHeight) / 4;
  return Rect{Clamp16(screen->top + dv), Clamp16(screen->left + dh), Clamp16(screen->bottom - dv),
              Clamp16(screen->right - dh)};
}

int16_t ReportedDPI(int32_t dotsPerInch) {
  return dotsPerInch < 50 || dotsPerInch > 200 ? 72 : int16_t(dotsPerInch);
}

void NativeTitleText(const char* title, char* out, int32_t maxBytes) {
  int32_t length = int32_t(std::strlen(title));
  if (length > maxBytes) {
    length = maxBytes;
    // Back to the first byte of the character that would be cut.
    while (length > 0 && (uint8_t(title[length]) & 0xC0) == 0x80) --length;
  }
  for (int32_t i = 0; i < length; ++i) out[i] = uint8_t(title[i]) < 32 ? ' ' : title[i];
  out[length] = 0;
}

// ---- Classes, the frame and the menu bar ----

bool InitWindowClasses(int16_t create) {
  if (!create) return false;
  gMenuBarHeight = 0;
  const WindowLayerConfig& config = gWindowLayerConfig;
  const PlatformWindowSystemOps* system = System();
  const int32_t scale = ScreenDivisor();
  if (config.frameWindow) {
    Rect screen;
    GetDesktopRect(&screen);
    Rect rect = FrameStartRect(&screen, config.defaultWidth, config.defaultHeight);
    bool maximised = true;
    if (config.placementGiven) {
      rect = config.placement;
      maximised = config.placementMaximised;
    } else {
      StartUsageStatistics(&rect, &maximised);
    }
    if (config.frameStyle & 2) maximised = true;
    gFrameMaximised = maximised;
    gFrameNormalRect = rect;
    const Rect shown = maximised ? screen : rect;
    gFrameWindow = system->CreateWindow(kFrameWindowClass, 0, shown.left * scale, shown.top * scale,
                                        (shown.right - shown.left) * scale,
                                        (shown.bottom - shown.top) * scale, false);
    if (!gFrameWindow) return false;
    SetFrameTitle(gApplicationName);
  }
  if (config.menuBarWindow && gFrameWindow) {
    Rect client;
    GetNativeClientRect(gFrameWindow, &client);
    gMenuBarWindow = system->CreateWindow(kMenuBarWindowClass, gFrameWindow, 0, 0,
                                          (client.right - client.left) * scale,
                                          gMenuBarHeight * scale, true);
  }
  if (gFrameWindow) system->ShowWindow(gFrameWindow, true);
  ResizeScreenPort(-1, -1);
  return gFrameWindow != 0;
}

void ShutdownWindows() {
  if (!gFrameWindow) return;
  Rect rect;
  NativeRect(gFrameWindow, &rect);
  if (gFrameMaximised) rect = gFrameNormalRect;
  if (!gWindowLayerConfig.placementGiven) SaveUsageStatistics(&rect, gFrameMaximised);
  const PlatformWindowSystemOps* system = System();
  for (PlatformWindow* bar : {&gFrameHorizontalBar, &gFrameVerticalBar, &gFrameSizeBox})
    if (*bar) system->DestroyWindow(*bar), *bar = 0;
  if (gMenuBarWindow) system->DestroyWindow(gMenuBarWindow);
  system->DestroyWindow(gFrameWindow);
  gMenuBarWindow = 0;
  gFrameWindow = 0;
  gDesktopBackgroundPort = nullptr;
  for (GrafPtr* port : {&gDesktopPort, &gMenuBarPort})
    if (*port) DisposeGWorld(*port), *port = nullptr;
}

// ---- The toolbox windows' native windows ----

uint32_t GetChildWindowStyle() { return gFrameWindow ? kChildStyle : kPopupStyle; }

PlatformWindow CreateMDIChildWindow(ToolboxWindow* window, const Rect* structure) {
  PlatformWindow parent = gFrameWindow;
  if (!gWindowLayerConfig.frameWindow) {
    parent = 0;
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (w->visible && w != window) {
        parent = w->hwnd;
        break;
      }
  }
  const int32_t scale = ScreenDivisor();
  // Each edge is kept in 16 bits, as the record's coordinates are.
  const int16_t left = Clamp16(structure->left * scale), top = Clamp16(structure->top * scale);
  const int16_t right = Clamp16(structure->right * scale), bottom = Clamp16(structure->bottom * scale);
  window->hwnd = System()->CreateWindow(kDocumentWindowClass, parent, left, top, right - left,
                                        bottom - top, false);
  return window->hwnd;
}

void CreateNativeWindow(ToolboxWindow* window, const Rect* content, ToolboxWindow* behind) {
  if (!window) return;
  const int16_t* margins = window->record.port.frameInsets;  // top, left, bottom, right
  Rect structure = {int16_t(content->top - margins[0]), int16_t(content->left - margins[1]),
                    int16_t(content->bottom + margins[2]), int16_t(content->right + margins[3])};
  window->strucBox = structure;
  if (!CreateMDIChildWindow(window, &structure)) return;
  SetNativeWindowTitle(window, window->title);
  Rect own = {0, 0, int16_t(structure.bottom - structure.top), int16_t(structure.right - structure.left)};
  WindowShapeValues shape = {{window->shape.radii[0], window->shape.radii[1], window->shape.radii[2],
                              window->shape.radii[3]},
                             window->shape.shadowH,
                             window->shape.shadowV};
  SetNativeWindowShape(window, &own, &shape);
  const PlatformWindowSystemOps* system = System();
  if (behind && behind->hwnd)
    system->PlaceWindowBelow(window->hwnd, behind->hwnd);
  else if (gMenuBarWindow)
    system->PlaceWindowBelow(window->hwnd, gMenuBarWindow);
  if (window->visible) system->ShowWindow(window->hwnd, true);
}

void DestroyNativeWindow(PlatformWindow native) {
  if (native) System()->DestroyWindow(native);
}

void SetNativeWindowTitle(ToolboxWindow* window, const char* title) {
  if (!window || !window->hwnd) return;
  char text[kMaxTitleBytes + 1];
  NativeTitleText(title ? title : "Talvex", text, kMaxTitleBytes);
  System()->SetWindowTitle(window->hwnd, text);
}

void SetFrameTitle(const char* text) {
  if (!gFrameWindow || !text) return;
  char title[kMaxTitleBytes + 1];
  NativeTitleText(text, title, kMaxTitleBytes);
  System()->SetWindowTitle(gFrameWindow, title);
}

void GetDesktopRect(Rect* r) {
  if (gFrameWindow) {
    Rect frame;
    NativeRect(gFrameWindow, &frame);
    *r = Rect{0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left)};
    return;
  }
  int32_t width = 0, height = 0;
  System()->ScreenSize(&width, &height);
  const int32_t scale = ScreenDivisor();
  *r = Rect{0, 0, Clamp16(height / scale), Clamp16(width / scale)};
}

void GetNativeClientRect(PlatformWindow native, Rect* r) {
  NativeRect(native, r);
  if (native == gFrameWindow) {
    // The frame's client area starts at its own origin.
    *r = Rect{0, 0, int16_t(r->bottom - r->top), int16_t(r->right - r->left)};
  }
}

void InvalidateNativeRect(PlatformWindow native, const Rect* r) {
  if (!native || !r) return;
  const int32_t scale = ScreenDivisor();
  const int32_t box[4] = {r->left * scale, r->top * scale, r->right * scale, r->bottom * scale};
  System()->InvalidateRect(native, box);
}

void InvalidateScreenDifference(const Rect* oldRect, const Rect* newRect) {
  // The bands of the old rectangle that the new one leaves uncovered.
  const Rect bands[4] = {
      {oldRect->top, oldRect->left, std::min(oldRect->bottom, newRect->top), oldRect->right},
      {std::max(oldRect->top, newRect->bottom), oldRect->left, oldRect->bottom, oldRect->right},
      {oldRect->top, oldRect->left, oldRect->bottom, std::min(oldRect->right, newRect->left)},
      {oldRect->top, std::max(oldRect->left, newRect->right), oldRect->bottom, oldRect->right},
  };
  for (const Rect& band : bands) {
    if (band.bottom <= band.top || band.right <= band.left) continue;
    InvalidateBehind(gWindowList, &band);
  }
}

void RefreshFrameWindow() {
  const PlatformWindowSystemOps* system = System();
  if (gFrameWindow) system->InvalidateRect(gFrameWindow, nullptr);
  if (gMenuBarWindow) system->InvalidateRect(gMenuBarWindow, nullptr);
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
    if (w->hwnd) system->InvalidateRect(w->hwnd, nullptr);
}

// ---- The screen ----

int16_t GetScreenDPI(int16_t* horizontal, int16_t* vertical) {
  int32_t h = 72, v = 72;
  if (!gFrameWindow || !System()->ScreenDPI(&h, &v)) h = v = 72;
  *horizontal = ReportedDPI(h);
  *vertical = ReportedDPI(v);
  return *horizontal;
}

void SetInputMethodPosition(int16_t h, int16_t v, const void*) {
  Rect limits;
  GetDesktopRect(&limits);
  gCompositionH = std::min<int16_t>(h, int16_t(limits.right - 100));
  gCompositionV = std::min<int16_t>(v, int16_t(limits.bottom - 30));
  // A negative position leaves the placement to the input method.
  if (gCompositionH < 0) return;
  const int32_t scale = ScreenDivisor();
  System()->SetCompositionRect(gCompositionH * scale, gCompositionV * scale, 1, 1);
}

bool CompositionUsesDefaultPlacement() { return gCompositionH < 0; }

void ResizeScreenPort(int16_t width, int16_t height) {
  if (width < 0 || height < 0) {
    Rect client;
    if (gFrameWindow) {
      GetNativeClientRect(gFrameWindow, &client);
    } else {
      GetDesktopRect(&client);
    }
    width = int16_t(client.right - client.left);
    height = int16_t(client.bottom - client.top);
  }
  if (width == 0 && height == 0) {
    gRebuildDesktop = true;
    return;
  }
  const bool rebuild = gRebuildDesktop;
  gRebuildDesktop = false;
  if (!gFrameWindow) width = height = 1;
  const Rect screen = GetScreenPort()->portRect;
  const bool resized = !gDesktopPort || screen.right != width || screen.bottom != height ||
                       gDesktopPort->portRect.right != width || gDesktopPort->portRect.bottom != height;
  if (rebuild || resized) {
    ReplacePort(&gDesktopPort, width, height);
    gDesktopBackgroundPort = gDesktopPort;
    if (gFrameWindow && gDesktopPort) {
      DrawDesktopBackground();
      System()->InvalidateRect(gFrameWindow, nullptr);
    }
  }
  // The graphics layer's screen follows the desktop.
  ::ResizeScreenPort(width, height, 0);
  if (gMenuBarWindow) {
    const int32_t scale = ScreenDivisor();
    System()->MoveWindow(gMenuBarWindow, 0, 0, width * scale, gMenuBarHeight * scale);
    ReplacePort(&gMenuBarPort, width, gMenuBarHeight);
    System()->InvalidateRect(gMenuBarWindow, nullptr);
  }
  UpdateFrameScrollBars();
}
