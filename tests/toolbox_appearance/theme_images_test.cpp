// Theme images placed into rectangles: halves around a stretched middle,
// rows whose caps share a narrow rectangle, tiles that stay in their area,
// shading through masks; empty and broken images.
#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_boxes.h"

namespace theme_images_test {

using theme_drawing_fixture::ColumnImage;
using theme_drawing_fixture::MaskItem;
using theme_drawing_fixture::SolidImage;
using theme_drawing_fixture::ThemeDrawing;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Gives neighbouring columns different red parts over a fixed blue of 0x33: column 0 is 0x100033,
// column 8 is 0x900033. Columns up to 14 stay within 24 bits, and none can match the white ground.
uint32_t ColumnColour(int32_t column) { return uint32_t(0x100000 * (column + 1) + 0x33); }

TEST_F(ThemeDrawing, HalvesKeepTheEndsAndStretchTheMiddle) {
  std::vector<uint32_t> columns;
  for (int32_t i = 0; i < 9; ++i) columns.push_back(ColumnColour(i));
  const ThemeImage image = ColumnImage(columns, 2);
  // Rect is ordered top, left, bottom, right, so this one is 100 pixels wide and 2 high.
  const Rect r = {0, 10, 2, 110};
  DrawThemeImageHalves(&image, &r);
  // half = 4: columns 0 to 2 and 6 to 8 unstretched, 3 to 5 over the rest.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Pixel(int16_t(10 + i), 1), ColumnColour(i)) << i;
    EXPECT_EQ(Pixel(int16_t(107 + i), 1), ColumnColour(6 + i)) << i;
  }
  EXPECT_EQ(Pixel(13, 1), ColumnColour(3));
  // The middle holds only the three middle columns.
  for (int16_t x = 13; x < 107; ++x) {
    // The 94 middle pixels do not divide evenly by three columns, so the loop accepts any of the
    // three colours and leaves the exact split open.
    const uint32_t p = Pixel(x, 0);
    EXPECT_TRUE(p == ColumnColour(3) || p == ColumnColour(4) || p == ColumnColour(5)) << x;
  }
  EXPECT_EQ(Pixel(9, 0), kWhite);
  EXPECT_EQ(Pixel(110, 0), kWhite);
  // Not wider than the image: scaled whole.
  Clear();
  // Nine pixels for nine columns: at equal width each column lands on one pixel, which lets the
  // loop compare them one to one.
  const Rect narrow = {10, 0, 11, 9};
  DrawThemeImageHalves(&image, &narrow);
  for (int16_t x = 0; x < 9; ++x) EXPECT_EQ(Pixel(x, 10), ColumnColour(x));
}

TEST_F(ThemeDrawing, CapsWiderThanTheRowShareItAndLeaveNoMiddle) {
  const ThemeImage left = SolidImage(kRed, 10, 1), middle = SolidImage(kGreen, 4, 1),
                   right = SolidImage(kBlue, 30, 1);
  const Rect r = {0, 0, 1, 20};
  // The caps want 10 + 30 = 40 pixels but have 20, so they shrink in proportion: red gets 20 * 10
  // / 40 = 5 and blue the other 15. Green must not show.
  DrawThemeImageRow(&left, &middle, &right, &r, nullptr, true);
  for (int16_t x = 0; x < 5; ++x) EXPECT_EQ(Pixel(x, 0), kRed) << x;
  for (int16_t x = 5; x < 20; ++x) EXPECT_EQ(Pixel(x, 0), kBlue) << x;
  // Without a right cap a left one wider than the row takes all of it.
  Clear();
  // The 30-pixel blue image now stands in as the left cap of the 20-pixel row.
  DrawThemeImageRow(&right, &middle, nullptr, &r, nullptr, true);
  for (int16_t x = 0; x < 20; ++x) EXPECT_EQ(Pixel(x, 0), kBlue) << x;
  Clear();
  DrawThemeImageRow(&left, &middle, nullptr, &r, nullptr, true);
  for (int16_t x = 10; x < 20; ++x) EXPECT_EQ(Pixel(x, 0), kGreen) << x;
  for (int16_t x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), kRed) << x;
  // Extensions widen the caps.
  Clear();
  const Rect wide = {0, 0, 1, 60};
  // Only left and right matter to a row: the left cap becomes 10 + 2 = 12 wide, and the negative
  // value narrows the right one to 30 - 25 = 5, so it starts at 55.
  const Rect extensions = {0, 2, 0, -25};
  DrawThemeImageRow(&left, &middle, &right, &wide, &extensions, true);
  EXPECT_EQ(Pixel(11, 0), kRed);
  EXPECT_EQ(Pixel(12, 0), kGreen);
  EXPECT_EQ(Pixel(54, 0), kGreen);
  EXPECT_EQ(Pixel(55, 0), kBlue);
}

TEST_F(ThemeDrawing, ATiledMiddleNeverLeavesItsArea) {
  const ThemeImage middle = SolidImage(kGreen, 7, 1);
  const ThemeImage clearCap = SolidImage(kBlue, 5, 1, 255);  // every pixel transparent
  const Rect r = {0, 3, 1, 23};
  // The cap still reserves its 5 pixels although it paints nothing, so the middle ends at 23 - 5 =
  // 18. An opaque cap would hide a tile that ran into its area.
  DrawThemeImageRow(nullptr, &middle, &clearCap, &r, nullptr, false);
  EXPECT_EQ(Pixel(2, 0), kWhite);
  for (int16_t x = 3; x < 18; ++x) EXPECT_EQ(Pixel(x, 0), kGreen) << x;
  // The third tile would reach 24; the area ends at 18.
  for (int16_t x = 18; x < 30; ++x) EXPECT_EQ(Pixel(x, 0), kWhite) << x;
  // Tiles are stretched to the row's height.
  Clear();
  // Ten rows high and exactly two 7-pixel tiles wide, so the last painted pixel is column 13 of
  // row 14.
  const Rect tall = {5, 0, 15, 14};
  DrawThemeImageRow(nullptr, &middle, nullptr, &tall, nullptr, false);
  EXPECT_EQ(Pixel(13, 14), kGreen);
  EXPECT_EQ(Pixel(13, 15), kWhite);
  EXPECT_EQ(Pixel(14, 14), kWhite);
}

TEST_F(ThemeDrawing, AColumnPlacesItsCapsAtTheirHeight) {
  const ThemeImage top = SolidImage(kRed, 2, 3), middle = SolidImage(kGreen, 2, 1), bottom = SolidImage(kBlue, 2, 4);
  const Rect r = {10, 0, 30, 2};
  // The caps keep their heights of 3 and 4 within rows 10 to 29: red fills 10 to 12, blue 26 to
  // 29, and green the 13 rows between.
  DrawThemeImageColumn(&top, &middle, &bottom, &r);
  EXPECT_EQ(Pixel(0, 10), kRed);
  EXPECT_EQ(Pixel(0, 12), kRed);
  EXPECT_EQ(Pixel(0, 13), kGreen);
  EXPECT_EQ(Pixel(0, 25), kGreen);
  EXPECT_EQ(Pixel(0, 26), kBlue);
  EXPECT_EQ(Pixel(1, 29), kBlue);
  EXPECT_EQ(Pixel(0, 30), kWhite);
}

TEST_F(ThemeDrawing, MasksLetTheLevelThroughWhereOpaque) {
  const std::vector<uint8_t> half = [] {
    std::vector<uint8_t> item = MaskItem(2, 1, 0);
    // Skips the 4 bytes of width and height and the 3 bytes of the left pixel.
    std::fill(item.begin() + 7, item.end(), uint8_t(255));  // the right pixel transparent
    return item;
  }();
  Add(kThemeMaskTag, 1, half.data(), Size(half.size()));
  ThemeImage mask;
  ASSERT_TRUE(GetThemeMask(1, &mask));
  const Rect r = {0, 0, 1, 2};
  FillThroughMask(&mask, &r, 0);
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(1, 0), kWhite);
  // Drawn without clearing first: the black left pixel turns to 0x80 grey, so the level replaces
  // what was there and does not merely darken it.
  FillThroughMaskPiece(&mask, &r, 0x80);
  EXPECT_EQ(Pixel(0, 0), 0x808080u);
}

class Shading : public ThemeDrawing {
 protected:
  // The eight edges and the centre of variant 0 of the edit-text frame,
  // all opaque.
  void AddEdges() {
    const std::vector<uint8_t> piece = MaskItem(3, 3, 0);
    // The id holds the frame element in its upper 16 bits, the piece in the next 8 and the variant
    // in the lowest 8, which are zero here.
    for (int32_t edge : {0x300, 0x100, 0x500, 0x200, 0x400, 0xA00, 0x800, 0xC00, 0xF00})
      Add(kThemeMaskTag, 1000 * 65536 + edge, piece.data(), Size(piece.size()));
  }
};

TEST_F(Shading, AllEightEdgesDarkenTheFrame) {
  AddEdges();
  const Rect r = {20, 20, 40, 60};
  DrawThemeShading(&r, 1000, 0);
  // Grown by the edit-text insets (3): black from 17 to 62.
  EXPECT_EQ(Pixel(17, 17), 0u);
  // The bounds are exclusive: 60 + 3 = 63 and 40 + 3 = 43, so this is the last pixel inside the
  // grown frame.
  EXPECT_EQ(Pixel(62, 42), 0u);
  EXPECT_EQ(Pixel(40, 30), 0u);  // the centre
  EXPECT_EQ(Pixel(16, 16), kWhite);
  EXPECT_EQ(Pixel(63, 43), kWhite);
  // Variant 1 has no pieces: nothing.
  Clear();
  DrawThemeShading(&r, 1000, 1);
  EXPECT_EQ(Painted(), 0);
}

TEST_F(Shading, AMissingEdgeMaskDrawsNothing) {
  // The centre, 0xF00, is left out of the list; the test fixes the result only for a missing edge.
  for (int32_t edge : {0x300, 0x100, 0x500, 0x200, 0x400, 0xA00, 0x800, 0xC00}) {
    // Starting from a new theme keeps the removals from adding up, so exactly one edge is missing
    // in each round.
    NewTheme();
    AddEdges();
    Remove(kThemeMaskTag, 1000 * 65536 + edge);
    Clear();
    const Rect r = {20, 20, 40, 60};
    DrawThemeShading(&r, 1000, 0);
    EXPECT_EQ(Painted(), 0) << std::hex << edge;
  }
}

TEST_F(ThemeDrawing, EmptyImagesAndRectanglesDrawNothing) {
  const ThemeImage image = SolidImage(kRed, 4, 4);
  const ThemeImage none = MakeThemeImage(0, 0, nullptr, nullptr);
  // Zero height, then swapped sides, swapped top and bottom, and both swapped. In the last one
  // right - left is -65535, which would wrap to a width of 1 in 16 bits.
  const Rect rectangles[] = {
      {10, 10, 10, 50},  {10, 50, 40, 10}, {40, 10, 10, 50}, {-5, -5, -20, -20},
      {-32768, 32767, 32767, -32768},
  };
  for (const Rect& r : rectangles) {
    DrawThemeImage(&image, &r);
    DrawThemeImageHalves(&image, &r);
    DrawThemeImageRow(&image, &image, &image, &r, nullptr, false);
    DrawThemeImageRow(&image, &image, &image, &r, nullptr, true);
    DrawThemeImageColumn(&image, &image, &image, &r);
    FillThroughMask(&image, &r, 0);
  }
  const Rect r = {0, 0, 30, 30};
  DrawThemeImage(&none, &r);
  DrawThemeImageHalves(&none, &r);
  DrawThemeImageRow(&none, &none, &none, &r, nullptr, false);
  DrawThemeImageColumn(nullptr, nullptr, nullptr, &r);
  DrawThemeImage(&image, nullptr);
  // Nothing clears the port in between, so this one count covers all the calls above.
  EXPECT_EQ(Painted(), 0);
  // Huge rectangles are cut to the port.
  const Rect huge = {-32768, -32768, 32767, 32767};
  // The sides are 65535 long, beyond int16_t, and uncut tiling would take over 16000 tiles of 4
  // pixels for a single line.
  DrawThemeImageRow(&image, &image, &image, &huge, nullptr, false);
  EXPECT_EQ(Pixel(60, 40), kRed);
}

TEST_F(ThemeDrawing, BrokenItemsAreNoImages) {
  struct Case {
    const char* name;
    // Width and height as little-endian 16-bit numbers, then the pixel data; 0xFE, 0xFF is a width
    // of -2.
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"empty", {}},
      {"size only", {2, 0, 2, 0}},
      {"0 x 0", {0, 0, 0, 0}},
      {"negative", {0xFE, 0xFF, 2, 0, 1, 2, 3}},
      {"one plane short", [] {
         // A 2 by 2 widget needs 6 bytes a pixel, 24 in all, for colours and mask; only the 12 of
         // one plane follow the size.
         std::vector<uint8_t> b(4 + 2 * 2 * 3, 7);
         b[0] = 2, b[1] = 0, b[2] = 2, b[3] = 0;
         return b;
       }()},
      {"larger than a cell", [] {
         // The data is complete for 65 by 1, so only the width, one over the limit of 64, can make
         // the lookup fail.
         std::vector<uint8_t> b(4 + 65 * 1 * 6, 7);
         b[0] = 65, b[1] = 0, b[2] = 1, b[3] = 0;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    NewTheme();
    Add(kThemeWidgetTag, 9, c.bytes.data(), Size(c.bytes.size()));
    ThemeImage image;
    EXPECT_FALSE(GetThemeImage(kThemeWidgetTag, 9, &image)) << c.name;
    const Rect r = {0, 0, 20, 20};
    // The failed lookup must leave an image that can still be passed on and paints nothing.
    DrawThemeImage(&image, &r);
  }
  EXPECT_EQ(Painted(), 0);
}

// Components are clamped to 0 to 1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so
// 0x7F, 0.999 gives 254.7 and so 0xFE, while 2 and -1 end at 0xFF and 0.
TEST(ThemeImagePacking, FloatComponentsPackTruncated) {
  struct Case {
    float r, g, b;
    uint32_t packed;
  } const cases[] = {
      {1, 0.5f, 0, 0xFF7F00}, {0, 0, 0, 0}, {1, 1, 1, 0xFFFFFF}, {0.999f, 0.0039f, 0.5f, 0xFE007F},
      {2, -1, 0.25f, 0xFF003F},
  };
  for (const Case& c : cases) EXPECT_EQ(PackRGBFloat(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

}  // namespace theme_images_test
