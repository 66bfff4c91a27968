// The BMP writer: an 8-bit port as an RLE8 bitmap (runs of equal bytes
// only), bottom row first, with the port's 256-colour table. The file is
// written beside its final name and renamed over it once complete, so a
// failed write never leaves a damaged file in place of the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/files.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"

namespace {

constexpr uint32_t kDataOffset = 14 + 40 + 1024;
constexpr int32_t kPixelsPerMetre = 2834;

void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(uint8_t(v >> shift));
}

// Pairs (count, value) for every run, runs over 255 split, then (0, 0).
// out holds at least 2 x width + 2 bytes; returns the bytes written.
int32_t EncodeRLE8Row(const uint8_t* row, int32_t width, uint8_t* out) {
  int32_t n = 0;
  for (int32_t x = 0; x < width;) {
    int32_t run = 1;
    while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
    out[n++] = uint8_t(run);
    out[n++] = row[x];
    x += run;
  }
  out[n++] = 0;
  out[n++] = 0;
  return n;
}

// The palette of the file; false when the port's colour table was never
// built. A grey port's palette is fixed (index 0 white to 255 black), so it
// is written without its table; a colour port's is not known then, and an
// all-black palette would silently lose the image.
bool BMPColorTable(GrafPtr port, std::vector<uint8_t>* out) {
  const bool grey = port->device == kGreyDevice;
  CTabHandle table = grey ? GreyColorTable : StandardColorTable;
  int32_t count = table && *table ? (*table)->ctSize : 0;
  if (count == 0 && !grey) return false;
  if (count > 256) count = 256;
  for (int32_t i = 0; i < 256; ++i) {
    RGBColor c{0, 0, 0};
    if (i < count) {
      c = (*table)->ctTable[i].rgb;
    } else if (grey) {
      const uint16_t v = uint16_t(0xFFFF - 257 * i);
      c = RGBColor{v, v, v};
    }
    out->insert(out->end(), {uint8_t(c.blue >> 8), uint8_t(c.green >> 8), uint8_t(c.red >> 8), 0});
  }
  return true;
}

bool WriteBytes(FILE* file, void* context) {
  const auto* bytes = static_cast<const std::vector<uint8_t>*>(context);
  return std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
}

}  // namespace

bool SaveGWorldAsBMP(const char* path, GrafPtr port) {
  if (!path || !port) return false;
  Rect bounds;
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(port, &bounds, &rowBytes, &depth);
  // Only 8-bit indexed ports have the colour table this format is made of.
  if (!pixels || depth != 8 || !port->dibBitmap) return false;
  const int32_t width = bounds.right, height = bounds.bottom;
  if (width <= 0 || height <= 0) return false;
  const int32_t scale = port->portBits.baseAddr >= 1 && port->portBits.baseAddr <= 256
                            ? int32_t(port->portBits.baseAddr)
                            : 1;
  if (int64_t(width) * scale > port->dibWidth || int64_t(height) * scale > port->dibHeight ||
      rowBytes < port->dibWidth)
    return false;

  std::vector<uint8_t> image;
  Ptr buffer = NewPtrBudget(Size(4 * width + 2));
  if (!buffer) return false;
  std::vector<uint8_t> row(size_t(width), 0);
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* in = pixels + int64_t(y) * scale * rowBytes;
    for (int32_t x = 0; x < width; ++x) row[size_t(x)] = in[int64_t(x) * scale];
    int32_t n = EncodeRLE8Row(row.data(), width, reinterpret_cast<uint8_t*>(buffer));
    image.insert(image.end(), buffer, buffer + n);
  }
  DisposePtrBudget(buffer);

  std::vector<uint8_t> file;
  const uint32_t fileSize = kDataOffset + uint32_t(image.size());
  PutU16(&file, 0x4D42);
  PutU32(&file, fileSize);
  PutU32(&file, 0);
  PutU32(&file, kDataOffset);
  PutU32(&file, 40);
  PutU32(&file, uint32_t(width));
  PutU32(&file, uint32_t(height));
  PutU16(&file, 1);
  PutU16(&file, 8);
  PutU32(&file, 1);
  PutU32(&file, fileSize - kDataOffset);
  PutU32(&file, kPixelsPerMetre);
  PutU32(&file, kPixelsPerMetre);
  PutU32(&file, 0);
  PutU32(&file, 0);
  if (!BMPColorTable(port, &file)) return false;
  file.insert(file.end(), image.begin(), image.end());
  return ReplaceFileContents(path, WriteBytes, &file);
}
