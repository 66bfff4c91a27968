/*
 * Puts pixel images into the SVG document as PNG. Both public functions fill a temporary 24-bit
 * offscreen and hand it to WriteWorldImage, which encodes and places it: WriteInkImageSVG from an
 * ink map that becomes the alpha channel, WriteImageObjectSVG from a stored page image through
 * CopyImagePixels. Images that carry an outline skip the pixels and are replayed as vector shapes.
 * The current port is restored after each offscreen is created.
 */
#include "recognised/svg_images.h"

#include <algorithm>
#include <cmath>

#include "pdfcapture/outlines/glyph_raster.h"
#include "recognised/svg_outlines.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/svg.h"

namespace {

// Encodes the offscreen as PNG and writes it over the rectangle.
void WriteWorldImage(GWorldPtr world, bool alpha, const FloatRect& destination) {
  Handle png = EncodePNGHandle(world, alpha, true, nullptr, nullptr, nullptr, nullptr);
  if (!png) return;
  FloatRect d = destination;
  // Puts the corners in order so that width and height are not negative; the pixels themselves are
  // not mirrored.
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  const RectF r{d.top, d.left, d.bottom, d.right};
  SVGImage("png", &r, png);
  DisposeHandleGuarded(png);
}

// The largest side that survives the cast to 16 bits for NewGWorld.
bool ValidSide(int32_t side) { return side > 0 && side <= 32767; }

// The image's pixels into the 24-bit offscreen (blue, green, red), its rows
// upside down when the image matrix turns it.
bool CopyImagePixels(const RecImage& image, GWorldPtr world, bool bottomUp) {
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  Rect bounds{};
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  if (!pixels || !image.pixels || !*image.pixels) return false;
  const int64_t size = GetHandleSize(image.pixels);
  const auto* data = reinterpret_cast<const uint8_t*>(*image.pixels);
  // Copies no more than the offscreen holds. The source row length below still comes from the
  // image's full width, or the rows would drift.
  const int32_t width = std::min<int32_t>(image.width, bounds.right - bounds.left);
  const int32_t height = std::min<int32_t>(image.height, bounds.bottom - bounds.top);
  if (image.isBlackAndWhite) {
    // One bit per pixel, each row filled up to a whole byte: a width of 10 takes 2 bytes.
    const int64_t sourceRow = (int64_t(image.width) + 7) / 8;
    // The handle must hold every row the image claims before any is read.
    if (sourceRow * image.height > size) return false;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* source = data + sourceRow * y;
      uint8_t* row = pixels + int64_t(bottomUp ? height - 1 - y : y) * rowBytes;
      for (int32_t x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        const bool bit = (source[x >> 3] >> (7 - (x & 7))) & 1;
        // A set bit is black, unless the image is inverted.
        const uint8_t value = (image.invert ? !bit : bit) ? 0 : 255;
        row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = value;
      }
    }
    return true;
  }
  const int64_t sourceRow = int64_t(image.width) * 3;
  if (sourceRow * image.height > size) return false;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = data + sourceRow * y;
    uint8_t* row = pixels + int64_t(bottomUp ? height - 1 - y : y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      // The stored order is red, green, blue; the offscreen wants blue first, so the outer two
      // change places.
      row[x * 3] = source[x * 3 + 2];
      row[x * 3 + 1] = source[x * 3 + 1];
      row[x * 3 + 2] = source[x * 3];
    }
  }
  return true;
}

}  // namespace

void WriteInkImageSVG(GWorldPtr ink, const Rect& source, const FloatRect& destination, uint32_t colour) {
  Rect inkBounds{};
  int32_t inkRowBytes = 0;
  int16_t depth = 0;
  const uint8_t* inkPixels = GetPortPixMapInfo(ink, &inkBounds, &inkRowBytes, &depth);
  const int32_t width = std::min<int32_t>(source.right - source.left, inkBounds.right - inkBounds.left);
  const int32_t height = std::min<int32_t>(source.bottom - source.top, inkBounds.bottom - inkBounds.top);
  // The ink is read as one byte per pixel, so no other depth is accepted.
  if (!inkPixels || depth != 8 || width <= 0 || height <= 0) return;
  GrafPtr previous = GetPort();
  GWorldPtr world = NewGWorld(int16_t(width), int16_t(height), 24);
  SetPort(previous);
  if (!world) return;
  NewGWorldAlphaBuffer(world);
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
  int32_t rowBytes = 0, alphaRowBytes = 0;
  Rect bounds{};
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, &alpha, &alphaRowBytes, nullptr);
  const int32_t rows = std::min<int32_t>(height, bounds.bottom - bounds.top);
  const int32_t columns = std::min<int32_t>(width, bounds.right - bounds.left);
  for (int32_t y = 0; pixels && alpha && y < rows; ++y) {
    // Source offsets count from the map's first row and byte, so the rectangle has to lie inside
    // the map.
    const uint8_t* inkRow = inkPixels + int64_t(y + source.top) * inkRowBytes + source.left;
    uint8_t* row = pixels + int64_t(y) * rowBytes;
    for (int32_t x = 0; x < columns; ++x) {
      // Every pixel gets the full colour, lowest byte first: 0x112233 is stored as 33, 22, 11. The
      // ink value goes to alpha alone, which keeps soft edges in the pure colour.
      row[x * 3] = uint8_t(colour);
      row[x * 3 + 1] = uint8_t(colour >> 8);
      row[x * 3 + 2] = uint8_t(colour >> 16);
      alpha[int64_t(y) * alphaRowBytes + x] = inkRow[x];
    }
  }
  if (pixels && alpha) WriteWorldImage(world, true, destination);
  DisposeGWorld(world);
}

// The result tells whether the index names an image, not whether anything was drawn: a bad size, a
// failed offscreen or unreadable pixels still return true.
bool WriteImageObjectSVG(PDFDocument* document, const PDFObject& object, float dx, float dy) {
  const PDFImageData& data = object.image;
  const long count = CountHandleRecords(document->images, sizeof(RecImage));
  if (data.imageIndex < 0 || data.imageIndex >= count) return false;
  const RecImage& image = *ImageRecordAt(document->images, data.imageIndex);
  const double* m = data.imageMatrix;
  if (image.outline && *image.outline) {
    const auto* stream = reinterpret_cast<const uint8_t*>(*image.outline);
    const size_t size = size_t(GetHandleSize(image.outline));
    if (m) {
      // The matrix already holds the position, so only the offset is added; without one, the
      // object's own x and y place the outline.
      const GlyphMatrix transform{m[0], m[1], m[2], m[3], m[4], m[5]};
      RunGlyphOutline(stream, size, &transform, 1.0f, dx, dy);
    } else {
      RunGlyphOutline(stream, size, nullptr, 1.0f, object.x + dx, object.y + dy);
    }
    return true;
  }
  if (!ValidSide(image.width) || !ValidSide(image.height)) return true;
  GrafPtr previous = GetPort();
  GWorldPtr world = NewGWorld(int16_t(image.width), int16_t(image.height), 24);
  SetPort(previous);
  if (!world) return true;
  // Rows are reversed when there is no matrix or its fourth value is positive; in a copy 100 rows
  // high, source row 0 then lands in row 99.
  const bool bottomUp = m == nullptr || m[3] > 0;
  if (CopyImagePixels(image, world, bottomUp)) {
    const FloatRect destination{data.box.left + dx, data.box.top + dy, data.box.right + dx, data.box.bottom + dy};
    WriteWorldImage(world, false, destination);
  }
  DisposeGWorld(world);
  return true;
}
