// Region data, the set algebra on scan lines, point and rectangle tests,
// and the 16-bit form pictures store.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace regions_algebra_test {

RgnHandle Rgn(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  RgnHandle rgn = NewRgn();
  SetRectRgn(rgn, left, top, right, bottom);
  return rgn;
}

std::vector<int16_t> ScanWords(RgnHandle rgn) {
  const int16_t* data = GetRgnScanData(rgn);
  if (!data) return {};
  return std::vector<int16_t>(data, data + (GetRgnSize(rgn) - 10) / 2);
}

bool BoxIs(RgnHandle rgn, Rect expected) {
  Rect box = GetRgnBBox(rgn);
  return EqualRect(&box, &expected);
}

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override { InitQuickDrawGlobals(); }
};

TEST_F(RegionTest, NewRegionIsEmptyRectangle) {
  RgnHandle rgn = NewRgn();
  EXPECT_EQ(GetRgnSize(rgn), 10);
  EXPECT_TRUE(BoxIs(rgn, Rect{0, 0, 0, 0}));
  EXPECT_TRUE(EmptyRgn(rgn));
  DisposeRgn(rgn);
}

TEST_F(RegionTest, IntersectionOfRectangles) {
  struct {
    Rect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {10, 10, 0, 0}, {0, 0, 0, 0}},
  };
  for (auto& c : cases) {
    RgnHandle a = Rgn(c.a.top, c.a.left, c.a.bottom, c.a.right);
    RgnHandle b = Rgn(c.b.top, c.b.left, c.b.bottom, c.b.right);
    RgnHandle d = NewRgn();
    SectRgn(a, b, d);
    EXPECT_TRUE(IsRectRgn(d));
    EXPECT_TRUE(BoxIs(d, c.expected));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(d);
  }
}

TEST_F(RegionTest, UnionOfEmptyAndRectangleIsTheRectangle) {
  RgnHandle empty = NewRgn(), r = Rgn(1, 2, 3, 4), d = NewRgn();
  UnionRgn(empty, r, d);
  EXPECT_TRUE(EqualRgn(d, r));
  UnionRgn(r, empty, d);
  EXPECT_TRUE(EqualRgn(d, r));
  DisposeRgn(empty);
  DisposeRgn(r);
  DisposeRgn(d);
}

TEST_F(RegionTest, UnionOfOverlappingRectanglesHasScanLines) {
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(5, 5, 15, 15), d = NewRgn();
  UnionRgn(a, b, d);
  EXPECT_FALSE(IsRectRgn(d));
  EXPECT_EQ(ScanWords(d), (std::vector<int16_t>{0, 0, 10, 0x7FFF, 5, 10, 15, 0x7FFF, 10, 0, 5,
                                                0x7FFF, 15, 5, 15, 0x7FFF, 0x7FFF}));
  // The box bottom is one past the last scan line's row.
  EXPECT_TRUE(BoxIs(d, Rect{0, 0, 16, 15}));
  EXPECT_EQ(GetRgnSize(d), 10 + 17 * 2);
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(d);
}

TEST_F(RegionTest, UnionOfAdjacentRectanglesIsOneRectangle) {
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(0, 10, 10, 20), d = NewRgn();
  UnionRgn(a, b, d);
  EXPECT_TRUE(IsRectRgn(d));
  EXPECT_TRUE(BoxIs(d, Rect{0, 0, 10, 20}));
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(d);
}

TEST_F(RegionTest, DifferenceAndExclusiveOr) {
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(0, 5, 10, 10), d = NewRgn();
  DiffRgn(a, b, d);
  EXPECT_TRUE(IsRectRgn(d));
  EXPECT_TRUE(BoxIs(d, Rect{0, 0, 10, 5}));
  RgnHandle c = Rgn(5, 5, 15, 15);
  XorRgn(a, c, d);
  struct {
    int16_t h, v;
    bool in;
  } points[] = {{2, 2, true}, {7, 7, false}, {12, 12, true}, {12, 2, false}, {9, 4, true},
                {4, 9, true}, {14, 14, true}, {15, 14, false}};
  for (auto& p : points) EXPECT_EQ(PtInRgn(Point{p.v, p.h}, d), p.in) << p.h << "," << p.v;
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(c);
  DisposeRgn(d);
}

TEST_F(RegionTest, OffsetKeepsUnboundedEdges) {
  RgnHandle r = Rgn(-32000, 0, 32000, 10);
  OffsetRgn(r, 5, 5);
  EXPECT_TRUE(BoxIs(r, Rect{-32000, 5, 32000, 15}));
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(5, 5, 15, 15), u = NewRgn();
  UnionRgn(a, b, u);
  OffsetRgn(u, 100, -3);
  EXPECT_TRUE(PtInRgn(Point{-3, 100}, u));
  EXPECT_FALSE(PtInRgn(Point{-3, 99}, u));
  EXPECT_EQ(ScanWords(u)[0], -3);
  EXPECT_EQ(ScanWords(u)[1], 100);
  DisposeRgn(r);
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(u);
}

TEST_F(RegionTest, RectInRgnNeedsASharedPixel) {
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(5, 5, 15, 15), u = NewRgn();
  UnionRgn(a, b, u);
  Rect inside = {1, 1, 2, 2}, notch = {11, 1, 14, 4}, touching = {10, 10, 12, 12};
  EXPECT_TRUE(RectInRgn(&inside, u));
  EXPECT_FALSE(RectInRgn(&notch, u));
  EXPECT_TRUE(RectInRgn(&touching, u));
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(u);
}

TEST_F(RegionTest, LargeRegionsKeepTheirSizeWithoutWrapping) {
  // Two combs of 3000 teeth each: four scan lines of 6000 points, more
  // bytes than a 16-bit size word can count.
  RgnHandle comb = NewRgn(), tooth = NewRgn(), lower = NewRgn();
  for (int16_t i = 0; i < 3000; ++i) {
    SetRectRgn(tooth, int16_t(i * 4), 0, int16_t(i * 4 + 2), 10);
    UnionRgn(comb, tooth, comb);
  }
  CopyRgn(comb, lower);
  OffsetRgn(lower, 0, 20);
  UnionRgn(comb, lower, comb);
  DisposeRgn(lower);
  EXPECT_GT(GetRgnSize(comb), 32767);
  EXPECT_TRUE(PtInRgn(Point{25, 4 * 2999}, comb));
  EXPECT_FALSE(PtInRgn(Point{15, 4 * 2999}, comb));
  EXPECT_EQ(GetHandleSize(comb), GetRgnSize(comb) + 2);
  EXPECT_TRUE(PtInRgn(Point{5, 4 * 2999}, comb));
  EXPECT_FALSE(PtInRgn(Point{5, 4 * 2999 + 2}, comb));
  Handle bytes = NewHandleGuarded(0);
  EXPECT_FALSE(RgnToPictureBytes(comb, bytes));  // does not fit a picture's size word
  RgnHandle copy = NewRgn();
  CopyRgn(comb, copy);
  EXPECT_TRUE(EqualRgn(comb, copy));
  DisposeHandleGuarded(bytes);
  DisposeRgn(copy);
  DisposeRgn(comb);
  DisposeRgn(tooth);
}

TEST_F(RegionTest, PictureBytesRoundTrip) {
  RgnHandle a = Rgn(0, 0, 10, 10), b = Rgn(5, 5, 15, 15), u = NewRgn();
  UnionRgn(a, b, u);
  Handle bytes = NewHandleGuarded(0);
  ASSERT_TRUE(RgnToPictureBytes(u, bytes));
  EXPECT_EQ(GetHandleSize(bytes), GetRgnSize(u));
  RgnHandle back = RgnFromPictureBytes(reinterpret_cast<uint8_t*>(*bytes), size_t(GetHandleSize(bytes)));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(EqualRgn(back, u));
  DisposeRgn(back);
  DisposeHandleGuarded(bytes);
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(u);
}

TEST_F(RegionTest, MalformedPictureRegionsAreRefused) {
  auto bytesOf = [](std::vector<int16_t> words) {
    std::vector<uint8_t> bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
  };
  struct {
    const char* what;
    std::vector<int16_t> words;
  } cases[] = {
      {"size below 10", {8, 0, 0, 1, 1}},
      {"size beyond the data", {40, 0, 0, 5, 5, 0, 0, 5, 0x7FFF}},
      {"odd size", {11, 0, 0, 5, 5, 0}},
      {"negative size", {-2, 0, 0, 5, 5}},
      {"no final terminator", {20, 0, 0, 5, 5, 0, 0, 5, 0x7FFF, 3}},
      {"rows descending", {30, 0, 0, 5, 5, 4, 0, 5, 0x7FFF, 1, 0, 5, 0x7FFF, 0x7FFF}},
      {"points descending", {22, 0, 0, 5, 5, 0, 5, 0, 0x7FFF, 0x7FFF, 0}},
      {"line without terminator", {16, 0, 0, 5, 5, 0, 0, 5}},
      {"data after the end", {22, 0, 0, 5, 5, 0, 0, 5, 0x7FFF, 0x7FFF, 9}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bytes = bytesOf(c.words);
    RgnHandle rgn = RgnFromPictureBytes(bytes.data(), bytes.size());
    EXPECT_EQ(rgn, nullptr) << c.what;
    DisposeRgn(rgn);
  }
  EXPECT_EQ(RgnFromPictureBytes(nullptr, 10), nullptr);
  std::vector<uint8_t> shortData = {10, 0, 0};
  EXPECT_EQ(RgnFromPictureBytes(shortData.data(), shortData.size()), nullptr);
}

TEST_F(RegionTest, NullOperandsAreHarmless) {
  RgnHandle r = Rgn(0, 0, 5, 5), d = NewRgn();
  SectRgn(nullptr, r, d);
  EXPECT_TRUE(EmptyRgn(d));
  SectRgn(r, r, nullptr);
  UnionRgn(nullptr, nullptr, d);
  DiffRgn(nullptr, r, d);
  XorRgn(r, nullptr, d);
  CopyRgn(nullptr, d);
  CopyRgn(r, nullptr);
  OffsetRgn(nullptr, 1, 1);
  EXPECT_FALSE(PtInRgn(Point{0, 0}, nullptr));
  DisposeRgn(r);
  DisposeRgn(d);
}

TEST_F(RegionTest, FillRgnRecordsThePatternFirst) {
  GWorldPtr world = NewWhiteTestWorld(10, 10);
  RgnHandle r = Rgn(1, 1, 4, 4);
  {
    RecordingCapture capture(world);
    FillRgn(r, &qdGray);
    EXPECT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x0A, 0x84}));
    EXPECT_EQ(capture.ops()[1].data.size(), 10u);
  }
  DisposeRgn(r);
  DisposeGWorld(world);
}

TEST_F(RegionTest, PaintAndFrameOfARegion) {
  GWorldPtr world = NewWhiteTestWorld(12, 12);
  RgnHandle a = Rgn(0, 0, 4, 4), b = Rgn(2, 2, 6, 6), u = NewRgn();
  UnionRgn(a, b, u);
  PaintRgn(u);
  EXPECT_EQ(DeviceRow(world, 0, 0, 8), "####....");
  EXPECT_EQ(DeviceRow(world, 3, 0, 8), "######..");
  EXPECT_EQ(DeviceRow(world, 5, 0, 8), "..####..");
  EXPECT_EQ(DeviceRow(world, 6, 0, 8), "........");
  InvertRgn(u);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(DeviceRow(world, y, 0, 8), "........");
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(u);
  DisposeGWorld(world);
}

}  // namespace regions_algebra_test
