// The constant standard palette: its entries by the cube and ramp rule,
// the index rule for entries out of range, exact lookups (the lowest of
// equal entries) and the nearest entry by component distance.
#include <gtest/gtest.h>

#include "toolbox/graphics/colors.h"

namespace colors_standard_palette_test {

bool Same(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(StandardPalette, EntriesFollowTheCubeAndRampRule) {
  const struct {
    int32_t index;
    RGBColor expected;
  } cases[] = {
      {0, {0, 0, 0}},  // entry 0 is white, but index 0 gives black
      {1, {0, 0, 0}},
      {-1, {0, 0, 0}},
      {256, {0, 0, 0}},
      {100000, {0, 0, 0}},
      {2, {0xFFFF, 0xFFFF, 0x9999}},
      {7, {0xFFFF, 0xCCCC, 0xCCCC}},
      {36, {0xCCCC, 0xFFFF, 0xFFFF}},  // red is the slowest component
      {164, {0x3333, 0x6666, 0x9999}},
      {214, {0, 0, 0x3333}},
      {215, {0xEEEE, 0, 0}},
      {224, {0x1111, 0, 0}},
      {225, {0, 0xEEEE, 0}},
      {234, {0, 0x1111, 0}},
      {235, {0, 0, 0xEEEE}},
      {244, {0, 0, 0x1111}},
      {245, {0xEEEE, 0xEEEE, 0xEEEE}},
      {249, {0x8888, 0x8888, 0x8888}},
      {254, {0x1111, 0x1111, 0x1111}},
      {255, {0xFFFF, 0xFFFF, 0xFFFF}},
  };
  for (const auto& c : cases) {
    RGBColor got{1, 2, 3};
    GetStandardPaletteEntry(c.index, &got);
    EXPECT_TRUE(Same(got, c.expected))
        << c.index << ": " << got.red << "," << got.green << "," << got.blue;
  }
}

TEST(StandardPalette, FindPaletteIndexNeedsAnExactEntry) {
  const struct {
    RGBColor color;
    int32_t expected;
  } cases[] = {
      {{0xFFFF, 0xFFFF, 0xFFFF}, 0},   // white is at 0 and 255: the lower wins
      {{0, 0, 0}, 1},
      {{0, 0, 0x3333}, 214},
      {{0x8888, 0, 0}, 219},
      {{0x1111, 0x1111, 0x1111}, 254},
      {{0xFFFF, 0xFFFF, 0xCCCC}, -1},  // the cube colour that black replaced
      {{0x8888, 0x8888, 0x8887}, -1},
      {{0x1234, 0, 0}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindPaletteIndex(&c.color), c.expected)
        << c.color.red << "," << c.color.green << "," << c.color.blue;
  // Every other entry is found at its own index: no two are equal.
  for (int32_t i = 1; i < 255; ++i) {
    RGBColor c;
    GetStandardPaletteEntry(i, &c);
    EXPECT_EQ(FindPaletteIndex(&c), i);
  }
}

TEST(StandardPalette, NearestEntryBySumOfComponentDifferences) {
  const struct {
    const char* name;
    RGBColor color;
    int32_t expected;
  } cases[] = {
      {"exact entry", {0x3333, 0x6666, 0x9999}, 164},
      {"black", {0, 0, 0}, 1},
      {"tie between 0, 2, 7, 37 and 255: the first", {0xFFFF, 0xFFFF, 0xCCCC}, 0},
      {"dark red goes to the ramp", {0x1000, 0, 0}, 224},
      {"mid grey: 0x8888 is 3 closer than 0x7777", {0x8000, 0x8000, 0x8000}, 249},
      {"mid red", {0x8000, 0, 0}, 219},
      {"no component on a level", {0x1234, 0x5678, 0x9ABC}, 200},
      {"red with a little blue", {0xFFFF, 0, 0x1000}, 35},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestStandardPaletteIndex(&c.color), c.expected) << c.name;
}

}  // namespace colors_standard_palette_test
