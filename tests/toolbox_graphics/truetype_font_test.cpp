// The TrueType font object: opening, tables by tag, head and the names,
// each failing with its code.
#include <gtest/gtest.h>

#include "tests/toolbox_graphics/truetype_test_support.h"

namespace {

using namespace truetype_test;

// Opens the font and runs head then name: the first code that is not 0.
int OpenAndRead(const Bytes& file, TrueTypeFont** kept = nullptr) {
  std::string path = WriteTemporary(file, "font.ttf");
  TrueTypeFont* font = nullptr;
  int code = OpenTrueTypeFont(path.c_str(), &font);
  if (code != 0) {
    // A failed open leaves the pointer null, so there is nothing to close on this path.
    EXPECT_EQ(font, nullptr);
    return code;
  }
  code = ReadHeadTable(font);
  if (code == 0) code = ReadNameTable(font);
  // Only a full success with a place to put it passes the open font to the caller, who must then
  // close it. In every other case it is closed here and the caller's pointer is left as it was.
  if (kept != nullptr && code == 0) {
    *kept = font;
  } else {
    EXPECT_EQ(CloseTrueTypeFont(font), 0);
  }
  return code;
}

TEST(TrueTypeFontObject, ErrorCodes) {
  const auto tables = FontTables({Bytes{}}, {500}, Cmap({}));
  // Both helpers work on a copy of the tables, so each case differs from the whole font in one
  // table only.
  auto without = [&](const char* tag) {
    auto t = tables;
    t.erase(tag);
    return FontFile(t);
  };
  auto with = [&](const char* tag, const Bytes& bytes) {
    auto t = tables;
    t[tag] = bytes;
    return FontFile(t);
  };
  std::vector<Name> noVersion = AllNames("Tiny");
  noVersion.erase(noVersion.begin() + 2);
  Bytes whole = FontFile(tables);
  // 40 bytes are the 12-byte offset table, one 16-byte record and 12 bytes of the second record.
  Bytes cutDirectory(whole.begin(), whole.begin() + 40);
  Bytes tableLengthPastEnd = whole;
  // 12 bytes of offset table, two records of 16, then the length field at byte 12 of a record.
  // Setting its high byte makes the length more than two billion.
  tableLengthPastEnd[12 + 16 * 2 + 12] = 0x7F;  // length of head, the third record by tag
  Bytes shortHead = Head(1000, 0);
  // A head table has 54 bytes; at 40 it ends before indexToLocFormat at byte 50 and
  // glyphDataFormat at byte 52.
  shortHead.resize(40);
  struct Case {
    const char* name;
    Bytes file;
    int code;
  };
  // A name table that is absent and one that is there but empty give different codes: no table for
  // the first, a missing name for the second. Every kind of truncation, from the offset table to a
  // table's own bytes, gives the short-read code.
  const Case cases[] = {
      {"a whole font", whole, 0},
      {"no version string", with("name", NameTable(noVersion)), kTrueTypeNameMissing},
      {"indexToLocFormat 2", with("head", Head(1000, 2)), kTrueTypeBadLocaFormat},
      {"glyphDataFormat 1", with("head", [] { Bytes h = Head(1000, 0); h[53] = 1; return h; }()),
       kTrueTypeBadGlyphFormat},
      {"no head", without("head"), kTrueTypeNoTable},
      {"no name", without("name"), kTrueTypeNoTable},
      {"head cut short", with("head", shortHead), kTrueTypeShortRead},
      {"directory cut short", cutDirectory, kTrueTypeShortRead},
      {"offset table cut short", Bytes(whole.begin(), whole.begin() + 8), kTrueTypeShortRead},
      {"a table past the file's end", tableLengthPastEnd, kTrueTypeShortRead},
      {"an empty name table", with("name", Bytes{}), kTrueTypeNameMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenAndRead(c.file), c.code);
  }
  TrueTypeFont* font = nullptr;
  EXPECT_EQ(OpenTrueTypeFont("/nonexistent/font.ttf", &font), kTrueTypeCannotOpen);
  EXPECT_EQ(font, nullptr);
}

TEST(TrueTypeFontObject, HeadValuesAndTables) {
  TrueTypeFont* font = nullptr;
  ASSERT_EQ(OpenAndRead(FontFile(FontTables({Bytes{}}, {500}, Cmap({}))), &font), 0);
  EXPECT_EQ(font->unitsPerEm, 1000);
  EXPECT_EQ(font->xMin, -10);
  EXPECT_EQ(font->yMax, 800);
  EXPECT_EQ(font->locaFormat, 1);
  EXPECT_EQ(font->familyName, "Tiny");
  EXPECT_EQ(font->postScriptName, "TinyPS");
  FontTable table;
  EXPECT_EQ(LoadFontTable(font, "hhea", &table), 0);
  // The loaded bytes must equal the table exactly, without any padding that follows it in the
  // file.
  EXPECT_EQ(table.bytes, Hhea(1));
  EXPECT_EQ(LoadFontTable(font, "OS/2", &table), kTrueTypeNoTable);
  EXPECT_EQ(CloseTrueTypeFont(font), 0);
  // A font object that was never opened has no file to close, and closing it reports -1 instead of
  // 0.
  TrueTypeFont closed;
  EXPECT_EQ(CloseTrueTypeFont(&closed), -1);
}

TEST(TrueTypeFontObject, WhichNameRecordWins) {
  struct Case {
    const char* name;
    std::vector<Name> records;
    const char* family;
  };
  // Records are platform, encoding, name ID and text. Among Mac and Windows records the first one
  // stays, while a Unicode record (platform 0) replaces what came before it. Platform 2 is passed
  // over even when it comes first.
  const Case cases[] = {
      {"Mac record first wins over Windows ones in two languages",
       {{1, 0, 1, "Mac"}, {3, 1, 1, "Windows"}, {3, 1, 1, "Fenetres"}},
       "Mac"},
      {"first Windows record wins", {{3, 1, 1, "First"}, {3, 1, 1, "Second"}}, "First"},
      {"a Unicode record replaces an earlier one", {{1, 0, 1, "Mac"}, {0, 3, 1, "Unicode"}}, "Unicode"},
      {"Windows non-Unicode encoding reads as bytes", {{3, 0, 1, "Symbolic"}}, "Symbolic"},
      {"other platforms are skipped", {{2, 0, 1, "Iso"}, {3, 1, 1, "Windows"}}, "Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Name> records = c.records;
    for (const Name& n : AllNames("Other")) {
      // The other names must be present or reading fails with a missing name. Family names (ID 1)
      // are left out so that only the case's own records compete.
      if (n.nameID != 1) records.push_back(n);
    }
    auto tables = FontTables({Bytes{}}, {500}, Cmap({}));
    tables["name"] = NameTable(records);
    TrueTypeFont* font = nullptr;
    ASSERT_EQ(OpenAndRead(FontFile(tables), &font), 0);
    EXPECT_EQ(font->familyName, c.family);
    CloseTrueTypeFont(font);
  }
  // A string past the table is skipped, so the name is missing.
  Bytes names = NameTable(AllNames("Tiny"));
  // 6 bytes of table header, then byte 10 of the first 12-byte record, the high byte of its string
  // offset. No second family record is there to take its place.
  names[6 + 10] = 0x7F;  // offset of the first record (family)
  auto tables = FontTables({Bytes{}}, {500}, Cmap({}));
  tables["name"] = names;
  EXPECT_EQ(OpenAndRead(FontFile(tables)), kTrueTypeNameMissing);
}

}  // namespace
