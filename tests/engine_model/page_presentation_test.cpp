// A document's page texts and layout blocks after their defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model/score_model.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace page_presentation_test {

// Fills in a document's default layout blocks and page texts and compares them with fixed tables.
// SetUp runs the base class first and then registers Times as font 20, so the defaults have that
// font to find and the tests can expect the number 20. Some memory is given contents beforehand,
// to tell fields the defaults write from fields they leave alone.
class PagePresentation : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    FontEntry times = Entry("Times", 20);
    AddFontEntry(&times);
  }
};

TEST_F(PagePresentation, EveryBlockGetsItsKindAndFactor) {
  MusicDocument document{};
  InitDefaultPageTexts(&document);
  // The kinds skip 4, so a block's kind cannot be taken from its index.
  const int kinds[kLayoutBlockCount] = {0, 1, 2, 3, 5};
  const float factors[kLayoutBlockCount] = {0.7f, 0.7f, 1.0f, 0.7f, 0.7f};
  for (int i = 0; i < kLayoutBlockCount; ++i) {
    const LayoutBlock& b = document.layoutBlocks[i];
    EXPECT_EQ(b.kind, kinds[i]) << i;
    EXPECT_EQ(b.factor, factors[i]) << i;
    EXPECT_EQ(b.firstPage, 1);
    EXPECT_EQ(b.lastPage, 9999);
    EXPECT_EQ(b.value1, 100);
    EXPECT_EQ(b.value3, 100);
    EXPECT_EQ(b.value7, 256);
    EXPECT_EQ(b.bytesA[0], 2);
    EXPECT_EQ(b.bytesB[3], 1);
  }
}

TEST_F(PagePresentation, FirstTextSetsHoldTheCopyrightAndPageLinesTheSecondNone) {
  MusicDocument document{};
  // With a non-zero fill, the zeros and empty texts expected below must have been written by the
  // defaults and cannot be left over.
  std::memset(&document.layoutBlocks, 0x55, sizeof document.layoutBlocks);
  InitDefaultPageTexts(&document);
  for (const LayoutBlock& b : document.layoutBlocks) {
    const PageTextSet& first = b.firstTexts;
    EXPECT_EQ(first.flag, 1);
    EXPECT_STREQ(first.text1, "");
    EXPECT_EQ(std::string(first.text2), "\xC2\xA9 $Y <name>");
    EXPECT_STREQ(first.text3, "$Q");
    EXPECT_EQ(first.font1.font, 20);
    EXPECT_EQ(first.font1.size, 10);
    EXPECT_EQ(first.font1.style, 2);
    EXPECT_EQ(first.font2.size, 12);
    EXPECT_EQ(first.font2.style, 1);
    EXPECT_EQ(first.font3.style, 2);
    EXPECT_EQ(first.firstSwitch, 1);
    EXPECT_EQ(first.lastSwitch, 0);
    EXPECT_EQ(first.positions[2], 60);
    // The second set differs in more than its empty texts: its font styles are 3, 0, 3 and its two
    // switches are the other way round.
    const PageTextSet& second = b.secondTexts;
    EXPECT_EQ(second.flag, 0);
    EXPECT_STREQ(second.text1, "");
    EXPECT_STREQ(second.text2, "");
    EXPECT_STREQ(second.text3, "");
    EXPECT_EQ(second.font1.style, 3);
    EXPECT_EQ(second.font2.style, 0);
    EXPECT_EQ(second.font3.style, 3);
    EXPECT_EQ(second.firstSwitch, 0);
    EXPECT_EQ(second.byte2, 0);
    EXPECT_EQ(second.lastSwitch, 1);
    // Fields without defaults keep what they held.
    EXPECT_EQ(first.byte1, 0x55);
  }
}

TEST_F(PagePresentation, PageTextsGetFontSizeJustificationAndPlacementButKeepTheirText) {
  MusicDocument document{};
  // Set before the defaults run, to show that they change the text's format but not its words.
  std::strcpy(document.pageTexts[1].text, "Title");
  InitDefaultPageTexts(&document);
  const struct {
    int size, justification;
    int16_t placement[4];
  } expected[kPageTextCount] = {{24, 1, {0, 80, 0, 80}}, {16, 255, {0, 180, 0, 180}}, {16, 0, {0, 180, 0, 180}}};
  for (int i = 0; i < kPageTextCount; ++i) {
    const PageText& t = document.pageTexts[i];
    EXPECT_EQ(t.font.font, 20) << i;
    EXPECT_EQ(t.font.size, expected[i].size) << i;
    EXPECT_EQ(t.justification, expected[i].justification) << i;
    // Compares the four values at once, which needs expected's placement to be the same size as
    // the field.
    EXPECT_EQ(std::memcmp(t.placement, expected[i].placement, sizeof t.placement), 0) << i;
  }
  EXPECT_STREQ(document.pageTexts[1].text, "Title");
}

}  // namespace page_presentation_test
