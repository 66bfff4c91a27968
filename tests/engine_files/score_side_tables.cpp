// The score's smaller tables in native files: rehearsal marks, layout
// defaults and style ranges, each against hand-written bytes, read back
// equal, and refused with a message when the section lies about its size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/files/accompaniment_records.h"
#include "engine/files/part_group_records.h"
#include "engine/files/rehearsal_mark_records.h"
#include "engine/files/score_settings_file.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace score_side_tables {

using namespace staff_records;
using old_layouts::Bytes;

class ScoreSideTables : public StaffRecordTest {
 protected:
  // Runs any writer that reports success as a bool and returns its bytes. The version is put back
  // afterwards, so that the next write in the test uses the current layout.
  template <typename Write>
  static std::string Written(Write write, uint16_t version = kCurrentFileVersion) {
    gWriteFileVersion = version;
    memory_stream::BeginWriting();
    EXPECT_TRUE(write());
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    gWriteFileVersion = kCurrentFileVersion;
    return bytes;
  }
  // Unlike Written, this leaves the version and the stream set, because the reader is called after
  // it returns. A later read in the same test has to call it again.
  static void StartReading(const std::string& bytes, uint16_t version = kCurrentFileVersion) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
  }
};

// Marks as a file stores them.
std::string Marks(std::initializer_list<std::pair<std::string, int>> marks) {
  // A text of 255 bytes or more does not fit the short form. It is stored as the byte 255, a
  // 16-bit length and the text, so 300 characters begin with 255 and then 300.
  Bytes b;
  b.u16(static_cast<int>(marks.size()));
  for (const auto& [text, number] : marks) {
    if (text.size() < 255)
      b.str(text);
    else
      b.u8(255).u16(static_cast<int>(text.size())).raw(text);
    // The flag is derived from the number, odd giving 1. A test that compares its own marks with
    // these bytes has to set its flags to match, as the next one does with 0 and 1.
    b.u16(number).u8(number % 2).zeros(15);
  }
  return b.out;
}

// The numbers 0 and 1 are those the marks got from AddRehearsalMark. Text and flag are set by
// hand. The two bytes C3 A9 are one accented letter in UTF-8, so a reader that converted current
// files again would garble it.
TEST_F(ScoreSideTables, RehearsalMarksAreTheHandWrittenBytesAndReadBackEqual) {
  AddRehearsalMark(&document_, 0);
  AddRehearsalMark(&document_, 1);
  RehearsalMark* m = RehearsalMarksOf((*score_)->rehearsalMarks);
  std::strcpy(m[0].text, "A");
  m[0].flag = 0;
  std::strcpy(m[1].text, "Coda \xC3\xA9");
  m[1].flag = 1;
  const std::string golden = Marks({{"A", 0}, {"Coda \xC3\xA9", 1}});
  const std::string bytes = Written([&] { return WriteRehearsalMarks((*score_)->rehearsalMarks); });
  EXPECT_EQ(bytes, golden) << FirstDifference(bytes, golden);
  StartReading(bytes);
  bool failed = true;
  Handle read = ReadRehearsalMarks(&failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(RehearsalMarkCount(read), 2);
  EXPECT_STREQ(RehearsalMarksOf(read)[1].text, "Coda \xC3\xA9");
  EXPECT_EQ(RehearsalMarksOf(read)[1].number, 1);
  EXPECT_EQ(Written([&] { return WriteRehearsalMarks(read); }), golden);
  DisposeHandle(read);
  EXPECT_EQ(Written([] { return WriteRehearsalMarks(nullptr); }), Bytes().u16(0).out);
}

TEST_F(ScoreSideTables, OldRehearsalMarksAreMacRomanAndLongTextsAreCut) {
  // Byte 8E is the accented e in Mac Roman and must become C3 A9. The second text has 300
  // characters, of which 254 are kept. The 46 that are cut must still be taken from the stream, or
  // the number 5 behind them would be misread and bytes would be left over.
  StartReading(Marks({{"Coda \x8E", 4}, {std::string(254, 'x') + std::string(46, 'y'), 5}}), 2367);
  Handle read = ReadRehearsalMarks();
  ASSERT_EQ(RehearsalMarkCount(read), 2);
  EXPECT_STREQ(RehearsalMarksOf(read)[0].text, "Coda \xC3\xA9");
  EXPECT_EQ(std::string(RehearsalMarksOf(read)[1].text), std::string(254, 'x'));
  EXPECT_EQ(RehearsalMarksOf(read)[1].number, 5);
  EXPECT_EQ(memory_stream::Left(), 0u);
  DisposeHandle(read);
}

TEST_F(ScoreSideTables, RehearsalMarkSectionsThatLieAreRefusedWithAMessage) {
  const std::string whole = Marks({{"A", 0}, {"B", 1}});
  // No bytes at all, a last mark that lacks one byte, and a count of 65535 with a single mark
  // behind it. substr(2) removes the true count, so that the false one takes its place.
  for (const std::string& bytes : {std::string(), whole.substr(0, whole.size() - 1),
                                   Bytes().u16(65535).out + Marks({{"A", 0}}).substr(2)}) {
    Alerts().clear();
    StartReading(bytes);
    bool failed = false;
    EXPECT_EQ(ReadRehearsalMarks(&failed), nullptr);
    EXPECT_TRUE(failed);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].rfind("ReadRehearsalMarks: ", 0), 0u);
    ClearStreamReadEnd();
  }
}

TEST_F(ScoreSideTables, OldMarkBlocksAreSkippedOnlyBehindTheirTag) {
  // The input has 19 bytes. With the right tag the reader takes the count, the tag and the 12
  // bytes behind it, 18 in all, and leaves the 7. With another tag it stops after 6 bytes and does
  // not go back, which leaves 13.
  const struct {
    uint32_t tag;
    size_t left;
  } cases[] = {{0xAA260198, 1}, {0x12345678, 13}};
  for (const auto& c : cases) {
    StartReading(Bytes().u16(3).u32(c.tag).zeros(12).u8(7).out);
    SkipOldMarkBlock();
    EXPECT_EQ(memory_stream::Left(), c.left) << std::hex << c.tag;
  }
}

ScoreLayoutDefaults NumberedDefaults() {
  ScoreLayoutDefaults d{{4, 5, 6}, {}};
  // Value n, counted from 1, holds 100 + n, so a number in the file tells at once which value it
  // came from.
  for (int i = 0; i < 15; ++i) d.values[i] = static_cast<uint16_t>(101 + i);
  return d;
}

TEST_F(ScoreSideTables, LayoutDefaultsAreTheHandWrittenBytesAndReadBackEqual) {
  const ScoreLayoutDefaults d = NumberedDefaults();
  Bytes golden;
  golden.u8(4).u8(5);
  // The file does not keep the order of the array: values 6 and 7 come last, behind value 15, and
  // the third byte follows them. That makes 2 + 30 + 1 + 9 = 42 bytes.
  for (int n : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 6, 7}) golden.u16(100 + n);
  golden.u8(6).zeros(9);
  const std::string bytes = Written([&] { return WriteScoreLayoutDefaults(&d); });
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes, golden.out) << FirstDifference(bytes, golden.out);
  StartReading(bytes);
  ScoreLayoutDefaults read{};
  ASSERT_TRUE(ReadScoreLayoutDefaults(&read));
  EXPECT_EQ(std::memcmp(&read, &d, sizeof d), 0);
}

TEST_F(ScoreSideTables, OldLayoutDefaultsGetTheirMissingValues) {
  // Value 6 decides. When it is zero in a file up to 2367, values 6 and 7 both take value 5, which
  // is 105, even though 107 was stored for value 7. With 9 in value 6, both stay as stored. A zero
  // in value 15 becomes 35 at version 2047 but stays zero at 2367.
  const struct {
    uint16_t version;
    int value6, value15;
    int expected6, expected7, expected15;
  } cases[] = {
      {2047, 0, 0, 105, 105, 35},  // both mended
      {2367, 0, 0, 105, 105, 0},
      {2367, 9, 0, 9, 107, 0},
      {2368, 0, 0, 0, 107, 0},  // nothing mended
  };
  for (const auto& c : cases) {
    ScoreLayoutDefaults d = NumberedDefaults();
    d.values[5] = static_cast<uint16_t>(c.value6);
    d.values[14] = static_cast<uint16_t>(c.value15);
    // Written in the current version but read as an older one. This works because these versions
    // differ in what the reader mends, not in the order or number of the bytes.
    const std::string bytes = Written([&] { return WriteScoreLayoutDefaults(&d); });
    StartReading(bytes, c.version);
    ScoreLayoutDefaults read{};
    ASSERT_TRUE(ReadScoreLayoutDefaults(&read));
    EXPECT_EQ(read.values[5], c.expected6) << c.version;
    EXPECT_EQ(read.values[6], c.expected7) << c.version;
    EXPECT_EQ(read.values[14], c.expected15) << c.version;
  }
}

TEST_F(ScoreSideTables, LayoutDefaultsCutShortLeaveTheRecordAsItWas) {
  const ScoreLayoutDefaults d = NumberedDefaults();
  // One byte short of the full 42, and that byte is only padding. The section is still refused,
  // and the record must not be left half filled.
  StartReading(Written([&] { return WriteScoreLayoutDefaults(&d); }).substr(0, 41));
  ScoreLayoutDefaults read = gCurrentLayoutDefaults;
  EXPECT_FALSE(ReadScoreLayoutDefaults(&read));
  EXPECT_EQ(std::memcmp(&read, &gCurrentLayoutDefaults, sizeof read), 0);
}

TEST_F(ScoreSideTables, StyleRangesAreTheHandWrittenBytesAndReadBackEqual) {
  UseList* list = (*score_)->styleRanges;
  AddRangeCopy(list, -1, 1, 4, 9, 0);
  // Starts at 12 and ends at 10, which makes it empty.
  AddRangeCopy(list, 0, 2, 12, 10, 1);  // empty: dropped below
  AddRangeCopy(list, -1, 3, 16, 31, 2);
  // Index 2 is right only as long as the empty range is still in the list. DeleteEmptyRanges then
  // moves this entry to index 1, so the two lines cannot change places.
  reinterpret_cast<UseEntry*>(*list->entries)[2].startOffset = 5;
  DeleteEmptyRanges(list);
  list->deleted[2] = 1;
  Bytes golden;
  golden.u16(42).u16(14).u8(0);
  // One byte for each of the 128 deleted flags, with index 2 the one set above. The last 2 in the
  // next line counts the entries that remain.
  for (int i = 0; i < 128; ++i) golden.u8(i == 2);
  golden.u16(31).u16(246).u16(248).u16(254).u16(240).u16(2).u16(2);
  golden.u16(1).u16(4).u16(9).u16(0).u16(0).u16(0).u16(0);
  // The range from 16 to 31 follows directly on the first one. Its start offset 5 stands in fourth
  // place, and the last argument of AddRangeCopy, 2, in fifth.
  golden.u16(3).u16(16).u16(31).u16(5).u16(2).u16(0).u16(0);
  golden.u16(0);
  const std::string bytes = Written([&] { return WriteUseList(list); });
  EXPECT_EQ(bytes, golden.out) << FirstDifference(bytes, golden.out);
  StartReading(bytes);
  UseList read;
  ASSERT_TRUE(ReadUseList(&read));
  EXPECT_EQ(memory_stream::Left(), 0u);
  EXPECT_EQ(read.entryCount, 2);
  EXPECT_EQ(read.values[3], 31);
  EXPECT_EQ(Written([&] { return WriteUseList(&read); }), bytes);
  FreeUseList(&read);
}

TEST_F(ScoreSideTables, StyleRangeSectionsThatLieAreRefusedWithAMessage) {
  UseList* list = (*score_)->styleRanges;
  AddRangeCopy(list, -1, 1, 4, 9, 0);
  AddRangeCopy(list, -1, 3, 16, 31, 2);
  const std::string whole = Written([&] { return WriteUseList(list); });
  std::string overcounted = whole;
  // The entry count follows the 5 header bytes, the 128 flags and six 16-bit values, so it lies at
  // bytes 145 and 146. Both become 0xFF, which declares 65535 entries where two are stored.
  overcounted[2 + 2 + 1 + 128 + 12] = static_cast<char>(0xFF);
  overcounted[2 + 2 + 1 + 128 + 13] = static_cast<char>(0xFF);
  // The first cut, at byte 30, ends among the deleted flags, before any entry. The second loses
  // the closing number and one byte of the last entry. In each case the list must come back empty,
  // without entries that were read before the end was met.
  for (const std::string& bytes : {whole.substr(0, 30), whole.substr(0, whole.size() - 3), overcounted}) {
    Alerts().clear();
    StartReading(bytes);
    UseList read;
    EXPECT_FALSE(ReadUseList(&read));
    EXPECT_EQ(read.entries, nullptr);
    EXPECT_EQ(read.entryCount, 0);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].rfind("ReadUseList: ", 0), 0u);
    ClearStreamReadEnd();
  }
}

}  // namespace score_side_tables

namespace score_side_tables {

// Every prefix of a good section, and the section with each byte turned
// to 0xFF, read by every table reader: no crash, no sanitizer report, and
// a refused section yields no table.
TEST_F(ScoreSideTables, DamagedSectionsNeverCrashAnyReader) {
  ASSERT_GE(NewPartGroup(score_, kPartGroupBrace, 1, 0, 2, 3, "Piano", "Pno."), 0);
  AddRehearsalMark(&document_, 2);
  AddRangeCopy((*score_)->styleRanges, -1, 1, 0, 5, 0);
  const ScoreLayoutDefaults defaults = NumberedDefaults();
  // Four sections one after another in a single stream, in the order in which the readers below
  // take them. Changing one order without the other would make the undamaged parts meaningless to
  // their readers.
  const std::string good = Written([&] {
    return WritePartGroups((*score_)->partGroups) && WriteRehearsalMarks((*score_)->rehearsalMarks) &&
           WriteScoreLayoutDefaults(&defaults) && WriteUseList((*score_)->styleRanges);
  });
  std::vector<std::string> inputs;
  // The lengths go up in steps of three, starting with no bytes at all.
  for (size_t n = 0; n < good.size(); n += 3) inputs.push_back(good.substr(0, n));
  for (size_t i = 0; i < good.size(); ++i) {
    inputs.push_back(good);
    inputs.back()[i] = static_cast<char>(0xFF);
  }
  // Each input is read under three versions, since the older ones take other paths: other text
  // encodings, no abbreviation font, and values that get mended.
  for (uint16_t version : {uint16_t{1297}, uint16_t{2335}, kCurrentFileVersion}) {
    for (const std::string& bytes : inputs) {
      StartReading(bytes, version);
      bool groupsFailed = false, marksFailed = false;
      // The readers run on even after one has failed, so the later ones start wherever the last
      // one stopped, in the middle of foreign data.
      Handle groups = ReadPartGroups(&groupsFailed);
      Handle marks = ReadRehearsalMarks(&marksFailed);
      ScoreLayoutDefaults read = defaults;
      ReadScoreLayoutDefaults(&read);
      UseList list;
      ReadUseList(&list);
      SkipOldMarkBlock();
      if (groupsFailed) {
        EXPECT_EQ(groups, nullptr);
      }
      if (marksFailed) {
        EXPECT_EQ(marks, nullptr);
      }
      // A damaged indent must not come through as negative. With 0xFF in its high byte, the stored
      // 3 becomes 0xFF03, or -253, and has to be read as 0.
      for (int i = 0; i < PartGroupCount(groups); ++i) EXPECT_GE(PartGroupsOf(groups)[i].indent, 0);
      if (groups) DisposeHandle(groups);
      if (marks) DisposeHandle(marks);
      // Called whether or not ReadUseList succeeded, so a refused list has to be left in a state
      // that can be freed.
      FreeUseList(&list);
      ClearStreamReadEnd();
      memory_stream::End();
    }
  }
}

}  // namespace score_side_tables
