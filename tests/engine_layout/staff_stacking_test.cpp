#include <array>

#include "engine/layout/staff_geometry.h"
#include "tests/engine_layout/layout_fixture.h"

namespace staff_stacking_test {

std::array<int32_t, 2> Band(Portee staff) {
  return {(*staff)->metrics.frame[kFrameTop], (*staff)->metrics.frame[kFrameBottom]};
}

using BandList = std::array<int32_t, 2>;

// Heights at 72 dpi: a normal staff 72, a grid staff 14, a voice staff 68.
TEST(StaffStacking, ShownStavesStackAndAHiddenOneTakesNoHeight) {
  LayoutFixture f;
  Portee normal = f.Staff();
  Portee hidden = f.Staff();
  Portee grid = f.Staff(kPorteeGrid);
  Portee voice = f.Staff(kPorteeVoice);
  (*hidden)->shown = 0;
  LayoutPorteesVertically(f.score);
  EXPECT_EQ(Band(normal), (BandList{0, 72}));
  EXPECT_EQ(Band(hidden), (BandList{72, 72}));
  EXPECT_EQ((*hidden)->metrics.height.layout, 0);
  EXPECT_EQ(Band(grid), (BandList{72, 86}));
  EXPECT_EQ(Band(voice), (BandList{86, 154}));
  for (Portee staff : {normal, hidden, grid, voice}) {
    EXPECT_EQ((*staff)->metrics.frame[kFrameLeft], 0);
    EXPECT_EQ((*staff)->metrics.frame[kFrameRight], kPorteeFrameRight);
  }

  // Shown again, the staff gets its height back from its nominal size.
  (*hidden)->shown = 1;
  LayoutPorteesVertically(f.score);
  EXPECT_EQ(Band(hidden), (BandList{72, 144}));
  EXPECT_EQ(Band(voice), (BandList{158, 226}));
}

TEST(StaffStacking, AGroupSharesTheBandAndSizesOfItsFirstStaff) {
  LayoutFixture f;
  Portee first = f.Staff();
  Portee member = f.Staff(kPorteeGrid);
  Portee after = f.Staff(kPorteeGrid);
  (*first)->groupRole = 1;
  (*member)->groupRole = 2;
  LayoutPorteesVertically(f.score);
  EXPECT_EQ(Band(first), (BandList{0, 72}));
  EXPECT_EQ(Band(member), (BandList{0, 72}));
  EXPECT_EQ((*member)->metrics.height.layout, 72);
  EXPECT_EQ((*member)->metrics.lineSpacingLayout, (*first)->metrics.lineSpacingLayout);
  // The group advanced once, by its first staff's height.
  EXPECT_EQ(Band(after), (BandList{72, 86}));
}

TEST(StaffStacking, AStaffJoinedToTheNextKeepsItsGroupOpen) {
  LayoutFixture f;
  Portee first = f.Staff();
  Portee joined = f.Staff();
  Portee last = f.Staff();
  Portee after = f.Staff();
  (*first)->groupRole = 1;
  (*joined)->joinWithNext = 1;
  LayoutPorteesVertically(f.score);
  EXPECT_EQ(Band(joined), (BandList{0, 72}));
  EXPECT_EQ(Band(last), (BandList{0, 72}));
  EXPECT_EQ(Band(after), (BandList{72, 144}));
}

// Bands set by hand, with a gap of 10 between the first two staves.
struct StaffAtYFixture : LayoutFixture {
  Portee staves[5];
  StaffAtYFixture() {
    const int32_t bands[5][2] = {{0, 40}, {50, 100}, {100, 100}, {100, 150}, {150, 200}};
    for (int i = 0; i < 5; ++i) {
      staves[i] = Staff();
      (*staves[i])->metrics.frame[kFrameTop] = bands[i][0];
      (*staves[i])->metrics.frame[kFrameBottom] = bands[i][1];
    }
    (*staves[2])->shown = 0;
  }
};

TEST(StaffAtY, AnswersTheStaffWhoseBandReachesBelowThePoint) {
  const struct {
    int32_t y;
    int staff;
  } cases[] = {
      {-1, -1}, {0, 0}, {39, 0}, {40, 1},  // a band's bottom belongs to the next
      {45, 1},                             // in the gap: the lower staff
      {99, 1}, {100, 3},                   // the hidden staff is passed over
      {199, 4}, {200, 4}, {5000, 4},       // past the end: the last shown staff
  };
  StaffAtYFixture f;
  for (const auto& c : cases) EXPECT_EQ(GetPorteeAtY(f.score, c.y), c.staff) << c.y;
}

TEST(StaffAtY, AJoinedRunCountsOnceAndAGroupAnswersItsClosingStaff) {
  StaffAtYFixture f;
  // Staff 3 is joined to the hidden staff before it: their run counts once.
  (*f.staves[2])->joinWithNext = 1;
  (*f.staves[3])->metrics.frame[kFrameBottom] = 120;
  EXPECT_EQ(GetPorteeAtY(f.score, 110), 4);  // staff 3 belongs to the run of staff 2

  StaffAtYFixture g;
  (*g.staves[0])->groupRole = 1;
  (*g.staves[1])->groupRole = 2;
  EXPECT_EQ(GetPorteeAtY(g.score, 10), 1);
}

TEST(StaffAtY, AScoreWithoutShownStavesAnswersNone) {
  LayoutFixture f;
  EXPECT_EQ(GetPorteeAtY(f.score, 0), -1);
  Portee staff = f.Staff();
  (*staff)->shown = 0;
  EXPECT_EQ(GetPorteeAtY(f.score, 10), -1);
}

}  // namespace staff_stacking_test
