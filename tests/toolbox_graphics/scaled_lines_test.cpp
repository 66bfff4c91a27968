// Dashed lines drawn as their dashes, and anti-aliased pen lines filling the
// swept area even for a pen of no size.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/scaled_lines.h"

namespace scaled_lines_test {

class ScaledLines : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(60, 20, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    EraseRect(&port_->portRect);
  }
  void TearDown() override {
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // The columns of row 5 that are dark.
  std::vector<int> DarkColumns(int row) {
    std::vector<int> dark;
    for (int h = 0; h < 60; ++h) {
      RGBColor c{};
      GetPortPixel(int16_t(h), int16_t(row), &c);
      if (c.green < 0x8000) dark.push_back(h);
    }
    return dark;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST_F(ScaledLines, DashedLineDrawsItsDashes) {
  struct Case {
    int16_t endH;
    float dash;
    std::vector<int> dark;
  } cases[] = {
      {15, 10.0f, Range(0, 15)},  // under two dashes: solid
      {50, 10.0f, [] {            // five dashes: 0-1 and 2-5
         std::vector<int> v = Range(0, 10);
         for (int i : Range(20, 50)) v.push_back(i);
         return v;
       }()},
      {30, 0.0f, Range(0, 30)},   // no dash length: solid
      {30, -4.0f, Range(0, 30)},
  };
  for (const Case& c : cases) {
    EraseRect(&port_->portRect);
    DrawDashedLine(0, 5, c.endH, 5, c.dash);
    EXPECT_EQ(DarkColumns(5), c.dark) << c.endH << " / " << c.dash;
    EXPECT_EQ(port_->pnLoc.h, c.endH);
  }
}

TEST_F(ScaledLines, PenLineOfNoSizeIsATenthThick) {
  // A 0 x 0 pen fills a sliver 0.1 high: faint but not empty, one row only.
  DrawAntialiasedPenLine(2.0f, 5.0f, 50.0f, 5.0f, 0.0f, 0.0f);
  RGBColor c{};
  GetPortPixel(20, 5, &c);
  EXPECT_LT(c.green, 0xFF00);
  EXPECT_GT(c.green, 0xC000);
  GetPortPixel(20, 6, &c);
  EXPECT_GE(c.green, 0xFF00);
  GetPortPixel(20, 4, &c);
  EXPECT_GE(c.green, 0xFF00);
}

TEST_F(ScaledLines, PenLineSweepsThePenEitherDirection) {
  struct Case {
    float x1, y1, x2, y2;
  } cases[] = {{5, 2, 40, 12}, {40, 12, 5, 2}, {5, 12, 40, 2}};
  for (const Case& c : cases) {
    EraseRect(&port_->portRect);
    DrawAntialiasedPenLine(c.x1, c.y1, c.x2, c.y2, 4.0f, 3.0f);
    // The middle of the swept band is covered; far corners are not.
    RGBColor mid{}, corner{};
    GetPortPixel(24, 8, &mid);
    EXPECT_LT(mid.green, 0x4000) << c.x1 << "," << c.y1;
    GetPortPixel(55, 18, &corner);
    EXPECT_GE(corner.green, 0xFF00);
  }
  // Not-a-number ends draw nothing and do not crash.
  DrawAntialiasedPenLine(NAN, 1, INFINITY, 2, -1, -1);
}

}  // namespace scaled_lines_test
