// A see-through window shows its own image blended over what lies behind
// it: the desktop and the windows behind, composed into its background
// image; the blend goes into its result image, which reaches the screen.
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/pixels_memory.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

namespace {

bool IsEmpty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

bool InList(ToolboxWindow* list, ToolboxWindow* window) {
  for (ToolboxWindow* w = list; w; w = w->nextWindow)
    if (w == window) return true;
  return false;
}

bool IsSeeThrough(ToolboxWindow* w) {
  return w->transparency != 0 && w->record.port.depth >= 24 && w->record.port.dibBitmap;
}

// The background and result images, made at the own image's size.
bool MakePair(GrafPtr port) {
  const PlatformBitmap* own = port->dibBitmap;
  if (!own) return false;
  if (port->doubleBuffer[0] && port->doubleBuffer[1] && port->doubleBuffer[0]->width == own->width &&
      port->doubleBuffer[0]->height == own->height)
    return true;
  DisposePortOffscreen(port);
  const PlatformPixelOps* ops = PlatformPixels();
  for (int i = 0; i < 2; ++i) {
    port->doubleBuffer[i] = ops->CreateBitmap(own->width, own->height, own->depth);
    port->doubleBufferDC[i] = ops->CreateMemoryDC();
    if (!port->doubleBuffer[i] || !port->doubleBufferDC[i]) {
      DisposePortOffscreen(port);
      return false;
    }
    ops->SelectBitmap(port->doubleBufferDC[i], port->doubleBuffer[i]);
  }
  return true;
}

const uint8_t* Pixel(const PlatformBitmap* b, int32_t x, int32_t y) {
  const int32_t bytes = b->depth == 32 ? 4 : 3;
  return b->bits + size_t(y) * size_t(b->rowBytes) + size_t(x) * size_t(bytes);
}

// A window behind, with its native shape, for the composition.
struct Behind {
  ToolboxWindow* window;
  std::vector<uint8_t> shape;  // one byte per pixel of its image
  const PlatformBitmap* image;
};

void Collect(ToolboxWindow* from, ToolboxWindow* window, std::vector<Behind>* behind) {
  for (ToolboxWindow* w = from; w; w = w->nextWindow) {
    if (w == window || !w->visible || !w->record.port.dibBitmap) continue;
    Rect meet;
    if (!SectRect(&w->strucBox, &window->strucBox, &meet)) continue;
    RgnHandle shape = NewRgn();
    const WindowShapeValues values = {{w->shape.radii[0], w->shape.radii[1], w->shape.radii[2], w->shape.radii[3]},
                                      w->shape.shadowH,
                                      w->shape.shadowV};
    Rect own = w->shape.rect;
    if (IsEmpty(own)) own = Rect{0, 0, int16_t(w->strucBox.bottom - w->strucBox.top),
                                 int16_t(w->strucBox.right - w->strucBox.left)};
    BuildWindowShapeRegion(&own, &values, int16_t(ScreenDivisor()), shape);
    const bool result = IsSeeThrough(w) && w->record.port.doubleBuffer[1];
    const PlatformBitmap* image = result ? w->record.port.doubleBuffer[1] : w->record.port.dibBitmap;
    std::vector<uint8_t> mask;
    RegionToMask(shape, image->width, image->height, &mask);
    DisposeRgn(shape);
    behind->push_back(Behind{w, std::move(mask), image});
  }
}

}  // namespace

void ComposeSeeThroughRect(const Rect* r, ToolboxWindow* window) {
  if (!r || !window || !window->visible) return;
  const bool pane = InList(gMenuPaneList, window);
  if (!pane && !InList(gWindowList, window)) return;
  GrafPtr port = &window->record.port;
  if (!IsSeeThrough(window) || !MakePair(port)) return;
  std::vector<Behind> behind;
  Collect(window->nextWindow, window, &behind);
  if (pane) Collect(gWindowList, window, &behind);
  const int32_t s = ScreenDivisor();
  const PlatformBitmap* own = port->dibBitmap;
  PlatformBitmap* background = port->doubleBuffer[0];
  PlatformBitmap* result = port->doubleBuffer[1];
  const PlatformBitmap* desktop = GetDesktopPort() ? GetDesktopPort()->dibBitmap : nullptr;
  const int32_t left = std::max(r->left * s, 0), top = std::max(r->top * s, 0);
  const int32_t right = std::min(r->right * s, own->width), bottom = std::min(r->bottom * s, own->height);
  const int32_t bytes = own->depth == 32 ? 4 : 3;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      // The point on the desktop, then in each window behind, front first.
      const int32_t gx = window->strucBox.left * s + x, gy = window->strucBox.top * s + y;
      const uint8_t* under = nullptr;
      for (const Behind& b : behind) {
        const int32_t bx = gx - b.window->strucBox.left * s, by = gy - b.window->strucBox.top * s;
        if (bx < 0 || by < 0 || bx >= b.image->width || by >= b.image->height) continue;
        if (!b.shape[size_t(by) * size_t(b.image->width) + size_t(bx)]) continue;
        under = Pixel(b.image, bx, by);
        break;
      }
      if (!under && desktop && gx >= 0 && gy >= 0 && gx < desktop->width && gy < desktop->height)
        under = Pixel(desktop, gx, gy);
      uint8_t* back = const_cast<uint8_t*>(Pixel(background, x, y));
      for (int32_t c = 0; c < bytes; ++c) back[c] = under ? under[c] : 0;
      const uint8_t* mine = Pixel(own, x, y);
      uint8_t* out = const_cast<uint8_t*>(Pixel(result, x, y));
      for (int32_t c = 0; c < bytes; ++c) out[c] = SeeThroughBlend(back[c], mine[c], window->transparency);
    }
}

void MarkSeeThroughOverlap(ToolboxWindow* front, ToolboxWindow* window, const Rect* r) {
  if (!front || !window || !r || IsEmpty(*r)) return;
  Rect global = *r;
  OffsetRect(&global, window->strucBox.left, window->strucBox.top);
  Rect cut;
  if (!SectRect(&global, &front->strucBox, &cut)) return;
  OffsetRect(&cut, int16_t(-front->strucBox.left), int16_t(-front->strucBox.top));
  Rect& slot = front->record.port.dirtyRects[0];
  if (IsEmpty(slot)) slot = cut;
  else UnionRect(&slot, &cut, &slot);
}

void UpdateSeeThroughWindows(ToolboxWindow* window) {
  if (!window || !window->visible) return;
  const bool pane = InList(gMenuPaneList, window);
  auto markFrom = [window](ToolboxWindow* list) {
    for (ToolboxWindow* w = list; w && w != window; w = w->nextWindow)
      if (w->visible && IsSeeThrough(w))
        for (const Rect& r : window->record.port.dirtyRects) MarkSeeThroughOverlap(w, window, &r);
  };
  markFrom(gMenuPaneList);
  if (!pane) markFrom(gWindowList);
  if (!IsSeeThrough(window)) return;
  Rect pending[5];
  std::copy(std::begin(window->record.port.dirtyRects), std::end(window->record.port.dirtyRects), pending);
  for (const Rect& r : pending)
    if (!IsEmpty(r)) ComposeSeeThroughRect(&r, window);
}

void InvalidateBehind(ToolboxWindow* window, const Rect* global) {
  if (!global) return;
  for (ToolboxWindow* w = window; w; w = w->nextWindow) {
    Rect part;
    if (!w->hwnd || !SectRect(global, &w->strucBox, &part)) continue;
    OffsetRect(&part, int16_t(-w->strucBox.left), int16_t(-w->strucBox.top));
    InvalidateNativeRect(w->hwnd, &part);
    // A see-through window's background changes with what lies behind it.
    if (IsSeeThrough(w)) AddDirtyRect(&w->record.port, part.left, part.top, int16_t(part.right - 1),
                                      int16_t(part.bottom - 1));
  }
  if (gFrameWindow) InvalidateNativeRect(gFrameWindow, global);
}
