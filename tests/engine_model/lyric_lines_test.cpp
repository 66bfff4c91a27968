// Lyric lines: verse-line geometry, bar texts by pass, whole-text import
// and its flow over the notes, the first line's switch, verse removal and
// counts, and the text limits read as UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine_model/lyric_fixture.h"
#include "tests/engine_model/marks_fixture.h"
#include "toolbox/core/text_charsets.h"

namespace lyric_lines_test {

constexpr int32_t Q = kLyricQuarter;
constexpr int32_t kBar = 4 * Q;

using BarTexts = std::vector<std::pair<int, std::string>>;

bool Import(Portee staff, const std::string& text) {
  return SetStaffLyricsFromText(staff, text.c_str(), static_cast<int32_t>(text.size()));
}

// Sets the pass-to-verse table from a bar on.
void SetVerses(Portee staff, int bar, std::initializer_list<int16_t> verses) {
  int i = FindPorteeChangeExact(staff, bar);
  if (i < 0) i = SetPorteeChange(staff, bar, nullptr, nullptr, 0, 0, -1);
  ASSERT_GE(i, 0);
  int k = 0;
  for (int16_t v : verses) PorteeChanges(staff)[i].verseOfPass[k++] = v;
}

TEST(LyricLines, VerseLinesStackBelowTheStaff) {
  LyricFixture f({{4, 4}, {4, 4}}, {});
  SetVerses(f.staff, 0, {0, 1, 2});
  const struct {
    int pass;
    int32_t top, bottom;
  } cases[] = {{0, 2, 22}, {2, 42, 62}, {1, 22, 42}};
  for (const auto& c : cases) {
    int i = SetLyricText(f.staff, 1, c.pass, kTexteLyric1, "la", nullptr);
    ASSERT_GE(i, 0) << c.pass;
    EXPECT_EQ(Textes(f.staff)[i].top, c.top) << c.pass;
    EXPECT_EQ(Textes(f.staff)[i].bottom, c.bottom) << c.pass;
    EXPECT_EQ(Textes(f.staff)[i].start, kBar);
    EXPECT_EQ(Textes(f.staff)[i].end, 2 * kBar - 1);
    EXPECT_EQ(Textes(f.staff)[i].font.style & kStyleFromLine, kStyleFromLine);
    EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 1, c.pass), i);
  }
  // The lookup of verse 2 tests height 44: a band starting below it misses.
  int two = FindTexteAt(f.staff, kTexteLyric1, 1, 2);
  Textes(f.staff)[two].top = 45;
  EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 1, 2), -1);
  Textes(f.staff)[two].top = 44;
  EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 1, 2), two);
  // Setting a bar and pass again replaces its text; an empty text deletes it.
  int count = TexteCount(f.staff);
  EXPECT_EQ(SetLyricText(f.staff, 1, 0, kTexteLyric1, "lo", nullptr), FindTexteAt(f.staff, kTexteLyric1, 1, 0));
  EXPECT_EQ(TexteCount(f.staff), count);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 1, 0), "lo");
  EXPECT_EQ(SetLyricText(f.staff, 1, 0, kTexteLyric1, "", nullptr), -1);
  EXPECT_EQ(TexteCount(f.staff), count - 1);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 1, 0), "");
}

TEST(LyricLines, APassThatSingsNoVerseIsUnplaced) {
  LyricFixture f({{4, 4}}, {});
  SetVerses(f.staff, 0, {0, -2, 1});
  int i = SetLyricText(f.staff, 0, 1, kTexteLyric1, "hm", nullptr);
  ASSERT_GE(i, 0);
  EXPECT_EQ(Textes(f.staff)[i].top, -2);
  EXPECT_EQ(Textes(f.staff)[i].bottom, -1);
  EXPECT_EQ(Textes(f.staff)[i].unplaced, 1);
  EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 0, 1), -1);
  // Pass 2 sings verse 1.
  i = SetLyricText(f.staff, 0, 2, kTexteLyric1, "la", nullptr);
  EXPECT_EQ(Textes(f.staff)[i].top, 22);
  EXPECT_EQ(Textes(f.staff)[i].unplaced, 0);

  // A table entry of -1 gives the same.
  SetVerses(f.staff, 0, {0, -1});
  i = SetLyricText(f.staff, 0, 1, kTexteLyric1, "hm", nullptr);
  EXPECT_EQ(Textes(f.staff)[i].top, -1);
  EXPECT_EQ(Textes(f.staff)[i].bottom, 0);
}

TEST(LyricLines, SwitchedOffLinesFindAndSetNothing) {
  LyricFixture f({{4, 4}}, {});
  EXPECT_EQ(SetLyricText(f.staff, 0, 0, kTexteLyric2, "C", nullptr), -1);
  EXPECT_EQ(SetLyricText(f.staff, 0, 0, 3, "C", nullptr), -1);
  (*f.staff)->lyricLines = 0;
  EXPECT_EQ(SetLyricText(f.staff, 0, 0, kTexteLyric1, "la", nullptr), -1);
  EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 0, 0), -1);
  EXPECT_EQ(MeasureLyricLine(f.staff, kTexteLyric1), 0);
  FontSpec font;
  EXPECT_FALSE(GetLyricStyle(f.staff, &font));
  EXPECT_EQ(TexteCount(f.staff), 0);
}

TEST(LyricFlow, ImportedBarsFitTheirSlots) {
  const struct {
    const char* text;
    BarTexts expected;
  } cases[] = {
      // Two words over two notes: a space appended; one word over two: two spaces.
      {"two words/one", {{0, "two words "}, {1, "one  "}}},
      // Five syllables over two notes: the last four share the last note.
      {"a b c d e/x y", {{0, "a b^c^d^e "}, {1, "x y "}}},
      // A hyphen ending the bar is repeated for the missing syllables.
      {"glo-/ri-a", {{0, "glo--"}, {1, "ri-a "}}},
      // "_" and "-" are joined too, as "^" and "=".
      {"a_b-c-d/", {{0, "a_b=c=d "}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    LyricFixture f({{2, 2}, {2, 2}, {3, 2}},
                   {{0, 60, 2 * Q}, {2 * Q, 62, 2 * Q}, {kBar, 64, 2 * Q}, {kBar + 2 * Q, 65, 2 * Q}});
    ASSERT_TRUE(Import(f.staff, c.text));
    EXPECT_EQ(f.LineTexts(), c.expected) << c.text;
    EXPECT_EQ((*f.staff)->lyricsChanged[0], 1);
  }
}

TEST(LyricFlow, FiveSyllablesOverThreeNotes) {
  LyricFixture f({{3, 4}}, {{0, 60, Q}, {Q, 62, Q}, {2 * Q, 64, Q}});
  ASSERT_TRUE(Import(f.staff, "one two three four five"));
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 0), "one two three^four^five ");
  // Flowing again leaves a fitted text as it is.
  FlowLyrics(f.staff);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 0), "one two three^four^five ");
}

TEST(LyricFlow, RepeatedBarsTakeOneVersePerPass) {
  LyricFixture f({{2, 4}, {2, 4}, {2, 4}}, {{0, 60, 2 * Q}, {2 * Q, 62, 2 * Q}, {4 * Q, 64, 2 * Q}});
  ASSERT_GE(AddRenvoi(f.score, kRepeatEndT, 1, false, false), 0);
  ASSERT_TRUE(Import(f.staff, "one/two/three/four/five"));
  // Played 0 1 0 1 2: bars 0 and 1 sing verse 0 then verse 1.
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 0), "one ");
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 1, 0), "two ");
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 1), "three ");
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 1, 1), "four ");
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 2, 0), "five ");
  EXPECT_EQ((*f.staff)->verseCount, 2);
  EXPECT_EQ(GetPlayedIndex(f.score, 1, 1), 3);
  EXPECT_EQ(GetPlayedIndex(f.score, 2, 1), -1);
  // Exported again in played order, bars separated by "/".
  EXPECT_EQ(BuildStaffLyricsText(kTexteLyric1, f.staff), "one /two /three /four /five ");
  int verse1 = FindTexteAt(f.staff, kTexteLyric1, 0, 1);
  EXPECT_EQ(Textes(f.staff)[verse1].verseLine, 1);
}

TEST(LyricVerses, RemovingAVerseFromARangeOfBars) {
  const struct {
    std::vector<int16_t> table;
    int verse;
    std::vector<int16_t> expected;
  } cases[] = {
      {{0, 1, 2}, 1, {0, -2, 1}},
      {{0, 1, 2}, 0, {-1, 0, 1}},
      {{0, 2, 3}, 1, {0, 1, 2}},  // no pass sings it: the later verses close up
      {{0, -2, 1}, 1, {0, -2, -3}},
  };
  for (const auto& c : cases) {
    LyricFixture f({{4, 4}, {4, 4}, {4, 4}, {4, 4}}, {});
    int i = SetPorteeChange(f.staff, 1, nullptr, nullptr, 0, 0, -1);
    ASSERT_GE(i, 0);
    for (int k = 0; k < kVerseTableSize; ++k) PorteeChanges(f.staff)[i].verseOfPass[k] = static_cast<int16_t>(k);
    for (size_t k = 0; k < c.table.size(); ++k) PorteeChanges(f.staff)[i].verseOfPass[k] = c.table[k];
    RemoveVerseInBars(f.score, f.staff, 1, 2, c.verse);
    int at = FindPorteeChangeExact(f.staff, 1);
    ASSERT_GE(at, 0);
    for (size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_EQ(PorteeChanges(f.staff)[at].verseOfPass[k], c.expected[k]) << "verse " << c.verse << " pass " << k;
    // Bar 3 keeps the table it had.
    EXPECT_EQ(GetVerseForPass(f.staff, 3, 1), c.table[1]);
  }
}

TEST(LyricVerses, TheFirstLineSwitchesOnAndOff) {
  LyricFixture f({{4, 4}, {4, 4}}, {{0, 60, kBar}, {kBar, 62, kBar}});
  (*f.staff)->lyricLines = 0;
  // Plain texts in verse line 0 become the line's texts.
  TexteRecord r{};
  r.start = 0;
  r.end = kBar - 1;
  r.top = 2;
  r.bottom = 22;
  r.anchorObjet = -1;
  SetTexte(f.staff, -1, &r, "Ah");
  r.start = 5 * kBar;  // outside every bar
  r.end = 6 * kBar;
  SetTexte(f.staff, -1, &r, "far");
  ToggleLyricsDisplay(f.staff);
  EXPECT_EQ((*f.staff)->lyricLines, 1);
  EXPECT_EQ((*f.staff)->lyricSettings[0].shownOnce, 1);
  EXPECT_EQ(f.LineTexts(), (BarTexts{{0, "Ah "}}));
  EXPECT_NE((*f.staff)->voiceParams, nullptr);
  EXPECT_EQ((*f.staff)->singing, gSingingEnabled);
  EXPECT_EQ(f.LineTexts(kTextePlain), (BarTexts{{5, "far"}}));

  ToggleLyricsDisplay(f.staff);
  EXPECT_EQ((*f.staff)->lyricLines, 0);
  EXPECT_TRUE(f.LineTexts().empty());
  EXPECT_EQ(f.LineTexts(kTextePlain).size(), 2u);
  EXPECT_EQ((*f.staff)->singing, 0);

  // A staff of no document's score is refused with its alert.
  Portee loose = AllocPortee();
  ToggleLyricsDisplay(loose);
  EXPECT_EQ(MessageCapture::Texts().back(), "GetDialogPortee");
  FreePortee(loose);
}

TEST(LyricVerses, LayoutReplacesTextsAtTheNewLineHeight) {
  LyricFixture f({{4, 4}}, {});
  SetVerses(f.staff, 0, {0, 1, 2});
  SetLyricText(f.staff, 0, 0, kTexteLyric1, "a", nullptr);
  SetLyricText(f.staff, 0, 2, kTexteLyric1, "c", nullptr);
  LayoutLyricLines(f.staff, true);
  int h = (*f.staff)->lyricSettings[0].lineHeight;
  ASSERT_GE(h, 3);
  EXPECT_EQ(Textes(f.staff)[0].top, 2);
  EXPECT_EQ(Textes(f.staff)[1].top, 2 * h + 2);
  EXPECT_EQ(Textes(f.staff)[1].bottom, 3 * h + 2);
}

TEST(LyricText, SeparatorsCharactersAndLimitsReadUtf8) {
  const struct {
    const char* text;
    int separators;
    int first;
  } cases[] = {
      {"Ky-ri-e e-", 4, 1}, {"a_b c", 2, 1}, {"", 0, 0}, {"\xC3\xA9t\xC3\xA9 d'\xC3\xA9t\xC3\xA9", 1, 2},
      {"\xE2\x80\x94-x", 1, 3}, {"\xF0\x9F\x8E\xB5 la", 1, 4}, {"\xC3", 0, 1}, {"\xFF\xFE a", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountSyllableSeparators(c.text), c.separators) << c.text;
    char out[5];
    EXPECT_EQ(CopyCharacter(c.text, out, true), c.first) << c.text;
    EXPECT_EQ(std::string(out), std::string(c.text, static_cast<size_t>(c.first)));
    EXPECT_EQ(CopyCharacter(c.text, out, false), c.text[0] ? 1 : 0);
  }
  // 510 ASCII bytes, then a two-byte character: the limit falls inside it.
  std::string text(510, 'a');
  text += "\xC3\xA9";
  EXPECT_EQ(Utf8PrefixLength(text.c_str(), text.size(), kLyricTextLimit), 510u);
  LyricFixture f({{4, 4}}, {});
  SetLyricText(f.staff, 0, 0, kTexteLyric1, text.c_str(), nullptr);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 0), std::string(510, 'a'));
  // Names keep 255 bytes the same way.
  std::string name(254, 'n');
  name += "\xC3\xA9";
  SetPorteeName(f.staff, name.c_str());
  EXPECT_EQ(std::string((*f.staff)->name), std::string(254, 'n'));
  SetPorteeAbbreviation(f.staff, "Fl\xC3\xBBte");
  EXPECT_STREQ((*f.staff)->abbreviation, "Fl\xC3\xBBte");

  int32_t start, end, count;
  const struct {
    int n;
    bool found;
    int32_t start, end, count;
  } syllables[] = {{0, true, 0, 3, 0}, {2, true, 6, 8, 2}, {3, true, 8, 10, 3}, {5, false, 10, 10, 4}};
  for (const auto& s : syllables) {
    EXPECT_EQ(LocateLyricSyllable("Ky-ri-e e-", s.n, &start, &end, &count), s.found) << s.n;
    EXPECT_EQ(start, s.start) << s.n;
    EXPECT_EQ(end, s.end) << s.n;
    EXPECT_EQ(count, s.count) << s.n;
  }
}

TEST(LyricText, BadInputEndsCleanly) {
  LyricFixture f({{4, 4}}, {{0, 60, Q}});
  ASSERT_TRUE(SetSimpleTimeSignature(f.score, 7998, 4, 4));
  // A lyric in the last bar, a long text and invalid UTF-8.
  EXPECT_GE(SetLyricText(f.staff, 7998, 0, kTexteLyric1, "end", nullptr), 0);
  std::string longText(100000, 'x');
  for (size_t i = 7; i < longText.size(); i += 7) longText[i] = i % 7000 == 0 ? '/' : ' ';
  ASSERT_TRUE(Import(f.staff, longText));
  EXPECT_LE(GetLyricText(f.staff, kTexteLyric1, 0, 0).size(), static_cast<size_t>(kLyricTextLimit));
  EXPECT_FALSE(GetLyricText(f.staff, kTexteLyric1, 14, 0).empty());
  ASSERT_TRUE(Import(f.staff, "\xFF\xC3 \xE2\x82/\xF0\x9F"));
  EXPECT_FALSE(GetLyricText(f.staff, kTexteLyric1, 0, 0).empty());
  RemoveVerseInBars(f.score, f.staff, 0, 20000, 1);
  EXPECT_EQ(FindTexteAt(f.staff, kTexteLyric1, 9000, 0), -1);
}

TEST(LyricText, ThreeHundredPassesSingThreeHundredVerses) {
  LyricFixture f({{4, 4}}, {{0, 60, kBar}});
  std::string order, verses;
  for (int v = 0; v < 300; ++v) {
    order += v ? ",1" : "1";
    verses += "v" + std::to_string(v) + "/";
  }
  ASSERT_TRUE(SetPlayedMesuresFromText(order.c_str(), f.score, static_cast<int32_t>(order.size())));
  (*f.score)->playedOrderGiven = 1;
  ASSERT_TRUE(Import(f.staff, verses));
  EXPECT_EQ((*f.staff)->verseCount, 300);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 255), "v255 ");
  // Passes past the verse table are kept but never flowed: no table says they are sung.
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 299), "v299");
  EXPECT_EQ(CountLyricTextes(f.staff), 300);
  // A change of bars keeps the passes the verse tables can name.
  PreserveObjetsPartitionAvantChangement(f.score);
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(GetLyricText(f.staff, kTexteLyric1, 0, 255), "v255 ");
}

}  // namespace lyric_lines_test
