// Run-length storage of page bitmaps: the byte layout of items, the marker
// rule, round trips, targets of another size and damaged data.
#include "pdfcapture/pages/page_bitmaps_packing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace page_bitmaps_packing_test {

// Checks the run-length format of 24-bit page bitmaps from both ends: pixel maps are packed into a
// Handle whose bytes are compared with exact expectations, and packed or hand-written bytes are
// unpacked into targets of equal or other size. PixelMap owns the pixel rows, width * 3 bytes plus
// optional padding, and presets them to 0xEE so that untouched bytes stay recognisable. Bytes and
// HandleOf carry data between Handles and vectors. The tests own the Handles they pack or build
// and have to dispose of them.
struct PixelMap {
  int32_t width, height, rowBytes;
  std::vector<uint8_t> bytes;
  PixelMap(int32_t w, int32_t h, int32_t padding = 0)
      : width(w),
        height(h),
        rowBytes(w * 3 + padding),
        bytes(static_cast<size_t>(rowBytes) * h, 0xEE) {}
  // No bounds check, so x and y must lie inside the map. With width 3 and padding 3 a row takes 12
  // bytes, and At(1, 1) is offset 12 + 3 = 15.
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + y * rowBytes + x * 3; }
  void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = At(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  void Fill(uint8_t b, uint8_t g, uint8_t r) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) Set(x, y, b, g, r);
  }
};

// Returns a copy that outlives the Handle. The Handle is dereferenced at once, so callers assert
// that it is not null first.
std::vector<uint8_t> Bytes(Handle h) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

Handle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  // An empty vector may hand out a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// A page background pixel as the page bitmap is erased with.
constexpr uint8_t kBgB = 0xEE, kBgG = 0xFF, kBgR = 0xFF;

TEST(PageBitmapPacking, ItemLayoutTable) {
  struct Case {
    const char* name;
    int32_t width;
    std::vector<std::vector<uint8_t>> pixels;  // one row
    std::vector<uint8_t> items;                // after the header
  };
  // A run is 111, the pixel count less one in two bytes, then the pixel once; a single pixel is
  // just its three bytes. The first byte alone tells them apart, so a pixel starting with 111 is
  // stored with 112 there, in a run too: three pixels {111, 0, 0} become 111, 2, 0, 112, 0, 0.
  const std::vector<Case> cases = {
      {"ten background pixels are one run with count field 9",
       10,
       std::vector<std::vector<uint8_t>>(10, {kBgB, kBgG, kBgR}),
       {111, 9, 0, kBgB, kBgG, kBgR}},
      {"a black pixel between background runs is 3 bytes",
       5,
       {{kBgB, kBgG, kBgR}, {kBgB, kBgG, kBgR}, {0, 0, 0}, {kBgB, kBgG, kBgR}, {kBgB, kBgG, kBgR}},
       {111, 1, 0, kBgB, kBgG, kBgR, 0, 0, 0, 111, 1, 0, kBgB, kBgG, kBgR}},
      {"a lone pixel whose first byte is the marker is stored with 112",
       2,
       {{111, 2, 3}, {4, 5, 6}},
       {112, 2, 3, 4, 5, 6}},
      {"a run of marker pixels keeps the marker only in front",
       3,
       {{111, 0, 0}, {111, 0, 0}, {111, 0, 0}},
       {111, 2, 0, 112, 0, 0}},
      {"pixels differing only in their last byte are not merged",
       2,
       {{1, 2, 3}, {1, 2, 4}},
       {1, 2, 3, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelMap map(c.width, 1);
    for (int32_t x = 0; x < c.width; ++x) {
      map.Set(x, 0, c.pixels[x][0], c.pixels[x][1], c.pixels[x][2]);
    }
    Handle h = PackPageBitmap(map.bytes.data(), map.width, map.height, map.rowBytes);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> packed = Bytes(h);
    // Without at least four bytes, the begin() + 4 iterators below would pass the end of the
    // vector.
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 4),
              (std::vector<uint8_t>{0, static_cast<uint8_t>(c.width), 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 4, packed.end()), c.items);
    // The measured size counts the header as well and must match the packed size to the byte.
    EXPECT_EQ(MeasurePackedPageBitmap(map.bytes.data(), map.width, map.height, map.rowBytes),
              static_cast<int64_t>(packed.size()));
    DisposeHandle(h);
  }
}

// The 600 pixels are all equal, so only the row end can split them: the result is two runs of 300
// and 4 + 2 * 6 = 16 bytes in all.
TEST(PageBitmapPacking, HeaderIsBigEndianAndRunsNeverSpanRows) {
  PixelMap map(300, 2);
  map.Fill(kBgB, kBgG, kBgR);
  Handle h = PackPageBitmap(map.bytes.data(), map.width, map.height, map.rowBytes);
  ASSERT_NE(h, nullptr);
  // 300 = 0x012C; two rows of one run each, count field 299 = 0x012B little-endian.
  EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0x02,             //
                                            111, 0x2B, 0x01, kBgB, kBgG, kBgR,  //
                                            111, 0x2B, 0x01, kBgB, kBgG, kBgR}));
  DisposeHandle(h);
}

TEST(PageBitmapPacking, RoundTripRestoresEveryPixelButTheMarker) {
  std::mt19937 random(12);
  for (int trial = 0; trial < 20; ++trial) {
    int32_t width = 1 + static_cast<int32_t>(random() % 70);
    int32_t height = 1 + static_cast<int32_t>(random() % 9);
    PixelMap map(width, height, static_cast<int32_t>(random() % 5));
    // Few distinct values so that runs, singles and marker bytes all occur.
    const uint8_t values[] = {0, 111, 112, 255};
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Two times in three the left neighbour is repeated, which builds runs; column 0 has no
        // neighbour and always draws a new pixel.
        if (x > 0 && random() % 3 != 0) {
          memcpy(map.At(x, y), map.At(x - 1, y), 3);
        } else {
          map.Set(x, y, values[random() % 4], values[random() % 4], values[random() % 4]);
        }
      }
    }
    Handle h = PackPageBitmap(map.bytes.data(), width, height, map.rowBytes);
    ASSERT_NE(h, nullptr);
    // The padding of 7 differs from the source's 0 to 4, so unpacking has to step by the target's
    // own row length.
    PixelMap back(width, height, 7);
    ASSERT_TRUE(UnpackPageBitmap(h, back.bytes.data(), width, height, back.rowBytes));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t expected[3];
        memcpy(expected, map.At(x, y), 3);
        // Only the first byte of a pixel may change; a 111 in the second or third byte must come
        // back as it was.
        if (expected[0] == 111) expected[0] = 112;
        ASSERT_EQ(0, memcmp(back.At(x, y), expected, 3))
            << "trial " << trial << " at " << x << "," << y;
      }
    }
    DisposeHandle(h);
  }
}

TEST(PageBitmapPacking, EmptyMapIsJustTheHeader) {
  Handle h = PackPageBitmap(nullptr, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{0, 0, 0, 0}));
  DisposeHandle(h);
}

TEST(PageBitmapPacking, SidesBeyondTheHeaderAreRefused) {
  EXPECT_EQ(MeasurePackedPageBitmap(nullptr, 65536, 1, 65536 * 3), -1);
  // 65536 needs 17 bits and a header field has 16. The zero height shows that the width alone is
  // enough for a refusal, even with no pixels to store.
  EXPECT_EQ(PackPageBitmap(nullptr, 65536, 0, 65536 * 3), nullptr);
  EXPECT_EQ(MeasurePackedPageBitmap(nullptr, 4, 4, 11), -1);  // rows shorter than their pixels
}

TEST(PageBitmapUnpacking, TargetsOfAnotherSizeStayInTheirBounds) {
  PixelMap map(6, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      map.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9);
  Handle h = PackPageBitmap(map.bytes.data(), 6, 4, map.rowBytes);
  ASSERT_NE(h, nullptr);

  // Smaller: only its own rows and columns; the guard bytes after each row stay.
  PixelMap small(3, 2, 3);
  ASSERT_TRUE(UnpackPageBitmap(h, small.bytes.data(), 3, 2, small.rowBytes));
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(small.At(x, y)[0], x);
      EXPECT_EQ(small.At(x, y)[1], y);
    }
    // Three pixels fill bytes 0 to 8 of the 12-byte row; bytes 9 to 11 must keep their preset
    // value.
    for (int32_t i = 9; i < 12; ++i) EXPECT_EQ(small.bytes[y * small.rowBytes + i], 0xEE);
  }

  // Larger: cleared first, then the stored part written.
  PixelMap large(8, 5);
  ASSERT_TRUE(UnpackPageBitmap(h, large.bytes.data(), 8, 5, large.rowBytes));
  EXPECT_EQ(large.At(5, 3)[0], 5);
  EXPECT_EQ(large.At(5, 3)[1], 3);
  const uint8_t zero[3] = {0, 0, 0};
  // Column 6 is the first one right of the stored 6 x 4 part and row 4 the first one below it.
  // Both held 0xEE before, so zeros prove the clearing.
  EXPECT_EQ(0, memcmp(large.At(6, 0), zero, 3));
  EXPECT_EQ(0, memcmp(large.At(0, 4), zero, 3));
  DisposeHandle(h);
}

TEST(PageBitmapUnpacking, DamagedDataIsRefusedWithoutOverrun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The count field holds one less than the run length: 4 asks for five pixels in a row of four,
  // and 0xFFFF for 65536. In the cut run the count of four fits the row, but only one of the
  // pixel's three bytes follows.
  const std::vector<Case> cases = {
      {"shorter than the header", {0, 2}},
      {"rows missing", {0, 2, 0, 2, 1, 2, 3, 4, 5, 6}},
      {"pixel cut short", {0, 1, 0, 1, 1, 2}},
      {"run cut short", {0, 4, 0, 1, 111, 3, 0, 1}},
      {"run longer than its row", {0, 4, 0, 1, 111, 4, 0, 1, 2, 3}},
      {"run with the largest count", {0, 4, 0, 1, 111, 0xFF, 0xFF, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h = HandleOf(c.bytes);
    // An exactly sized target, so that AddressSanitizer sees any overrun.
    int32_t width = 0, height = 0;
    if (GetPackedPageBitmapSize(h, &width, &height)) {
      std::vector<uint8_t> target(static_cast<size_t>(width) * height * 3);
      EXPECT_FALSE(UnpackPageBitmap(h, target.data(), width, height, width * 3));
    } else {
      // With no readable size, a one-pixel target still lets the unpacker be called and refuse the
      // data itself.
      uint8_t target[3];
      EXPECT_FALSE(UnpackPageBitmap(h, target, 1, 1, 3));
    }
    DisposeHandle(h);
  }
  uint8_t target[3];
  EXPECT_FALSE(UnpackPageBitmap(nullptr, target, 1, 1, 3));
}

TEST(PageBitmapUnpacking, RandomDamageNeverReadsOrWritesOutOfBounds) {
  PixelMap map(40, 6);
  std::mt19937 random(7);
  // The first bytes are 0, 100 or 200, so neighbours often match and the good data holds both runs
  // and single pixels, with no pixel that starts with the marker.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 40; ++x) map.Set(x, y, static_cast<uint8_t>(random() % 3) * 100, 0, 0);
  Handle good = PackPageBitmap(map.bytes.data(), 40, 6, map.rowBytes);
  ASSERT_NE(good, nullptr);
  std::vector<uint8_t> bytes = Bytes(good);
  DisposeHandle(good);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<uint8_t> damaged = bytes;
    size_t cut = 4 + random() % (damaged.size() - 4);
    if (trial % 2) damaged.resize(cut);
    for (int i = 0; i < 3; ++i)
      damaged[4 + random() % (damaged.size() - 4)] = random() % 2 ? 111 : random();
    Handle h = HandleOf(damaged);
    std::vector<uint8_t> target(40 * 6 * 3);
    // The result is left unchecked because changed bytes can still form valid items, for instance
    // when only a colour was hit. The target is exactly 720 bytes, so that a memory checker can
    // notice a write past it.
    UnpackPageBitmap(h, target.data(), 40, 6, 40 * 3);
    DisposeHandle(h);
  }
}

}  // namespace page_bitmaps_packing_test
