// Offscreen worlds with alpha: alpha setters, fills, compositing modes,
// scaling, canvas changes, and sizes at the edges (0 x 0, very wide).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace offscreen_alpha_test {

class OffscreenAlpha : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

// A new offscreen of width x height filled with one colour and alpha.
GWorldPtr Filled(int16_t width, int16_t height, int16_t red, int16_t green, int16_t blue,
                 uint8_t alpha) {
  Rect r{0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  FillGWorldRectAlpha(world, &r, red, green, blue, 100, 0);
  if (world->alphaBuffer) std::memset(world->alphaBuffer, alpha, size_t(width) * size_t(height));
  return world;
}

const uint8_t* PixelAt(GWorldPtr world, int x, int y) {
  uint8_t* pixels;
  int32_t rowBytes;
  GetGWorldBuffers(world, nullptr, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  return pixels + y * rowBytes + x * 3;
}

uint8_t AlphaAt(GWorldPtr world, int x, int y) {
  return world->alphaBuffer[y * world->portBits.bounds.right + x];
}

TEST_F(OffscreenAlpha, BuffersDescribeTheLayout) {
  Rect r{0, 0, 5, 7};
  GWorldPtr world = NewAlphaGWorld(&r);
  ASSERT_NE(world, nullptr);
  Rect bounds;
  uint8_t *pixels, *alpha;
  int32_t rowBytes, alphaRowBytes;
  int16_t bpp, alphaBpp;
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, &bpp, &alpha, &alphaRowBytes, &alphaBpp);
  EXPECT_TRUE(EqualRect(&bounds, &r));
  EXPECT_NE(pixels, nullptr);
  EXPECT_EQ(rowBytes, 24);  // 7 x 3 rounded up to 4
  EXPECT_EQ(bpp, 3);
  EXPECT_EQ(alpha, world->alphaBuffer);
  EXPECT_EQ(alphaRowBytes, 7);
  EXPECT_EQ(alphaBpp, 1);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(alpha[i], 0);
  DisposeGWorld(world);
}

TEST_F(OffscreenAlpha, AlphaSettersFollowTheirRules) {
  GWorldPtr world = Filled(4, 2, 10, 20, 30, 0);
  const struct {
    int16_t percent;
    uint8_t alpha;
  } cases[] = {{50, 127}, {100, 255}, {0, 0}, {1, 2}};
  for (const auto& c : cases) {
    SetGWorldAlpha(world, c.percent);
    EXPECT_EQ(AlphaAt(world, 3, 1), c.alpha) << c.percent;
  }
  InvertGWorldAlpha(world);
  EXPECT_EQ(AlphaAt(world, 0, 0), 253);
  SetGWorldAlpha(world, 100);
  ScaleGWorldAlpha(world, 50.0);
  EXPECT_EQ(AlphaAt(world, 0, 0), 127);
  ScaleGWorldAlpha(world, 1000.0);
  EXPECT_EQ(AlphaAt(world, 0, 0), 255);

  SetGWorldPixelRGB(world, 1, 0, 0x12, 0x34, 0x56);
  SetGWorldPixelRGB(world, 4, 0, 1, 1, 1);  // outside: ignored
  SetGWorldPixelRGB(world, -1, 0, 1, 1, 1);
  SetGWorldAlphaFromKeyColor(world, "123456");
  EXPECT_EQ(AlphaAt(world, 1, 0), 0);
  EXPECT_EQ(AlphaAt(world, 0, 0), 255);

  SetGWorldPixelRGB(world, 2, 1, 0, 0, 0);
  SetGWorldPixelRGB(world, 3, 1, 30, 60, 90);
  MakeAlphaFromGrey(world);
  EXPECT_EQ(AlphaAt(world, 2, 1), 0);   // black stays transparent
  EXPECT_EQ(AlphaAt(world, 3, 1), 60);  // (90 + 60 + 30) / 3
  DisposeGWorld(world);
}

TEST_F(OffscreenAlpha, FillModesSetOrBlendTheColour) {
  Rect all{0, 0, 2, 2};
  const struct {
    int16_t percent, mode;
    uint8_t red, alpha;
  } cases[] = {
      {100, 0, 200, 9},  // exact colour, alpha untouched
      {100, 1, 200, 9},  // blended at 255: exactly the colour
      {50, 1, 149, 9},   // (100 x 128 + 200 x 127) / 255
      {40, 2, 200, 102},  // colour and alpha = 40 x 255 / 100
      {0, 0, 100, 9},
  };
  for (const auto& c : cases) {
    GWorldPtr world = Filled(2, 2, 100, 100, 100, 9);
    FillGWorldRectAlpha(world, &all, 200, 0, 0, c.percent, c.mode);
    EXPECT_EQ(PixelAt(world, 1, 1)[2], c.red) << c.percent << " " << c.mode;
    EXPECT_EQ(AlphaAt(world, 1, 1), c.alpha) << c.percent << " " << c.mode;
    DisposeGWorld(world);
  }
  // Rectangles are clipped to the bounds.
  GWorldPtr world = Filled(3, 3, 0, 0, 0, 255);
  Rect outside{-100, -100, 2, 1000};
  FillGWorldRectAlpha(world, &outside, 255, 255, 255, 100, 0);
  EXPECT_EQ(PixelAt(world, 2, 1)[0], 255);
  EXPECT_EQ(PixelAt(world, 2, 2)[0], 0);
  DisposeGWorld(world);
}

TEST_F(OffscreenAlpha, CompositeModesTable) {
  struct Case {
    int16_t mode;
    uint8_t s, sa, d, da;
    uint8_t out, outAlpha;
  };
  const Case cases[] = {
      {kCompositeOver, 200, 0, 50, 0, 50, 0},        // nothing over nothing
      {kCompositeOver, 200, 255, 50, 10, 200, 255},  // opaque source
      {kCompositeOver, 200, 128, 50, 255, 125, 255},  // w = 128: (50 x 127 + 200 x 128) / 255
      {kCompositeCopy, 200, 7, 50, 255, 200, 7},
      {kCompositeCopyColor, 200, 7, 50, 99, 200, 99},
      {kCompositeAdd, 200, 7, 100, 99, 255, 99},
      {kCompositeSubtract, 200, 7, 100, 99, 0, 99},
      {kCompositeDarken, 200, 7, 100, 99, 100, 99},
      {kCompositeLighten, 200, 7, 100, 99, 200, 99},
      {kCompositeMultiply, 200, 7, 100, 99, 78, 99},
      {kCompositeDoubleMultiply, 200, 255, 100, 99, 156, 99},  // min(100 x 200 / 128, 255)
      {kCompositeDoubleMultiply, 200, 0, 100, 99, 100, 99},
      {42, 200, 255, 100, 99, 100, 99},  // unknown mode
  };
  for (const Case& c : cases) {
    GWorldPtr source = Filled(2, 2, c.s, c.s, c.s, c.sa);
    GWorldPtr destination = Filled(2, 2, c.d, c.d, c.d, c.da);
    CompositeGWorld(source, destination, 0, 0, c.mode);
    EXPECT_EQ(PixelAt(destination, 1, 1)[1], c.out) << "mode " << c.mode;
    EXPECT_EQ(AlphaAt(destination, 1, 1), c.outAlpha) << "mode " << c.mode;
    DisposeGWorld(source);
    DisposeGWorld(destination);
  }
}

TEST_F(OffscreenAlpha, CompositePlacesAndClipsTheSource) {
  GWorldPtr source = Filled(3, 3, 255, 255, 255, 255);
  GWorldPtr destination = Filled(4, 4, 0, 0, 0, 0);
  CompositeGWorld(source, destination, 2, -2, kCompositeCopy);
  EXPECT_EQ(AlphaAt(destination, 2, 0), 255);
  EXPECT_EQ(AlphaAt(destination, 3, 0), 255);
  EXPECT_EQ(AlphaAt(destination, 2, 1), 0);
  EXPECT_EQ(AlphaAt(destination, 1, 0), 0);
  CompositeGWorld(source, destination, 30000, 30000, kCompositeCopy);
  CompositeGWorld(source, destination, -30000, -30000, kCompositeCopy);
  DisposeGWorld(source);
  DisposeGWorld(destination);
}

TEST_F(OffscreenAlpha, ScalingAnOpaqueImageHalvesAndComesBack) {
  GWorldPtr world = Filled(40, 20, 90, 120, 150, 255);
  GWorldPtr half = ScaleGWorld(world, 20, 10);  // box stage only
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->portBits.bounds.right, 20);
  EXPECT_EQ(half->portBits.bounds.bottom, 10);
  EXPECT_EQ(AlphaAt(half, 5, 5), 255);
  EXPECT_EQ(PixelAt(half, 5, 5)[0], 150);
  GWorldPtr back = ScaleGWorld(half, 40, 20);  // bilinear stage
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->portBits.bounds.right, 40);
  EXPECT_EQ(AlphaAt(back, 0, 0), 253);
  EXPECT_EQ(AlphaAt(back, 39, 19), 253);
  EXPECT_EQ(PixelAt(back, 17, 9)[2], 90);
  // Fractional targets round up; a target of 1 pixel gives an empty offscreen.
  GWorldPtr odd = ScaleGWorld(world, 10.2, 5.0);
  EXPECT_EQ(odd->portBits.bounds.right, 11);
  GWorldPtr thin = ScaleGWorld(world, 1, 10);
  ASSERT_NE(thin, nullptr);
  EXPECT_EQ(thin->portBits.bounds.right, 0);
  EXPECT_EQ(thin->portBits.bounds.bottom, 0);
  for (GWorldPtr w : {world, half, back, odd, thin}) DisposeGWorld(w);
}

TEST_F(OffscreenAlpha, TransparentPixelsDoNotBleedWhenScaling) {
  GWorldPtr world = Filled(4, 4, 0, 0, 0, 0);
  Rect left{0, 0, 4, 2};
  FillGWorldRectAlpha(world, &left, 255, 0, 0, 100, 2);
  GWorldPtr half = ScaleGWorld(world, 2, 2);
  EXPECT_EQ(PixelAt(half, 0, 0)[2], 255);
  EXPECT_EQ(AlphaAt(half, 0, 0), 255);
  EXPECT_EQ(AlphaAt(half, 1, 0), 0);
  DisposeGWorld(world);
  DisposeGWorld(half);
}

TEST_F(OffscreenAlpha, CanvasResizeAndCropKeepTheContent) {
  GWorldPtr world = Filled(4, 4, 255, 255, 255, 255);
  GWorldPtr bigger = ResizeGWorldCanvas(world, 1, 2, 3, 4);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->portBits.bounds.right, 10);
  EXPECT_EQ(bigger->portBits.bounds.bottom, 8);
  EXPECT_EQ(AlphaAt(bigger, 2, 1), 255);
  EXPECT_EQ(AlphaAt(bigger, 1, 1), 0);
  EXPECT_EQ(PixelAt(bigger, 1, 1)[0], 0);
  Rect part{1, 1, 3, 6};
  GWorldPtr crop = CropGWorld(world, &part);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->portBits.bounds.right, 5);
  EXPECT_EQ(crop->portBits.bounds.bottom, 2);
  EXPECT_EQ(AlphaAt(crop, 2, 1), 255);
  EXPECT_EQ(AlphaAt(crop, 3, 1), 0);  // past the source's right edge
  GWorldPtr copy = DuplicateGWorld(world);
  EXPECT_EQ(AlphaAt(copy, 3, 3), 255);
  EXPECT_EQ(PixelAt(copy, 3, 3)[1], 255);
  for (GWorldPtr w : {world, bigger, crop, copy}) DisposeGWorld(w);
}

TEST_F(OffscreenAlpha, GradientsRunCornerToCorner) {
  GWorldPtr world = Filled(3, 3, 0, 0, 0, 255);
  Rect all{0, 0, 3, 3};
  FillGWorldRectCornerGradient(world, &all, {0, 0, 0}, {200, 0, 0}, {0, 100, 0}, {200, 100, 0});
  EXPECT_EQ(PixelAt(world, 0, 0)[2], 0);
  EXPECT_EQ(PixelAt(world, 2, 0)[2], 200);
  EXPECT_EQ(PixelAt(world, 1, 0)[2], 100);
  EXPECT_EQ(PixelAt(world, 0, 2)[1], 100);
  Rect row{1, 0, 2, 3};  // one row: no division by zero
  FillGWorldRectCornerGradient(world, &row, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(PixelAt(world, 1, 1)[0], 1);
  FillGWorldRectAngleGradient(world, 3, 90.0, &all, {0, 0, 0}, {250, 250, 250});
  EXPECT_LT(PixelAt(world, 0, 1)[0], PixelAt(world, 2, 1)[0]);
  FillGWorldRectAngleGradient(world, 0, 90.0, &all, {0, 0, 0}, {250, 250, 250});  // no length
  DisposeGWorld(world);
}

TEST_F(OffscreenAlpha, EmptyAndOversizedOffscreensAreHarmless) {
  Rect none{0, 0, 0, 0};
  GWorldPtr empty = NewAlphaGWorld(&none);
  ASSERT_NE(empty, nullptr);
  Rect wide{0, 0, 2, 32000};  // too wide for a 24-bit row: no bitmap
  GWorldPtr tooWide = NewAlphaGWorld(&wide);
  Rect negative{0, 0, -5, -5};
  GWorldPtr inverted = NewAlphaGWorld(&negative);
  GWorldPtr normal = Filled(3, 3, 1, 2, 3, 255);
  for (GWorldPtr w : {empty, tooWide, inverted}) {
    if (!w) continue;
    SetGWorldAlpha(w, 50);
    InvertGWorldAlpha(w);
    MakeAlphaFromGrey(w);
    SetGWorldAlphaFromKeyColor(w, "ffffff");
    SetGWorldPixelRGB(w, 0, 0, 1, 1, 1);
    FillGWorldRectAlpha(w, &wide, 1, 1, 1, 50, 1);
    CompositeGWorld(w, normal, 0, 0, kCompositeOver);
    CompositeGWorld(normal, w, 0, 0, kCompositeOver);
    DisposeGWorld(ScaleGWorld(w, 10, 10));
    DisposeGWorld(DuplicateGWorld(w));
    DisposeGWorld(ResizeGWorldCanvas(w, 1, 1, 1, 1));
    CopyGWorldCentered(w, normal);
    CopyGWorldCentered(normal, w);
  }
  DisposeGWorld(ScaleGWorld(normal, 1e9, 1e9));
  DisposeGWorld(ScaleGWorld(normal, -5, 3));
  DisposeGWorld(ResizeGWorldCanvas(normal, -10, -10, -10, -10));
  EXPECT_EQ(AlphaAt(normal, 2, 2), 255);
  for (GWorldPtr w : {empty, tooWide, inverted, normal}) DisposeGWorld(w);
}

TEST_F(OffscreenAlpha, CopyCenteredCopiesOrCentres) {
  GWorldPtr source = Filled(4, 4, 9, 9, 9, 200);
  GWorldPtr same = Filled(4, 4, 0, 0, 0, 0);
  CopyGWorldCentered(source, same);
  EXPECT_EQ(AlphaAt(same, 3, 3), 200);
  EXPECT_EQ(PixelAt(same, 3, 3)[0], 9);
  GWorldPtr larger = Filled(6, 6, 1, 1, 1, 1);
  CopyGWorldCentered(source, larger);
  EXPECT_EQ(AlphaAt(larger, 0, 0), 0);  // outside the source: black, transparent
  EXPECT_EQ(PixelAt(larger, 0, 0)[0], 0);
  EXPECT_EQ(AlphaAt(larger, 1, 1), 200);
  for (GWorldPtr w : {source, same, larger}) DisposeGWorld(w);
}

}  // namespace offscreen_alpha_test
