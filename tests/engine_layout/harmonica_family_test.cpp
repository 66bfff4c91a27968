// The harmonica family: the built-in models transposed to a staff's key,
// the notes of every row (bends, over-notes, button, valves), the row and
// hole of a pitch, where the marks sit and the boxes of notes and rests.
#include <vector>

#include "engine/layout/harmonica_family.h"
#include "engine/model/object_positions.h"
#include "tests/engine_layout/layout_fixture.h"
#include "toolbox/core/memory.h"

namespace harmonica_family_test {

// A normal staff with hand-set metrics carrying a harmonica table of that
// model and key; its marks written 6 points high, so 10 points apart, its
// area 20 points below the staff's top.
struct HarmonicaFixture : LayoutFixture {
  Portee staff = nullptr;
  FamilyRecord* family = nullptr;
  explicit HarmonicaFixture(int32_t model = 0, int16_t key = 60, bool bends = false, bool over = false) {
    staff = FramedStaff(kPorteeNormal);
    PorteeHeader* header = GetPorteeHeader(staff);
    header->family = NewHandleClear(sizeof(FamilyRecord));
    family = GetOwnFamily(staff);
    family->code = kHarmonicaFamily;
    family->harmonica.model = model;
    family->harmonica.key = key;
    family->harmonica.bends = bends ? 1 : 0;
    family->harmonica.overNotes = over ? 1 : 0;
    family->fonts[0].size = 6;
    family->areaOffset = 20;
    SetPorteeFamily(staff, kHarmonicaFamily);
  }
  HarmonicaNotes Notes() const {
    HarmonicaNotes notes;
    EXPECT_EQ(GetHarmonicaNotes(family->harmonica.model, staff, &notes), 1);
    return notes;
  }
  // The family's sizes as the staff's height update computes them: the
  // staff's top at 100, its bottom line 48 below, line spacing 6.
  void Frame() {
    family->areaOffsetDevice = family->areaOffsetLayout = 20;
    family->spacingDevice = family->spacingLayout = 10;
    family->linesHeightDevice = family->linesHeightLayout = 30;
  }
};

TEST(HarmonicaModels, AModelIsTransposedToTheStaffsKey) {
  const struct {
    int32_t model;
    int16_t key;
    int hole;
    int first, second, firstButton, secondButton, valve1, valve2;
  } cases[] = {
      {0, 62, 0, 62, 64, 0, 0, 0, 0},    // every note two semitones up, no button rows
      {0, 62, 9, 98, 95, 0, 0, 0, 0},
      {0, 60, 0, 60, 62, 0, 0, 0, 0},    // the model's own key: as written
      {7, 62, 0, 62, 64, 0, 0, 63, 73},  // valve notes move too
      {7, 62, 4, 78, 79, 0, 0, 0, 77},   // an empty valve entry stays empty
      {1, 59, 0, 59, 61, 60, 62, 0, 0},  // button rows move where they have notes
      {5, 50, 0, 50, 52, 51, 53, 0, 0},  // a model written in 48
      // Notes pushed out of the MIDI range become none instead of wrapping.
      {0, 127, 9, 0, 0, 0, 0, 0, 0},
      {0, 127, 0, 127, 0, 0, 0, 0, 0},
      {0, -128, 9, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    HarmonicaFixture f(c.model, c.key);
    HarmonicaModel m;
    ASSERT_EQ(GetFamilyInfo(c.model, f.staff, &m), 1);
    EXPECT_EQ(m.firstRow[c.hole], c.first) << c.model << " in " << c.key << " hole " << c.hole;
    EXPECT_EQ(m.secondRow[c.hole], c.second) << c.model << " in " << c.key << " hole " << c.hole;
    EXPECT_EQ(m.firstButton[c.hole], c.firstButton) << c.model << " hole " << c.hole;
    EXPECT_EQ(m.secondButton[c.hole], c.secondButton) << c.model << " hole " << c.hole;
    EXPECT_EQ(m.valveRows[0][c.hole], c.valve1) << c.model << " hole " << c.hole;
    EXPECT_EQ(m.valveRows[1][c.hole], c.valve2) << c.model << " hole " << c.hole;
  }
}

TEST(HarmonicaModels, EveryBuiltInModelIsFoundAndNoOther) {
  const struct {
    int32_t id;
    int16_t holes;
    int16_t chromatic;
    uint8_t valved;
    int16_t split;
  } cases[] = {{0, 10, 0, 0, 0}, {1, 12, 1, 0, 0}, {2, 10, 0, 0, 0}, {3, 10, 0, 0, 0}, {4, 10, 0, 0, 0},
               {5, 16, 1, 0, 5}, {6, 10, 0, 0, 0}, {7, 10, 0, 1, 0}, {8, 10, 0, 1, 0}};
  for (const auto& c : cases) {
    const HarmonicaModel* m = FindHarmonicaModel(c.id);
    ASSERT_NE(m, nullptr) << c.id;
    EXPECT_EQ(m->holeCount, c.holes) << c.id;
    EXPECT_EQ(m->chromatic, c.chromatic) << c.id;
    EXPECT_EQ(m->valved, c.valved) << c.id;
    EXPECT_EQ(m->primeSplit, c.split) << c.id;
  }
  for (int32_t id : {-2, 9, 100, 2000}) EXPECT_EQ(FindHarmonicaModel(id), nullptr) << id;
}

TEST(HarmonicaModels, AModelWithoutABuiltInIsRefusedEverywhere) {
  HarmonicaFixture f(42, 60);
  HarmonicaModel m;
  m.holeCount = 7;
  EXPECT_EQ(GetFamilyInfo(42, f.staff, &m), 0);
  EXPECT_EQ(m.holeCount, 0);
  HarmonicaNotes notes;
  EXPECT_EQ(GetHarmonicaNotes(42, f.staff, &notes), 0);
  int8_t row = 5, hole = 5;
  HarmonicaPitchToHole(f.staff, 60, &row, &hole);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(hole, -1);
  PorteeObjet o = ModelFixture::Note(64, 40320);
  EXPECT_EQ(HarmonicaPointToPitch(f.staff, 0, 0, &o), -2);
  EXPECT_EQ(o.pitch, 64);
}

TEST(HarmonicaNotesRows, EachRowHoldsItsNotes) {
  const struct {
    int32_t model;
    bool bends, over;
    int hole;
    std::vector<std::pair<int, int>> filled;  // row, note; every other row empty
  } cases[] = {
      // A plain diatonic: bends down from the hole's higher note, on the side
      // of that note's row; over-notes a semitone above the higher note.
      {0, true, false, 0, {{0, 62}, {1, 60}, {2, 61}}},
      {0, true, false, 2, {{0, 71}, {1, 67}, {2, 70}, {4, 69}, {6, 68}}},
      {0, true, false, 9, {{0, 93}, {1, 96}, {3, 95}, {5, 94}}},
      {0, false, false, 2, {{0, 71}, {1, 67}}},
      {0, false, true, 0, {{0, 62}, {1, 60}, {15, 63}}},
      {0, false, true, 9, {{0, 93}, {1, 96}, {14, 97}}},
      {0, true, true, 0, {{0, 62}, {1, 60}, {2, 61}, {15, 63}}},
      // The staff's bend switch does not reach a chromatic or valved model:
      // the button rows and the valve rows stand there.
      {1, true, false, 0, {{0, 62}, {1, 60}, {2, 63}, {3, 61}}},
      {7, true, false, 0, {{0, 62}, {1, 60}, {2, 61}, {3, 71}}},
      {7, true, false, 2, {{0, 71}, {1, 67}, {2, 70}, {4, 69}, {6, 68}}},
  };
  for (const auto& c : cases) {
    HarmonicaFixture f(c.model, 60, c.bends, c.over);
    const HarmonicaNotes notes = f.Notes();
    int expected[kHarmonicaRows] = {};
    for (const auto& [row, note] : c.filled) expected[row] = note;
    for (int row = 0; row < kHarmonicaRows; ++row)
      EXPECT_EQ(notes.rows[row][c.hole], expected[row]) << c.model << " hole " << c.hole << " row " << row;
  }
}

TEST(HarmonicaHoles, APitchFindsItsFirstRowAndLowestHole) {
  const struct {
    bool bends;
    int16_t pitch;
    int row, hole;
  } cases[] = {
      {false, 60, 1, 0}, {false, 62, 0, 0}, {false, 72, 1, 3},
      {false, 61, -1, -1}, {true, 61, 2, 0}, {false, 0, -1, -1}, {false, -1, -1, -1}, {false, 127, -1, -1},
  };
  for (const auto& c : cases) {
    HarmonicaFixture f(0, 60, c.bends);
    int8_t row = 0, hole = 0;
    HarmonicaPitchToHole(f.staff, c.pitch, &row, &hole);
    EXPECT_EQ(row, c.row) << c.pitch;
    EXPECT_EQ(hole, c.hole) << c.pitch;
  }
}

TEST(HarmonicaHoles, TheNearestHoleToThePreferredOneWins) {
  HarmonicaFixture f(1, 60);  // chromatic: 72 on holes 3 and 4, 84 on 7 and 8
  const HarmonicaNotes notes = f.Notes();
  const struct {
    int row, pitch, preferred, hole;
  } cases[] = {{1, 72, 0, 3}, {1, 72, 4, 4}, {1, 72, 11, 4}, {1, 84, 0, 7}, {1, 84, 8, 8},
               {1, 61, 0, -1}, {16, 60, 0, -1}, {-1, 60, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(FindHoleForNote(&notes, c.row, c.pitch, c.preferred), c.hole) << c.row << " " << c.pitch;
}

TEST(HarmonicaMarks, RowsGoUpOrDownFromTheArea) {
  const struct {
    uint8_t inverted;
    int32_t notation, variant, rowSelect;
    int direction;
    int16_t p0, p1, p2, p3;
  } cases[] = {
      // The bottom line (48) lies below the area's end (20 + 30): the rows go
      // down from the area's top, 120.
      {0, 0, 0, 0, 1, 120, 130, 130, 140},
      {0, 1, 0, 0, 1, 120, 130, 140, 150},
      // Inverted: they go up from the area's end, 150.
      {1, 0, 0, 0, -1, 150, 150, 150, 140},
      {1, 1, 0, 0, -1, 150, 150, 140, 130},
      // Variant 4 moves the rows up a spacing and picks P3 by the row.
      {1, 1, 4, 1, -1, 150, 140, 130, 140},
      {1, 1, 4, 0, -1, 150, 140, 130, 130},
      {0, 1, 4, 1, 1, 120, 130, 140, 130},
      {0, 1, 4, -1, 1, 120, 130, 140, 150},
  };
  for (const auto& c : cases) {
    HarmonicaFixture f;
    f.Frame();
    f.family->harmonica.inverted = c.inverted;
    f.family->harmonica.notation = c.notation;
    f.family->harmonica.variant = c.variant;
    for (bool device : {true, false}) {
      int16_t p[4];
      EXPECT_EQ(HarmonicaRowPositions(device, f.staff, c.rowSelect, &p[0], &p[1], &p[2], &p[3]), c.direction);
      EXPECT_EQ(p[0], c.p0);
      EXPECT_EQ(p[1], c.p1);
      EXPECT_EQ(p[2], c.p2);
      EXPECT_EQ(p[3], c.p3) << int(c.inverted) << " " << c.notation << " " << c.variant << " " << c.rowSelect;
    }
  }
}

TEST(HarmonicaMarks, NotesSitOnTheirMarkRowAndRestsOneSpacingIn) {
  const struct {
    int32_t notation;
    int pitch;
    uint8_t stringByte;
    int32_t device, layout;
  } cases[] = {
      {0, 60, 0, 140, 140},
      {2, 60, 0, 150, 140},  // kind 2: the row bit picks P1 or P2 in layout units
      {2, 60, 1, 150, 130},
      {0, -1, 0, 126, 126},  // a rest: area top + the staff's spacing
      {3, 60, 0, 126, 126},  // an unknown notation kind places it like a rest
  };
  for (const auto& c : cases) {
    HarmonicaFixture f;
    f.Frame();
    f.family->harmonica.notation = c.notation;
    PorteeObjet o = ModelFixture::Note(c.pitch, 40320);
    ObjetString(o) = c.stringByte;
    uint8_t display = 0;
    EXPECT_EQ(GetHarmonicaObjetY(f.staff, 0, 0, &o, &display), c.device) << c.notation << " " << c.pitch;
    EXPECT_EQ(display, 2);
    display = 0;
    EXPECT_EQ(GetHarmonicaObjetYLayout(f.staff, 0, 0, &o, &display), c.layout) << c.notation << " " << c.pitch;
    EXPECT_EQ(display, 2);
  }
}

TEST(HarmonicaMarks, TheSpacingFollowsTheMarkTextSize) {
  const struct {
    int16_t size;
    int32_t zoom;
    float device, layout;
    int16_t linesDevice, linesLayout;
  } cases[] = {{12, 72, 16, 16, 48, 48}, {12, 144, 32, 16, 96, 48}, {0, 72, 4, 4, 12, 12}};
  for (const auto& c : cases) {
    HarmonicaFixture f;
    gDrawingZoom = c.zoom;
    f.family->fonts[0].size = c.size;
    EXPECT_EQ(ComputeHarmonicaMetrics(f.staff), c.linesLayout);
    EXPECT_FLOAT_EQ(f.family->spacingDevice, c.device);
    EXPECT_FLOAT_EQ(f.family->spacingLayout, c.layout);
    EXPECT_EQ(f.family->linesHeightDevice, c.linesDevice);
    EXPECT_EQ(GetHarmonicaLinesHeight(f.staff, 1), c.linesDevice);
  }
  LayoutFixture plain;
  EXPECT_EQ(GetHarmonicaLinesHeight(plain.Staff(kPorteeNormal), 0), 0);
}

TEST(HarmonicaBoxes, ARestHasABoxOnlyWhenTheFlagAsksForIt) {
  const struct {
    uint8_t flags;
    bool boxed;
  } cases[] = {{0, false}, {kTablatureWithNotation, false}, {kTablatureRestBoxes, true}};
  for (const auto& c : cases) {
    HarmonicaFixture f;
    f.Frame();
    f.family->tablatureFlags = c.flags;
    const int i = LayoutFixture::Add(f.staff, ModelFixture::Note(kRestPitch, 40320), 0);
    int32_t box[4] = {0, 0, 0, 0};
    EXPECT_EQ(GetHarmonicaObjetBox(f.staff, i, box), 1);
    if (c.boxed) {
      EXPECT_LT(box[2], box[3]);
      EXPECT_LT(box[0], box[1]);
    } else {
      for (int32_t v : box) EXPECT_EQ(v, -1);
    }
  }
}

TEST(HarmonicaBoxes, ANoteBoxFramesItsMarkAndStacksChordMarks) {
  const struct {
    uint8_t inverted;
    uint8_t stringByte;
    int32_t top, bottom;
  } cases[] = {
      {0, 0x00, 122, 142},  // down: from the area's top + 2 to P3 + 2
      {0, 0x20, 152, 162},  // stacked one step: (2 - 1) x 10 + 2 + P3
      {1, 0x00, 132, 152},  // up: from P3 - spacing + 2 to P0 + 2
      {1, 0x10, 122, 132},  // P3 - (2 x 10 - 2)
  };
  for (const auto& c : cases) {
    HarmonicaFixture f;
    f.Frame();
    f.family->harmonica.inverted = c.inverted;
    PorteeObjet o = ModelFixture::Note(60, 40320);
    ObjetString(o) = c.stringByte;
    const int i = LayoutFixture::Add(f.staff, o, 0);
    int32_t box[4] = {0, 0, 0, 0};
    EXPECT_EQ(GetHarmonicaObjetBox(f.staff, i, box), 1);
    EXPECT_EQ(box[1] - box[0], 12);  // 4 points left of the note, 8 right
    EXPECT_EQ(box[2], c.top) << int(c.inverted) << " " << int(c.stringByte);
    EXPECT_EQ(box[3], c.bottom) << int(c.inverted) << " " << int(c.stringByte);
  }
}

TEST(HarmonicaPoints, APointTakesTheRowOfItsSideAtTheHoleOfTheNoteThere) {
  HarmonicaFixture f(0, 60);
  f.Frame();
  f.family->harmonica.notation = 2;
  PorteeObjet held = ModelFixture::Note(64, 40320);
  ObjetFret(held) = 2;  // hole 3: 67 and 71
  LayoutFixture::Add(f.staff, held, 0);
  const int32_t x = GetObjetX(f.staff, 0);
  const struct {
    int32_t y;
    int pitch;
  } cases[] = {{125, 67}, {120, 67}, {130, 71}, {119, 71}};  // rows go down: P0 120, P1 130
  for (const auto& c : cases) {
    PorteeObjet o = ModelFixture::Note(50, 40320);
    EXPECT_EQ(HarmonicaPointToPitch(f.staff, x, c.y, &o), c.pitch) << c.y;
    EXPECT_EQ(o.pitch, c.pitch);
  }
}

}  // namespace harmonica_family_test
