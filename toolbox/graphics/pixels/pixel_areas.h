// Bitmaps and 24-bit areas as the copying code sees them. Private to the
// pixel code.
#pragma once

#include <cstdint>
#include <climits>

#include "toolbox/graphics/copybits.h"

namespace pixels {

// A source or destination record resolved to its pixels.
struct Bits {
  GrafPtr port;        // the port whose portBits this is, or null
  uint8_t* pixels;     // device pixel (0,0); null when there are none
  int32_t rowBytes;
  int16_t depth;
  CTabHandle table;
  int32_t scale;       // device pixels per unit
  Rect bounds;         // units
  int32_t deviceWidth, deviceHeight;
  uint8_t* alpha;      // the port's alpha buffer, or null
};
bool Describe(const BitMap* record, Bits* bits);

// A 24-bit area of width x height device pixels. Pixel (x, y) lies at
// memory + (originY + y) x rowBytes + (originX + x) x 3; only the valid
// part [valid*) may be touched (an area read in place can reach past
// its bitmap).
struct Area {
  uint8_t* memory;
  int32_t rowBytes;
  int64_t originX, originY;
  int32_t width, height;  // device pixels
  int32_t unitsWide, unitsHigh;
  int32_t scale;
  int32_t validLeft, validTop, validRight, validBottom;
  bool owned;
};
inline uint8_t* AreaPixel(const Area& a, int32_t x, int32_t y) {
  return a.memory + (a.originY + y) * a.rowBytes + (a.originX + x) * 3;
}
void ReleaseArea(Area* a);

// The part of an area (device pixels, end exclusive) that will be used:
// buffers hold and fill only this part.
struct Window {
  int32_t left, top, right, bottom;
};
constexpr Window kWholeArea{0, 0, INT32_MAX, INT32_MAX};

bool LoadArea(const Bits& bits, const Rect& r, int32_t unitsWide, int32_t unitsHigh,
              int32_t scale, bool clip, Area* area, Window window = kWholeArea);
bool LoadAreaWithMask(const Bits& src, const Bits& mask, const Rect& r, int32_t unitsWide,
                      int32_t unitsHigh, int32_t scale, Area* srcArea, Area* maskArea,
                      Window window = kWholeArea);
// Transfers inside the runs of a region given in area units (null: the
// whole area).
void TransferArea(const Area& src, const Area* mask, Area& dst, RgnHandle clip, int32_t dh,
                  int32_t dv, int16_t mode);

Area FromPixelArea(const PixelArea& p);

}  // namespace pixels

// CopyBits into an open picture (the picture recorder's part).
void RecordCopyBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, int16_t mode);
