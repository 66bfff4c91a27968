// Combining a source area with a destination area by transfer mode, an
// optional grey mask, inside the runs of the clip region.
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/graphics/pixels/pixel_areas.h"

namespace {

struct PortColours {
  uint8_t fore[3], back[3], op[3];  // blue, green, red
};

PortColours CurrentColours() {
  PortColours c{{0, 0, 0}, {255, 255, 255}, {0, 0, 0}};
  if (GrafPtr port = GetPort()) {
    auto set = [](uint8_t* to, const RGBColor& rgb) {
      to[0] = uint8_t(rgb.blue >> 8);
      to[1] = uint8_t(rgb.green >> 8);
      to[2] = uint8_t(rgb.red >> 8);
    };
    set(c.fore, port->rgbFgColor);
    set(c.back, port->rgbBkColor);
    set(c.op, port->rgbOpColor);
  }
  return c;
}

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool IsBlack(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

}  // namespace

void TransferSpan(const uint8_t* src, int32_t srcRowBytes, const uint8_t* mask,
                  int32_t maskRowBytes, uint8_t* dst, int32_t dstRowBytes, int32_t columns,
                  int32_t rows, int16_t mode) {
  if (columns <= 0 || rows <= 0) return;
  PortColours colours = CurrentColours();
  bool plain = (mode & 0x27) == 0 && IsBlack(colours.fore) && IsWhite(colours.back);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + intptr_t(y) * srcRowBytes;
    const uint8_t* m = mask ? mask + intptr_t(y) * maskRowBytes : nullptr;
    uint8_t* d = dst + intptr_t(y) * dstRowBytes;
    if (plain && !m) {
      std::memmove(d, s, size_t(columns) * 3);
      continue;
    }
    for (int32_t x = 0; x < columns; ++x, s += 3, d += 3) {
      const uint8_t* mp = m ? m + 3 * x : nullptr;
      if (plain) {
        for (int k = 0; k < 3; ++k) {
          int32_t mk = mp[k];
          if (mk == 255) continue;
          d[k] = mk == 0 ? s[k] : uint8_t((s[k] * (255 - mk) + d[k] * mk) / 255);
        }
        continue;
      }
      uint8_t r[3];
      if (mode == blend) {
        for (int k = 0; k < 3; ++k)
          r[k] = uint8_t((d[k] * (255 - colours.op[k]) + s[k] * colours.op[k]) / 255);
      } else if (mode == transparent) {
        std::memcpy(r, std::memcmp(s, colours.back, 3) == 0 ? d : s, 3);
      } else if ((mode & 7) == 0) {
        std::memcpy(r, IsWhite(s) ? colours.back : (IsBlack(s) ? colours.fore : s), 3);
      } else if ((mode & 7) == 1) {
        std::memcpy(r, IsBlack(s) ? colours.fore : (IsWhite(s) ? d : s), 3);
      } else if ((mode & 7) == 2) {
        for (int k = 0; k < 3; ++k) r[k] = uint8_t(s[k] ^ uint8_t(~d[k]));
      } else {
        std::memcpy(r, s, 3);
      }
      if (!mp) {
        std::memcpy(d, r, 3);
      } else {
        for (int k = 0; k < 3; ++k) d[k] = uint8_t((d[k] * mp[k] + r[k] * (255 - mp[k])) / 255);
      }
    }
  }
}

namespace pixels {

namespace {

struct Run {
  int32_t left, right;
};

// Intervals of the region, band by band: calls visit(top, bottom, runs).
template <typename Visit>
void WalkRegion(RgnHandle rgn, Visit visit) {
  Rect box = GetRgnBBox(rgn);
  const int16_t* words = GetRgnScanData(rgn);
  if (!words) {
    if (box.left < box.right && box.top < box.bottom)
      visit(box.top, box.bottom, std::vector<Run>{{box.left, box.right}});
    return;
  }
  int32_t size = GetRgnSize(rgn);
  size_t count = size > kRectRgnSize ? size_t(size - kRectRgnSize) / 2 : 0;
  std::vector<int16_t> state;
  size_t i = 0;
  while (i < count && words[i] != kRgnEnd) {
    int32_t row = words[i++];
    std::vector<int16_t> points;
    while (i < count && words[i] != kRgnEnd) points.push_back(words[i++]);
    ++i;  // the line's end mark
    // Toggle the inversion points into the state.
    std::vector<int16_t> merged;
    std::sort(points.begin(), points.end());
    std::set_symmetric_difference(state.begin(), state.end(), points.begin(), points.end(),
                                  std::back_inserter(merged));
    state.swap(merged);
    int32_t next = (i < count && words[i] != kRgnEnd) ? words[i] : row;
    if (next <= row || state.size() < 2) continue;
    std::vector<Run> runs;
    for (size_t k = 0; k + 1 < state.size(); k += 2) runs.push_back(Run{state[k], state[k + 1]});
    visit(row, next, runs);
  }
}

}  // namespace

void TransferArea(const Area& src, const Area* mask, Area& dst, RgnHandle clip, int32_t dh,
                  int32_t dv, int16_t mode) {
  int32_t s = dst.scale > 0 ? dst.scale : 1;
  auto block = [&](int32_t top, int32_t bottom, const std::vector<Run>& runs) {
    // Region units to device pixels of the area, inside every area's valid part.
    int64_t y0 = std::max<int64_t>((int64_t(top) + dv) * s, dst.validTop);
    int64_t y1 = std::min<int64_t>((int64_t(bottom) + dv) * s, dst.validBottom);
    y0 = std::max<int64_t>(y0, src.validTop);
    y1 = std::min<int64_t>(y1, std::min(src.validBottom, src.height));
    if (mask) {
      y0 = std::max<int64_t>(y0, mask->validTop);
      y1 = std::min<int64_t>(y1, std::min(mask->validBottom, mask->height));
    }
    if (y0 >= y1) return;
    for (const Run& run : runs) {
      int64_t x0 = std::max<int64_t>((int64_t(run.left) + dh) * s, dst.validLeft);
      int64_t x1 = std::min<int64_t>((int64_t(run.right) + dh) * s, dst.validRight);
      x0 = std::max<int64_t>(x0, src.validLeft);
      x1 = std::min<int64_t>(x1, std::min(src.validRight, src.width));
      if (mask) {
        x0 = std::max<int64_t>(x0, mask->validLeft);
        x1 = std::min<int64_t>(x1, std::min(mask->validRight, mask->width));
      }
      if (x0 >= x1) continue;
      int32_t cx = int32_t(x0), cy = int32_t(y0);
      TransferSpan(AreaPixel(src, cx, cy), src.rowBytes, mask ? AreaPixel(*mask, cx, cy) : nullptr,
                   mask ? mask->rowBytes : 0, AreaPixel(dst, cx, cy), dst.rowBytes,
                   int32_t(x1 - x0), int32_t(y1 - y0), mode);
    }
  };
  if (!clip) {
    block(0, dst.unitsHigh, std::vector<Run>{{0, dst.unitsWide}});
    return;
  }
  WalkRegion(clip, [&](int32_t top, int32_t bottom, const std::vector<Run>& runs) {
    block(top, bottom, runs);
  });
}

}  // namespace pixels

void TransferClippedArea(const PixelArea* src, const PixelArea* mask, PixelArea* dst,
                         int16_t mode) {
  if (!src || !dst) return;
  pixels::Area s = pixels::FromPixelArea(*src), d = pixels::FromPixelArea(*dst);
  pixels::Area m{};
  if (mask) m = pixels::FromPixelArea(*mask);
  GrafPtr port = GetPort();
  RgnHandle clip = nullptr;
  if (port) {
    ValidateCombinedClip(port);
    clip = GetCombinedClip();
  }
  pixels::TransferArea(s, mask ? &m : nullptr, d, clip, 0, 0, mode);
}
