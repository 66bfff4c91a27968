// A staff's per-bar layout marks: made once per code and bar, read in the
// order they were made, and shared by joined staves for most codes.
#include <gtest/gtest.h>

#include "engine/layout/break_marks.h"
#include "tests/engine_model/model_fixture.h"

namespace break_marks_test {

struct BreakMarks : ::testing::Test, ModelFixture {};

TEST_F(BreakMarks, AStaffWithoutMarksReadsZero) {
  Portee staff = Staff();
  EXPECT_EQ(BreakMarkCount(staff), 0);
  EXPECT_EQ(GetBreakMarkValue(staff, 'G', 0, 100), 0);
  EXPECT_EQ(FindBreakMark(staff, 'G', 0, 5), -1);
  EXPECT_EQ(BreakMarkCount(staff), 0);
}

TEST_F(BreakMarks, TheFirstMarkMadeWinsOverALowerBar) {
  Portee staff = Staff();
  EXPECT_EQ(AddBreakMark(staff, 'H', 5, 50), 0);
  EXPECT_EQ(AddBreakMark(staff, 'H', 2, 20), 1);
  EXPECT_EQ(AddBreakMark(staff, 'B', 3, 30), 2);
  EXPECT_EQ(GetBreakMarkValue(staff, 'H', 0, 9), 50);
  EXPECT_EQ(GetBreakMarkValue(staff, 'H', 0, 4), 20);
  EXPECT_EQ(GetBreakMarkValue(staff, 'B', 0, 2), 0);
}

TEST_F(BreakMarks, SettingAMarkedBarAgainChangesItsValueOnly) {
  Portee staff = Staff();
  SetBreakMarks(staff, 'G', 2, 4, 10);
  SetBreakMarks(staff, 'G', 3, 5, -7);
  EXPECT_EQ(BreakMarkCount(staff), 4);
  const int values[] = {0, 0, 10, -7, -7, -7, 0};
  for (int bar = 0; bar < 7; ++bar) EXPECT_EQ(GetBreakMarkValue(staff, 'G', bar, bar), values[bar]) << bar;
}

TEST_F(BreakMarks, JoinedStavesShareAllCodesButPAndA) {
  struct Case {
    int32_t code;
    bool reachesJoined;
  } const cases[] = {{'H', true}, {'G', true}, {'M', true}, {'P', false}, {'A', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.code));
    Portee upper = Staff();
    Portee lower = Staff();
    Portee apart = Staff();
    (*upper)->joinWithNext = 1;
    SetBreakMarks(upper, c.code, 1, 1, 9);
    EXPECT_EQ(GetBreakMarkValue(upper, c.code, 1, 1), 9);
    EXPECT_EQ(GetBreakMarkValue(lower, c.code, 1, 1), c.reachesJoined ? 9 : 0);
    EXPECT_EQ(GetBreakMarkValue(apart, c.code, 1, 1), 0);
  }
}

}  // namespace break_marks_test
