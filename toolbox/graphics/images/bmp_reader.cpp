// The BMP reader: Windows bitmaps of 1, 4, 8, 24 and 32 bits, uncompressed
// or RLE8/RLE4, drawn into the current port through a 24-bit offscreen.
// Every field is read through the bounded byte reader and every decoded pixel is
// kept inside its buffer.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "toolbox/core/byte_reader.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace {

constexpr uint16_t kBMPType = 0x4D42;  // "BM"
constexpr int32_t kInfoHeaderSize = 40;
constexpr int16_t kDitherCopy = 64;

struct BMPInfo {
  int32_t width, height;  // height < 0: rows stored top-down
  uint16_t planes, bits;
  uint32_t compression;
  std::vector<uint8_t> colors;  // blue, green, red triples
  int64_t rowBytes;
  int64_t imageSize;  // rowBytes x |height|
};

ByteReader ReaderOver(Handle h) {
  EnterMemoryLock();
  Size n = h ? GetHandleSize(h) : 0;
  LeaveMemoryLock();
  return n > 0 ? ByteReader(reinterpret_cast<const uint8_t*>(*h), size_t(n)) : ByteReader();
}

bool ReadBMPFileHeader(ByteReader* c) {
  uint16_t type = c->U16LE();
  c->U32LE();  // file size
  c->U16LE();
  c->U16LE();
  c->U32LE();  // data offset: the pixels follow the colour table
  return c->ok() && type == kBMPType;
}

// The information header, and the colour table when withColors.
bool ReadBMPInfo(ByteReader* c, BMPInfo* info, bool withColors) {
  uint32_t headerSize = c->U32LE();
  info->width = int32_t(c->U32LE());
  info->height = int32_t(c->U32LE());
  info->planes = c->U16LE();
  info->bits = c->U16LE();
  info->compression = c->U32LE();
  c->U32LE();  // image size
  c->U32LE();  // pixels per metre, both ways
  c->U32LE();
  uint32_t colorsUsed = c->U32LE();
  c->U32LE();  // important colours
  if (!c->ok() || headerSize < uint32_t(kInfoHeaderSize)) return false;
  c->Skip(headerSize - kInfoHeaderSize);
  // Sides beyond the offscreen's 16-bit range cannot be drawn.
  if (info->width <= 0 || info->width > 32767 || info->height == 0 || info->height < -32767 ||
      info->height > 32767 || info->bits == 0 || info->bits > 32)
    return false;
  info->rowBytes = (int64_t(info->bits) * info->width + 31) / 32 * 4;
  info->imageSize = info->rowBytes * (info->height < 0 ? -int64_t(info->height) : info->height);
  if (info->imageSize > INT32_MAX) return false;
  if (!withColors) return c->ok();
  int64_t count =
      colorsUsed != 0 ? int64_t(colorsUsed) : (info->bits <= 8 ? int64_t(1) << info->bits : 0);
  const uint8_t* table = c->Fits(uint64_t(count), 4) ? c->Take(uint64_t(count) * 4) : nullptr;
  if (!table) return false;
  // Only indexes below 256 can be used.
  if (count > 256) count = 256;
  info->colors.resize(size_t(count) * 3);
  for (int64_t i = 0; i < count; ++i) std::memcpy(&info->colors[size_t(i) * 3], table + i * 4, 3);
  return true;
}

// Run-length decoding into a zero-filled buffer of rowBytes x rows; a code
// that would leave the buffer ends the image. nibbles: RLE4.
void DecodeRLE(const uint8_t* data, int64_t size, const BMPInfo& info, bool nibbles, uint8_t* out) {
  const int64_t rows = info.imageSize / info.rowBytes;
  const int64_t perRow = nibbles ? info.rowBytes * 2 : info.rowBytes;
  int64_t row = 0, column = 0, at = 0;
  auto put = [&](uint8_t value) {
    if (row >= rows || column >= perRow) return false;
    uint8_t* p = out + row * info.rowBytes + (nibbles ? column / 2 : column);
    if (!nibbles)
      *p = value;
    else if (column % 2 == 0)
      *p = uint8_t((*p & 0x0F) | value << 4);
    else
      *p = uint8_t((*p & 0xF0) | (value & 0x0F));
    ++column;
    return true;
  };
  for (;;) {
    at += at & 1;
    if (at + 2 > size) return;
    uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        uint8_t pixel = nibbles ? uint8_t(i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
        if (!put(pixel)) return;
      }
      continue;
    }
    switch (value) {
      case 0:
        ++row;
        column = 0;
        break;
      case 1:
        return;
      case 2:
        if (at + 2 > size) return;
        column += data[at];
        row += data[at + 1];
        at += 2;
        if (row >= rows || column > perRow) return;
        break;
      default: {
        int64_t bytes = nibbles ? (value + 1) / 2 : value;
        if (at + bytes > size) return;
        for (int i = 0; i < value; ++i) {
          uint8_t b = data[at + (nibbles ? i / 2 : i)];
          uint8_t pixel = nibbles ? uint8_t(i % 2 == 0 ? b >> 4 : b & 0x0F) : b;
          if (!put(pixel)) return;
        }
        at += bytes;
        break;
      }
    }
  }
}

inline const uint8_t* Entry(const BMPInfo& info, uint32_t index) {
  static const uint8_t kBlack[3] = {0, 0, 0};
  return index * 3 + 3 <= info.colors.size() ? &info.colors[index * 3] : kBlack;
}

bool DrawBMPRows(const BMPInfo& info, const uint8_t* rows, const Rect* destination, char* text) {
  const int32_t height = info.height < 0 ? -info.height : info.height;
  if (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 24 && info.bits != 32) {
    std::snprintf(text, kBMPTextSize, "Can't draw a %d bits BMP to 24-bits", info.bits);
    return false;
  }
  GWorldPtr world = NewGWorldAtScaleOne(int16_t(info.width), int16_t(height), 24);
  uint8_t* pixels = nullptr;
  int32_t pixelRowBytes = 0;
  if (world)
    GetGWorldBuffers(world, nullptr, &pixels, &pixelRowBytes, nullptr, nullptr, nullptr, nullptr);
  if (!pixels || pixelRowBytes < info.width * 3) {
    DisposeGWorld(world);
    std::snprintf(text, kBMPTextSize, "Can't allocate color offscreen");
    return false;
  }
  for (int32_t stored = 0; stored < height; ++stored) {
    const uint8_t* in = rows + int64_t(stored) * info.rowBytes;
    int32_t y = info.height > 0 ? height - 1 - stored : stored;
    uint8_t* out = pixels + int64_t(y) * pixelRowBytes;
    for (int32_t x = 0; x < info.width; ++x) {
      const uint8_t* bgr;
      switch (info.bits) {
        case 1:
          bgr = Entry(info, (in[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          bgr = Entry(info, x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
          break;
        case 8:
          bgr = Entry(info, in[x]);
          break;
        case 24:
          bgr = in + x * 3;
          break;
        default:
          bgr = in + x * 4;
          break;
      }
      std::memcpy(out + x * 3, bgr, 3);
    }
  }
  if (GrafPtr port = GetPort()) {
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    Rect bounds = world->portBits.bounds;
    CopyBits(&world->portBits, &port->portBits, &bounds, destination, kDitherCopy);
  }
  DisposeGWorld(world);
  ForeColor(blackColor);
  return true;
}

}  // namespace

bool ReadBMP(Handle h, const Rect* destination, char* text) {
  text[0] = 0;
  ByteReader c = ReaderOver(h);
  if (!ReadBMPFileHeader(&c)) {
    std::snprintf(text, kBMPTextSize, "BMP: Bad header.");
    return false;
  }
  BMPInfo info{};
  if (!ReadBMPInfo(&c, &info, true)) {
    std::snprintf(text, kBMPTextSize, "Can't extract bitMapInfo.");
    return false;
  }
  const uint8_t* data = c.data() + c.position();
  const int64_t available = int64_t(c.remaining());
  std::vector<uint8_t> decoded;
  const uint8_t* rows = data;
  if (info.compression == 1 || info.compression == 2) {
    bool rle8 = info.compression == 1;
    try {
      decoded.assign(size_t(info.imageSize), 0);
    } catch (const std::bad_alloc&) {
      std::snprintf(text, kBMPTextSize, "Can't decompress %s : not enough memory",
                    rle8 ? "RLE8" : "RLE4");
      return false;
    }
    DecodeRLE(data, available, info, !rle8, decoded.data());
    rows = decoded.data();
  } else if (available < info.imageSize) {
    std::snprintf(text, kBMPTextSize, "BMP: pixel data is shorter than the image.");
    return false;
  }
  return DrawBMPRows(info, rows, destination, text);
}

bool GetBMPSize(Handle h, Rect* r) {
  ByteReader c = ReaderOver(h);
  BMPInfo info{};
  if (!ReadBMPFileHeader(&c) || !ReadBMPInfo(&c, &info, false)) return false;
  *r = Rect{0, 0, int16_t(info.height < 0 ? -info.height : info.height), int16_t(info.width)};
  return true;
}
