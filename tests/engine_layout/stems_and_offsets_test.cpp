#include "engine/model/object_positions.h"
#include "tests/engine_layout/layout_fixture.h"
#include "toolbox/graphics/quickdraw.h"

namespace stems_and_offsets_test {

// Frame: bottom line at 148, spacing 6 (half-space 3); middle line at 136.
// A note whose y is k half-spaces below the middle line: y = 136 + 3k.
TEST(Stems, LengthenedOnlyTowardsTheMiddleLine) {
  const struct {
    const char* what;
    int pitch;
    bool down;
    int8_t explicitLength;
    uint8_t size;
    int16_t want;
  } cases[] = {
      {"explicit length", 50, false, -12, 100, -12},
      {"middle line, stem up", 71, false, 0, 100, 21},
      {"five half-spaces below, up: 15 is short", 62, false, 0, 100, 21},
      {"nine half-spaces below, up", 55, false, 0, 100, 27},
      {"nine half-spaces below, down", 55, true, 0, 100, 21},
      {"nine half-spaces above, down", 86, true, 0, 100, 27},
      {"nine half-spaces below at half size", 55, false, 0, 50, 55},
      {"size 0 counts as no length", 55, false, 0, 0, 21},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    Portee staff = f.FramedStaff();
    int i = LayoutFixture::Add(staff, ModelFixture::Note(c.pitch, 40320), 0);
    PorteeObjet& o = Objets(staff)[i];
    if (c.down) o.flags |= kStemDown;
    ObjetStemLength(o) = c.explicitLength;
    ObjetSize(o) = c.size;
    EXPECT_EQ(ComputeStemEnd(staff, &o, i, false), c.want) << c.what;
  }
}

TEST(Stems, BeamedNeighboursBendTheLength) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  // G3, nine half-spaces below the middle line, beamed to a higher note.
  int i = LayoutFixture::Add(staff, ModelFixture::Note(55, 20160), 0);
  LayoutFixture::Add(staff, ModelFixture::Note(57, 20160), 20160);
  Objets(staff)[i].flags |= kTiedOnward;
  EXPECT_EQ(ComputeStemEnd(staff, &Objets(staff)[i], i, false), 26);
  // Beamed to a lower note: one more.
  Objets(staff)[i + 1].pitch = 53;
  EXPECT_EQ(ComputeStemEnd(staff, &Objets(staff)[i], i, false), 28);
}

TEST(Stems, ThePreviousChordCountsFromItsLastMember) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  // A chord of D5 and B4 beamed to the chord of G3 and E3.
  int a = LayoutFixture::Add(staff, ModelFixture::Note(74, 20160), 0);
  PorteeObjet b4 = ModelFixture::Note(71, 20160);
  AddObjetToChord(staff, &b4, 0);
  int first = LayoutFixture::Add(staff, ModelFixture::Note(55, 20160), 20160);
  PorteeObjet e3 = ModelFixture::Note(52, 20160);
  AddObjetToChord(staff, &e3, 20160);
  int last = first;
  while (Objets(staff)[last].flags & kChordNext) ++last;
  int previous = last;
  while (previous > a && GetObjetTime(staff, previous - 1) == 20160) --previous;
  --previous;  // the last member of the first chord
  ASSERT_EQ(GetObjetTime(staff, previous), 0);
  Objets(staff)[previous].flags |= kTiedOnward;
  for (int k = first; k <= last; ++k) Objets(staff)[k].flags &= static_cast<uint8_t>(~kTiedOnward);
  int g3 = Objets(staff)[first].pitch == 55 ? first : first + 1;
  // Lower than the previous chord's last member, stem up: one less.
  EXPECT_EQ(ComputeStemEnd(staff, &Objets(staff)[g3], g3, false), 26);
}

TEST(Stems, DefaultOnlyAndBadIndexes) {
  LayoutFixture f;
  Portee staff = f.FramedStaff();
  (*f.score)->stemLengthSetting = 3;
  PorteeObjet o = ModelFixture::Note(55, 40320);
  EXPECT_EQ(ComputeStemEnd(staff, &o, 0, true), 24);
  EXPECT_EQ(ComputeStemEnd(staff, &o, 99, false), 24);
  EXPECT_EQ(ComputeStemEnd(staff, &o, -1, false), 24);
}

TEST(NoteOffsets, APercentOfTheRoomBesideTheNote) {
  const struct {
    int8_t percent;
    bool quarterHead;
    int32_t want;
  } cases[] = {
      {50, false, 10},  // ((60 / 2) - 10) x 50 / 100
      {50, true, 14},   // ((60 / 2) - 2) x 50 / 100
      {0, false, 0},
      {100, false, 20},
  };
  for (const auto& c : cases) {
    LayoutFixture f;
    f.Bars({{4, 4}});
    Portee staff = f.FramedStaff();
    (*f.score)->headWidthSwitches[0] = c.quarterHead;
    (*f.score)->headWidthSwitches[1] = c.quarterHead;
    // The end two ticks before the note's end stands 60 units right of it.
    int32_t e = WidthToTicks(60) + 2;
    ASSERT_EQ(TimeToX(f.score, e - 2) - TimeToX(f.score, 0), 60);
    int i = LayoutFixture::Add(staff, ModelFixture::Note(60, e), 0);
    ObjetXOffset(Objets(staff)[i]) = c.percent;
    EXPECT_EQ(GetObjetXOffset(nullptr, staff, i), c.want) << int(c.percent) << c.quarterHead;
    EXPECT_EQ(GetObjetXOffset(f.score, staff, i), c.want) << int(c.percent) << c.quarterHead;
    // The object's x carries its own shift.
    EXPECT_EQ(GetObjetX(staff, i), TimeToX(f.score, 0) + c.want) << int(c.percent) << c.quarterHead;
  }
}

TEST(NoteOffsets, NoneOnStepStavesOrOutsideTheObjects) {
  LayoutFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.FramedStaff(kPorteeGrid);
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 0);
  ObjetXOffset(Objets(staff)[i]) = 50;
  EXPECT_EQ(GetObjetXOffset(nullptr, staff, i), 0);
  Portee normal = f.FramedStaff();
  EXPECT_EQ(GetObjetXOffset(nullptr, normal, 3), 0);
}

// Shifted left as the first chord of its bar: the room runs back to the
// bar's start plus its signature-change width.
TEST(NoteOffsets, LeftOfTheFirstChordOfABar) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  Portee staff = f.FramedStaff();
  int i = LayoutFixture::Add(staff, ModelFixture::Note(60, 40320), 161280);
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  MesureRecord& bar = MesureTable((*f.score)->barTables[0])[1];
  bar.leadingWidth = 30;
  bar.changeWidth = 10;
  ObjetXOffset(Objets(staff)[i]) = -100;
  // e = bar x - (30 - 10); c = bar x: g = 20 / 2.
  EXPECT_EQ(GetObjetXOffset(f.score, staff, i), -10);
}

TEST(StaffColour, SecondaryStavesDrawGrey) {
  LayoutFixture f;
  Portee staff = f.Staff();
  (*staff)->groupRole = 1;
  GrafPort port{};
  GrafPtr previous = GetPort();
  OpenPort(&port);
  SetPort(&port);
  SetPorteeForeColor(staff, RGBColor{0xFFFF, 0, 0});
  EXPECT_EQ(port.rgbFgColor.red, 0x8000);
  EXPECT_EQ(port.rgbFgColor.green, 0x8000);
  (*staff)->groupRole = 0;
  SetPorteeForeColor(staff, RGBColor{0xFFFF, 0, 0});
  EXPECT_EQ(port.rgbFgColor.red, 0xFFFF);
  SetPort(previous);
  ClosePort(&port);
  SetPort(nullptr);
  SetPorteeForeColor(staff, RGBColor{0, 0, 0});
  SetPort(previous);
}

}  // namespace stems_and_offsets_test
