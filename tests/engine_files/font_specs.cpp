// Fonts in native files: font specs mapped to local fonts by name, the
// missing and substituted font lists, styled texts rebuilt with local fonts
// and old Mac Roman texts made UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/core/log.h"

namespace font_specs {

using std::string;

// Fonts with such numbers are found by name: the cases below keep 3 and 21 as stored, but look up
// 500 and 2000 by their names.
constexpr uint16_t kNewId = 3001;

class FontSpecs : public FontTableTest {
 protected:
  // Arial, New and Old Style are installed and Old is not, so a stored "Old" can only be served
  // through the replacement line, which leads to New. The reports and the file version are globals
  // that tests change, so they are set afresh each time.
  void SetUp() override {
    FontTableTest::SetUp();
    for (auto [name, id] : {std::pair<const char*, uint16_t>{"Arial", 3}, {"New", kNewId}, {"Old Style", 3002}}) {
      FontEntry e = Entry(name, id);
      AddFontEntry(&e);
    }
    const string replacements = "Old, New\n";
    LoadFontReplacements(replacements.data(), replacements.size());
    EmptyFontReports();
    gFontReports.missingOn = gFontReports.substitutedOn = true;
    gReadFileVersion = 0x9700;
    ClearStreamReadEnd();
  }
  void TearDown() override {
    memory_stream::End();
    gFontReports.missingOn = gFontReports.substitutedOn = false;
    FontTableTest::TearDown();
  }

  // A stored font spec of the given id and name, size 12, colour 1 2 3.
  static string StoredSpec(uint16_t id, const string& name) {
    // The number goes high byte first, so 500 is stored as 01 F4, then a length byte and the name.
    // The ten bytes after it are five 16-bit values; their explicit count is needed because the
    // literal contains zeros.
    string s = {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), static_cast<char>(name.size())};
    return s + name + string("\0\x01\0\x0C\0\x01\0\x02\0\x03", 10);
  }
  // The spec starts as zeros, so a field the reader fails to fill does not hold a chance value.
  static FontSpec Read(const string& stored) {
    memory_stream::BeginReading(stored);
    FontSpec spec = {};
    EXPECT_TRUE(ReadFontSpec(&spec));
    return spec;
  }
};

TEST_F(FontSpecs, StoredFontsMapToLocalOnes) {
  // The last two fields are the whole expected report lists, so an unwanted entry fails the case
  // as well as a lacking one.
  struct Case {
    uint16_t id;
    string name;
    int16_t font;
    string missing, substituted;
  } cases[] = {
      {3, "Whatever Font", 3, "", ""},          // a classic number is kept as it is
      {21, "", 21, "", ""},
      {kNewId, "New", kNewId, "", ""},
      {500, "New", kNewId, "", ""},             // by name, whatever the number
      {2000, "Nowhere Sans", 1, "Nowhere Sans", ""},
      {2000, "Old", kNewId, "", "Old=>New"},
  };
  for (const Case& c : cases) {
    // The lists grow from read to read, so each case starts with empty ones.
    EmptyFontReports();
    FontSpec spec = Read(StoredSpec(c.id, c.name));
    EXPECT_EQ(spec.font, c.font) << c.name;
    EXPECT_EQ(spec.style, 1);
    EXPECT_EQ(spec.size, 12);
    EXPECT_EQ(spec.color.blue, 3);
    EXPECT_EQ(string(gFontReports.missing), c.missing) << c.name;
    EXPECT_EQ(string(gFontReports.substituted), c.substituted) << c.name;
  }
}

TEST_F(FontSpecs, MissingFontIsReportedOnce) {
  Read(StoredSpec(2000, "Nowhere Sans"));
  // The same name in capitals and under another number adds no entry: names are compared without
  // regard to case, and the number plays no part.
  Read(StoredSpec(2001, "NOWHERE SANS"));
  Read(StoredSpec(2002, "Elsewhere"));
  EXPECT_EQ(string(gFontReports.missing), "Nowhere Sans,Elsewhere");
}

TEST_F(FontSpecs, ReportListsKeepTheirBoundsAndSwitches) {
  gFontReports.missingOn = false;
  // With its switch off the list drops the entry for good; turning the switch on later does not
  // bring it back.
  AddToFontReport("Off", false);
  EXPECT_EQ(string(gFontReports.missing), "");
  gFontReports.missingOn = true;
  string entry(100, 'a');
  AddToFontReport(entry.c_str(), false);
  AddToFontReport((entry + "b").c_str(), false);
  AddToFontReport(string(52, 'c').c_str(), false);  // 202 + 52 reaches 253: left out
  // 202 + 50 is 252 and still fits; the comma then brings the list to 253 characters. An entry
  // that was left out does not stop a shorter one after it.
  AddToFontReport(string(50, 'd').c_str(), false);
  EXPECT_EQ(string(gFontReports.missing), entry + "," + entry + "b," + string(50, 'd'));
  EXPECT_EQ(string(gFontReports.missing).size(), 253u);
}

TEST_F(FontSpecs, StaffCharsetGoesToTheMissingList) {
  char charset[32] = "x-mac-japanese";
  ReportStaffCharset(charset);
  EXPECT_EQ(string(gFontReports.missing), "'Charset x-mac-japanese'");
  // Reporting also empties the caller's buffer.
  EXPECT_EQ(string(charset), "");
}

TEST_F(FontSpecs, SpecsWriteTheFontsName) {
  FontSpec spec = {1, 2, 14, {0x1111, 0x2222, 0x3333}};
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteFontSpec(&spec));
  // The literal is split after \x05 because the A of Arial would otherwise be read as another hex
  // digit. Size 14 appears as 00 0E.
  EXPECT_EQ(memory_stream::Written(), string("\0\x01\x05" "Arial\0\x02\0\x0E\x11\x11\x22\x22\x33\x33", 18));
  spec.font = 2500;  // not in the table: no name
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteFontSpec(&spec));
  // 2500 is 09 C4, and the zero after it is the length of an empty name, so the layout stays the
  // same for a font that is not in the table.
  EXPECT_EQ(memory_stream::Written().substr(0, 3), string("\x09\xC4\0", 3));
}

TEST_F(FontSpecs, OldFilesHaveNoFontName) {
  // In this version the style follows the number directly. If a name were expected, the third byte
  // would be taken for its length, and the check that nothing is left would no longer hold.
  gReadFileVersion = 1297;
  FontSpec spec = Read(string("\0\x03\0\x01\0\x0C\0\x01\0\x02\0\x03", 12));
  EXPECT_EQ(spec.font, 3);
  EXPECT_EQ(spec.style, 1);
  EXPECT_EQ(spec.color.blue, 3);
  EXPECT_EQ(memory_stream::Left(), 0u);
}

class StyledTexts : public FontSpecs {
 protected:
  // Stores the text behind its length: one byte below 255, otherwise FF and two bytes, high byte
  // first, so 300 becomes FF 01 2C. The result is taken up to the first zero in the buffer, whose
  // size also limits what the reader may write.
  string ReadText(const string& text, int32_t size = 256) {
    string stored = text.size() < 255 ? string(1, static_cast<char>(text.size())) + text
                                      : string("\xFF", 1) + static_cast<char>(text.size() >> 8) +
                                            static_cast<char>(text.size() & 0xFF) + text;
    memory_stream::BeginReading(stored);
    string buffer(static_cast<size_t>(size), '\0');
    EXPECT_TRUE(ReadStyledText(buffer.data(), size));
    return buffer.c_str();
  }
};

TEST_F(StyledTexts, OldMacRomanTextsBecomeUtf8) {
  // 2335 is the last version whose texts are converted. 8E becomes the two bytes C3 A9, so a text
  // can grow while it is read. A buffer of 5 holds four bytes and the terminator, and the cut may
  // fall inside a letter.
  gReadFileVersion = 2335;
  EXPECT_EQ(ReadText("Caf\x8E"), "Caf\xC3\xA9");
  // Cut to the buffer.
  EXPECT_EQ(ReadText("Caf\x8E", 5), "Caf\xC3");
  // From 2336 on the bytes are already UTF-8; converting them again would spoil the accented
  // letter.
  gReadFileVersion = 2336;
  EXPECT_EQ(ReadText("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST_F(StyledTexts, HeadersAreRebuiltWithLocalFonts) {
  gReadFileVersion = 2336;
  // \x03 ends each field and \x02 ends the header. A rebuilt header carries 85 and three decimal
  // sizes, with 12.000, 0.000 and 0.000 filled in where the stored one had 81 and no sizes. The
  // number before the final -1 is the text's length plus one, whatever was stored: 6 for Hello, 5
  // for Tune, 2 for x.
  struct Case {
    const char* name;
    string stored, read;
    string missing, substituted;
  } cases[] = {
      {"an installed font", "\x01" "A1\x03" "1\x03\x85" "12.000\x03" "14.000\x03" "11.000\x03" "New\x03" "0\x03" "0\x03" "5\x03" "0\x03\x02" "Hello",
       "\x01" "A1\x03" "1\x03\x85" "12.000\x03" "14.000\x03" "11.000\x03" "New\x03" "0\x03" "0\x03" "6\x03" "-1\x03\x02" "Hello", "", ""},
      {"a replaced font", "\x01" "A1\x03" "1\x03\x81" "Old\x03" "0\x03" "0\x03" "9\x03" "0\x03\x02" "Tune",
       "\x01" "A1\x03" "1\x03\x85" "12.000\x03" "0.000\x03" "0.000\x03" "New\x03" "0\x03" "0\x03" "5\x03" "-1\x03\x02" "Tune", "", "Old=>New"},
      {"a missing font", "\x01" "A1\x03" "1\x03\x81" "Gone\x03" "0\x03" "0\x03" "0\x03" "0\x03\x02" "x",
       "\x01" "A1\x03" "1\x03\x85" "12.000\x03" "0.000\x03" "0.000\x03" "Arial\x03" "0\x03" "0\x03" "2\x03" "-1\x03\x02" "x", "Gone", ""},
      {"plain text", "no header", "no header", "", ""},
  };
  for (const Case& c : cases) {
    EmptyFontReports();
    EXPECT_EQ(ReadText(c.stored), c.read) << c.name;
    EXPECT_EQ(string(gFontReports.missing), c.missing) << c.name;
    EXPECT_EQ(string(gFontReports.substituted), c.substituted) << c.name;
  }
}

TEST_F(StyledTexts, BadHeadersBecomeAMark) {
  gReadFileVersion = 2336;
  TestInterface ui;
  // Keeps an alert raised over a bad header from going any further.
  ui.ops.ShowAlert = [](const char*) {};
  const struct {
    string stored, read;
  } cases[] = {
      {"\x01" "A1\x03" "1\x03\x80" "0\x03" "0\x03" "Hello", "<?>"},      // no end byte
      {"\x01" "A1\x03" "1\x03\x80" "0\x03" "7\x03" "0\x03" "0\x03\x02" "Hi", "<?>"},  // style 7 of 1
      {"\x01" "A99999\x03" "1\x03\x02" "Hi", "<?>"},                     // more styles than bytes
      {"\x01" "A", "?"},
  };
  // The mark replaces the whole text, so "Hi" is lost along with its header. A text that breaks
  // off right after the opening bytes gives the shorter mark.
  for (const auto& c : cases) EXPECT_EQ(ReadText(c.stored), c.read) << c.stored;
}

}  // namespace font_specs
