// Hairpins from pairs of thin oblique lines: crescendo and decrescendo
// directions on the staff, or a marcato on the note under a short one.
#include <cmath>

#include "recognition/directions/directions.h"
#include "recognition/records/effect_records.h"
#include "tests/recognition/beam_page.h"

namespace hairpins_test {

constexpr float kThin = 1;

class Hairpins : public BeamPage {
 protected:
  // Directions of bar 0 of staff 0, in order.
  std::vector<RecSymbol*> Directions() {
    std::vector<RecSymbol*> found;
    for (long i = 0; i < CountSymbols(bar(0)->symbols); ++i)
      if (at(i).kind == kSymbolDirection) found.push_back(&at(i));
    return found;
  }
};

TEST_F(Hairpins, OpeningRightwardsMakesCrescendoStartAndEnd) {
  // 10 interlines long, below staff 0, meeting at the left.
  const long upper = AddLine(200, 160, 300, 155, kThin);
  const long lower = AddLine(200, 160, 300, 165, kThin);
  ASSERT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
  EXPECT_EQ(line(upper).state, OBLIC_LINE_PROCESSED_AS_CRESCENDO);
  EXPECT_EQ(line(lower).state, OBLIC_LINE_PROCESSED_AS_CRESCENDO);
  const auto directions = Directions();
  ASSERT_EQ(directions.size(), 2u);
  EXPECT_EQ(directions[0]->direction.directionKind, 1);
  EXPECT_FLOAT_EQ(directions[0]->xPage, 200);
  EXPECT_EQ(directions[1]->direction.directionKind, 2);
  EXPECT_FLOAT_EQ(directions[1]->xPage, 300);
  EXPECT_NEAR(directions[1]->direction.directionValue, 1.0f, 1e-4);  // opening of 10 units
  const FloatRect& box = directions[1]->direction.directionBox;
  EXPECT_FLOAT_EQ(box.left, 200);
  EXPECT_FLOAT_EQ(box.top, 155);
  EXPECT_FLOAT_EQ(box.right, 300);
  EXPECT_FLOAT_EQ(box.bottom, 165);
}

TEST_F(Hairpins, ClosingRightwardsMakesDecrescendoWithItsOpeningOnTheStart) {
  const long upper = AddLine(200, 152, 300, 160, kThin);
  AddLine(200, 168, 300, 160, kThin);
  ASSERT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
  const auto directions = Directions();
  ASSERT_EQ(directions.size(), 2u);
  EXPECT_EQ(directions[0]->direction.directionKind, 3);
  EXPECT_NEAR(directions[0]->direction.directionValue, 1.6f, 1e-4);
  EXPECT_EQ(directions[1]->direction.directionKind, 4);
}

TEST_F(Hairpins, ShortClosingHairpinOverANoteIsAMarcato) {
  RecSymbol* note = Add(Note(200));
  // 2 interlines wide (under 2.5), each line longer than 3 interlines.
  const long upper = AddLine(196, 55, 216, 80, kThin);
  AddLine(196, 105, 216, 80, kThin);
  ASSERT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
  EXPECT_TRUE(Directions().empty());
  const EffectRecord* marcato = FindEffect(note, ARTICULATION_MARCATO);
  ASSERT_NE(marcato, nullptr);
  EXPECT_EQ(marcato->glyphCode, 62);
}

TEST_F(Hairpins, LinesThatAreNoHairpinStayFree) {
  struct Case {
    const char* what;
    float x1, y1, x2, y2;  // the partner; the line is (200,160)-(300,155)
    float thickness;
  };
  const Case cases[] = {
      {"partner too thick", 200, 160, 300, 165, 5},
      {"partner much shorter", 200, 160, 250, 165, kThin},
      {"ends far apart at both sides", 200, 230, 300, 235, kThin},
      {"parallel, no opening", 200, 162, 300, 157, kThin},
  };
  for (const Case& c : cases) {
    while (CountObliqueLines(page_()->obliqueLines) > 0)
      RemoveRecordAt(page_()->obliqueLines, 0, sizeof(ObliqueLine));
    const long first = AddLine(200, 160, 300, 155, kThin);
    AddLine(c.x1, c.y1, c.x2, c.y2, c.thickness);
    EXPECT_FALSE(DetectHairpin(document_, page_(), &line(first))) << c.what;
    EXPECT_EQ(line(first).state, 0) << c.what;
  }
}

TEST_F(Hairpins, ShortOrFlatOrZeroLengthLinesAreNoHairpin) {
  const long flat = AddLine(200, 160, 300, 160, kThin);
  AddLine(200, 160, 300, 170, kThin);
  EXPECT_FALSE(DetectHairpin(document_, page_(), &line(flat)));
  const long shortLine = AddLine(400, 160, 425, 158, kThin);
  AddLine(400, 160, 425, 162, kThin);
  EXPECT_FALSE(DetectHairpin(document_, page_(), &line(shortLine)));
  ObliqueLine point;
  std::memset(&point, 0, sizeof point);
  point.x1 = point.x2 = 600;
  point.y1 = point.y2 = 160;
  point.slope = 1;
  ASSERT_TRUE(AppendRecord(&page_()->obliqueLines, &point, sizeof point));
  AppendRecord(&page_()->obliqueLines, &point, sizeof point);
  EXPECT_FALSE(DetectHairpin(document_, page_(), ObliqueLineAt(page_()->obliqueLines, 4)));
}

TEST_F(Hairpins, HairpinStartingInsideTheStaffMakesNoDirection) {
  const long upper = AddLine(200, 120, 300, 115, kThin);
  AddLine(200, 120, 300, 125, kThin);
  EXPECT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
  EXPECT_TRUE(Directions().empty());
}


TEST_F(Hairpins, HairpinLinesCountInTheWedgeLineWidth) {
  const long upper = AddLine(200, 160, 300, 155, 1);
  AddLine(200, 160, 300, 165, 2);
  AddLine(400, 160, 500, 150, 1);  // alone: no hairpin
  ASSERT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
  EXPECT_FALSE(DetectHairpin(document_, page_(), &line(2)));
  EXPECT_FLOAT_EQ(document_->wedgeLineWidthSum.count, 2);
  EXPECT_FLOAT_EQ(document_->wedgeLineWidthSum.sum, 3);
}


TEST_F(Hairpins, InAGapOfASystemBelongsToTheStaffAboveUnlessItStandsOnTheOneBelow) {
  // Staff 0 (100-140) and staff 1 (200-240), halfway at 170. Within a
  // system a hairpin printed under its staff often reaches past halfway:
  // it stays with the staff above unless its middle lies within an
  // interline of staff 1's top line. Between systems the band decides.
  struct Case {
    const char* name;
    std::vector<StaffRange> systems;
    float y;
    int staff;
  };
  const Case cases[] = {
      {"one system, past halfway", {{0, 1}}, 178, 0},
      {"one system, before halfway", {{0, 1}}, 165, 0},
      {"one system, standing on staff 1", {{0, 1}}, 193, 1},
      {"two systems, past halfway", {{0, 0}, {1, 1}}, 175, 1},
      {"two systems, before halfway", {{0, 0}, {1, 1}}, 165, 0},
      {"one system, hairpin on staff 1's lines", {{0, 1}}, 215, 1},
      {"one system, hairpin under the last staff", {{0, 1}}, 260, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetSystems(0, c.systems);
    // Starts left of the staves' lines so that staff 1's own is not dropped.
    const long upper = AddLine(200, c.y, 300, c.y - 5, kThin);
    AddLine(200, c.y, 300, c.y + 5, kThin);
    ASSERT_TRUE(DetectHairpin(document_, page_(), &line(upper)));
    int found = -1, count = 0;
    for (int staff = 0; staff < 2; ++staff)
      for (long b = 0; b < 2; ++b)
        for (long i = 0; i < CountSymbols(bar(b, staff)->symbols); ++i)
          if (SymbolAt(bar(b, staff)->symbols, i)->kind == kSymbolDirection) {
            found = staff;
            ++count;
          }
    if (c.y >= StaffTop(1) && c.y <= StaffBottom(1)) {
      EXPECT_EQ(count, 0);  // on the lines of its staff: dropped
      continue;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(found, c.staff);
  }
}

}  // namespace hairpins_test
