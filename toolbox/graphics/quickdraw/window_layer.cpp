// The window layer's port services as a headless build needs them: device
// contexts and bitmaps are plain memory from the platform pixel table, and
// the rectangles to flush are only collected.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/pixels_memory.h"
#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

// Gives ports their contexts and pixel memory, gathers dirty rectangles and supplies the default
// graphics services. A fresh port starts here with no bitmap and its scale parked in
// portBits.baseAddr; AttachPortDIBStandIn later reads that scale, sizes the bitmap and sets the
// pixel pointers. Existing handles are overwritten without being released, so the port must own
// none on entry. Services are reached through gGraphicsServices, whose entries can be replaced at
// run time.
void CreatePortDC(GrafPtr port) {
  if (!port) return;
  port->alphaBuffer = nullptr;
  port->screenRect = GetScreenPort()->portRect;
  port->dibWidth = 0;
  port->dibHeight = 0;
  port->dibBitmap = nullptr;
  port->dibBase = nullptr;
  port->firstPixel = nullptr;
  port->portBits.rowBytes = 0;
  // A scale outside 1 to 256 could not be told from an address.
  port->portBits.baseAddr = uintptr_t(PixelScale < 1 || PixelScale > 256 ? 1 : PixelScale);
  port->globalOrigin = Point{0, 0};
  port->dc = PlatformPixels()->CreateMemoryDC();
  port->doubleBuffer[0] = port->doubleBuffer[1] = nullptr;
  port->doubleBufferDC[0] = port->doubleBufferDC[1] = nullptr;
  std::memset(port->savedSelections, 0, sizeof port->savedSelections);
  std::memset(&port->gdiText, 0, sizeof port->gdiText);
  port->dirtyCount = 0;
}

void CreatePortMemoryDC(GrafPtr port) {
  if (!port) return;
  port->dc = PlatformPixels()->CreateMemoryDC();
  std::memset(port->savedSelections, 0, sizeof port->savedSelections);
}

void ReleasePortDC(GrafPtr port) {
  if (!port) return;
  const PlatformPixelOps* ops = PlatformPixels();
  if (port->dc) {
    // Slot 3 holds the bitmap that was selected before the port's own. Selecting it again detaches
    // dibBitmap, so that it can be deleted below. baseAddr is left alone throughout, which lets
    // the scale survive a rebuild.
    ops->SelectBitmap(port->dc, static_cast<PlatformBitmap*>(port->savedSelections[3]));
    ops->DeleteDC(port->dc);
  }
  // The bitmap goes with its context; the pixel pointers into it must not
  // outlive it.
  if (port->dibBitmap) ops->DeleteBitmap(port->dibBitmap);
  port->dc = nullptr;
  port->dibBitmap = nullptr;
  port->dibBase = nullptr;
  port->firstPixel = nullptr;
  port->dibWidth = 0;
  port->dibHeight = 0;
  port->portBits.rowBytes = 0;
  std::memset(port->savedSelections, 0, sizeof port->savedSelections);
}

void DisposePortBuffers(GrafPtr port) {
  if (!port) return;
  if (port->alphaBuffer) {
    DisposePtr(port->alphaBuffer);
    port->alphaBuffer = nullptr;
  }
  ReleasePortDC(port);
}

void CreatePortOffscreen(GrafPtr) {}

void DisposePortOffscreen(GrafPtr port) {
  if (!port) return;
  const PlatformPixelOps* ops = PlatformPixels();
  // Either slot may be empty, since CreatePortDC starts them as null; clearing them again makes a
  // second call harmless.
  for (int i = 0; i < 2; ++i) {
    if (port->doubleBufferDC[i]) ops->DeleteDC(port->doubleBufferDC[i]);
    if (port->doubleBuffer[i]) ops->DeleteBitmap(port->doubleBuffer[i]);
    port->doubleBufferDC[i] = nullptr;
    port->doubleBuffer[i] = nullptr;
  }
}

namespace {
int64_t RectArea(const Rect& r) {
  // Widened before multiplying, because two sides of 65535 give a product beyond 32 bits.
  return int64_t(r.right - r.left) * int64_t(r.bottom - r.top);
}
}  // namespace

void AddDirtyRect(GrafPtr port, const Rect* r) { gGraphicsServices.AddDirtyRect(port, r); }

void AddDirtyRectStandIn(GrafPtr port, const Rect* r) {
  if (!port || !r) return;
  if (port->dirtyCount < 5) {
    port->dirtyRects[port->dirtyCount++] = *r;
    return;
  }
  // With all five slots taken, the new rectangle is merged into the one whose area grows least, so
  // nothing dirty is lost. A 10 by 10 slot joined with an equal rectangle right beside it grows by
  // 100. The strict comparison keeps the lowest slot on a tie.
  int best = 0;
  int64_t bestGrowth = INT64_MAX;
  for (int i = 0; i < 5; ++i) {
    Rect merged;
    UnionRect(&port->dirtyRects[i], r, &merged);
    int64_t growth = RectArea(merged) - RectArea(port->dirtyRects[i]);
    if (growth < bestGrowth) {
      bestGrowth = growth;
      best = i;
    }
  }
  UnionRect(&port->dirtyRects[best], r, &port->dirtyRects[best]);
}

void AddPortDirtyRect(const Rect* r) { AddDirtyRect(gCurrentPort, r); }

// ---- Stand-ins for the offscreen, colour-table and font services ----

bool AttachPortDIBStandIn(GrafPtr port, int16_t width, int16_t height, int16_t, int16_t, bool force) {
  if (!port) return false;
  uintptr_t field = port->portBits.baseAddr;
  int32_t scale = (field >= 1 && field <= 256) ? int32_t(field) : 1;
  // Insets are ordered top, left, bottom, right and count in unscaled units. Width 100 with side
  // insets of 4 each at scale 2 makes 216 device pixels; in frame mode no insets are added.
  int32_t unitsW = int32_t(width) + (port->frameMode ? 0 : port->frameInsets[1] + port->frameInsets[3]);
  int32_t unitsH = int32_t(height) + (port->frameMode ? 0 : port->frameInsets[0] + port->frameInsets[2]);
  int32_t deviceW = unitsW * scale;
  int32_t deviceH = unitsH * scale;
  // Only the size is compared, so a new depth at the same size takes effect only with force.
  if (!force && port->dibBitmap && deviceW == port->dibWidth && deviceH == port->dibHeight) return true;
  // The old pixels go before the new size is checked. When false is returned below, the port has
  // no bitmap and its pixel pointers are null.
  DisposePortBuffers(port);
  CreatePortMemoryDC(port);
  int16_t depth = port->depth < 8 ? 8 : port->depth;
  int32_t rowBytes = PlatformBitmapRowBytes(deviceW, depth);
  // The record keeps the stride in 15 bits and the size in 16: a bitmap
  // that does not fit them is refused rather than addressed with a wrapped
  // stride.
  if (deviceW <= 0 || deviceH <= 0 || deviceW > 32767 || deviceH > 32767 || rowBytes <= 0 ||
      rowBytes > 0x7FFF)
    return false;
  PlatformBitmap* bitmap = PlatformPixels()->CreateBitmap(deviceW, deviceH, depth);
  if (!bitmap) return false;
  if (depth == 8) {
    // Palette bytes run blue, green, red, and each keeps the high byte of a 16-bit component.
    for (int i = 0; i < 256; ++i) {
      RGBColor c;
      gGraphicsServices.Index2Color(i, port->device == 255, &c);
      bitmap->palette[i][0] = uint8_t(c.blue >> 8);
      bitmap->palette[i][1] = uint8_t(c.green >> 8);
      bitmap->palette[i][2] = uint8_t(c.red >> 8);
      bitmap->palette[i][3] = 0;
    }
  }
  port->savedSelections[3] = port->dc ? PlatformPixels()->SelectBitmap(port->dc, bitmap) : nullptr;
  port->dibBitmap = bitmap;
  port->dibBase = bitmap->bits;
  port->dibWidth = int16_t(deviceW);
  port->dibHeight = int16_t(deviceH);
  port->portBits.rowBytes = uint16_t(rowBytes | 0x8000);
  // Used to step past the frame to the first content pixel. At 8 bits, scale 2, a stride of 216,
  // top inset 20 and left inset 4, the offset is 2 * (216 * 20 + 4) = 8648 bytes.
  int32_t bpp = depth >= 24 ? 3 : depth / 8;
  if (port->frameMode)
    port->firstPixel = port->dibBase;
  else
    port->firstPixel = port->dibBase + intptr_t(scale) * (intptr_t(rowBytes) * port->frameInsets[0] +
                                                         intptr_t(bpp) * port->frameInsets[1]);
  return true;
}

namespace {

// Standard palette rule: 6 levels per component, red major; entry 1 black,
// then ramps, entry 255 white.
void StandardPaletteEntry(int32_t index, RGBColor* rgb) {
  // Levels run from full down to zero, so index 35 splits into 0, 5, 5 and gives pure red.
  static const uint16_t kLevels[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
  static const uint16_t kRamp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                     0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
  // Entry 1 is black instead of its place in the cube, and indexes outside 0 to 255 also give
  // black.
  if (index <= 0 || index >= 256 || index == 1) {
    *rgb = index == 0 ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
    return;
  }
  if (index <= 214) {
    *rgb = {kLevels[index / 36], kLevels[(index / 6) % 6], kLevels[index % 6]};
  } else if (index <= 244) {
    // Three ramps of ten follow, red, green, then blue: index 230 is the sixth green, 0x7777.
    uint16_t v = kRamp[(index - 215) % 10];
    int which = (index - 215) / 10;
    *rgb = {which == 0 ? v : uint16_t(0), which == 1 ? v : uint16_t(0), which == 2 ? v : uint16_t(0)};
  } else if (index <= 254) {
    uint16_t v = kRamp[index - 245];
    *rgb = {v, v, v};
  } else {
    *rgb = {0xFFFF, 0xFFFF, 0xFFFF};
  }
}

void NoPicOpcode(uint16_t, const void*, int32_t) {}

void NoCopyBits(const BitMap*, const BitMap*, const Rect*, const Rect*, int16_t, RgnHandle) {}

// Finds the entry nearest to the inverted colour by summed component differences, filling the
// table on the first call. Red at 35 gives cyan at 180. Ties go to the lowest index, so applying
// it twice need not return the start: 255 gives 1, and 1 gives 0.
uint8_t ComplementIndexStandIn(uint8_t index) {
  static uint8_t table[256];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < 256; ++i) {
      RGBColor c;
      StandardPaletteEntry(i, &c);
      int32_t best = 0, bestDistance = INT32_MAX;
      for (int j = 0; j < 256; ++j) {
        RGBColor d;
        StandardPaletteEntry(j, &d);
        int32_t distance = std::abs(int32_t(0xFFFF - c.red) - d.red) +
                           std::abs(int32_t(0xFFFF - c.green) - d.green) +
                           std::abs(int32_t(0xFFFF - c.blue) - d.blue);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = j;
        }
      }
      table[i] = uint8_t(best);
    }
    ready = true;
  }
  return table[index];
}

int16_t NoTextWidth(const void*, int16_t, int16_t) { return 0; }
void NoDrawTextRun(const void*, int16_t) {}
bool NoFontName(int16_t, char*) { return false; }
int16_t NoFontEntry(int16_t) { return -1; }

}  // namespace

void Index2ColorStandIn(int32_t index, bool grey, RGBColor* rgb) {
  if (grey) {
    // Grey runs from white at 0 to black at 255. Multiplying by 0x101 repeats the byte, so index 1
    // becomes 0xFEFE.
    uint16_t v = uint16_t((255 - (index & 0xFF)) * 0x101);
    *rgb = {v, v, v};
    return;
  }
  StandardPaletteEntry(index, rgb);
}

bool ClassicColorEntryStandIn(int32_t color, bool grey, int32_t* index, RGBColor* rgb) {
  struct Entry {
    int32_t color;
    RGBColor rgb;
    int32_t colourIndex;
    int32_t greyIndex;
  };
  // The colour indexes agree with StandardPaletteEntry and must change along with it. In grey,
  // black maps to 255 and the rest to 0, while rgb keeps its full colour. For an unlisted colour,
  // both outputs stay untouched.
  static const Entry kEntries[] = {
      {whiteColor, {0xFFFF, 0xFFFF, 0xFFFF}, 0, 0},
      {blackColor, {0, 0, 0}, 1, 255},
      {yellowColor, {0xFFFF, 0xFFFF, 0}, 5, 0},
      {magentaColor, {0xFFFF, 0, 0xFFFF}, 30, 0},
      {redColor, {0xFFFF, 0, 0}, 35, 0},
      {cyanColor, {0, 0xFFFF, 0xFFFF}, 180, 0},
      {greenColor, {0, 0xFFFF, 0}, 185, 0},
      {blueColor, {0, 0, 0xFFFF}, 210, 0},
  };
  for (const Entry& e : kEntries) {
    if (e.color != color) continue;
    *rgb = e.rgb;
    *index = grey ? e.greyIndex : e.colourIndex;
    return true;
  }
  return false;
}

// Entries are matched to members by position. Record and AddDirtyRect call through the table
// without a null check, so a service that does nothing still needs a function.
GraphicsServices gGraphicsServices = {
    NoPicOpcode,       AttachPortDIBStandIn, NoCopyBits,  ClassicColorEntryStandIn,
    Index2ColorStandIn, ComplementIndexStandIn, NoTextWidth, NoDrawTextRun,
    NoFontName,        NoFontEntry,          AddDirtyRectStandIn,
};
