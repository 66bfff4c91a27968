// Style headers of styled text strings: reading them into a record at a
// resolution, merging runs, and writing a record's header back.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/log.h"

namespace styled_text_headers {

using std::string;

// Checks both directions between styled text strings and style records. A header holds byte 01,
// the style count after an A, the run count, the style entries, the runs as pairs of start and
// style, and byte 02 before the plain text. Tests pass such strings to the reader, or send
// hand-built records through Header and compare the bytes. The fixture registers two fonts first,
// because headers carry font names rather than numbers.
class StyledTextHeaders : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    for (auto [name, id] : {std::pair<const char*, uint16_t>{"Arial", 3}, {"Serif", 40}}) {
      FontEntry e = Entry(name, id);
      AddFontEntry(&e);
    }
  }
  static string Header(const StyleRecord* record) {
    // Without an out style, even a record with a single run gets a full header.
    Handle h = WriteStyledTextHeader(record, nullptr);
    string bytes(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return bytes;
  }
};

TEST_F(StyledTextHeaders, SizesFollowTheResolution) {
  // A stored 12 is read as 12 * 144 / 72 = 24 at 144. A stored 0 counts as 12 points and scales
  // the same way.
  const struct {
    int16_t resolution;
    string size;
    float read;
  } cases[] = {{72, "12.000", 12}, {144, "12.000", 24}, {72, "0.000", 12}, {144, "0.000", 24}};
  for (const auto& c : cases) {
    // The literals are split because a hex escape swallows the hex digits that follow it: \x01
    // joined to A1 would be a single escape. The closing run starts at 2, one past the one byte of
    // text.
    string text = "\x01" "A1\x03" "1\x03\x84" + c.size + "\x03" "14.000\x03" "0.000\x03" "0\x03" "0\x03" "2\x03" "0\x03\x02" "a";
    StyledTextReading reading = {c.resolution, nullptr};
    StyleRecord* record = CvtTextDataToStyleHandle(text.data(), &reading);
    ASSERT_NE(record, nullptr) << c.size;
    EXPECT_EQ(record->styles[0].size, c.read) << c.size << " at " << c.resolution;
    EXPECT_EQ(record->styles[0].lineHeight, c.resolution == 72 ? 14 : 28);
    EXPECT_EQ(record->styles[0].ascent, 0);
    DisposeStyleRecord(record);
  }
}

TEST_F(StyledTextHeaders, RunsOfOneStyleMerge) {
  // Runs start at 0, 2 and 4 with styles 1, 1 and 0, so the first two become one. The closing
  // start 7 is the six bytes of text plus one.
  string text = "\x01" "A2\x03" "3\x03\x80\x82" "1\x03" "0\x03" "1\x03" "2\x03" "1\x03" "4\x03" "0\x03" "7\x03" "0\x03\x02" "abcdef";
  StyleRecord* record = CvtTextDataToStyleHandle(text.data());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->nRuns, 2);
  EXPECT_EQ(record->runs[0].start, 0);
  EXPECT_EQ(record->runs[1].start, 4);
  EXPECT_EQ(record->runs[2].start, 7) << "the closing run follows the plain text";
  EXPECT_EQ(record->styles[1].useCount, 1);
  EXPECT_EQ(record->styles[0].useCount, 1);
  DisposeStyleRecord(record);
  // Equal entries are one style: their runs merge too.
  string same = "\x01" "A2\x03" "2\x03\x80\x80" "0\x03" "0\x03" "2\x03" "1\x03" "5\x03" "0\x03\x02" "abcd";
  record = CvtTextDataToStyleHandle(same.data());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->nStyles, 1);
  EXPECT_EQ(record->nRuns, 1);
  EXPECT_EQ(record->styles[0].useCount, 1);
  DisposeStyleRecord(record);
}

TEST_F(StyledTextHeaders, WrittenEntriesHoldOnlyWhatDiffers) {
  StyleEntry styles[2] = {{1, 14, 11, 1, 0, 12, {0, 0, 0}}, {1, 14, 11, 1, 0, 12, {0xFFFF, 0, 0}}};
  StyleRun runs[3] = {{0, 0}, {2, 1}, {5, -1}};
  StyleRecord record = {2, 2, styles, nullptr, 0, 1.0f, nullptr, runs};
  string header = Header(&record);
  // Flag 85 is 80 + 4 + 1: 4 brings size, line height and ascent, 1 the font name. The second
  // entry differs in colour alone, hence 88 with three colour fields, and the reader must carry
  // size 12 over from the first.
  EXPECT_EQ(header, string("\x01" "A2\x03" "2\x03") +
                        "\x85" "12.000\x03" "14.000\x03" "11.000\x03" "Arial\x03" +
                        "\x88" "65535\x03" "0\x03" "0\x03" +
                        "0\x03" "0\x03" "2\x03" "1\x03" "5\x03" "-1\x03\x02");
  // Read back: font 1 was written under font 3's name.
  string text = header + "abcd";
  StyleRecord* back = CvtTextDataToStyleHandle(text.data());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->styles[0].font, 3);
  EXPECT_EQ(back->styles[1].color.red, 0xFFFF);
  EXPECT_EQ(back->styles[1].size, 12);
  DisposeStyleRecord(back);
}

TEST_F(StyledTextHeaders, AFontMissingHereIsWrittenWithoutName) {
  // No default font to fall back on, as in a program that found no fonts.
  ResetFontTable();
  // This switch is global and outlives the test, so it is turned off again at the end.
  FontLookupNoDefault = true;
  StyleEntry styles[1] = {{777, 14, 11, 1, 0, 12, {0, 0, 0}}};
  StyleRun runs[2] = {{0, 0}, {3, -1}};
  StyleRecord record = {1, 1, styles, nullptr, 0, 1.0f, nullptr, runs};
  string header = Header(&record);
  EXPECT_NE(header.find("\x03\x03"), string::npos) << "an empty name field";
  string text = header + "abc";
  StyleRecord* back = CvtTextDataToStyleHandle(text.data());
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->styles[0].font, 777);
  EXPECT_EQ(back->styles[0].size, 12);
  DisposeStyleRecord(back);
  FontLookupNoDefault = false;
}

TEST_F(StyledTextHeaders, PlainTextsHaveNoRecord) {
  char plain[] = "plain";
  EXPECT_EQ(CvtTextDataToStyleHandle(plain), nullptr);
  EXPECT_EQ(string(plain), "plain");
  // Compares pointers, not characters: a plain string is its own plain text, without a copy.
  EXPECT_EQ(GetStyledTextPlainText(plain), plain);
  EXPECT_EQ(GetStyledTextPlainLength("\x01" "A1\x03" "1\x03\x80" "0\x03" "0\x03" "4\x03" "0\x03\x02" "abc"), 3);
}

TEST_F(StyledTextHeaders, BadHeadersAreReplacedByAMark) {
  // Static, so the lambda below can write to it without a capture.
  static string alert;
  TestInterface ui;
  ui.ops.ShowAlert = [](const char* text) { alert = text; };
  // After the missing end byte come a size that is no number, a style count of 0, a size of 40000
  // and a header that breaks off after three bytes, which leaves the shorter mark.
  const struct {
    string text, after;
  } cases[] = {
      {"\x01" "A1\x03" "1\x03\x80" "0\x03" "0\x03" "9\x03" "0\x03" "xyz", "<?>"},  // no end byte
      {"\x01" "A1\x03" "1\x03\x84" "nan\x03" "1\x03" "1\x03" "0\x03" "0\x03" "2\x03" "0\x03\x02" "a", "<?>"},
      {"\x01" "A0\x03" "0\x03\x02", "<?>"},
      {"\x01" "A1\x03" "1\x03\x84" "40000\x03" "1\x03" "1\x03" "0\x03" "0\x03" "2\x03" "0\x03\x02" "a", "<?>"},
      {"\x01" "Ax", "?"},
  };
  for (const auto& c : cases) {
    // The reader writes the mark over the string in place, so each case works on its own copy.
    string text = c.text;
    // Otherwise the message of the case before could satisfy the check.
    alert.clear();
    EXPECT_EQ(CvtTextDataToStyleHandle(text.data()), nullptr) << c.text;
    EXPECT_EQ(string(text.c_str()), c.after);
    EXPECT_EQ(alert, "CvtTextDataToStyleHandle: wrong style structure, deleting styled text");
  }
}

}  // namespace styled_text_headers
