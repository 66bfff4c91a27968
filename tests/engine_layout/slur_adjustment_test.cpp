/*
 * Builds small staffs of linked notes, runs the slur adjustment on them and compares the link
 * records before and after. Most tests follow one path: put the notes, link them, raise the import
 * switch with ImportRunning, call AdjustAllSlurs and read the records back. Without that switch
 * AdjustAllSlurs leaves links as they are, so its place before the call matters. Tests that call
 * the inner steps or measure a curve themselves do so between BeginSlurAdjust and EndSlurAdjust,
 * which switch the resolution and put it back. The score's lock has to be 0 again after an
 * adjustment.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine_layout/slur_fixture.h"

namespace slur_adjustment_test {

// Durations in ticks: four quarters, 161280, fill a 4/4 bar, and so do eight eighths.
constexpr int32_t kQuarter = 40320;
constexpr int32_t kEighth = 20160;

// Compares keys and partners as well as the shape, so a link that was led to another note counts
// as changed too. A field missing from this list would change unnoticed.
bool SameLink(const LiaisonRecord& a, const LiaisonRecord& b) {
  return a.startKey == b.startKey && a.startPartner == b.startPartner && a.endKey == b.endKey &&
         a.endPartner == b.endPartner && a.style == b.style && a.styleExtra == b.styleExtra &&
         a.startPoint[0] == b.startPoint[0] && a.startPoint[1] == b.startPoint[1] && a.shapeWidth == b.shapeWidth &&
         a.shapeHeight == b.shapeHeight && a.slurFlag == b.slurFlag && a.slurValue == b.slurValue &&
         a.endPoint[0] == b.endPoint[0] && a.endPoint[1] == b.endPoint[1] && a.bowFlag == b.bowFlag;
}

// The curve's height at x on its two straight pieces through the apex.
int64_t CurveAt(const SlurPoint& p1, const SlurPoint& pm, const SlurPoint& p2, int64_t x) {
  // At the apex itself the first piece is used; both pieces give the same height there. With p1
  // (0, 0), pm (10, -20) and p2 (30, 0), x = 20 takes the second piece: -20 + 20 * 10 / 20 = -10.
  const SlurPoint& a = x <= pm.x ? p1 : pm;
  const SlurPoint& b = x <= pm.x ? pm : p2;
  // A piece without width returns its start height, which avoids a division by zero. The 64-bit
  // product keeps large coordinates from overflowing.
  return b.x == a.x ? a.y : a.y + (int64_t{b.y} - a.y) * (x - a.x) / (int64_t{b.x} - a.x);
}

// Whether every note strictly inside the slur lies below (or above) it, at
// the adjustment's resolution.
bool ClearsInnerNotes(SlurFixture& f, int i, bool above) {
  // The curve and the boxes have to be measured in one resolution, so both are read before
  // EndSlurAdjust puts the saved one back.
  const int16_t saved = BeginSlurAdjust(f.score, nullptr);
  SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
  int j = -1;
  // A slur that can't be measured gives false and skips the loop, but still passes through
  // EndSlurAdjust below.
  bool clear = GetSlurGeometry(f.staff, i, &p1, &pm, &p2, nullptr, nullptr, &j);
  for (int k = i + 1; clear && k < j; ++k) {
    int32_t box[4];
    GetObjetBox(f.staff, k, box);
    // The curve is sampled at the horizontal middle of the note's box: edges 100 and 120 give x =
    // 110. Heights grow downwards, so a slur above needs a y smaller than the box's top.
    const int64_t y = CurveAt(p1, pm, p2, (int64_t{box[0]} + box[1]) / 2);
    // The comparison is strict: a curve that just touches the box doesn't clear it.
    clear = above ? y < box[2] : y > box[3];
  }
  EndSlurAdjust(f.score, nullptr, saved);
  return clear;
}

// The adjustment works in a layout of its own, so resolution, line spacing and lock are compared
// with their values before it.
TEST(SlurAdjustment, LayoutPutBackAfterwards) {
  SlurFixture f;
  const int a = f.Row({67, 72, 74, 67}, kQuarter);
  f.Slur(a, a + 3, true);
  UpdatePartition(f.score, kUpdateMesures | kUpdateTimes);
  const int16_t resolution = (*f.score)->hResolution;
  const float spacing = (*f.staff)->metrics.lineSpacingLayout;
  ImportRunning running;
  AdjustAllSlurs(f.score);
  EXPECT_EQ((*f.score)->hResolution, resolution);
  EXPECT_EQ((*f.score)->lock, 0);
  EXPECT_FLOAT_EQ((*f.staff)->metrics.lineSpacingLayout, spacing);
  // The bars must be marked as pending after the adjustment; the mask is compared as a whole, so
  // all its bits have to be set.
  EXPECT_EQ((*f.score)->pending & kUpdateMesures, kUpdateMesures);
  // A geometry that cannot be measured leaves the same state.
  GetObjetParamEffet(f.staff, a + 3)->slur.endKey = 0;
  // With the end's key cleared the geometry fails, and this early way out has to restore the
  // resolution and the lock too.
  AdjustSlurCurvature(f.staff, a, true);
  EXPECT_EQ((*f.score)->hResolution, resolution);
  EXPECT_EQ((*f.score)->lock, 0);
}

// No ImportRunning here: the test counts on the switch being off, which holds as long as other
// tests put it back. A slur over several notes and a tie between two equal pitches are both tried,
// since they're adjusted in different ways.
TEST(SlurAdjustment, OutsideAnImportNoLinkChanges) {
  SlurFixture f;
  const int a = f.Row({67, 72, 74, 67, 67}, kQuarter);
  f.Slur(a, a + 3, true);
  f.Slur(a + 3, a + 4, false);
  const LiaisonRecord slur = f.Link(a), tie = f.Link(a + 3);
  AdjustAllSlurs(f.score);
  EXPECT_TRUE(SameLink(f.Link(a), slur));
  EXPECT_TRUE(SameLink(f.Link(a + 3), tie));
  EXPECT_EQ((*f.score)->lock, 0);
}

// The expected numbers are those InitSlurShape gives for a note outside the steps with a stronger
// curve. The fixture starts with curvature 1000 or -1000, so an untouched link would fail.
TEST(SlurAdjustment, TiesTakeTheTieShape) {
  const struct {
    const char* what;
    bool above, firstDown, secondDown;
    int startH, endH, vertical, curvature;
  } cases[] = {
      {"two stem-up notes, tie below", false, false, false, 4, 3, 5, 490},
      {"stem down to stem down, below", false, true, true, 5, -2, 5, 490},
      {"above", true, false, false, 8, 2, -4, -460},
  };
  for (const auto& c : cases) {
    SlurFixture f;
    const int a = f.Put(64, kQuarter, c.firstDown);
    // The same pitch, starting where the first note ends, is what makes the pair a tie rather than
    // a slur.
    f.Put(64, kQuarter, c.secondDown);
    f.Slur(a, a + 1, c.above);
    ImportRunning running;
    AdjustAllSlurs(f.score);
    const LiaisonRecord l = f.Link(a);
    EXPECT_EQ(l.startPoint[0], c.startH) << c.what;
    EXPECT_EQ(l.endPoint[0], c.endH) << c.what;
    EXPECT_EQ(l.startPoint[1], c.vertical) << c.what;
    EXPECT_EQ(l.endPoint[1], c.vertical) << c.what;
    EXPECT_EQ(l.shapeHeight, c.curvature) << c.what;
  }
}

// The inner notes reach beyond the line between the two ends, so a flat curve would run through
// them. The sign of the curvature gives the side: negative above, positive below.
TEST(SlurAdjustment, CurvatureClearsRisingMiddleNotes) {
  const struct {
    const char* what;
    std::initializer_list<int> pitches;
    bool above;
    bool stemDown;
  } cases[] = {
      {"above, middle notes high", {64, 79, 81, 64}, true, true},
      {"above, stems up on the middle notes", {64, 77, 79, 65}, true, false},
      {"below, middle notes low", {72, 57, 55, 71}, false, false},
      {"above over a chord line that rises", {60, 77, 81, 74}, true, true},
  };
  for (const auto& c : cases) {
    SlurFixture f;
    const int a = f.Row(c.pitches, kEighth, c.stemDown);
    f.Slur(a, a + 3, c.above);
    ImportRunning running;
    AdjustAllSlurs(f.score);
    const int16_t curvature = f.Link(a).shapeHeight;
    if (c.above) {
      EXPECT_LT(curvature, 0) << c.what;
    } else {
      EXPECT_GT(curvature, 0) << c.what;
    }
    // Measured from the stored record, so this checks the curve as it would be drawn and not just
    // the number.
    EXPECT_TRUE(ClearsInnerNotes(f, a, c.above)) << c.what << ", curvature " << curvature;
  }
}

// Notes that lie well below a slur above need no lift: the slur keeps the
// least lift, that of a slur over rests.
TEST(SlurAdjustment, MiddleWellBelowKeepsTheLowerRatio) {
  int16_t curvatures[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    SlurFixture f;
    const int a = f.Put(79, kEighth, true);
    if (k == 0) {
      f.Put(60, kEighth, true);
      f.Put(62, kEighth, true);
    } else {
      // Rests as long as the notes of the first round keep both ends at the same ticks, so only
      // what lies between them differs.
      f.Put(-1, kEighth);
      f.Put(-1, kEighth);
    }
    f.Put(79, kEighth, true);
    f.Slur(a, a + 3, true);
    ImportRunning running;
    AdjustAllSlurs(f.score);
    curvatures[k] = f.Link(a).shapeHeight;
  }
  EXPECT_LT(curvatures[0], 0);
  EXPECT_EQ(curvatures[0], curvatures[1]);
}

TEST(SlurAdjustment, WhichLinksAreLookedAt) {
  SlurFixture f;
  // Four full bars, so that the layout adds no rest after the last note.
  const int a = f.Row({67, 72, 74, 76, 67, 69, 71, 72, 74, 64}, kEighth);
  // Ten eighths are in the row already; k = 10 to 31 adds 22, which makes 32, or four bars of
  // eight.
  for (int k = 10; k < 32; ++k) f.Put(k == 31 ? 67 : 60, kEighth);
  const int last = a + 31;
  f.Slur(a, a + 3, true);              // fixed
  f.Slur(a + 4, a + 6, true, 1);       // style 1
  f.Slur(a + 7, a + 8, true, 4);       // style 4: adjusted
  f.Slur(last - 1, last, false);       // from the last but one
  ASSERT_TRUE(LinkObjets(f.staff, last, f.staff, a + 1, kSlurSlot));  // starts at the last
  // This mark alone keeps the first link out of the adjustment; its style is the ordinary one.
  GetObjetParamEffet(f.staff, a)->slur.bowFlag = 1;
  // Gives the link from the last note a shape of its own, so that any rewriting of it would show.
  SetLiaisonCoule(f.staff, last, 1, 2, 500, 333, 3, 4);
  const LiaisonRecord fixed = f.Link(a), styled = f.Link(a + 4), lastLink = f.Link(last);
  const LiaisonRecord beforeStyle4 = f.Link(a + 7), beforeLastButOne = f.Link(last - 1);
  ImportRunning running;
  AdjustAllSlurs(f.score);
  EXPECT_TRUE(SameLink(f.Link(a), fixed));
  EXPECT_TRUE(SameLink(f.Link(a + 4), styled));
  EXPECT_TRUE(SameLink(f.Link(last), lastLink));
  EXPECT_FALSE(SameLink(f.Link(a + 7), beforeStyle4));
  EXPECT_FALSE(SameLink(f.Link(last - 1), beforeLastButOne));
  EXPECT_GT(f.Link(last - 1).shapeHeight, 0);
  // Confirms the setup: nothing was added behind the last note, so the link starting there really
  // was the final object's.
  EXPECT_EQ((*f.staff)->objectCount, last + 1);
}

TEST(SlurAdjustment, EndsClearStemsAndSides) {
  const struct {
    const char* what;
    bool stemDown, above;
    int startH, endH;
  } cases[] = {
      {"stems down, below", true, false, 0, 0},
      {"stems down, above", true, true, 4, 4},
      {"stems up, below", false, false, 4, 4},
      {"stems up, above", false, true, 7, 7},
  };
  for (const auto& c : cases) {
    SlurFixture f;
    const int a = f.Row({67, 69, 71}, kQuarter, c.stemDown);
    f.Slur(a, a + 2, c.above);
    // PlaceSlurEnds is called directly and needs no import switch, only the measuring state that
    // BeginSlurAdjust sets up.
    const int16_t saved = BeginSlurAdjust(f.score, f.staff);
    PlaceSlurEnds(f.staff, a, c.above);
    EndSlurAdjust(f.score, f.staff, saved);
    const LiaisonRecord l = f.Link(a);
    EXPECT_EQ(l.startPoint[0], c.startH) << c.what;
    EXPECT_EQ(l.endPoint[0], c.endH) << c.what;
    // The vertical offsets follow the measured side of the start note.
    if (l.startPoint[1] < 0) {
      EXPECT_LT(l.endPoint[1], 0) << c.what;
    } else {
      EXPECT_GT(l.endPoint[1], 0) << c.what;
    }
    // A stem on the slur's side is cleared: more than the plain gap.
    if (c.stemDown == (l.startPoint[1] > 0)) {
      // A positive offset lies below the note. Stem down with an offset of 20 has the stem on the
      // slur's side and is checked; stem down with -8 has it on the other side and is skipped.
      EXPECT_GT(std::abs(l.startPoint[1]), 8) << c.what;
    }
  }
}

TEST(SlurAdjustment, StemAllowance) {
  SlurFixture f;
  const int quarter = f.Put(67, kQuarter);
  // Placed at tick 161280, the start of the second bar, so that the whole note isn't split by a
  // bar line.
  const int whole = f.Put(67, 4 * kQuarter, false, 4 * kQuarter);
  const int16_t saved = BeginSlurAdjust(f.score, f.staff);
  // Both sides of the comparison are read before EndSlurAdjust, while the line spacing is in the
  // same resolution as the allowance.
  EXPECT_GT(GetStemAllowance(f.staff, quarter), (*f.staff)->metrics.lineSpacingLayout * 2);
  EXPECT_EQ(GetStemAllowance(f.staff, whole), 0);
  EXPECT_EQ(GetStemAllowance(f.staff, -1), 0);
  EndSlurAdjust(f.score, f.staff, saved);
}

TEST(SlurAdjustment, BadLinksNeitherCrashNorHang) {
  SlurFixture f;
  const int a = f.Row({67, 72, 74, 67}, kQuarter);
  f.Slur(a, a + 3, true);
  f.Slur(a + 1, a + 2, false);
  // Partners 30000 and -7 name staffs the score doesn't have, one beyond each end of the range.
  GetObjetParamEffet(f.staff, a)->slur.startPartner = 30000;
  GetObjetParamEffet(f.staff, a + 1)->slur.startPartner = -7;
  ImportRunning running;
  AdjustAllSlurs(f.score);
  // A number far above the four notes, then object indexes outside the staff: the calls have to
  // return and leave the lock balanced.
  AdjustStaffSlurs(f.staff, 1000000);
  AdjustSlurCurvature(f.staff, 99999, true);
  PlaceSlurEnds(f.staff, -3, false);
  EXPECT_EQ((*f.score)->lock, 0);
}

// Ten thousand slurs on one staff, each from a note to the next but one: the
// adjustment ends (about two seconds: every link end is searched among all
// the staff's records).
TEST(SlurAdjustment, TenThousandSlursOnOneStaff) {
  SlurFixture f;
  constexpr int kNotes = 10002;
  // Pitches run 60, 65, 70, 75, 61 and so on. Notes two apart differ by 10 modulo 19, never by 0,
  // so no slur joins equal pitches.
  for (int k = 0; k < kNotes; ++k) f.Put(60 + (k * 5) % 19, kEighth, k % 3 == 0);
  // The fixture makes four bars, while 10002 eighths need 1251, so the bar count is brought up to
  // date before linking.
  UpdateMesureCount(f.score, true);
  for (int k = 0; k + 2 < kNotes; ++k) f.Slur(k, k + 2, k % 2 == 0);
  ImportRunning running;
  AdjustAllSlurs(f.score);
  int adjusted = 0;
  // Counts the links whose curvature left its starting value. One adjusted to exactly that value
  // is missed, so the test asks for more than half and not for all.
  for (int k = 0; k + 2 < kNotes; ++k) adjusted += f.Link(k).shapeHeight != ((k % 2 == 0) ? -1000 : 1000);
  EXPECT_GT(adjusted, kNotes / 2);
  EXPECT_EQ((*f.score)->lock, 0);
}

}  // namespace slur_adjustment_test
