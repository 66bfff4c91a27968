// The device bitmap behind every port: a top-down bitmap in a memory
// context, recreated when the port's size changes, the old content kept.
#include <algorithm>
#include <cstring>

#include "platform/pixels_memory.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/recording_hooks.h"

PlatformBitmap* NewPortDIB(int16_t device, int16_t width, int16_t height, int16_t scale,
                           int16_t depth, uint8_t** bits, PlatformBitmap** bitmap, PlatformDC** dc,
                           int32_t* rowBytes) {
  *bits = nullptr;
  *bitmap = nullptr;
  *dc = nullptr;
  *rowBytes = 0;
  const PlatformPixelOps* ops = PlatformPixels();
  int32_t deviceW = int32_t(width) * scale, deviceH = int32_t(height) * scale;
  int32_t stride = (deviceW * (depth / 8) + 3) & ~3;
  *dc = ops->CreateMemoryDC();
  // The record keeps the stride in 15 bits and the size in 16 bits.
  if (deviceW <= 0 || deviceH <= 0 || deviceW > 32767 || deviceH > 32767 || stride > 0x7FFF ||
      (depth != 8 && depth != 24 && depth != 32))
    return nullptr;
  PlatformBitmap* made = ops->CreateBitmap(deviceW, deviceH, depth);
  if (!made) return nullptr;
  if (depth == 8) {
    for (int i = 0; i < 256; ++i) {
      RGBColor c;
      Index2ColorOnDevice(i, device == kGreyDevice, &c);
      made->palette[i][0] = uint8_t(c.blue >> 8);
      made->palette[i][1] = uint8_t(c.green >> 8);
      made->palette[i][2] = uint8_t(c.red >> 8);
      made->palette[i][3] = 0;
    }
  }
  *bitmap = made;
  *bits = made->bits;
  *rowBytes = made->rowBytes;
  return *dc ? ops->SelectBitmap(*dc, made) : nullptr;
}

namespace {

int32_t BytesPerPixel(int16_t depth) { return depth == 24 ? 3 : depth / 8; }

// The old bitmap's top-left area copied into the new one at (h, v), both
// at the same scale and depth; nothing is scaled.
void CopyOldContent(const PlatformBitmap* from, PlatformBitmap* to, int32_t h, int32_t v) {
  if (!from || !to || from->depth != to->depth) return;
  int32_t bpp = to->depth == 24 ? 3 : to->depth / 8;
  int32_t width = std::min(from->width, to->width - h);
  int32_t height = std::min(from->height, to->height - v);
  if (h < 0 || v < 0 || width <= 0 || height <= 0) return;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(to->bits + intptr_t(y + v) * to->rowBytes + intptr_t(h) * bpp,
                from->bits + intptr_t(y) * from->rowBytes, size_t(width) * bpp);
}

}  // namespace

bool AttachPortDIB(GrafPtr port, int16_t width, int16_t height, int16_t h, int16_t v, bool force) {
  if (!port) return false;
  int32_t w = width, ht = height;
  if (!port->frameMode) {
    w += port->frameInsets[1] + port->frameInsets[3];
    ht += port->frameInsets[0] + port->frameInsets[2];
  }
  uintptr_t field = port->portBits.baseAddr;
  int16_t scale = (field >= 1 && field <= 256) ? int16_t(field) : 1;
  if (!force) {
    if (!port->dibBitmap) return false;
    if (w == port->dibWidth / scale && ht == port->dibHeight / scale) return true;
  }
  int16_t dibScale = (port->picSave || field == 0 || field > 256) ? 1 : scale;
  int16_t depth = port->depth < 8 ? 8 : port->depth;
  uint8_t* bits;
  PlatformBitmap* bitmap;
  PlatformDC* dc;
  int32_t rowBytes;
  bool fits = w > 0 && ht > 0 && w <= 32767 && ht <= 32767;
  PlatformBitmap* previous = NewPortDIB(port->device, int16_t(fits ? w : 0), int16_t(fits ? ht : 0),
                                        dibScale, depth, &bits, &bitmap, &dc, &rowBytes);
  if (port->dc) {
    if (port->dibBitmap && bitmap)
      CopyOldContent(port->dibBitmap, bitmap, int32_t(h) * dibScale, int32_t(v) * dibScale);
    DisposePortBuffers(port);
  }
  port->dibBase = bits;
  int32_t bpp = BytesPerPixel(depth);
  if (port->frameMode || !bits)
    port->firstPixel = bits;
  else
    port->firstPixel = bits + intptr_t(dibScale) * (intptr_t(port->frameInsets[1]) * bpp +
                                                    intptr_t(port->frameInsets[0]) * rowBytes);
  port->portBits.rowBytes = uint16_t(rowBytes | (depth > 1 ? 0x8000 : 0));
  port->dibBitmap = bitmap;
  port->dc = dc;
  port->savedSelections[3] = previous;
  port->dibWidth = bitmap ? int16_t(bitmap->width) : 0;
  port->dibHeight = bitmap ? int16_t(bitmap->height) : 0;
  CreatePortOffscreen(port);
  port->gdiText.fontId = -1;  // the text settings must be selected again
  return bitmap != nullptr;
}

void InstallOffscreenServices() { gGraphicsServices.AttachPortDIB = AttachPortDIB; }
