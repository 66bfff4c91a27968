// The order of the window list and the state that follows it: which window
// is in front, which are hilited, which are shown, and which a point hits.
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/window_frame_definition.h"
#include "toolbox/ui/window_geometry.h"

Rect gMenuBarRect = {0, 0, 0, 0};

namespace {

// Relies on the four modal kinds being consecutive, 101 to 104.
bool IsModalKind(int32_t kind) { return kind >= kAlertKind && kind <= kMovableModalKind; }

void Redraw(ToolboxWindow* window) {
  GrafPtr previous = GetPort();
  SetPort(&window->record.port);
  // The definition draws into the current port, so the window's port is set around the call and
  // the caller's is put back.
  if (window->windowDefProc) window->windowDefProc(window->procID, window, wDraw, 0);
  if (GetPort() != previous) SetPort(previous);
}

// The native z-order follows the list: directly below the nearest window
// before it that has a native window, or below the menu bar at the head.
void PlaceNativeWindow(ToolboxWindow* window) {
  if (!window->hwnd) return;
  // Each earlier window with a native one overwrites this value, so the nearest wins. The window
  // must already stand at its new place in the list.
  PlatformWindow above = gMenuBarWindow;
  for (ToolboxWindow* w = gWindowList; w && w != window; w = w->nextWindow)
    if (w->hwnd) above = w->hwnd;
  PlatformWindowSystem()->PlaceWindowBelow(window->hwnd, above);
}

void InvalStructure(ToolboxWindow* window) {
  // A bare window from NewToolboxWindow has no structure region; its strucBox serves instead.
  const Rect box = window->record.strucRgn ? GetRgnBBox(window->record.strucRgn) : window->strucBox;
  InvalScreenRect(&box);
}

void Relinked(ToolboxWindow* window) {
  PlaceNativeWindow(window);
  InvalStructure(window);
  PositionDrawer(window);
}

bool InMenuBar(Point where) { return PtInRect(where, &gMenuBarRect); }

}  // namespace

void RemoveWindowFromList(ToolboxWindow* window) {
  for (ToolboxWindow** at = &gWindowList; *at; at = &(*at)->nextWindow)
    if (*at == window) {
      *at = window->nextWindow;
      // The link is cleared, so a caller that needs the following window must read it before the
      // removal.
      window->nextWindow = nullptr;
      return;
    }
}

ToolboxWindow* FrontWindow() {
  ToolboxWindow* w = gWindowList;
  while (w && !w->visible) w = w->nextWindow;
  return w;
}

ToolboxWindow* FrontNonFloatingWindow() {
  // Kind 0 means the kind has not been set yet; such a window is passed over like a floating one.
  for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
    if (w->visible && w->windowKind != 0 && w->windowKind != kFloatingKind) return w;
  return nullptr;
}

void BringToFront(ToolboxWindow* window) {
  if (!window || window == kFrontOfAll) return;
  // The first window of the whole list cannot move further forward, so only its drawer is placed
  // again.
  if (gWindowList == window) {
    PositionDrawer(window);
    return;
  }
  // Taken out first, so the search compares it with the other windows only. With kinds 103, 106 A
  // and 106 B, bringing B forward gives 103, B, A.
  RemoveWindowFromList(window);
  ToolboxWindow** at = &gWindowList;
  while (*at && (*at)->windowKind < window->windowKind) at = &(*at)->nextWindow;
  window->nextWindow = *at;
  *at = window;
  Relinked(window);
}

void SendBehind(ToolboxWindow* window, ToolboxWindow* behind) {
  if (!window || window == kFrontOfAll || behind == window) return;
  if (behind == kFrontOfAll) {
    BringToFront(window);
    return;
  }
  // Already directly behind the wanted window, so neither order nor hilite changes.
  if (behind && behind->nextWindow == window) return;
  bool handOver = false;
  // A hilited window that goes back hands its hilite to another of its kind. Floating windows are
  // left out, since they are hilited together and not one at a time.
  if (window->windowKind != kFloatingKind && window->hilited) {
    HiliteWindow(window, 0);
    handOver = true;
  }
  RemoveWindowFromList(window);
  ToolboxWindow** at = &gWindowList;
  // Set when behind belongs to a layer further forward. The window then stays at the front of its
  // own layer, because the list must remain sorted by kind.
  bool behindInFront = false;
  for (; *at && (*at)->windowKind < window->windowKind; at = &(*at)->nextWindow)
    if (*at == behind) behindInFront = true;
  if (!behindInFront) {
    // Walks the window's own layer until just after behind. A null behind, or one in a later
    // layer, is not met here, so the window ends at the back of its layer. With A, B, C and A
    // hilited, sending A behind B hilites B and gives B, A, C.
    while (*at && (*at)->windowKind == window->windowKind) {
      ToolboxWindow* w = *at;
      if (handOver) {
        HiliteWindow(w, 1);
        handOver = false;
      }
      at = &w->nextWindow;
      if (w == behind) break;
    }
  }
  window->nextWindow = *at;
  *at = window;
  // No other window of this kind was passed, so the window takes its own hilite back.
  if (handOver) HiliteWindow(window, 1);
  Relinked(window);
}

void HiliteWindow(ToolboxWindow* window, int16_t on) {
  if (!window || window == kFrontOfAll) return;
  const uint8_t hilited = on ? 1 : 0;
  // Unchanged windows leave before the redraw and the pending notes, which lets SelectWindow run
  // this over the whole list.
  if (window->hilited == hilited) return;
  window->hilited = hilited;
  Redraw(window);
  if (!hilited) {
    // The field holds one window; a later deactivation replaces it.
    gPendingDeactivateWindow = window;
    return;
  }
  gPendingActivateWindow = window;
  // Hiliting a floating or document window hilites the floating ones too; for kinds further
  // forward, such as modal dialogs, they are left alone.
  if (window->windowKind < kFloatingKind) return;
  // The list is sorted, so the loop may end at the first kind above floating. The floating windows
  // are set directly here and do not replace the pending activation.
  for (ToolboxWindow* w = gWindowList; w && w->windowKind <= kFloatingKind; w = w->nextWindow)
    if (w->windowKind == kFloatingKind && !w->hilited) {
      w->hilited = 1;
      Redraw(w);
    }
}

void SelectWindow(ToolboxWindow* window) {
  if (!window || window == kFrontOfAll) return;
  const int32_t kind = window->windowKind;
  if (IsModalKind(kind)) {
    // A modal window becomes the only hilited one; floating windows lose their hilite as well.
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow) HiliteWindow(w, w == window);
  } else if (kind == kFloatingKind) {
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (w->windowKind == kFloatingKind) HiliteWindow(w, 1);
  } else if (kind == kDocumentKind) {
    // Floating windows are all hilited, and of the documents just the selected one. Kinds in front
    // of the floating layer keep their state.
    for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
      if (w->windowKind == kFloatingKind) HiliteWindow(w, 1);
      else if (w->windowKind >= kDocumentKind) HiliteWindow(w, w == window);
  } else {
    HiliteWindow(window, 1);
  }
  BringToFront(window);
}

void ShowHide(ToolboxWindow* window, int16_t show) {
  if (!window || window == kFrontOfAll) return;
  const uint8_t visible = show ? 1 : 0;
  if (window->visible != visible) {
    if (visible) {
      InvalWindowRect(window, &window->record.port.portRect);
      // The field is set before the native window is shown and, in the other branch, cleared after
      // it is hidden, so the window counts as visible throughout either transition.
      window->visible = 1;
      ShowHideNativeWindow(window, true);
    } else {
      ShowHideNativeWindow(window, false);
      window->visible = 0;
    }
  }
  PositionDrawer(window);
  UpdateFrameScrollBars();
}

void HideWindow(ToolboxWindow* window) {
  if (!window || window == kFrontOfAll) return;
  // Hot tracking ends even when the window turns out to be hidden already.
  SetHotTrackItem(0, nullptr, nullptr, 0);
  if (!window->visible) return;
  if (FrontWindow() == window && window->nextWindow) SelectWindow(window->nextWindow);
  ShowHideNativeWindow(window, false);
  window->visible = 0;
  PositionDrawer(window);
  UpdateFrameScrollBars();
}

void ShowWindow(ToolboxWindow* window) {
  if (!window || window == kFrontOfAll || window->visible) return;
  ShowHide(window, 1);
  // A window shown behind another visible one is not activated, except a floating one.
  if (FrontWindow() == window || window->windowKind == kFloatingKind) SelectWindow(window);
}

int16_t FindWindow(ToolboxWindow** window, Point where) {
  ToolboxWindow* ignored = nullptr;
  ToolboxWindow** found = window ? window : &ignored;
  *found = nullptr;
  if (InMenuBar(where)) return inMenuBar;
  const int32_t packed = PackWindowDefPoint(where);
  for (ToolboxWindow* w = FrontWindow(); w; w = w->nextWindow) {
    *found = w;
    const int16_t hit = w->windowDefProc ? w->windowDefProc(w->procID, w, wHit, packed) : 0;
    // The definition's hit codes lie two below the parts: 1 becomes inContent (3) and 6 becomes
    // inZoomOut (8). Another result counts as a miss, and the search goes on to the next window.
    if (hit >= 1 && hit <= 8) return int16_t(hit + 2);
  }
  *found = nullptr;
  return inDesk;
}

ToolboxWindow* FindWindowInRegion(Point where) {
  if (InMenuBar(where)) return nullptr;
  for (ToolboxWindow* w = FrontWindow(); w; w = w->nextWindow) {
    // Only the bounding box is tested and the definition is not asked, so a point outside a
    // rounded corner still finds the window.
    const Rect box = w->record.strucRgn ? GetRgnBBox(w->record.strucRgn) : w->strucBox;
    if (PtInRect(where, &box)) return w;
  }
  return nullptr;
}
