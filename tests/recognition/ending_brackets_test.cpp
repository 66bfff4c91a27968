// Ending brackets found from their hook, line and number words: which bars
// get the ending's start and stop, which lines and words the pass takes.
#include <gtest/gtest.h>

#include <string>

#include "recognition/endings/endings.h"
#include "recognition/records/system_records.h"
#include "tests/recognition/ending_page.h"

namespace ending_brackets_test {

TEST(EndingNumberText, ReadsTheNumbersBetweenPoints) {
  struct Case {
    std::u16string text;
    uint32_t mask;
  };
  const Case cases[] = {
      {u"1.", 1u},
      {u"1.2.", 3u},
      {u"2", 2u},
      {u"1.3", 5u},
      {u"32.", 1u << 31},
      {u"33.", 0},  // past the highest ending
      {u"0.", 0},
      {u"99999999999.", 0},  // no overflow into a small number
      {u"1.x.2.", 1u},       // reading stops at the first non-number
      {u"Fine", 0},
      {u"", 0},
      {u".", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(EndingNumberMask(c.text), c.mask) << std::string(c.text.begin(), c.text.end());
}

TEST(EndingNumberText, AVeryLongRunOfDigitsReadsNothing) {
  EXPECT_EQ(EndingNumberMask(std::u16string(100000, u'1') + u"."), 0u);
}

// A hook from (302, 60) down to 80 under a line to 652; an optional closing
// hook at the line's right end.
class EndingBracket : public EndingPage {
 protected:
  void DrawBracket(bool closingHook) {
    AddVerticalLine(0, kHookX, kLineY, kLineY + 20);
    line_ = AddHorizontalLine(kHookX, kLineRight, kLineY);
    if (closingHook) AddVerticalLine(0, kLineRight - 1, kLineY, kLineY + 20);
  }
  RecWord* Number(const std::u16string& text) { return AddWord(text, kHookX + 4, kLineY + 18, 16); }

  static constexpr float kHookX = 302, kLineY = 60, kLineRight = 652;
  LineRecord* line_ = nullptr;
};

TEST_F(EndingBracket, MarksItsFirstAndLastBarsWithTheNumbersWritten) {
  struct Case {
    std::u16string text;
    int32_t mask;
  };
  for (const Case& c : {Case{u"1.", 1}, Case{u"1.2.", 3}, Case{u"3.", 4}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TearDown();
    SetUp();
    DrawBracket(true);
    RecWord* word = Number(c.text);
    DetectEndings(document_, page_());
    EXPECT_EQ(bar(1)->endingAtStart.kind, 1);
    EXPECT_EQ(bar(1)->endingAtStart.numbers, c.mask);
    EXPECT_EQ(bar(2)->endingAtEnd.kind, 2);
    EXPECT_EQ(bar(2)->endingAtEnd.numbers, c.mask);
    for (int b : {0, 2, 3}) EXPECT_EQ(bar(b)->endingAtStart.kind, 0) << b;
    for (int b : {0, 1, 3}) EXPECT_EQ(bar(b)->endingAtEnd.kind, 0) << b;
    EXPECT_EQ(word->category, kWordEndingNumber);
    EXPECT_FLOAT_EQ(word->relativeSize, 1.6f);
    EXPECT_EQ(Horizontal(0)->ending, 1);
    EXPECT_EQ(Horizontal(0)->active, 0);
    EXPECT_EQ(Vertical(0)->active, 0);
    EXPECT_EQ(Vertical(1)->active, 0);
  }
}

TEST_F(EndingBracket, WithoutAClosingHookIsDiscontinuedWhereItsLineStops) {
  // A line stopping inside the staff ends the ending there (discontinued);
  // one running to the staff's end goes on in the next system and stays
  // open here.
  struct Case {
    const char* name;
    float lineRight;
    int stopBar;  // -1: none
  };
  const Case cases[] = {{"inside the staff", kLineRight, 2}, {"to the staff's end", kStaffRight - 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddVerticalLine(0, kHookX, kLineY, kLineY + 20);
    AddHorizontalLine(kHookX, c.lineRight, kLineY);
    Number(u"2.");
    DetectEndings(document_, page_());
    EXPECT_EQ(bar(1)->endingAtStart.kind, 1);
    EXPECT_EQ(bar(1)->endingAtStart.numbers, 2);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(bar(b)->endingAtEnd.kind, b == c.stopBar ? 3 : 0) << b;
      EXPECT_EQ(bar(b)->endingAtEnd.numbers, b == c.stopBar ? 2 : 0) << b;
    }
  }
}

TEST_F(EndingBracket, CountsItsStrokesIntoTheMeasuredEndingWidth) {
  DrawBracket(true);
  Number(u"1.");
  DetectEndings(document_, page_());
  EXPECT_FLOAT_EQ(document_->endingLineWidthSum.count, 2);
  // The line's thickness and the hook's: widths, not lengths.
  EXPECT_FLOAT_EQ(document_->endingLineWidthSum.sum, 2);
}

TEST_F(EndingBracket, IsNoEndingWithoutANumberOrAsABox) {
  struct Case {
    const char* name;
    std::u16string text;  // empty: no word
    bool box;
    float wordX;
  };
  const Case cases[] = {
      {"no word", u"", false, kHookX + 4},
      {"no number", u"Fine", false, kHookX + 4},
      {"an ending text too long to read", u"99999999999.", false, kHookX + 4},
      {"a box", u"1.", true, kHookX + 4},
      {"a number far right of the hook", u"1.", false, kHookX + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    DrawBracket(true);
    if (c.box) AddHorizontalLine(kHookX, kLineRight, kLineY + 20);
    RecWord* word = c.text.empty() ? nullptr : AddWord(c.text, c.wordX, kLineY + 18, 16);
    DetectEndings(document_, page_());
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(bar(b)->endingAtStart.kind, 0) << b;
      EXPECT_EQ(bar(b)->endingAtEnd.kind, 0) << b;
    }
    EXPECT_EQ(Horizontal(0)->active, 1);
    EXPECT_EQ(Horizontal(0)->ending, 0);
    EXPECT_EQ(Vertical(0)->active, 1);
    EXPECT_EQ(Vertical(1)->active, 1);
    if (word) {
      EXPECT_EQ(word->category, kWordUntreated);
    }
    EXPECT_FLOAT_EQ(document_->endingLineWidthSum.count, 0);
  }
}

TEST_F(EndingBracket, SkipsANumberTheUserMarkedAsSomethingElse) {
  DrawBracket(true);
  RecWord* word = Number(u"1.");
  const CorrectionRecord correction = {word->id, 15, 17, 0};
  ASSERT_TRUE(AppendRecord(&document_->corrections, &correction, sizeof correction));
  DetectEndings(document_, page_());
  EXPECT_EQ(bar(1)->endingAtStart.kind, 0);
  EXPECT_EQ(WordAt(page_()->words, 0)->category, kWordUntreated);
}

TEST_F(EndingBracket, KeepsANumberTheUserConfirmed) {
  DrawBracket(true);
  RecWord* word = Number(u"1.");
  const CorrectionRecord correction = {word->id, 15, kWordEndingNumber, 0};
  ASSERT_TRUE(AppendRecord(&document_->corrections, &correction, sizeof correction));
  DetectEndings(document_, page_());
  EXPECT_EQ(bar(1)->endingAtStart.numbers, 1);
}

TEST_F(EndingBracket, AHookBelowTheStaffTopIsNoEnding) {
  // The same shape drawn inside the staff: its bar's top is above the hook.
  AddVerticalLine(0, kHookX, 105, 125);
  AddHorizontalLine(kHookX, kLineRight, 105);
  AddWord(u"1.", kHookX + 4, 123, 16);
  DetectEndings(document_, page_());
  for (int b = 0; b < 4; ++b) EXPECT_EQ(bar(b)->endingAtStart.kind, 0) << b;
}

}  // namespace ending_brackets_test
