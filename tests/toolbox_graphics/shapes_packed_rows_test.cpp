// Packed pixel rows of pictures: banded indexed rows and direct-colour rows
// reach the pixel copier with the right rows, and short data is refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace shapes_packed_rows_test {

// Puts a recorder in place of the CopyBits service to see what the row unpackers hand to it. The
// fixture swaps CaptureCopyBits in and out around each test, and each captured call goes into
// gCalls with its rectangles, mode and first pixel row. Tests pass hand-made rows to
// CopyBitsBanded or DrawDirectPixels and check both the calls and the returned pointer, which must
// stand just after the rows. A test that looks at firstRow must set gRowBytes beforehand, since
// SetUp clears only gCalls.
struct CopyCall {
  std::vector<uint8_t> firstRow;
  Rect src, dst;
  int16_t mode;
};
std::vector<CopyCall> gCalls;
int32_t gRowBytes = 0;

void CaptureCopyBits(const BitMap* src, const BitMap*, const Rect* srcRect, const Rect* dstRect,
                     int16_t mode, RgnHandle) {
  CopyCall call{{}, *srcRect, *dstRect, mode};
  const uint8_t* base = nullptr;
  // baseAddr holds either a real address or a small scale value. In the second case src is the
  // portBits member inside a GrafPort, so stepping back by its offset gives the port that knows
  // its pixels.
  if (src->baseAddr > 256) {
    base = reinterpret_cast<const uint8_t*>(src->baseAddr);
  } else {
    // A scale in the base-address field: the bitmap is a port's.
    auto* port = reinterpret_cast<GrafPtr>(reinterpret_cast<uintptr_t>(src) - offsetof(GrafPort, portBits));
    base = GetPortPixelBase(port);
  }
  // The bytes are copied during the call because the source buffer may be gone once the caller
  // returns. At least gRowBytes bytes must be readable at base.
  if (base) call.firstRow.assign(base, base + gRowBytes);
  gCalls.push_back(call);
}

class PackedRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(16, 16);
    saved = gGraphicsServices.CopyBits;
    gGraphicsServices.CopyBits = CaptureCopyBits;
    gCalls.clear();
  }
  void TearDown() override {
    gGraphicsServices.CopyBits = saved;
    DisposeGWorld(world);
  }
  GWorldPtr world = nullptr;
  decltype(gGraphicsServices.CopyBits) saved = nullptr;
};

PixMap IndexedMap(int16_t width, int16_t rows, int16_t rowBytes) {
  PixMap map;
  std::memset(&map, 0, sizeof map);
  // The high bit marks a PixMap rather than a BitMap, so 10 bytes a row are stored as 0x800A.
  map.rowBytes = uint16_t(rowBytes | 0x8000);
  map.bounds = Rect{0, 0, rows, width};
  map.pixelSize = 8;
  map.cmpCount = 1;
  map.cmpSize = 8;
  return map;
}

TEST_F(PackedRowsTest, PackedRowsAreUnpackedBeforeCopying) {
  std::vector<uint8_t> row(10, 0x33), packed(64);
  row[9] = 0x44;
  std::vector<uint8_t> data;
  for (int r = 0; r < 2; ++r) {
    const uint8_t* src = row.data();
    uint8_t* dst = packed.data();
    PackBits(&src, &dst, 10);
    // PackBits has moved dst past its output, so the difference is the packed length, which
    // precedes the row as one byte.
    data.push_back(uint8_t(dst - packed.data()));
    data.insert(data.end(), packed.data(), dst);
  }
  data.push_back(0xEE);  // what follows the rows
  PixMap map = IndexedMap(10, 2, 10);
  gRowBytes = 10;
  Rect src = map.bounds, dst = {0, 0, 2, 10};
  const uint8_t* after = CopyBitsBanded(data.data(), data.data() + data.size(), &map, &src, &dst, srcCopy);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after, 0xEE);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].firstRow, row);
  EXPECT_EQ(map.baseAddr, 0u);  // not left pointing at a freed buffer
}

TEST_F(PackedRowsTest, ShortPackedDataIsRefused) {
  std::vector<uint8_t> data = {5, 0x02, 1, 2};  // row claims 5 bytes, 4 present
  PixMap map = IndexedMap(10, 2, 10);
  Rect src = map.bounds, dst = src;
  EXPECT_EQ(CopyBitsBanded(data.data(), data.data() + data.size(), &map, &src, &dst, srcCopy), nullptr);
  std::vector<uint8_t> raw(5);
  // Rows of 4 bytes are below the packing limit of 8 and carry no counts, so 3 * 4 bytes are
  // needed.
  PixMap narrow = IndexedMap(4, 3, 4);  // unpacked rows: needs 12 bytes
  EXPECT_EQ(CopyBitsBanded(raw.data(), raw.data() + raw.size(), &narrow, &src, &dst, srcCopy), nullptr);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(PackedRowsTest, HiddenPenSkipsTheCopyButConsumesTheRows) {
  std::vector<uint8_t> raw(12, 7);
  PixMap narrow = IndexedMap(4, 3, 4);
  Rect src = narrow.bounds, dst = src;
  // A negative pnVis hides the pen. The end pointer must still come back, or whoever reads on
  // would take pixel rows for the data after them.
  world->pnVis = -1;
  EXPECT_EQ(CopyBitsBanded(raw.data(), raw.data() + raw.size(), &narrow, &src, &dst, srcCopy),
            raw.data() + 12);
  world->pnVis = 0;
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(PackedRowsTest, DirectSixteenBitRowsFillAnOffscreen) {
  // Two pixels: pure red and pure blue (x rrrrr ggggg bbbbb), one literal run.
  std::vector<uint8_t> data = {5, 0x01, 0x7C, 0x00, 0x00, 0x1F, 0xEE};
  PixMap map;
  std::memset(&map, 0, sizeof map);
  map.rowBytes = 0x8000 | 8;  // stored rows of 8 bytes or more are packed
  map.bounds = Rect{0, 0, 1, 2};
  map.packType = 3;
  map.pixelSize = 16;
  Rect dst = {0, 0, 1, 2};
  gRowBytes = 6;
  const uint8_t* after = DrawDirectPixels(data.data(), data.data() + data.size(), &map, &dst, srcCopy);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after, 0xEE);
  ASSERT_EQ(gCalls.size(), 1u);
  // Two pixels of three bytes, blue first: 0x7C00 has all five red bits set and becomes 00 00 FF,
  // 0x001F becomes FF 00 00.
  EXPECT_EQ(gCalls[0].firstRow, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(GetPort(), world);
  std::vector<uint8_t> truncated(data.begin(), data.begin() + 3);
  EXPECT_EQ(DrawDirectPixels(truncated.data(), truncated.data() + truncated.size(), &map, &dst, srcCopy),
            nullptr);
}

}  // namespace shapes_packed_rows_test
