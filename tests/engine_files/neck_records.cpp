// Necks in native files: a user neck travels once per file behind the
// identifier that names it, and a file's neck joins the table unless the
// table knows its identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/neck_records.h"
#include "engine/model/neck_definitions.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace neck_records {

using namespace staff_records;
using old_layouts::Bytes;

// The neck table is reached through free functions and keeps its entries from one test to the
// next, so it is emptied both before and after each test. Counts and positions below rely on
// starting from zero necks.
class NeckRecords : public StaffRecordTest {
 protected:
  void SetUp() override {
    StaffRecordTest::SetUp();
    FreeNeckDefinitions();
  }
  void TearDown() override {
    FreeNeckDefinitions();
    StaffRecordTest::TearDown();
  }
  static void AddNeck(int32_t id, uint8_t user, const char* name, int strings) {
    NeckDefinition n{};
    n.id = id;
    n.user = user;
    std::strcpy(n.name, name);
    std::strcpy(n.nameFR, "Manche");
    n.transpose = -2;
    n.mode = 1;
    n.stringCount = static_cast<int16_t>(strings);
    // Pitches climb by 5 from 40, so six strings give 40, 45 up to 65. NeckRecord uses 50 + i
    // instead, which tells a neck read from a file from one added here.
    for (int i = 0; i < strings; ++i) n.strings[i] = {static_cast<int16_t>(40 + 5 * i), 19, 1};
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(AppendNeckDefinition(&n));
  }
};

// A neck record as a file holds it: identifier, flag 1 and the neck.
std::string NeckRecord(int32_t id, const char* name, int strings) {
  Bytes b;
  // 0xFFFE is -2 as a signed 16-bit transpose. The mode is 2 where AddNeck sets 1.
  b.u32(id).u8(1).str(name).str("").str("").str("").u16(0xFFFE).u16(2).u16(strings);
  for (int i = 0; i < strings; ++i) b.u16(50 + i).u16(12).u16(1);
  return b.out;
}

TEST_F(NeckRecords, AUserNeckIsEmbeddedOncePerFile) {
  AddNeck(5001, 1, "Lute", 6);
  AddNeck(7, 0, "Guitar", 6);
  ResetNeckWriteFlags();
  std::string bytes = memory_stream::BytesOf([] {
    WriteNeckDefinition(5001);
    WriteNeckDefinition(5001);
    WriteNeckDefinition(7);     // the program's own neck
    WriteNeckDefinition(9999);  // a neck the table lacks
  });
  Bytes expected;
  expected.u32(5001).u8(1).str("Lute").str("").str("Manche").str("").u16(0xFFFE).u16(1).u16(6);
  for (int i = 0; i < 6; ++i) expected.u16(40 + 5 * i).u16(19).u16(1);
  // A flag of 0 ends the record after five bytes. The repeated neck, the one with user 0 and the
  // missing one all take this short form.
  expected.u32(5001).u8(0).u32(7).u8(0).u32(9999).u8(0);
  EXPECT_EQ(bytes, expected.out) << FirstDifference(bytes, expected.out);
  // The next file embeds it again.
  ResetNeckWriteFlags();
  // The three short records, 3 x 5 = 15 bytes, are absent; the full record remains.
  EXPECT_EQ(memory_stream::BytesOf([] { WriteNeckDefinition(5001); }).size(), expected.out.size() - 15);
}

TEST_F(NeckRecords, ReadNecksJoinTheTableUnlessKnown) {
  AddNeck(300, 1, "Known", 4);
  struct Case {
    std::string bytes;
    int32_t id;
    int necks;
    const char* name;  // of the table's neck with that identifier
    int strings;
  };
  const Case cases[] = {
      {NeckRecord(301, "Banjo", 5), 301, 2, "Banjo", 5},
      {NeckRecord(300, "Other", 3), 300, 1, "Known", 4},        // the known definition stays
      {NeckRecord(302, "Harp guitar", 18), 302, 2, "Harp guitar", 16},  // strings past 16 dropped
      {Bytes().u32(4000).u8(0).out, 0, 1, nullptr, 0},          // 4000 stands for the default neck
      {Bytes().u32(123).u8(0).out, 123, 1, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Without this, a neck that joined in an earlier case would raise the count of the next one.
    FreeNeckDefinitions();
    AddNeck(300, 1, "Known", 4);
    gReadFileVersion = kCurrentFileVersion;
    memory_stream::BeginReading(c.bytes);
    EXPECT_EQ(ReadNeckDefinition(), c.id);
    // Even a known neck or strings beyond the 16th must be consumed, or whatever follows in a file
    // would be read from the wrong place.
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_FALSE(StreamReadEnded());
    memory_stream::End();
    EXPECT_EQ(CountNeckDefinitions(), c.necks) << c.id;
    if (!c.name) continue;
    const NeckDefinition* n = GetNeckDefinition(FindNeckDefinition(c.id));
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, c.name);
    EXPECT_EQ(n->stringCount, c.strings);
    EXPECT_EQ(n->user, 1);
    if (c.id == 301) {
      EXPECT_EQ(n->transpose, -2);
      EXPECT_EQ(n->mode, 2);
      // The fifth string of the record, 50 + 4.
      EXPECT_EQ(n->strings[4].pitch, 54);
    }
  }
}

TEST_F(NeckRecords, UserNecksComeFirstThenByIdentifier) {
  AddNeck(20, 0, "b", 1);
  AddNeck(30, 1, "c", 1);
  AddNeck(10, 0, "a", 1);
  AddNeck(5, 1, "d", 1);
  const int32_t order[] = {5, 30, 10, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetNeckDefinition(i)->id, order[i]);
  // The result is a position in the sorted table, not an identifier: 5 and 30 come first, so 10
  // sits at 2. An absent identifier gives -1.
  EXPECT_EQ(FindNeckDefinition(10), 2);
  EXPECT_EQ(FindNeckDefinition(11), -1);
}

TEST_F(NeckRecords, AStaffBringsItsUserNeckIntoAnotherTable) {
  AddNeck(5001, 1, "Lute", 6);
  Portee staff = AddPortee(score_, kPorteeTablature, 1);
  GetPorteeHeader(staff)->neck = 5001;
  ResetNeckWriteFlags();
  std::string bytes = WriteStaff(staff);
  // With the table empty, the neck found after reading can only have come from the staff's bytes.
  FreeNeckDefinitions();
  StaffHolder back(ReadStaff(bytes));
  ASSERT_NE(back.staff, nullptr);
  EXPECT_EQ(memory_stream::Left(), 0u);
  EXPECT_EQ(GetPorteeHeader(back.staff)->neck, 5001);
  ASSERT_EQ(CountNeckDefinitions(), 1);
  EXPECT_STREQ(GetNeckDefinition(0)->name, "Lute");
}

}  // namespace neck_records
