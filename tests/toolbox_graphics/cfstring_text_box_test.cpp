// Boxed text: paragraphs at CR, LF and CR LF, word wrapping (and breaking
// inside a word wider than the box), left, centred and right lines, and the
// width, height and offset reported whether or not anything is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/cfstring.h"
#include "toolbox/graphics/fonts.h"

namespace cfstring_text_box_test {

struct BoxResult {
  int16_t width, height, offset;
};

// Columns holding ink, as a bit per column of the port.
struct Ink {
  // The bounds start inside out, so the first ink pixel replaces all four through min and max.
  // With no ink, right stays at -1, which is what empty() tests.
  int16_t left = 32767, right = -1, top = 32767, bottom = -1;
  bool empty() const { return right < 0; }
};

class TextBox : public ::testing::Test {
 protected:
  // The current port is remembered before it is replaced, because TearDown has to put it back.
  // That holds for a skipped test too: the skip comes after the switch, and TearDown still runs.
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(kWidth, kHeight, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    fontId_ = TestFontId();
    if (fontId_ == -1) GTEST_SKIP() << "no Debian font installed";
    TextFont(int16_t(fontId_));
    TextSize(20);
    FetchFontInfo(int16_t(fontId_), 20, &info_);
    // Ascent and descent only; the expected heights are whole multiples of this.
    lineHeight_ = info_.ascent + info_.descent;
    ASSERT_GT(lineHeight_, 0);
  }
  void TearDown() override {
    // The old port becomes current again before the drawing world is disposed of, so the current
    // port never points at a freed one.
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  BoxResult Box(const std::u16string& text, bool wrap, int16_t boxWidth, int16_t align = 0,
                bool draw = false, int16_t left = 10, int16_t top = 5) {
    CFStringRef s = CFStringCreateWithCharacters(text.data(), int32_t(text.size()));
    Rect r{top, left, int16_t(top + 100), int16_t(left + boxWidth)};
    // The outputs start at -1, so a value that isn't reported fails the comparison.
    BoxResult out{-1, -1, -1};
    DrawStringTextBox(draw, s, wrap, &r, align, &out.width, &out.height, &out.offset);
    CFRelease(s);
    return out;
  }
  // Expected widths are measured with the font in use, not written as numbers, so the tests don't
  // depend on which font was found.
  int16_t Width(const std::u16string& text) {
    return TextWidth(text.data(), 0, int32_t(text.size()), true);
  }
  // Finds the smallest rectangle around the dark pixels, taking a red value below half as ink. It
  // looks at the whole port, so the caller has to erase old drawing first.
  Ink InkBounds() {
    Ink ink;
    for (int16_t v = 0; v < kHeight; ++v)
      for (int16_t h = 0; h < kWidth; ++h) {
        RGBColor c;
        GetPortPixel(h, v, &c);
        if (c.red >= 0x8000) continue;
        ink.left = std::min(ink.left, h);
        ink.right = std::max(ink.right, h);
        ink.top = std::min(ink.top, v);
        ink.bottom = std::max(ink.bottom, v);
      }
    return ink;
  }
  static constexpr int16_t kWidth = 300, kHeight = 120;
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  int32_t fontId_ = -1;
  FontInfo info_{};
  int32_t lineHeight_ = 0;
};

TEST_F(TextBox, ParagraphsWithoutWrapReportTheWidestLine) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  // CR LF is one line end but LF CR is two, which puts an empty line between the words and makes
  // the height three lines. A line end at the close of the text also adds an empty line, and empty
  // text still counts as one line.
  const Case cases[] = {
      {"one line", u"Hello", {u"Hello"}},
      {"CR LF counts once", u"Hi\r\nwider line", {u"Hi", u"wider line"}},
      {"CR", u"wider line\rHi", {u"wider line", u"Hi"}},
      {"LF", u"Hi\nwider line", {u"Hi", u"wider line"}},
      {"empty paragraph between", u"Hi\n\nthere", {u"Hi", u"", u"there"}},
      {"LF CR is two ends", u"Hi\n\rthere", {u"Hi", u"", u"there"}},
      {"trailing line end", u"Hi\r", {u"Hi", u""}},
      {"empty text", u"", {u""}},
  };
  for (const Case& c : cases) {
    int16_t widest = 0;
    for (const std::u16string& line : c.lines) widest = std::max(widest, Width(line));
    int32_t height = lineHeight_ * int32_t(c.lines.size());
    BoxResult out = Box(c.text, false, 40);  // narrower than the text: no wrap
    EXPECT_EQ(out.width, widest) << c.name;
    EXPECT_EQ(out.height, height) << c.name;
    // The offset is the ascent less the total height. With an ascent of 16 and a descent of 4, two
    // lines would give 16 - 40 = -24.
    EXPECT_EQ(out.offset, info_.ascent - height) << c.name;
  }
}

TEST_F(TextBox, WrappingBreaksAtWordsOrInsideAWordTooWide) {
  const int16_t oneWord = Width(u"word");
  const int16_t letter = Width(u"w");
  struct Case {
    const char* name;
    std::u16string text;
    int16_t boxWidth;
    int lines;
  };
  // Box widths are built from measured text. A box of two letters and one pixel cuts six letters
  // into three lines of two, and a box one pixel wide still takes a letter per line. In the row
  // with four lines, the first paragraph wraps into two, its line end adds an empty one, and the
  // last word follows; the row after it has no wrap and gets no extra line.
  const Case cases[] = {
      {"fits", u"word word", int16_t(Width(u"word word") + 1), 1},
      {"fits exactly", u"word word", Width(u"word word"), 1},
      {"one word per line", u"word word word", int16_t(oneWord + 2), 3},
      {"blanks between words are skipped", u"word    word", int16_t(oneWord + 2), 2},
      {"a word wider than the box is cut", u"wwwwww", int16_t(letter * 2 + 1), 3},
      {"at least one character per line", u"www", 1, 3},
      {"a wrapped paragraph ending in a line end leaves a line", u"word word\rword",
       int16_t(oneWord + 2), 4},
      {"the same without wrapping needed", u"word\rword", int16_t(oneWord + 2), 2},
  };
  for (const Case& c : cases) {
    BoxResult out = Box(c.text, true, c.boxWidth);
    // With wrapping on, the reported width is that of the box, even where the lines are shorter.
    EXPECT_EQ(out.width, c.boxWidth) << c.name;
    EXPECT_EQ(out.height, c.lines * lineHeight_) << c.name;
    EXPECT_EQ(out.offset, info_.ascent - c.lines * lineHeight_) << c.name;
  }
}

TEST_F(TextBox, NothingIsDrawnUnlessAsked) {
  EraseRect(&port_->portRect);
  // The same call is made without and then with drawing, so the blank result can't come from text
  // that would leave no ink anyway.
  Box(u"Hello there", true, 200, 0, false);
  EXPECT_TRUE(InkBounds().empty());
  Box(u"Hello there", true, 200, 0, true);
  Ink ink = InkBounds();
  ASSERT_FALSE(ink.empty());
  // Lines hang from the top of the box: the baseline is top + ascent.
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.bottom, 5 + lineHeight_);
  EXPECT_GE(ink.left, 10);
}

TEST_F(TextBox, LinesAreAlignedInTheBox) {
  const std::u16string text = u"Hello";
  const int16_t w = Width(text);
  // Nine pixels to spare: centring truncates half of it to four.
  const int16_t boxWidth = int16_t(w + 9);
  struct Case {
    int16_t align;
    int shift;
  };
  // Of the values tried, 1 centres and -1 moves the line to the right edge, using all nine spare
  // pixels. The unlisted value 7 acts like 0 and stays left.
  const Case cases[] = {{0, 0}, {7, 0}, {1, 4}, {-1, 9}};
  EraseRect(&port_->portRect);
  // This left-aligned drawing is the reference. Ink needn't begin exactly at the box edge, so the
  // other cases are compared with it and not with the box.
  Box(text, false, boxWidth, 0, true);
  Ink left = InkBounds();
  ASSERT_FALSE(left.empty());
  for (const Case& c : cases) {
    EraseRect(&port_->portRect);
    Box(text, false, boxWidth, c.align, true);
    Ink ink = InkBounds();
    EXPECT_EQ(ink.left, left.left + c.shift) << c.align;
    EXPECT_EQ(ink.right, left.right + c.shift) << c.align;
    EXPECT_EQ(ink.top, left.top) << c.align;
  }
}

TEST_F(TextBox, WrappedLinesStackDownTheBox) {
  EraseRect(&port_->portRect);
  // The box has room for one word and two pixels, so the second word must go to a line of its own.
  Box(u"Hello Hello", true, int16_t(Width(u"Hello") + 2), 0, true);
  Ink two = InkBounds();
  EraseRect(&port_->portRect);
  Box(u"Hello", true, int16_t(Width(u"Hello") + 2), 0, true);
  Ink one = InkBounds();
  // Both drawings end in the same word, so their lowest ink differs by exactly one line.
  EXPECT_EQ(two.bottom - one.bottom, lineHeight_);
  EXPECT_EQ(two.left, one.left);
}

// Needs no port or font: a string without a buffer and a null string both give zeros, even with
// drawing asked for.
TEST(TextBoxWithoutText, ReportsZeros) {
  CFString empty{0, nullptr};
  Rect r{0, 0, 50, 100};
  int16_t width = -1, height = -1, offset = -1;
  DrawStringTextBox(true, &empty, true, &r, 0, &width, &height, &offset);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(offset, 0);
  // Set back to -1, or the zeros of the first call would satisfy the second check.
  width = height = offset = -1;
  DrawStringTextBox(true, nullptr, true, &r, 0, &width, &height, &offset);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(offset, 0);
  // The outputs are optional.
  CFStringRef s = CFStringCreateWithCString("abc", kCFStringEncodingUTF8);
  DrawStringTextBox(false, s, false, &r, 0, nullptr, nullptr, nullptr);
  CFRelease(s);
}

}  // namespace cfstring_text_box_test
