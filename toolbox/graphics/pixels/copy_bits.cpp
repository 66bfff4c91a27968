// CopyBits: the source (and mask) read into 24-bit areas of the
// destination's size and scale, transferred inside the current clip, and
// written back through the inverse table for 8-bit destinations.
#include <algorithm>
#include <cstring>

#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pixels/pixel_areas.h"
#include "toolbox/graphics/recording_hooks.h"

using namespace pixels;

namespace {

// A free-standing 24-bit pixel map over a buffer of our own.
struct OwnedPixMap {
  // The map's baseAddr points into memory, so memory must stay allocated for as long as the map is
  // used. CopyBits frees it after the transfer.
  PixMap map;
  Ptr memory;
};

// One grey mask pixel per unit of the source, 255 - alpha, over the
// source's own bounds (the alpha buffer has one byte per unit).
enum class MaskResult { kMade, kUnusable, kNoMemory };
// Turns the source's alpha into a pixel map that CopyBitsCore can take as a mask. On success the
// caller owns out->memory; the two failures are kept apart because CopyBits reacts to them
// differently.
MaskResult NewGreyMask(const Bits& src, OwnedPixMap* out) {
  *out = OwnedPixMap{};
  int32_t width = src.bounds.right - src.bounds.left, height = src.bounds.bottom - src.bounds.top;
  // Rounds the three bytes per pixel up to a multiple of 4: width 5 gives 18, cut to 16, which
  // holds the 15 bytes needed. The limit of 0x7FFF leaves the top bit free for the pixel map flag.
  int64_t rowBytes = ((int64_t(width) + 1) * 3) & ~int64_t(3);
  if (width <= 0 || height <= 0 || rowBytes > 0x7FFF || rowBytes * height > 0x7FFFFFF0)
    return MaskResult::kUnusable;
  // Bounds that moved away from the origin no longer match the buffer.
  if (int64_t(width) * height > int64_t(std::max<int16_t>(src.bounds.right, 0)) *
                                    std::max<int16_t>(src.bounds.bottom, 0))
    return MaskResult::kUnusable;
  out->memory = NewPtrGuarded(Size(rowBytes * height));
  if (!out->memory) return MaskResult::kNoMemory;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = reinterpret_cast<uint8_t*>(out->memory) + y * rowBytes;
    const uint8_t* alphaRow = src.alpha + intptr_t(y) * width;
    // Inverted, so opaque pixels become 0 and transparent ones 255, the same sense as the holes in
    // MakeTransparentPass.
    for (int32_t x = 0; x < width; ++x) std::memset(row + 3 * x, 255 - alphaRow[x], 3);
  }
  out->map.baseAddr = reinterpret_cast<uintptr_t>(out->memory);
  out->map.rowBytes = uint16_t(rowBytes | 0x8000);
  out->map.bounds = src.bounds;
  out->map.pixelSize = 24;
  out->map.cmpCount = 3;
  out->map.cmpSize = 8;
  return MaskResult::kMade;
}

// Transparent pre-pass: key-coloured pixels become holes in a mask, their
// colour the average of their neighbours that are not the key.
bool MakeTransparentPass(const Bits& src, GWorldPtr* copy, GWorldPtr* mask) {
  *copy = *mask = nullptr;
  GrafPtr port = GetPort();
  if (!port || !src.pixels) return false;
  // The key is the port's background colour, reduced to its high bytes and stored in the blue,
  // green, red order of the pixels.
  uint8_t key[3] = {uint8_t(port->rgbBkColor.blue >> 8), uint8_t(port->rgbBkColor.green >> 8),
                    uint8_t(port->rgbBkColor.red >> 8)};
  int32_t w = src.deviceWidth, h = src.deviceHeight;
  *copy = NewGWorldAtScaleOne(int16_t(w), int16_t(h), 24);
  *mask = NewGWorldAtScaleOne(int16_t(w), int16_t(h), 24);
  Bits c, m;
  if (!*copy || !*mask || !Describe(&(*copy)->portBits, &c) || !Describe(&(*mask)->portBits, &m))
    return false;
  // Reads from the untouched source rather than the copy, so colours already filled into holes do
  // not feed into later averages.
  auto read = [&](int32_t x, int32_t y, uint8_t* bgr) {
    if (src.depth >= 24) {
      std::memcpy(bgr, src.pixels + intptr_t(y) * src.rowBytes + intptr_t(x) * 3, 3);
    } else {
      Rect device{0, 0, int16_t(h), int16_t(w)};
      GetPixelRGB(src.pixels, src.rowBytes, src.depth, src.table, int16_t(x), int16_t(y), &device,
                  &bgr[2], &bgr[1], &bgr[0]);
    }
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t p[3];
      read(x, y, p);
      uint8_t* out = c.pixels + intptr_t(y) * c.rowBytes + intptr_t(x) * 3;
      uint8_t* hole = m.pixels + intptr_t(y) * m.rowBytes + intptr_t(x) * 3;
      if (std::memcmp(p, key, 3) != 0) {
        std::memcpy(out, p, 3);
        std::memset(hole, 0, 3);
        continue;
      }
      std::memset(hole, 255, 3);
      int32_t sum[3] = {0, 0, 0}, count = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          uint8_t n[3];
          read(nx, ny, n);
          if (n[0] == key[0] || n[1] == key[1] || n[2] == key[2]) continue;
          for (int k = 0; k < 3; ++k) sum[k] += n[k];
          ++count;
        }
      // Scaling can mix a hole's colour into its neighbours, so it gets a nearby image colour
      // instead of the key. With no usable neighbour it becomes black.
      for (int k = 0; k < 3; ++k) out[k] = count ? uint8_t(sum[k] / count) : 0;
    }
  // Both take the source's place: its bounds and its pixel scale.
  for (GWorldPtr world : {*copy, *mask}) {
    // CopyBitsCore describes both worlds again after this call, and that is when the new bounds
    // and scale take effect.
    world->portBits.bounds = src.bounds;
    world->portBits.baseAddr = uintptr_t(src.scale);
  }
  return true;
}

}  // namespace

namespace {

// The valid part of an area written into an 8-bit bitmap, one palette
// index per pixel.
void StoreIndexed(const Area& a, const Bits& d, const Rect& to) {
  // Device position of the area's origin within the bitmap. With to.left 10, bounds.left 0 and
  // scale 2, area column 0 is bitmap column 20.
  int64_t left = (int64_t(to.left) - d.bounds.left) * d.scale;
  int64_t top = (int64_t(to.top) - d.bounds.top) * d.scale;
  for (int32_t y = a.validTop; y < a.validBottom; ++y) {
    int64_t row = top + y;
    if (row < 0 || row >= d.deviceHeight) continue;
    for (int32_t x = a.validLeft; x < a.validRight; ++x) {
      // Pixels that fall outside the bitmap are skipped, so the target rectangle may overhang any
      // edge.
      int64_t column = left + x;
      if (column < 0 || column >= d.deviceWidth) continue;
      const uint8_t* p = AreaPixel(a, x, y);
      // Colour components are 16 bits wide, so the byte goes into the high half: 255 becomes
      // 0xFF00.
      RGBColor c{uint16_t(p[2] << 8), uint16_t(p[1] << 8), uint16_t(p[0] << 8)};
      d.pixels[row * d.rowBytes + column] = uint8_t(Color2Index(&c));
    }
  }
}

// The device pixels of the destination's area that can change: inside its
// bitmap and inside the clip region's box.
Window VisibleWindow(const Bits& d, const Rect& to, RgnHandle clip) {
  // The result is in device pixels relative to the top left of the target rectangle, not of the
  // bitmap.
  int64_t s = d.scale;
  int64_t left = (int64_t(to.left) - d.bounds.left) * s;
  int64_t top = (int64_t(to.top) - d.bounds.top) * s;
  int64_t width = (int64_t(to.right) - to.left) * s, height = (int64_t(to.bottom) - to.top) * s;
  Rect box = GetRgnBBox(clip);
  // The clip box counts from the bitmap's top left corner, hence the added bounds.left. At scale 1
  // with bounds.left 0, a target from 10 to 110, a bitmap 80 wide and a clip box from 20 to 60
  // give x0 10 and x1 50.
  int64_t x0 = std::max<int64_t>({0, -left, (int64_t(box.left) + d.bounds.left - to.left) * s});
  int64_t y0 = std::max<int64_t>({0, -top, (int64_t(box.top) + d.bounds.top - to.top) * s});
  int64_t x1 = std::min<int64_t>({width, d.deviceWidth - left,
                                  (int64_t(box.right) + d.bounds.left - to.left) * s});
  int64_t y1 = std::min<int64_t>({height, d.deviceHeight - top,
                                  (int64_t(box.bottom) + d.bounds.top - to.top) * s});
  // Without overlap the window collapses to zero size, which CopyBitsCore tests for before loading
  // anything.
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  return Window{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
}

}  // namespace

void StoreIndexedPixels(const PixelArea* area, const BitMap* dstBits, const Rect* dstRect) {
  Bits d;
  if (!area || !dstRect || !Describe(dstBits, &d) || d.depth != 8) return;
  StoreIndexed(FromPixelArea(*area), d, *dstRect);
}

// Shared path for plain and masked copies: describe the bitmaps, find the visible window, load
// source, mask and destination at the destination's scale, transfer, then write back and mark the
// port dirty. Failures end the copy without a report to the caller.
void CopyBitsCore(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits,
                  const Rect* srcRect, const Rect* maskRect, const Rect* dstRect, int16_t mode) {
  GrafPtr current = GetPort();
  if (!dstBits && current) dstBits = &current->portBits;
  if (!current || !srcBits || !dstBits || !srcRect || !dstRect) return;
  // The combined clip must be brought up to date before its handle is fetched.
  ValidateCombinedClip(current);
  RgnHandle clip = GetCombinedClip();
  if (!clip || EmptyRect(srcRect) || EmptyRect(dstRect)) return;

  Bits src, dst, mask;
  if (!Describe(srcBits, &src) || !Describe(dstBits, &dst)) return;
  // Areas are 24-bit; only 8-bit destinations are written back from a buffer.
  if (dst.depth != 8 && dst.depth < 24) return;
  Rect to = *dstRect;
  // The new right edge lies left of the old one, so it still fits in 16 bits.
  if (int32_t(to.right) - to.left >= kMaxCopyWidth + 1) to.right = int16_t(to.left + kMaxCopyWidth);
  int32_t unitsW = int32_t(to.right) - to.left, unitsH = int32_t(to.bottom) - to.top;

  GWorldPtr passCopy = nullptr, passMask = nullptr;
  Rect maskArea = maskRect ? *maskRect : *srcRect;
  bool haveMask = maskBits != nullptr;
  // A mask that cannot be described is dropped and the copy continues without one.
  if (haveMask && !Describe(maskBits, &mask)) haveMask = false;
  // Transparent mode without a mask is rewritten as a masked srcCopy: the pass supplies both a
  // source and a mask with the source's bounds, so srcRect fits both. If the caller gave a mask,
  // the mode goes on to TransferArea unchanged.
  if (mode == transparent && !maskBits) {
    if (!MakeTransparentPass(src, &passCopy, &passMask)) {
      // One world may exist even though the pass failed. The exits here also run with null worlds,
      // so DisposeGWorld has to accept null.
      DisposeGWorld(passCopy);
      DisposeGWorld(passMask);
      return;
    }
    Describe(&passCopy->portBits, &src);
    Describe(&passMask->portBits, &mask);
    haveMask = true;
    maskArea = *srcRect;
    mode = srcCopy;
  }

  Window window = VisibleWindow(dst, to, clip);
  if (window.left >= window.right || window.top >= window.bottom) {
    DisposeGWorld(passCopy);
    DisposeGWorld(passMask);
    return;
  }
  // Zeroed because the release calls at the end run for all three areas, including those that were
  // not loaded.
  Area s{}, m{}, d{};
  bool loaded = false;
  // Source and mask are loaded together just when their rectangles match, smooth scaling is on and
  // the size or scale really changes. Otherwise, or if that load fails, they are loaded separately
  // below.
  if (haveMask && EqualRect(&maskArea, srcRect) && CopyBitsSmoothScaling &&
      (src.scale != dst.scale || srcRect->right - srcRect->left != unitsW ||
       srcRect->bottom - srcRect->top != unitsH))
    loaded = LoadAreaWithMask(src, mask, *srcRect, unitsW, unitsH, dst.scale, &s, &m, window);
  if (!loaded) {
    loaded = LoadArea(src, *srcRect, unitsW, unitsH, dst.scale, true, &s, window) &&
             (!haveMask || LoadArea(mask, maskArea, unitsW, unitsH, dst.scale, true, &m, window));
  }
  // The destination is loaded at its own size, so its existing pixels are there for the transfer
  // to combine with.
  if (loaded && LoadArea(dst, to, unitsW, unitsH, dst.scale, false, &d, window)) {
    ValidateCombinedClip(current);
    clip = GetCombinedClip();
    // A missing clip skips the transfer but still reaches the release calls below.
    if (clip) {
      TransferArea(s, haveMask ? &m : nullptr, d, clip, int32_t(dst.bounds.left) - to.left,
                   int32_t(dst.bounds.top) - to.top, mode);
      // An owned area is a separate buffer, so the result has to be carried into the bitmap;
      // otherwise the transfer has already written the destination itself.
      if (d.owned) StoreIndexed(d, dst, to);
      if (dst.port) {
        Rect dirty = to;
        // Moves the rectangle into the clip box's coordinates, where the bitmap's corner is 0, so
        // that the two can be intersected.
        OffsetRect(&dirty, int16_t(-dst.bounds.left), int16_t(-dst.bounds.top));
        Rect box = GetRgnBBox(clip);
        if (SectRect(&dirty, &box, &dirty)) {
          // AddPortDirtyRect takes no port and works on the current one, so the destination port
          // is selected for the call and the caller's port restored.
          SetPort(dst.port);
          AddPortDirtyRect(&dirty);
          SetPort(current);
        }
      }
    }
  }
  ReleaseArea(&s);
  ReleaseArea(&m);
  ReleaseArea(&d);
  DisposeGWorld(passCopy);
  DisposeGWorld(passMask);
}

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode) {
  GrafPtr current = GetPort();
  // While the port records, the copy goes into the picture and nothing is drawn here.
  if (current && PortRecords(current)) {
    RecordCopyBits(srcBits, srcRect, dstRect, mode);
    return;
  }
  Bits src;
  if (Describe(srcBits, &src) && src.port && src.alpha) {
    OwnedPixMap mask;
    MaskResult made = NewGreyMask(src, &mask);
    // Without memory for the mask nothing is drawn, whereas an alpha buffer that does not match
    // the bounds leads to a plain copy.
    if (made == MaskResult::kNoMemory) return;
    if (made == MaskResult::kUnusable) {
      CopyBitsCore(srcBits, nullptr, dstBits, srcRect, nullptr, dstRect, mode);
      return;
    }
    // The flag bit in rowBytes tells a pixel map from a bit map behind this cast. Passing srcRect
    // as the mask rectangle lets CopyBitsCore load both together when scaling, and having a mask
    // also means transparent mode skips the key colour pass.
    CopyBitsCore(srcBits, reinterpret_cast<const BitMap*>(&mask.map), dstBits, srcRect, srcRect,
                 dstRect, mode);
    DisposePtr(mask.memory);
    return;
  }
  CopyBitsCore(srcBits, nullptr, dstBits, srcRect, nullptr, dstRect, mode);
}

namespace {

// Adapts CopyBits to the service signature; the region argument is not used.
void CopyBitsService(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
                     const Rect* dstRect, int16_t mode, RgnHandle) {
  CopyBits(srcBits, dstBits, srcRect, dstRect, mode);
}

}  // namespace

// Must run before code that copies through gGraphicsServices can reach this implementation.
void InstallCopyBitsServices() { gGraphicsServices.CopyBits = CopyBitsService; }
