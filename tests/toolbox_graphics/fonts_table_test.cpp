// The font table: id assignment, aliases, the default font and the metrics
// of FetchFontInfo.
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/core/toolbox_init.h"

namespace fonts_table_test {

using FontIds = FontTableTest;

TEST_F(FontIds, AssignedFromNameIniKeyOrPosition) {
  ASSERT_TRUE(PutIniString(kFontIniSection, "Times New Roman", "E100"));
  ASSERT_TRUE(PutIniString(kFontIniSection, "Brisola", "F5FF"));
  const struct {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"Face A", 1000},
      {"Tlv Chords", 0xEA00 + 26 * 2 + 7},
      {"Times New Roman", 0xE100},
      {"Face D", 1003},
      {"Face E", 1004},  // the fifth one added
      {"Brisola", 0xF5FF},
      {"Tlv F", 0xEA00 + 26 * 5 + 5},  // a missing second character counts as NUL: (0 - 1) AND 31 = 31
  };
  for (const auto& c : cases) {
    FontEntry e = Entry(c.name);
    AddFontEntry(&e);
  }
  ASSERT_EQ(FontCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(FontEntryAt(i)->id, cases[i].id) << cases[i].name;
    EXPECT_EQ(FontEntryAt(i)->textFont, cases[i].id >= 0xF000 ? 0 : 1) << cases[i].name;
  }
}

TEST_F(FontIds, SameNameIsAddedOnce) {
  FontEntry a = Entry("Arial");
  FontEntry b = Entry("ARIAL");
  AddFontEntry(&a);
  AddFontEntry(&b);
  EXPECT_EQ(FontCount(), 1);
}

TEST_F(FontIds, AliasesGiveClassicNumbersAndTheDefault) {
  FontEntry times = Entry("Times New Roman", 0xE100);
  FontEntry arial = Entry("Arial", 0xE200);
  AddFontEntry(&times);
  AddFontEntry(&arial);
  EXPECT_TRUE(AddFontAlias(0, "Arial"));
  EXPECT_TRUE(AddFontAlias(3, "Arial"));
  EXPECT_TRUE(AddFontAlias(20, "Times New Roman"));
  EXPECT_TRUE(AddFontAlias(int16_t(0xE100), "Arial"));  // already a font id
  EXPECT_FALSE(AddFontAlias(22, "Courier New"));       // not installed
  RefreshFontAliases();

  char name[256];
  GetFontName(1, name);
  EXPECT_STREQ(name, "Arial");  // 1 stands for 3
  GetFontName(20, name);
  EXPECT_STREQ(name, "Times New Roman");
  EXPECT_STREQ(LookUpFontName(int16_t(0xE100)), "Times New Roman");
  EXPECT_STREQ(LookUpFontName(777), "Arial");  // the default: alias 0
  EXPECT_EQ(FontIndexOfId(777), 1);
  EXPECT_EQ(GetFontIdByName("arial"), 0xE200);
  EXPECT_EQ(GetFontIdByName("Unknown"), 0xE200);

  // After sorting, the aliases follow their fonts.
  SortFontTable();
  EXPECT_STREQ(FontEntryAt(0)->name, "Arial");
  EXPECT_STREQ(LookUpFontName(20), "Times New Roman");

  FontLookupNoDefault = true;
  GetFontName(777, name);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(LookUpFontName(777), nullptr);
  EXPECT_EQ(GetFontIdByName("Unknown"), -1);
  EXPECT_EQ(FontIndexOfId(777), -1);
  EXPECT_EQ(FontTextFontByte(777), -1);
  FontLookupNoDefault = false;
  EXPECT_EQ(FontTextFontByte(int16_t(0xE200)), 1);
}

TEST_F(FontIds, EmptyTableHasNoDefault) {
  EXPECT_EQ(GetFontEntry(0), nullptr);
  EXPECT_EQ(GetFontEntryByIndex(0), nullptr);
  char name[256] = "x";
  EXPECT_EQ(GetFontName(3, name), 0);
  EXPECT_STREQ(name, "");
  FontInfo info{1, 1, 1, 1};
  FetchFontInfo(3, 12, &info);
  EXPECT_EQ(info.ascent, 0);
  EXPECT_EQ(info.descent, 0);
  EXPECT_EQ(info.widMax, 0);
  EXPECT_EQ(info.leading, 0);
}

TEST_F(FontIds, FetchFontInfoScalesPerThousandTowardZero) {
  FontEntry e = Entry("Metric", 0xE200);
  e.ascent = 905;
  e.descent = 212;
  e.leading = 31;
  e.widMax = 1094;
  AddFontEntry(&e);
  FontEntry none = Entry("No Leading", 0xE300);
  none.ascent = 500;
  AddFontEntry(&none);
  const struct {
    int16_t id, size;
    FontInfo expected;  // ascent, descent, widMax, leading
  } cases[] = {
      {int16_t(0xE200), 10, {9, 2, 10, 1}},   // a leading of 0.31 becomes 1
      {int16_t(0xE200), 0, {10, 2, 13, 1}},   // size 0 means 12
      {int16_t(0xE200), 100, {90, 21, 109, 3}},
      {int16_t(0xE300), 10, {5, 0, 0, 0}},    // no leading stays 0
      {4242, 100, {90, 21, 109, 3}},          // unknown id: the default (first) font
  };
  for (const auto& c : cases) {
    FontInfo info;
    FetchFontInfo(c.id, c.size, &info);
    EXPECT_EQ(info.ascent, c.expected.ascent) << c.id << " " << c.size;
    EXPECT_EQ(info.descent, c.expected.descent) << c.id << " " << c.size;
    EXPECT_EQ(info.widMax, c.expected.widMax) << c.id << " " << c.size;
    EXPECT_EQ(info.leading, c.expected.leading) << c.id << " " << c.size;
  }
}

TEST_F(FontIds, IsNameCharTable) {
  const char* text = ".9aZ_ -\x81\xff\x7f";
  const bool expected[] = {true, true, true, true, true, false, false, true, true, false};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(IsNameChar(text, int16_t(i)), expected[i]) << i;
}

// A font's number by its name: the installed face's own id whatever the
// case, the font's id (not the classic number) for a font reached through
// an alias, and 0 for a name the table lacks even though a default font is
// set up, and for a name only the replacement list knows.
TEST_F(FontIds, NumberFromName) {
  if (!AddFileFont("DejaVu Sans", kDejaVuSansFile, 0xE300)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  FontEntry arial = Entry("Arial", 0xE200);
  AddFontEntry(&arial);
  ASSERT_TRUE(AddFontAlias(0, "DejaVu Sans"));
  ASSERT_TRUE(AddFontAlias(3, "Arial"));
  RefreshFontAliases();
  AddFontReplacement("Helvetica", "Arial");

  const struct {
    const char* name;
    int16_t number;
  } cases[] = {
      {"DejaVu Sans", int16_t(0xE300)},
      {"DEJAVU SANS", int16_t(0xE300)},
      {"Arial", int16_t(0xE200)},
      {"Courier New", 0},
      {"Helvetica", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    int16_t number = -7;
    FontNumFromName(c.name, &number);
    EXPECT_EQ(number, c.number) << (c.name ? c.name : "(null)");
  }
  EXPECT_FALSE(FontLookupNoDefault);  // the look-up leaves the setting as it was
}

}  // namespace fonts_table_test
