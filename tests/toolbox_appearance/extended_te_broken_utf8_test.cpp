// Broken UTF-8 in extended TextEdit records: stray continuation bytes, cut
// sequences, 0xFE and 0xFF inserted and deleted at any byte, never on
// character boundaries; the lines stay a cut of the text that a fresh
// layout gives too, and points, offsets and counts stay inside the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"

namespace extended_te_broken_utf8_test {

using extended_te_fixture::ExtendedTETest;
using extended_te_fixture::LineStarts;
using extended_te_fixture::Text;

// Edits records with malformed and whole byte sequences at random byte offsets and checks their
// state after each step. Edit drives the loop and hands the record to ExpectSoundLines, which
// compares its lines with a fresh layout; a last test walks word breaks over every offset of short
// broken texts. Seeds are fixed so a failure repeats.
const std::string kBroken[] = {"\x80", "\xBF\xBF", "\xC3", "\xE3\x81", "\xF0\x9F\x98", "\xFE", "\xFF",
                               "\xF8\x88\x80", "\xFC", "a", " ", "\r", "\n", "\xE6\x97\xA5", "-"};

class ExtendedTEBrokenUtf8 : public ExtendedTETest {
 protected:
  void ExpectSoundLines(ExtendedTEHandle te, const std::string& where) {
    std::vector<int32_t> starts = LineStarts(te);
    const int32_t length = (*te)->teLength;
    ASSERT_EQ(starts.front(), 0) << where;
    ASSERT_EQ(starts.back(), length) << where;
    for (size_t i = 0; i + 1 < starts.size(); ++i) ASSERT_LT(starts[i], starts[i + 1]) << where << " line " << i;
    // WholeLayout adds its fresh record at the end of records_, so the two lines below remove
    // exactly that one. Dropping it from the list matters as much as disposing it, because
    // TearDown disposes whatever is listed.
    ASSERT_EQ(starts, WholeLayout(te)) << where;
    Extended_TEDispose(records_.back());
    records_.pop_back();
  }
  void Edit(ExtendedTEHandle te, std::mt19937* random, const std::string& label) {
    for (int step = 0; step < 120; ++step) {
      const int32_t length = (*te)->teLength;
      // The remainder by length + 1 includes the end of the text, so appending is tried as well.
      int32_t at = int32_t((*random)() % uint32_t(length + 1));
      std::string where = label + " step " + std::to_string(step);
      // Below 30 bytes every step inserts, so the deletions, at most four bytes each, never empty
      // the text. Above that about two steps in three insert.
      if (length < 30 || (*random)() % 3 != 0) {
        std::string piece;
        // Joined pieces can complete each other: C3 followed by 80 is a whole character, while E3
        // 81 followed by a letter stays cut.
        for (int n = 1 + int((*random)() % 4); n > 0; --n) piece += kBroken[(*random)() % std::size(kBroken)];
        Extended_TESetSelectRaw(te, at, at);
        Extended_TEInsert(piece.data(), int32_t(piece.size()), te);
      } else {
        // The end may lie up to four bytes past the text when the start is near its end.
        Extended_TESetSelectRaw(te, at, at + int32_t((*random)() % 5));
        Extended_TEDelete(te);
      }
      ExpectSoundLines(te, where);
      // Points anywhere give offsets inside the text.
      Point where16{int16_t((*random)() % 400), int16_t(int32_t((*random)() % 300) - 20)};
      int32_t offset = Extended_TEGetOffset(where16, te);
      EXPECT_GE(offset, 0) << where;
      EXPECT_LE(offset, (*te)->teLength) << where;
      ExtendedTEPoint point{0, 0};
      // The offset is still inside the text, since a deletion starts at it and an insertion only
      // adds bytes.
      Extended_TEGetPoint(at, te, &point);
      std::string text = Text(te);
      // Asks for three characters more than the text has bytes, so only the byte limit can stop
      // the count.
      EXPECT_LE(Utf8ByteCountOfChars(text.data(), int32_t(text.size()) + 3, int32_t(text.size())),
                int32_t(text.size())) << where;
      EXPECT_LE(Utf8CharCountOfBytes(text.data(), int32_t(text.size())), int32_t(text.size())) << where;
    }
  }
};

TEST_F(ExtendedTEBrokenUtf8, EditLoopInTheFixedFont) {
  std::mt19937 random(151u);
  // A box of 1 is narrower than any visible character, and 32000 leaves paragraphs unwrapped. The
  // generator runs on, so each width gets other edits.
  for (int16_t width : {1, 30, 90, 32000}) {
    ExtendedTEHandle te = NewRecord(width, "\xE3\x81\x82 start\xFF");
    Edit(te, &random, "fixed width " + std::to_string(width));
  }
}

TEST_F(ExtendedTEBrokenUtf8, EditLoopInAnInstalledFont) {
  std::mt19937 random(1511u);
  for (int16_t width : {1, 40, 150}) {
    // The literal is split because c, a and f are hex digits and would be read as part of the
    // escape.
    ExtendedTEHandle te = NewFontRecord(width, "\x80" "caf\xC3");
    if (!te) GTEST_SKIP() << "no Debian font installed";
    Edit(te, &random, "font width " + std::to_string(width));
  }
}

TEST_F(ExtendedTEBrokenUtf8, WordStepsNeverLeaveTheText) {
  const std::string texts[] = {"\x80\x80\x80", "\xC3", "\xFF\xFE \xE3", "\xF8\x88\x80\x80\x80\x80\x80"};
  for (const std::string& text : texts) {
    ExtendedTEHandle te = NewRecord(10, text);
    const int32_t length = (*te)->teLength;
    // Offsets inside a sequence and at the very end are included; a step may stay where it is but
    // not go the wrong way.
    for (int32_t offset = 0; offset <= length; ++offset) {
      int32_t previous = Extended_TEPrevWordBreak(te, offset);
      int32_t next = Extended_TENextWordBreak(te, offset);
      EXPECT_TRUE(previous >= 0 && previous <= offset) << offset;
      EXPECT_TRUE(next >= offset && next <= length) << offset;
    }
  }
}

}  // namespace extended_te_broken_utf8_test
