// Small notes: grace notes in a bar of normal notes, cue notes in a bar of
// small notes only, slash heads beside a grace note removed, and nothing
// at all while graces are not allowed.
#include <gtest/gtest.h>

#include "recognition/shapes/shapes.h"
#include "tests/recognition/beam_page.h"

namespace {

class GraceAndCueNotes : public BeamPage {
 protected:
  RecSymbol* AddHead(float x, float height, int32_t code = 207, long barIndex = 0) {
    RecSymbol s = Note(x);
    s.glyphCode = code;
    s.boxHeight = height;
    return Add(s, barIndex);
  }
};

TEST_F(GraceAndCueNotes, SmallNotesAmongNormalOnesAreGraceNotes) {
  AddHead(200, 6);
  AddHead(230, 10);
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(0).isGrace, 1);
  EXPECT_EQ(at(0).isCue, 0);
  EXPECT_EQ(at(0).realDuration, 0);
  EXPECT_EQ(at(0).compatibleDuration, 0);
  EXPECT_EQ(at(0).displayedDuration, kQuarterTicks);
  EXPECT_EQ(at(1).isGrace, 0);
  EXPECT_FLOAT_EQ(document_->graceNoteSizeSum.count, 1);
  EXPECT_FLOAT_EQ(document_->graceNoteSizeSum.sum, 60);
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.count, 0);
}

TEST_F(GraceAndCueNotes, ABarOfSmallNotesIsACuePassage) {
  AddHead(200, 6);
  AddHead(230, 7);
  AddHead(600, 10, 207, 1);  // a normal note in the next bar changes nothing here
  DetectGraceAndCueNotes(document_, page_());
  for (long i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).isCue, 1);
    EXPECT_EQ(at(i).isGrace, 0);
    EXPECT_EQ(at(i).compatibleDuration, kQuarterTicks);
  }
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.count, 2);
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.sum, 130);
  EXPECT_EQ(at(0, 1).isCue, 0);
}

TEST_F(GraceAndCueNotes, WithoutGracesAllowedDurationsStay) {
  document_->options.allowGraces = 0;
  AddHead(200, 6);
  AddHead(230, 10);
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(0).isGrace, 0);
  EXPECT_EQ(at(0).compatibleDuration, kQuarterTicks);
}

TEST(SmallNotes, GlyphsDrawingTheirStemAreMeasuredWhole) {
  struct Case {
    int32_t code;
    float height;
    bool small;
  } cases[] = {
      {207, 9.3f, true}, {207, 9.5f, false}, {113, 35, true}, {113, 36, false},
      {1284, 30, true},  {201, 30, true},    {250, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RecSymbol s{};
    s.kind = kSymbolNote;
    s.glyphCode = c.code;
    s.boxHeight = c.height;
    EXPECT_EQ(IsSmallNote(s, 10), c.small);
  }
}

TEST_F(GraceAndCueNotes, ASlashHeadBesideAGraceNoteIsNoNote) {
  StaffAt(page_()->staves, 0)->largestHeadHeight = 10;
  AddHead(200, 6);
  AddHead(205, 12, 159);  // the slash of the grace note
  AddHead(300, 10);
  AddHead(400, 12, 159);  // alone: a slash head of its own
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(1).kind, kSymbolUnidentified);
  EXPECT_EQ(at(3).kind, kSymbolNote);
  EXPECT_EQ(at(0).isGrace, 1);
}

}  // namespace
