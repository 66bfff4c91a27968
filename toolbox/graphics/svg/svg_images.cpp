// Images embedded in SVG documents as Base64 data, and pixel maps of
// pictures turned into embedded PNG images.
#include <cstring>

#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"


static constexpr char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 in lines of 76 characters, each ended with CR LF; the padding
// follows the last full line; a CR LF ends the whole.
static void AppendBase64(const uint8_t* data, int32_t length) {
  char line[80];
  int32_t used = 0;
  auto put = [&](char c) {
    line[used++] = c;
    if (used == 76) {
      line[used++] = '\r';
      line[used++] = '\n';
      SVGBufferAppend(line, &gSVGState.output, used);
      used = 0;
    }
  };
  int32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    put(kBase64[(v >> 18) & 63]);
    put(kBase64[(v >> 12) & 63]);
    put(kBase64[(v >> 6) & 63]);
    put(kBase64[v & 63]);
  }
  int32_t rest = length - i;
  int32_t padding = 0;
  if (rest > 0) {
    uint32_t v = uint32_t(data[i]) << 16;
    if (rest == 2) v |= uint32_t(data[i + 1]) << 8;
    put(kBase64[(v >> 18) & 63]);
    put(kBase64[(v >> 12) & 63]);
    if (rest == 2) put(kBase64[(v >> 6) & 63]);
    padding = 3 - rest;
  }
  SVGBufferAppend(line, &gSVGState.output, used);
  SVGBufferAppend("==", &gSVGState.output, padding);
  SVGAppend("\r\n");
}

void SVGImage(const char* type, const RectF* r, Handle image) {
  const SVGDrawState& s = gSVGState;
  SVGPrintf("<image x='%.3f' y='%.3f' width='%.3f' height='%.3f' opacity='%.3f' "
            "xlink:href='data:image/%s;base64,",
            double(r->left), double(r->top), double(r->right - r->left),
            double(r->bottom - r->top), double(s.opacity), type);
  SVGAppend(SVGLineBuffer);
  SVGAppend("\r\n");
  int32_t length = 0;
  if (image != nullptr) {
    length = GetHandleSize(image);
    if (MemError() != noErr || *image == nullptr) length = 0;
  }
  AppendBase64(length > 0 ? reinterpret_cast<const uint8_t*>(*image) : nullptr, length);
  SVGAppend("'/>\r\n");
}

void PixMapToSVGImage(const PixMap* pixMap, const uint8_t* data, int32_t dataLength,
                      const RectF* r) {
  if (pixMap == nullptr || data == nullptr) return;
  int32_t width = int32_t(pixMap->bounds.right) - pixMap->bounds.left;
  int32_t height = int32_t(pixMap->bounds.bottom) - pixMap->bounds.top;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return;
  int16_t depth = pixMap->pixelSize;
  GrafPtr previous = GetPort();
  GWorldPtr world = NewGWorld(int16_t(width), int16_t(height), 24);
  if (world == nullptr) return;
  NewGWorldAlphaBuffer(world);
  if (depth < 24) {
    // Indexed pixels go through the pixel copier with the map's own table.
    int64_t needed = int64_t(pixMap->rowBytes & 0x3FFF) * height;
    if (needed <= dataLength) {
      SetPort(world);
      SetGWorldAlpha(world, 100);
      PixMap source = *pixMap;
      source.baseAddr = reinterpret_cast<uintptr_t>(data);
      Rect bounds = pixMap->bounds;
      Rect target{0, 0, int16_t(height), int16_t(width)};
      CopyBits(reinterpret_cast<const BitMap*>(&source), &world->portBits, &bounds, &target, 0);
      SetPort(previous);
    } else {
      DisposeGWorld(world);
      return;
    }
  } else {
    int32_t planes = pixMap->cmpCount >= 4 ? 4 : 3;
    int64_t needed = int64_t(width) * planes * height;
    if (needed > dataLength) {
      DisposeGWorld(world);
      return;
    }
    uint8_t* alpha = nullptr;
    GetGWorldBuffers(world, nullptr, nullptr, nullptr, nullptr, &alpha, nullptr, nullptr);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = data + int64_t(y) * width * planes;
      for (int32_t x = 0; x < width; ++x) {
        uint8_t a = 255, red, green, blue;
        if (planes == 4) {
          a = row[x];
          red = row[width + x];
          green = row[2 * width + x];
          blue = row[3 * width + x];
        } else {
          red = row[x];
          green = row[width + x];
          blue = row[2 * width + x];
        }
        SetGWorldPixelRGB(world, int16_t(x), int16_t(y), red, green, blue);
        if (alpha != nullptr) alpha[int64_t(y) * width + x] = a;
      }
    }
  }
  Handle png = EncodePNGHandle(world, true, false, nullptr, nullptr, nullptr, nullptr);
  if (png != nullptr) {
    SVGImage("png", r, png);
    DisposeHandleGuarded(png);
  }
  DisposeGWorld(world);
}
