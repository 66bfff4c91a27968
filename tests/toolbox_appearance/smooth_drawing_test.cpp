// Smooth drawing: the paths of shapes, the halves of gradients, the shapes
// that draw nothing, and PNG pictures drawn from files at 1.3 times size.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/smooth_drawing.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace smooth_drawing_test {

using theme_drawing_fixture::ThemeDrawing;

std::vector<PathNode> NodesOf(Handle path) {
  const PathNode* nodes = reinterpret_cast<const PathNode*>(*path);
  return std::vector<PathNode>(nodes, nodes + GetHandleSize(path) / Size(sizeof(PathNode)));
}

class SmoothDrawing : public ThemeDrawing {
 protected:
  // A w x h PNG of one opaque colour, written into the test folder.
  std::string WritePNG(const char* name, int16_t w, int16_t h, uint8_t red) {
    const Rect r = {0, 0, h, w};
    GWorldPtr world = NewAlphaGWorld(&r);
    EXPECT_NE(world, nullptr);
    FillGWorldRectAlpha(world, &r, red, 0, 0, 100, 2);
    Handle png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
    DisposeGWorld(world);
    SetPort(port_);
    const std::string path = root_ + "/" + name;
    EXPECT_TRUE(png && WriteHandleToFile(path.c_str(), png));
    if (png) DisposeHandle(png);
    return path;
  }
};

TEST_F(SmoothDrawing, ShapesBecomeTheirPaths) {
  struct Case {
    const char* name;
    int16_t kind;
    ShapeGeometry geometry;
    size_t nodes;
    float anchorDistance;  // of every anchor from the centre; 0: not checked
  };
  const Case cases[] = {
      {"radius 0 is a rectangle", kShapeRoundRect, {0, 0, 20, 10, 0}, 4, 0},
      {"a rectangle", kShapeRectangle, {0, 0, 20, 10, 5}, 4, 0},
      {"negative radius on 12 x 12 is a circle", kShapeRoundRect, {0, 0, 12, 12, -1}, 8, 6},
      {"a radius too large is clamped", kShapeRoundRect, {0, 0, 12, 12, 50}, 8, 6},
      {"an oval", kShapeOval, {0, 0, 12, 12, 0}, 4, 6},
      {"a line", kShapeLine, {1, 2, 3, 4, 0}, 2, 0},
      {"an unknown kind", 9, {0, 0, 12, 12, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Handle path = NewShapePath(c.kind, &c.geometry);
    ASSERT_NE(path, nullptr) << c.name;
    const std::vector<PathNode> nodes = NodesOf(path);
    EXPECT_EQ(nodes.size(), c.nodes) << c.name;
    if (c.anchorDistance > 0) {
      for (const PathNode& n : nodes) EXPECT_NEAR(std::hypot(n.x - 6, n.y - 6), c.anchorDistance, 1e-4) << c.name;
    }
    DisposeHandle(path);
  }
  // The rectangle's corners are its anchors, clockwise from the top-left.
  const ShapeGeometry box = {1, 2, 21, 12, 0};
  Handle path = NewShapePath(kShapeRoundRect, &box);
  const std::vector<PathNode> nodes = NodesOf(path);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1].x, 21);
  EXPECT_EQ(nodes[1].y, 2);
  EXPECT_EQ(nodes[2].y, 12);
  OffsetPath(path, 10, -2);
  EXPECT_EQ(NodesOf(path)[1].x, 31);
  EXPECT_EQ(NodesOf(path)[1].outY, 0 + 10 * 0.25f);
  DisposeHandle(path);
}

TEST_F(SmoothDrawing, AppendingToABadPathChangesNothing) {
  AppendPathNode(nullptr, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(MemError(), -109);
  Handle path = NewHandle(0);
  AppendPathNode(path, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(MemError(), noErr);
  ASSERT_EQ(GetHandleSize(path), Size(sizeof(PathNode)));
  const PathNode n = NodesOf(path)[0];
  EXPECT_EQ(n.inX, 1);
  EXPECT_EQ(n.x, 3);
  EXPECT_EQ(n.outY, 6);
  DisposeHandle(path);
}

TEST_F(SmoothDrawing, ABlackToWhiteGradientMeetsAtMiddleGrey) {
  const Rect r = {10, 20, 50, 60};
  SmoothGreyGradientRect(0, &r, 0, 1);
  // The offscreen spans rows 10 to 50 (41 rows): halves of 20 and 21.
  EXPECT_EQ(Pixel(40, 29), 0x7F7F7Fu);
  EXPECT_EQ(Pixel(40, 30), 0x7F7F7Fu);
  EXPECT_EQ(Pixel(40, 11) & 0xFF, Pixel(40, 11) >> 16);
  EXPECT_LT(Pixel(40, 11) & 0xFF, 0x10u);
  EXPECT_GT(Pixel(40, 49) & 0xFF, 0xF0u);
  // Left to right the same.
  Clear();
  SmoothGreyGradientRect(1, &r, 0, 1);
  EXPECT_EQ(Pixel(39, 30), 0x7F7F7Fu);
  EXPECT_LT(Pixel(21, 30) & 0xFF, 0x10u);
}

TEST_F(SmoothDrawing, EmptyShapesDrawNothingLinesAreNotTestedForArea) {
  const Rect empties[] = {{10, 10, 10, 40}, {10, 40, 30, 10}, {30, 10, 10, 40}};
  for (const Rect& r : empties) {
    SmoothStrokeRect(&r, 1, 0, 0, 0);
    SmoothFillRoundRect(&r, 0, 0, 0);
    SmoothFillOval(&r);
    SmoothGreyGradientRect(0, &r, 0, 0);
    SmoothGradientRoundRect(&r, 3, 0, 0, 0);
  }
  EXPECT_EQ(Painted(), 0);
  // A line is not tested for area: it reaches the path drawer even as a
  // point.
  SmoothStrokeLine(30, 30, 30, 30, 2, 0, 0, 0);
  SmoothStrokeLine(20, 30, 40, 30, 2, 0, 0, 0);
  EXPECT_EQ(Pixel(30, 30), 0x000000u);
  EXPECT_EQ(Pixel(30, 40), 0xFFFFFFu);
}

TEST_F(SmoothDrawing, SolidShapesFillTheirPixels) {
  const Rect r = {10, 10, 30, 50};
  SmoothFillRect(&r, 1, 0, 0);
  EXPECT_EQ(Pixel(20, 20), 0xFF0000u);
  EXPECT_EQ(Pixel(5, 5), 0xFFFFFFu);
  Clear();
  SmoothFillOval(&r);
  EXPECT_EQ(Pixel(30, 20), 0x000000u);
  EXPECT_EQ(Pixel(11, 11), 0xFFFFFFu);  // outside the oval's corner
  Clear();
  SmoothStrokeRoundRectRGB(&r, 0x0000FF, 1, 3);
  EXPECT_EQ(Pixel(30, 20), 0xFFFFFFu);  // the inside stays
  EXPECT_GT(Painted(), 80);
}

TEST_F(SmoothDrawing, PNGFilesAreDrawnAtOnePointThreeTimesTheirRectangle) {
  double w = 0, h = 0;
  Rect drawn{};
  const Rect twelve = {10, 20, 22, 32};
  GetScaledPNGPlacement(&twelve, 2, &w, &h, &drawn);
  EXPECT_NEAR(w, 31.2, 1e-4);
  EXPECT_NEAR(h, 31.2, 1e-4);
  EXPECT_EQ(drawn.top, 10);
  EXPECT_EQ(drawn.left, 20);
  EXPECT_EQ(drawn.bottom - drawn.top, 16);
  EXPECT_EQ(drawn.right - drawn.left, 16);

  const std::string png = WritePNG("red.png", 12, 12, 255);
  EXPECT_TRUE(DrawPNGFileScaled(&twelve, png.c_str()));
  // Scaling blends a little of the edges in.
  auto red = [this](int16_t x, int16_t y) { return Pixel(x, y) >= 0xF00000u && (Pixel(x, y) & 0xFFFF) < 0x1010u; };
  EXPECT_TRUE(red(20, 10));
  EXPECT_TRUE(red(35, 25));  // 1.3 x 12 reaches column 35
  EXPECT_FALSE(red(19, 10));
  EXPECT_EQ(Pixel(37, 27), 0xFFFFFFu);
}

TEST_F(SmoothDrawing, MissingOrBrokenPNGFilesDrawNothing) {
  const Rect r = {10, 10, 22, 22};
  EXPECT_FALSE(DrawPNGFileScaled(&r, (root_ + "/missing.png").c_str()));
  const std::string whole = WritePNG("whole.png", 12, 12, 200);
  std::FILE* in = std::fopen(whole.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  // Cut in the header: nothing; cut in the pixels: whatever the decoder
  // gives back, within the rectangle.
  struct Cut {
    size_t keep;
    bool header;
  };
  for (const Cut& c : {Cut{0, true}, Cut{8, true}, Cut{33, true}, Cut{bytes.size() / 2, false},
                       Cut{bytes.size() - 12, false}}) {
    const std::string cut = root_ + "/cut.png";
    std::FILE* out = std::fopen(cut.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, c.keep, out);
    std::fclose(out);
    Clear();
    const bool drawn = DrawPNGFileScaled(&r, cut.c_str());
    if (c.header) {
      EXPECT_FALSE(drawn) << c.keep;
      EXPECT_EQ(Painted(), 0) << c.keep;
    }
    EXPECT_EQ(Pixel(40, 40), 0xFFFFFFu) << c.keep;
  }
  EXPECT_FALSE(DrawPNGFileScaled(&r, root_.c_str()));  // a folder
}

}  // namespace smooth_drawing_test
