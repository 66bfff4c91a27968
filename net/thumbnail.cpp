// The sharing package's thumbnail: a picture averaged down to 16 grey
// levels and coded as differences and runs in a bit stream, and the
// decoding of that stream back into a 24-bit picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "net/share_package.h"
#include "toolbox/graphics/offscreen.h"

namespace {

// Shrinks a picture to a grid of 16 grey levels, packs the grid into a compact bit stream and
// turns such a stream back into a picture. MakeThumbnail runs ThumbnailLevels and then
// EncodeThumbnail; PictureToBitmap24 runs DecodeThumbnail and paints the result. The stream is a
// four-byte size followed by tokens: a leading 1 bit adds a power of two to a run of the current
// level, a leading 0 bit changes the level and sets one pixel. Coder and decoder must both start
// from this white level, which the stream does not store.
constexpr uint8_t kWhiteLevel = 15;

// Packs bits most significant first: 1, 0, 1 gives the byte 0xA0. used_ counts the bits taken in
// the last byte, and 0 means the next bit opens a new one.
class BitWriter {
 public:
  void Put(int bit) {
    if (used_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> used_));
    used_ = (used_ + 1) & 7;
  }
  void PutZeros(int count) {
    for (int i = 0; i < count; ++i) Put(0);
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// Reads bits, most significant first; false once the data has ended.
class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Get(int* bit) {
    if (at_ >= size_ * 8) return false;
    *bit = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
    ++at_;
    return true;
  }
  // The 0 bits before the next 1 bit; false when the data ends first.
  bool CountZeros(int64_t* zeros) {
    *zeros = 0;
    for (int bit = 0;;) {
      if (!Get(&bit)) return false;
      if (bit) return true;
      ++*zeros;
    }
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// d must not be 0, as its size is stored as |d| - 1 zeros before the closing 1: -3 is written 0 1
// 00 1.
void PutDifference(BitWriter* bits, int d) {
  bits->Put(0);
  bits->Put(d < 0 ? 1 : 0);
  bits->PutZeros(std::abs(d) - 1);
  bits->Put(1);
}

// Each 1 bit of n from the lowest up, after the 0 bits since the one before.
void PutRun(BitWriter* bits, int64_t n) {
  // For n = 5, binary 101, this writes 11 for the 1 and 101 for the 4, the middle 0 being the
  // skipped power of two. A run of 0 writes nothing.
  int zeros = 0;
  for (; n > 0; n >>= 1) {
    if (n & 1) {
      bits->Put(1);
      bits->PutZeros(zeros);
      bits->Put(1);
      zeros = 0;
    } else {
      ++zeros;
    }
  }
}

// The grey of source pixel (x, y), white outside the picture.
double SourceGrey(const uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 255.0;
  const uint8_t* p = pixels + static_cast<int64_t>(y) * rowBytes + x * 3;
  // A plain mean of the three bytes, so the order of the colour channels does not matter.
  return (p[0] + p[1] + p[2]) / 3.0;
}

}  // namespace

// The longer side always becomes kThumbnailFit, so small pictures are enlarged; the other side
// keeps the proportion, rounded down but at least 1. An empty picture gives 0 by 0.
void FitThumbnail(int32_t width, int32_t height, int32_t* columns, int32_t* rows) {
  *columns = *rows = 0;
  if (width <= 0 || height <= 0) return;
  const float wide = static_cast<float>(width) / kThumbnailFit;
  const float high = static_cast<float>(height) / kThumbnailFit;
  if (wide > high) {
    *columns = kThumbnailFit;
    *rows = static_cast<int32_t>(static_cast<float>(height) / wide);
  } else {
    *rows = kThumbnailFit;
    *columns = static_cast<int32_t>(static_cast<float>(width) / high);
  }
  *columns = std::max(*columns, 1);
  *rows = std::max(*rows, 1);
}

// Takes a picture of 3 bytes per pixel. An empty result means failure, which MakeThumbnail relies
// on.
std::vector<uint8_t> ThumbnailLevels(GWorldPtr picture, int32_t rows, int32_t columns) {
  std::vector<uint8_t> levels;
  Rect bounds{0, 0, 0, 0};
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  if (!picture || rows <= 0 || columns <= 0) return levels;
  GetGWorldBuffers(picture, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (!pixels || width <= 0 || height <= 0) return levels;
  const float fx = static_cast<float>(width) / static_cast<float>(columns);
  const float fy = static_cast<float>(height) / static_cast<float>(rows);
  levels.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
  for (int32_t i = 0; i < rows; ++i) {
    // Each box reaches a tenth of a cell beyond its left and top edges.
    const double top = (static_cast<float>(i) - 0.1f) * fy, bottom = static_cast<float>(i + 1) * fy;
    for (int32_t j = 0; j < columns; ++j) {
      // With 2 source pixels to a cell, cell 1 spans 1.8 to 4: pixel 1 weighs 0.2, pixels 2 and 3
      // weigh 1 each. Cell 0 starts at -0.2 and so takes in a little of the white outside.
      const double left = (static_cast<float>(j) - 0.1f) * fx, right = static_cast<float>(j + 1) * fx;
      double sum = 0, weight = 0;
      for (auto y = static_cast<int32_t>(std::floor(top)); y < bottom; ++y) {
        const double h = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        if (h <= 0) continue;
        for (auto x = static_cast<int32_t>(std::floor(left)); x < right; ++x) {
          const double w = std::min<double>(x + 1, right) - std::max<double>(x, left);
          if (w <= 0) continue;
          sum += w * h * SourceGrey(pixels, rowBytes, width, height, x, y);
          weight += w * h;
        }
      }
      // Dividing by 256 keeps m below 1, and the level follows its square: grey 255 gives 15.87,
      // cut to 15, and grey 128 gives 0.5 and so level 4.
      const double m = weight > 0 ? sum / (weight * 256.0) : sum;
      levels[static_cast<size_t>(i) * columns + j] =
          static_cast<uint8_t>(std::clamp(static_cast<int>(16.0 * m * m), 0, 15));
    }
  }
  return levels;
}

std::vector<uint8_t> EncodeThumbnail(const std::vector<uint8_t>& levels, int32_t rows, int32_t columns) {
  BitWriter bits;
  std::vector<uint8_t>& out = bits.Bytes();
  // Written straight into the byte vector, which works only before the first Put. Each side is
  // stored low byte first in 16 bits, so 300 becomes 2C 01.
  out = {static_cast<uint8_t>(rows), static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(columns),
         static_cast<uint8_t>(columns >> 8)};
  int previous = kWhiteLevel;
  int64_t run = 0;
  for (const uint8_t level : levels) {
    if (level == previous) {
      ++run;
      continue;
    }
    PutRun(&bits, run);
    run = 0;
    // The difference also stands for this pixel, so the new run starts at 0. Levels 15, 15, 15, 12
    // give 11 11 0 1 00 1, the bytes F4 80.
    PutDifference(&bits, level - previous);
    previous = level;
  }
  PutRun(&bits, run);
  return out;
}

Handle MakeThumbnail(GWorldPtr picture, int32_t rows, int32_t columns) {
  const std::vector<uint8_t> levels = ThumbnailLevels(picture, rows, columns);
  if (levels.empty()) return nullptr;
  const std::vector<uint8_t> coded = EncodeThumbnail(levels, rows, columns);
  Handle h = NewHandle(static_cast<Size>(coded.size()));
  if (h) std::memcpy(*h, coded.data(), coded.size());
  return h;
}

bool DecodeThumbnail(const uint8_t* bytes, size_t size, int32_t* rows, int32_t* columns,
                     std::vector<uint8_t>* levels) {
  *rows = *columns = 0;
  levels->clear();
  if (!bytes || size < 4) return false;
  const int32_t height = bytes[0] | bytes[1] << 8, width = bytes[2] | bytes[3] << 8;
  // Checked before the sides are used to size the buffer. A refusal here leaves levels empty,
  // while a broken stream further on leaves it filled.
  if (height == 0 || width == 0 || height > kLargestThumbnailSide || width > kLargestThumbnailSide) return false;
  *rows = height;
  *columns = width;
  const size_t total = static_cast<size_t>(height) * static_cast<size_t>(width);
  levels->assign(total, kWhiteLevel);
  BitReader bits(bytes + 4, size - 4);
  int level = kWhiteLevel;
  int64_t exponent = 0;
  size_t set = 0;
  while (set < total) {
    int bit = 0;
    if (!bits.Get(&bit)) return false;
    if (bit) {
      int64_t zeros = 0;
      if (!bits.CountZeros(&zeros)) return false;
      // The exponent carries on from the previous run token, as PutRun writes the powers of two in
      // rising order.
      exponent += zeros;
      // A run longer than the pixels left is a broken stream.
      if (exponent > 30 || (size_t{1} << exponent) > total - set) return false;
      std::fill_n(levels->begin() + static_cast<std::ptrdiff_t>(set), size_t{1} << exponent,
                  static_cast<uint8_t>(level));
      set += size_t{1} << exponent;
      // The next token of the same run stands for a higher bit, so zero skipped bits already means
      // the next power.
      ++exponent;
    } else {
      int negative = 0;
      int64_t zeros = 0;
      if (!bits.Get(&negative) || !bits.CountZeros(&zeros)) return false;
      // Adds back the 1 that PutDifference took off the size.
      const int64_t next = negative ? level - (zeros + 1) : level + zeros + 1;
      if (next < 0 || next > 15) return false;
      level = static_cast<int>(next);
      (*levels)[set++] = static_cast<uint8_t>(level);
      exponent = 0;
    }
  }
  return true;
}

GWorldPtr PictureToBitmap24(Handle thumbnail) {
  if (!thumbnail) return nullptr;
  int32_t rows = 0, columns = 0;
  std::vector<uint8_t> levels;
  // A stream cut short keeps what it has, the rest white.
  DecodeThumbnail(reinterpret_cast<const uint8_t*>(*thumbnail), static_cast<size_t>(GetHandleSize(thumbnail)),
                  &rows, &columns, &levels);
  // Only a refused header leaves no levels.
  if (levels.empty()) return nullptr;
  GWorldPtr world = NewGWorldAtScaleOne(static_cast<int16_t>(columns), static_cast<int16_t>(rows), 24);
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  if (world) GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  if (!pixels || rowBytes < columns * 3) {
    if (world) DisposeGWorld(world);
    return nullptr;
  }
  for (int32_t y = 0; y < rows; ++y) {
    // Rows may be padded beyond columns * 3 bytes, so each is found through rowBytes.
    uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
    for (int32_t x = 0; x < columns; ++x) {
      // 17 spreads the levels over the full byte: 0 stays 0, 4 gives 68 and 15 gives 255.
      const auto grey = static_cast<uint8_t>(17 * levels[static_cast<size_t>(y) * columns + x]);
      std::memset(row + x * 3, grey, 3);
    }
  }
  return world;
}
