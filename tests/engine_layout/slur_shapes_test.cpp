/*
 * Checks the functions that give links their shape and those that tell a tie from a slur. Tie
 * shapes come from a table, default slurs from a shared record that ResetSlurScratch fills
 * according to the drawing zoom, and the setters write single fields of an existing record. A
 * setter that finds no record reports a numbered message and creates nothing. The zoom, the
 * defaults and the captured messages are shared between tests, so a test that changes the zoom
 * sets it back, and messages are cleared before they're counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_layout/slur_fixture.h"

namespace slur_shapes_test {

constexpr int32_t kQuarter = 40320;

// Side, stems and chord choose the horizontal ends, the side alone the vertical ones. The step p
// only decides whether the curve is stronger: it must be even and within a range that depends on
// the side. Step 10 is outside both ranges and gives the plain curve.
TEST(TieShape, ByTableOfSideStemsChordAndStep) {
  const struct {
    const char* what;
    bool above, firstDown, secondDown, chord;
    int p;
    int startH, endH, vertical, curvature;
  } cases[] = {
      {"two stem-up notes below the staff, tie below", false, false, false, false, 10, 4, 3, 5, 490},
      {"below, first stem down, in a chord", false, true, false, true, 10, 9, -1, 5, 490},
      {"below, first stem down, alone", false, true, true, false, 10, 5, -2, 5, 490},
      {"below, stem up in a chord", false, false, false, true, 10, 8, -1, 5, 490},
      {"below on an even step inside the staff", false, false, false, false, -4, 4, 3, 5, 750},
      {"below on step 2", false, false, false, false, 2, 4, 3, 5, 750},
      {"below on step 4: outside the range", false, false, false, false, 4, 4, 3, 5, 490},
      {"below on an odd step", false, false, false, false, -3, 4, 3, 5, 490},
      {"above, first stem up", true, false, false, false, 10, 8, 2, -4, -460},
      {"above, first stem down in a chord", true, true, false, true, 10, 9, -2, -4, -460},
      {"above, first stem down alone", true, true, true, false, 10, 5, 2, -4, -460},
      {"above on step -6", true, false, false, false, -6, 8, 2, -4, -700},
      {"above on step -2", true, false, false, false, -2, 8, 2, -4, -700},
      {"above on step -12: too high", true, false, false, false, -12, 8, 2, -4, -460},
      {"above on step -5: odd", true, false, false, false, -5, 8, 2, -4, -460},
  };
  for (const auto& c : cases) {
    LiaisonRecord r{};
    // The key must survive the call and the bowFlag of 1 must be cleared, so both start at values
    // other than 0.
    r.startKey = 7;
    r.styleExtra = 0;
    r.bowFlag = 1;
    // Below, stems up and alone: p = -4 is even and in range and gives curvature 750, while p = -3
    // is odd and gives 490. The ends stay 4 and 3 in both cases.
    InitSlurShape(&r, c.above, c.firstDown, c.secondDown, c.chord, c.p);
    EXPECT_EQ(r.startPoint[0], c.startH) << c.what;
    EXPECT_EQ(r.endPoint[0], c.endH) << c.what;
    EXPECT_EQ(r.startPoint[1], c.vertical) << c.what;
    EXPECT_EQ(r.endPoint[1], c.vertical) << c.what;
    EXPECT_EQ(r.shapeHeight, c.curvature) << c.what;
    EXPECT_EQ(r.shapeWidth, 500) << c.what;
    EXPECT_EQ(r.style, kLinkTypeTie) << c.what;
    EXPECT_EQ(r.bowFlag, 0) << c.what;
    EXPECT_EQ(r.startKey, 7) << c.what;
  }
}

// Defaults replace the shape but keep what identifies the link: its key, its partner and
// styleExtra.
TEST(SlurDefaults, ResetAndAdjustSlurKeepKeys) {
  SlurFixture f;
  const int a = f.Put(72, kQuarter, true);
  const int b = f.Put(74, kQuarter);
  f.Slur(a, b, false, 4);
  // The same note now carries a slur and a tie, so each reset can be checked on its own slot.
  ASSERT_TRUE(LinkObjets(f.staff, a, f.staff, b, kTieSlot));
  ParamEffet* r = GetObjetParamEffet(f.staff, a);
  // Values unlike the defaults, so the reset has to overwrite them.
  r->tie.shape[0] = 25;
  r->tie.shape[3] = 99;
  const LiaisonRecord before = r->slur;
  const TieRecord tieBefore = r->tie;

  // Filled anew here, as an earlier test may have left other defaults behind. The 6 below also
  // needs the zoom to be 72.
  ResetSlurScratch();
  EXPECT_EQ(SlurDefaultLink().startPoint[0], 6);  // 432 / 72
  EXPECT_EQ(SlurDefaultLink().slurFlag, 10);
  // False resets the slur, true the tie. The link was made with its curve below, yet this note's
  // stem is down, so the result turns to -1000: the stem decides the side, not the old curvature.
  AdjustSlur(f.staff, a, false);
  const LiaisonRecord& l = f.Link(a);
  EXPECT_EQ(l.startKey, before.startKey);
  EXPECT_EQ(l.startPartner, before.startPartner);
  EXPECT_EQ(l.style, kLinkTypeTie);
  EXPECT_EQ(l.styleExtra, 4);
  // Stem down: the vertical values point above the notes.
  EXPECT_EQ(l.startPoint[1], -8);
  EXPECT_EQ(l.shapeHeight, -1000);
  EXPECT_EQ(l.endPoint[1], -8);
  EXPECT_EQ(l.shapeWidth, 500);
  EXPECT_EQ(l.slurFlag, 10);

  AdjustSlur(f.staff, a, true);
  const TieRecord& t = GetObjetParamEffet(f.staff, a)->tie;
  EXPECT_EQ(t.startKey, tieBefore.startKey);
  EXPECT_EQ(t.startPartner, tieBefore.startPartner);
  const int16_t want[5] = {50, 1, 1, 12, 6};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.shape[k], want[k]) << k;

  // Stem up: below the notes.
  const int c = f.Put(60, kQuarter);
  const int d = f.Put(62, kQuarter);
  // The opposite case: made above with -1000, it comes out at 1000 because the stem is up.
  f.Slur(c, d, true);
  AdjustSlur(f.staff, c, false);
  EXPECT_EQ(f.Link(c).startPoint[1], 8);
  EXPECT_EQ(f.Link(c).shapeHeight, 1000);
}

// Follows one default through three zooms: 432 / 144 = 3 is saved, 432 / 1000 would be 0 and is
// raised to 1, and restoring brings the 3 back.
TEST(SlurDefaults, SavedAroundAnImport) {
  gDrawingZoom = 144;
  ResetSlurScratch();
  SaveSlurDefaults();
  EXPECT_EQ(SlurDefaultLink().startPoint[0], 3);
  gDrawingZoom = 1000;
  ResetSlurScratch();
  EXPECT_EQ(SlurDefaultLink().startPoint[0], 1);  // never 0
  RestoreSlurDefaults();
  EXPECT_EQ(SlurDefaultLink().startPoint[0], 3);
  // The zoom is global, so it's set back and the defaults are filled again for the tests that
  // follow.
  gDrawingZoom = 72;
  ResetSlurScratch();
}

TEST(ShapeSetters, SetFieldsOrReportTheirLine) {
  SlurFixture f;
  const int a = f.Put(72, kQuarter);
  const int b = f.Put(74, kQuarter);
  // This note gets no link and so has no effect record, which is the failing case for the setters
  // below.
  const int bare = f.Put(76, kQuarter);
  f.Slur(a, b, true);
  SetLiaisonCoule(f.staff, a, 1, -2, 300, -700, 3, -4);
  SetLiaisonCouleValue(f.staff, a, 77);
  SetLiaisonCouleFlag(f.staff, a, 5);
  // Link returns a copy, so later setters don't show in it and it has to be read again.
  LiaisonRecord l = f.Link(a);
  EXPECT_EQ(l.startPoint[0], 1);
  EXPECT_EQ(l.startPoint[1], -2);
  EXPECT_EQ(l.shapeWidth, 300);
  EXPECT_EQ(l.shapeHeight, -700);
  EXPECT_EQ(l.endPoint[0], 3);
  EXPECT_EQ(l.endPoint[1], -4);
  EXPECT_EQ(l.slurValue, 77);
  EXPECT_EQ(l.slurFlag, 5);
  SetLiaisonCouleStart(f.staff, a, 9, 8);
  SetLiaisonCouleEnd(f.staff, a, -9, -8);
  l = f.Link(a);
  EXPECT_EQ(l.startPoint[0], 9);
  EXPECT_EQ(l.endPoint[1], -8);
  EXPECT_TRUE(MessageCapture::Texts().empty());

  const struct {
    const char* what;
    // A plain function pointer is enough, since the lambdas capture nothing and get staff and
    // index as arguments.
    void (*set)(Portee, int);
    const char* message;
  } missing[] = {
      {"shape", [](Portee s, int i) { SetLiaisonCoule(s, i, 1, 1, 1, 1, 1, 1); }, "BIG_BAD_ERROR NerLiaisonCoule 256"},
      {"value", [](Portee s, int i) { SetLiaisonCouleValue(s, i, 1); }, "BIG_BAD_ERROR NerLiaisonCoule 257"},
      {"flag", [](Portee s, int i) { SetLiaisonCouleFlag(s, i, 1); }, "BIG_BAD_ERROR NerLiaisonCoule 257"},
      {"start", [](Portee s, int i) { SetLiaisonCouleStart(s, i, 1, 1); }, "BIG_BAD_ERROR NerLiaisonCoule 259"},
      {"end", [](Portee s, int i) { SetLiaisonCouleEnd(s, i, 1, 1); }, "BIG_BAD_ERROR NerLiaisonCoule 260"},
      {"default shape", [](Portee s, int i) { AdjustSlur(s, i, false); }, "BIG_BAD_ERROR NerLiaisonCoule 257"},
  };
  for (const auto& c : missing) {
    // Cleared in each round, so the count of one belongs to this setter alone.
    MessageCapture::Texts().clear();
    c.set(f.staff, bare);
    // Stops the test if there's no message, because the next line reads the first one.
    ASSERT_EQ(MessageCapture::Texts().size(), 1u) << c.what;
    EXPECT_NE(MessageCapture::Texts()[0].find(c.message), std::string::npos) << c.what;
    // The failed call must not attach an effect record to the note.
    EXPECT_EQ(Objets(f.staff)[bare].paramIndex, -1) << c.what;
  }
  MessageCapture::Texts().clear();
  // An index outside the staff is reported once as well, and isn't used to reach an object.
  SetLiaisonCoule(f.staff, 99999, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(MessageCapture::Texts().size(), 1u);
}

// A tie needs two notes, no rest, of one pitch, the second starting at the tick where the first
// ends. The order counts: the same pair backwards fails.
TEST(TiePair, SamePitchWithoutGap) {
  SlurFixture f;
  const int a = f.Put(67, kQuarter);
  const int b = f.Put(67, kQuarter);
  const int rest = f.Put(-1, kQuarter);
  const int c = f.Put(67, kQuarter);
  const int d = f.Put(69, kQuarter);
  // The argument is read before Put moves next on. The note c ends at four quarters and this one
  // starts at six, so equal pitch alone doesn't make a tie.
  const int e = f.Put(67, kQuarter, false, f.next + kQuarter);  // a quarter's gap before it
  const struct {
    const char* what;
    int a, b;
    bool want;
  } cases[] = {
      {"two notes of one pitch, the second where the first ends", a, b, true},
      {"a note and a rest", b, rest, false},
      {"a rest and a note", rest, c, false},
      {"another pitch", c, d, false},
      {"a gap between them", c, e, false},
      {"backwards", b, a, false},
      {"outside the staff", a, 500, false},
  };
  for (const auto& k : cases) EXPECT_EQ(IsTiePair(f.staff, k.a, k.b), k.want) << k.what;
}

// Starts from a link that is tied and then changes one property at a time, so each false result
// has a single cause.
TEST(LinkTiedToNext, TypeStyleAndNotes) {
  SlurFixture f;
  const int a = f.Row({67, 67, 67, 69}, kQuarter);
  f.Slur(a, a + 1, false);
  f.Slur(a + 2, a + 3, false);
  EXPECT_TRUE(IsLinkTiedToNext(f.staff, a));
  EXPECT_FALSE(IsLinkTiedToNext(f.staff, a + 2)) << "another pitch";
  GetObjetParamEffet(f.staff, a)->slur.styleExtra = 4;
  EXPECT_FALSE(IsLinkTiedToNext(f.staff, a)) << "style 4";
  // Put back to 0, so that only the link type can make the last check fail.
  GetObjetParamEffet(f.staff, a)->slur.styleExtra = 0;
  GetObjetParamEffet(f.staff, a)->slur.style = 1;
  EXPECT_FALSE(IsLinkTiedToNext(f.staff, a)) << "link type 1";
}

}  // namespace slur_shapes_test
