// Where a height lies on a staff, in half spaces from the bottom line: on
// lines, in spaces, above and below, on five-line and one-line staves.
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/records/clef_pitch.h"

namespace staff_position_test {

RecStaff Staff(int lines, bool measured) {
  RecStaff staff;
  std::memset(&staff, 0, sizeof staff);
  staff.lineCount = static_cast<int16_t>(lines);
  staff.interline = 10;
  staff.top = 100;
  staff.bottom = 100 + 10.0f * (lines - 1);
  if (measured)
    for (int n = 0; n < lines; ++n) staff.lineY[n] = 100.5f + 10 * n;
  return staff;
}

struct PositionCase {
  int lines;
  float y;
  float position;
};

const PositionCase kFiveLines[] = {
    {5, 140, 0},      {5, 100, -8},     {5, 120, -4},  // lines
    {5, 135, -1},     {5, 105, -7},                     // spaces: the first of two equal lines, a quarter below it
    {5, 137.6f, 0},   {5, 137.4f, -1},                  // less than a quarter gap off a line is the line
    {5, 90, -10},     {5, 75, -13},                     // above: ledger positions
    {5, 150, 2},      {5, 145, 1},                      // below
    {1, 100, 0},      {1, 90, -2},   {1, 115, 3},       // one line: no -8 above it
    {4, 90, -8},      {4, 100, -6},                     // four lines: the top line is -6, one space above -8
};

TEST(StaffPosition, HalfSpacesFromTheBottomLine) {
  for (const PositionCase& c : kFiveLines) {
    const RecStaff staff = Staff(c.lines, false);
    EXPECT_FLOAT_EQ(StaffPosition(staff, c.y), c.position) << c.lines << " lines, y " << c.y;
  }
}

TEST(StaffPosition, MeasuredLineCentresWinOverEvenSteps) {
  // The lines lie half a unit lower than the even steps from the top say.
  const RecStaff staff = Staff(5, true);
  EXPECT_FLOAT_EQ(StaffPosition(staff, 140.5f), 0);
  EXPECT_FLOAT_EQ(StaffPosition(staff, 150.5f), 2);
  EXPECT_FLOAT_EQ(StaffPosition(staff, 90.5f), -10);
}

}  // namespace staff_position_test
