/*
 * Draws the objects of a captured page once into an offscreen map and derives the thumbnail, the
 * packed bitmap and the optional BMP file from it. Later requests unpack the stored form into a
 * caller's work map, copy that into a small per-document cache and draw from the cached copy.
 * Packed bitmaps and thumbnails belong to the page records and decoded maps to the cache, so each
 * has its own release function. Functions that switch the current port put the caller's back
 * before they return. A separate part turns a one-bit bitmap into smoothed grey and copies it to
 * the current port.
 */
#include "pdfcapture/pages/page_bitmaps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

constexpr const char* kModule = "pdfimagecache";
constexpr size_t kPathSize = 2048;

// View of a 24-bit map's memory, three bytes per pixel; it owns nothing and is valid only while
// the map lives. Null pixels mark a map that cannot be read.
struct PixelBuffer {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A row shorter than three bytes per pixel or a negative size clears the pixel pointer, so callers
// test that one field before they walk the rows.
PixelBuffer BufferOf(GWorldPtr world) {
  PixelBuffer b;
  Rect bounds{};
  GetGWorldBuffers(world, &bounds, &b.pixels, &b.rowBytes, nullptr, nullptr, nullptr, nullptr);
  b.width = bounds.right - bounds.left;
  b.height = bounds.bottom - bounds.top;
  if (b.width < 0 || b.height < 0 || b.rowBytes < b.width * 3) b.pixels = nullptr;
  return b;
}

bool BatchExportingBMP(const PDFDocument* document) {
  return document->batchCapture && document->batchExportKind == kExportBMP;
}

// The folder is joined to the file name with nothing between, so it has to end in its own
// separator. Page numbers in file names start at 1: page index 0 becomes "page-1".
void SavePageBitmapFile(PDFDocument* document, const RecPage* page, GWorldPtr map) {
  const bool batch = document->batchCapture != 0;
  const char* folder =
      batch ? document->batchExportFolder : gCaptureHooks.DebugFolder("pages");
  if (folder == nullptr) {
    LogError(kModule, __LINE__, "PreservePath : Error");
    return;
  }
  char path[kPathSize];
  int length = snprintf(path, sizeof path, "%s%s page-%ld.bmp", folder, PDFFileNameOf(document),
                        static_cast<long>(page->pageIndex) + 1);
  // snprintf returns the length the full text needs, so a path that would be cut off is dropped
  // instead of being written under a shortened name.
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return;
  SaveGWorldCopyAsBMP(path, map);
}

}  // namespace

void DrawPageObjects(PDFDocument* document, RecPage* page) {
  // Each page starts unclipped, whatever an unbalanced save left behind.
  const FloatRect clipRect = document->clipRect;
  const long depth = CountDrawStates(document);
  DrawObjectList(page->objects, document, false, 0);
  while (CountDrawStates(document) > depth) PopDrawState(document);
  // Popping a state also brings back a clipRect, so the value from before the page is restored
  // last.
  document->clipRect = clipRect;
}

// Keeps the page's proportions at the fixed height: a 612 x 792 page gives 612 * 80 / 792 = 61
// pixels of width. The caller owns the result.
GWorldPtr MakePageThumbnail(GWorldPtr pageMap) {
  PixelBuffer page = BufferOf(pageMap);
  if (page.pixels == nullptr || page.width <= 0 || page.height <= 0) return nullptr;
  int32_t width =
      static_cast<int32_t>(static_cast<int64_t>(page.width) * kThumbnailHeight / page.height);
  // A very narrow page would round down to no width, and a very wide one would overflow the 16-bit
  // width passed below.
  if (width < 1) width = 1;
  if (width > 32767) width = 32767;
  GrafPtr previous = GetPort();
  GWorldPtr thumbnail = NewGWorldAtScaleOne(static_cast<int16_t>(width), kThumbnailHeight, 24);
  SetPort(previous);
  if (thumbnail == nullptr) return nullptr;
  PixelBuffer small = BufferOf(thumbnail);
  if (small.pixels == nullptr) {
    DisposeGWorld(thumbnail);
    return nullptr;
  }
  // Each thumbnail pixel is the mean of the page pixels it covers.
  for (int32_t y = 0; y < small.height; ++y) {
    int32_t top = static_cast<int32_t>(static_cast<int64_t>(y) * page.height / small.height);
    int32_t bottom = static_cast<int32_t>(static_cast<int64_t>(y + 1) * page.height / small.height);
    // A page lower than the thumbnail maps several thumbnail rows to one page row; at least one
    // row is taken so that the mean never divides by zero. The columns below do the same.
    if (bottom <= top) bottom = top + 1;
    for (int32_t x = 0; x < small.width; ++x) {
      int32_t left = static_cast<int32_t>(static_cast<int64_t>(x) * page.width / small.width);
      int32_t right = static_cast<int32_t>(static_cast<int64_t>(x + 1) * page.width / small.width);
      if (right <= left) right = left + 1;
      uint64_t sum[3] = {0, 0, 0};
      for (int32_t sy = top; sy < bottom && sy < page.height; ++sy) {
        const uint8_t* row = page.pixels + static_cast<int64_t>(sy) * page.rowBytes;
        for (int32_t sx = left; sx < right && sx < page.width; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += row[sx * 3 + c];
        }
      }
      // For a 612 x 792 page, thumbnail pixel (0, 0) covers columns 0 to 9 and rows 0 to 8, so
      // each channel's sum is divided by 90.
      const uint64_t count = static_cast<uint64_t>(bottom - top) * (right - left);
      uint8_t* out = small.pixels + static_cast<int64_t>(y) * small.rowBytes + x * 3;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
  return thumbnail;
}

// Must run with the page's objects complete, and can run again for the same page, since the old
// thumbnail and packed bitmap are released before being replaced. A batch export of another kind
// returns true without making a bitmap.
bool BuildPageBitmap(PDFDocument* document, RecPage* page) {
  const float width = page->pageWidth;
  const float height = page->pageHeight;
  // Written as a negated range so that a NaN size fails too; the upper limit is what the 16-bit
  // map dimensions can hold. Fractions are cut off, 595.3 becoming 595.
  if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) return false;
  const bool saved = DebugSwitchOn(kDebugPageBitmaps) || BatchExportingBMP(document);
  // Saving and keeping are separate choices: an interactive capture keeps the bitmap, a BMP batch
  // keeps and saves it, and another batch only saves it when the debug switch is on.
  const bool kept = !document->batchCapture || BatchExportingBMP(document);
  GrafPtr previous = GetPort();
  if (!saved && !kept) {
    // Nothing draws and no pixel is looked at (a batch export other than
    // BMP): the objects are only followed for their clip boxes, with no
    // port whose clip they could change.
    SetPort(nullptr);
    DrawPageObjects(document, page);
    SetPort(previous);
    return true;
  }
  GWorldPtr map =
      NewGWorldAtScaleOne(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  if (map == nullptr) {
    SetPort(previous);
    return false;
  }
  SetPort(map);
  // EraseRect fills with the back colour, so the page tint is set just for the erase, and black on
  // white is back before the objects are drawn.
  const RGBColor background{kPageBackgroundRed, kPageBackgroundGreen, kPageBackgroundBlue};
  RGBBackColor(&background);
  EraseRect(&map->portRect);
  PenNormal();
  ForeColor(blackColor);
  BackColor(whiteColor);

  DrawPageObjects(document, page);
  SetPort(map);

  if (saved) SavePageBitmapFile(document, page, map);
  if (kept) {
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = MakePageThumbnail(map);
    if (page->bitmap) DisposeHandle(page->bitmap);
    PixelBuffer pixels = BufferOf(map);
    page->bitmap = pixels.pixels
                       ? PackPageBitmap(pixels.pixels, pixels.width, pixels.height, pixels.rowBytes)
                       : nullptr;
  }
  // The map must not be the current port while it is disposed of.
  SetPort(previous);
  DisposeGWorld(map);
  SetPort(previous);
  return true;
}

// The decoder is given the target's dimensions, so the caller has to supply a map of the page's
// size.
bool UnpackPageImageInto(const RecPage* page, GWorldPtr pixelMap) {
  if (page->bitmap == nullptr) return false;
  PixelBuffer target = BufferOf(pixelMap);
  if (target.pixels == nullptr) return false;
  return UnpackPageBitmap(page->bitmap, target.pixels, target.width, target.height,
                          target.rowBytes);
}

// The returned map stays the property of the cache and may be disposed of by a later miss, so
// callers must not free or hold on to it. A hit needs no work map, and without a destination or
// rectangle the call only fills the cache.
GWorldPtr GetPageImage(PDFDocument* document, long pageIndex, GWorldPtr workMap,
                       GrafPtr destination, const Rect* destRect, const RGBColor* tint) {
  if (pageIndex < 0 || pageIndex >= CountHandleRecords(document->pages, sizeof(RecPage))) {
    return nullptr;
  }
  PageBitmapCacheSlot* slots = document->pageBitmapCache;
  GWorldPtr cached = nullptr;
  for (int i = 0; i < kPageBitmapCacheSlots && cached == nullptr; ++i) {
    // Slots hold the page index plus 1, so that 0 can mean an empty slot.
    if (slots[i].pageIndex == pageIndex + 1) cached = slots[i].pixelMap;
  }
  GrafPtr previous = GetPort();
  if (cached == nullptr) {
    if (workMap == nullptr) return nullptr;
    if (!UnpackPageImageInto(PageAt(document->pages, pageIndex), workMap)) {
      LogError(kModule, __LINE__, "Page bitmap %ld damaged", pageIndex + 1);
    }
    Rect bounds = workMap->portBits.bounds;
    GWorldPtr map = NewGWorldAtScaleOne(bounds.right - bounds.left, bounds.bottom - bounds.top, 24);
    SetPort(previous);
    if (map == nullptr) return nullptr;
    if (workMap->alphaBuffer) NewGWorldAlphaBuffer(map);
    CopyGWorldCentered(workMap, map);
    PageBitmapCacheSlot& last = slots[kPageBitmapCacheSlots - 1];
    // The last slot is released before the shift overwrites it; slot 0 is then free to take the
    // new map. Hits do not reorder the slots, so the page decoded longest ago goes first, even if
    // it was just shown.
    if (last.pixelMap) DisposeGWorld(last.pixelMap);
    memmove(slots + 1, slots, (kPageBitmapCacheSlots - 1) * sizeof(PageBitmapCacheSlot));
    slots[0].pageIndex = static_cast<int32_t>(pageIndex + 1);
    slots[0].pixelMap = map;
    cached = map;
  }
  if (destination && destRect) {
    SetPort(destination);
    // CopyBits colourises by the port's fore and back colours, so they must be black and white for
    // the page to keep its own; hence also the reset after the tinted erase.
    ForeColor(blackColor);
    BackColor(whiteColor);
    int16_t mode = srcCopy;
    if (tint) {
      RGBBackColor(tint);
      EraseRect(destRect);
      BackColor(whiteColor);
      mode = blend;
    }
    Rect source = cached->portBits.bounds;
    CopyBits(&cached->portBits, &destination->portBits, &source, destRect, mode);
    SetPort(previous);
  }
  return cached;
}

// Leaves the decoded cache alone. Clearing the pointers makes a second call harmless and lets
// later code see that the page has no bitmap.
void FreePageBitmaps(PDFDocument* document) {
  long count = CountHandleRecords(document->pages, sizeof(RecPage));
  for (long i = 0; i < count; ++i) {
    RecPage* page = PageAt(document->pages, i);
    if (page->bitmap) DisposeHandle(page->bitmap);
    page->bitmap = nullptr;
    if (page->thumbnail) DisposeGWorld(page->thumbnail);
    page->thumbnail = nullptr;
  }
}

void FreePageBitmapCache(PDFDocument* document) {
  for (PageBitmapCacheSlot& slot : document->pageBitmapCache) {
    if (slot.pixelMap) DisposeGWorld(slot.pixelMap);
    slot.pixelMap = nullptr;
    slot.pageIndex = 0;
  }
}

// CopyBits does the conversion from the map's depth to 8 bits, and the temporary copy is released
// whether or not the file could be written.
bool SaveGWorldCopyAsBMP(const char* fileName, GWorldPtr pixelMap) {
  GrafPtr previous = GetPort();
  Rect bounds = pixelMap->portBits.bounds;
  GWorldPtr copy = NewCoverageWorld(bounds.right - bounds.left, bounds.bottom - bounds.top);
  if (copy == nullptr) {
    SetPort(previous);
    return false;
  }
  SetPort(copy);
  ForeColor(blackColor);
  BackColor(whiteColor);
  CopyBits(&pixelMap->portBits, &copy->portBits, &bounds, &copy->portBits.bounds, srcCopy);
  bool saved = SaveGWorldAsBMP(fileName, copy);
  SetPort(previous);
  DisposeGWorld(copy);
  SetPort(previous);
  return saved;
}

// ---- Smoothed one-bit bitmaps ----

void Smooth5x5(uint8_t* grey, int32_t width, int32_t height, int32_t centreWeight) {
  if (width <= 0 || height <= 0) return;
  // Of the 25 cells the 4 corners are left out, and the 20 neighbours weigh 10 each, which gives
  // the 200. With centre weight 150, a lone black pixel on white becomes 200 * 255 / 350 = 145.
  const int32_t divisor = centreWeight + 200;
  if (divisor <= 0) return;
  // Averages read from this copy, because grey is overwritten as the loop goes and later pixels
  // would otherwise take in smoothed neighbours.
  std::vector<uint8_t> source(grey, grey + static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      for (int32_t j = -2; j <= 2; ++j) {
        for (int32_t i = -2; i <= 2; ++i) {
          const bool corner = (i == -2 || i == 2) && (j == -2 || j == 2);
          if (corner) continue;
          const int32_t weight = (i == 0 && j == 0) ? centreWeight : 10;
          const int32_t sx = x + i, sy = y + j;
          const int32_t value = (sx < 0 || sy < 0 || sx >= width || sy >= height)
                                    ? 255
                                    : source[static_cast<size_t>(sy) * width + sx];
          sum += static_cast<int64_t>(weight) * value;
        }
      }
      int64_t value = sum / divisor;
      // A negative centre weight can push the result out of range: at -100 a black pixel on white
      // gives 200 * 255 / 100 = 510.
      if (value > 255) value = 255;
      if (value < 0) value = 0;
      grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
    }
  }
}

void SmoothAndBrighten(uint8_t* grey, int32_t width, int32_t height, int32_t sharpness,
                       int32_t brightness) {
  // Outside 0..100 the kernel's divisor could reach zero.
  if (sharpness < 0) sharpness = 0;
  if (sharpness > 100) sharpness = 100;
  if (brightness < 0) brightness = 0;
  if (brightness > 100) brightness = 100;
  // Runs from 300 at sharpness 0 to 0 at 100, where a pixel's own value no longer counts in its
  // average.
  const int32_t centre = (100 - sharpness) * 3;
  Smooth5x5(grey, width, height, centre);
  Smooth5x5(grey, width, height, centre);
  // The grey that black is lifted to, while white stays 255. Brightness 100 gives level 0 and
  // changes nothing, 80 turns black into 51, and 0 makes everything white.
  const int32_t level = (100 - brightness) * 255 / 100;
  for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
    grey[i] = static_cast<uint8_t>(level + (255 - level) * grey[i] / 255);
  }
}

// Expands the bits into a white grey buffer with a margin, smooths it there and copies the whole
// rectangle, margin included, over what the port held.
void DrawSmoothedBitmap(const BitMap* bitmap, int16_t x, int16_t y, int32_t sharpness,
                        int32_t brightness, int16_t dx, int16_t dy) {
  const int32_t width = bitmap->bounds.right - bitmap->bounds.left;
  const int32_t height = bitmap->bounds.bottom - bitmap->bounds.top;
  // The top two bits of rowBytes are flags in QuickDraw, not part of the row length.
  const int32_t rowBytes = bitmap->rowBytes & 0x3FFF;
  if (width <= 0 || height <= 0 || bitmap->baseAddr <= 256 || rowBytes * 8 < width) return;
  // Each of the two smoothing passes spreads ink by 2 pixels, so a margin of 4 on every side holds
  // all of it.
  const int32_t outWidth = width + 2 * kSmoothMargin;
  const int32_t outHeight = height + 2 * kSmoothMargin;
  if (outWidth > 32767 || outHeight > 32767) return;
  std::vector<uint8_t> grey(static_cast<size_t>(outWidth) * outHeight, 255);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(bitmap->baseAddr);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* source = bits + static_cast<int64_t>(row) * rowBytes;
    uint8_t* out =
        grey.data() + static_cast<size_t>(row + kSmoothMargin) * outWidth + kSmoothMargin;
    for (int32_t column = 0; column < width; ++column) {
      // The leftmost pixel is the highest bit of its byte: column 10 is bit 5 of byte 1.
      if ((source[column >> 3] >> (7 - (column & 7))) & 1) out[column] = 0;
    }
  }
  SmoothAndBrighten(grey.data(), outWidth, outHeight, sharpness, brightness);

  GrafPtr port = GetPort();
  if (port == nullptr) return;
  GWorldPtr world =
      NewGWorldAtScaleOne(static_cast<int16_t>(outWidth), static_cast<int16_t>(outHeight), 24);
  SetPort(port);
  if (world == nullptr) return;
  PixelBuffer buffer = BufferOf(world);
  for (int32_t row = 0; buffer.pixels && row < outHeight; ++row) {
    uint8_t* out = buffer.pixels + static_cast<int64_t>(row) * buffer.rowBytes;
    for (int32_t column = 0; column < outWidth; ++column) {
      const uint8_t value = grey[static_cast<size_t>(row) * outWidth + column];
      out[column * 3] = out[column * 3 + 1] = out[column * 3 + 2] = value;
    }
  }
  Rect source{0, 0, static_cast<int16_t>(outHeight), static_cast<int16_t>(outWidth)};
  Rect target = source;
  // Moving back by the margin keeps the bitmap itself in place: with x = 100 and dx = 0 the copy
  // starts at 96 and the bitmap's first column lands on 100.
  OffsetRect(&target, static_cast<int16_t>(x + dx - kSmoothMargin),
             static_cast<int16_t>(y + dy - kSmoothMargin));
  CopyBits(&world->portBits, &port->portBits, &source, &target, srcCopy);
  DisposeGWorld(world);
  SetPort(port);
}
