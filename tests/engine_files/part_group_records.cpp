// Part groups in native files: the current layout byte for byte, the older
// layout without the abbreviation font, and sections that lie about their
// size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/part_group_records.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace part_group_records {

using namespace staff_records;
using old_layouts::Bytes;

class PartGroupRecords : public StaffRecordTest {
 protected:
  // Writes under the given version and then restores the current one, so that a later Write or
  // staff written in the same test is not stored in an old layout by accident.
  static std::string Write(Handle groups, uint16_t version = kCurrentFileVersion) {
    gWriteFileVersion = version;
    memory_stream::BeginWriting();
    EXPECT_TRUE(WritePartGroups(groups));
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    gWriteFileVersion = kCurrentFileVersion;
    return bytes;
  }
  // Leaves the memory stream open on return, because the tests ask Left() afterwards to see
  // whether the reader took every byte. The caller owns the returned handle, and failed may be
  // null.
  static Handle Read(const std::string& bytes, bool* failed, uint16_t version = kCurrentFileVersion) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
    Handle groups = ReadPartGroups(failed);
    gReadFileVersion = kCurrentFileVersion;
    return groups;
  }

  // A bracket over staves 0 to 3 named "Strings", every stored field set.
  void AddStrings() {
    // The index must be 0, since the lines below fill in the first record of the table. The stored
    // fields get differing numbers, so that two of them swapped in the file would show.
    ASSERT_EQ(NewPartGroup(score_, kPartGroupBracket, kGroupBarLinesBetween, 0, 3, 5, "Strings", "Str."), 0);
    PartGroupRecord& g = PartGroupsOf((*score_)->partGroups)[0];
    g.values[0] = 7, g.values[1] = 8;
    g.nameValues[0] = 1, g.nameValues[1] = 2;
    g.abbreviationValues[0] = 3, g.abbreviationValues[1] = 4;
    g.nameFont = {kArial, 0, 12, {0, 0, 0}};
    g.abbreviationFont = {kArial, 1, 10, {0x100, 0x200, 0x300}};
    g.nameValue3 = 9;
    g.abbreviationValue3 = 10;
    g.keepSingle = 1;
  }
};

// Appends one font as the file stores it: id, name, style, size and three colour parts. It returns
// the same Bytes, so that further fields can be chained on.
Bytes& ArialFont(Bytes& b, int style, int size, int red = 0, int green = 0, int blue = 0) {
  return b.u16(kArial).str("Arial").u16(style).u16(size).u16(red).u16(green).u16(blue);
}

// The group of AddStrings as a file of version v stores it.
std::string StringsGroup(uint16_t v) {
  // The first five numbers follow the arguments of AddStrings: bracket, bar lines, first staff 0,
  // last staff 3, indent 5. At two bytes each, the indent lies in bytes 8 and 9 of the group,
  // which the negative indent test overwrites.
  Bytes b;
  b.u16(1).u16(2).u16(0).u16(3).u16(5).u16(7).u16(8).str("Strings").u16(1).u16(2).str("Str.").u16(3).u16(4);
  ArialFont(b, 0, 12);
  // From 2336 on, the second font comes with the two values 9 and 10 behind it. Older files go
  // straight from the name font to the keepSingle byte.
  if (v >= 2336) ArialFont(b, 1, 10, 0x100, 0x200, 0x300).u16(9).u16(10);
  b.u8(1).zeros(15);
  return b.out;
}

TEST_F(PartGroupRecords, AreWrittenAsTheHandWrittenBytesAndReadBackEqual) {
  AddStrings();
  const std::string bytes = Write((*score_)->partGroups);
  EXPECT_EQ(bytes, Bytes().u16(1).out + StringsGroup(kCurrentFileVersion))
      << FirstDifference(bytes, Bytes().u16(1).out + StringsGroup(kCurrentFileVersion));
  // Starts as true, so the check below shows that the reader itself clears the flag on success.
  bool failed = true;
  Handle read = Read(bytes, &failed);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(PartGroupCount(read), 1);
  const PartGroupRecord& g = PartGroupsOf(read)[0];
  EXPECT_STREQ(g.name, "Strings");
  EXPECT_STREQ(g.abbreviation, "Str.");
  EXPECT_EQ(g.abbreviationFont.color.blue, 0x300);
  // Writing the read table again covers the fields that are not compared one by one above.
  EXPECT_EQ(Write(read), bytes);
  DisposeHandle(read);
}

TEST_F(PartGroupRecords, FilesBeforeUtf8TextsHaveNoAbbreviationFont) {
  AddStrings();
  // The last version below the 2336 limit in StringsGroup, so both sides of the limit are covered
  // together with the test above.
  const uint16_t v = 2335;
  EXPECT_EQ(Write((*score_)->partGroups, v), Bytes().u16(1).out + StringsGroup(v));
  bool failed = false;
  Handle read = Read(Bytes().u16(1).out + StringsGroup(v), &failed, v);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(memory_stream::Left(), 0u);
  const PartGroupRecord& g = PartGroupsOf(read)[0];
  // keepSingle is stored behind the place where the newer fields would be. Reading it as 1 shows
  // that the reader did not take bytes for a font that is not there. The absent fields themselves
  // come out as zero.
  EXPECT_EQ(g.keepSingle, 1);
  EXPECT_EQ(g.abbreviationFont.size, 0);
  EXPECT_EQ(g.nameValue3, 0);
  DisposeHandle(read);
}

TEST_F(PartGroupRecords, ANegativeIndentReadsAsZero) {
  std::string group = StringsGroup(kCurrentFileVersion);
  // The two bytes 0xFF 0xFE are -2 as a signed 16-bit number. The reader must turn that into 0 and
  // not into 65534.
  group[8] = static_cast<char>(0xFF), group[9] = static_cast<char>(0xFE);
  Handle read = Read(Bytes().u16(1).out + group, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(PartGroupsOf(read)[0].indent, 0);
  DisposeHandle(read);
}

TEST_F(PartGroupRecords, NoGroupsIsNoTableAndNoWrittenGroupsOnlyTheCount) {
  // No groups and a refused section both give a null handle, so only the flag tells them apart. It
  // starts as true here to prove that a count of zero clears it.
  bool failed = true;
  EXPECT_EQ(Read(Bytes().u16(0).out, &failed), nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(Write(nullptr), Bytes().u16(0).out);
}

// The second case loses the last three reserved bytes of its second group, so even a lack of
// padding refuses the whole table, the good first group included. The third declares 65535 groups
// and holds one.
TEST_F(PartGroupRecords, SectionsCutShortOrOvercountedAreRefusedWithAMessage) {
  const std::string whole = Bytes().u16(2).out + StringsGroup(kCurrentFileVersion) + StringsGroup(kCurrentFileVersion);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut inside the second group", whole.substr(0, whole.size() - 3)},
      {"count 65535", Bytes().u16(65535).out + StringsGroup(kCurrentFileVersion)},
  };
  for (const auto& c : cases) {
    Alerts().clear();
    bool failed = false;
    EXPECT_EQ(Read(c.bytes, &failed), nullptr) << c.name;
    EXPECT_TRUE(failed) << c.name;
    ASSERT_EQ(Alerts().size(), 1u) << c.name;
    // rfind with position 0 matches at the start alone, so the message has to begin with the
    // reader's name.
    EXPECT_EQ(Alerts()[0].rfind("ReadPartGroups: ", 0), 0u) << c.name;
    ClearStreamReadEnd();
  }
}

}  // namespace part_group_records
