// Theme brushes: the built-in greys of each look, the theme's colours and
// tiles, the pseudo-brushes, and a theme change that rebuilds each brush.
#include "tests/toolbox_appearance/theme_drawing_fixture.h"

namespace theme_brushes_test {

using theme_drawing_fixture::ThemeDrawing;

class ThemeBrushes : public ThemeDrawing {
 protected:
  // The colour an erase with the brush leaves.
  uint32_t Erased(int16_t brush) {
    SetThemeBackground(brush);
    const Rect r = {0, 0, kHeight, kWidth};
    EraseRect(&r);
    return Pixel(70, 70);
  }
};

TEST_F(ThemeBrushes, BuiltInBrushesOfEachLook) {
  struct Case {
    int16_t brush;
    bool macLook;
    uint32_t colour;
  } const cases[] = {
      {103, false, 0xFFFFFF}, {103, true, 0xFFFFFF}, {1, false, 0xC0C0C0}, {1, true, 0xEEEEEE},
      {3, true, 0xEEEEEE},    {6, true, 0xEEEEEE},   {15, true, 0xEEEEEE}, {7, true, 0xC0C0C0},
      {15, false, 0xC0C0C0}, {0, false, 0xC0C0C0},
  };
  for (const Case& c : cases) {
    NewTheme();
    MacLook(c.macLook);
    EXPECT_EQ(Erased(c.brush), c.colour) << c.brush << (c.macLook ? " Mac look" : "");
  }
}

TEST_F(ThemeBrushes, TheThemesColourAndTile) {
  const RGBColor green = {0x1200, 0x8000, 0x3400};
  Add(ThemeTag("rgbb"), 5, &green, sizeof green);
  // A 2 x 1 tile: red then blue.
  const uint8_t tile[] = {2, 0, 1, 0, 0, 0, 255, 255, 0, 0};
  int16_t size[2] = {2, 1};
  std::vector<uint8_t> item(tile, tile + sizeof tile);
  std::memcpy(item.data(), size, 4);
  Add(kThemeBrushTag, 7, item.data(), Size(item.size()));
  EXPECT_EQ(Erased(5), 0x128034u);
  SetThemeBackground(7);
  const Rect r = {0, 0, kHeight, kWidth};
  EraseRect(&r);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(1, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(10, 33), 0xFF0000u);  // tiled from the port's origin
  EXPECT_EQ(Pixel(11, 34), 0x0000FFu);
}

TEST_F(ThemeBrushes, BrokenTilesFallBackToTheColour) {
  const uint8_t shortTile[] = {4, 0, 4, 0, 1, 2, 3};  // says 4 x 4, holds one pixel
  Add(kThemeBrushTag, 1, shortTile, sizeof shortTile);
  const uint8_t huge[] = {0xFF, 0x7F, 1, 0, 1, 2, 3};
  Add(kThemeBrushTag, 3, huge, sizeof huge);
  const uint8_t empty[] = {0, 0, 0, 0};
  Add(kThemeBrushTag, 5, empty, sizeof empty);
  for (int16_t brush : {1, 3, 5}) EXPECT_EQ(Erased(brush), 0xC0C0C0u) << brush;
}

TEST_F(ThemeBrushes, PseudoBrushesSetPlainColours) {
  EXPECT_TRUE(SetThemeBackground(1));
  PixPatHandle kept = port_->bkPixPat;
  ASSERT_NE(kept, nullptr);
  // The plain back pattern takes the place of the brush's pattern, so an
  // erase shows the colour.
  EXPECT_EQ(Erased(-1), 0u);
  EXPECT_EQ(port_->bkPixPat, nullptr);
  EXPECT_EQ(Erased(-2), 0xFFFFFFu);
  EXPECT_EQ(std::memcmp(&port_->bkPat, &qdWhite, 8), 0);
  // Ids without a cache entry change nothing.
  SetThemeBackground(1);
  EXPECT_TRUE(SetThemeBackground(104));
  EXPECT_TRUE(SetThemeBackground(-3));
  EXPECT_EQ(port_->bkPixPat, kept);
}

TEST_F(ThemeBrushes, ABrushIsBuiltOncePerTheme) {
  SetThemeBackground(1);
  PixPatHandle first = port_->bkPixPat;
  SetThemeBackground(103);
  SetThemeBackground(1);
  EXPECT_EQ(port_->bkPixPat, first);
  // The new theme's first use builds the brush anew, in its own colour;
  // the port no longer holds the old pattern.
  const RGBColor red = {0xFF00, 0, 0};
  NewTheme();
  EXPECT_NE(port_->bkPixPat, first);
  Add(ThemeTag("rgbb"), 1, &red, sizeof red);
  EXPECT_EQ(Erased(1), 0xFF0000u);
  DisposeThemeBrushCache();
  EXPECT_EQ(port_->bkPixPat, nullptr);
  EXPECT_EQ(Erased(1), 0xFF0000u);
}

TEST_F(ThemeBrushes, TheEraseCallbackUsesTheCurrentBackground) {
  SetThemeBackground(1);
  const Rect r = {10, 10, 20, 20};
  ThemeEraseCallback(&r, 24, true, nullptr);
  EXPECT_EQ(Pixel(15, 15), 0xC0C0C0u);
  EXPECT_EQ(Pixel(25, 25), 0xFFFFFFu);
  ThemeEraseCallback(nullptr, 24, true, nullptr);
}

}  // namespace theme_brushes_test
