// The second-loop pass over a page's free oblique lines: which lines the
// hairpins see, the tremolo strokes taken before the beams, numbers at
// stems marked, old tuplet messages dropped, slur polylines chained, and
// hostile pages (tens of thousands of strokes, lines and boxes of no
// width) that must neither crash nor trip the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/effect_records.h"
#include "tests/recognition/beam_page.h"

namespace beams_and_tuplets_pass_test {

using BeamsAndTupletsPass = BeamPage;

TEST_F(BeamsAndTupletsPass, OnlyThinLinesReachTheHairpinsUnlessThinBeamsAreAllowed) {
  struct Case {
    float thickness;
    bool thinBeams;
    int32_t state;
    float staffSpacing;  // of the staff the line lies on
    bool reaches;
  } cases[] = {
      {2, false, OBLIC_LINE_NOT_PROCESSED, kSpacing, true},   {2.5f, false, OBLIC_LINE_NOT_PROCESSED, kSpacing, false},
      {5, false, OBLIC_LINE_NOT_PROCESSED, kSpacing, false},  {5, true, OBLIC_LINE_NOT_PROCESSED, kSpacing, true},
      {2, false, OBLIC_LINE_PROCESSED_AS_SLUR, kSpacing, false},
      // A beam of a smaller staff is no hairpin's line.
      {2, false, OBLIC_LINE_NOT_PROCESSED, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    document_->options.thinBeams = c.thinBeams;
    StaffAt(page_()->staves, 0)->interline = c.staffSpacing;
    ObliqueLine line{};
    line.thickness = c.thickness;
    line.state = c.state;
    EXPECT_EQ(ReachesHairpinStep(document_, page_(), line), c.reaches);
  }
  StaffAt(page_()->staves, 0)->interline = kSpacing;
}

TEST_F(BeamsAndTupletsPass, ASteepStrokeAcrossABeamedStemIsATremoloNotABeam) {
  AddNotes(2);
  const long beam = AddBeamOver(212, 242);
  const long stroke = AddLine(200, 116, 224, 104, 5);
  DetectBeamsAndTuplets(document_, page_());
  EXPECT_EQ(line(stroke).state, OBLIC_LINE_PROCESSED_AS_TREMOLO);
  EXPECT_EQ(line(beam).state, OBLIC_LINE_PROCESSED_AS_BEAM);
  EXPECT_TRUE(HasEffect(&at(0), TREMOLO_1BARRE));
  EXPECT_EQ(at(0).compatibleDuration, 20160);
}

TEST_F(BeamsAndTupletsPass, TheLastRunsTupletMessagesOfThePageGo) {
  ASSERT_TRUE(AddDocumentMessage(document_, 0, 0, 1, 2, "old"));
  ASSERT_TRUE(AddDocumentMessage(document_, 5, 0, 1, 2, "bar"));
  ASSERT_TRUE(AddDocumentMessage(document_, 0, 1, 1, 2, "other page"));
  DetectBeamsAndTuplets(document_, page_());
  ASSERT_EQ(CountDocumentMessages(document_->messages), 2);
  EXPECT_STREQ(MessageAt(document_->messages, 0)->text, "bar");
  EXPECT_STREQ(MessageAt(document_->messages, 1)->text, "other page");
}

TEST_F(BeamsAndTupletsPass, ANumberWhoseBracketStartsAtAStemIsMarked) {
  AddVerticalLine(0, 400, 95, 130);
  const long bracket = AddLine(400.5f, 95.5f, 460, 95.5f, 1);
  const long number = AddWord("3", 430, 88);
  const long loose = AddWord("3", 630, 88);
  AddLine(600, 95.5f, 660, 95.5f, 1);
  DetectBeamsAndTuplets(document_, page_());
  EXPECT_EQ(word(number).bracketHooked, 1);
  EXPECT_EQ(word(loose).bracketHooked, 0);
  // A line with its number is a tuplet bracket, notes under it or not: no
  // later step takes it for a slur.
  EXPECT_EQ(line(bracket).state, OBLIC_LINE_PROCESSED_AS_TUPLET);
}

// A beam drawn as a filled shape leaves its end edge as a short vertical
// line of the page, as tall as the beam is thick: that is no stem or hook
// reaching the line, and the beam keeps its number. A stroke that goes on
// beyond the beam still marks it.
TEST_F(BeamsAndTupletsPass, ABeamsOwnEndEdgeMarksNoNumber) {
  struct Case {
    const char* name;
    float top, bottom;
    bool marked;
  } cases[] = {
      {"the beam's end edge", 95, 99, false},
      {"a stem ending at the beam", 96, 130, true},
      {"a hook rising from the beam", 88, 97.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    AddNotes(3);
    AddVerticalLine(0, 212, c.top, c.bottom);
    const long number = AddWord("3", 242, 85);
    AddBeamOver(212, 272);
    DetectBeamsAndTuplets(document_, page_());
    EXPECT_EQ(word(number).bracketHooked, c.marked);
    // Only a number left unmarked is the beam's.
    EXPECT_EQ(at(0).multiplicateur, c.marked ? 0 : 3);
  }
}

TEST_F(BeamsAndTupletsPass, ShortSegmentsEndToEndBecomeASlurPolyline) {
  const long first = AddLine(600, 150, 610, 146, 1);
  const long second = AddLine(612, 146, 622, 145, 1);
  const long third = AddLine(624, 145, 634, 148, 1);
  DetectBeamsAndTuplets(document_, page_());
  ASSERT_EQ(CountHandleRecords(page_()->polylines, sizeof(PDFObject)), 1);
  const PDFObject& chain = *ObjectAt(page_()->polylines, 0);
  EXPECT_FLOAT_EQ(chain.line.x1, 600);
  EXPECT_FLOAT_EQ(chain.line.x2, 634);
  for (long i : {first, second, third}) EXPECT_EQ(line(i).state, OBLIC_LINE_PROCESSED_AS_SLUR);
}

TEST_F(BeamsAndTupletsPass, SeventyThousandStrokesAcrossOneStem) {
  AddNotes(2);
  // Tremolo strokes and stubs across the first stem, made in one block.
  AddLine(200, 116, 224, 104, 2);
  AddLine(196, 100, 228, 100, 5);
  std::vector<ObliqueLine> lines;
  for (int i = 0; i < 70000; ++i) {
    lines.push_back(line(i % 2));
    lines.back().obliqueId = ++document_->obliqueLineCounter;
  }
  DisposeHandleBudget(page_()->obliqueLines);
  page_()->obliqueLines = NewHandleBudget(static_cast<Size>(lines.size() * sizeof(ObliqueLine)));
  ASSERT_NE(page_()->obliqueLines, nullptr);
  std::memcpy(*page_()->obliqueLines, lines.data(), lines.size() * sizeof(ObliqueLine));
  DetectBeamsAndTuplets(document_, page_());
  EXPECT_TRUE(HasEffect(&at(0), TREMOLO_4BARRE));
  EXPECT_EQ(at(0).openLineCount, INT16_MAX);
  EXPECT_GE(at(0).compatibleDuration, 0);
  EXPECT_EQ(at(1).compatibleDuration, kQuarterTicks);
}

TEST_F(BeamsAndTupletsPass, LinesAndBoxesOfNoWidth) {
  RecSymbol flat = Note(200);
  flat.boxRight = flat.boxLeft;
  flat.boxBottom = flat.boxTop;
  Add(flat);
  Add(Note(230));
  AddLine(212, 97, 212, 97);    // a point: slope 0/0
  AddLine(242, 90, 242, 120);   // vertical: infinite slope
  word(AddWord("3", 227, 85)).box = {227, 85, 227, 85};
  AddLine(212, 97, 242, 97);
  DetectBeamsAndTuplets(document_, page_());
  EXPECT_EQ(at(0).beamState, 1);
  EXPECT_EQ(at(1).beamState, 3);
}

}  // namespace beams_and_tuplets_pass_test
