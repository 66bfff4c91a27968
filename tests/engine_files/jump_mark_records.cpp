// Jump and repeat marks in native files, in the current and the older form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/jump_mark_records.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace jump_mark_records {

using namespace staff_records;
using old_layouts::Bytes;

class JumpMarkRecords : public StaffRecordTest {
 protected:
  static std::string Write(const RenvoiRecord& m) {
    gWriteFileVersion = kCurrentFileVersion;
    memory_stream::BeginWriting();
    EXPECT_TRUE(WriteRenvoi(&m));
    std::string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }
  static bool Read(const std::string& bytes, uint16_t version, RenvoiRecord* m, bool old = false) {
    gReadFileVersion = version;
    memory_stream::BeginReading(bytes);
    bool ok = old ? ReadOldRenvoi(m) : ReadRenvoi(m);
    EXPECT_EQ(memory_stream::Left(), 0u);
    gReadFileVersion = kCurrentFileVersion;
    return ok;
  }
};

// A mark record as a file of version v stores it.
std::string Mark(uint16_t v, int kind, const std::string& text, int word4 = 0) {
  Bytes b;
  b.u16(3).u16(1).u16(2).raw(text).u8(0).font(v).u16(5).u16(word4).u16(kind).u16(9).u16(1).u16(3).u16(2);
  for (int i = 0; i < 16; ++i) b.u8(i == 2 ? 7 : 0);
  if (v >= 1936) b.u8(4);
  return b.out;
}

TEST_F(JumpMarkRecords, WrittenMarksReadBackWhole) {
  RenvoiRecord m = kRenvoiTemplates[5];
  m.bar = 12;
  std::strcpy(m.text, "D.S. al Coda");
  m.textStyle = {kArial, 1, 14, {1, 2, 3}};
  m.number = 2;
  m.passFlags[3] = 1;
  m.count = 4;
  m.colour = 6;
  RenvoiRecord r;
  ASSERT_TRUE(Read(Write(m), kCurrentFileVersion, &r));
  EXPECT_EQ(r.bar, 12);
  EXPECT_STREQ(r.text, "D.S. al Coda");
  EXPECT_EQ(r.textStyle.size, 14);
  EXPECT_EQ(r.textStyle.color.green, 2);
  EXPECT_EQ(r.kind, m.kind);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.passRule, m.passRule);
  EXPECT_EQ(r.alTarget, m.alTarget);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.colour, 6);
  EXPECT_EQ(std::memcmp(r.passFlags, m.passFlags, 16), 0);
  EXPECT_EQ(Write(r), Write(m));
}

TEST_F(JumpMarkRecords, LongTextsKeepTheirFirst127Bytes) {
  RenvoiRecord r;
  ASSERT_TRUE(Read(Mark(0x9700, 1, std::string(300, 'f')), 0x9700, &r));
  EXPECT_EQ(std::string(r.text), std::string(127, 'f'));
  EXPECT_EQ(r.count, 2);  // the fields after the text stay in step
  EXPECT_EQ(r.passFlags[2], 1);
}

TEST_F(JumpMarkRecords, OldFilesConvertKindsAndTexts) {
  struct Case {
    uint16_t version;
    int kind;
    int word4;
    int32_t readKind;
    int16_t number;
    int16_t word4Read;
  };
  const Case cases[] = {
      {2127, kRenvoiDaCapo, 0, kRenvoiGoToBar, 0, 0},
      {2128, kRenvoiDaCapo, 0, kRenvoiDaCapo, 9, 0},
      {2369, kRenvoiEndingEnd, 0, kRenvoiEndingEnd, 9, -2},
      {2369, kRenvoiEndingEnd, 0xFFFE, kRenvoiEndingEnd, 9, -2},
      {0x9630, kRenvoiEndingEnd, 0, kRenvoiEndingEnd, 9, 0},
  };
  for (const Case& c : cases) {
    RenvoiRecord r;
    ASSERT_TRUE(Read(Mark(c.version, c.kind, "x", c.word4), c.version, &r));
    EXPECT_EQ(r.kind, c.readKind) << c.version;
    EXPECT_EQ(r.number, c.number) << c.version;
    EXPECT_EQ(r.textOffset2, c.word4Read) << c.version;
  }
  RenvoiRecord r;
  ASSERT_TRUE(Read(Mark(1500, 1, "\x8E"), 1500, &r));
  EXPECT_STREQ(r.text, "\xC3\xA9");
  EXPECT_EQ(r.colour, 0);  // no byte 10 before 1936
}

std::string OldMark(int kind, int bar, int target, int number) {
  Bytes b;
  b.u16(kind).u16(bar).u16(target).u8(0).u8(0).u16(number);
  return b.out;
}

TEST_F(JumpMarkRecords, TheOldFormNamesATemplate) {
  RenvoiRecord r;
  ASSERT_TRUE(Read(OldMark(1, 4, 0, 0), 1000, &r, true));
  EXPECT_EQ(r.kind, kRenvoiTemplates[1].kind);
  EXPECT_EQ(r.bar, 4);

  ASSERT_TRUE(Read(OldMark(5, 4, 3, 0), 1000, &r, true));
  EXPECT_EQ(r.kind, kRenvoiTemplates[16].kind);
  EXPECT_EQ(r.bar, 3);  // the bar before
  EXPECT_EQ(r.passRule, kPassEveryNth);
  EXPECT_EQ(r.count, 3);

  ASSERT_TRUE(Read(OldMark(7, 0, 3, 0), 1000, &r, true));
  EXPECT_EQ(r.kind, kRenvoiTemplates[9].kind);
  EXPECT_EQ(r.passFlags[2], 1);

  ASSERT_TRUE(Read(OldMark(5, 0, 0, 0), 1000, &r, true));
  EXPECT_EQ(r.bar, 0);  // never before the first bar

  EXPECT_FALSE(Read(OldMark(13, 6, 0, 0), 1000, &r, true));
  EXPECT_EQ(r.kind, kRenvoiTemplates[0].kind);
  EXPECT_EQ(r.bar, 6);
}

}  // namespace jump_mark_records
