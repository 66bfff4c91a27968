/*
 * Keeps the windows in a linked list sorted by kind, and makes, shows, moves and disposes bare
 * windows that have no window definition. A new window gets its port and image first, is then
 * linked, and gets its native window last, because the list tells which window it belongs behind.
 * Disposal hides the window while it is still linked, then unlinks it, destroys the native window
 * and releases port and record; windows with a definition go through DisposeWindow instead.
 */
#include "toolbox/ui/window_list.h"

#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

ToolboxWindow* gWindowList = nullptr;
ToolboxWindow* gMenuPaneList = nullptr;

namespace {

// The walk stops at the first window of the same or a higher kind, so the new one leads its layer:
// 106 added to 103, 106 goes between the two.
void Link(ToolboxWindow* window) {
  ToolboxWindow** at = &gWindowList;
  while (*at && (*at)->windowKind < window->windowKind) at = &(*at)->nextWindow;
  window->nextWindow = *at;
  *at = window;
}

// The window in front of this one in the list, null when it is the first.
ToolboxWindow* InFront(ToolboxWindow* window) {
  // The window must already be linked; for one that is not in the list the loop runs out and gives
  // the last window.
  ToolboxWindow* previous = nullptr;
  for (ToolboxWindow* w = gWindowList; w && w != window; w = w->nextWindow) previous = w;
  return previous;
}

}  // namespace

ToolboxWindow* NewToolboxWindow(const Rect* structure, const char* title, int32_t windowKind) {
  ToolboxWindow* window = static_cast<ToolboxWindow*>(static_cast<void*>(NewPtrClear(sizeof(ToolboxWindow))));
  if (!window) return nullptr;
  window->windowClass = 8;
  window->windowKind = windowKind;
  window->floating = windowKind == kFloatingKind;
  window->fadedOutFrom = -1;
  // The record was cleared, so its last byte stays zero and a longer title ends after 255 bytes.
  if (title) std::strncpy(window->title, title, sizeof window->title - 1);
  const int16_t width = int16_t(structure->right - structure->left);
  const int16_t height = int16_t(structure->bottom - structure->top);
  GrafPtr previous = GetPort();
  GrafPtr port = &window->record.port;
  OpenPort(port);
  // The port has local coordinates from 0, 0: a structure from left 20 to right 220 becomes 0 to
  // 200.
  const Rect r = {0, 0, height, width};
  port->portRect = r;
  port->portBits.bounds = r;
  RectRgn(port->visRgn, &r);
  SetPortDepth(port, 24);
  SetPort(previous);
  // Without an image the window is given up here, before it is linked, so only port and record
  // need undoing.
  if (!port->dibBitmap) {
    ClosePort(port);
    DisposePtr(window);
    return nullptr;
  }
  Link(window);
  Rect content = *structure;
  CreateNativeWindow(window, &content, InFront(window));
  return window;
}

void UnlinkToolboxWindow(ToolboxWindow* window) {
  for (ToolboxWindow** list : {&gWindowList, &gMenuPaneList})
    for (ToolboxWindow** at = list; *at; at = &(*at)->nextWindow)
      if (*at == window) {
        *at = window->nextWindow;
        window->nextWindow = nullptr;
        return;
      }
}

void DisposeToolboxWindow(ToolboxWindow* window) {
  if (!window) return;
  // DisposeWindow leaves the record to its owner, so it is freed separately.
  if (window->windowDefProc) {
    DisposeWindow(window);
    DisposeWindowRecord(window);
    return;
  }
  // This must precede the unlinking, which clears nextWindow: hiding invalidates what lies behind,
  // starting from that field.
  if (window->visible) ShowToolboxWindow(window, false);
  UnlinkToolboxWindow(window);
  DestroyNativeWindow(window->hwnd);
  window->hwnd = 0;
  GrafPtr port = &window->record.port;
  // The current port must not be the one closed below.
  if (GetPort() == port) SetPort(GetDesktopPort());
  DisposePortOffscreen(port);
  ClosePort(port);
  DisposePtr(window);
}

void ShowToolboxWindow(ToolboxWindow* window, bool visible) {
  if (!window || window->visible == visible) return;
  window->visible = visible;
  ShowNativeWindowNow(window, visible);
  UpdateFrameScrollBars();
}

void ShowNativeWindowNow(ToolboxWindow* window, bool visible) {
  if (window->hwnd) PlatformWindowSystem()->ShowWindow(window->hwnd, visible);
  // Everything of a window shown is to be copied; what lay behind a hidden
  // see-through window shows again.
  if (visible) AddDirtyRect(&window->record.port, 0, 0, int16_t(window->record.port.portRect.right - 1),
                            int16_t(window->record.port.portRect.bottom - 1));
  else InvalidateBehind(window->nextWindow, &window->strucBox);
}

ToolboxWindow* ToolboxWindowOfNative(PlatformWindow native) {
  // 0 would otherwise match the first window that has no native window.
  if (!native) return nullptr;
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList})
    for (ToolboxWindow* w = list; w; w = w->nextWindow)
      if (w->hwnd == native) return w;
  return nullptr;
}

void MoveToolboxWindowBy(ToolboxWindow* window, int32_t dh, int32_t dv) {
  if (!window || (dh == 0 && dv == 0)) return;
  // The old place is needed after the move, to invalidate what lay behind it.
  const Rect old = window->strucBox;
  OffsetRect(&window->strucBox, int16_t(dh), int16_t(dv));
  if (!window->hwnd) return;
  // Native coordinates are the structure's times the divisor: with 2, left 10 and right 110 give
  // position 20 and width 200.
  const int32_t scale = ScreenDivisor();
  const Rect& s = window->strucBox;
  PlatformWindowSystem()->MoveWindow(window->hwnd, s.left * scale, s.top * scale,
                                     (s.right - s.left) * scale, (s.bottom - s.top) * scale);
  if (window->transparency) {
    InvalidateBehind(window->nextWindow, &old);
    AddDirtyRect(&window->record.port, 0, 0, int16_t(s.right - s.left - 1), int16_t(s.bottom - s.top - 1));
  }
}
