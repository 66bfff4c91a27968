// A staff's family block read from a native file: the stored neck replaces
// the table's data and the family's handlers are installed; blocks a staff
// cannot take leave it as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/layout/score_layout.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/staff_header.h"
#include "tests/engine_files/old_staff_layouts.h"
#include "tests/engine_files/staff_record_support.h"

namespace family_blocks {

using namespace staff_records;
using old_layouts::Bytes;
using old_layouts::OldStaff;
using old_layouts::OldStaffRecord;

constexpr uint16_t kVersion = 0x9700;

// A fretted family block of the current version: the strings as open
// pitch, frets and first fret; capo and display mode.
std::string FamilyBlock(int32_t code, const std::vector<FamilyString>& strings, int capo = 0, int mode = 0) {
  Bytes b;
  b.u8(1).u32(code).u16(static_cast<int>(strings.size()));
  for (const FamilyString& s : strings) b.u16(s.field2).u16(s.field1).u16(s.field3);
  b.u8(0).u8(0).zeros(10).u16(9).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.u16(140).u8(mode).u8(0).u16(0);
  b.u16(0).u16(0).u16(capo).u8(0).u8(0).u8(0).u8(0);  // tuning block without a tuning
  b.u8(0);                                            // no family-3000 block
  b.u8(1).u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13).u16(3).str("Arial").font(kVersion).font(kVersion);
  return b.out;
}

struct Held {
  Portee staff;
};

class FamilyBlocks : public StaffRecordTest {
 protected:
  void SetUp() override {
    StaffRecordTest::SetUp();
    InstallLayoutServices();
  }
  void TearDown() override {
    SetPorteeLayoutServices(PorteeLayoutServices{});
    StaffRecordTest::TearDown();
  }
  // The staff joins the test's score, which owns it: a staff outside any
  // score is served by no family table.
  Portee Read(const std::string& bytes) { return ReadStaff(bytes, kVersion, TICKS_PER_WHOLE, score_); }
  static std::string Record(int kind, const std::string& family) {
    OldStaff s;
    s.kind = kind;
    s.family = family;
    return OldStaffRecord(kVersion, s);
  }
};

TEST_F(FamilyBlocks, ATablatureStaffTakesTheStoredNeckAndTheFrettedSet) {
  Held held{Read(Record(kPorteeTablature, FamilyBlock(1001, {{64, 20, 0}, {59, 20, 0}}, 2, 2)))};
  ASSERT_NE(held.staff, nullptr);
  EXPECT_EQ(memory_stream::Left(), 0u);
  const FamilyRecord* family = GetOwnFamily(held.staff);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->code, 1001);
  EXPECT_EQ(FamilyStringCount(family), 2);
  EXPECT_EQ(FamilyStringAt(family, 1).field1, 59);
  EXPECT_EQ(family->capo, 2);
  EXPECT_EQ(family->displayMode, 2);
  EXPECT_EQ(family->areaOffset, 140);
  EXPECT_EQ(family->familyFlag, 1);
  EXPECT_EQ(family->shared, 0);
  EXPECT_EQ((*held.staff)->handlers.objetYProc, &GetFrettedObjetY);
  EXPECT_EQ((*held.staff)->handlers.objetBoxProc, &GetFrettedObjetBox);
}

TEST_F(FamilyBlocks, WritingAndReadingKeepTheNeck) {
  Held held{Read(Record(kPorteeTablature, FamilyBlock(1001, {{62, 21, 0}, {57, 21, 3}}, 4, 1)))};
  ASSERT_NE(held.staff, nullptr);
  GetOwnFamily(held.staff)->tablatureFlags = kTablatureRestBoxes;
  GetOwnFamily(held.staff)->markOffset = -2;
  Held again{Read(WriteStaff(held.staff))};
  ASSERT_NE(again.staff, nullptr);
  const FamilyRecord* family = GetOwnFamily(again.staff);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(FamilyStringAt(family, 1).field3, 3);
  EXPECT_EQ(family->capo, 4);
  EXPECT_EQ(family->displayMode, 1);
  EXPECT_EQ(family->areaOffset, 140);
  EXPECT_EQ(family->tablatureFlags, kTablatureRestBoxes);
  EXPECT_EQ(family->markOffset, -2);
}

// A neck holds at most 16 strings: the rest are read past, not kept.
TEST_F(FamilyBlocks, ABlockOf255StringsKeepsSixteen) {
  std::vector<FamilyString> strings;
  for (int i = 0; i < 255; ++i) strings.push_back({static_cast<int16_t>(i % 128), 20, 0});
  Held held{Read(Record(kPorteeTablature, FamilyBlock(0, strings)))};
  ASSERT_NE(held.staff, nullptr);
  EXPECT_EQ(memory_stream::Left(), 0u);
  const FamilyRecord* family = GetOwnFamily(held.staff);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(FamilyStringCount(family), 16);
  EXPECT_EQ(FamilyStringAt(family, 15).field1, 15);
  UpdatePorteeHeight(held.staff);
  int8_t string = 0, fret = 0;
  FrettedPitchToStringFret(held.staff, 30, &string, &fret);
  EXPECT_EQ(string, 11);
}

TEST_F(FamilyBlocks, NecksOfImpossibleFretsAnswerWithoutHarm) {
  Held held{Read(Record(kPorteeTablature, FamilyBlock(0, {{40, -5, 0}, {45, 300, -7}})))};
  ASSERT_NE(held.staff, nullptr);
  int8_t string = 0, fret = 0;
  FrettedPitchToStringFret(held.staff, 44, &string, &fret);
  EXPECT_EQ(string, -1);
  FrettedPitchToStringFret(held.staff, 127, &string, &fret);
  EXPECT_EQ(string, 1);
  EXPECT_EQ(fret, 82);
  EXPECT_EQ(GetFrettedPitch(held.staff, 3, 1), 55);
  UpdatePorteeHeight(held.staff);
}

TEST_F(FamilyBlocks, CodeThreeThousandIsRefusedWithItsMessage) {
  Bytes b;
  b.u8(1).u32(3000).u16(1).u16(20).u16(40).u16(0).u8(0).u8(0).zeros(10).u16(12).u16(0).u8(0).u8(0).u8(0).u8(0);
  b.u16(0).u8(0).u8(0).u16(0).zeros(6).u8(0).u8(0).u8(0).u8(0);
  b.u8(0);
  b.u8(0).u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13).u16(3).str("Arial").font(kVersion).font(kVersion);
  Held held{Read(Record(kPorteeTablature, b.out))};
  ASSERT_NE(held.staff, nullptr);
  EXPECT_EQ(Alerts().size(), 1u);
  // The staff keeps the table it was made with.
  const FamilyRecord* family = GetOwnFamily(held.staff);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->code, 0);
  EXPECT_EQ(FamilyStringCount(family), 0);
  EXPECT_EQ((*held.staff)->handlers.objetYProc, &GetFrettedObjetY);
}

TEST_F(FamilyBlocks, StavesThatTakeNoFamilyOrAnyKind) {
  const struct {
    int kind;
    bool installed;
  } cases[] = {{kPorteeGrid, false}, {kPorteeLyrics, false}, {kPorteeTempo, true}, {kPorteeNormal, true}};
  for (const auto& c : cases) {
    Held held{Read(Record(c.kind, FamilyBlock(1001, {{64, 20, 0}})))};
    ASSERT_NE(held.staff, nullptr) << c.kind;
    EXPECT_EQ(GetOwnFamily(held.staff) != nullptr, c.installed) << c.kind;
    if (!c.installed) continue;
    EXPECT_EQ((*held.staff)->handlers.objetY2Proc, &GetObjetY2) << c.kind;
    UpdatePorteeSizes(held.staff);
    ComputePorteeGlyphMetrics(held.staff);
  }
}

// What the layout asks of a fretted staff: the string spacing, and each
// object's box and fret-mark width.
struct FrettedGeometry {
  float spacing;
  std::vector<std::vector<int32_t>> boxes;
  std::vector<int16_t> markWidths;
};

FrettedGeometry GeometryOf(Portee staff) {
  UpdatePorteeHeight(staff);  // as a load does: the family's sizes follow its text style
  FrettedGeometry g{GetOwnFamily(staff)->spacingLayout, {}, {}};
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    int32_t box[4] = {0, 0, 0, 0};
    (*staff)->handlers.objetBoxProc(staff, i, box);
    // Only the staff's own top may differ between two staves of a score.
    const int32_t top = (*staff)->metrics.topLayout;
    g.boxes.push_back({box[0], box[1], box[2] - top, box[3] - top});
    g.markWidths.push_back(GetFretMarkWidth(staff, &Objets(staff)[i]));
  }
  return g;
}

// A tablature staff made in the program, not read from a file, must lay its
// objects out as it will once saved and opened again.
TEST_F(FamilyBlocks, ATablatureStaffReadBackKeepsItsBoxesSpacingAndMarks) {
  Portee staff = AddPortee(score_, kPorteeTablature, 1);
  ASSERT_NE(staff, nullptr);
  FamilyRecord* family = GetOwnFamily(staff);
  ASSERT_NE(family, nullptr);
  const FamilyString strings[] = {{64, 20, 0}, {59, 20, 0}, {55, 20, 0}, {50, 20, 0}};
  ASSERT_TRUE(SetFamilyStrings(family, strings, 4));
  // A font with real widths when one is installed, so that a width measured
  // with another style shows.
  constexpr int16_t kMeasured = 40;
  const bool measured = AddFileFont("DejaVu Sans", kDejaVuSansFile, kMeasured);
  family->fonts[0] = FontSpec{measured ? kMeasured : kArial, 1, 12, {0, 0, 0}};
  family->tablatureFlags = kTablatureRestBoxes;
  family->markOffset = 3;
  const struct {
    int pitch;
    int fret;
    int string;
  } objects[] = {{64, 0, 0}, {61, 2, 1}, {-1, 0, 0}, {62, 12, 3}};
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o;
    InitObjet(&o, objects[i].pitch, kTicksPerQuarter);
    ObjetFret(o) = static_cast<uint8_t>(objects[i].fret);
    ObjetString(o) = static_cast<uint8_t>(objects[i].string);
    AddObjet(staff, &o, i * kTicksPerQuarter);
  }
  const FrettedGeometry made = GeometryOf(staff);
  EXPECT_FLOAT_EQ(made.spacing, 13.0f);
  if (measured) {
    EXPECT_GT(made.markWidths[0], 0);
    EXPECT_LT(made.markWidths[0], made.markWidths[3]);  // "0" against "12"
  }

  Held again{Read(WriteStaff(staff))};
  ASSERT_NE(again.staff, nullptr);
  const FrettedGeometry read = GeometryOf(again.staff);
  EXPECT_FLOAT_EQ(read.spacing, made.spacing);
  EXPECT_EQ(read.markWidths, made.markWidths);
  ASSERT_EQ(read.boxes.size(), made.boxes.size());
  for (size_t i = 0; i < made.boxes.size(); ++i) EXPECT_EQ(read.boxes[i], made.boxes[i]) << "object " << i;
}

}  // namespace family_blocks
