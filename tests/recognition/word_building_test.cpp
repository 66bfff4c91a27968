// Word building: characters of the page joined into words, ligatures
// written out, recognised letters corrected, accents composed, note glyphs
// and their dots, words of blanks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdfcapture/fonts/document_fonts.h"
#include "tests/recognition/word_page.h"

namespace word_building_test {

class WordBuilding : public WordPage {
 protected:
  // A character object of the page in a standard text font with its box.
  PDFObject* CharObject(int32_t code, float x, float y) {
    PDFObject* object = AddObject(0, PDF_CHAR);
    object->x = x;
    object->y = y;
    PDFCharData& c = object->character;
    c.charCode = c.unicode = code;
    c.fontSize = kTextSize;
    c.charX = x;
    c.charY = y;
    c.charWidth = kCharWidth;
    c.horizontalScale = 1;
    c.isSystemFont = 1;
    c.fontIndex = kTextFont;
    c.box = {x, y - kTextSize, x + kCharWidth, y};
    return object;
  }
  // A fresh page for the next case of a table.
  void Reset() {
    TearDown();
    SetUp();
  }
};

TEST_F(WordBuilding, CharactersOfOneLineMakeOneWord) {
  Write(u"Allegro", 200, 250);
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "Allegro");
  EXPECT_FLOAT_EQ(Word(0)->x, 200);
  EXPECT_FLOAT_EQ(Word(0)->right, 200 + 7 * kCharWidth);
  // A gap wider than the joining distance starts a new word.
  Write(u"molto", 200 + 7 * kCharWidth + 5, 250);
  EXPECT_EQ(WordCount(), 2);
}

TEST_F(WordBuilding, OverprintedCharacterCountsOnce) {
  CharObject('A', 200, 250);
  CharObject('A', 200.5f, 250.3f);
  CharObject('B', 206, 250);
  for (long i = 0; i < 3; ++i) AddCharObjectToWords(document_, page(), ObjectAt(page()->objects, i));
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "AB");
  for (long i = 0; i < CountHandleRecords(page()->objects, sizeof(PDFObject)); ++i)
    EXPECT_TRUE(ObjectAt(page()->objects, i)->takenByWords);
}

TEST_F(WordBuilding, ANarrowGlyphRepeatedOneAdvanceOnIsNoOverprint) {
  // Size 10: copies closer than 2 count once; a glyph 1.8 wide repeated
  // 1.8 further on is the next character.
  struct Case {
    float second;
    const char* text;
  };
  for (const Case c : {Case{201.8f, "11"}, Case{200.5f, "1"}}) {
    Reset();
    CharObject('1', 200, 250)->character.charWidth = 1.8f;
    CharObject('1', c.second, 250)->character.charWidth = 1.8f;
    for (long i = 0; i < 2; ++i) AddCharObjectToWords(document_, page(), ObjectAt(page()->objects, i));
    ASSERT_EQ(WordCount(), 1) << c.second;
    EXPECT_EQ(Text(0), c.text) << c.second;
  }
}

TEST_F(WordBuilding, CharacterExpansions) {
  struct Case {
    std::u16string before;
    int32_t code;
    int32_t alternative;
    int32_t font;
    const char* text;
  };
  const Case cases[] = {
      {u"Magni", 0xFB01, 0xFB01, kTextFont, "Magnifi"},  // ligature fi
      {u"", 0xFB03, 0, kTextFont, "ffi"},
      {u"c", 156, 0, kTextFont, "coe"},
      {u"it", 'x', 0x2019, kTextFont, "it'"},  // right single quote
      {u"", 'x', 0x201C, kTextFont, "\""},
      {u"B", 186, 0, -1, "Bbb"},  // double flat of no font
      {u"F", 220, 0, -1, "F##"},
      {u"B", 186, 0, kTextFont, "B\xC2\xBA"},  // a text font's own character
  };
  for (const Case& c : cases) {
    Reset();
    const float x = Write(c.before, 200, 250);
    CharDescription d = PageCharDescription(page(), 99, x, 250, kCharWidth, kTextSize, c.code, c.font);
    d.alternativeCode = c.alternative;
    EXPECT_TRUE(AddCharToWord(document_, nullptr, d));
    ASSERT_EQ(WordCount(), 1);
    EXPECT_EQ(Text(0), c.text) << c.text;
  }
}

// MuseScore's chord font draws the suffixes of chord names as private-use
// characters; only that font's are read as their texts.
TEST_F(WordBuilding, ChordFontCharactersReadAsTheirText) {
  struct Case {
    const char* fontName;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"MuseJazzText", 0xE181, "Fmi"},
      {"ABCDEF+MuseJazzText", 0xE197, "F7"},  // a subset
      {"MuseJazz Text", 0xE188, "Fb"},
      {"MuseJazzText", 0xE180, "Fma"},
      {"MuseJazzText", 0xE18F, "Fm7b5"},        // the slashed circle
      {"MuseJazzText", 0xE187, "F\xC2\xB0"},   // the degree sign
      {"MuseJazzText", 0xE199, "F9"},
      {"MuseJazzText", 0xE1A0, "F\xEE\x86\xA0"},  // none of the font's own
      {"BravuraText", 0xE181, "F\xEE\x86\x81"},   // another font's character
      {"MuseJazzText", 'q', "Fq"},
  };
  for (const Case& c : cases) {
    Reset();
    // Font records 0 to 2: the text font of the test is record 1.
    for (int32_t i = 0; i <= kOtherTextFont; ++i) {
      RecFont record;
      std::memset(&record, 0, sizeof record);
      std::strncpy(record.fontName, i == kTextFont ? c.fontName : "Other", sizeof record.fontName - 1);
      ASSERT_TRUE(AppendRecord(&document_->fonts, &record, sizeof record));
    }
    const float x = Write(u"F", 200, 250);
    CharDescription d = PageCharDescription(page(), 99, x, 250, kCharWidth, kTextSize, c.code, kTextFont);
    d.alternativeCode = c.code;
    EXPECT_TRUE(AddCharToWord(document_, nullptr, d));
    ASSERT_EQ(WordCount(), 1);
    EXPECT_EQ(Text(0), c.text) << c.fontName << " " << c.code;
  }
}

TEST_F(WordBuilding, PeriodIsTextAfterLettersAndDotsANote) {
  Write(u"rit.", 200, 250);
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "rit.");
  EXPECT_EQ(Word(0)->noteDuration, 0);

  const float x = Note(400, 250);
  Char('.', x, 250);
  ASSERT_EQ(WordCount(), 2);
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(Word(1)->noteDuration, 60480);
  EXPECT_EQ(Word(1)->dotted, 1);
}

TEST_F(WordBuilding, CharacterOfAnotherFontClosesTheWord) {
  const float x = Write(u"dolce", 200, 250);
  Char('x', x, 250, kOtherTextFont);
  ASSERT_EQ(WordCount(), 2);
  EXPECT_EQ(Text(0), "dolce");
  EXPECT_EQ(Word(0)->closed, 1);
  EXPECT_EQ(Text(1), "x");
  // A closed word takes nothing more, even of its own font.
  Char('y', x + kCharWidth, 250);
  EXPECT_EQ(Text(0), "dolce");
}

TEST_F(WordBuilding, RecognisedLettersFollowTheWord) {
  struct Case {
    const char* before;  // Mac Roman, spaces allowed
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"1", '0', "10"},    {"l", '0', "lo"},  {nullptr, '0', "O"}, {"c", 'H', "ch"},
      {"a ", 'H', "a H"},  {"A.", 'B', "A.B"}, {"x", 'k', "xk"},
  };
  for (const Case& c : cases) {
    Reset();
    float x = 200;
    if (c.before) {
      RecWord* word = AddWord(1, page()->words = NewHandleBudget(0), x, 250, kCharWidth, kTextFont, 0, kTextSize,
                              nullptr, 0);
      ASSERT_NE(word, nullptr);
      AppendTextToWord(word, c.before);
      word->right = x = 200 + kCharWidth * static_cast<float>(std::strlen(c.before));
    }
    Char(c.code, x, 250, kTextFont, true);
    ASSERT_EQ(WordCount(), 1) << c.text;
    EXPECT_EQ(Text(0), c.text);
  }
}

TEST_F(WordBuilding, HalfDiminishedSignIsWrittenOut) {
  const float x = Write(u"C", 200, 250);
  EXPECT_TRUE(Char(kHalfDiminished, x, 250, MusicFontIndex()));
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Text(0), "Cm7b5");
  // Other music symbols are no text.
  EXPECT_FALSE(Char(35, 600, 250, MusicFontIndex()));
  EXPECT_EQ(WordCount(), 1);
}

TEST_F(WordBuilding, AccentsComposeWithTheirLetter) {
  struct Case {
    std::u16string units;
    const char* text;
  };
  const Case cases[] = {
      {u"e\u0060", "\xC3\xA8"},            // grave after its letter
      {u"\u0088o", "\xC3\xB4"},            // circumflex before it
      {u"u\u00A8", "\xC3\xBC"},            // diaeresis
      {u"\u00B4Y", "\xC3\x9D"},            // acute with Y
      {u"\u00B4y", "\xC3\xBD"},
      {u"\u00B4x", "x"},                   // an accent before a letter that does not compose
      {u"x\u00B4", "x\xC2\xB4"},           // after it the accent stays
  };
  for (const Case& c : cases) {
    Reset();
    Write(c.units, 200, 250);
    ASSERT_EQ(WordCount(), 1);
    EXPECT_EQ(Text(0), c.text) << c.text;
  }
  RecWord empty{};
  EXPECT_FALSE(ComposeAccent(96, &empty));
}

TEST_F(WordBuilding, FollowingWordIsMergedWhenTheGapCloses) {
  Write(u"poco", 200, 250);
  Write(u"rit", 200 + 4 * kCharWidth + 4, 250);  // too far for the last character
  ASSERT_EQ(WordCount(), 2);
  // A character that closes the gap brings the next word into this one.
  Char('-', 200 + 4 * kCharWidth, 250);
  EXPECT_EQ(Text(0), "poco-rit");
  EXPECT_EQ(Word(1)->category, kWordMerged);
}

TEST_F(WordBuilding, EmptyWordsAndFreeTextsOfBlanks) {
  page()->words = NewHandleBudget(0);
  RecWord* blanks = AddWord(1, words(), 200, 250, 10, kTextFont, 0, kTextSize, nullptr, 0);
  AppendTextToWord(blanks, "   ");
  Note(400, 250);
  ASSERT_EQ(WordCount(), 2);
  AddFreeTextFromWord(page(), Word(0));
  EXPECT_EQ(CountFreeTexts(page()->freeTexts), 0);
  EXPECT_EQ(Word(0)->category, kWordFreeText);
  EXPECT_FLOAT_EQ(Word(0)->relativeSize, 1.0f);
  DeleteEmptyWords(page());
  ASSERT_EQ(WordCount(), 1);
  EXPECT_EQ(Word(0)->noteDuration, 40320);
}

TEST_F(WordBuilding, RightToLeftTextIsNoted) {
  CharDescription c = PageCharDescription(page(), 1, 200, 250, kCharWidth, kTextSize, 0x05D0, kTextFont);
  c.alternativeCode = 0x05D0;
  EXPECT_TRUE(AddCharToWord(document_, nullptr, c));
  EXPECT_EQ(document_->rightToLeftText, 1);
}

}  // namespace word_building_test
