// The port images reach the screen: blits between device contexts, the
// paint handling that copies a native window's invalid part, and a new
// pixel scale carried over to every port.
#include <algorithm>
#include <vector>

#include "platform/pixels_memory.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/native_windows.h"
#include "toolbox/ui/port_images.h"

namespace {

int32_t BytesPerPixel(const PlatformBitmap* b) { return b->depth == 32 ? 4 : b->depth == 24 ? 3 : 1; }

// Copies the pixels left, top to right, bottom of a bitmap (cut to it) to
// the same place of a native window.
void CopyBitmapToNative(PlatformWindow native, const PlatformBitmap* bitmap, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, int32_t toX, int32_t toY) {
  if (!native || !bitmap || !bitmap->bits || (bitmap->depth != 24 && bitmap->depth != 32)) return;
  const int32_t l = std::max(left, 0), t = std::max(top, 0);
  const int32_t r = std::min(right, bitmap->width), b = std::min(bottom, bitmap->height);
  if (r <= l || b <= t) return;
  const uint8_t* first = bitmap->bits + size_t(t) * size_t(bitmap->rowBytes) + size_t(l) * size_t(BytesPerPixel(bitmap));
  PlatformWindowSystem()->DrawWindowPixels(native, toX + (l - left), toY + (t - top), r - l, b - t,
                                           first, bitmap->rowBytes, bitmap->depth);
}

const PlatformBitmap* ShownImage(ToolboxWindow* window, bool ownImage) {
  GrafPtr port = &window->record.port;
  if (!ownImage && window->transparency && port->doubleBuffer[1]) return port->doubleBuffer[1];
  return port->dibBitmap;
}

}  // namespace

void BlitScaled(PlatformDC* destination, int16_t destinationScale, int16_t x, int16_t y,
                int16_t width, int16_t height, PlatformDC* source, int16_t sourceScale,
                int16_t sourceX, int16_t sourceY) {
  if (!destination || !source || !destination->selected || !source->selected) return;
  const PlatformBitmap* from = source->selected;
  PlatformBitmap* to = destination->selected;
  if (from->depth != to->depth || from->depth < 24 || width <= 0 || height <= 0) return;
  const int32_t ds = std::clamp<int32_t>(destinationScale, 1, 256);
  const int32_t ss = std::clamp<int32_t>(sourceScale, 1, 256);
  const int32_t bytes = BytesPerPixel(to);
  const int32_t toX = x * ds, toY = y * ds, toW = width * ds, toH = height * ds;
  const int32_t fromX = sourceX * ss, fromY = sourceY * ss, fromW = width * ss, fromH = height * ss;
  // Only the part of the block inside the destination is visited.
  const int32_t firstV = std::max(0, -toY), lastV = std::min(toH, to->height - toY);
  const int32_t firstH = std::max(0, -toX), lastH = std::min(toW, to->width - toX);
  for (int32_t v = firstV; v < lastV; ++v) {
    // Equal scales copy pixel for pixel; others take the nearest source pixel.
    const int32_t sy = fromY + (ds == ss ? v : int32_t(int64_t(v) * fromH / toH));
    if (sy < 0 || sy >= from->height) continue;
    for (int32_t h = firstH; h < lastH; ++h) {
      const int32_t sx = fromX + (ds == ss ? h : int32_t(int64_t(h) * fromW / toW));
      if (sx < 0 || sx >= from->width) continue;
      std::copy_n(from->bits + size_t(sy) * size_t(from->rowBytes) + size_t(sx) * size_t(bytes), bytes,
                  to->bits + size_t(toY + v) * size_t(to->rowBytes) + size_t(toX + h) * size_t(bytes));
    }
  }
}

void BlitWindowImage(ToolboxWindow* window, int16_t x, int16_t y, int16_t width, int16_t height,
                     int16_t sourceX, int16_t sourceY, bool ownImage) {
  if (!window || !window->hwnd || width <= 0 || height <= 0) return;
  const int32_t s = GetPortPixelScale(&window->record.port);
  CopyBitmapToNative(window->hwnd, ShownImage(window, ownImage), sourceX * s, sourceY * s,
                     (sourceX + width) * s, (sourceY + height) * s, x * s, y * s);
}

void PaintWindow(PlatformWindow native, const char* className) {
  int32_t box[4];
  if (!native || !PlatformWindowSystem()->TakeInvalidRect(native, box)) return;
  const PlatformBitmap* image = nullptr;
  if (native == gFrameWindow) {
    if (GrafPtr desktop = GetDesktopPort()) image = desktop->dibBitmap;
  } else if (native == gMenuBarWindow) {
    if (GrafPtr menuBar = GetMenuBarPort()) image = menuBar->dibBitmap;
  } else if (ToolboxWindow* window = ToolboxWindowOfNative(native)) {
    image = ShownImage(window, false);
  }
  CopyBitmapToNative(native, image, box[0], box[1], box[2], box[3], box[0], box[1]);
}

void UpdatePixelScale() {
  const int32_t previous = GetDesktopPort() ? GetPortPixelScale(GetDesktopPort()) : 1;
  const int16_t scale = int16_t(ScreenDivisor());
  auto rescale = [scale](GrafPtr port) {
    port->portBits.baseAddr = uintptr_t(scale);
    SetPortDepth(port, 24);
  };
  if (GrafPtr menuBar = GetMenuBarPort()) rescale(menuBar);
  for (ToolboxWindow* list : {gWindowList, gMenuPaneList})
    for (ToolboxWindow* w = list; w; w = w->nextWindow) {
      GrafPtr port = &w->record.port;
      if (GetPortPixelScale(port) != previous) continue;
      DisposePortOffscreen(port);
      rescale(port);
      if (w->hwnd) {
        const Rect& s = w->strucBox;
        PlatformWindowSystem()->MoveWindow(w->hwnd, s.left * scale, s.top * scale,
                                           (s.right - s.left) * scale, (s.bottom - s.top) * scale);
      }
    }
  ResizeScreenPort(0, 0);
  ResizeScreenPort(-1, -1);
}

RgnHandle GetGrayRgn() {
  static RgnHandle gray = nullptr;
  if (!gray) gray = NewRgn();
  GrafPtr desktop = GetDesktopPort();
  if (!desktop || !desktop->dc) SetEmptyRgn(gray);
  else RectRgn(gray, &GetScreenPort()->portRect);
  return gray;
}
