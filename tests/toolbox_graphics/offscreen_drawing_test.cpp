// Device bitmaps of ports and drawing an offscreen into the current port.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pixels_memory.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace offscreen_drawing_test {

class OffscreenDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
  }
  void TearDown() override { SetPort(saved_); }
  GrafPtr saved_ = nullptr;
};

GWorldPtr Filled(int16_t width, int16_t height, uint8_t grey, uint8_t alpha) {
  Rect r{0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&r);
  FillGWorldRectAlpha(world, &r, grey, grey, grey, 100, 0);
  std::memset(world->alphaBuffer, alpha, size_t(width) * size_t(height));
  return world;
}

uint8_t* At(GWorldPtr world, int x, int y) {
  return GetPortPixelBase(world) + y * (world->portBits.rowBytes & 0x7FFF) + x * 3;
}

TEST_F(OffscreenDrawing, NewPortDIBMakesRowsOfWholeWords) {
  const struct {
    int16_t width, height, scale, depth;
    int32_t rowBytes;
    bool made;
  } cases[] = {{5, 2, 1, 24, 16, true}, {5, 2, 2, 24, 32, true}, {3, 3, 1, 8, 4, true},
               {3, 3, 1, 32, 12, true}, {0, 3, 1, 24, 0, false}, {3, 3, 1, 16, 0, false},
               {11000, 1, 1, 24, 0, false}};
  for (const auto& c : cases) {
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    PlatformBitmap* bitmap = nullptr;
    PlatformDC* dc = nullptr;
    int32_t rowBytes = -1;
    NewPortDIB(0, c.width, c.height, c.scale, c.depth, &bits, &bitmap, &dc, &rowBytes);
    EXPECT_EQ(bitmap != nullptr, c.made) << c.width << "x" << c.height << "@" << c.depth;
    EXPECT_EQ(rowBytes, c.rowBytes) << c.width << "x" << c.height << "@" << c.depth;
    if (bitmap) {
      EXPECT_EQ(bitmap->width, c.width * c.scale);
      EXPECT_EQ(bits, bitmap->bits);
    } else {
      EXPECT_EQ(bits, nullptr);
    }
    if (bitmap && c.depth == 8) {
      EXPECT_EQ(bitmap->palette[215][0], 255);  // blue, green, red, 0 of entry 215: white
      EXPECT_EQ(bitmap->palette[215][3], 0);
    }
    if (dc) PlatformPixels()->DeleteDC(dc);
    if (bitmap) PlatformPixels()->DeleteBitmap(bitmap);
  }
}

TEST_F(OffscreenDrawing, AttachPortDIBKeepsTheOldContentWhenTheSizeChanges) {
  GWorldPtr world = NewGWorld(4, 3, 24);
  ASSERT_NE(world, nullptr);
  SetGWorldPixelRGB(world, 0, 0, 1, 2, 3);
  uint8_t* before = GetPortPixelBase(world);
  EXPECT_TRUE(AttachPortDIB(world, 4, 3, 0, 0, false));
  EXPECT_EQ(GetPortPixelBase(world), before);  // same size: nothing happens
  EXPECT_TRUE(AttachPortDIB(world, 6, 5, 1, 1, false));
  EXPECT_EQ(world->dibWidth, 6);
  EXPECT_EQ(world->dibHeight, 5);
  EXPECT_NE(world->portBits.rowBytes & 0x8000, 0);
  EXPECT_EQ(world->portBits.rowBytes & 0x7FFF, 20);
  const uint8_t* moved = GetPortPixelBase(world) + 20 + 3;
  EXPECT_EQ(moved[0], 3);
  EXPECT_EQ(moved[2], 1);
  // A size the record cannot hold leaves the port without a bitmap, safely.
  EXPECT_FALSE(AttachPortDIB(world, 20000, 5, 0, 0, true));
  EXPECT_EQ(GetPortPixelBase(world), nullptr);
  SetGWorldPixelRGB(world, 0, 0, 1, 2, 3);
  DisposeGWorld(world);
}

TEST_F(OffscreenDrawing, DrawGWorldCompositesOrCopies) {
  GWorldPtr port = Filled(10, 10, 0, 255);
  SetPort(port);
  GWorldPtr source = Filled(4, 4, 200, 255);
  Rect bounds{0, 0, 4, 4}, to{2, 2, 6, 6};
  DrawGWorld(source, &bounds, &to, 1);
  EXPECT_EQ(At(port, 3, 3)[0], 200);
  EXPECT_EQ(At(port, 1, 1)[0], 0);
  // A part of the source, enlarged: bilinear alpha 253 over an opaque port.
  Rect part{0, 0, 2, 2}, big{0, 6, 4, 10};
  DrawGWorld(source, &part, &big, 1);
  EXPECT_GE(At(port, 8, 2)[0], 197);
  DisposeGWorld(port);

  // Into a port without alpha: a srcCopy that still honours the source alpha.
  GWorldPtr plain = NewGWorld(10, 10, 24);
  SetPort(plain);
  Rect all{0, 0, 10, 10};
  FillGWorldRectAlpha(plain, &all, 0, 0, 0, 100, 0);
  DrawGWorld(source, &bounds, &to, 1);
  EXPECT_EQ(At(plain, 3, 3)[0], 200);
  std::memset(source->alphaBuffer, 0, 16);
  FillGWorldRectAlpha(plain, &all, 0, 0, 0, 100, 0);
  DrawGWorld(source, &bounds, &to, 1);
  EXPECT_EQ(At(plain, 3, 3)[0], 0);
  DrawGWorld(source, &bounds, &to, 0);  // alpha switch off: copied as is
  EXPECT_EQ(At(plain, 3, 3)[0], 200);
  EXPECT_EQ(source->alphaBuffer[0], 0);  // and the buffer is back
  DisposeGWorld(plain);
  DisposeGWorld(source);
}

}  // namespace offscreen_drawing_test
