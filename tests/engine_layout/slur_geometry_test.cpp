/*
 * Checks the measuring that slur drawing and adjustment rest on: the level of a duration, chord
 * membership, the anchor of a link's end and the three points of a curve. The expected points are
 * built from the anchors plus scaled offsets, so they don't depend on fixed coordinates. The
 * layout has to be brought up to date with UpdatePartition after the notes are put and before a
 * position is read. A curve's shape is then changed with SetLiaisonCoule alone, without a new
 * layout.
 */
#include <gtest/gtest.h>

#include "engine/model/object_positions.h"
#include "tests/engine_layout/slur_fixture.h"

namespace slur_geometry_test {

constexpr int32_t kQuarter = 40320;

// Each bound belongs to the longer figure: 161280 gives -1 and 161279 gives 0. Level 0 spans both
// the half and the quarter; from there down each halving adds one, until anything under 630, even
// a negative duration, gives 7.
TEST(FigureLevel, ByDurationAndTupletRatio) {
  const struct {
    int32_t duration;
    uint8_t ratio;
    int16_t level;
  } cases[] = {
      {645120, 0x11, -3}, {1000000, 0, -3}, {322560, 0, -2}, {645119, 0, -2}, {161280, 0, -1},
      {80640, 0, 0},      {40320, 0, 0},    {161279, 0, 0},  {20160, 0, 1},   {40319, 0, 1},
      {10080, 0, 2},      {5040, 0, 3},     {2520, 0, 4},    {1260, 0, 5},    {630, 0, 6},
      {629, 0, 7},        {0, 0, 7},        {-5, 0, 7},
      // An eighth of a triplet: 13440 x 3 / 2 = 20160.
      {13440, 0x23, 1},
      // A nibble of 1 leaves the duration as it is.
      {13440, 0x13, 2},   {13440, 0x21, 2},
  };
  // The ratio is cast because a uint8_t would be printed as a character.
  for (const auto& c : cases)
    EXPECT_EQ(GetFigureLevel(c.duration, c.ratio), c.level) << c.duration << " ratio " << int(c.ratio);
}

TEST(ChordMember, FlagOfItselfOrOfThePrevious) {
  PorteeObjet o[4] = {};
  // One flag on object 0 makes both 0 and 1 members, since a member is known by its own flag or by
  // that of the object before it.
  o[0].flags = kChordNext;
  // Another flag alone must not count. Indexes -1 and 4, just outside the array, and a null array
  // give false.
  o[2].flags = kStemDown;
  const struct {
    int i;
    bool want;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {-1, false}, {4, false}};
  for (const auto& c : cases) EXPECT_EQ(IsChordMember(o, 4, c.i), c.want) << c.i;
  EXPECT_FALSE(IsChordMember(nullptr, 4, 0));
}

// Three quarters with a slur from the first to the third. The middle note stays without a link,
// which the failure test uses.
struct GeometryFixture : SlurFixture {
  int a = -1, b = -1;
  GeometryFixture() {
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
    a = Put(72, kQuarter);
    Put(76, kQuarter);
    b = Put(67, kQuarter);
    Slur(a, b, true, 0);
    UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  }
};

// Ties the three points to the anchors: the ends are anchor plus scaled offset, and the apex is
// placed between the ends after they've been moved.
TEST(SlurGeometry, ApexFromPositionAndCurvature) {
  GeometryFixture f;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(GetLinkEndAnchor(f.staff, f.a, true, false, &x1, &y1));
  ASSERT_TRUE(GetLinkEndAnchor(f.staff, f.b, true, true, &x2, &y2));
  EXPECT_EQ(x1, GetObjetX(f.staff, f.a));
  EXPECT_EQ(y2, GetObjetYByIndex2(f.staff, f.b));
  ASSERT_LT(x1, x2);
  // Cut to a whole number, because the expected apex height is worked out in integers.
  const int32_t s = static_cast<int32_t>((*f.staff)->metrics.lineSpacingLayout);
  ASSERT_GT(s, 0);
  const struct {
    const char* what;
    int sh, sv, apex, curvature, eh, ev;
  } cases[] = {
      {"apex 500, curvature 0: the midpoint", 0, 0, 500, 0, 0, 0},
      {"offsets move the ends, the midpoint truncated", 3, -5, 500, 0, 2, 7},
      {"curvature -1000: one spacing above", 0, 0, 500, -1000, 0, 0},
      {"curvature 2500 below, apex early", 1, 1, 250, 2500, -1, 1},
  };
  for (const auto& c : cases) {
    SetLiaisonCoule(f.staff, f.a, c.sh, c.sv, c.apex, c.curvature, c.eh, c.ev);
    SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
    // The outputs start at values a successful call can't leave, so one that wasn't written would
    // show.
    int32_t style = -1;
    Portee end = nullptr;
    int j = -1;
    ASSERT_TRUE(GetSlurGeometry(f.staff, f.a, &p1, &pm, &p2, &style, &end, &j)) << c.what;
    EXPECT_EQ(end, f.staff);
    EXPECT_EQ(j, f.b);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(p1.x, x1 + ScaleToDpi(f.score, c.sh)) << c.what;
    EXPECT_EQ(p1.y, y1 + ScaleToDpi(f.score, c.sv)) << c.what;
    EXPECT_EQ(p2.x, x2 + ScaleToDpi(f.score, c.eh)) << c.what;
    EXPECT_EQ(p2.y, y2 + ScaleToDpi(f.score, c.ev)) << c.what;
    // The position is in thousandths of the width: ends at 100 and 300 with 250 give 150.
    EXPECT_EQ(pm.x, p1.x + (p2.x - p1.x) * c.apex / 1000) << c.what;
    // Curvature counts thousandths of a line spacing from the mean height of the ends, not from
    // the line between them at the apex. With a spacing of 8, -1000 lifts the apex by 8 and 2500
    // lowers it by 20.
    EXPECT_EQ(pm.y, (p1.y + p2.y) / 2 + s * c.curvature / 1000) << c.what;
  }
}

TEST(SlurGeometry, FalseWithoutALinkOrItsEnd) {
  GeometryFixture f;
  SlurPoint p{0, 0};
  // The optional outputs may be null, and one point can serve three times because its contents are
  // not looked at.
  EXPECT_FALSE(GetSlurGeometry(f.staff, -1, &p, &p, &p, nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetSlurGeometry(f.staff, 500, &p, &p, &p, nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetSlurGeometry(f.staff, f.a + 1, &p, &p, &p, nullptr, nullptr, nullptr)) << "no link key";
  // The end's key lost: the end cannot be found.
  GetObjetParamEffet(f.staff, f.b)->slur.endKey = 0;
  // Starts at 7 so that the -1 below must come from the failing call.
  int j = 7;
  EXPECT_FALSE(GetSlurGeometry(f.staff, f.a, &p, &p, &p, nullptr, nullptr, &j));
  EXPECT_EQ(j, -1);
  // A link naming a staff the score does not have.
  GetObjetParamEffet(f.staff, f.a)->slur.startPartner = 30000;
  // Starts as a real staff, so the call has to clear it when it fails.
  Portee end = f.staff;
  EXPECT_FALSE(GetSlurGeometry(f.staff, f.a, &p, &p, &p, nullptr, &end, &j));
  EXPECT_EQ(end, nullptr);
}

// A half note from the last beat of a bar runs into the next bar: its tie
// leaves the piece after the bar line.
TEST(LinkEndAnchor, TieLeavesTheLastPieceAcrossABarLine) {
  SlurFixture f;
  // Fills three beats, so the next note starts on the fourth and crosses the bar line with its
  // second quarter.
  f.Put(60, 3 * kQuarter);
  const int a = f.Put(67, 2 * kQuarter);
  const int b = f.Put(67, kQuarter);
  f.Slur(a, b, false);
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  int32_t first = 0, lastStart = 0, last = 0;
  ASSERT_TRUE(GetObjetLastPiece(f.staff, a, &first, &lastStart, &last));
  // The two quarters split into one before the bar line and one from tick 161280 on.
  EXPECT_EQ(first, kQuarter);
  EXPECT_EQ(lastStart, 4 * kQuarter);
  EXPECT_EQ(last, kQuarter);
  // False means the note is in one piece; its length is still reported, with 0 as the start of a
  // last piece.
  EXPECT_FALSE(GetObjetLastPiece(f.staff, b, &first, &lastStart, &last));
  EXPECT_EQ(first, kQuarter);
  EXPECT_EQ(lastStart, 0);

  int32_t x = 0, y = 0;
  ASSERT_TRUE(GetLinkEndAnchor(f.staff, a, true, true, &x, &y));
  // The expected x is that of the bar line plus the note's own offset, not the x where the note
  // begins.
  const int32_t shift = static_cast<int16_t>(GetObjetXOffset(f.score, f.staff, a));
  EXPECT_EQ(x, shift + TimeToX(f.score, 4 * kQuarter));
  EXPECT_GT(x, GetObjetX(f.staff, a));
  // Head on the other side of the stem: one head width to the left.
  Objets(f.staff)[a].flags |= kHeadShifted;
  int32_t shifted = 0;
  GetLinkEndAnchor(f.staff, a, true, true, &shifted, nullptr);
  EXPECT_EQ(shifted, x - (*f.staff)->metrics.headWidthBase);
  // Cleared again, because the geometry below is compared with the unshifted x. The cast is needed
  // as ~ widens the flag to int.
  Objets(f.staff)[a].flags &= static_cast<uint8_t>(~kHeadShifted);

  ASSERT_TRUE(IsLinkTiedToNext(f.staff, a));
  SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
  // Zero offsets make the curve's first point equal to the anchor itself.
  SetLiaisonCoule(f.staff, a, 0, 0, 500, 0, 0, 0);
  ASSERT_TRUE(GetSlurGeometry(f.staff, a, &p1, &pm, &p2, nullptr, nullptr, nullptr));
  EXPECT_EQ(p1.x, x);

  // The stem side: one head width less the chain line allowance further.
  int32_t stem = 0;
  GetLinkEndAnchor(f.staff, b, false, false, &stem, nullptr);
  EXPECT_EQ(stem, GetObjetX(f.staff, b) + (*f.staff)->metrics.headWidthBase - GetChainLineAllowance(f.score));
}

}  // namespace slur_geometry_test
