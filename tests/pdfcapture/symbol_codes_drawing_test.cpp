// Measuring and drawing C strings in the current port: control characters
// measure as blanks, nothing is drawn for what cannot be converted, and the
// drawing layer's angle and direction come back as they were.
#include <gtest/gtest.h>

#include "pdfcapture/identification/symbol_codes.h"
#include "tests/pdfcapture/glyph_raster_test_port.h"
#include "toolbox/graphics/fonts.h"

namespace symbol_codes_drawing_test {

using namespace glyph_raster_test;

TEST(SymbolCodeDrawing, ControlCharactersMeasureAsBlanks) {
  TestPort port(200, 60, 8);
  ASSERT_TRUE(port.ok());
  TextSize(24);
  EXPECT_EQ(CStringWidth("a\tb", 3), CStringWidth("a b", 3));
  EXPECT_EQ(CStringWidth("abc", 0), 0);
  EXPECT_EQ(CStringWidth(nullptr, 3), 0);
}

TEST(SymbolCodeDrawing, AngleAndDirectionRestored) {
  TestPort port(200, 60, 8);
  ASSERT_TRUE(port.ok());
  TextSize(24);
  MoveTo(10, 40);
  const float savedAngle = TextAngle;
  const uint8_t savedDirection = RightToLeftRun;
  DrawCString("\xD7\x90\xD7\x91", 4, 90);  // two Hebrew letters
  DrawUnicodeChar(u'x', 45);
  DrawUnicodeChar(u'\t', 45);  // not drawn
  DrawCString("", 0, 30);
  EXPECT_EQ(TextAngle, savedAngle);
  EXPECT_EQ(RightToLeftRun, savedDirection);
}

}  // namespace symbol_codes_drawing_test
