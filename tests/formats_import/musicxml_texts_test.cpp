// The texts of a MusicXML score: text formats, colours, font families,
// credit boxes, chord degrees, lyrics into verse lines, and credits into
// page objects and titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_texts.h"
#include "tests/formats_import/xml_test_support.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"

namespace musicxml_texts_test {

// The first element the path finds in a small document.
struct Element {
  // The tree owns the nodes, so node is valid just as long as this Element lives. A text that does
  // not parse or a path without a match leaves it null.
  Tree tree;
  MusicXMLNode* node = nullptr;
  Element(const std::string& xml, const char* path) : tree(ParseText(xml)) {
    int32_t count = 0;
    MusicXMLNode** found = tree ? QueryXMLTree(tree.get(), path, &count) : nullptr;
    if (count > 0) node = found[0];
    if (found) DisposePtr(found);
  }
};

TEST(TextFormat, ReadsAlignmentSizeAndFace) {
  struct Case {
    const char* attributes;
    int16_t justify, halign, valign, size, face;
  };
  // Without halign the value of justify is used, but not the other way round: halign='right' alone
  // leaves justify at 0. An unknown valign counts as bottom (2). A size of 12.5 is cut to 12, a
  // missing one gives 8 and a word such as large gives 9. In face, 0x80 is set in every row,
  // italic adds 2 and bold adds 1.
  const Case cases[] = {
      {"", 0, 0, 0, 8, 0x80},
      {"justify='right' valign='middle' font-size='12.5'", -1, -1, 1, 12, 0x80},
      {"justify='center' halign='left' valign='baseline' font-style='italic'", 1, 0, 3, 8, 0x82},
      {"halign='right' valign='sideways' font-size='large' font-weight='bold'", 0, -1, 2, 9, 0x81},
      {"justify='middle' valign='bottom' font-style='italic' font-weight='bold'", 0, 0, 2, 8, 0x83},
  };
  for (const Case& c : cases) {
    Element words(std::string("<w ") + c.attributes + "/>", "@w");
    ASSERT_NE(words.node, nullptr) << c.attributes;
    XMLTextFormat format;
    ReadTextFormat(words.node, &format, nullptr, nullptr);
    EXPECT_EQ(format.justify, c.justify) << c.attributes;
    EXPECT_EQ(format.halign, c.halign) << c.attributes;
    EXPECT_EQ(format.valign, c.valign) << c.attributes;
    EXPECT_EQ(format.size, c.size) << c.attributes;
    EXPECT_EQ(format.face, c.face) << c.attributes;
  }
}

TEST(TextFormat, ReadsRotationAndColourOnlyWhenAsked) {
  Element words("<w rotation='-90' color='#00FF00'/>", "@w");
  XMLTextFormat format;
  RGBColor colour{1, 2, 3};
  float rotation = 0;
  ReadTextFormat(words.node, &format, &colour, &rotation);
  // A negative angle comes back as the same direction within a full turn: -90 + 360 = 270.
  EXPECT_EQ(rotation, 270.0f);
  EXPECT_EQ(colour.green, 0xFFFF);
  EXPECT_EQ(colour.red, 0);
}

TEST(XMLColour, TakesSixDigitsAfterAnOptionalAlphaPair) {
  struct Case {
    const char* value;
    bool parsed;
    RGBColor colour;
  };
  // A refused value must leave the caller's colour alone. No accepted row expects a channel of 7,
  // so a stray write shows.
  const RGBColor unchanged{7, 7, 7};
  // Eight digits drop the first pair, so #80FF0000 is read as FF, 00, 00. Five or seven digits or
  // a missing # are refused. Each byte is repeated to fill sixteen bits, so 80 becomes 8080.
  const Case cases[] = {
      {"#80FF0000", true, {0xFFFF, 0, 0}},
      {"#ff8000", true, {0xFFFF, 0x8080, 0}},
      {"#0000Aa", true, {0, 0, 0xAAAA}},
      {"#GG0101", true, {0, 0x0101, 0x0101}},  // a non-digit counts as 0
      {"#12345", false, unchanged},
      {"#1234567", false, unchanged},
      {"FF0000", false, unchanged},
      {"", false, unchanged},
  };
  for (const Case& c : cases) {
    RGBColor colour = unchanged;
    EXPECT_EQ(ParseXMLColor(c.value, &colour), c.parsed) << c.value;
    EXPECT_EQ(colour.red, c.colour.red) << c.value;
    EXPECT_EQ(colour.green, c.colour.green) << c.value;
    EXPECT_EQ(colour.blue, c.colour.blue) << c.value;
  }
}

TEST(FontFamily, TakesTheFirstUsableNameOfTheList) {
  struct Case {
    const char* families;
    int16_t font;
  };
  // Names are compared without regard to case, and spaces after a comma are skipped. Foo matches
  // no font, so the search moves on; when the list runs out the answer is the serif font.
  const Case cases[] = {
      {"Foo, sans-serif", kSansSerifFont},
      {"SANS-SERIF", kSansSerifFont},
      {"Foo,Serif", kSerifFont},
      {"Foo, , sans-serif", kSerifFont},  // an empty name ends the list
      {"Foo", kSerifFont},
      {"", kSerifFont},
  };
  for (const Case& c : cases) EXPECT_EQ(FontFamilyNumber(c.families), c.font) << c.families;
  EXPECT_EQ(FontFamilyNumber(nullptr), kSerifFont);
}

TEST(CreditBox, MovesTheReferencePointToTheTopLeftCorner) {
  struct Case {
    int16_t justify, valign;
    float left, top;
  };
  // A box 40 mm wide and 10 mm high whose point is at (100, 50), ascent 8 mm.
  const Case cases[] = {
      {0, 0, 100, 50}, {0, 1, 100, 45}, {0, 2, 100, 40}, {0, 3, 100, 42}, {1, 0, 80, 50}, {-1, 2, 60, 40},
  };
  for (const Case& c : cases) {
    float left = 0, top = 0;
    // Justify 0 takes the point as the left edge, 1 as the centre (100 - 40 / 2 = 80) and -1 as
    // the right edge (100 - 40 = 60). Valign 0 takes it as the top, 1 as the middle (50 - 5 = 45),
    // 2 as the bottom (50 - 10 = 40) and 3 as the baseline (50 - 8 = 42).
    PlaceCreditBox(100, 50, 40, 10, 8, c.justify, c.valign, &left, &top);
    EXPECT_FLOAT_EQ(left, c.left) << c.justify << " " << c.valign;
    EXPECT_FLOAT_EQ(top, c.top) << c.justify << " " << c.valign;
  }
}

TEST(ChordDegrees, FollowTheKindThenTheDegreeChanges) {
  struct Case {
    int32_t kind;
    // A change holds a degree, an action (0 adds, 1 alters, 2 removes) and an alteration in
    // semitones. Altering the seventh of the dim7 gives -2 + 1 = -1, and removing 11 from kind 20
    // leaves 3, 5, 7, 9 and 13.
    std::vector<HarmonyDegree> changes;
    std::vector<std::pair<int, int16_t>> expected;  // degree, alteration; others absent
  };
  // In the kind 5 row, degrees 14 and 0 lie outside the usable range 1 to 13 and are ignored,
  // while the raised 9 is added.
  const Case cases[] = {
      {8, {{7, 1, 1}}, {{3, -1}, {5, -1}, {7, -1}}},    // dim7 with its seventh raised
      {0, {}, {{3, 0}, {5, 0}}},                        // unset: major
      {23, {}, {{2, 0}, {5, 0}}},                       // sus2
      {24, {}, {{4, 0}, {5, 0}}},                       // sus4
      {20, {{11, 2, 0}}, {{3, 0}, {5, 0}, {7, -1}, {9, 0}, {13, 0}}},
      {5, {{9, 0, 1}, {14, 0, 1}, {0, 0, 1}}, {{3, 0}, {5, 0}, {7, -1}, {9, 1}}},
      {32, {}, {}},
      {99, {{5, 0, -1}}, {{5, -1}}},                    // no row: only the changes
  };
  for (const Case& c : cases) {
    HarmonyChordRecord chord{};
    chord.kind = c.kind;
    for (size_t i = 0; i < c.changes.size(); ++i) chord.degrees[i] = c.changes[i];
    for (size_t i = c.changes.size(); i < 8; ++i) chord.degrees[i] = HarmonyDegree{0, 0, 0};
    int16_t alterations[14];
    ChordKindDegrees(&chord, alterations);
    for (int d = 0; d < 14; ++d) {
      int16_t want = kDegreeAbsent;
      for (const auto& e : c.expected)
        if (e.first == d) want = e.second;
      EXPECT_EQ(alterations[d], want) << "kind " << c.kind << " degree " << d;
    }
    // The call also writes to the record: an unset kind is replaced by 1.
    if (c.kind == 0) { EXPECT_EQ(chord.kind, 1); }
  }
}

TEST(LyricFiller, HoldsOnlySeparatorsAndNoBreakSpaces) {
  EXPECT_TRUE(IsLyricFiller(""));
  EXPECT_TRUE(IsLyricFiller("^_-= "));
  // C2 A0 is the no-break space in UTF-8. The accented letter C3 A9 below has two bytes as well,
  // so the whole pair has to be compared.
  EXPECT_TRUE(IsLyricFiller("\xC2\xA0^"));
  EXPECT_FALSE(IsLyricFiller("a"));
  EXPECT_FALSE(IsLyricFiller("^\xC3\xA9"));
}

// Two 4/4 bars on one staff with a quarter note on every beat.
struct LyricScore : ::testing::Test {
  MusicDocument document{};
  Partition score = nullptr;
  Portee staff = nullptr;
  std::vector<std::string> alerts;

  void SetUp() override {
    score = NewPartition(&document);
    ASSERT_TRUE(SetSimpleTimeSignature(score, 1, 4, 4));
    staff = AddPortee(score, kPorteeNormal, 1);
    ASSERT_NE(staff, nullptr);
    for (int i = 0; i < 8; ++i) {
      PorteeObjet note;
      InitObjet(&note, 60 + i, kTicksPerQuarter);
      ASSERT_GE(AddObjet(staff, &note, i * kTicksPerQuarter), 0);
    }
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
    // Takes no document, so the verse state it clears is kept outside the score and could carry
    // over from one test to the next.
    ResetImportedLyricVerses();
  }
  void TearDown() override {
    FreeMusicDocument(&document);
  }

  // Reads every lyric of the document, the n-th on the note at beat ticks[n].
  void ReadLyrics(const std::string& lyrics, const std::vector<int>& beats) {
    Tree tree = ParseText("<notes>" + lyrics + "</notes>");
    ASSERT_TRUE(tree);
    int32_t count = 0;
    MusicXMLNode** found = QueryXMLTree(tree.get(), "@lyric", &count);
    ASSERT_EQ(static_cast<size_t>(count), beats.size());
    for (int32_t i = 0; i < count; ++i) ReadLyric(staff, beats[i] * kTicksPerQuarter, found[i]);
    DisposePtr(found);
  }
  std::string Line(int bar, int verse) { return GetLyricText(staff, kTexteLyric1, bar, verse); }
};

std::string Lyric(const char* syllabic, const char* text, const char* extra = "") {
  std::string xml = "<note><lyric>";
  if (syllabic) xml += std::string("<syllabic>") + syllabic + "</syllabic>";
  return xml + "<text>" + text + "</text>" + extra + "</lyric></note>";
}

TEST_F(LyricScore, SyllablesOfAWordAreJoinedByHyphens) {
  ReadLyrics(Lyric("begin", "Hal") + Lyric("end", "le"), {0, 1});
  EXPECT_EQ(Line(0, 0), "Hal-le ");
  EXPECT_EQ((*staff)->lyricLines, 1);
}

TEST_F(LyricScore, SpacesAndHyphensInsideASyllableAreKept) {
  struct Case {
    const char* syllabic;
    const char* text;
    const char* extra;
    const char* line;
  };
  // In a verse line, spaces and hyphens separate syllables, so those inside a syllable are stored
  // as ^ and =. A lone underscore in the middle of a word leaves just the hyphen. A line end adds
  // one carriage return before the closing space, a paragraph end adds two.
  const Case cases[] = {
      {"single", "a b", "", "a^b "},
      {"single", "x-y", "", "x=y "},
      {"single", "a_b", "", "a^b "},
      {"middle", "_", "", "-"},
      {"end", "la", "<end-paragraph/>", "la\r\r "},
      {"end", "la", "<end-line/>", "la\r "},
      {nullptr, "solo", "", "solo "},  // no syllabic: a single syllable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every row needs an empty verse line, so the score is freed and built anew by hand. The
    // fixture's own TearDown then frees the score of the last row.
    TearDown();
    document = MusicDocument{};
    SetUp();
    ReadLyrics(Lyric(c.syllabic, c.text, c.extra), {0});
    EXPECT_EQ(Line(0, 0), c.line);
  }
}

TEST_F(LyricScore, NotesWithoutSyllableBeforeAWordFillTheirSlots) {
  // The third note of the bar gets a word; the two before it are filled,
  // with hyphens when the word continues an earlier one.
  ReadLyrics(Lyric("single", "ta"), {2});
  EXPECT_EQ(Line(0, 0), "  ta ");
  ReadLyrics("<note><lyric number='2'><syllabic>end</syllabic><text>ta</text></lyric></note>", {2});
  EXPECT_EQ(Line(0, 1), "--ta ");
}

TEST_F(LyricScore, AnUnnumberedSecondLyricGoesToTheNextVerse) {
  ReadLyrics(Lyric("single", "one") + Lyric("single", "two"), {0, 0});
  EXPECT_EQ(Line(0, 0), "one ");
  EXPECT_EQ(Line(0, 1), "two ");
}

TEST_F(LyricScore, NumberedLyricsTakeTheirVerse) {
  // number='3' is verse 2 when counted from 0, and beat 1 leaves one slot in front to fill, hence
  // the single leading space.
  ReadLyrics("<note><lyric number='3'><syllabic>single</syllabic><text>three</text></lyric></note>", {1});
  EXPECT_EQ(Line(0, 2), " three ");
  EXPECT_EQ(Line(0, 0), "");
}

TEST_F(LyricScore, MelismasContinueTheHyphenationOfTheirWord) {
  ReadLyrics(Lyric("begin", "Hal") + Lyric("end", "le") +
                 "<note><lyric number='2'><syllabic>begin</syllabic><text>A</text></lyric></note>"
                 "<note><lyric number='2'><syllabic>end</syllabic><text>men</text></lyric></note>",
             {0, 2, 0, 3});
  // Hal brings its own hyphen and the untexted note on beat 1 adds another. In the second verse
  // two such notes lie between the syllables, which makes three hyphens.
  EXPECT_EQ(Line(0, 0), "Hal--le ");
  EXPECT_EQ(Line(0, 1), "A---men ");
  JoinImportedLyrics(&document);
  // Without a played order only the first verse is joined: the note
  // between the syllables continues the word, the last note gets a space,
  // and an untexted bar gets a space per note.
  EXPECT_EQ(Line(0, 0), "Hal--le  ");
  EXPECT_EQ(Line(1, 0), "    ");
  EXPECT_EQ(Line(0, 1), "A---men ");
}

TEST_F(LyricScore, JoinedLaterVersesFillOnlyBarsThatHaveText) {
  ReadLyrics("<note><lyric number='2'><syllabic>begin</syllabic><text>A</text></lyric></note>"
             "<note><lyric number='2'><syllabic>end</syllabic><text>men</text></lyric></note>",
             {0, 2});
  ASSERT_TRUE(SetPlayedMesuresFromText("1-2,1-2", score, 7));
  (*score)->playedOrderGiven = 1;
  ASSERT_GE(GetPlayedIndex(score, 0, 1), 0);
  JoinImportedLyrics(&document);
  // Beat 3 has no syllable and adds a space after the finished word. Bar 1 has no text in this
  // verse and stays empty, where the first verse in the test above got four spaces.
  EXPECT_EQ(Line(0, 1), "A--men  ");
  EXPECT_EQ(Line(1, 1), "");
}

struct CreditScore : ::testing::Test {
  MusicDocument document{};
  void SetUp() override {
    InstallFontServices();
    // The font list outlives the fixture, so it is built just when it is still empty.
    if (FontCount() == 0) BuildFontList(nullptr);
    NewPartition(&document);
    ResetImportTables(&document);
  }
  void TearDown() override {
    FreeMusicDocument(&document);
  }
  void Read(const std::string& credits) {
    Tree tree = ParseText("<score-partwise>" + credits + "</score-partwise>");
    ASSERT_TRUE(tree);
    ReadAllCredits(&document, tree.get());
  }
  std::string Styled(int i) { return *PageObjects(document.currentScore)[i].data; }
  std::string Text(int i) { return GetStyledTextPlainText(*PageObjects(document.currentScore)[i].data); }
};

TEST_F(CreditScore, CreditWordsBecomeOnePlacedTextObject) {
  // Two words elements in one credit share one object. The second credit holds no text and gives
  // no object, so one is counted.
  Read("<credit page='2'><credit-words default-x='100' default-y='200' justify='center' font-size='20'>Title"
       "</credit-words><credit-words> and more</credit-words></credit>"
       "<credit><credit-words/></credit>");
  ASSERT_EQ(PageObjectCount(document.currentScore), 1);
  const PageObject& object = PageObjects(document.currentScore)[0];
  EXPECT_EQ(Text(0), "Title and more");
  // Each words element keeps its own format.
  std::string styled = Styled(0);
  StyleRecord* styles = CvtTextDataToStyleHandle(&styled[0]);
  ASSERT_NE(styles, nullptr);
  EXPECT_EQ(styles->nStyles, 2);
  // The second run begins after the five letters of Title.
  EXPECT_EQ(styles->runs[1].start, 5);
  DisposeStyleRecord(styles);
  EXPECT_EQ(object.page, 1);
  EXPECT_EQ(object.credit, 1);
  EXPECT_EQ(object.justification, 1);
  EXPECT_EQ(object.font.size, 20);
  EXPECT_EQ(object.font.style & 0x80, 0x80);
  // Centred on x = 100 tenths of the default scaling, in tenths of a millimetre.
  const float x = 100 * gImportPageLayout.millimetres * 10;
  EXPECT_NEAR((object.position.left + object.position.right) / 2.0, x, 1.0);
  EXPECT_LT(object.position.top, object.position.bottom);
}

TEST_F(CreditScore, ACreditRepeatingATitleStylesTheTitleInstead) {
  // The title must be in place before the merge, which compares the credits with it. Composer
  // matches, hands over its size 14 and loses its object; Other matches nothing and is the one
  // object left.
  std::snprintf(document.titles[1].text, kDocumentTitleSize, "Composer");
  Read("<credit page='1'><credit-words default-x='10' default-y='100' font-size='14'>Composer</credit-words></credit>"
       "<credit page='1'><credit-words default-x='10' default-y='100'>Other</credit-words></credit>");
  MergeTitleCredits(&document);
  ASSERT_EQ(PageObjectCount(document.currentScore), 1);
  EXPECT_EQ(Text(0), "Other");
  EXPECT_EQ(document.titles[1].font.size, 14);
  EXPECT_LE(document.titles[1].vOffset[0], 50);
}

}  // namespace musicxml_texts_test
