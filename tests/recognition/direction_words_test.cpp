// Which words and glyphs are directions, and of which kind or tempo.
#include <gtest/gtest.h>

#include <string>

#include "recognition/directions/directions.h"
#include "recognition/symbols/symbols.h"

namespace direction_words_test {

// Feeds tables of words and glyph codes to the lookup functions and compares the tempo, kind, code
// or text they return. No document is needed, as each answer depends on the argument alone. A
// tempo of -1, a kind or code of 0 and an empty text all stand for no match.
struct TempoCase {
  const char* text;
  float tempo;
  bool qualified;
};

TEST(TempoWords, FirstContainedWordGivesTheTempo) {
  // The two answers are independent: "Grave" has a tempo and no qualifier, "Piu mosso" a qualifier
  // and no tempo. Case is ignored, as "LENTO" shows.
  const TempoCase cases[] = {
      {"Engrave", -1, false},  // holds "Grave" but is no tempo
      {"Grave", 40, false},
      {"Allegretto", 114, false},
      {"Allegro ma non troppo", 135, true},
      {"allegro molto", 135, true},
      {"Adagietto", 75, false},
      {"Andantino", 100, false},
      {"Andante", 88, false},
      {"Prestissimo", 200, false},
      {"Presto", 170, false},
      {"LENTO", 60, false},
      {"tres lent", 60, false},
      {"Piu mosso", -1, true},
      {"Slow", 70, false},
      {"Fine", -1, false},
      {"", -1, false},
  };
  for (const TempoCase& c : cases) {
    EXPECT_FLOAT_EQ(TempoWordValue(c.text), c.tempo) << c.text;
    EXPECT_EQ(IsTempoQualifier(c.text), c.qualified) << c.text;
  }
  EXPECT_FLOAT_EQ(TempoWordValue(nullptr), -1);
}

struct KindCase {
  const char* text;
  int32_t direction;
  int32_t expression;
};

TEST(DirectionWords, JumpsMarksAndExpressionWords) {
  // Longer phrases win over the words inside them: "D.C. al Coda" is 52 and "go to coda now" 47,
  // though both contain "coda", which alone gives 45. The full stop counts in "cresc.", since
  // "cresc" gives 0.
  const KindCase cases[] = {
      {"D.C. al Fine", 50, 0}, {"D.S. al Coda", 53, 0}, {"To Coda", 47, 0},   {"Da Capo", 48, 0},
      {"D.C. al Coda", 52, 0}, {"Dal Segno", 49, 0},    {"D.S. al Fine", 51, 0}, {"FINE", 46, 0},
      {"Coda", 45, 0},         {"$", 44, 0},            {"go to coda now", 47, 0}, {"the coda", 45, 0},
      {"Fine!", 0, 0},  // "fine" only on its own
      {"cresc.", 0, 40},       {"Legato", 0, 40},       {"simile", 0, 40},     {"Ped.", 0, 38},
      {"sub.", 0, 38},         {"cresc", 0, 0},         {"dolce", 0, 0},
  };
  // Each text goes through both functions, so a direction must also be no expression word, and the
  // reverse.
  for (const KindCase& c : cases) {
    EXPECT_EQ(DirectionTextKind(c.text), c.direction) << c.text;
    EXPECT_EQ(ExpressionTextKind(c.text), c.expression) << c.text;
  }
}

TEST(DynamicTexts, EveryTextReadsBackFromItsCode) {
  for (int32_t code = 5; code <= 28; ++code) {
    const std::string name = GetDynamicName(code);
    ASSERT_FALSE(name.empty()) << code;
    // "sfp" is drawn as one glyph only and has no text form.
    EXPECT_EQ(CvtDynamicTextToCode(name.c_str()), name == "sfp" ? 0 : code) << name;
  }
  EXPECT_EQ(CvtDynamicTextToCode("pppppp"), 21);
  EXPECT_STREQ(GetDynamicName(21), "pppppp");
  // Codes 4 and 29 lie just outside the range 5 to 28 and give an empty string, not a null
  // pointer.
  EXPECT_STREQ(GetDynamicName(4), "");
  EXPECT_STREQ(GetDynamicName(29), "");
  EXPECT_EQ(CvtDynamicTextToCode("MF"), 0);  // case counts
  // The whole text has to match: a long run of p is not cut down to "pppppp" and read as 21.
  EXPECT_EQ(CvtDynamicTextToCode(std::string(100000, 'p').c_str()), 0);
}

TEST(DynamicGlyphs, GlyphLettersAndBreakSymbols) {
  const std::pair<int32_t, const char*> letters[] = {{70, "mf"},   {189, "m"},   {243, "r"},  {272, "sfp"},
                                                     {278, "ffff"}, {102, "f"}, {71, ""}};
  for (const auto& [code, text] : letters) EXPECT_STREQ(GlyphDynamicName(code), text) << code;
  // The kinds are numbered as in DirectionTextKind: glyph 37 gives 44 like the text "$", and glyph
  // 222 gives 45 like "Coda".
  const std::pair<int32_t, int32_t> breaks[] = {{37, 44}, {131, 43}, {132, 42}, {222, 45}, {38, 0}};
  for (const auto& [code, kind] : breaks) EXPECT_EQ(CvtConvertedGlyphEnBreakSymbol(code), kind) << code;
}

}  // namespace direction_words_test
