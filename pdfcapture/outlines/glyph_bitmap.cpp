// The glyph bitmap that the trained filters classify: the outline drawn
// black on white at two pixels per outline unit with a 20-pixel border,
// shrunk when the bitmap would be larger than 400 pixels.
#include <algorithm>
#include <cstdint>

#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "toolbox/graphics/images.h"

namespace {

constexpr float kGlyphDivisor = 0.5f;  // two pixels per outline unit
constexpr double kBorder = 20;
constexpr double kBitmapGrowth = 2 * kBorder;
constexpr double kLargestSide = 400;
constexpr double kShrinkFactor = 0.0025;  // 1 / kLargestSide

// A side in whole pixels. The sides come from quotients that land on whole
// numbers (a shrunk side is 400 or a share of it), which must not be lost
// to the last bit of a division.
int32_t WholePixels(double side) { return int32_t(side + 1e-6); }

}  // namespace

GWorldPtr MakeGlyphBitmap(const GlyphMatrix* textState, Handle outline, FILE* dump) {
  if (outline == nullptr || *outline == nullptr) return nullptr;
  const uint8_t* stream = reinterpret_cast<const uint8_t*>(*outline);
  const size_t size = static_cast<size_t>(GetHandleSize(outline));
  float divisor = kGlyphDivisor;
  FloatRect box;
  if (!GetGlyphOutlineBox(stream, size, textState, divisor, 0, 0, &box)) return nullptr;

  double width = double(box.right) - box.left + kBitmapGrowth;
  double height = double(box.bottom) - box.top + kBitmapGrowth;
  double margin = kBorder;
  const double larger = std::max(width, height);
  if (larger > kLargestSide) {
    const double k = larger * kShrinkFactor;
    divisor = float(kGlyphDivisor * k);
    if (width >= height) {
      width = kLargestSide;
      height /= k;
    } else {
      height = kLargestSide;
      width /= k;
    }
    margin = kBorder / k;
    if (!GetGlyphOutlineBox(stream, size, textState, divisor, 0, 0, &box)) return nullptr;
  }
  const int32_t w = WholePixels(width), h = WholePixels(height);
  if (w <= 0 || h <= 0 || w > INT16_MAX || h > INT16_MAX) return nullptr;

  GrafPtr saved = GetPort();
  const int16_t savedScale = PixelScale;
  PixelScale = 1;
  GWorldPtr bitmap = NewBitMapGWorld(int16_t(w), int16_t(h));
  PixelScale = savedScale;
  if (bitmap == nullptr) {
    SetPort(saved);
    return nullptr;
  }
  SetPort(bitmap);
  BackColor(whiteColor);
  ForeColor(blackColor);
  EraseRect(&bitmap->portRect);
  InterpretGlyphOutline(stream, size, textState, divisor, float(margin - box.left), float(margin - box.top),
                        true, nullptr, nullptr, dump, nullptr);
  SetPort(saved);
  return bitmap;
}

bool SaveGlyphBitmap(const GlyphMatrix* textState, Handle outline, const char* fileName) {
  if (fileName == nullptr) return false;
  GWorldPtr bitmap = MakeGlyphBitmap(textState, outline, nullptr);
  if (bitmap == nullptr) return false;
  // The writer goes through a temporary file and a rename, so a reader
  // never sees half an image.
  const bool saved = SaveGWorldAsBMP(fileName, bitmap);
  DisposeGWorld(bitmap);
  return saved;
}
