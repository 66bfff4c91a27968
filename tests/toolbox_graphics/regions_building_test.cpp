// Regions made from drawn outlines, scrolling with the uncovered area, and
// the update region of a window's port.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/quickdraw.h"

namespace regions_building_test {

bool BoxIs(RgnHandle rgn, Rect expected) {
  Rect box = GetRgnBBox(rgn);
  return EqualRect(&box, &expected);
}

class RegionBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(40, 30);
  }
  void TearDown() override { DisposeGWorld(world); }
  GWorldPtr world = nullptr;
};

TEST_F(RegionBuildTest, ClosedRectangularPolygonGivesARectangularRegion) {
  PolyHandle poly = OpenPoly();
  MoveTo(2, 3);
  LineTo(12, 3);
  LineTo(12, 9);
  LineTo(2, 9);
  LineTo(2, 3);
  ClosePoly();
  ASSERT_EQ(GetPolyPointCount(poly), 5);
  RgnHandle rgn = NewRgn();
  OpenRgnPicture();
  FramePoly(poly);
  PictureToRgn(rgn);
  EXPECT_EQ(GetRgnSize(rgn), 10);
  // The pixels PaintPoly paints: rows 3..8, columns 2..11.
  EXPECT_TRUE(BoxIs(rgn, Rect{3, 2, 9, 12}));
  // Nothing was drawn while the outline was recorded.
  for (int y = 0; y < 12; ++y) EXPECT_EQ(DeviceRow(world, y, 0, 16), std::string(16, '.'));
  EXPECT_EQ(GetPort(), world);
  EXPECT_EQ(world->pnVis, 0);
  KillPoly(poly);
  DisposeRgn(rgn);
}

TEST_F(RegionBuildTest, LinesOfATriangleEncloseItsInside) {
  RgnHandle rgn = NewRgn();
  OpenRgnPicture();
  MoveTo(0, 0);
  LineTo(20, 0);
  LineTo(0, 20);
  LineTo(0, 0);
  PictureToRgn(rgn);
  EXPECT_FALSE(IsRectRgn(rgn));
  EXPECT_TRUE(PtInRgn(Point{1, 1}, rgn));
  EXPECT_TRUE(PtInRgn(Point{5, 10}, rgn));
  EXPECT_FALSE(PtInRgn(Point{15, 15}, rgn));
  EXPECT_FALSE(PtInRgn(Point{1, 25}, rgn));
  DisposeRgn(rgn);
}

TEST_F(RegionBuildTest, EmptyOutlineGivesTheEmptyRegion) {
  RgnHandle rgn = NewRgn();
  SetRectRgn(rgn, 1, 1, 5, 5);
  OpenRgnPicture();
  PictureToRgn(rgn);
  EXPECT_TRUE(EmptyRgn(rgn));
  EXPECT_TRUE(BoxIs(rgn, Rect{0, 0, 0, 0}));
  PictureToRgn(rgn);  // without an open outline: still empty, no crash
  EXPECT_TRUE(EmptyRgn(rgn));
  DisposeRgn(rgn);
}

TEST_F(RegionBuildTest, RecordingPortGetsItsPictureBack) {
  RecordingCapture capture(world);
  PicHandle picture = world->picSave;
  RgnHandle rgn = NewRgn();
  OpenRgnPicture();
  Rect r = {0, 0, 10, 10};
  FrameOval(&r);
  PictureToRgn(rgn);
  EXPECT_EQ(world->picSave, picture);
  EXPECT_TRUE(capture.ops().empty());  // the outline is not part of the picture
  DisposeRgn(rgn);
}

TEST_F(RegionBuildTest, ScrollByNothingChangesNothing) {
  Rect r = {0, 0, 10, 10};
  PaintRect(&r);
  RgnHandle update = NewRgn();
  SetRectRgn(update, 1, 1, 3, 3);
  Rect all = world->portRect;
  ScrollRect(&all, 0, 0, update);
  EXPECT_TRUE(EmptyRgn(update));
  EXPECT_EQ(DeviceRow(world, 9, 0, 12), "##########..");
  DisposeRgn(update);
}

TEST_F(RegionBuildTest, ScrollMovesPixelsAndErasesTheUncoveredStrip) {
  Rect dot = {2, 2, 4, 5};
  PaintRect(&dot);
  Rect area = {0, 0, 10, 10};
  RgnHandle update = NewRgn();
  ScrollRect(&area, 3, 2, update);
  EXPECT_EQ(DeviceRow(world, 2, 0, 12), "............");
  EXPECT_EQ(DeviceRow(world, 4, 0, 12), ".....###....");
  EXPECT_EQ(DeviceRow(world, 5, 0, 12), ".....###....");
  EXPECT_EQ(DeviceRow(world, 6, 0, 12), "............");
  // Uncovered: the top two rows and the left three columns of the area.
  EXPECT_TRUE(PtInRgn(Point{0, 9}, update));
  EXPECT_TRUE(PtInRgn(Point{9, 2}, update));
  EXPECT_FALSE(PtInRgn(Point{9, 3}, update));
  EXPECT_FALSE(PtInRgn(Point{2, 9}, update));
  EXPECT_TRUE(BoxIs(update, Rect{0, 0, 11, 10}));
  DisposeRgn(update);
}

TEST_F(RegionBuildTest, ScrollLeftAndUpOverlapsSafely) {
  for (int16_t x = 0; x < 10; x += 2) {
    Rect column = {0, x, 10, int16_t(x + 1)};
    PaintRect(&column);
  }
  Rect area = {0, 0, 10, 10};
  ScrollRect(&area, -1, -1, nullptr);
  EXPECT_EQ(DeviceRow(world, 0, 0, 10), ".#.#.#.#..");
  EXPECT_EQ(DeviceRow(world, 8, 0, 10), ".#.#.#.#..");
  EXPECT_EQ(DeviceRow(world, 9, 0, 10), "..........");
}

TEST_F(RegionBuildTest, ScrollRecordsTheErasedArea) {
  RecordingCapture capture(world);
  Rect area = {0, 0, 10, 10};
  ScrollRect(&area, 0, 4, nullptr);
  ASSERT_EQ(capture.opcodes(), (std::vector<uint16_t>{0x82}));
  int16_t words[5];
  std::memcpy(words, capture.ops()[0].data.data(), 10);
  EXPECT_EQ(words[0], 10);  // a rectangle: the top four rows
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[3], 4);
  EXPECT_EQ(words[4], 10);
}

TEST_F(RegionBuildTest, PlatformRegionListsTheClipBands) {
  RgnHandle a = NewRgn(), b = NewRgn();
  SetRectRgn(a, 0, 0, 4, 4);
  SetRectRgn(b, 2, 2, 6, 6);
  UnionRgn(a, b, a);
  SetClip(a);
  PlatformRegion platform;
  ASSERT_TRUE(RgnToHRGN(&platform));
  ASSERT_EQ(platform.count, 3);
  EXPECT_EQ(platform.rects[0].top, 0);
  EXPECT_EQ(platform.rects[0].right, 4);
  EXPECT_EQ(platform.rects[1].top, 2);
  EXPECT_EQ(platform.rects[1].right, 6);
  EXPECT_EQ(platform.rects[2].left, 2);
  EXPECT_EQ(platform.rects[2].bottom, 6);
  EXPECT_EQ(platform.bounds.right, 6);
  DisposePtr(platform.rects);
  SetRectRgn(a, -100, -100, 100, 100);
  SetClip(a);
  ASSERT_TRUE(RgnToHRGN(&platform));
  ASSERT_EQ(platform.count, 1);  // the port's own rectangle
  EXPECT_EQ(platform.rects[0].right, 40);
  EXPECT_EQ(platform.rects[0].bottom, 30);
  DisposePtr(platform.rects);
  DisposeRgn(a);
  DisposeRgn(b);
}

class UpdateRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    std::memset(&window, 0, sizeof window);
    OpenPort(&window.port);
    Rect r = {0, 0, 50, 80};
    window.port.portRect = r;
    window.port.portBits.bounds = r;
    RectRgn(window.port.visRgn, &r);
    window.contRgn = NewRgn();
    RectRgn(window.contRgn, &r);
    window.updateRgn = NewRgn();
  }
  void TearDown() override {
    DisposeRgn(window.contRgn);
    DisposeRgn(window.updateRgn);
    ClosePort(&window.port);
  }
  WindowRecord window;
};

TEST_F(UpdateRegionTest, InvalidateThenValidateTheWholePort) {
  Rect part = {5, 5, 20, 20};
  InvalRect(&part);
  EXPECT_TRUE(BoxIs(window.updateRgn, part));
  Rect outside = {60, 0, 70, 10};  // beyond the content: ignored
  InvalRect(&outside);
  EXPECT_TRUE(BoxIs(window.updateRgn, part));
  ValidRect(&window.port.portRect);
  EXPECT_TRUE(EmptyRgn(window.updateRgn));
}

TEST_F(UpdateRegionTest, BeginUpdateOnAnEmptyUpdateRegionHidesEverything) {
  Rect all = window.port.portRect;
  EraseRect(&all);
  RgnHandle before = NewRgn();
  CopyRgn(window.port.visRgn, before);
  BeginUpdate(&window);
  EXPECT_TRUE(EmptyRgn(window.port.visRgn));
  Rect r = {0, 0, 10, 10};
  PaintRect(&r);
  EndUpdate(&window);
  EXPECT_TRUE(EqualRgn(window.port.visRgn, before));
  EXPECT_TRUE(EmptyRgn(window.updateRgn));
  EXPECT_EQ(DevicePixel(&window.port, 1, 1), 0xFFFFFF);  // nothing painted
  DisposeRgn(before);
}

TEST_F(UpdateRegionTest, BeginUpdateClipsDrawingToTheUpdateRegion) {
  Rect erase = window.port.portRect;
  EraseRect(&erase);
  Rect part = {0, 0, 5, 5};
  InvalRect(&part);
  BeginUpdate(&window);
  Rect r = {0, 0, 10, 10};
  PaintRect(&r);
  EndUpdate(&window);
  EXPECT_EQ(DeviceRow(&window.port, 4, 0, 8), "#####...");
  EXPECT_EQ(DeviceRow(&window.port, 5, 0, 8), "........");
  EXPECT_TRUE(EmptyRgn(window.updateRgn));
}

}  // namespace regions_building_test
