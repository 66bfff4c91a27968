// Page texts and layout blocks in native files: their bytes, the round
// trip of the defaults, and page ranges that a file gets wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/byte_stream.h"
#include "engine/files/page_presentation_records.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace page_presentation_records {

using std::string;

// Checks page texts and layout blocks byte by byte and by writing, reading and writing again. The
// small helpers build the expected big-endian bytes, and the fixture enters Arial in the font
// table because a font is stored with its name as well as its number. Tests that read leave the
// memory stream open, and TearDown closes it. The last two tests cover page ranges that need
// correcting and records that end too soon.
constexpr int16_t kArial = 3;

string U16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
string U32(int64_t v) { return U16(static_cast<int>((v >> 16) & 0xFFFF)) + U16(static_cast<int>(v & 0xFFFF)); }
string Zeros(size_t n) { return string(n, '\0'); }
string Str(const string& s) { return static_cast<char>(s.size()) + s; }
// One font takes 18 bytes: 2 for the number, 6 for the name with its length, 2 for the style, 2
// for the size and 6 for the black colour.
string Arial(int size) { return U16(kArial) + Str("Arial") + U16(0) + U16(size) + Zeros(6); }

class PagePresentationRecords : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    FontEntry e = Entry("Arial", kArial);
    AddFontEntry(&e);
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    ClearStreamReadEnd();
  }
  void TearDown() override {
    memory_stream::End();
    FontTableTest::TearDown();
  }
  template <typename Writer>
  static string BytesOf(Writer write) {
    return memory_stream::BytesOf(write);
  }
  static void UseArial(PageTextSet* s) {
    // The expected bytes name Arial in every font, so all three fonts of a set must point to the
    // entry made in SetUp.
    for (FontSpec* f : {&s->font1, &s->font2, &s->font3}) f->font = kArial;
  }
};

TEST_F(PagePresentationRecords, APageTextInItsBytes) {
  PageText text{};
  std::strcpy(text.text, "Title");
  text.font = FontSpec{kArial, 0, 24, {0, 0, 0}};
  text.justification = 1;
  const int16_t placement[] = {0, 80, 0, 80};
  std::memcpy(text.placement, placement, sizeof placement);
  string bytes = BytesOf([&] { WritePageText(&text); });
  EXPECT_EQ(bytes, Str("Title") + Arial(24) + "\x01" + U16(0) + U16(80) + U16(0) + U16(80));
  memory_stream::BeginReading(bytes);
  PageText read{};
  ASSERT_TRUE(ReadPageText(&read));
  EXPECT_STREQ(read.text, "Title");
  EXPECT_EQ(read.placement[3], 80);
  EXPECT_EQ(read.justification, 1);
}

TEST_F(PagePresentationRecords, ALayoutBlockInItsBytes) {
  // The block starts zeroed and only some fields get values, mostly different ones, so a field
  // written in the wrong place or width shows up in the comparison.
  LayoutBlock b{};
  b.factor = 0.5f;
  b.value1 = 100;
  b.value3 = -2;
  UseArial(&b.firstTexts);
  UseArial(&b.secondTexts);
  b.firstTexts.flag = 1;
  std::strcpy(b.firstTexts.text3, "$Q");
  b.firstTexts.positions[0] = 60;
  b.firstTexts.lastSwitch = 1;
  b.firstPage = 1;
  b.lastPage = 9999;
  b.value5 = 1;
  b.value7 = 256;
  b.bytesA[0] = 2;
  b.value8 = -1;
  string firstSet = string("\x01", 1) + Zeros(2) + Str("$Q") + Arial(0) + Arial(0) + Arial(0) + Zeros(4) + U16(60) +
                    U16(0) + U16(0) + "\x01";
  // This set is two bytes shorter than the first: its third text is empty and takes one zero
  // length byte instead of 02 and the two characters of $Q.
  string secondSet = Zeros(4) + Arial(0) + Arial(0) + Arial(0) + Zeros(4) + Zeros(6) + Zeros(1);
  // 0x3F000000 is 0.5 as a 32-bit float, and 0xFFFE is -2 in 16 bits.
  string expected = U32(0x3F000000) + U32(100) + U32(0) + U16(0xFFFE) + U16(0) + firstSet + secondSet + U16(1) +
                    U16(9999) + U32(1) + U32(0) + U16(256) + Zeros(1) + string("\x02\0\0\0", 4) + Zeros(4) +
                    U16(0xFFFF) + Zeros(16);
  EXPECT_EQ(BytesOf([&] { WriteLayoutBlock(&b); }), expected);
}

TEST_F(PagePresentationRecords, TheDefaultBlocksComeBackAsWritten) {
  for (int32_t kind : {0, 2, 5}) {
    LayoutBlock b;
    InitLayoutBlock(&b, kind);
    UseArial(&b.firstTexts);
    UseArial(&b.secondTexts);
    string bytes = BytesOf([&] { WriteLayoutBlock(&b); });
    LayoutBlock read;
    // The target is set up as kind 0, whose factor is 0.7, so the 1.0 expected for kind 2 can only
    // come from the bytes.
    InitLayoutBlock(&read, 0);
    memory_stream::BeginReading(bytes);
    ASSERT_TRUE(ReadLayoutBlock(&read)) << kind;
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_FLOAT_EQ(read.factor, kind == 2 ? 1.0f : 0.7f) << kind;
    EXPECT_STREQ(read.firstTexts.text2, "\xC2\xA9 $Y <name>");
    EXPECT_STREQ(read.firstTexts.text3, "$Q");
    EXPECT_EQ(read.lastPage, 9999);
    EXPECT_EQ(BytesOf([&] { WriteLayoutBlock(&read); }), bytes) << kind;
  }
}

TEST_F(PagePresentationRecords, PageRangesThatEndBeforeTheyBeginCoverTheirFirstPage) {
  struct Case {
    int first, last, readFirst, readLast;
  } cases[] = {{0, 5, 1, 5}, {4, 2, 4, 4}, {3, 3, 3, 3}, {0xFFFF, 0, 1, 1}};
  // A first page below 1 becomes 1, and then a last page before the first is raised to it. 0xFFFF
  // is -1 in 16 signed bits, so 0xFFFF to 0 ends as 1 to 1, while 4 to 2 becomes 4 to 4.
  for (const Case& c : cases) {
    LayoutBlock b;
    InitLayoutBlock(&b, 0);
    UseArial(&b.firstTexts);
    UseArial(&b.secondTexts);
    b.firstPage = static_cast<uint16_t>(c.first);
    b.lastPage = static_cast<uint16_t>(c.last);
    string bytes = BytesOf([&] { WriteLayoutBlock(&b); });
    memory_stream::BeginReading(bytes);
    LayoutBlock read;
    InitLayoutBlock(&read, 0);
    ASSERT_TRUE(ReadLayoutBlock(&read));
    EXPECT_EQ(read.firstPage, c.readFirst) << c.first << "-" << c.last;
    EXPECT_EQ(read.lastPage, c.readLast) << c.first << "-" << c.last;
  }
}

TEST_F(PagePresentationRecords, ARecordCutShortIsAnError) {
  LayoutBlock b;
  InitLayoutBlock(&b, 0);
  string bytes = BytesOf([&] { WriteLayoutBlock(&b); });
  EXPECT_GE(bytes.size(), static_cast<size_t>(kSmallestLayoutBlock));
  // The cuts leave nothing, an end inside the third value (4 + 4 + 2 bytes), and a block that
  // lacks only its last byte.
  for (size_t n : {size_t{0}, size_t{10}, bytes.size() - 1}) {
    ClearStreamReadEnd();
    memory_stream::BeginReading(bytes.substr(0, n));
    LayoutBlock read;
    InitLayoutBlock(&read, 0);
    EXPECT_FALSE(ReadLayoutBlock(&read)) << n;
  }
  // The last read ran past its end, so that state is cleared before other tests use the stream.
  ClearStreamReadEnd();
}

}  // namespace page_presentation_records
