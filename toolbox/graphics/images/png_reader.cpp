// The layer's own PNG reader: 8-bit grey, RGB, indexed, grey with alpha
// and RGBA images (and 4-bit grey and indexed ones), not interlaced, into a
// 24-bit offscreen with an alpha buffer. Every length read from the file is
// checked against what remains before it is used.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "toolbox/graphics/images.h"
#include "toolbox/graphics/images/png_format.h"
#include "toolbox/graphics/offscreen.h"

using namespace png;

uint32_t PNGCrc32(const void* bytes, int32_t length) {
  static const struct Table {
    uint32_t entries[256];
    Table() {
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        entries[n] = c;
      }
    }
  } table;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t crc = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) crc = table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

namespace {

// A bounded reader over the bytes of a handle: a read that would pass the
// end fails without moving.
struct HandleCursor {
  const uint8_t* data;
  int64_t size;
  int64_t position;
};

HandleCursor CursorOver(Handle h) {
  EnterMemoryLock();
  Size n = h ? GetHandleSize(h) : 0;
  LeaveMemoryLock();
  return HandleCursor{n > 0 ? reinterpret_cast<const uint8_t*>(*h) : nullptr, n, 0};
}

const uint8_t* ReadHandleBytes(HandleCursor* c, int64_t count) {
  if (count < 0 || count > c->size - c->position) return nullptr;
  const uint8_t* p = c->data + c->position;
  c->position += count;
  return p;
}

bool ReadHandleU32BE(HandleCursor* c, uint32_t* value) {
  const uint8_t* p = ReadHandleBytes(c, 4);
  if (p) *value = ReadU32(p);
  return p != nullptr;
}

bool HasSignature(HandleCursor* c) {
  const uint8_t* p = ReadHandleBytes(c, 8);
  return p && std::memcmp(p, kSignature, 8) == 0;
}

struct PNGImage {
  int32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colorType = 0;
  std::vector<uint8_t> palette;  // red, green, blue triples
  bool hasPalette = false;
  std::vector<uint8_t> imageData;  // the IDAT chunks, still compressed
};

// Sample depths and colour types the reader can decode.
bool SupportedFormat(uint8_t bitDepth, uint8_t colorType) {
  if (bitDepth == 8) return BytesPerPixel(colorType) != 0;
  if (bitDepth == 4 || bitDepth == 1) return colorType == kGrey || colorType == kIndexed;
  return false;
}

bool ParsePNG(Handle h, PNGImage* image) {
  HandleCursor c = CursorOver(h);
  if (!HasSignature(&c)) return false;
  bool sawHeader = false, sawEnd = false;
  while (c.position < c.size && !sawEnd) {
    uint32_t length, type;
    if (!ReadHandleU32BE(&c, &length) || !ReadHandleU32BE(&c, &type)) return false;
    // The type and data are covered by the CRC that follows them.
    const uint8_t* typeBytes = c.data + c.position - 4;
    const uint8_t* data = ReadHandleBytes(&c, length);
    uint32_t stored;
    if (!data || !ReadHandleU32BE(&c, &stored)) return false;
    if (PNGCrc32(typeBytes, int32_t(length) + 4) != stored) return false;
    if (type == kIHDR) {
      if (length < 13 || sawHeader) return false;
      sawHeader = true;
      uint32_t width = ReadU32(data), height = ReadU32(data + 4);
      if (width == 0 || height == 0 || width > uint32_t(kMaxPNGSide) ||
          height > uint32_t(kMaxPNGSide))
        return false;
      image->width = int32_t(width);
      image->height = int32_t(height);
      image->bitDepth = data[8];
      image->colorType = data[9];
      if (!SupportedFormat(image->bitDepth, image->colorType) || data[10] != 0 || data[11] != 0 ||
          data[12] != 0)
        return false;
    } else if (type == kPLTE) {
      if (image->hasPalette) return false;
      image->hasPalette = true;
      uint32_t entries = length / 3 > 256 ? 256 : length / 3;
      image->palette.assign(data, data + entries * 3);
    } else if (type == kIDAT) {
      image->imageData.insert(image->imageData.end(), data, data + length);
    } else if (type == kIEND) {
      sawEnd = true;
    }
  }
  if (!sawHeader) return false;
  return image->colorType != kIndexed || image->hasPalette;
}

// Unfilters rows of rowBytes bytes (each after its filter byte) from data
// into out; rows the data does not hold whole stay 0. False on an unknown
// filter.
bool UnfilterPNGRows(const uint8_t* data, int64_t size, int32_t rowBytes, int32_t rows, int32_t bpp,
                     uint8_t* out) {
  const uint8_t* previous = nullptr;
  for (int32_t y = 0; y < rows; ++y) {
    int64_t start = int64_t(y) * (rowBytes + 1);
    if (start + rowBytes + 1 > size) break;
    uint8_t filter = data[start];
    const uint8_t* in = data + start + 1;
    uint8_t* row = out + int64_t(y) * rowBytes;
    for (int32_t i = 0; i < rowBytes; ++i) {
      uint8_t left = i >= bpp ? row[i - bpp] : 0;
      uint8_t up = previous ? previous[i] : 0;
      uint8_t upLeft = previous && i >= bpp ? previous[i - bpp] : 0;
      const int predictor = FilterPredictor(filter, left, up, upLeft);
      if (predictor < 0) return false;
      row[i] = uint8_t(in[i] + predictor);
    }
    previous = row;
  }
  return true;
}

// Sample x of a row of bitDepth-bit samples.
uint8_t Sample(const uint8_t* row, int32_t x, uint8_t bitDepth) {
  if (bitDepth == 8) return row[x];
  int32_t perByte = 8 / bitDepth;
  int32_t shift = 8 - bitDepth * (x % perByte + 1);
  return uint8_t((row[x / perByte] >> shift) & ((1 << bitDepth) - 1));
}

void FillGWorld(const PNGImage& image, const uint8_t* rows, int32_t rowBytes, uint8_t* pixels,
                int32_t pixelRowBytes, uint8_t* alpha) {
  const int32_t paletteEntries = int32_t(image.palette.size() / 3);
  const uint8_t greyScale = uint8_t(255 / ((1 << image.bitDepth) - 1));
  uint8_t red = 0, green = 0, blue = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = rows + int64_t(y) * rowBytes;
    uint8_t* out = pixels + int64_t(y) * pixelRowBytes;
    uint8_t* a = alpha + int64_t(y) * image.width;
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t opacity = 255;
      switch (image.colorType) {
        case kGrey:
          red = green = blue = uint8_t(Sample(in, x, image.bitDepth) * greyScale);
          break;
        case kRGB:
          red = in[x * 3], green = in[x * 3 + 1], blue = in[x * 3 + 2];
          break;
        case kIndexed: {
          // An index past the palette keeps the previous pixel's colour.
          int32_t index = Sample(in, x, image.bitDepth);
          if (index < paletteEntries) {
            red = image.palette[index * 3];
            green = image.palette[index * 3 + 1];
            blue = image.palette[index * 3 + 2];
          }
          break;
        }
        case kGreyAlpha:
          red = green = blue = in[x * 2];
          opacity = in[x * 2 + 1];
          break;
        default:
          red = in[x * 4], green = in[x * 4 + 1], blue = in[x * 4 + 2];
          opacity = in[x * 4 + 3];
          break;
      }
      out[x * 3] = blue;
      out[x * 3 + 1] = green;
      out[x * 3 + 2] = red;
      a[x] = opacity;
    }
  }
}

}  // namespace

bool IsPNGData(Handle h) {
  HandleCursor c = CursorOver(h);
  return HasSignature(&c);
}

bool GetPNGSize(Handle h, Rect* r) {
  HandleCursor c = CursorOver(h);
  if (!HasSignature(&c)) return false;
  uint32_t length, type;
  while (ReadHandleU32BE(&c, &length) && ReadHandleU32BE(&c, &type)) {
    const uint8_t* data = ReadHandleBytes(&c, length);
    if (!data || !ReadHandleBytes(&c, 4)) return false;
    if (type == kIHDR) {
      if (length < 8) return false;
      uint32_t width = ReadU32(data), height = ReadU32(data + 4);
      if (width > uint32_t(kMaxPNGSide) || height > uint32_t(kMaxPNGSide)) return false;
      *r = Rect{0, 0, int16_t(height), int16_t(width)};
      return true;
    }
  }
  return false;
}

bool GetPNGFileSize(FILE* file, Rect* r) {
  if (!file) return false;
  uint8_t head[24];
  bool ok = std::fread(head, 1, sizeof head, file) == sizeof head &&
            std::memcmp(head, kSignature, 8) == 0 && ReadU32(head + 12) == kIHDR &&
            ReadU32(head + 8) >= 8;
  std::fclose(file);
  if (!ok) return false;
  uint32_t width = ReadU32(head + 16), height = ReadU32(head + 20);
  if (width > uint32_t(kMaxPNGSide) || height > uint32_t(kMaxPNGSide)) return false;
  *r = Rect{0, 0, int16_t(height), int16_t(width)};
  return true;
}

GWorldPtr DecodePNGToGWorld(Handle h) {
  PNGImage image;
  if (!ParsePNG(h, &image) || image.bitDepth == 1) return nullptr;
  // Sub-byte samples are filtered a byte at a time.
  const int32_t bpp = image.bitDepth == 8 ? BytesPerPixel(image.colorType) : 1;
  const int64_t rowBytes64 = image.bitDepth == 8 ? int64_t(image.width) * bpp
                                                 : (int64_t(image.width) * image.bitDepth + 7) / 8;
  const int64_t rawSize = (rowBytes64 + 1) * image.height;
  if (rawSize > INT32_MAX) return nullptr;
  const int32_t rowBytes = int32_t(rowBytes64);

  Handle compressed = NewHandleGuarded(Size(image.imageData.size()));
  if (!compressed) return nullptr;
  if (!image.imageData.empty())
    std::memcpy(*compressed, image.imageData.data(), image.imageData.size());
  image.imageData = std::vector<uint8_t>();
  // A valid stream inflates to exactly the rows; more is refused unread.
  Handle raw = ZipDecodeHandleLimited(compressed, rawSize);
  if (!raw) return nullptr;

  GWorldPtr world = nullptr;
  std::vector<uint8_t> rows;
  bool ok = false;
  try {
    rows.assign(size_t(rowBytes) * size_t(image.height), 0);
    EnterMemoryLock();
    Size rawLength = GetHandleSize(raw);
    LeaveMemoryLock();
    ok = UnfilterPNGRows(reinterpret_cast<const uint8_t*>(*raw), rawLength, rowBytes, image.height,
                         bpp, rows.data());
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  DisposeHandleGuarded(raw);
  if (!ok) return nullptr;

  Rect bounds{0, 0, int16_t(image.height), int16_t(image.width)};
  world = NewAlphaGWorld(&bounds);
  uint8_t *pixels = nullptr, *alpha = nullptr;
  int32_t pixelRowBytes = 0;
  if (world)
    GetGWorldBuffers(world, nullptr, &pixels, &pixelRowBytes, nullptr, &alpha, nullptr, nullptr);
  if (!pixels || !alpha || pixelRowBytes < image.width * 3) {
    DisposeGWorld(world);
    return nullptr;
  }
  FillGWorld(image, rows.data(), rowBytes, pixels, pixelRowBytes, alpha);
  return world;
}
