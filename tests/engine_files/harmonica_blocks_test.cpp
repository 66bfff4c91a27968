// A harmonica's family block in a native file: its model, key, switches and
// own description survive a write and a read; a block naming no built-in
// model or an own description of too many holes is refused with a log line.
#include <gtest/gtest.h>

#include <string>

#include "engine/layout/harmonica_family.h"
#include "engine/layout/score_layout.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace harmonica_blocks {

using namespace staff_records;
using old_layouts::Bytes;
using old_layouts::OldStaff;
using old_layouts::OldStaffRecord;

constexpr uint16_t kVersion = 0x9700;

struct Harmonica {
  int model;
  int key;
  int flags;          // bit 0 inverted, bit 1 bends, bit 2 over-notes
  int holes = 0;      // own description only
  int firstNote = 0;  // of hole 1 in the own description
};

// A family block of code 2000 as the writer lays it out: the harmonica in
// the tuning block.
std::string HarmonicaBlock(const Harmonica& h) {
  Bytes b;
  b.u8(1).u32(2000).u16(0);
  b.u8(0).u8(0).zeros(10).u16(9).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.u16(140).u8(0).u8(0).u16(0);
  b.u16(h.model).u16(h.key).u16(0).u8(0).u8(h.flags).u8(0).u8(0);
  if (h.model == -1) {
    b.str("Own").u8(h.holes).u8(0).u8(60).u8(60);
    for (int i = 0; i < 20; ++i) b.u8(i == 0 ? h.firstNote : 0).u8(0).zeros(2).u8(0).u8(0).zeros(2).zeros(5);
  }
  b.u8(0);
  b.u8(1).u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13).u16(3).str("Arial").font(kVersion).font(kVersion);
  return b.out;
}

class HarmonicaBlocks : public StaffRecordTest {
 protected:
  void SetUp() override {
    StaffRecordTest::SetUp();
    InstallLayoutServices();
  }
  void TearDown() override {
    SetPorteeLayoutServices(PorteeLayoutServices{});
    StaffRecordTest::TearDown();
  }
  Portee Read(const std::string& bytes) { return ReadStaff(bytes, kVersion, TICKS_PER_WHOLE, score_); }
  static std::string Record(const std::string& family) {
    OldStaff s;
    s.kind = kPorteeNormal;
    s.family = family;
    return OldStaffRecord(kVersion, s);
  }
  static bool Logged(const std::string& part) {
    for (const std::string& line : LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HarmonicaBlocks, AStoredHarmonicaKeepsItsSettingsThroughWriteAndRead) {
  const Harmonica cases[] = {
      {0, 62, 0x02},
      {7, 62, 0x05},
      {1, 127, 0x00},
      {0, -128, 0x06},
      {-1, 60, 0x00, 12, 61},
  };
  for (const Harmonica& c : cases) {
    Portee first = Read(Record(HarmonicaBlock(c)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(memory_stream::Left(), 0u) << c.model;
    Portee staff = Read(WriteStaff(first));
    ASSERT_NE(staff, nullptr);
    const FamilyRecord* family = GetOwnFamily(staff);
    ASSERT_NE(family, nullptr) << c.model;
    EXPECT_EQ(family->code, kHarmonicaFamily);
    EXPECT_EQ(family->harmonica.model, c.model);
    EXPECT_EQ(family->harmonica.key, c.key);
    EXPECT_EQ(family->harmonica.inverted, c.flags & 1);
    EXPECT_EQ(family->harmonica.bends, (c.flags >> 1) & 1);
    EXPECT_EQ(family->harmonica.overNotes, (c.flags >> 2) & 1);
    EXPECT_EQ(family->harmonica.own.holeCount, c.holes);
    EXPECT_EQ(family->harmonica.own.firstRow[0], c.firstNote);
    EXPECT_EQ(family->familyFlag, 0);  // installing the harmonica set clears it
    EXPECT_EQ((*staff)->handlers.objetYProc, &GetObjetY);  // a normal staff keeps its own slots
  }
}

TEST_F(HarmonicaBlocks, AHarmonicaReadBackGivesTheSameHoles) {
  Portee staff = Read(Record(HarmonicaBlock({0, 62, 0x02})));
  ASSERT_NE(staff, nullptr);
  Portee again = Read(WriteStaff(staff));
  ASSERT_NE(again, nullptr);
  HarmonicaModel m;
  ASSERT_EQ(GetFamilyInfo(0, again, &m), 1);
  EXPECT_EQ(m.firstRow[0], 62);
  EXPECT_EQ(m.secondRow[0], 64);
  EXPECT_EQ(m.bends, 1);
  int8_t row = 0, hole = 0;
  HarmonicaPitchToHole(again, 63, &row, &hole);  // the bend of hole 1
  EXPECT_EQ(row, 2);
  EXPECT_EQ(hole, 0);
}

TEST_F(HarmonicaBlocks, BlocksTheHarmonicaCannotUseAreRefused) {
  const struct {
    Harmonica harmonica;
    const char* reason;
  } cases[] = {
      {{42, 60, 0}, "no built-in harmonica model"},
      {{-1, 60, 0, 21, 60}, "more than 20 holes"},
      {{-1, 60, 0, 255, 60}, "more than 20 holes"},
  };
  for (const auto& c : cases) {
    LogLines().clear();
    Portee staff = Read(Record(HarmonicaBlock(c.harmonica)));
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(GetOwnFamily(staff), nullptr) << c.reason;
    EXPECT_TRUE(Logged(c.reason)) << c.reason;
  }
}

TEST_F(HarmonicaBlocks, AFrettedBlockStillKeepsItsTuning) {
  // The tuning's string counts are exchanged for a fretted neck only.
  Bytes b;
  b.u8(1).u32(1001).u16(1).u16(20).u16(64).u16(0);
  b.u8(0).u8(0).zeros(10).u16(9).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.u16(140).u8(0).u8(0).u16(0);
  b.u16(-1).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.str("Open").u8(0).u8(0).u8(1).u8(5);
  for (int i = 0; i < 20; ++i) b.u8(i == 0 ? 64 : 0).u8(0).zeros(2).u8(0).u8(0).zeros(2).zeros(5);
  b.u8(0);
  b.u8(1).u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13).u16(3).str("Arial").font(kVersion).font(kVersion);
  OldStaff s;
  s.kind = kPorteeTablature;
  s.family = b.out;
  Portee staff = Read(OldStaffRecord(kVersion, s));
  ASSERT_NE(staff, nullptr);
  const FamilyRecord* family = GetOwnFamily(staff);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->tuningBytes2to7[4], 5);
  EXPECT_EQ(family->tuningBytes2to7[5], 1);
  EXPECT_EQ(family->tuning[0].a, 64);
}

}  // namespace harmonica_blocks
