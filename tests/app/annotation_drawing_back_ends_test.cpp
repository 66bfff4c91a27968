// The two back ends of the annotation drawing context: the screen's pixels
// (frames on pixel centres, translucent and turned shapes) and the SVG
// writer's elements (rotation groups, limited corner radii, pictures left
// out at opacity 0), and the polygon building both share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/annotations/annotation_drawing.h"
#include "tests/toolbox_graphics/image_dump.cpp"  // the port dumps, built once here
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace annotation_drawing_back_ends_test {

// The context is one global that the drawing calls read and the tests write, so each test borrows
// it: SetUp keeps a copy and TearDown puts it back, whatever rotation, opacity or pen size the
// test left in it.
class ScreenBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    // Saved before the install and the reset below, so that TearDown brings back the context from
    // before the test and not the test's own settings.
    saved_ = gAnnotationDrawing;
    InstallAnnotationScreenBackEnd();
    ResetAnnotationDrawingState();
    gAnnotationDrawing.color1 = RGBColor{0, 0, 0};
    world = NewWhiteTestWorld(40, 30);
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the world
    // unchecked; TearDown still runs.
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override {
    DisposeGWorld(world);
    gAnnotationDrawing = saved_;
  }
  GWorldPtr world = nullptr;

 private:
  AnnotationDrawingContext saved_{};
};

TEST_F(ScreenBackEnd, AOnePixelFrameCoversLeftToRightMinusOne) {
  // Rect holds top, left, bottom, right, and the bottom and right lie outside the pixels: 2, 3, 8,
  // 12 gives rows 2 to 7 and columns 3 to 11. The interior columns 4 to 10 of row 5 therefore stay
  // white.
  const Rect r{2, 3, 8, 12};
  gAnnotationDrawing.ops.Begin();
  gAnnotationDrawing.ops.Rectangle(&r, kAnnotationFrame);
  gAnnotationDrawing.ops.End();
  EXPECT_EQ(DeviceRow(world, 1, 0, 14), "..............");
  EXPECT_EQ(DeviceRow(world, 2, 0, 14), "...#########..");
  EXPECT_EQ(DeviceRow(world, 5, 0, 14), "...#.......#..");
  EXPECT_EQ(DeviceRow(world, 7, 0, 14), "...#########..");
  EXPECT_EQ(DeviceRow(world, 8, 0, 14), "..............");
}

TEST_F(ScreenBackEnd, PaintFillsTheWholeRectangleAndOpacityBlends) {
  // With the outline on pixel centres the shape spans 2.5 to 5.5, so in row 3 columns 3 and 4 are
  // full and columns 2 and 5 are half covered.
  const Rect r{2, 2, 6, 6};
  gAnnotationDrawing.ops.Rectangle(&r, kAnnotationPaint);
  // The outline runs through the pixel centres: the edge pixels are half covered.
  EXPECT_EQ(DeviceRow(world, 3, 0, 8), "..o##o..");
  gAnnotationDrawing.opacity = 0.5f;
  const Rect half{10, 10, 14, 14};
  gAnnotationDrawing.ops.Rectangle(&half, kAnnotationPaint);
  // Black at half opacity over white is about 127.5 of 255. The range 0x7C to 0x82 (124 to 130)
  // leaves room for rounding, and the pixel is an interior one, away from the half covered edge.
  const int32_t grey = DevicePixel(world, 12, 12);
  EXPECT_GE(grey & 0xFF, 0x7C);
  EXPECT_LE(grey & 0xFF, 0x82);
  gAnnotationDrawing.opacity = 0;
  const Rect none{20, 20, 24, 24};
  gAnnotationDrawing.ops.Rectangle(&none, kAnnotationPaint);
  EXPECT_EQ(DevicePixel(world, 22, 22), 0xFFFFFF);
}

TEST_F(ScreenBackEnd, AGradientRunsFromColourOneToColourTwo) {
  gAnnotationDrawing.color1 = RGBColor{0xFFFF, 0, 0};
  gAnnotationDrawing.color2 = RGBColor{0, 0, 0xFFFF};
  const Rect r{0, 0, 30, 40};
  gAnnotationDrawing.gradientAlongHeight = 0;
  gAnnotationDrawing.ops.Rectangle(&r, kAnnotationGradientFill);
  // DevicePixel takes x, then y, and answers 0xRRGGBB. Column 1 lies about 1.5 of 40 columns
  // along, so red is still near 245, above 0xF0 (240); column 38 mirrors this for blue.
  EXPECT_GT((DevicePixel(world, 1, 15) >> 16) & 0xFF, 0xF0);
  EXPECT_GT(DevicePixel(world, 38, 15) & 0xFF, 0xF0);
  gAnnotationDrawing.gradientAlongHeight = 1;
  gAnnotationDrawing.ops.Rectangle(&r, kAnnotationGradientFill);
  // Along the height the probes sit further in: row 2 is about 2.5 of 30 rows down, which leaves
  // red near 234 and blue near 21. Hence the looser limits of 0xD0 (208) and 0x30 (48).
  const int32_t top = DevicePixel(world, 20, 2), bottom = DevicePixel(world, 20, 27);
  EXPECT_GT((top >> 16) & 0xFF, 0xD0);
  EXPECT_LT(top & 0xFF, 0x30);
  EXPECT_GT(bottom & 0xFF, 0xD0);
  EXPECT_LT((bottom >> 16) & 0xFF, 0x30);
}

TEST_F(ScreenBackEnd, ARotationTurnsTheShapeAboutTheCentre) {
  // A bar 4 high and 20 wide turned by 90 degrees about its centre stands upright.
  gAnnotationDrawing.rotation = 90;
  gAnnotationDrawing.centreH = 20;
  gAnnotationDrawing.centreV = 15;
  // Rows 13 to 17 and columns 10 to 30 have their centre at h 20, v 15. Turned, the bar covers
  // columns 18 to 22 and rows 5 to 25: the first two pixels below lie inside it, (12, 15) was
  // covered only by the unturned bar, and (20, 26) is just past its lower end.
  const Rect bar{13, 10, 17, 30};
  gAnnotationDrawing.ops.Rectangle(&bar, kAnnotationPaint);
  EXPECT_EQ(DevicePixel(world, 20, 6), 0);
  EXPECT_EQ(DevicePixel(world, 19, 23), 0);
  EXPECT_EQ(DevicePixel(world, 12, 15), 0xFFFFFF);
  EXPECT_EQ(DevicePixel(world, 20, 26), 0xFFFFFF);
}

TEST_F(ScreenBackEnd, StrokesOfNoWidthDrawNothingAndEnd) {
  const Rect r{2, 2, 20, 20};
  // NAN compares false with every number, so a check such as width <= 0 alone would let it
  // through; the test also has to come out of the loop, not only leave the row white.
  for (float width : {0.0f, -1.0f, NAN}) {
    gAnnotationDrawing.penWidth = gAnnotationDrawing.penHeight = width;
    gAnnotationDrawing.ops.Rectangle(&r, kAnnotationFrame);
  }
  EXPECT_EQ(DeviceRow(world, 2, 0, 22), std::string(22, '.'));
}

// The bounds start inside out, with the minimums at 32767 and the maximums at -32767, so the first
// point sets all four sides without being treated as a special case.
TEST(PolygonBuilding, BoundsStartEmptyAndWidenByWholeNumbers) {
  BeginAnnotationPolygon();
  const Rect empty = gAnnotationDrawing.polygonBounds;
  EXPECT_EQ(empty.top, 32767);
  EXPECT_EQ(empty.left, 32767);
  EXPECT_EQ(empty.bottom, -32767);
  EXPECT_EQ(empty.right, -32767);
  gAnnotationDrawing.penH = 3.7f;
  gAnnotationDrawing.penV = -2.2f;
  AddAnnotationPolygonPoint();
  gAnnotationDrawing.penH = 10.9f;
  gAnnotationDrawing.penV = 5.5f;
  AddAnnotationPolygonPoint();
  // Coordinates are cut towards zero, not rounded down: 3.7 gives 3, 10.9 gives 10, and -2.2 gives
  // -2 where rounding down would give -3.
  const Rect b = gAnnotationDrawing.polygonBounds;
  EXPECT_EQ(b.left, 3);
  EXPECT_EQ(b.top, -2);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 5);
  // The points themselves keep their fractions, as h and v float pairs in the order they were
  // added: two points make 16 bytes, with pairs[0] the first h and pairs[3] the second v.
  ASSERT_EQ(GetHandleSize(gAnnotationDrawing.polygonPoints), Size(4 * sizeof(float)));
  float pairs[4];
  std::memcpy(pairs, *gAnnotationDrawing.polygonPoints, sizeof pairs);
  EXPECT_EQ(pairs[0], 3.7f);
  EXPECT_EQ(pairs[3], 5.5f);
  DisposeHandle(gAnnotationDrawing.polygonPoints);
  // This test has no fixture to restore the global context, so the pointer is cleared by hand and
  // no later user finds a disposed handle there.
  gAnnotationDrawing.polygonPoints = nullptr;
}

// The SVG back end writes into a document that the test reads back.
class SvgBackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gAnnotationDrawing;
    gAnnotationDrawing.ops = SvgAnnotationDrawingOps();
    ResetAnnotationDrawingState();
    text_ = NewHandle(0);
    // The writer gets the fixture's own handle, which must stay alive until the drawing is over;
    // TearDown disposes of it.
    BeginSVGOutput(text_);
  }
  void TearDown() override {
    gAnnotationDrawing = saved_;
    DisposeHandle(text_);
  }
  // A handle carries no terminating zero, so the length has to come from its size.
  std::string Body() const { return std::string(*text_, size_t(GetHandleSize(text_))); }

 private:
  AnnotationDrawingContext saved_{};
  Handle text_ = nullptr;
};

TEST_F(SvgBackEnd, ARotationWrapsTheDrawingInARotateGroup) {
  gAnnotationDrawing.rotation = 30;
  gAnnotationDrawing.centreH = 100;
  gAnnotationDrawing.centreV = 100;
  const Rect r{50, 50, 150, 150};
  gAnnotationDrawing.ops.Begin();
  gAnnotationDrawing.ops.Rectangle(&r, kAnnotationGradientFill);
  gAnnotationDrawing.ops.End();
  const std::string body = Body();
  // The sign changes on the way out: a rotation of 30 is written as -30, about the centre given in
  // the context.
  const size_t group = body.find("<g transform=\"rotate(-30.0000,100.0000,100.0000)\">");
  ASSERT_NE(group, std::string::npos) << body;
  // The group's own "transform" starts 3 characters after its "<g", so searching from 10 skips it
  // and finds only a second one. Rectangle must not add its own group inside Begin and End.
  EXPECT_EQ(body.find("transform", group + 10), std::string::npos) << "one group only";
  const size_t rect = body.find("<rect x=\"50.00\" y=\"50.00\" width=\"100.00\" height=\"100.00\"");
  ASSERT_NE(rect, std::string::npos) << body;
  EXPECT_GT(rect, group);
  EXPECT_NE(body.find("</g>", rect), std::string::npos);
}

TEST_F(SvgBackEnd, AShapeOutsideBeginTurnsInItsOwnGroup) {
  gAnnotationDrawing.rotation = -45;
  const Rect r{0, 0, 10, 10};
  gAnnotationDrawing.ops.Oval(&r, kAnnotationPaint);
  const std::string body = Body();
  // Searching backwards from position 0 makes this a test of how the text begins. No centre was
  // set, so the reset's 0, 0 appears.
  EXPECT_EQ(body.rfind("<g transform=\"rotate(45.0000,0.0000,0.0000)\">", 0), 0u) << body;
  EXPECT_NE(body.find("</g>"), std::string::npos);
}

TEST_F(SvgBackEnd, ARadiusAboveHalfTheHeightBecomesHalf) {
  const Rect r{0, 0, 20, 40};  // 40 wide, 20 high
  gAnnotationDrawing.ops.RoundRect(&r, kAnnotationPaint, 30);
  // The curve's end point is 20 across and 10 down: the requested 30 is limited on each axis by
  // itself, to half the width of 40 and half the height of 20.
  EXPECT_NE(Body().find(" q 20 0 20 10"), std::string::npos) << Body();
}

TEST_F(SvgBackEnd, APictureAtOpacityZeroWritesNothing) {
  GWorldPtr world = NewWhiteTestWorld(4, 4);
  Handle png = EncodePNGHandle(world, false, true, nullptr, nullptr, nullptr, nullptr);
  DisposeGWorld(world);
  ASSERT_NE(png, nullptr);
  const Rect r{0, 0, 8, 8};
  gAnnotationDrawing.opacity = 0;
  gAnnotationDrawing.ops.Picture(png, &r);
  EXPECT_EQ(Body(), "");
  gAnnotationDrawing.opacity = 1;
  gAnnotationDrawing.ops.Picture(png, &r);
  // The same call with the opacity back at 1 shows that the picture was usable and that the empty
  // body came from the opacity alone.
  EXPECT_NE(Body().find("data:image/png;base64,"), std::string::npos);
  DisposeHandle(png);
}

TEST_F(SvgBackEnd, TextIsEscaped) {
  const char text[] = "a<b>&\"c\"";
  gAnnotationDrawing.ops.Text(text, 0, int32_t(std::strlen(text)));
  const std::string body = Body();
  EXPECT_EQ(body.find("<b>"), std::string::npos) << body;
  // The markup characters become hexadecimal character references while the letter between them
  // stays as it is.
  EXPECT_NE(body.find("&#x3c;b&#x3e;&#x26;"), std::string::npos) << body;
}

}  // namespace annotation_drawing_back_ends_test
