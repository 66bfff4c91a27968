// Thinning of a glyph image into its skeleton (Zhang and Suen), followed by
// the pruning of corners and, when asked, of end points. The Bayesian
// features count skeleton neighbours, so the skeleton has to be exactly the
// one the filters were trained on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "pdfcapture/identification/filter_evaluation.h"

namespace {

// Marks left in the image: all of them count as background afterwards.
constexpr uint8_t kThinned = 245;
constexpr uint8_t kEndPointPruned = 235;
constexpr uint8_t kCornerPruned = 205;

// Bits of the 9-bit neighbourhood code: 3 × (row + 1) + (column + 1).
constexpr int kUpperLeft = 0, kUpper = 1, kUpperRight = 2, kLeft = 3, kSelf = 4, kRight = 5, kLowerLeft = 6,
              kLower = 7, kLowerRight = 8;

struct Mask {
  uint16_t mask;
  uint16_t value;
};
constexpr Mask kEndPointMasks[8] = {{0x1E5, 0x001}, {0x1EA, 0x002}, {0x1CD, 0x004}, {0x1AE, 0x008},
                                    {0x0EB, 0x020}, {0x167, 0x040}, {0x0AF, 0x080}, {0x14F, 0x100}};
constexpr Mask kCornerMasks[4] = {{0x0BE, 0x098}, {0x1B7, 0x0B0}, {0x0FA, 0x032}, {0x1BA, 0x01A}};

using DeletionTable = std::array<bool, 512>;

bool Bit(int code, int bit) { return (code >> bit) & 1; }

// The two sub-pass tables: a pixel may go when it joins exactly one run of
// neighbours, has 2 to 6 of them, and is not the last pixel holding a
// stroke on the side that sub-pass works on.
DeletionTable BuildDeletionTable(bool second) {
  static constexpr int kCircle[8] = {kLeft, kLowerLeft, kLower, kLowerRight, kRight, kUpperRight, kUpper, kUpperLeft};
  DeletionTable table{};
  for (int code = 0; code < 512; ++code) {
    if (!Bit(code, kSelf)) continue;
    int b = 0, a = 0;
    for (int i = 0; i < 8; ++i) {
      b += Bit(code, kCircle[i]);
      if (!Bit(code, kCircle[i]) && Bit(code, kCircle[(i + 1) % 8])) ++a;
    }
    const bool up = Bit(code, kUpper), right = Bit(code, kRight), down = Bit(code, kLower), left = Bit(code, kLeft);
    const bool sideFree = second ? !(up && right && left) && !(up && down && left)
                                 : !(up && right && down) && !(right && down && left);
    table[code] = a == 1 && b >= 2 && b <= 6 && sideFree;
  }
  return table;
}

const DeletionTable& DeletionTableFor(bool second) {
  static const DeletionTable first = BuildDeletionTable(false);
  static const DeletionTable secondTable = BuildDeletionTable(true);
  return second ? secondTable : first;
}

struct ThinImage {
  std::vector<uint8_t> pixels;
  int32_t width;
  int32_t height;
  bool outsideSet;  // neighbours outside the image count as ink

  bool Ink(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return outsideSet;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] < 127;
  }
  int Code(int32_t x, int32_t y) const {
    int code = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Ink(x + dx, y + dy)) code |= 1 << (3 * (dy + 1) + (dx + 1));
    return code;
  }
  // One sub-pass: the pixels chosen on the image as it was before the pass
  // get the mark together. True when any pixel changed.
  template <typename Marked>
  bool SubPass(Marked marked, uint8_t mark) {
    std::vector<uint8_t> next = pixels;
    bool changed = false;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (!Ink(x, y)) continue;
        if (marked(Code(x, y))) {
          next[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = mark;
          changed = true;
        }
      }
    pixels.swap(next);
    return changed;
  }
  bool MaskPass(const Mask& m, uint8_t mark) {
    return SubPass([&m](int code) { return (code & m.mask) == m.value; }, mark);
  }
};

}  // namespace

std::vector<uint8_t> ThinBitmap(const uint8_t* pixels, int32_t width, int32_t height, bool inverted,
                                bool pruneEndPoints, int32_t rounds) {
  if (!pixels || width <= 0 || height <= 0) return {};
  ThinImage image{std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height)), width, height,
                  inverted};
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const bool ink = inverted ? pixels[i] >= 192 : pixels[i] <= 229;
    image.pixels[i] = ink ? 0 : 255;
  }

  const int32_t limit = std::max(width, height) + 2;
  const DeletionTable& first = DeletionTableFor(false);
  const DeletionTable& second = DeletionTableFor(true);
  for (int32_t iteration = 0; iteration < limit; ++iteration) {
    bool changed = image.SubPass([&first](int code) { return first[code]; }, kThinned);
    changed |= image.SubPass([&second](int code) { return second[code]; }, kThinned);
    if (!changed) break;
  }

  if (rounds < 0) rounds = limit;
  bool changed = true;
  for (int32_t round = 0; round < rounds && changed; ++round) {
    changed = false;
    if (pruneEndPoints)
      for (const Mask& m : kEndPointMasks) changed |= image.MaskPass(m, kEndPointPruned);
    for (const Mask& m : kCornerMasks) changed |= image.MaskPass(m, kCornerPruned);
  }
  return std::move(image.pixels);
}
