// The oblique-line list of a page: strokes of one beam joined on their
// bands, collinear pieces joined only when one covers the other in the
// rebuild rounds, segments on staff lines dropped, short segments chained
// into polylines, and LilyPond's beams found as exactly the thick records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/tuning_parameters.h"
#include "tests/pdfcapture/output_device_test_support.h"
#include "tests/recognition/one_page_document.h"

namespace oblique_lines_test {

// Straight segments reach the oblique-line code by two routes here: Add hands one straight to
// AddObliqueLine, while AddLineObject puts stroked objects on the page for BuildObliqueLines to
// read. Both routes end in the page's obliqueLines list, which Count and At read back. Chaining
// and the searches for neighbours then work on that list and use each record's state to tell free
// records from used ones. BuildObliqueLines leaves the list shortest first, whereas records made
// by Add alone stay in the order they were added. The last test replaces the hand-made page with a
// captured PDF, whose staves must be detected before the list is built.
struct Segment {
  float x1, y1, x2, y2;
  float width = 1;
};

// One page of 1000 x 1000 units whose staves have a spacing of 10.
class ObliqueLines : public OnePageDocument {
 protected:
  void SetUp() override { OpenPage("oblique", 1000, 1000, 10); }
  // A stroked line object of the page.
  void AddLineObject(const Segment& s) {
    // The start point goes in twice, as the object's position and as the first end of its line.
    OnePageDocument::AddLineObject(s.x1, s.y1, s.x1, s.y1, s.x2, s.y2, s.width);
  }
  void AddStaffLineCandidate(float left, float top, float right) {
    LineRecord line{};
    line.active = 1;
    line.usedByStaff = 1;
    line.left = left;
    line.top = top;
    line.right = right;
    // One unit thick: a candidate with top 500 covers 500 to 501, so a stroke at 500.5 runs along
    // its middle.
    line.bottom = top + 1;
    ASSERT_TRUE(AppendRecord(&page()->staffLineCandidates, &line, sizeof line));
  }
  // True means the segment was joined to a record already in the list, false that it became a
  // record of its own.
  bool Add(const Segment& s, int32_t pdfIndex) {
    ObliqueSegment segment{pdfIndex, PDF_LINE, s.x1, s.y1, s.x2, s.y2, s.width, nullptr, 1};
    return AddObliqueLine(segment, document_, page(), page()->meanInterline);
  }
  long Count() { return CountObliqueLines(page()->obliqueLines); }
  ObliqueLine& At(long i) { return *ObliqueLineAt(page()->obliqueLines, i); }
};

TEST_F(ObliqueLines, TwoStrokesOfOneBeamBecomeOneRecordOnTheBandMiddles) {
  // At the left end the strokes cover 98 to 102 and 100 to 104, together 98 to 104: middle 101,
  // thickness 6. The right end gives 78 to 84 in the same way.
  EXPECT_FALSE(Add({0, 100, 100, 80, 4}, 7));
  EXPECT_TRUE(Add({0.5f, 102, 100.5f, 82, 4}, 7));
  ASSERT_EQ(Count(), 1);
  const ObliqueLine& beam = At(0);
  // Bands [98, 104] and [78, 84].
  EXPECT_FLOAT_EQ(beam.y1, 101);
  EXPECT_FLOAT_EQ(beam.y2, 81);
  EXPECT_FLOAT_EQ(beam.thickness, 6);
  EXPECT_FLOAT_EQ(beam.x1, 0);
  EXPECT_FLOAT_EQ(beam.x2, 100.5f);
  // This is the strokes' own slope, -20 / 100. Recomputed from the joined ends it would be -20 /
  // 100.5, about -0.199, and fail here.
  EXPECT_FLOAT_EQ(beam.slope, -0.2f);
  EXPECT_EQ(beam.pdfIndex, 7);
  EXPECT_EQ(beam.state, OBLIC_LINE_NOT_PROCESSED);
  EXPECT_EQ(beam.objectKind, PDF_LINE);
  // A stroke 6 units away is another beam.
  EXPECT_FALSE(Add({0, 110, 100, 90, 4}, 7));
  // The third stroke covers 108 to 112 on the left, 4 units clear of the joined band's edge at
  // 104.
  EXPECT_EQ(Count(), 2);
}

TEST_F(ObliqueLines, CollinearPiecesJoinWhenTheyContinueOrTheNewOneCovers) {
  struct Case {
    const char* title;
    Segment a;  // the new segment
    // Admits a new segment that reaches past both ends of the record. A segment lying within the
    // record is refused even when this is set.
    bool allowInside;
    bool merged;
    float x1, x2;  // the record's extent afterwards
  };
  // The record runs from (100, 100) to (200, 150), slope 0.5.
  const Case cases[] = {
      {"continues it", {200, 150, 300, 200}, false, true, 100, 300},
      {"continues it backwards", {0, 50, 100, 100}, false, true, 0, 200},
      {"covers it, first rounds", {50, 75, 250, 175}, false, false, 100, 200},
      {"covers it, rebuild rounds", {50, 75, 250, 175}, true, true, 50, 250},
      {"lies inside it", {120, 110, 180, 140}, true, false, 100, 200},
      {"far after it", {300, 200, 400, 250}, true, false, 100, 200},
      {"parallel, off its line", {200, 155, 300, 205}, true, false, 100, 200},
      {"of no length", {150, 125, 150, 125}, true, false, 100, 200},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, because a merge changes the record in place.
    ObliqueLine record{};
    record.x1 = 100;
    record.y1 = 100;
    record.x2 = 200;
    record.y2 = 150;
    record.thickness = 1;
    const ObliqueSegment a{1, PDF_LINE, c.a.x1, c.a.y1, c.a.x2, c.a.y2, 1, nullptr, 0};
    EXPECT_EQ(MergeCollinearSegments(a, &record, 0.53f, c.allowInside), c.merged) << c.title;
    // For the refused cases these are the starting values, so a refusal must leave the extent
    // untouched.
    EXPECT_FLOAT_EQ(record.x1, c.x1) << c.title;
    EXPECT_FLOAT_EQ(record.x2, c.x2) << c.title;
  }
}

TEST_F(ObliqueLines, ACoveringSegmentIsJoinedOnlyInTheRebuildRounds) {
  AddStaffLineCandidate(0, 500, 1000);
  AddLineObject({300, 300, 400, 350});
  // At x 300 this line is at 275 + 50 * 0.5 = 300, exactly where the first one starts, so the two
  // are collinear.
  AddLineObject({250, 275, 450, 375});  // covers the first: two records at first
  AddLineObject({0, 500.5f, 1000, 500.5f});  // a staff line
  AddLineObject({320, 505, 380, 505});       // short, on the staff line's height only
  BuildObliqueLines(document_, page());
  // Left are the joined line and the short segment; the long stroke on the staff line gives no
  // record.
  ASSERT_EQ(Count(), 2);
  EXPECT_FLOAT_EQ(At(0).x1, 320) << "shortest first";
  EXPECT_FLOAT_EQ(At(1).x1, 250);
  EXPECT_FLOAT_EQ(At(1).x2, 450);
  EXPECT_FLOAT_EQ(At(1).slope, 0.5f);
  // All four objects are switched off, including the staff-line stroke that was dropped from the
  // list.
  for (long i = 0; i < CountHandleRecords(page()->objects, sizeof(PDFObject)); ++i)
    EXPECT_EQ(ObjectAt(page()->objects, i)->enabled, 0) << "lines made segments";
}

TEST_F(ObliqueLines, WithoutStavesThePageGetsAnEmptyList) {
  // Overrides the interline of 10 from SetUp; a zero interline stands for a page without staves.
  page()->meanInterline = 0;
  AddLineObject({300, 300, 400, 350});
  AddLineObject({500, 300, 500, 350});
  BuildObliqueLines(document_, page());
  ASSERT_NE(page()->obliqueLines, nullptr) << "built, so the pipeline does not build it again";
  EXPECT_EQ(Count(), 0);
}

TEST_F(ObliqueLines, ShortSegmentsChainIntoOnePolyline) {
  AddLineObject({10, 100, 20, 95});
  // Starts 0.5 across and 0.2 down from the previous end: the chain accepts small gaps, not just
  // shared points.
  AddLineObject({20.5f, 95.2f, 30, 92});
  AddLineObject({30.3f, 92, 40, 93});
  AddLineObject({200, 100, 230, 100});  // alone
  BuildObliqueLines(document_, page());
  // Nothing is merged while the list is built: the three touching segments have different slopes,
  // about -0.5, -0.34 and 0.11.
  ASSERT_EQ(Count(), 4);
  ObliqueLine* first = nullptr;
  // Looked up by its x because the list is sorted by length: the segment from 20.5 is 9.5 wide and
  // comes before this one, which is 10 wide.
  for (long i = 0; i < Count(); ++i)
    if (At(i).x1 == 10) first = &At(i);
  ASSERT_NE(first, nullptr);
  PDFObject polyline{};
  ASSERT_TRUE(ChainObliqueLines(page(), first, &polyline));
  EXPECT_EQ(polyline.kind, PDF_LINE);
  EXPECT_EQ(polyline.pdfIndex, first->pdfIndex);
  EXPECT_FLOAT_EQ(polyline.line.x1, 10);
  EXPECT_FLOAT_EQ(polyline.line.y1, 100);
  EXPECT_FLOAT_EQ(polyline.line.x2, 40);
  EXPECT_FLOAT_EQ(polyline.line.y2, 93);
  int slurs = 0;
  // Each comparison adds 0 or 1, so this counts the records the chain has used up.
  for (long i = 0; i < Count(); ++i) slurs += At(i).state == OBLIC_LINE_PROCESSED_AS_SLUR;
  EXPECT_EQ(slurs, 3);
  for (long i = 0; i < Count(); ++i) {
    if (At(i).x1 != 200) continue;
    EXPECT_FALSE(ChainObliqueLines(page(), &At(i), &polyline)) << "no follower";
    // A failed chain must not mark its starting record, which stays free for other uses.
    EXPECT_EQ(At(i).state, OBLIC_LINE_NOT_PROCESSED);
  }
  ResetObliqueLineStates(document_);
  for (long i = 0; i < Count(); ++i) EXPECT_EQ(At(i).state, OBLIC_LINE_NOT_PROCESSED);
}

TEST_F(ObliqueLines, AClosedFigureIsChainedOnce) {
  // Each segment starts where the previous ends, and the last ends at the
  // first's start.
  EXPECT_FALSE(Add({0, 0, 2, 0}, 1));
  EXPECT_FALSE(Add({2, 0, 3, 4}, 2));
  EXPECT_FALSE(Add({1, 4.5f, 2.2f, 0.5f}, 3));
  ASSERT_EQ(Count(), 3);
  PDFObject polyline{};
  // The third segment ends near the first one's start, but the first is already part of the chain,
  // so the walk stops there instead of going round again.
  ASSERT_TRUE(ChainObliqueLines(page(), &At(0), &polyline));
  EXPECT_FLOAT_EQ(polyline.line.x2, 2.2f);
  EXPECT_FLOAT_EQ(polyline.line.y2, 0.5f);
  for (long i = 0; i < Count(); ++i) EXPECT_EQ(At(i).state, OBLIC_LINE_PROCESSED_AS_SLUR) << i;
}

TEST_F(ObliqueLines, ExtensionsAndNearEndsAreFreeRecordsOtherThanTheLine) {
  EXPECT_FALSE(Add({0, 100, 100, 50, 1}, 1));
  EXPECT_FALSE(Add({104, 48, 150, 25, 1}, 2));   // continues its slope
  // At x 104 the first line's continuation is at 50 - 4 * 0.5 = 48, and this one starts at 60.
  EXPECT_FALSE(Add({104, 60, 150, 37, 1}, 3));   // 12 below the continuation
  EXPECT_FALSE(Add({300, 60, 350, 37, 1}, 4));
  ASSERT_EQ(Count(), 4);
  // The gap of 4 fits the limit of 5, and the offset of 0 from the continuation fits the limit of
  // 3.
  EXPECT_EQ(FindObliqueLineOnExtension(page(), &At(0), 5, 3), &At(1));
  // Any state other than not processed would do to make the point: a used record is passed over,
  // though its position still fits.
  At(1).state = OBLIC_LINE_PROCESSED_AS_TUPLET;
  EXPECT_EQ(FindObliqueLineOnExtension(page(), &At(0), 5, 3), nullptr);
  // The wider limit of 13 now takes in the record that starts 12 off the continuation.
  EXPECT_EQ(FindObliqueLineOnExtension(page(), &At(0), 5, 13), &At(2));
  // No slope is involved here: the record starts 4 across and 10 down from the line's end at (100,
  // 50), near enough for 11 but not for 5. The closer record is still marked as used.
  EXPECT_EQ(FindObliqueLineNearEnd(page(), &At(0), 11), &At(2));
  EXPECT_EQ(FindObliqueLineNearEnd(page(), &At(0), 5), nullptr);
}

TEST(ObliqueLinesOfLilyPond, BeamedEighthsAndSixteenthsGiveThreeThickRecords) {
  CaptureRun run;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-beams.pdf", 1, 1, &run);
  ASSERT_NE(document, nullptr);
  // Must come before BuildObliqueLines, which gives an empty list while the page has no interline.
  DetectAllStaves(document);
  RecPage* page = PageAt(document->pages, 0);
  ASSERT_EQ(CountStaves(page->staves), 1);
  BuildObliqueLines(document, page);
  const float s = page->meanInterline;
  int thick = 0;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    EXPECT_FALSE(IsOnStaffLine(page, line)) << i;
    EXPECT_EQ(line.state, OBLIC_LINE_NOT_PROCESSED);
    // Comparing each record with the one before it is enough to prove the order of the whole list.
    if (i > 0) {
      const ObliqueLine& shorter = *ObliqueLineAt(page->obliqueLines, i - 1);
      EXPECT_LE(shorter.x2 - shorter.x1, line.x2 - line.x1) << "shortest first";
    }
    // Thin records may be present in any number; only those thick enough for a beam are counted
    // and checked further.
    if (line.thickness < gExpertParameters[EpaisseurMinimaleAccroche] * s) continue;
    ++thick;
    EXPECT_NE(line.slope, 0) << "the beams follow their notes";
    EXPECT_GT(line.x2 - line.x1, 2 * s);
  }
  EXPECT_EQ(thick, 3);
}

}  // namespace oblique_lines_test
