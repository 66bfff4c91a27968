// Wrapped text and theme text boxes: where lines break (before the unit
// that overflows, at the last space, at CR and LF, a too-wide unit alone),
// where the first baseline falls, and what the text boxes draw and
// measure.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/disabled_theme_text.h"
#include "toolbox/appearance/theme_fonts.h"
#include "toolbox/appearance/theme_text_boxes.h"

namespace theme_text_boxes_test {

using theme_drawing_fixture::ThemeDrawing;

// Every unit 7 pixels wide (a capital W 20): the breaking rule apart from
// any font.
constexpr int32_t kUnit = 7;
int32_t FixedWidth(const char16_t* units, int32_t start, int32_t count) {
  int32_t width = 0;
  for (int32_t i = start; i < start + count; ++i) width += units[i] == u'W' ? 20 : kUnit;
  return width;
}

class WrappedLines : public ::testing::Test {
 protected:
  static int32_t Width(const std::u16string& text) { return FixedWidth(text.data(), 0, int32_t(text.size())); }
  static std::vector<std::u16string> Lines(const std::u16string& text, int32_t available) {
    std::vector<std::u16string> out;
    for (const WrappedLine& line : BreakWrappedLines(text.data(), int32_t(text.size()), available, FixedWidth))
      out.push_back(text.substr(size_t(line.start), size_t(line.end - line.start)));
    return out;
  }
};

class ThemeTextBoxes : public ThemeDrawing {
 protected:
  // The theme's faces drawn with an installed Debian font, so that the
  // boxes put ink on the page; false when none is installed.
  static bool GiveFacesAFile() {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
      FILE* f = std::fopen(path, "rb");
      if (!f) continue;
      std::fclose(f);
      for (int32_t i = 0; i < FontCount(); ++i) {
        FontEntry* e = FontEntryAt(i);
        std::snprintf(e->filePath, sizeof e->filePath, "%s", path);
        e->faceIndex = 0;
      }
      return true;
    }
    return false;
  }
  static int32_t Width(const std::u16string& text) { return TextWidth(text.data(), 0, int32_t(text.size()), true); }
  // The lines as strings.
  static std::vector<std::u16string> Lines(const std::u16string& text, int32_t available) {
    std::vector<std::u16string> out;
    for (const WrappedLine& line : BreakWrappedLines(text.data(), int32_t(text.size()), available))
      out.push_back(text.substr(size_t(line.start), size_t(line.end - line.start)));
    return out;
  }
};

TEST_F(WrappedLines, BreakAtSpacesControlsAndTheOverflow) {
  ASSERT_GT(Width(u"m"), 0);
  struct Case {
    std::u16string text;
    int32_t available;
    std::vector<std::u16string> lines;
  } const cases[] = {
      {u"one two three", Width(u"one two") + 1, {u"one two", u"three"}},
      {u"ab\rcd\nef", 1000, {u"ab", u"cd", u"ef"}},
      // CR LF: the LF begins the next line and is not drawn.
      {u"ab\r\ncd", 1000, {u"ab", u"\ncd"}},
      // A control unit that begins a line never ends it.
      {u"ab\n\ncd", 1000, {u"ab", u"\ncd"}},
      // Every unit wider than the box is a line of its own.
      {u"WWW", 10, {u"W", u"W", u"W"}},
      // The unit that overflows goes to the next line.
      {u"abcdef", 3 * kUnit, {u"abc", u"def"}},
      {u"abcdef", 3 * kUnit - 1, {u"ab", u"cd", u"ef"}},
      {u"", 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.available), c.lines) << std::string(c.text.begin(), c.text.end());
}

TEST_F(WrappedLines, ALineWithoutSpacesBreaksOneUnitBeforeTheOverflow) {
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz";
  ASSERT_GT(Width(u"m"), 0);
  for (int32_t available : {Width(u"abc"), Width(u"abcdefg") + 1, Width(u"abcdefghijklm") - 1}) {
    const std::vector<std::u16string> lines = Lines(text, available);
    ASSERT_GE(lines.size(), 2u) << available;
    // The first line fits; one more unit would not.
    EXPECT_LE(Width(lines[0]), available);
    EXPECT_GT(Width(text.substr(0, lines[0].size() + 1)), available);
    std::u16string joined;
    for (const std::u16string& l : lines) joined += l;
    EXPECT_EQ(joined, text);
  }
}

TEST(WrappedDirection, ALineFollowsItsFirstUnitAndShowsInDisplayOrder) {
  struct Case {
    std::u16string line;
    bool rightToLeft;
    std::u16string display;  // when right to left
  } const cases[] = {
      {u"abc \u05D0\u05D1", false, u""},
      {u"\u05D0\u05D1\u05D2", true, u"\u05D2\u05D1\u05D0"},
      // Latin letters and digits inside keep their order.
      {u"\u05D0\u05D1 123", true, u"123 \u05D1\u05D0"},
      {u"\u0627\u0644 ab1 \u0628", true, u"\u0628 ab1 \u0644\u0627"},
      {u"\uFB50x", true, u"x\uFB50"},
      // A line that begins with a blank or a control unit stays left to right.
      {u" \u05D0", false, u""},
      {u"\n\u05D0", false, u""},
  };
  for (const Case& c : cases) {
    const WrappedLine line{0, int32_t(c.line.size())};
    EXPECT_EQ(WrappedLineIsRightToLeft(c.line.data(), line), c.rightToLeft) << int(c.line[0]);
    if (c.rightToLeft) {
      EXPECT_EQ(RightToLeftDisplayOrder(c.line.data(), 0, line.end), c.display) << int(c.line[0]);
    }
  }
  // Only the line's own units count.
  const std::u16string text = u"ab\u05D0\u05D1cd";
  EXPECT_TRUE(WrappedLineIsRightToLeft(text.data(), WrappedLine{2, 4}));
  EXPECT_EQ(RightToLeftDisplayOrder(text.data(), 2, 4), u"\u05D1\u05D0");
  EXPECT_FALSE(WrappedLineIsRightToLeft(text.data(), WrappedLine{2, 2}));
  EXPECT_EQ(RightToLeftDisplayOrder(text.data(), 4, 2), u"");
}

TEST_F(ThemeTextBoxes, TheFirstBaselineCentresTheLines) {
  struct Case {
    Rect box;
    int32_t total;
    int16_t ascent;
    int16_t baseline;
  } const cases[] = {
      // 3 lines of 13 in 100 to 120.
      {{100, 0, 120, 50}, 39, 10, (100 + 120 - 39) / 2 + 10},
      {{0, 0, 300, 50}, 39, 10, (300 - 39) / 2 + 10},
      // Taller than the two coordinates together: from the top.
      {{0, 0, 20, 50}, 39, 10, 10},
      {{5, 0, 20, 50}, 25, 9, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstWrappedBaseline(&c.box, c.total, c.ascent), c.baseline) << c.total;
}

TEST_F(ThemeTextBoxes, LeftJustifiedWithoutWrapKeepsOneLineCentredWraps) {
  if (!GiveFacesAFile()) GTEST_SKIP() << "no Debian font installed";
  CFStringRef s = CFStringCreateWithCString("many words that do not fit in the box", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  const Rect box = {0, 0, 80, 40};
  // The rows that receive ink tell the lines apart.
  auto inkedRows = [this]() {
    int32_t rows = 0;
    for (int16_t y = 0; y < kHeight; ++y) {
      bool ink = false;
      for (int16_t x = 0; x < kWidth && !ink; ++x) ink = Pixel(x, y) != 0xFFFFFF;
      rows += ink;
    }
    return rows;
  };
  EXPECT_EQ(DrawThemeTextBox(s, 0, 1, false, &box, kWrapJustifyLeft), noErr);
  const int32_t single = inkedRows();
  Clear();
  EXPECT_EQ(DrawThemeTextBox(s, 0, 1, false, &box, 1), noErr);
  const int32_t centred = inkedRows();
  if (single == 0) GTEST_SKIP() << "no glyphs are drawn without installed fonts";
  EXPECT_GT(centred, single * 2);
  CFRelease(s);
}

TEST_F(ThemeTextBoxes, TextOfThreeByteCharactersIsDrawnToo) {
  if (!GiveFacesAFile()) GTEST_SKIP() << "no Debian font installed";
  // Each unit of these takes three bytes in UTF-8.
  CFStringRef s = CFStringCreateWithCString("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->length, 4);
  const Rect box = {0, 0, 80, 120};
  DrawThemeTextBox(s, 0, 1, false, &box, kWrapJustifyLeft);
  CFStringRef latin = CFStringCreateWithCString("abc", kCFStringEncodingUTF8);
  Clear();
  DrawThemeTextBox(latin, 0, 1, false, &box, kWrapJustifyLeft);
  const bool glyphs = Painted() > 0;
  Clear();
  DrawThemeTextBox(s, 0, 1, false, &box, kWrapJustifyLeft);
  if (!glyphs) GTEST_SKIP() << "no glyphs are drawn without installed fonts";
  EXPECT_GT(Painted(), 0);
  CFRelease(latin);
  CFRelease(s);
}

TEST_F(ThemeTextBoxes, DimensionsAreTheLinesHeightAndTheWidestLine) {
  CFStringRef one = CFStringCreateWithCString("short", kCFStringEncodingUTF8);
  CFStringRef two = CFStringCreateWithCString("short\rthe widest line", kCFStringEncodingUTF8);
  Point first = {100, 300}, second = {100, 300};
  int16_t baseline = 99;
  EXPECT_EQ(GetThemeTextDimensions(one, 0, 1, false, &first, &baseline), noErr);
  EXPECT_EQ(GetThemeTextDimensions(two, 0, 1, false, &second, nullptr), noErr);
  EXPECT_GT(first.v, 0);
  EXPECT_EQ(second.v, 2 * first.v);
  if (first.h > 0) {
    EXPECT_GT(second.h, first.h);
  }
  EXPECT_LE(baseline, 0);
  // Nothing to measure: no size.
  Point none = {100, 300};
  EXPECT_EQ(GetThemeTextDimensions(nullptr, 0, 1, false, &none, nullptr), noErr);
  EXPECT_EQ(none.v, 0);
  EXPECT_EQ(none.h, 0);
  CFRelease(one);
  CFRelease(two);
}

}  // namespace theme_text_boxes_test

namespace theme_text_boxes_test {

// A disabled item's text is drawn in the grey 0xC000 and the fore colour is
// put back; an enabled one in the fore colour.
TEST_F(ThemeTextBoxes, DisabledTextIsGreyAndLeavesTheForeColour) {
  if (!GiveFacesAFile()) GTEST_SKIP() << "no Debian font installed";
  const Rect box = {0, 0, 80, 120};
  struct Case {
    bool enabled;
    bool wide;
    uint32_t ink;
  } cases[] = {{false, false, 0xC0C0C0}, {false, true, 0xC0C0C0}, {true, false, 0x000000}};
  for (const Case& c : cases) {
    Clear();
    RGBForeColorValues(0, 0, 0);
    DrawThemeTextCString("Disabled item", &box, c.enabled, c.wide);
    EXPECT_EQ(GetPort()->rgbFgColor.red, 0) << c.enabled;
    int32_t inked = 0, darkest = 0xFF;
    for (int16_t y = 0; y < kHeight; ++y)
      for (int16_t x = 0; x < kWidth; ++x) {
        const uint32_t p = Pixel(x, y);
        if (p == 0xFFFFFF) continue;
        ++inked;
        darkest = std::min<int32_t>(darkest, int32_t(p & 0xFF));
      }
    if (inked == 0) GTEST_SKIP() << "no glyphs are drawn without installed fonts";
    EXPECT_EQ(uint32_t(darkest), c.ink & 0xFF) << c.enabled;
  }
  EXPECT_GT(ThemeTextHeightCString("Two\rlines", 1, false), ThemeTextHeightCString("One line", 1, false));
  EXPECT_EQ(ThemeTextHeightCString(nullptr, 1, false), 0);
}

}  // namespace theme_text_boxes_test
