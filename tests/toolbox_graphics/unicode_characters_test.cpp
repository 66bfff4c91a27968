// Single characters to UTF-16 (Mac OS Roman bytes, keyboard bytes with
// Shift-JIS lead bytes that wait at most 60 ticks) and whole text files
// read as Unicode text whatever their character set and byte-order mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock_table.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/unicode_text.h"

namespace unicode_characters_test {

TEST(MacRomanCharToUnicode, MapsTheUpperHalfAndKeepsAscii) {
  const struct {
    uint8_t byte;
    char16_t unit;
  } cases[] = {{0x00, 0x0000}, {'A', u'A'},     {0x7F, 0x007F}, {0x80, 0x00C4},
               {0x8E, 0x00E9}, {0xA0, 0x2020}, {0xDB, 0x20AC}, {0xF0, 0xF8FF},
               {0xFF, 0x02C7}};
  for (const auto& c : cases) EXPECT_EQ(MacRomanCharToUnicode(c.byte), c.unit) << int(c.byte);
}

uint64_t gFakeMilliseconds = 0;
uint64_t FakeMilliseconds() { return gFakeMilliseconds; }

class KeyBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeClock_ = *PlatformClock();
    fakeClock_.Milliseconds = FakeMilliseconds;
    previous_ = SetPlatformClock(&fakeClock_);
    gFakeMilliseconds = 1000000;
    // A lead byte left waiting by another test is dropped.
    gFakeMilliseconds += 5000;
    KeyByteToUnicode('a');
  }
  void TearDown() override { SetPlatformClock(previous_); }
  // Ticks are milliseconds x 3 / 50.
  void AdvanceTicks(uint64_t ticks) { gFakeMilliseconds += (ticks * 50 + 2) / 3; }

  PlatformClockOps fakeClock_{};
  const PlatformClockOps* previous_ = nullptr;
};

TEST_F(KeyBytes, PlainBytesAreMacRoman) {
  EXPECT_EQ(KeyByteToUnicode('x'), u'x');
  EXPECT_EQ(KeyByteToUnicode(0x80), 0x00C4);  // 0x80 is no lead byte
  EXPECT_EQ(KeyByteToUnicode(0xA0), 0x2020);
}

TEST_F(KeyBytes, LeadByteWaitsForItsTrailByte) {
  EXPECT_EQ(KeyByteToUnicode(0x82), 0);
  AdvanceTicks(10);
  EXPECT_EQ(KeyByteToUnicode(0xA0), 0x3042);
  // The pair is used up: the next byte stands alone.
  EXPECT_EQ(KeyByteToUnicode(0xA0), 0x2020);
  // The highest lead byte range too.
  EXPECT_EQ(KeyByteToUnicode(0x88), 0);
  EXPECT_EQ(KeyByteToUnicode(0x9F), 0x4E9C);
}

TEST_F(KeyBytes, LeadByteIsDroppedAfterSixtyTicks) {
  EXPECT_EQ(KeyByteToUnicode(0x82), 0);
  AdvanceTicks(60);
  EXPECT_EQ(KeyByteToUnicode(0xA0), 0x3042);  // exactly 60 ticks still waits

  EXPECT_EQ(KeyByteToUnicode(0x82), 0);
  AdvanceTicks(70);
  EXPECT_EQ(KeyByteToUnicode(0xA0), 0x2020);
}

// A file in a private temporary folder, removed at the end of the test.
class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/korvalin-unicode-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    if (file_) fclose(file_);
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  FILE* Write(const std::string& bytes) {
    path_ = folder_ + "/text.txt";
    FILE* out = fopen(path_.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    file_ = fopen(path_.c_str(), "rb");
    return file_;
  }
  std::string folder_, path_;
  FILE* file_ = nullptr;
};

TEST_F(TextFiles, MarkAndCharacterSetAreDetected) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {std::string("\xEF\xBB\xBF") + "caf\xC3\xA9", "caf\xC3\xA9"},
      {std::string("\xFE\xFF\x00" "c\x00\xE9", 6), "c\xC3\xA9"},
      {std::string("\xFF\xFE" "c\x00\xE9\x00", 6), "c\xC3\xA9"},
      {"caf\xC3\xA9 cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},
  };
  for (const Case& c : cases) {
    FILE* file = Write(c.bytes);
    ASSERT_NE(file, nullptr);
    int32_t length = -1;
    Ptr text = ReadTextFileUnicode(file, kTextUtf8, &length);
    ASSERT_NE(text, nullptr) << c.utf8;
    EXPECT_EQ(std::string(text, size_t(length)), c.utf8);
    DisposeTempPtr(text);
    fclose(file);
    file_ = nullptr;
  }
}

TEST_F(TextFiles, ResultTakesTheRequestedFormAndLineEnds) {
  FILE* file = Write("a\r\nb");
  ASSERT_NE(file, nullptr);
  int32_t length = -1;
  Ptr text = ReadTextFileUnicode(file, kTextUtf16 | kLineEndsLF, &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), size_t(length)), u"a\nb");
  DisposeTempPtr(text);
}

TEST_F(TextFiles, TheWholeFileIsReadWhereverItsPositionIs) {
  FILE* file = Write("hello");
  ASSERT_NE(file, nullptr);
  fseek(file, 3, SEEK_SET);
  int32_t length = -1;
  Ptr text = ReadTextFileUnicode(file, kTextMacRoman, &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, size_t(length)), "hello");
  DisposeTempPtr(text);
}

TEST_F(TextFiles, NoFileOrNoTextGivesNothing) {
  int32_t length = -1;
  EXPECT_EQ(ReadTextFileUnicode(nullptr, kTextUtf8, &length), nullptr);
  EXPECT_EQ(length, 0);
  FILE* file = Write("");
  ASSERT_NE(file, nullptr);
  length = -1;
  EXPECT_EQ(ReadTextFileUnicode(file, kTextUtf8, &length), nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace unicode_characters_test
