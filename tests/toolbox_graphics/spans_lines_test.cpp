// Pen-sized spans of lines and rectangles, the transfer modes of the pixel
// writers, and clipping of spans against a non-rectangular clip region.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/toolbox_graphics/image_dump.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/quickdraw.h"

namespace spans_lines_test {

class SpanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    world = NewWhiteTestWorld(24, 12);
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override { DisposeGWorld(world); }
  GWorldPtr world = nullptr;
};

TEST_F(SpanTest, ShallowLineStepsWithFixedPointBias) {
  MoveTo(0, 0);
  LineTo(10, 3);
  EXPECT_EQ(DeviceRow(world, 0, 0, 12), "###.........");
  EXPECT_EQ(DeviceRow(world, 1, 0, 12), "...####.....");
  EXPECT_EQ(DeviceRow(world, 2, 0, 12), ".......###..");
  EXPECT_EQ(DeviceRow(world, 3, 0, 12), "..........#.");
  EXPECT_EQ(world->pnLoc.h, 10);
  EXPECT_EQ(world->pnLoc.v, 3);
}

TEST_F(SpanTest, SteepLineIsDrawnColumnByColumn) {
  MoveTo(2, 0);
  LineTo(4, 8);
  // Every row is covered exactly once, the line moves right as it goes down.
  int lastColumn = 0;
  for (int y = 0; y <= 8; ++y) {
    std::string row = DeviceRow(world, y, 0, 8);
    ASSERT_EQ(std::count(row.begin(), row.end(), '#'), 1) << "row " << y << ": " << row;
    int column = int(row.find('#'));
    EXPECT_GE(column, lastColumn);
    lastColumn = column;
  }
  EXPECT_EQ(DeviceRow(world, 0, 0, 8).find('#'), 2u);
  EXPECT_EQ(DeviceRow(world, 8, 0, 8).find('#'), 4u);
}

TEST_F(SpanTest, ThickPenHangsBelowAndRight) {
  PenSize(3, 2);
  MoveTo(1, 1);
  LineTo(5, 1);
  EXPECT_EQ(DeviceRow(world, 0, 0, 10), "..........");
  EXPECT_EQ(DeviceRow(world, 1, 0, 10), ".#######..");
  EXPECT_EQ(DeviceRow(world, 2, 0, 10), ".#######..");
  EXPECT_EQ(DeviceRow(world, 3, 0, 10), "..........");
}

TEST_F(SpanTest, FrameRectLiesInsideWithPenWidthAndHeight) {
  PenSize(2, 3);
  Rect r = {0, 0, 10, 10};
  MoveTo(7, 7);
  FrameRect(&r);
  for (int y = 0; y < 10; ++y) {
    std::string expected = (y <= 2 || y >= 7) ? "##########" : "##......##";
    EXPECT_EQ(DeviceRow(world, y, 0, 10), expected) << "row " << y;
  }
  EXPECT_EQ(DeviceRow(world, 10, 0, 10), "..........");
  EXPECT_EQ(world->pnLoc.h, 7);  // the pen does not move
}

TEST_F(SpanTest, HiddenPenMovesWithoutDrawing) {
  world->pnVis = -1;
  MoveTo(0, 0);
  LineTo(5, 0);
  world->pnVis = 0;
  EXPECT_EQ(DeviceRow(world, 0, 0, 8), "........");
  EXPECT_EQ(world->pnLoc.h, 5);
}

TEST_F(SpanTest, PaintRectFillsLeftToRightMinusOne) {
  Rect r = {2, 3, 4, 6};
  PaintRect(&r);
  EXPECT_EQ(DeviceRow(world, 1, 0, 8), "........");
  EXPECT_EQ(DeviceRow(world, 2, 0, 8), "...###..");
  EXPECT_EQ(DeviceRow(world, 3, 0, 8), "...###..");
  EXPECT_EQ(DeviceRow(world, 4, 0, 8), "........");
}

TEST_F(SpanTest, InvertedAndEmptyRectanglesPaintNothing) {
  const Rect cases[] = {{4, 4, 2, 2}, {3, 3, 3, 8}, {3, 3, 8, 3}, {-5, -5, -1, -1}};
  for (const Rect& r : cases) {
    PaintRect(&r);
    EraseRect(&r);
    InvertRect(&r);
  }
  for (int y = 0; y < 12; ++y) EXPECT_EQ(DeviceRow(world, y, 0, 24), std::string(24, '.'));
}

// Erasing fills whole runs: pixels of unequal bytes, equal bytes (greys),
// one pixel wide up to the whole row, each exactly inside its rectangle.
TEST_F(SpanTest, EraseFillsExactlyItsRectangleWithTheBackColour) {
  const int32_t colours[] = {0x123456, 0x808080, 0x000001, 0xFFFFFF};
  const Rect rects[] = {{0, 0, 12, 24}, {1, 2, 2, 3}, {3, 5, 7, 7}, {2, 4, 9, 7}, {5, 1, 6, 18}, {0, 23, 12, 24}};
  for (int32_t colour : colours) {
    for (const Rect& r : rects) {
      PenMode(patCopy);
      ForeColor(blackColor);
      Rect all = {0, 0, 12, 24};
      PaintRect(&all);
      const RGBColor back = {uint16_t((colour >> 16) * 0x101), uint16_t(((colour >> 8) & 0xFF) * 0x101),
                             uint16_t((colour & 0xFF) * 0x101)};
      RGBBackColor(&back);
      EraseRect(&r);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
          const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          EXPECT_EQ(DevicePixel(world, x, y), inside ? colour : 0) << std::hex << colour << std::dec << " at " << x
                                                                   << "," << y;
        }
      BackColor(whiteColor);
    }
  }
}

struct ModeCase {
  int16_t mode;
  int32_t before;
  int32_t after;  // pixel under a set pattern bit, black pen on white back
};

TEST_F(SpanTest, TransferModesOn24BitPixels) {
  const ModeCase cases[] = {
      {patCopy, 0x123456, 0x000000},  {patOr, 0x123456, 0x000000},
      {patXor, 0x123456, 0xEDCBA9},   {patBic, 0x123456, 0x123456},
      {notPatCopy, 0x123456, 0xFFFFFF}, {notPatOr, 0x123456, 0x123456},
      {notPatXor, 0x123456, 0x123456}, {notPatBic, 0x123456, 0x123456},
      {64, 0x123456, 0x000000},       {100, 0x123456, 0xFFFFFF},
  };
  for (const ModeCase& c : cases) {
    Rect r = {0, 0, 1, 1};
    PenMode(patCopy);
    RGBColor colour = {uint16_t((c.before >> 16) * 0x101), uint16_t(((c.before >> 8) & 0xFF) * 0x101),
                       uint16_t((c.before & 0xFF) * 0x101)};
    world->rgbFgColor = colour;
    PaintRect(&r);
    ForeColor(blackColor);
    PenMode(c.mode);
    PaintRect(&r);
    EXPECT_EQ(DevicePixel(world, 0, 0), c.after) << "mode " << c.mode;
  }
}

TEST_F(SpanTest, HighlightSwapsHighlightAndBackColour) {
  Rect r = {0, 0, 1, 3};
  world->rgbFgColor = {0xF0F0, 0x8080, 0x0000};
  PaintRect(&r);
  Rect black = {0, 2, 1, 3};
  ForeColor(blackColor);
  PaintRect(&black);
  Rect white = {0, 1, 1, 2};
  EraseRect(&white);
  PenMode(hilite);
  PaintRect(&r);
  EXPECT_EQ(DevicePixel(world, 0, 0), 0xFFFFFF);
  EXPECT_EQ(DevicePixel(world, 1, 0), 0xF08000);
  EXPECT_EQ(DevicePixel(world, 2, 0), 0x000000);
}

TEST_F(SpanTest, BlendMixesByOpColourWeights) {
  Rect r = {0, 0, 1, 1};
  world->rgbOpColor = {0x8000, 0x0000, 0xFFFF};  // weights 128, 0, 255
  world->rgbFgColor = {0x0000, 0x0000, 0x0000};
  PenMode(blend);
  PaintRect(&r);
  // White (255) mixed with black: red (255*127)/255 = 127, green kept, blue 0.
  EXPECT_EQ(DevicePixel(world, 0, 0), 0x7FFF00);
}

TEST_F(SpanTest, PenAlphaBlendsSolidSpans) {
  Rect r = {0, 0, 1, 1};
  world->pnAlpha = 51;
  PaintRect(&r);
  // 255 * 204 / 255 = 204 on every component.
  EXPECT_EQ(DevicePixel(world, 0, 0), 0xCCCCCC);
}

TEST_F(SpanTest, PatternsAlignToDevicePixels) {
  Rect r = {0, 0, 2, 8};
  PenPat(&qdGray);
  PaintRect(&r);
  EXPECT_EQ(DeviceRow(world, 0, 0, 8), ".#.#.#.#");
  EXPECT_EQ(DeviceRow(world, 1, 0, 8), "#.#.#.#.");
}

TEST(SpanModes8Bit, TransferModesOnPaletteIndices) {
  InitQuickDrawGlobals();
  GWorldPtr world = NewGWorldAtScaleOne(8, 2, 8);
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->depth, 8);
  SetPort(world);
  Rect r = {0, 0, 1, 1};
  world->fgIndex = 7;
  world->bkIndex = 0;
  struct {
    int16_t mode;
    uint8_t before, after;
  } cases[] = {{patCopy, 3, 7}, {patOr, 3, 7}, {patBic, 3, 3}, {notPatCopy, 3, 0}, {blend, 3, 7}};
  for (auto& c : cases) {
    GetPortPixelBase(world)[0] = c.before;
    PenMode(c.mode);
    PaintRect(&r);
    EXPECT_EQ(GetPortPixelBase(world)[0], c.after) << "mode " << c.mode;
  }
  // A solid erase writes the back index over whole runs, nothing beside.
  PenMode(patCopy);
  for (int x = 0; x < 16; ++x) GetPortPixelBase(world)[x] = 9;
  Rect run = {0, 1, 1, 6};
  EraseRect(&run);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPortPixelBase(world)[x], x >= 1 && x < 6 ? 0 : 9) << x;
  GetPortPixelBase(world)[0] = 10;
  PenMode(hilite);
  PaintRect(&r);
  EXPECT_EQ(GetPortPixelBase(world)[0], 0);
  DisposeGWorld(world);
}

TEST_F(SpanTest, SpansAreClippedToANonRectangularClip) {
  RgnHandle a = NewRgn(), b = NewRgn();
  SetRectRgn(a, 0, 0, 4, 4);
  SetRectRgn(b, 6, 2, 10, 6);
  UnionRgn(a, b, a);
  SetClip(a);
  Rect all = {0, 0, 8, 12};
  PaintRect(&all);
  EXPECT_EQ(DeviceRow(world, 0, 0, 12), "####........");
  EXPECT_EQ(DeviceRow(world, 3, 0, 12), "####..####..");
  EXPECT_EQ(DeviceRow(world, 5, 0, 12), "......####..");
  EXPECT_EQ(DeviceRow(world, 6, 0, 12), "............");
  DisposeRgn(a);
  DisposeRgn(b);
}

// Each band of the clip is filled on its own rows only, whatever colour.
TEST_F(SpanTest, EraseUnderANonRectangularClipStaysInsideEachBand) {
  RgnHandle a = NewRgn(), b = NewRgn();
  SetRectRgn(a, 1, 0, 5, 4);
  SetRectRgn(b, 6, 2, 11, 7);
  UnionRgn(a, b, a);
  const int32_t colours[] = {0x123456, 0x808080};
  for (int32_t colour : colours) {
    ClipRect(&world->portRect);
    ForeColor(blackColor);
    PaintRect(&world->portRect);
    SetClip(a);
    const RGBColor back = {uint16_t((colour >> 16) * 0x101), uint16_t(((colour >> 8) & 0xFF) * 0x101),
                           uint16_t((colour & 0xFF) * 0x101)};
    RGBBackColor(&back);
    Rect all = {0, 0, 12, 24};
    EraseRect(&all);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool inside = (x >= 1 && x < 5 && y < 4) || (x >= 6 && x < 11 && y >= 2 && y < 7);
        EXPECT_EQ(DevicePixel(world, x, y), inside ? colour : 0) << std::hex << colour << std::dec << " at " << x
                                                                 << "," << y;
      }
    BackColor(whiteColor);
  }
  DisposeRgn(a);
  DisposeRgn(b);
}

TEST_F(SpanTest, PortPixelReadAndWrite) {
  RGBColor red = {0xFFFF, 0, 0};
  SetPortPixel(3, 2, &red);
  EXPECT_EQ(DevicePixel(world, 3, 2), 0xFF0000);
  EXPECT_EQ(world->rgbFgColor.red, 0);  // fore colour put back
  RGBColor read;
  GetPortPixel(3, 2, &read);
  EXPECT_EQ(read.red, 0xFF00);
  EXPECT_EQ(read.green, 0);
  GetPortPixel(500, 2, &read);  // outside: white
  EXPECT_EQ(read.red, 0xFFFF);
}

TEST(SpanScale, PixelScaleTwoWritesTwoByTwoDevicePixels) {
  InitQuickDrawGlobals();
  SetPixelScale(2);
  GWorldPtr world = NewGWorld(6, 4, 24);
  SetPixelScale(1);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->portBits.baseAddr, 2u);
  EXPECT_EQ(world->dibWidth, 12);
  EXPECT_EQ(world->dibHeight, 8);
  EXPECT_EQ(GetPortDeviceWidth(world), 6);
  SetPort(world);
  Rect all = world->portRect;
  EraseRect(&all);
  PenNormal();
  MoveTo(1, 1);
  LineTo(1, 1);
  EXPECT_EQ(DeviceRow(world, 1, 0, 6), "......");
  EXPECT_EQ(DeviceRow(world, 2, 0, 6), "..##..");
  EXPECT_EQ(DeviceRow(world, 3, 0, 6), "..##..");
  EXPECT_EQ(DeviceRow(world, 4, 0, 6), "......");
  DisposeGWorld(world);
}

}  // namespace spans_lines_test
