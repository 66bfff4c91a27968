// Edge cases of ovals, arcs, rounded rectangles and polygons, what they
// record, and PackBits coding of pixel rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace shapes_basic_test {

class ShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(32, 24);
  }
  void TearDown() override { DisposeGWorld(world); }
  int BlackPixels() {
    int count = 0;
    for (int y = 0; y < world->dibHeight; ++y)
      for (int x = 0; x < world->dibWidth; ++x) count += DevicePixel(world, x, y) == 0;
    return count;
  }
  GWorldPtr world = nullptr;
};

TEST_F(ShapeTest, TinyOvalsPaintTheirTopLeftPixel) {
  Rect one = {0, 0, 1, 1};
  PaintOval(&one);
  EXPECT_EQ(BlackPixels(), 1);
  EXPECT_EQ(DevicePixel(world, 0, 0), 0);
  Rect empty = {5, 5, 5, 5};
  PaintOval(&empty);
  EXPECT_EQ(BlackPixels(), 2);
  EXPECT_EQ(DevicePixel(world, 5, 5), 0);
}

TEST_F(ShapeTest, FlatOvalErasesNothing) {
  Rect all = {0, 0, 24, 32};
  PaintRect(&all);
  Rect flat = {0, 0, 1, 5};
  EraseOval(&flat);
  EXPECT_EQ(BlackPixels(), 24 * 32);
}

TEST_F(ShapeTest, OvalFillStaysInsideItsRectangle) {
  const Rect cases[] = {{2, 3, 9, 10}, {0, 0, 4, 20}, {1, 1, 22, 6}, {3, 3, 6, 6}, {0, 0, 2, 2}};
  for (const Rect& r : cases) {
    Rect all = {0, 0, 24, 32};
    EraseRect(&all);
    PaintOval(&r);
    int inside = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        if (DevicePixel(world, x, y) == 0) {
          EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
              << x << "," << y << " outside " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
          ++inside;
        }
    EXPECT_GT(inside, 0);
    // The centre is always covered.
    EXPECT_EQ(DevicePixel(world, (r.left + r.right) / 2, (r.top + r.bottom) / 2), 0);
  }
}

TEST_F(ShapeTest, InvertedShapesDoNotCrash) {
  Rect inverted = {20, 20, 2, 2};
  FrameOval(&inverted);
  EraseOval(&inverted);
  InvertOval(&inverted);
  FrameRoundRect(&inverted, 8, 8);
  PaintRoundRect(&inverted, 8, 8);
  FrameArc(&inverted, 0, 90);
  PaintArc(&inverted, 0, 90);
  Rect huge = {-32768, -32768, 32767, 32767};
  PaintOval(&huge);
  FrameOval(&huge);
  FrameRoundRect(&huge, 32767, 32767);
  EXPECT_EQ(GetPort(), world);
}

TEST_F(ShapeTest, FillArcUsesTheLastFillPattern) {
  Rect tiny = {0, 0, 0, 0};
  FillRect(&tiny, &qdGray);  // only leaves its pattern behind
  Rect r = {0, 0, 20, 20};
  FillArc(&r, 0, 360);
  std::string row = DeviceRow(world, 10, 2, 18);
  EXPECT_NE(row.find("#.#."), std::string::npos) << row;
  EXPECT_EQ(row.find("##"), std::string::npos) << row;
}

TEST_F(ShapeTest, PaintArcCoversItsQuarter) {
  Rect r = {0, 0, 20, 20};
  PaintArc(&r, 90, 90);  // 3 o'clock to 6 o'clock: the lower right quarter
  EXPECT_EQ(DevicePixel(world, 14, 14), 0);
  EXPECT_EQ(DevicePixel(world, 5, 5), 0xFFFFFF);
  EXPECT_EQ(DevicePixel(world, 5, 14), 0xFFFFFF);
  EXPECT_EQ(DevicePixel(world, 14, 5), 0xFFFFFF);
}

TEST_F(ShapeTest, ArcPointsFollowTheClock) {
  Rect r = {0, 0, 20, 20};
  struct {
    int angle;
    int16_t h, v;
  } cases[] = {{0, 10, 0}, {90, 20, 10}, {180, 10, 20}, {270, 0, 10}, {-90, 0, 10}};
  for (auto& c : cases) {
    Point p = ArcPoint(&r, c.angle);
    EXPECT_EQ(p.h, c.h) << c.angle;
    EXPECT_EQ(p.v, c.v) << c.angle;
  }
}

TEST_F(ShapeTest, RoundRectRecordsOvalSizeFirst) {
  RecordingCapture capture(world);
  Rect r = {0, 0, 10, 10};
  FrameRoundRect(&r, 6, 4);
  FillRoundRect(&r, 6, 4, &qdGray);
  FillOval(&r, &qdGray);
  FrameArc(&r, 10, 20);
  EXPECT_EQ(capture.opcodes(),
            (std::vector<uint16_t>{0x0B, 0x40, 0x0B, 0x0A, 0x44, 0x0A, 0x54, 0x60}));
  Point size;
  std::memcpy(&size, capture.ops()[0].data.data(), 4);
  EXPECT_EQ(size.v, 4);
  EXPECT_EQ(size.h, 6);
  EXPECT_EQ(capture.ops().back().data.size(), 12u);
}

TEST_F(ShapeTest, InvertOvalIsRecordedAsAnInvertedRegion) {
  RecordingCapture capture(world);
  Rect r = {0, 0, 10, 10};
  InvertOval(&r);
  ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x83}));
  EXPECT_GT(capture.ops()[0].data.size(), 10u);
}

TEST_F(ShapeTest, InvertRoundRectInvertsOutlineAndInside) {
  Rect r = {2, 2, 14, 14};
  InvertRoundRect(&r, 6, 6);
  int inverted = BlackPixels();
  EXPECT_GT(inverted, 100);
  EXPECT_EQ(DevicePixel(world, 8, 2), 0);  // the top edge is inverted too
  InvertRoundRect(&r, 6, 6);
  EXPECT_EQ(BlackPixels(), 0);
}

// Every row of a filled convex shape is one run inside its rectangle: no
// stripes left by outline pixels that the region scan lines missed.
TEST(ShapeFills, RegionFillsAreSolidAtEveryRadius) {
  InitQuickDrawGlobals();
  GWorldPtr world = NewWhiteTestWorld(150, 150);
  auto solid = [&](const Rect& r) {
    for (int y = 0; y < 150; ++y) {
      std::string row = DeviceRow(world, y, 0, 150);
      size_t a = row.find('#'), b = row.rfind('#');
      if (a == std::string::npos) continue;
      if (y < r.top || y >= r.bottom || int(a) < r.left || int(b) >= r.right) return false;
      if (row.substr(a, b - a + 1).find('.') != std::string::npos) return false;
    }
    return true;
  };
  Rect all = {0, 0, 150, 150};
  for (int radius = 0; radius <= 64; ++radius) {
    Rect r = {2, 2, int16_t(2 * radius + 10), int16_t(2 * radius + 14)};
    EraseRect(&all);
    PaintRoundRect(&r, int16_t(2 * radius), int16_t(2 * radius));
    EXPECT_TRUE(solid(r)) << "round rectangle, radius " << radius;
    Rect o = {2, 2, int16_t(2 * radius + 2), int16_t(2 * radius + 2 + radius / 2)};
    EraseRect(&all);
    PaintArc(&o, 0, 360);
    EXPECT_TRUE(solid(o)) << "full arc, radius " << radius;
    EraseRect(&all);
    InvertOval(&o);
    EXPECT_TRUE(solid(o)) << "inverted oval, radius " << radius;
  }
  DisposeGWorld(world);
}

TEST_F(ShapeTest, PolygonsWithFewPointsDrawNothing) {
  PolyHandle none = OpenPoly();
  ClosePoly();
  EXPECT_EQ(GetPolyPointCount(none), 0);
  Rect box;
  std::memcpy(&box, *none + 2, 8);
  EXPECT_EQ(box.top, 32000);
  EXPECT_EQ(box.bottom, -32000);
  PolyHandle one = OpenPoly();
  MoveTo(5, 5);
  ClosePoly();
  for (PolyHandle poly : {none, one}) {
    FramePoly(poly);
    PaintPoly(poly);
    ErasePoly(poly);
    InvertPoly(poly);
    FillPoly(poly, &qdGray);
  }
  EXPECT_EQ(BlackPixels(), 0);
  KillPoly(none);
  KillPoly(one);
}

TEST_F(ShapeTest, MalformedPolygonDataIsIgnored) {
  Handle poly = NewHandleGuarded(14);
  int16_t size = 30000;  // claims more points than the handle holds
  std::memcpy(*poly, &size, 2);
  Rect box = {0, 0, 20, 20};
  std::memcpy(*poly + 2, &box, 8);
  std::memset(*poly + 10, 0, 4);
  EXPECT_EQ(GetPolyPointCount(poly), 0);
  PaintPoly(poly);
  FramePoly(poly);
  OffsetPoly(poly, 3, 3);
  EXPECT_EQ(BlackPixels(), 0);
  DisposeHandleGuarded(poly);
}

TEST_F(ShapeTest, PolygonCollectsLinesAndFills) {
  PolyHandle poly = OpenPoly();
  MoveTo(2, 2);
  LineTo(12, 2);
  LineTo(12, 8);
  LineTo(2, 8);
  ClosePoly();
  EXPECT_EQ(world->pnVis, 0);
  EXPECT_EQ(BlackPixels(), 0);  // lines only collect points while open
  ASSERT_EQ(GetPolyPointCount(poly), 4);
  Rect box;
  std::memcpy(&box, *poly + 2, 8);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 9);
  EXPECT_EQ(box.right, 13);
  PaintPoly(poly);
  EXPECT_EQ(DeviceRow(world, 2, 0, 14), "..##########..");
  EXPECT_EQ(DeviceRow(world, 7, 0, 14), "..##########..");
  EXPECT_EQ(DeviceRow(world, 8, 0, 14), "..............");
  KillPoly(poly);
}

TEST(PackBitsRows, TwoHundredEqualBytes) {
  std::vector<uint8_t> row(200, 0x5A), packed(300);
  const uint8_t* src = row.data();
  uint8_t* dst = packed.data();
  PackBits(&src, &dst, 200);
  EXPECT_EQ(src, row.data() + 200);
  ASSERT_EQ(dst - packed.data(), 4);
  EXPECT_EQ(packed[0], 0x82);
  EXPECT_EQ(packed[1], 0x5A);
  EXPECT_EQ(packed[2], 0xB8);
  EXPECT_EQ(packed[3], 0x5A);
}

TEST(PackBitsRows, EncodingTable) {
  struct {
    std::vector<uint8_t> row, packed;
  } cases[] = {
      {{1}, {0x00, 1}},
      {{1, 1}, {0x01, 1, 1}},
      {{1, 1, 1}, {0xFE, 1}},
      {{1, 2, 3}, {0x02, 1, 2, 3}},
      {{1, 2, 2, 2, 3}, {0x00, 1, 0xFE, 2, 0x00, 3}},
      {{7, 7, 7, 7, 1, 2}, {0xFD, 7, 0x01, 1, 2}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> out(c.row.size() * 2 + 4);
    const uint8_t* src = c.row.data();
    uint8_t* dst = out.data();
    PackBits(&src, &dst, int16_t(c.row.size()));
    out.resize(size_t(dst - out.data()));
    EXPECT_EQ(out, c.packed);
  }
}

TEST(PackBitsRows, LongLiteralsSplitAt127) {
  std::vector<uint8_t> row(300);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + (i >> 3));
  std::vector<uint8_t> packed(400), back(300);
  const uint8_t* src = row.data();
  uint8_t* dst = packed.data();
  PackBits(&src, &dst, 300);
  EXPECT_EQ(packed[0], 126);  // 127 literal bytes
  const uint8_t* in = packed.data();
  EXPECT_TRUE(UnpackBits(&in, dst, back.data(), 300));
  EXPECT_EQ(in, dst);
  EXPECT_EQ(back, row);
}

TEST(PackBitsRows, BadPackedDataIsCaught) {
  struct {
    const char* what;
    std::vector<uint8_t> packed;
    int32_t rowBytes;
  } cases[] = {
      {"data ends inside a literal", {0x05, 1, 2}, 6},
      {"data ends before a run byte", {0xFE}, 3},
      {"run longer than the row", {0x80 | 0x7F, 9}, 4},
      {"literal longer than the row", {0x04, 1, 2, 3, 4, 5}, 2},
      {"no data", {}, 4},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> row(size_t(c.rowBytes), 0xEE);
    const uint8_t* in = c.packed.data();
    EXPECT_FALSE(UnpackBits(&in, c.packed.data() + c.packed.size(), row.data(), c.rowBytes)) << c.what;
    EXPECT_LE(in, c.packed.data() + c.packed.size()) << c.what;
  }
}

}  // namespace shapes_basic_test
