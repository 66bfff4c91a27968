// Region bytes and packed rows from pictures are untrusted: mutated copies
// of valid data must be refused or, when accepted, be safe to use.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace regions_mutation_test {

TEST(RegionMutation, MutatedRegionBytesAreRefusedOrSafe) {
  InitQuickDrawGlobals();
  GWorldPtr world = NewWhiteTestWorld(40, 40);
  RgnHandle a = NewRgn(), b = NewRgn(), u = NewRgn();
  SetRectRgn(a, 0, 0, 20, 20);
  SetRectRgn(b, 10, 10, 30, 35);
  UnionRgn(a, b, u);
  SetRectRgn(b, 5, 22, 8, 25);
  XorRgn(u, b, u);
  Handle bytes = NewHandleGuarded(0);
  ASSERT_TRUE(RgnToPictureBytes(u, bytes));
  std::vector<uint8_t> valid(reinterpret_cast<uint8_t*>(*bytes),
                             reinterpret_cast<uint8_t*>(*bytes) + GetHandleSize(bytes));
  std::mt19937 random(1234);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> data = valid;
    int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes; ++c) {
      size_t at = random() % data.size();
      switch (random() % 3) {
        case 0: data[at] = uint8_t(random()); break;
        case 1: data[at] ^= uint8_t(1u << (random() % 8)); break;
        default: data.resize(at + 1); break;
      }
    }
    RgnHandle rgn = RgnFromPictureBytes(data.data(), data.size());
    if (!rgn) continue;
    ++accepted;
    PtInRgn(Point{15, 15}, rgn);
    Rect r = {0, 0, 40, 40};
    RectInRgn(&r, rgn);
    UnionRgn(rgn, a, u);
    SectRgn(rgn, u, u);
    DiffRgn(u, rgn, u);
    PaintRgn(rgn);
    FrameRgn(rgn);
    SetClip(rgn);
    PaintRect(&r);
    ClipRect(&r);
    DisposeRgn(rgn);
  }
  EXPECT_GT(accepted, 0);
  DisposeHandleGuarded(bytes);
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(u);
  DisposeGWorld(world);
}

TEST(RegionMutation, RandomPackedRowsNeverOverrun) {
  std::mt19937 random(99);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> data(random() % 40);
    for (uint8_t& byte : data) byte = uint8_t(random());
    int32_t rowBytes = int32_t(random() % 64);
    std::vector<uint8_t> row(size_t(rowBytes) + 1, 0xA5);
    const uint8_t* in = data.data();
    UnpackBits(&in, data.data() + data.size(), row.data(), rowBytes);
    EXPECT_LE(in, data.data() + data.size());
    EXPECT_EQ(row[size_t(rowBytes)], 0xA5);  // nothing written past the row
  }
}

}  // namespace regions_mutation_test
