// Score records of files before 1552: one key and time signature for the
// whole score in its header, their changes in a list after the
// accompaniment, the short bar table, and the old bar widths' scale. The
// records come from a test-only writer of the old layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/byte_stream.h"
#include "engine/files/native_records.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace old_score_records {

using old_layouts::Bytes;
using staff_records::StaffRecordTest;

struct KeyTimeChange {
  int bar;
  int key;
  int numerator, denominator;
  int flags;  // bit 2: the time signature changes too
};

struct OldScore {
  int key = 0;
  int numerator = 4, denominator = 4;
  int barScale = 10;
  // Set by moving a whole vector in: GCC 12 warns wrongly (-Wnonnull) on a
  // braced list assigned to it.
  std::vector<KeyTimeChange> changes;
  std::vector<int> widths;     // the bar table's first values
  std::vector<int> barFlags;   // from 800
  int staves = 1;
};

std::string UseList(uint16_t v) {
  Bytes b;
  b.u16(0).u16(0).u8(0).zeros(128).zeros(12).u16(0);
  if (v >= 1584) b.u16(0);  // no effects
  return b.out;
}

// A score record of version v (below 1856) in its file order.
std::string OldScoreRecord(uint16_t v, const OldScore& s) {
  Bytes b;
  b.zeros(4);            // the old head
  b.u16(0).u16(0);       // zoom (skipped), score value 1
  b.zeros(8);
  if (v < 1552) {
    b.u16(s.key);
    if (v >= 800) b.u32(TICKS_PER_WHOLE); else b.u16(TICKS_PER_WHOLE / 420);
  }
  b.u16(120);            // tempo
  if (v < 1552) b.u16(s.numerator).u16(s.denominator);
  if (v >= 1584) b.u32(0);
  b.u16(s.barScale);
  b.u8(0).u16(0).u16(0);
  if (v < 1552) b.u8(0);
  b.u8(0).u16(0).u8(0).u8(0).u8(0).u8(0).zeros(2);
  b.u8(0);               // score byte 8
  if (v >= 1824) b.u8(0);
  if (v >= 1297) b.u16(0);
  if (v >= 769) b.u16(0);
  b.u16(s.staves);
  for (int i = 0; i < s.staves; ++i) b.raw(old_layouts::OldStaffRecord(v, old_layouts::OldStaff{}));
  b.u16(0).u16(0);       // marks
  b.u16(0);              // chord-grid parts
  if (v >= 768) b.raw(UseList(v));
  b.u16(0);              // instruments
  b.u16(0);              // chord-grid lines
  b.u16(0);              // rhythm patterns
  if (v >= 768) b.raw(UseList(v)); else b.u16(0);
  if (v < 1552) {
    b.u16(static_cast<int>(s.changes.size()));
    for (const KeyTimeChange& c : s.changes) {
      b.u16(c.bar).u16(c.key).zeros(2);
      if (v >= 515) b.zeros(2).u16(c.numerator).u16(c.denominator);
      if (v >= 800) b.u8(c.flags);
    }
  }
  b.u8(0).u8(0).u8(0).zeros(3);
  if (v >= 1552) {
    b.u16(static_cast<int>(s.widths.size()));
    for (int w : s.widths) b.u16(w).u8(0).u16(4).u8(0).u8(4).u16(4).u16(4).u8(0).u8(0);
  } else if (v >= 515) {
    b.u16(static_cast<int>(s.widths.size()));
    for (int w : s.widths) b.u16(w);
    if (v >= 800)
      for (size_t i = 0; i < s.widths.size(); ++i) b.u8(i < s.barFlags.size() ? s.barFlags[i] : 0);
  } else {
    b.u8(0);
  }
  b.u8(0);  // score byte 13
  return b.out;
}

class OldScoreRecords : public StaffRecordTest {
 protected:
  Partition Read(uint16_t v, const std::string& bytes) {
    gReadFileVersion = v;
    memory_stream::BeginReading(bytes);
    const bool ok = ReadScoreRecord(&document_);
    left_ = memory_stream::Left();
    memory_stream::End();
    gReadFileVersion = kCurrentFileVersion;
    return ok ? document_.currentScore : nullptr;
  }
  static std::string Accidentals(Portee staff, int bar) {
    KeySignature key;
    GetKeyAt(staff, bar, &key);
    std::string out;
    for (uint8_t a : key.accidentals) out += a == 1 ? '#' : a == 3 ? 'b' : '.';
    return out;
  }
  static std::string Time(Partition score, int bar) {
    TimeSignature t;
    GetMesureInfo(score, bar, &t);
    return std::to_string(t.numerator) + "/" + std::to_string(t.denominator);
  }
  size_t left_ = 0;
};

TEST_F(OldScoreRecords, KeysAndTimesComeFromTheScoreLevelList) {
  OldScore s;
  s.key = 2;  // D major
  s.numerator = 3;
  s.denominator = 4;
  s.changes = std::vector<KeyTimeChange>{{2, 9, 6, 8, 4},      // two flats and 6/8 from bar 2
                                         {3, 20, 2, 2, 0},     // an unknown key reads as C; the time stays
                                         {9000, 1, 5, 4, 4}};  // past the largest score: ignored
  s.widths = {101, 3, -3, 40};
  s.barFlags = {0, 1, 0, 0};
  s.barScale = 5;
  struct Case {
    uint16_t version;
    std::vector<std::string> times;  // bars 0 to 3
    std::vector<int> widths;
    int breakBar;  // -1: no bar flags stored
  };
  const Case cases[] = {
      {1551, {"3/4", "3/4", "6/8", "6/8"}, {51, 2, -1, 20}, 1},
      {1200, {"3/4", "3/4", "6/8", "6/8"}, {51, 2, -1, 20}, 1},
      // Before 800 every change sets the time signature (flags 7).
      {700, {"3/4", "3/4", "6/8", "2/2"}, {51, 2, -1, 20}, -1},
  };
  for (const Case& c : cases) {
    Partition score = Read(c.version, OldScoreRecord(c.version, s));
    ASSERT_NE(score, nullptr) << c.version;
    EXPECT_EQ(left_, 0u) << c.version;
    ASSERT_EQ((*score)->porteeCount, 1);
    Portee staff = (*score)->portees[0];
    EXPECT_EQ(Accidentals(staff, 0), "#..#...") << c.version;  // C and F sharp
    EXPECT_EQ(Accidentals(staff, 1), "#..#...") << c.version;
    EXPECT_EQ(Accidentals(staff, 2), "..b...b") << c.version;  // E and B flat
    EXPECT_EQ(Accidentals(staff, 3), ".......") << c.version;
    ASSERT_EQ((*score)->barTableCount, 4) << c.version;
    for (int bar = 0; bar < 4; ++bar) {
      EXPECT_EQ(Time(score, bar), c.times[bar]) << c.version << " bar " << bar;
      const MesureRecord& m = MesureTable((*score)->barTables[0])[bar];
      EXPECT_EQ(m.widthPerMille, c.widths[bar]) << c.version << " bar " << bar;
      EXPECT_EQ(m.systemBreak, bar == c.breakBar ? 1 : 0) << c.version << " bar " << bar;
    }
    EXPECT_EQ(GetMesureStartTime(score, 3), 2 * (TICKS_PER_WHOLE * 3 / 4) + TICKS_PER_WHOLE * 6 / 8) << c.version;
  }
}

TEST_F(OldScoreRecords, BeforeTheBarTableChangesTakeTheHeaderTime) {
  // Version 514 stores no bar table and no time in its changes.
  OldScore s;
  s.key = 10;  // three flats
  s.numerator = 2;
  s.denominator = 4;
  s.changes = std::vector<KeyTimeChange>{{3, 0, 0, 0, 0}};
  Partition score = Read(514, OldScoreRecord(514, s));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(left_, 0u);
  Portee staff = (*score)->portees[0];
  EXPECT_EQ(Accidentals(staff, 0), "..b..bb");
  EXPECT_EQ(Accidentals(staff, 3), ".......");
  EXPECT_EQ(Time(score, 0), "2/4");
  EXPECT_EQ(Time(score, 3), "2/4");
}

TEST_F(OldScoreRecords, FilesFrom1552KeepTheirBarTableAndRescaleWidthsBefore1856) {
  OldScore s;
  s.widths = {100, 15};
  s.barScale = 3;
  Partition score = Read(1600, OldScoreRecord(1600, s));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(left_, 0u);
  ASSERT_EQ((*score)->barTableCount, 2);
  EXPECT_EQ(MesureTable((*score)->barTables[0])[0].widthPerMille, 30);
  EXPECT_EQ(MesureTable((*score)->barTables[0])[1].widthPerMille, 5);  // 4.5 rounds up
  EXPECT_EQ(Time(score, 0), "4/4");
}

TEST_F(OldScoreRecords, CutOrInflatedListsFail) {
  OldScore s;
  s.changes = std::vector<KeyTimeChange>{{1, 1, 3, 4, 4}, {2, 2, 3, 4, 4}};
  s.widths = {10, 20, 30};
  const std::string whole = OldScoreRecord(1500, s);
  ASSERT_NE(Read(1500, whole), nullptr);
  for (size_t cut = whole.size() - 40; cut < whole.size(); ++cut)
    EXPECT_EQ(Read(1500, whole.substr(0, cut)), nullptr) << cut;
  // Counts of 0xFFFF: the change list and the bar table.
  for (const std::string& count : {std::string("\x00\x02", 2), std::string("\x00\x03", 2)}) {
    std::string bad = whole;
    const size_t at = count[1] == 2 ? bad.rfind(std::string("\x00\x02\x00\x01", 4)) : bad.rfind(std::string("\x00\x03\x00\x0a", 4));
    ASSERT_NE(at, std::string::npos);
    bad[at] = '\xff';
    bad[at + 1] = '\xff';
    EXPECT_EQ(Read(1500, bad), nullptr);
  }
}

}  // namespace old_score_records
