// Pictures to SVG: the operands that carry their own size (clip regions,
// regions, polygons) and the bit and pixel images, unpacked and embedded
// as PNG.
#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/core/text_md5.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg/svg_picture_walk.h"

namespace svgpict {
namespace {

constexpr int64_t kMaxImageBytes = int64_t(1) << 28;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// The region or polygon at the reader, in machine order in its own handle;
// null when it does not fit in the picture.
Handle ReadShapeBytes(PictureConversion* c) {
  const uint8_t* start = nullptr;
  int32_t size = 0;
  if (!pictures::ShapeBytes(&c->in, &start, &size)) return nullptr;
  if (c->in.big) return CopyBigEndianShape(start, size_t(size));
  Handle h = NewHandleGuarded(size);
  if (h != nullptr) std::memcpy(*h, start, size_t(size));
  return h;
}

const int16_t* ShapeWords(Handle h) { return reinterpret_cast<const int16_t*>(*h); }

// Walking a region's scan lines again for every clip of a picture that
// changes its clip often is what the clip cache is for: equal clips get
// one definition.
void WriteRegion(PictureConversion* c, uint16_t opcode, Handle bytes) {
  int32_t size = GetHandleSize(bytes);
  const int16_t* words = ShapeWords(bytes);
  SVGRegion region{};
  region.sizeWord = uint16_t(words[0]);
  region.top = MapY(*c, words[1]);
  region.left = MapX(*c, words[2]);
  region.bottom = MapY(*c, words[3]);
  region.right = MapX(*c, words[4]);
  if (size >= 11) {
    region.scanData = words + 5;
    Md5Fold32(words + 5, uint32_t(size - 10), &region.digest);
  }
  RgnHandle rgn = RgnFromPictureBytes(reinterpret_cast<const uint8_t*>(*bytes), size_t(size));
  if (rgn == nullptr) return;  // damaged scan lines: nothing to clip or draw by
  region.rects = RegionToRects(rgn);
  DisposeRgn(rgn);
  if (region.rects != nullptr) {
    int32_t count = GetHandleSize(region.rects) / int32_t(sizeof(RectF));
    RectF* rects = reinterpret_cast<RectF*>(*region.rects);
    for (int32_t i = 0; i < count; ++i)
      rects[i] = RectF{MapY(*c, rects[i].top), MapX(*c, rects[i].left), MapY(*c, rects[i].bottom),
                       MapX(*c, rects[i].right)};
  }
  if (opcode == opClip)
    SVGClipRegion(&region, &c->page);
  else
    SVGRegionPlaceholder(&region, int16_t(opcode & 7));
  if (region.rects != nullptr) DisposeHandleGuarded(region.rects);
}

// One row of PackBits runs from `count` bytes into `row` (capacity bytes);
// items are two bytes wide for pack type 3.
void UnpackRow(const uint8_t* in, size_t count, int32_t item, uint8_t* row, size_t capacity) {
  size_t at = 0, out = 0;
  while (at < count) {
    if (count - at == 1) break;  // a lone byte left over
    int32_t flag = int8_t(in[at++]);
    if (flag < 0) {
      if (count - at < size_t(item)) break;
      for (int32_t k = 0; k < 1 - flag && out + size_t(item) <= capacity; ++k) {
        std::memcpy(row + out, in + at, size_t(item));
        out += size_t(item);
      }
      at += size_t(item);
    } else {
      size_t n = std::min(size_t(flag + 1) * size_t(item), count - at);
      std::memcpy(row + out, in + at, std::min(n, capacity - out));
      out += std::min(n, capacity - out);
      at += n;
    }
  }
}

// The rows of an image whose header was read, unpacked. Pixel maps of 24
// and 32 bits come out as planes, width bytes each, as the image writer
// takes them; other depths keep their row bytes.
bool UnpackRows(PictureConversion* c, const PixMap& pixMap, std::vector<uint8_t>* pixels) {
  pictures::PictureReader& in = c->in;
  int32_t rowBytes = pixMap.rowBytes & 0x3FFF;
  int32_t width = int32_t(pixMap.bounds.right) - pixMap.bounds.left;
  int32_t height = int32_t(pixMap.bounds.bottom) - pixMap.bounds.top;
  if (rowBytes <= 0 || width <= 0 || height <= 0) return false;
  bool planes = pixMap.pixelSize >= 24;
  int32_t outRow = planes ? width * (pixMap.cmpCount >= 4 ? 4 : 3) : rowBytes;
  int32_t capacity = std::max(rowBytes, outRow);
  bool packed = rowBytes >= 8;
  // Sizes come from the file: every row takes at least one byte of it, and
  // the image made of them stays within a bound.
  int64_t total = int64_t(outRow) * height;
  int64_t stored = packed ? height : int64_t(rowBytes) * height;
  if (stored > int64_t(in.Left()) || total > kMaxImageBytes || int64_t(width) * height > kMaxImagePixels) {
    in.Fail();
    return false;
  }
  pixels->assign(size_t(total), 0);
  std::vector<uint8_t> row(static_cast<size_t>(capacity));
  int32_t item = pixMap.packType == 3 ? 2 : 1;
  for (int32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    size_t count = size_t(rowBytes);
    if (packed) {
      count = in.Byte();
      if (rowBytes > 250) count = (count << 8) | in.Byte();
    }
    if (!in.ok || !in.Has(count)) return in.Fail();
    if (packed)
      UnpackRow(in.Here(), count, item, row.data(), row.size());
    else
      std::memcpy(row.data(), in.Here(), count);
    in.Skip(count);
    std::memcpy(pixels->data() + int64_t(y) * outRow, row.data(), size_t(outRow));
  }
  return true;
}

}  // namespace

void ConvertRegionOpcode(PictureConversion* c, uint16_t opcode) {
  Handle bytes = ReadShapeBytes(c);
  if (bytes == nullptr) return;
  WriteRegion(c, opcode, bytes);
  DisposeHandleGuarded(bytes);
}

void ConvertPolygonOpcode(PictureConversion* c, uint16_t opcode) {
  Handle bytes = ReadShapeBytes(c);
  if (bytes == nullptr) return;
  int32_t size = GetHandleSize(bytes);
  const int16_t* words = ShapeWords(bytes);
  int32_t count = (size - 10) / 4;
  std::vector<SVGPoint> points(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i)
    points[size_t(i)] = SVGPoint{MapY(*c, words[5 + 2 * i]), MapX(*c, words[6 + 2 * i])};
  SVGPoly poly{};
  poly.joinStyle = 0;
  poly.fillRule = 0;
  poly.miterLimit = 0;
  poly.top = MapY(*c, words[1]);
  poly.left = MapX(*c, words[2]);
  poly.bottom = MapY(*c, words[3]);
  poly.right = MapX(*c, words[4]);
  poly.pointCount = int16_t(count);
  poly.points = points.data();
  switch (opcode & 7) {
    case kSVGFrame: SVGPolygon(&poly, kSVGFrame); break;
    case kSVGPaint: SVGPolygon(&poly, kSVGPaint); break;
    case kSVGErase:
    case kSVGInvert: SVGErasePolygon(&poly); break;
    default: SVGPolygon(&poly, kSVGFill); break;
  }
  DisposeHandleGuarded(bytes);
}

void ConvertPixelImage(PictureConversion* c, bool direct) {
  PixMap pixMap{};
  Handle table = nullptr;
  bool read = pictures::ReadImageHeader(&c->in, direct, &pixMap, &table);
  c->in.Skip(8);  // the source rectangle
  RectF destination = ReadMappedRect(c);
  c->in.Skip(2);  // the transfer mode
  std::vector<uint8_t> pixels;
  if (read && c->in.ok && UnpackRows(c, pixMap, &pixels))
    PixMapToSVGImage(&pixMap, pixels.data(), int32_t(pixels.size()), &destination);
  if (table != nullptr) DisposeHandle(table);
}

}  // namespace svgpict
