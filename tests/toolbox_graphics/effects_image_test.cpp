// Image effects: rotation, shadows, box blur and colour adjustments.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace effects_image_test {

// Each test builds and disposes its own offscreens; the fixture only runs PrepareGraphics
// beforehand.
class ImageEffects : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// Returns a world the caller must dispose. Rect takes top, left, bottom, right, so height comes
// before width. The fill also sets the alpha plane: the tests that follow read 255 from it.
GWorldPtr Opaque(int16_t width, int16_t height, uint8_t grey) {
  Rect r{0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&r);
  FillGWorldRectAlpha(world, &r, grey, grey, grey, 100, 2);
  return world;
}

// Points straight into the pixel buffer at three bytes per pixel, in blue, green, red order. There
// is no range check, so x and y must lie inside the world, and the pointer is good only while the
// world exists.
uint8_t* At(GWorldPtr world, int x, int y) {
  uint8_t* pixels;
  int32_t rowBytes;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  return pixels + y * rowBytes + x * 3;
}

// The alpha plane holds one byte per pixel with rows exactly bounds.right wide, unlike the colour
// rows, which use rowBytes. It reads alphaBuffer unchecked, so the world must have an alpha plane.
uint8_t AlphaAt(GWorldPtr world, int x, int y) {
  return world->alphaBuffer[y * world->portBits.bounds.right + x];
}

TEST_F(ImageEffects, QuarterTurnsMovePixelsUnchanged) {
  GWorldPtr world = Opaque(3, 2, 0);
  // The column is coded in blue and the row in green, so all six pixels differ and a misplaced one
  // is noticed.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetGWorldPixelRGB(world, x, y, 10 + x, 20 + y, 30 + x + y);
  GWorldPtr turned = RotateGWorld(world, 90);
  ASSERT_NE(turned, nullptr);
  ASSERT_EQ(turned->portBits.bounds.right, 2);
  ASSERT_EQ(turned->portBits.bounds.bottom, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 2; ++i) {
      // The turn is counter-clockwise: the source's top right pixel (2, 0) lands at (0, 0), and
      // its bottom left pixel (0, 1) lands at (1, 2). Comparing bytes exactly rules out any
      // resampling.
      EXPECT_EQ(std::memcmp(At(turned, i, j), At(world, 2 - j, i), 3), 0) << i << "," << j;
      EXPECT_EQ(AlphaAt(turned, i, j), 255);
    }
  GWorldPtr half = RotateGWorld(world, 180);
  ASSERT_EQ(half->portBits.bounds.right, 3);
  // A half turn swaps opposite corners, so the last source pixel (2, 1) comes first.
  EXPECT_EQ(std::memcmp(At(half, 0, 0), At(world, 2, 1), 3), 0);
  DisposeGWorld(turned);
  DisposeGWorld(half);
  DisposeGWorld(world);
}

TEST_F(ImageEffects, FortyFiveDegreesLeavesTheCornersTransparent) {
  GWorldPtr world = Opaque(20, 20, 128);
  // Half the diagonal of a 20-pixel square is 14.14, which around the centre 10 gives the edges
  // below. They become -3 and 24, and 24 + 3 = 27.
  GWorldPtr turned = RotateGWorld(world, 45);
  ASSERT_NE(turned, nullptr);
  int w = turned->portBits.bounds.right, h = turned->portBits.bounds.bottom;
  EXPECT_EQ(w, 27);  // edges -4.14 and 24.14, each + 0.5 and truncated
  EXPECT_EQ(h, 27);
  EXPECT_EQ(AlphaAt(turned, 0, 0), 0);
  EXPECT_EQ(AlphaAt(turned, w - 1, h - 1), 0);
  // Alpha at the centre may lose a little in resampling, but the colour must stay exactly 128, so
  // transparent surroundings must not darken it.
  EXPECT_GT(AlphaAt(turned, w / 2, h / 2), 250);
  EXPECT_EQ(At(turned, w / 2, h / 2)[0], 128);
  DisposeGWorld(turned);
  DisposeGWorld(world);
}

TEST_F(ImageEffects, ShadowsEnlargeTheImageByOffsetAndRadius) {
  const struct {
    int16_t dx, dy;
    // Each side grows by the radius plus or minus the offset, but by no less than 0. Offset 5 with
    // radius 3 adds 0 on the left and 8 on the right, giving 108. Offset -5 puts those 8 on the
    // left, so the image starts at column 8. Offset 0 adds 3 on both sides, giving 106.
    int16_t size, column, row;
  } cases[] = {{5, 5, 108, 0, 0}, {-5, -5, 108, 8, 8}, {0, 0, 106, 3, 3}};
  for (const auto& c : cases) {
    GWorldPtr world = Opaque(100, 100, 200);
    // Starting at -1, which no case expects, shows up a call that leaves the outputs unset.
    int16_t column = -1, row = -1;
    GWorldPtr shadow = MakeBlurredShadow(world, c.dx, c.dy, 0, 0, 0, 3, 50, &column, &row);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->portBits.bounds.right, c.size);
    EXPECT_EQ(shadow->portBits.bounds.bottom, c.size);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(At(shadow, column + 50, row + 50)[0], 200);  // the image itself on top
    EXPECT_EQ(AlphaAt(shadow, column + 50, row + 50), 255);
    DisposeGWorld(shadow);
    DisposeGWorld(world);
  }
  GWorldPtr world = Opaque(10, 10, 200);
  // Both position outputs may be null. The shadow covers columns 4 to 13 and the image 0 to 9, so
  // column 12 shows shadow alone.
  GWorldPtr shadow = MakeBlurredShadow(world, 4, 0, 0, 0, 0, 0, 50, nullptr, nullptr);
  EXPECT_EQ(shadow->portBits.bounds.right, 14);
  EXPECT_EQ(AlphaAt(shadow, 12, 5), 127);  // 255 x 50 / 100, no blur
  EXPECT_EQ(At(shadow, 12, 5)[0], 0);
  DisposeGWorld(shadow);
  DisposeGWorld(world);
}

TEST_F(ImageEffects, BoxBlurAveragesAWindowOfTwoRadii) {
  GWorldPtr world = Opaque(3, 1, 0);
  SetGWorldPixelRGB(world, 1, 0, 100, 100, 100);
  SetGWorldPixelRGB(world, 2, 0, 200, 200, 200);
  // With radius 1 the window is the pixel and its left neighbour: (0 + 100) / 2 = 50 and (100 +
  // 200) / 2 = 150. Alpha at column 0 is (0 + 255) / 2, cut to 127.
  BlurGWorldHorizontal(world, 1, 1, 1);
  EXPECT_EQ(At(world, 0, 0)[0], 0);
  EXPECT_EQ(At(world, 1, 0)[0], 50);
  EXPECT_EQ(At(world, 2, 0)[0], 150);
  EXPECT_EQ(AlphaAt(world, 0, 0), 127);  // alpha counts 0 outside the row
  EXPECT_EQ(AlphaAt(world, 1, 0), 255);
  GWorldPtr column = Opaque(1, 4, 40);
  SetGWorldPixelRGB(column, 0, 3, 240, 240, 240);
  BlurGWorldVertical(column, 2, 0, 1);  // window rows y - 2 .. y + 1
  EXPECT_EQ(At(column, 0, 0)[0], 40);
  EXPECT_EQ(At(column, 0, 2)[0], 90);
  // Row 4 lies outside, so for colours the edge pixel is repeated: (40 + 240 + 240 + 40) / 4 =
  // 140. Alpha differs here, as it counts 0 beyond the edge.
  EXPECT_EQ(At(column, 0, 3)[0], 140);
  EXPECT_EQ(AlphaAt(column, 0, 0), 255);  // alpha switch off
  // No result is checked; the call only has to return with a window much larger than the four
  // rows.
  BlurGWorldVertical(column, 1000, 1, 1);  // a radius far past the image
  DisposeGWorld(world);
  DisposeGWorld(column);
}

TEST_F(ImageEffects, InnerShadowTintsWhereTheShiftedAlphaIsMissing) {
  GWorldPtr world = Opaque(4, 1, 200);
  // With offset 1, radius 0 and strength 100 the tint is all or nothing, so column 0 turns fully
  // black and column 1 keeps its 200.
  ApplyInnerShadow(world, 1, 0, 0, 0, 0, 0, 100);
  EXPECT_EQ(At(world, 0, 0)[0], 0);    // nothing shifted onto column 0
  EXPECT_EQ(At(world, 1, 0)[0], 200);  // covered by column 0's alpha
  DisposeGWorld(world);
}

TEST_F(ImageEffects, ColourAdjustmentsTable) {
  struct Case {
    const char* name;
    void (*apply)(GWorldPtr);
    uint8_t in[3];   // blue, green, red
    uint8_t out[3];
  };
  // Doubling 200 gives 400, which is held at 255. A hue turn of 120 takes red to blue, not green,
  // and 480 wraps round to the same 120. Removing saturation from 10, 20, 30 leaves 20, which is
  // both the mean and the midpoint of the extremes, so this row does not tell those two formulas
  // apart.
  const Case cases[] = {
      {"scale x2", [](GWorldPtr w) { ScaleGWorldColors(w, 2.0); }, {200, 100, 0}, {255, 200, 0}},
      {"hue of grey", [](GWorldPtr w) { RotateGWorldHue(w, 77); }, {90, 90, 90}, {90, 90, 90}},
      {"hue 0 of red", [](GWorldPtr w) { RotateGWorldHue(w, 0); }, {0, 0, 255}, {0, 0, 255}},
      {"hue 120 of red", [](GWorldPtr w) { RotateGWorldHue(w, 120); }, {0, 0, 255}, {255, 0, 0}},
      {"hue 480 of red", [](GWorldPtr w) { RotateGWorldHue(w, 480); }, {0, 0, 255}, {255, 0, 0}},
      {"neutral adjustment", [](GWorldPtr w) { AdjustGWorldBrightnessSaturation(w, 0, 0); },
       {10, 20, 30}, {10, 20, 30}},
      {"brighter grey", [](GWorldPtr w) { AdjustGWorldBrightnessSaturation(w, 10, 0); },
       {100, 100, 100}, {110, 110, 110}},
      {"no saturation", [](GWorldPtr w) { AdjustGWorldBrightnessSaturation(w, 0, -100); },
       {10, 20, 30}, {20, 20, 20}},
      {"black stays black", [](GWorldPtr w) { AdjustGWorldBrightnessSaturation(w, 0, 50); },
       {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A fresh one-pixel world per case keeps one adjustment from feeding the next. The input bytes
    // are already in buffer order, so they are copied in directly.
    GWorldPtr world = Opaque(1, 1, 0);
    std::memcpy(At(world, 0, 0), c.in, 3);
    c.apply(world);
    EXPECT_EQ(At(world, 0, 0)[0], c.out[0]) << c.name;
    EXPECT_EQ(At(world, 0, 0)[1], c.out[1]) << c.name;
    EXPECT_EQ(At(world, 0, 0)[2], c.out[2]) << c.name;
    DisposeGWorld(world);
  }
}

TEST_F(ImageEffects, EffectsOnEmptyOrAlphaLessOffscreensAreHarmless) {
  Rect none{0, 0, 0, 0};
  GWorldPtr empty = NewAlphaGWorld(&none);
  GWorldPtr noAlpha = NewGWorld(5, 5, 24);
  // One world has no pixels at all, the other has pixels but no alpha plane. Results that are new
  // worlds go straight to DisposeGWorld.
  for (GWorldPtr w : {empty, noAlpha}) {
    DisposeGWorld(RotateGWorld(w, 33));
    DisposeGWorld(MakeBlurredShadow(w, 3, 3, 0, 0, 0, 2, 50, nullptr, nullptr));
    ApplyInnerShadow(w, 1, 1, 0, 0, 0, 1, 50);
    BlurGWorldHorizontal(w, 3, 1, 1);
    BlurGWorldVertical(w, 3, 1, 1);
    // -32768 is the lowest 16-bit value and its negation does not fit in 16 bits, so the angle has
    // to be reduced without relying on that.
    RotateGWorldHue(w, -32768);
    AdjustGWorldBrightnessSaturation(w, 1e6, -1e6);
  }
  // There are no expectations above; reaching this line is the whole test.
  SUCCEED();
  DisposeGWorld(empty);
  DisposeGWorld(noAlpha);
}

}  // namespace effects_image_test
