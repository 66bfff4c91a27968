// The window record and the window list as the native windows and the port
// images use them. Stand-in: the record's full form and NewWindow,
// DisposeWindow and the list operations belong to the window list proper;
// until it is built a window is made and linked here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_system_table.h"
#include "toolbox/graphics/quickdraw.h"

struct ToolboxWindow {
  WindowRecord record;  // the port first: a WindowPtr points here
  PlatformWindow hwnd;  // 0 when the window has no native window
  bool visible;
  bool goAwayFlag;      // has a close box
  bool floating;
  int16_t windowClass;
  int32_t windowKind;
  // 0 opaque to 1000 invisible; only 24-bit ports may be see-through.
  int16_t transparency;
  std::string title;    // UTF-8
  // The structure's rectangle in global coordinates.
  Rect strucBox;
  // The corner radii and shadow last applied by SetNativeWindowShape.
  struct {
    Rect rect;          // in the native window's own coordinates
    int16_t radii[4];   // top-left, top-right, bottom-left, bottom-right
    int16_t shadowH, shadowV;
  } shape;
  ToolboxWindow* nextWindow;
};

// Front to back; menu panes are in their own list.
extern ToolboxWindow* gWindowList;
extern ToolboxWindow* gMenuPaneList;

// A window whose port covers the structure rectangle (global) at the
// current pixel scale, with an image, linked at the front of the list
// (behind the floating windows), not yet visible. Null when memory is short.
ToolboxWindow* NewToolboxWindow(const Rect* structure, const char* title, int32_t windowKind);
// Unlinks the window from either list, destroys its native window and
// releases its port.
void DisposeToolboxWindow(ToolboxWindow* window);
// The window's native window shown or hidden, the frame's bars updated.
void ShowToolboxWindow(ToolboxWindow* window, bool visible);
ToolboxWindow* ToolboxWindowOfNative(PlatformWindow native);
// Moves the window's structure and its native window, without activating.
void MoveToolboxWindowBy(ToolboxWindow* window, int32_t dh, int32_t dv);
void UnlinkToolboxWindow(ToolboxWindow* window);
