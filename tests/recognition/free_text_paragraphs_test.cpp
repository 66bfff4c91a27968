// Free texts joined into lines and paragraphs with their alignment and
// style runs, and the page credits chosen among them.
#include "recognition/records/system_records.h"
#include "recognition/texts/texts.h"
#include "tests/recognition/text_page.h"

namespace free_text_paragraphs_test {

// Lays words on a page by position, size and font, runs the joining or the credit search on the
// document, and reads the results back. Joining rewrites the page's own list of free texts, so the
// tests count and read the same list they filled. The credit search fills the title, composer and
// poet slots of the document and marks the role on each chosen text. Corrections must be appended
// before the search that is to obey them.
class FreeTextParagraphs : public TextPage {
 protected:
  void AddVerticalRule(float x, float top, float bottom, uint8_t fromChar) {
    AddVerticalLine(0, x, top, bottom);
    // The flag is set on the last record of the list, which is taken to be the line just added.
    LineAt(page_()->verticalLines, CountLineRecords(page_()->verticalLines) - 1)->fromChar = fromChar;
  }
  std::vector<std::string> Texts(long page = 0) {
    std::vector<std::string> texts;
    for (long i = 0; i < FreeTextCount(page); ++i) texts.push_back(Utf8(freeText(i, page).chars));
    return texts;
  }
  void AddCorrection(int32_t key, int32_t kind, int32_t value) {
    const CorrectionRecord c{key, kind, value, 0};
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(AppendRecord(&document_->corrections, &c, sizeof c));
  }
};

TEST_F(FreeTextParagraphs, WordsOfALineJoinWithSpacesForTheirGap) {
  struct Case {
    const char* name;
    float secondGap;  // in space units (size 20: 6.4)
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"ordinary spacing", 0.8f, {"Sonata in C"}},
      {"three space units", 3.2f, {"Sonata   in C"}},
      {"too far apart", 5.0f, {"Sonata", "in C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh page, or the texts joined by the case before would be counted again.
    TearDown();
    SetUp();
    FreeText("Sonata", 100, 50, 20, 160);
    // A gap of 0.8 units puts "in" at 165.12 and gives one space; 3.2 units is 20.48 wide and
    // gives three; 5 units is 32 wide and splits the line. "C" follows "in" by 5, about 0.8 of a
    // unit, so those two join in each case.
    const float x = 160 + c.secondGap * 6.4f;
    FreeText("in", x, 50, 20, x + 12);
    FreeText("C", x + 17, 50, 20, x + 25);
    BuildFreeTextParagraphs(document_);
    EXPECT_EQ(Texts(), c.texts);
  }
}

TEST_F(FreeTextParagraphs, LinesOfABlockJoinWithTheirAlignment) {
  struct Case {
    const char* name;
    float first[2], second[2];  // left and right of each line
    std::string text;
    int16_t justify;
    float x;
  };
  // The centred lines share the middle 500, the right-aligned ones the edge 700. The indent of 35
  // is about 5.5 space units of 6.4 and becomes five spaces. The expected x is the middle, right
  // or left edge, according to justify.
  const Case cases[] = {
      {"centred title", {300, 700}, {400, 600}, "Grand Title\rSecond line", 1, 500},
      {"right-aligned", {300, 700}, {500, 700}, "Grand Title\rSecond line", -1, 700},
      {"indented left lines", {100, 400}, {135, 300}, "Grand Title\r     Second line", 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    FreeText("Grand Title", c.first[0], 100, 20, c.first[1]);
    FreeText("Second line", c.second[0], 125, 20, c.second[1]);
    BuildFreeTextParagraphs(document_);
    ASSERT_EQ(FreeTextCount(), 1);
    EXPECT_EQ(Utf8(freeText(0).chars), c.text);
    EXPECT_EQ(freeText(0).justify, c.justify);
    EXPECT_FLOAT_EQ(freeText(0).x, c.x);
    EXPECT_FLOAT_EQ(freeText(0).lastY, 125);
  }
}

TEST_F(FreeTextParagraphs, DrawnVerticalLineKeepsTextsApartButACharactersDoesNot) {
  for (uint8_t fromChar : {0, 1}) {
    SCOPED_TRACE(fromChar ? "line of a character" : "drawn line");
    TearDown();
    SetUp();
    FreeText("Left", 100, 50, 20, 140);
    FreeText("Right", 146, 50, 20, 190);
    // The rule stands at 143, inside the gap from 140 to 146, and spans the words' height. That
    // gap is narrower than one space unit, so only the rule can part them.
    AddVerticalRule(143, 30, 60, fromChar);
    BuildFreeTextParagraphs(document_);
    EXPECT_EQ(Texts().size(), fromChar ? 1u : 2u);
  }
}

TEST_F(FreeTextParagraphs, SecondFontStartsOneStyleRun) {
  FreeText("Allegro", 100, 50, 20, 170, 1);
  FreeText("vivace", 175, 50, 20, 235, 2);
  FreeText("molto", 240, 50, 20, 290, 2);
  BuildFreeTextParagraphs(document_);
  ASSERT_EQ(FreeTextCount(), 1);
  const RecFreeText& t = freeText(0);
  EXPECT_EQ(Utf8(t.chars), "Allegro vivace molto");
  // "vivace" and "molto" share font 2, so the third word opens no further run.
  ASSERT_EQ(CountStyleRuns(t), 1);
  const TextStyleRun run = *reinterpret_cast<TextStyleRun*>(*t.runs);
  EXPECT_EQ(run.position, 16);  // "Allegro " in UTF-16 bytes
  EXPECT_EQ(run.font, 2);
  EXPECT_EQ(t.firstFont, 1);
  EXPECT_EQ(t.runFont, 2);
}

TEST_F(FreeTextParagraphs, TenThousandLinesJoinWithoutHarm) {
  // Made in one list: one text a line, as a long block's words give them.
  RecFreeText line{};
  line.x = line.boxLeft = 100;
  line.right = line.boxRight = 160;
  line.firstSize = line.runSize = 10;
  line.valign = 3;
  page_()->freeTexts = NewHandleBudget(static_cast<Size>(10000 * sizeof line));
  ASSERT_NE(page_()->freeTexts, nullptr);
  for (int i = 0; i < 10000; ++i) {
    line.id = i + 1;
    line.y = line.lastY = line.boxBottom = 300.0f + 12 * i;
    line.boxTop = line.y - 10;
    // Each record gets a text handle of its own, since the records are otherwise copies of one.
    line.chars = TextHandle(u"line of text");
    freeText(i) = line;
  }
  JoinPageFreeTexts(document_, page_(), 0);
  ASSERT_EQ(FreeTextCount(), 1);
  AlignFreeTextLines(&freeText(0));
  // Twelve characters and a separator make 13 a line, and the last line has no separator: 129999
  // UTF-16 units.
  EXPECT_EQ(GetHandleSize(freeText(0).chars) / 2, 10000 * 13 - 1);
}

// The staves of the page start at 100; the page is 1000 wide.
TEST_F(FreeTextParagraphs, CreditsComeFromTheTextsAboveTheStaves) {
  // The title is centred on 500, the middle of the page; the composer stands at the right and the
  // poet at the left.
  FreeText("Fugue", 450, 40, 30, 550);
  FreeText("The longest text of the page", 300, 400, 20, 700);  // below the staves
  FreeText("J. Smith", 750, 80, 12, 830);
  FreeText("Words by A. Poet", 50, 80, 12, 180);
  FindPageCredits(document_, 0);
  EXPECT_EQ(Utf8(document_->titleText.chars), "Fugue");
  EXPECT_EQ(Utf8(document_->composerText.chars), "J. Smith");
  EXPECT_EQ(Utf8(document_->poetText.chars), "Words by A. Poet");
  EXPECT_EQ(freeText(0).role, 1);
  EXPECT_EQ(freeText(1).role, 0);
  EXPECT_EQ(freeText(2).role, 2);
  EXPECT_EQ(freeText(3).role, 3);
}

TEST_F(FreeTextParagraphs, CorrectionNamesTheComposerOverALongerText) {
  FreeText("Anonymous of the 18th century", 600, 80, 12, 900);
  FreeText("Bach", 750, 60, 12, 790);
  // The value 2 is the role the composer's text has in the test above. Without this record the
  // wider text, 300 against 40, would compete for the slot.
  AddCorrection(freeText(1).id, 20, 2);
  FindPageCredits(document_, 0);
  EXPECT_EQ(Utf8(document_->composerText.chars), "Bach");
  EXPECT_EQ(freeText(0).role, 0);
}

TEST_F(FreeTextParagraphs, PageWithoutFreeTextsChangesNoSlotAndAppliesNoCorrection) {
  const long other = AddPage(1);
  FreeText("Bach", 750, 60, 12, 790, 1, other);
  // The correction names a text on the other page, so a search of page 0 must not act on it.
  AddCorrection(freeText(0, other).id, 20, 2);
  FindPageCredits(document_, 0);
  // Page 7 was never added here; asking for it must leave the slots alone too.
  FindPageCredits(document_, 7);
  EXPECT_EQ(document_->titleText.chars, nullptr);
  EXPECT_EQ(document_->composerText.chars, nullptr);
  EXPECT_EQ(freeText(0, other).role, 0);
  FindPageCredits(document_, other);
  EXPECT_EQ(Utf8(document_->composerText.chars), "Bach");
}

}  // namespace free_text_paragraphs_test
