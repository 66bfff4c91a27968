// Tremolo strokes: short strokes rising to the right across a stem (or
// above a note without one) add strokes to the note's tremolo, slash a
// grace note, and undo a slash head; flatter strokes are left to the beams,
// unless as thick as a beam across one stem alone (drawn at the beam's slope).
// A stroke between two notes, or a beam joining two open heads, is a
// tremolo between them: each note sounds half the value it shows; a line
// that a stem of any staff meets is a beam, no such stroke.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/effect_records.h"
#include "tests/recognition/beam_page.h"

namespace tremolo_strokes_test {

using TremoloStrokes = BeamPage;

struct StrokeCase {
  const char* name;
  float slope;
  float left, right;  // x range around the stem at 212
  bool taken;
};

TEST_F(TremoloStrokes, OnlySteepStrokesReachingPastTheStemOnBothSides) {
  const StrokeCase cases[] = {
      {"slope -0.5 across", -0.5f, 200, 224, true},
      {"slope -0.2", -0.2f, 200, 224, false},
      {"slope -0.3", -0.3f, 200, 224, false},
      {"falling", 0.5f, 200, 224, false},
      {"not half a spacing right of the stem", -0.5f, 200, 216, false},
      {"not half a spacing left of the stem", -0.5f, 208, 224, false},
      {"shorter than a spacing", -0.5f, 206, 215, false},
  };
  Add(Note(200));
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float mid = (c.left + c.right) / 2;
    const long stroke =
        AddLine(c.left, 110 + (c.left - mid) * c.slope, c.right, 110 + (c.right - mid) * c.slope, 2);
    line(stroke).slope = c.slope;
    EXPECT_EQ(DetectTremoloStroke(page_(), &line(stroke), kSpacing), c.taken);
    EXPECT_EQ(line(stroke).state, c.taken ? OBLIC_LINE_PROCESSED_AS_TREMOLO : OBLIC_LINE_NOT_PROCESSED);
  }
  EXPECT_TRUE(HasEffect(&at(0), TREMOLO_1BARRE));
}

struct BeamSlopeCase {
  const char* name;
  float slope, thickness;
  bool taken;
};

TEST_F(TremoloStrokes, AStrokeAsThickAsABeamAcrossOneStemAloneAtAnySlope) {
  const BeamSlopeCase cases[] = {
      {"falling at a beam's slope", 0.25f, 5, true},
      {"rising gently", -0.2f, 5, true},
      {"level", 0, 5, true},
      {"a ledger line: thin", 0, 2, false},
      {"thin and falling", 0.25f, 2, false},
  };
  Add(Note(200));
  for (const BeamSlopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long stroke = AddLine(200, 110 - 12 * c.slope, 224, 110 + 12 * c.slope, c.thickness);
    EXPECT_EQ(DetectTremoloStroke(page_(), &line(stroke), kSpacing), c.taken);
  }
}

TEST_F(TremoloStrokes, AFlatLineReachingAnotherStemIsLeftToTheBeams) {
  Add(Note(200));
  Add(Note(215));  // its stem at 227, within the line's extent
  const long line_ = AddLine(200, 113, 232, 105, 5);
  EXPECT_FALSE(DetectTremoloStroke(page_(), &line(line_), kSpacing));
  EXPECT_EQ(at(0).effects, nullptr);
  EXPECT_EQ(at(1).effects, nullptr);
}

// Three notes stemmed down at 200, 215 and 230; a steep line rising across
// the middle stem near its end, as a triplet's beam does on a tight line.
TEST_F(TremoloStrokes, ASteepLineFromStemToStemIsABeam) {
  struct Case {
    const char* name;
    float left, right;
    bool taken;
  } cases[] = {
      {"from the first stem to the third", 200, 230, false},
      {"across the middle stem alone", 207, 223, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (float x : {200.0f, 215.0f, 230.0f}) Add(Note(x, true));
    const float slope = -0.4f;
    const long stroke = AddLine(c.left, 162 - (c.left - 215) * -slope, c.right, 162 - (c.right - 215) * -slope, 4);
    line(stroke).slope = slope;
    EXPECT_EQ(DetectTremoloStroke(page_(), &line(stroke), kSpacing), c.taken);
    EXPECT_EQ(at(1).effects != nullptr, c.taken);
  }
}

TEST_F(TremoloStrokes, FiveStrokesOnOneNoteEndAsFourStrokes) {
  Add(Note(200));
  for (int i = 0; i < 5; ++i) {
    const long stroke = AddLine(200, 106 + 4.0f * i, 224, 94 + 4.0f * i, 2);
    EXPECT_TRUE(DetectTremoloStroke(page_(), &line(stroke), kSpacing));
  }
  EXPECT_TRUE(HasEffect(&at(0), TREMOLO_4BARRE));
  EXPECT_EQ(CountEffects(at(0).effects), 1);
}

TEST_F(TremoloStrokes, AStrokeOnAGraceNoteSlashesIt) {
  RecSymbol grace = Note(200);
  grace.isGrace = 1;
  Add(grace);
  const long stroke = AddLine(200, 116, 224, 104, 2);
  EXPECT_TRUE(DetectTremoloStroke(page_(), &line(stroke), kSpacing));
  EXPECT_EQ(at(0).graceSlash, 1);
  EXPECT_EQ(at(0).effects, nullptr);
}

TEST_F(TremoloStrokes, ANoteWithoutStemUnderTheStroke) {
  RecSymbol whole = Note(206);
  whole.note.hasStem = 0;
  whole.glyphCode = 119;
  Add(whole);
  // Middle (212, 110): the head lies 20 below, within six spacings.
  const long above = AddLine(200, 116, 224, 104, 2);
  EXPECT_TRUE(DetectTremoloStroke(page_(), &line(above), kSpacing));
  // Middle below the head: not taken.
  const long below = AddLine(200, 146, 224, 134, 2);
  EXPECT_FALSE(DetectTremoloStroke(page_(), &line(below), kSpacing));
}

TEST_F(TremoloStrokes, ASlashHeadUnderAStrokeIsNoNote) {
  RecSymbol slash = Note(200);
  slash.glyphCode = 159;
  Add(slash);
  Add(Note(205));  // the stroke goes to the note after it
  const long stroke = AddLine(200, 116, 224, 104, 2);
  EXPECT_TRUE(DetectTremoloStroke(page_(), &line(stroke), kSpacing));
  EXPECT_EQ(at(0).kind, kSymbolUnidentified);
  EXPECT_TRUE(HasEffect(&at(1), TREMOLO_1BARRE));
}

// Notes at 200 and 240 (stems up at 212 and 252), or heads without stems
// at 200 and 260; the stroke as thick as a beam unless told.
TEST_F(TremoloStrokes, AStrokeBetweenTwoNotesHalvesBoth) {
  struct Case {
    const char* name;
    bool stems;
    float left, right, thickness;
    bool taken;
  } cases[] = {
      {"between two stems", true, 218, 246, 4, true},
      {"from the first stem, as a beam", true, 212, 246, 4, false},
      {"to the second stem, as a hook", true, 218, 252, 4, false},
      {"a thin line", true, 218, 246, 1, false},
      {"between two heads without stems", false, 208, 264, 4, true},
      {"short of the second head's middle", false, 208, 270, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (float x : {200.0f, c.stems ? 240.0f : 260.0f}) {
      RecSymbol note = Note(x);
      note.note.hasStem = c.stems;
      Add(note);
    }
    const float y = c.stems ? 105 : 118;
    const long stroke = AddLine(c.left, y, c.right, y - 4, c.thickness);
    EXPECT_EQ(DetectTwoNoteTremolo(page_(), &line(stroke), kSpacing), c.taken);
    EXPECT_EQ(line(stroke).state, c.taken ? OBLIC_LINE_PROCESSED_AS_TREMOLO : OBLIC_LINE_NOT_PROCESSED);
    for (long i = 0; i < 2; ++i) EXPECT_EQ(at(i).multiplicateur, c.taken ? 2 : 0);
  }
}

// Whole notes: heads without stems at 200 and 300 (middles at 206 and
// 306) on the staff at y 100..140, or above it; the strokes of a tremolo
// between them start near the first and end well short of the second,
// over half the room between them, and stand toward the staff's middle
// line (120) where the heads lie off the staff.
TEST_F(TremoloStrokes, AStrokeBetweenHeadsWithoutStems) {
  struct Case {
    const char* name;
    float headY, right, y;
    bool taken;
  } cases[] = {
      {"over half the room between the heads", 130, 270, 118, true},
      {"less than half of it", 130, 250, 118, false},
      {"heads above the staff, stroke at its middle line", 80, 270, 122, true},
      {"heads above the staff, stroke below it", 80, 270, 166, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (float x : {200.0f, 300.0f}) {
      RecSymbol note = Note(x, false, kWholeTicks);
      note.note.hasStem = false;
      note.yPage = c.headY;
      note.boxTop = c.headY - 5;
      note.boxBottom = c.headY + 5;
      Add(note);
    }
    const long stroke = AddLine(214, c.y, c.right, c.y - 4, 4);
    EXPECT_EQ(DetectTwoNoteTremolo(page_(), &line(stroke), kSpacing), c.taken);
    for (long i = 0; i < 2; ++i) EXPECT_EQ(at(i).multiplicateur, c.taken ? 2 : 0);
  }
}

TEST_F(TremoloStrokes, AStrokeBeyondANeighbouringRestIsNone) {
  Add(Note(200));
  Add(Rest(225, kQuarterTicks));
  Add(Note(240));
  const long stroke = AddLine(218, 105, 246, 101, 4);
  EXPECT_FALSE(DetectTwoNoteTremolo(page_(), &line(stroke), kSpacing));
  EXPECT_EQ(at(0).multiplicateur, 0);
}

// The stroke between the stems at 212 and 252 runs from y 105 to 101 (103
// at x 232), where a note of the staff below stems up through the gap: a
// line its stem meets is a beam of that stem (the outer one ends it, the
// others cross it), no tremolo between the notes above.
TEST_F(TremoloStrokes, ALineAStemOfAnyStaffMeetsIsABeam) {
  struct Case {
    const char* name;
    bool lowerNote;
    float stemX, stemTop;
    bool taken;
  } cases[] = {
      {"no stem below", false, 0, 0, true},
      {"a stem ending on it", true, 232, 103, false},
      {"a stem crossing it", true, 232, 90, false},
      {"a stem stopping short of it", true, 232, 112, true},
      {"a stem beside its end", true, 250, 101, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    if (bar(0, 1)->symbols) SetHandleSize(bar(0, 1)->symbols, 0);
    Add(Note(200));
    Add(Note(240));
    if (c.lowerNote) {
      RecSymbol below = Note(c.stemX - 12);
      below.note.stemTop = c.stemTop;
      below.note.stemBottom = 160;
      Add(below, 0, 1);
    }
    const long stroke = AddLine(218, 105, 246, 101, 4);
    EXPECT_EQ(DetectTwoNoteTremolo(page_(), &line(stroke), kSpacing), c.taken);
    for (long i = 0; i < 2; ++i) EXPECT_EQ(at(i).multiplicateur, c.taken ? 2 : 0);
  }
}

// Half notes (open heads) on one beam, two stems and no more.
TEST_F(TremoloStrokes, ABeamJoiningTwoOpenHeadsIsATremolo) {
  struct Case {
    const char* name;
    std::vector<int32_t> heads;  // head value of each beamed note
    bool tremolo;
  } cases[] = {
      {"two half notes", {kHalfTicks, kHalfTicks}, true},
      {"two quarters", {kQuarterTicks, kQuarterTicks}, false},
      {"three half notes", {kHalfTicks, kHalfTicks, kHalfTicks}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (size_t i = 0; i < c.heads.size(); ++i) {
      RecSymbol note = Note(200 + 40 * float(i), false, c.heads[i]);
      note.beamUniqueId = 7;
      note.beamState = i == 0 ? kBeamBegin : i + 1 == c.heads.size() ? kBeamEnd : kBeamContinue;
      Add(note);
    }
    MarkBeamedOpenHeadTremolos(page_());
    for (size_t i = 0; i < c.heads.size(); ++i) EXPECT_EQ(at(long(i)).multiplicateur, c.tremolo ? 2 : 0);
  }
}

}  // namespace tremolo_strokes_test
