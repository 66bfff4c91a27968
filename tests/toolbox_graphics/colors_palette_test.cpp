// Hue form of colours, the nearest-entry rules, the classic colour indexes
// and palette index <-> RGB on standard and grey ports.
#include <gtest/gtest.h>

#include "tests/toolbox_graphics/colors_test_palette.h"

namespace colors_palette_test {

// Converts and looks up colours against the test palette, whose entries 0 to 215 are a 6 x 6 x 6
// cube (index = 36 red + 6 green + blue), followed by greys. The fixture calls PrepareGraphics
// first because the lookups read tables built from that palette. Index2Color and Color2Index also
// depend on the current port, so tests that use them select their own world and restore the saved
// port before disposing of it.
class ColorsPalette : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGraphics(); }
};

struct HsvCase {
  RGBColor color;
  HSVColor expected;
};

TEST_F(ColorsPalette, RGBToHSVFollowsTheSectorRules) {
  // Hue runs round a circle of 65536 units in six sectors of about 10922. Pure green lies two
  // sectors in, at 21845, and pure blue four, at 43690; -1 marks a colour without hue.
  const HsvCase cases[] = {
      {{0, 0, 0xFFFF}, {43690, 65536, 65535}},       // blue maximum, red and green minimum
      {{0, 0x8000, 0xFFFF}, {38228, 65536, 65535}},  // blue maximum, red minimum: 3 + g'
      {{0, 0, 0}, {-1, 0, 0}},                       // black
      {{0x8000, 0x8000, 0x8000}, {-1, 0, 0x8000}},   // grey: no saturation, no hue
      {{0, 0xFFFF, 0}, {21845, 65536, 65535}},       // green maximum, blue minimum: 1 + r'
      {{0xFFFF, 0x8000, 0}, {5461, 65536, 65535}},    // red maximum, blue minimum: 1 - g'
  };
  for (const HsvCase& c : cases) {
    HSVColor hsv;
    RGBToHSV(&c.color, &hsv);
    EXPECT_EQ(hsv.hue, c.expected.hue) << c.color.red << "," << c.color.green << "," << c.color.blue;
    EXPECT_EQ(hsv.saturation, c.expected.saturation);
    EXPECT_EQ(hsv.value, c.expected.value);
  }
}

TEST_F(ColorsPalette, NearestPaletteIndexPrefersTheLowerIndexOnTies) {
  RGBColor target{0, 0, 0xFFFF};
  HSVColor t;
  RGBToHSV(&target, &t);
  HSVColor table[256];
  // Saturation and value equal the target's throughout, so hue alone decides. Entry 9 is written
  // first, yet 5 wins at the same distance of 100; later 3 beats 7 among exact matches.
  for (HSVColor& e : table) e = HSVColor{(t.hue + 20000) % 65536, t.saturation, t.value};
  table[9] = HSVColor{t.hue + 100, t.saturation, t.value};
  table[5] = HSVColor{t.hue - 100, t.saturation, t.value};
  EXPECT_EQ(NearestPaletteIndex(&target, table), 5);
  table[7] = t;
  table[3] = t;
  EXPECT_EQ(NearestPaletteIndex(&target, table), 3);
  // Hue distance wraps round the circle.
  for (HSVColor& e : table) e = HSVColor{32768, t.saturation, t.value};
  // With the target at hue 43690 this entry gets 43700, ten away, against 10922 for the others.
  table[200] = HSVColor{(t.hue + 65536 - 10) % 65536 + 20, t.saturation, t.value};
  EXPECT_EQ(NearestPaletteIndex(&target, table), 200);
}

TEST_F(ColorsPalette, FindNearestPaletteEntryUsesComponentDistance) {
  EXPECT_EQ(FindNearestPaletteEntry(0xFFFF, 0xFFFF, 0xFFFF), 215);
  EXPECT_EQ(FindNearestPaletteEntry(0, 0, 0), 0);
  EXPECT_EQ(FindNearestPaletteEntry(0x3333, 0, 0x6666), 38);
  // 0x3333 is 13107, so entries 0 and 1 meet at 6553.5: 0x1999 (6553) stays with 0, 0x199A (6554)
  // goes to 1.
  EXPECT_EQ(FindNearestPaletteEntry(0, 0, 0x1999), 0);
  EXPECT_EQ(FindNearestPaletteEntry(0, 0, 0x199A), 1);
}

TEST_F(ColorsPalette, ClassicColoursMapToTheirNearestEntries) {
  int32_t index;
  RGBColor rgb;
  // Standard indexes are cube corners: yellow is 36 x 5 + 6 x 5 = 210. Grey indexes count up from
  // white at 0, so yellow, with two of three components full, gets 255 - 170 = 85.
  const struct {
    int32_t color;
    int32_t standard;
    int32_t grey;
  } cases[] = {{whiteColor, 215, 0}, {blackColor, 0, 255},   {yellowColor, 210, 85},
               {redColor, 180, 170}, {greenColor, 30, 170}, {blueColor, 5, 170},
               {cyanColor, 35, 85},  {magentaColor, 185, 85}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ClassicColorEntry(c.color, false, &index, &rgb));
    EXPECT_EQ(index, c.standard) << c.color;
    ASSERT_TRUE(ClassicColorEntry(c.color, true, &index, &rgb));
    EXPECT_EQ(index, c.grey) << c.color;
  }
  EXPECT_EQ(ComplementIndex(0), 215);  // black's complement is white
  EXPECT_EQ(ComplementIndex(215), 0);
}

TEST_F(ColorsPalette, GreyPortsIndexByBrightness) {
  GWorldPtr grey = NewBitMapGWorld(4, 4);
  ASSERT_NE(grey, nullptr);
  GrafPtr saved = GetPort();
  SetPort(grey);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  EXPECT_EQ(Color2Index(&white), 0);
  EXPECT_EQ(Color2Index(&black), 255);
  RGBColor c;
  Index2Color(255, &c);
  EXPECT_EQ(c.red, 0);
  Index2Color(0, &c);
  EXPECT_EQ(c.blue, 0xFFFF);
  Index2Color(1, &c);
  // Grey levels lie 257 apart, since 255 x 257 = 65535.
  EXPECT_EQ(c.green, 0xFFFF - 257);
  SetPort(saved);
  DisposeGWorld(grey);
}

TEST_F(ColorsPalette, IndexesOutsideTheTableGiveBlack) {
  GWorldPtr world = NewGWorld(2, 2, 24);
  GrafPtr saved = GetPort();
  SetPort(world);
  for (int32_t index : {256, -1, 100000}) {
    // The odd start values would show if Index2Color left the colour untouched.
    RGBColor c{1, 2, 3};
    Index2Color(index, &c);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
  }
  RGBColor c;
  Index2Color(43, &c);
  EXPECT_EQ(c.red, TestPaletteEntry(43).red);
  EXPECT_EQ(c.blue, TestPaletteEntry(43).blue);
  SetPort(saved);
  DisposeGWorld(world);
}

TEST_F(ColorsPalette, RGBColoursSetIndexAndRecord) {
  UseComputedInverseTable();  // white's cell as the hue rule gives it
  GWorldPtr world = NewGWorld(8, 8, 24);
  GrafPtr saved = GetPort();
  SetPort(world);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  RGBForeColor(&white);
  EXPECT_EQ(world->fgIndex, 215);
  EXPECT_EQ(world->rgbFgColor.red, 0xFFFF);
  RGBBackColor(&black);
  EXPECT_EQ(world->bkIndex, Color2Index(&black));
  EXPECT_EQ(world->rgbBkColor.red, 0);
  SetPort(saved);
  DisposeGWorld(world);
}

}  // namespace colors_palette_test
