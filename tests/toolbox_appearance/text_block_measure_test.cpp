// Text blocks measured by their lines and cut into pages by lines.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/appearance/text_block_measure.h"

namespace text_block_measure_test {

// Compares measured blocks with each other instead of with fixed pixel sizes, so the checks hold
// for whatever font is in use. The first test covers line breaks and empty input, the second the
// page count.
TEST(TextBlockMeasure, HeightFollowsTheLinesAndWidthTheWidest) {
  const TextBlockStyle style{0, 0, 12};
  int16_t oneWidth = 0, oneHeight = 0;
  MeasureStyledTextBlock("short\rthe widest line", -1, &style, &oneWidth, &oneHeight, 0);
  int16_t width = 0, height = 0;
  MeasureStyledTextBlock("the widest line", -1, &style, &width, &height, 0);
  EXPECT_EQ(oneWidth, width);
  EXPECT_EQ(oneHeight, 2 * height);
  int16_t crlf = 0;
  // CR and LF together are one break: two lines, not three. The width pointer may be null.
  MeasureStyledTextBlock("a\r\nb", -1, &style, nullptr, &crlf, 0);
  EXPECT_EQ(crlf, 2 * height);
  MeasureStyledTextBlock("", -1, &style, &width, &height, 0);
  EXPECT_EQ(width, 0);
  MeasureStyledTextBlock(nullptr, 0, &style, &width, &height, 0);
  EXPECT_EQ(height, 0);
}

TEST(TextBlockMeasure, PagesAreCountedNegativeUpToTheLimit) {
  const TextBlockStyle style{0, 0, 10};
  int16_t lineHeight = 0;
  MeasureStyledTextBlock("x", -1, &style, nullptr, &lineHeight, 0);
  ASSERT_GT(lineHeight, 0);
  // Room for exactly three lines.
  const Rect page{0, 0, static_cast<int16_t>(lineHeight * 3), 200};
  // Seven lines need 7 / 3 rounded up, 3 pages, returned as -3. A limit of 2 stops at -2, while a
  // limit of 0 still gives -1.
  const struct {
    int lines;
    int16_t limit;
    int16_t pages;
  } cases[] = {{1, 9999, -1}, {3, 9999, -1}, {4, 9999, -2}, {7, 9999, -3}, {7, 2, -2}, {7, 0, -1}};
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += i ? "\rline" : "line";
    Rect used{};
    EXPECT_EQ(PaginateStyledText(text.c_str(), c.limit, &page, &used, &style), c.pages) << c.lines << " lines";
    EXPECT_LE(used.bottom, page.bottom);
  }
}

}  // namespace text_block_measure_test
