// Drawing only records the touched rectangles, five to a port, merged so
// that a burst of small drawings costs few invalidations; the pump hands
// them to the native windows.
#include <algorithm>

#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

namespace {

constexpr int kSlots = 5;
// A union that wastes less than this area is always taken.
constexpr int32_t kSmallWaste = 100;
constexpr int32_t kNoGrowth = 999999;

bool IsEmpty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

int32_t Area(const Rect& r) { return IsEmpty(r) ? 0 : int32_t(r.right - r.left) * int32_t(r.bottom - r.top); }

Rect Union(const Rect& a, const Rect& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
              std::max(a.right, b.right)};
}

bool Overlap(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int16_t Clamp16(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

}  // namespace

void AddDirtyRect(GrafPtr port, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!port) return;
  if (left == 0 && right == 0 && top == 0 && bottom == top) return;
  const bool frameIncluded = port->frameMode != 0;
  const int16_t* margins = port->frameInsets;  // top, left, bottom, right
  int32_t boundsRight = int32_t(port->portRect.right) - port->portRect.left;
  int32_t boundsBottom = int32_t(port->portRect.bottom) - port->portRect.top;
  if (!frameIncluded) {
    boundsRight += margins[1] + margins[3];
    boundsBottom += margins[0] + margins[2];
  }
  int32_t l = left, t = top, r = int32_t(right) + 1, b = int32_t(bottom) + 1;
  if (!frameIncluded) {
    l += margins[1], r += margins[1];
    t += margins[0], b += margins[0];
  }
  l = std::max(l, 0), t = std::max(t, 0);
  r = std::min(r, boundsRight), b = std::min(b, boundsBottom);
  Rect added = {Clamp16(t), Clamp16(l), Clamp16(b), Clamp16(r)};
  if (IsEmpty(added)) added = Rect{0, 0, 0, 0};
  Rect* slots = port->dirtyRects;
  for (int i = 0; i < kSlots; ++i) {
    const bool taken = IsEmpty(slots[i]) || Overlap(added, slots[i]) ||
                       Area(Union(slots[i], added)) - Area(slots[i]) - Area(added) < kSmallWaste;
    if (!taken) continue;
    // An empty rectangle changes no slot: a union with it would reach 0, 0.
    if (IsEmpty(slots[i])) slots[i] = added;
    else if (!IsEmpty(added)) slots[i] = Union(slots[i], added);
    return;
  }
  if (IsEmpty(added)) return;
  int best = 0;
  int32_t least = kNoGrowth;
  for (int i = 0; i < kSlots; ++i) {
    const int32_t growth = Area(Union(slots[i], added)) - Area(slots[i]) - Area(added);
    if (growth < least) least = growth, best = i;
  }
  slots[best] = Union(slots[best], added);
}

void AddPortDirtyRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  AddDirtyRect(GetPort(), left, top, right, bottom);
}

bool FlushPortDirtyRects(GrafPtr port, PlatformWindow native) {
  if (!port || !native) return false;
  const int32_t scale = ScreenDivisor();
  bool handed = false;
  for (Rect& slot : port->dirtyRects) {
    if (IsEmpty(slot)) continue;
    const int32_t box[4] = {slot.left * scale, slot.top * scale, slot.right * scale, slot.bottom * scale};
    PlatformWindowSystem()->InvalidateRect(native, box);
    slot = Rect{0, 0, 0, 0};
    handed = true;
  }
  return handed;
}

namespace {

bool Pending(ToolboxWindow* w) {
  return w->visible && w->record.port.dibBitmap && !IsEmpty(w->record.port.dirtyRects[0]);
}

}  // namespace

void FlushAllWindows() {
  for (int pass = 0; pass < 64; ++pass) {
    bool handed = false;
    if (GrafPtr menuBar = GetMenuBarPort()) handed |= FlushPortDirtyRects(menuBar, gMenuBarWindow);
    if (GrafPtr desktop = GetDesktopPort()) handed |= FlushPortDirtyRects(desktop, gFrameWindow);
    for (ToolboxWindow* pane = gMenuPaneList; pane; pane = pane->nextWindow) {
      if (!Pending(pane)) continue;
      UpdateSeeThroughWindows(pane);
      handed |= FlushPortDirtyRects(&pane->record.port, pane->hwnd);
    }
    for (;;) {
      ToolboxWindow* rearmost = nullptr;
      for (ToolboxWindow* w = gWindowList; w; w = w->nextWindow)
        if (Pending(w)) rearmost = w;
      if (!rearmost) break;
      UpdateSeeThroughWindows(rearmost);
      if (rearmost->hwnd) {
        handed |= FlushPortDirtyRects(&rearmost->record.port, rearmost->hwnd);
      } else {
        rearmost->record.port.dirtyRects[0] = Rect{0, 0, 0, 0};
      }
      // A window whose slots could not be emptied must not hold the loop.
      if (Pending(rearmost) && rearmost->hwnd) {
        for (Rect& slot : rearmost->record.port.dirtyRects) slot = Rect{0, 0, 0, 0};
      }
    }
    if (!handed) break;
  }
}
