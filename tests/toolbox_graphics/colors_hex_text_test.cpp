// Colours from hexadecimal text: one '#' skipped, up to eight digits read
// as 0xRRGGBB, each byte the high byte of its component; text without
// digits is refused and gives black.
#include <gtest/gtest.h>

#include "toolbox/graphics/colors.h"

namespace colors_hex_text_test {

TEST(HexColorText, ParseHexColorTable) {
  const struct {
    const char* text;
    bool ok;
    RGBColor expected;
  } cases[] = {
      {"#12AB34", true, {0x1200, 0xAB00, 0x3400}},
      {"12AB34", true, {0x1200, 0xAB00, 0x3400}},
      {"#12ab34", true, {0x1200, 0xAB00, 0x3400}},
      {"#FFFFFF", true, {0xFF00, 0xFF00, 0xFF00}},
      {"#000000", true, {0, 0, 0}},
      {"#FFF", true, {0, 0x0F00, 0xFF00}},           // a number, not a short form
      {"#12AB34 and more", true, {0x1200, 0xAB00, 0x3400}},
      {"#12AB34zz", true, {0x1200, 0xAB00, 0x3400}},  // digits up to the first other character
      {"FF12AB34", true, {0x1200, 0xAB00, 0x3400}},   // digits above 0xRRGGBB are dropped
      {"123456789", true, {0x3400, 0x5600, 0x7800}},  // at most eight digits are read
      {"", false, {0, 0, 0}},
      {"#", false, {0, 0, 0}},
      {"##12AB34", false, {0, 0, 0}},  // only one '#' is skipped
      {"zz12AB34", false, {0, 0, 0}},
      {"#g00000", false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    RGBColor got{1, 2, 3};
    EXPECT_EQ(ParseHexColor(c.text, &got), c.ok) << c.text;
    EXPECT_EQ(got.red, c.expected.red) << c.text;
    EXPECT_EQ(got.green, c.expected.green) << c.text;
    EXPECT_EQ(got.blue, c.expected.blue) << c.text;
  }
  RGBColor got{1, 2, 3};
  EXPECT_FALSE(ParseHexColor(nullptr, &got));
  EXPECT_EQ(got.red, 0);
}

}  // namespace colors_hex_text_test
