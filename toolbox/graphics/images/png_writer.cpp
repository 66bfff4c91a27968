// The layer's own PNG writer: the smallest colour type that keeps the
// image (grey, grey with alpha, a palette of up to 256 colours, RGB, RGBA),
// a filter chosen per row, and the texts as tEXt chunks.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/images/png_format.h"
#include "toolbox/graphics/offscreen.h"

using namespace png;

namespace {

constexpr const char* kSoftwareText = "Korvalin";
constexpr const char* kCopyrightText = "Made with Korvalin";

struct SourceImage {
  uint8_t* pixels;  // blue, green, red
  int32_t rowBytes;
  uint8_t* alpha;  // null: opaque
  int32_t width, height;
};

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v >> 24));
  out->push_back(uint8_t(v >> 16));
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}

void WritePNGChunk(std::vector<uint8_t>* out, uint32_t type, const uint8_t* data, size_t length) {
  PutU32(out, uint32_t(length));
  size_t typeAt = out->size();
  PutU32(out, type);
  if (length) out->insert(out->end(), data, data + length);
  PutU32(out, PNGCrc32(out->data() + typeAt, int32_t(length + 4)));
}

void WritePNGHeader(std::vector<uint8_t>* out, const SourceImage& image, uint8_t colorType) {
  std::vector<uint8_t> data;
  PutU32(&data, uint32_t(image.width));
  PutU32(&data, uint32_t(image.height));
  data.insert(data.end(), {8, colorType, 0, 0, 0});
  WritePNGChunk(out, kIHDR, data.data(), data.size());
}

void WritePNGText(std::vector<uint8_t>* out, const char* keyword, const char* text) {
  if (!text || !*text) return;
  // The conversion to the Windows code page never lengthens the text.
  std::string converted(text);
  Utf8ToAnsiInPlace(&converted[0]);
  std::vector<uint8_t> data(keyword, keyword + std::strlen(keyword));
  data.push_back(0);
  data.insert(data.end(), converted.c_str(), converted.c_str() + std::strlen(converted.c_str()));
  WritePNGChunk(out, ChunkType("tEXt"), data.data(), data.size());
}

inline const uint8_t* PixelAt(const SourceImage& image, int32_t x, int32_t y) {
  return image.pixels + int64_t(y) * image.rowBytes + int64_t(x) * 3;
}

bool IsGreyImage(const SourceImage& image) {
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = PixelAt(image, x, y);
      if (p[0] != p[1] || p[1] != p[2]) return false;
    }
  return true;
}

inline uint32_t Key(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The colours in order of first appearance, or false past 256 colours (the
// count is looked at as each row begins). indexes maps a colour to its entry.
bool BuildImagePalette(const SourceImage& image, std::vector<uint8_t>* palette,
                       std::unordered_map<uint32_t, int32_t>* indexes) {
  for (int32_t y = 0; y < image.height; ++y) {
    if (indexes->size() > 256) return false;
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = PixelAt(image, x, y);
      if (indexes->emplace(Key(p), int32_t(indexes->size())).second)
        palette->insert(palette->end(), {p[2], p[1], p[0]});
    }
  }
  return indexes->size() <= 256;
}

int32_t FindPaletteColor(const std::unordered_map<uint32_t, int32_t>& indexes, const uint8_t* p) {
  auto found = indexes.find(Key(p));
  return found == indexes.end() ? -1 : found->second;
}

void FilterPNGRow(int filter, const uint8_t* row, const uint8_t* previous, int32_t length,
                  int32_t bpp, uint8_t* out) {
  for (int32_t i = 0; i < length; ++i) {
    uint8_t left = i >= bpp ? row[i - bpp] : 0;
    uint8_t up = previous[i];
    uint8_t upLeft = i >= bpp ? previous[i - bpp] : 0;
    const int predictor = FilterPredictor(filter, left, up, upLeft);
    out[i] = uint8_t(row[i] - (predictor < 0 ? 0 : predictor));
  }
}

// The filter whose output has the smallest sum of the bytes taken as
// signed; the lowest number wins a tie.
int ChoosePNGFilter(const uint8_t* row, const uint8_t* previous, int32_t length, int32_t bpp,
                    std::vector<uint8_t>* scratch) {
  int best = 0;
  int64_t bestSum = -1;
  for (int filter = 0; filter <= 4; ++filter) {
    FilterPNGRow(filter, row, previous, length, bpp, scratch->data());
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += std::abs(int(int8_t((*scratch)[i])));
    if (bestSum < 0 || sum < bestSum) {
      bestSum = sum;
      best = filter;
    }
  }
  return best;
}

// The filtered rows, deflated; null when memory is short or deflate fails.
Handle WritePNGImageData(const SourceImage& image, uint8_t colorType,
                         const std::unordered_map<uint32_t, int32_t>& indexes) {
  const int32_t bpp = BytesPerPixel(colorType);
  const int64_t rowLength = int64_t(image.width) * bpp;
  if ((rowLength + 1) * image.height > INT32_MAX) return nullptr;
  Handle raw = NewHandleGuarded(Size((rowLength + 1) * image.height));
  if (!raw) return nullptr;
  const size_t n = static_cast<size_t>(rowLength);
  std::vector<uint8_t> row(n), previous(n), scratch(n);
  uint8_t* out = reinterpret_cast<uint8_t*>(*raw);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = PixelAt(image, x, y);
      uint8_t a = image.alpha ? image.alpha[int64_t(y) * image.width + x] : 255;
      uint8_t* s = row.data() + int64_t(x) * bpp;
      switch (colorType) {
        case kRGBA:
          s[3] = a;
          [[fallthrough]];
        case kRGB:
          s[0] = p[2], s[1] = p[1], s[2] = p[0];
          break;
        case kIndexed:
          s[0] = uint8_t(FindPaletteColor(indexes, p));
          break;
        case kGreyAlpha:
          s[1] = a;
          [[fallthrough]];
        default:
          s[0] = uint8_t((int(p[0]) + p[1] + p[2]) / 3);
          break;
      }
    }
    int filter =
        y == 0 ? 0
               : ChoosePNGFilter(row.data(), previous.data(), int32_t(rowLength), bpp, &scratch);
    *out++ = uint8_t(filter);
    if (y == 0)
      std::memcpy(out, row.data(), size_t(rowLength));
    else
      FilterPNGRow(filter, row.data(), previous.data(), int32_t(rowLength), bpp, out);
    out += rowLength;
    row.swap(previous);
  }
  return CompressHandle(raw);
}

}  // namespace

Handle EncodePNGHandle(GWorldPtr world, bool alpha, bool keepRGB, const char* comment,
                       const char* title, const char* author, const char* description) {
  SourceImage image{};
  Rect bounds{};
  if (!world) return nullptr;
  GetGWorldBuffers(world, &bounds, &image.pixels, &image.rowBytes, nullptr, &image.alpha, nullptr,
                   nullptr);
  image.width = int32_t(bounds.right) - bounds.left;
  image.height = int32_t(bounds.bottom) - bounds.top;
  if (!image.pixels || image.width <= 0 || image.height <= 0 || image.rowBytes < image.width * 3)
    return nullptr;
  if (!alpha) image.alpha = nullptr;

  std::vector<uint8_t> palette;
  std::unordered_map<uint32_t, int32_t> indexes;
  uint8_t colorType;
  if (keepRGB)
    colorType = alpha ? kRGBA : kRGB;
  else if (IsGreyImage(image))
    colorType = alpha ? kGreyAlpha : kGrey;
  else if (!alpha)
    colorType = BuildImagePalette(image, &palette, &indexes) ? kIndexed : kRGB;
  else
    colorType = kRGBA;

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  WritePNGHeader(&out, image, colorType);
  WritePNGText(&out, "Software", kSoftwareText);
  WritePNGText(&out, "Copyright", kCopyrightText);
  WritePNGText(&out, "Title", title);
  WritePNGText(&out, "Author", author);
  WritePNGText(&out, "Description", description);
  WritePNGText(&out, "Comment", comment);
  if (colorType == kIndexed) WritePNGChunk(&out, kPLTE, palette.data(), palette.size());

  // A failed deflate is a failed image, never an empty one.
  Handle data = WritePNGImageData(image, colorType, indexes);
  if (!data) return nullptr;
  EnterMemoryLock();
  Size dataLength = GetHandleSize(data);
  LeaveMemoryLock();
  WritePNGChunk(&out, kIDAT, reinterpret_cast<const uint8_t*>(*data), size_t(dataLength));
  DisposeHandleGuarded(data);
  WritePNGChunk(&out, kIEND, nullptr, 0);

  if (out.size() > size_t(INT32_MAX)) return nullptr;
  Handle result = NewHandleGuarded(Size(out.size()));
  if (result) std::memcpy(*result, out.data(), out.size());
  return result;
}
