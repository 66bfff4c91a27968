// Beams matched to stems: the place of each stem in its group, durations
// halved per beam, a half head in a double stem or alone on a beam's stem
// (two voices merged), strokes that only reach a stem within the tremolo
// tolerance, slopes that differ from the note's earlier beam, and the
// correction of open lines after the page.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/beams/beams.h"
#include "tests/recognition/beam_page.h"

namespace beam_detection_test {

class BeamDetection : public BeamPage {
 protected:
  std::vector<int32_t> States() {
    std::vector<int32_t> states;
    for (long i = 0; i < CountSymbols(bar(0)->symbols); ++i) states.push_back(at(i).beamState);
    return states;
  }
};

TEST_F(BeamDetection, FourEighthsUnderOneBeamBeginContinueAndEnd) {
  AddNotes(4);
  const long beam = AddBeamOver(212, 302);
  DetectBeams(document_, page_());
  EXPECT_EQ(States(), (std::vector<int32_t>{1, 2, 2, 3}));
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).displayedDuration, 20160);
    EXPECT_EQ(at(i).compatibleDuration, 20160);
    EXPECT_EQ(at(i).realDuration, 20160);
    EXPECT_EQ(at(i).beamUniqueId, line(beam).obliqueId);
    EXPECT_EQ(at(i).beamCount, 1);
  }
  EXPECT_EQ(line(beam).state, OBLIC_LINE_PROCESSED_AS_BEAM);
  EXPECT_EQ(document_->beamWidthSum.count, 4);
  EXPECT_FLOAT_EQ(document_->beamWidthSum.sum, 20);
}

TEST_F(BeamDetection, TwoBeamsOverSixteenthsHalveTwiceAndJoinOneGroup) {
  AddNotes(4);
  AddBeamOver(212, 302, 97);
  const long second = AddBeamOver(212, 302, 104);
  DetectBeams(document_, page_());
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).compatibleDuration, 10080);
    EXPECT_EQ(at(i).beamCount, 2);
    EXPECT_EQ(at(i).beamUniqueId, line(second).obliqueId);
  }
  EXPECT_EQ(States(), (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST_F(BeamDetection, AHalfHeadInADoubleStemBecomesASixteenth) {
  RecSymbol half = Note(200, false, kHalfTicks);
  half.glyphCode = 250;
  half.inDoubleStem = 1;
  half.dots = 1;
  Add(half);
  Add(Note(230));
  AddBeamOver(212, 242);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).compatibleDuration, 20160);
  EXPECT_EQ(at(0).displayedDuration, 20160);
  EXPECT_EQ(at(0).dots, 0);
  EXPECT_EQ(at(1).compatibleDuration, 20160);
}

// An open head alone on a stem of a beam over black heads: two voices'
// heads merged (LilyPond hides the stem of the other voice's half). The
// beam's note takes the beam's value and gives the dot up; a stemless half
// of its own, outside the beam, keeps the head's value and dot. A beam of
// open heads only (a tremolo), an open head on one stem with a black one
// (a harmonic) and a head on two stems (split already) stay as they are.
TEST_F(BeamDetection, AnOpenHeadOnABeamOfBlackHeadsIsTwoVoicesMerged) {
  const struct {
    const char* name;
    std::vector<int32_t> heads;  // at 200, 230, 260, stems up, under the beams
    int beams;
    bool blackOnTheOpenStem, doubleStem;
    int32_t beamed;  // the open head's value on the beam afterwards; 0: not split
  } cases[] = {
      {"among black heads", {kQuarterTicks, kHalfTicks, kQuarterTicks}, 1, false, false, 20160},
      {"first of the group, two beams", {kHalfTicks, kQuarterTicks}, 2, false, false, 10080},
      {"open heads only", {kHalfTicks, kHalfTicks}, 1, false, false, 0},
      {"a black head on its stem", {kQuarterTicks, kHalfTicks}, 1, true, false, 0},
      {"on two stems", {kQuarterTicks, kHalfTicks}, 1, false, true, 20160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    long open = -1;
    for (size_t i = 0; i < c.heads.size(); ++i) {
      RecSymbol note = Note(200 + 30 * float(i), false, c.heads[i]);
      note.note.stemUniqueId = 100 + static_cast<int32_t>(i);
      if (c.heads[i] == kHalfTicks) {
        note.glyphCode = 250;
        note.dots = 1;
        note.inDoubleStem = c.doubleStem;
        open = static_cast<long>(i);
      }
      Add(note);
      if (c.blackOnTheOpenStem && c.heads[i] == kHalfTicks) {
        RecSymbol black = Note(200 + 30 * float(i), false, kQuarterTicks);
        black.yPage -= 10;
        black.note.stemUniqueId = note.note.stemUniqueId;
        Add(black);
      }
    }
    const float last = 212 + 30 * float(c.heads.size() - 1);
    for (int k = 0; k < c.beams; ++k) AddBeamOver(212, last, 97 + 7 * float(k));
    DetectBeams(document_, page_());
    MarkBeamedOpenHeadTremolos(page_());
    const long before = CountSymbols(bar(0)->symbols);
    SplitOpenHeadsOnBeams(page_());
    const bool split = c.beamed != 0 && !c.doubleStem;
    ASSERT_EQ(CountSymbols(bar(0)->symbols), before + (split ? 1 : 0));
    if (c.beamed == 0) {
      EXPECT_EQ(at(open).compatibleDuration, kHalfTicks);
      continue;
    }
    // The half stands before the beam's note of its x.
    const RecSymbol& beamed = at(split ? open + 1 : open);
    EXPECT_EQ(beamed.compatibleDuration, c.beamed);
    EXPECT_EQ(beamed.displayedDuration, c.beamed);
    EXPECT_EQ(beamed.dots, 0);
    EXPECT_NE(beamed.beamUniqueId, 0);
    if (!split) continue;
    const RecSymbol& half = at(open);
    EXPECT_EQ(half.compatibleDuration, kHalfTicks);
    EXPECT_EQ(half.dots, 1);
    EXPECT_EQ(half.note.hasStem, 0);
    EXPECT_EQ(half.beamUniqueId, 0);
    EXPECT_EQ(half.beamState, 0);
  }
}

TEST_F(BeamDetection, AStrokeReachingTheStemOnlyWithinTheTremoloToleranceKeepsTheDuration) {
  Add(Note(200));  // stem at 212
  // Ends 5 left of the stem: within 0.6 interline, not within 0.15.
  const long stroke = AddLine(190, 110, 207, 110);
  DetectBeams(document_, page_());
  EXPECT_TRUE(Logged("W Tremolo found"));
  EXPECT_EQ(at(0).tremoloHits, 1);
  EXPECT_EQ(at(0).openLineCount, 1);
  EXPECT_EQ(at(0).compatibleDuration, kQuarterTicks);
  EXPECT_EQ(at(0).displayedDuration, kQuarterTicks);
  EXPECT_EQ(at(0).beamState, 0);
  EXPECT_EQ(at(0).beamUniqueId, 0);
  EXPECT_EQ(line(stroke).stemPosition, 3);
}

// A line just beyond a stem's end lengthens the stem, unless the end
// already lies inside a beam: then it is another voice's beam stacked on
// this one, and it does not shorten the notes again.
TEST_F(BeamDetection, ALineBeyondAStemThatEndsInABeamIsNotItsBeam) {
  struct Line {
    float y, thickness;
  };
  const struct {
    const char* name;
    std::vector<Line> lines;  // over the stems, in list order
    int32_t ticks;
    float stemLength;
  } cases[] = {
      {"a beam through the stem's end, the other beyond it", {{97, 5}, {90, 5}}, 20160, 35},
      {"the same lines the other way round", {{90, 5}, {97, 5}}, 20160, 35},
      {"only the line beyond: the stem is drawn short", {{90, 5}}, 20160, 40},
      {"a box too thick for a beam around the stem's end", {{95, 25}, {90, 5}}, 20160, 40},
      {"two beams along the stems", {{104, 5}, {97, 5}}, 10080, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddNotes(2);
    for (const Line& l : c.lines) AddLine(212, l.y, 242, l.y, l.thickness);
    DetectBeams(document_, page_());
    for (long i = 0; i < 2; ++i) {
      EXPECT_EQ(at(i).compatibleDuration, c.ticks);
      EXPECT_FLOAT_EQ(at(i).note.stemLength, c.stemLength);
    }
    TearDown();
    SetUp();
  }
}

// Two voices stemmed up at one x draw two stems over each other, the
// longer one passing through the beams in which the shorter one ends: each
// voice keeps its own beams, and a stem passing right through the other
// voice's only beam has none. Two pairs of heads 30 apart; the upper voice's
// stem rises from 130, the lower voice's from 150 (chord cases: one stem).
TEST_F(BeamDetection, TwoVoicesOnStemsAtOneXKeepTheirOwnBeams) {
  const struct {
    const char* name;
    float upperTop, lowerTop;  // the stems' ends
    bool oneStem;              // both heads on one stem: a chord
    std::vector<float> lines;  // beams over both pairs
    int32_t upper, lower;      // the voices' durations
  } cases[] = {
      {"one beam each, the lower voice's crossing the upper stem", 95, 115, false, {97, 117}, 20160, 20160},
      {"two beams each, stacked one spacing apart (one line shared)", 95, 102, false, {97, 104, 111}, 10080, 10080},
      {"two beams each, the stacks apart", 95, 115, false, {97, 104, 117, 124}, 10080, 10080},
      {"a chord on one stem through two beams", 95, 95, true, {97, 104}, 10080, 10080},
      {"the lower voice's stem ends in no beam", 95, 112, false, {97, 104}, 10080, 40320},
      {"the lower voice's stem passes through the upper one's beam", 97, 91, false, {97}, 20160, 40320},
      {"... past the far edge at 94.5, the upper one's ending just past it", 94, 92, false, {97}, 20160, 40320},
      {"both voices' stems end in one beam", 97, 96, false, {97}, 20160, 20160},
      {"both voices' stems end at the beam's far edge", 94.5f, 94, false, {97}, 20160, 20160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    for (int pair = 0; pair < 2; ++pair) {
      const float x = 200 + 30.0f * pair;
      RecSymbol upper = Note(x), lower = Note(x);
      upper.pdfIndex = 10 + pair;
      lower.pdfIndex = 20 + pair;
      lower.yPage = 150;
      lower.boxTop = 145;
      lower.boxBottom = 155;
      upper.note.stemTop = c.upperTop;
      lower.note.stemTop = c.lowerTop;
      lower.note.stemBottom = 150;
      upper.note.stemUniqueId = 100 + pair;
      lower.note.stemUniqueId = c.oneStem ? 100 + pair : 200 + pair;
      if (c.oneStem) lower.note.stemTop = c.upperTop;
      Add(upper);
      Add(lower);
    }
    // The lower voice's lines stop at its own stems, after the upper ones.
    for (float y : c.lines) AddBeamOver(212, 242, y);
    DetectBeams(document_, page_());
    for (long i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(at(i).compatibleDuration, i % 2 == 0 ? c.upper : c.lower);
    }
  }
}

// A note whose stem comes down from above at x `stemX`, ending at `end`.
RecSymbol NoteFromAbove(float x, float end) {
  RecSymbol s = BeamPage::Note(x, true);
  s.yPage = 60;
  s.boxTop = 55;
  s.boxBottom = 65;
  s.note.stemTop = 60;
  s.note.stemBottom = end;
  s.note.stemUniqueId = static_cast<int32_t>(x) + 1000;
  return s;
}

// Two voices' beams crossing: three sixteenths with stems up rise under two
// beams to a note whose stem comes down from the staff above, which also
// ends the beam of another voice's eighth (its stem down from above, far
// left). That voice's beam passes through the sixteenths' stems where it
// crosses their beams, and ends at the shared stem where their lower beam
// ends: it adds no beam level to any of them, nor joins them to its group.
TEST_F(BeamDetection, AnotherVoicesBeamCrossingTheStemsAddsNoLevel) {
  const float topAt[] = {104, 100.92f, 97.85f};  // the upper beam at the up stems
  for (int i = 0; i < 3; ++i) {
    RecSymbol n = Note(200 + 30.0f * i);
    n.note.stemTop = topAt[i];
    n.note.stemUniqueId = 500 + i;
    Add(n);
  }
  Add(NoteFromAbove(290, 104));  // the shared stem
  Add(NoteFromAbove(170, 97));   // the other voice's eighth
  AddLine(212, 104, 290, 96, 5);
  AddLine(212, 111, 290, 103, 5);
  const long other = AddLine(170, 96, 290, 103, 5);
  DetectBeams(document_, page_());
  for (long i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).compatibleDuration, 10080);
    EXPECT_EQ(at(i).beamUniqueId, at(0).beamUniqueId);
  }
  EXPECT_EQ(at(4).compatibleDuration, 20160);
  EXPECT_EQ(at(4).beamUniqueId, line(other).obliqueId);
  EXPECT_NE(at(0).beamUniqueId, at(4).beamUniqueId);
}

// Dense voices on one staff, stemmed the same way (MuseScore's imports from
// MIDI): two up-stem notes beamed at their stems' end, and another voice's
// group whose beam runs through their stems nearer the heads, from a stem
// before them to one after. Apart from their beam by more than an interline
// and a half it is none of theirs; close under it, it is their second beam.
TEST_F(BeamDetection, AnotherGroupsBeamThroughTheStemsApartFromTheirOwnAddsNoLevel) {
  const struct {
    const char* name;
    float y;
    int32_t ticks;
  } cases[] = {{"three spaces under their beam", 107, 20160}, {"close under their beam", 84, 10080}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    // Stems 55 long, their beam 2 below their end.
    for (const float x : {200.0f, 230.0f}) {
      RecSymbol own = Note(x);
      own.note.stemTop = 75;
      Add(own);
    }
    AddBeamOver(212, 242, 77);
    for (const float x : {170.0f, 290.0f}) {
      RecSymbol other = Note(x);
      other.yPage = 150;
      other.boxTop = 145;
      other.boxBottom = 155;
      other.note.stemTop = c.y;
      other.note.stemBottom = 150;
      Add(other);
    }
    AddLine(182, c.y, 302, c.y);
    DetectBeams(document_, page_());
    for (long i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(at(i).compatibleDuration, c.ticks);
    }
    EXPECT_EQ(at(2).compatibleDuration, 20160);
    EXPECT_EQ(at(3).compatibleDuration, 20160);
  }
}

// A partial beam leaves one stem toward the next and stops short of it: a
// line reaching the far stem only within the tremolo tolerance is the near
// stem's hook (a 32nd beside a sixteenth under two beams), not a third beam
// of both. Drawn before the beams, as MuseScore draws them.
TEST_F(BeamDetection, AHookStoppingShortOfTheNextStemIsTheNearStemsOnly) {
  const struct {
    const char* name;
    float x1, x2;
    int32_t first, second;
  } cases[] = {
      {"from the first stem, 4 short of the second", 212, 238, 5040, 10080},
      {"from the second stem, 4 short of the first", 216, 242, 10080, 5040},
      {"reaching both stems", 212, 242, 5040, 5040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    AddNotes(2);
    AddLine(c.x1, 111, c.x2, 111);
    AddBeamOver(212, 242, 97);
    AddBeamOver(212, 242, 104);
    DetectBeams(document_, page_());
    EXPECT_EQ(at(0).compatibleDuration, c.first);
    EXPECT_EQ(at(1).compatibleDuration, c.second);
  }
}

// One beam drawn in two pieces that meet at the middle stem: the middle
// note is halved once and the three notes are one group.
TEST_F(BeamDetection, ABeamDrawnInPiecesHalvesTheStemWhereTheyMeetOnce) {
  AddNotes(3);
  AddLine(212, 97, 242, 97);
  AddLine(242, 97, 272, 97);
  DetectBeams(document_, page_());
  for (long i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).compatibleDuration, 20160);
    EXPECT_EQ(at(i).beamUniqueId, at(0).beamUniqueId);
  }
  EXPECT_EQ(States(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(BeamDetection, AStubReachingOneStemIsUndoneAfterThePage) {
  AddNotes(2);
  AddLine(205, 100, 214, 100);  // touches the first stem from its left only
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).compatibleDuration, kQuarterTicks);
  EXPECT_EQ(at(0).beamState, 0);
  EXPECT_EQ(at(1).compatibleDuration, kQuarterTicks);
}

// The thinnest beam is a share of the page's spacing, or of the staff's
// own when the staff is smaller (a reduced instrument's staff beside full
// ones); a larger staff does not raise it.
TEST_F(BeamDetection, LinesOutsideTheBeamThicknessAreNotOffered) {
  struct Case {
    float thickness;
    bool thinBeams;
    float staffSpacing;
    bool beamed;
  } cases[] = {{2, false, kSpacing, false},   {2, true, kSpacing, true},      {2.5f, false, kSpacing, true},
               {19.9f, false, kSpacing, true}, {20, false, kSpacing, false},  {2, false, 6, true},
               {1.4f, false, 6, false},       {2.4f, false, 14, false},      {2.5f, false, 14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.thickness << " on a staff of spacing " << c.staffSpacing);
    StartAgain();
    document_->options.thinBeams = c.thinBeams;
    StaffAt(page_()->staves, 0)->interline = c.staffSpacing;
    AddNotes(2);
    AddLine(212, 97, 242, 97, c.thickness);
    DetectBeams(document_, page_());
    EXPECT_EQ(at(0).beamState != 0, c.beamed);
  }
  StaffAt(page_()->staves, 0)->interline = kSpacing;
}

// One note, stem up at x 212 from 95 to its head at 130 (or down at 200
// from 130 to 165), against single lines.
struct MatchCase {
  const char* name;
  bool stemDown;
  float previousSlope;  // -9999 none
  float x1, y1, x2;
  float slope;
  bool beamBelow;
  int position;
  bool tremolo;
};

TEST(MatchBeamToStem, ReachSlopeHeadDistanceAndPosition) {
  const MatchCase cases[] = {
      {"left end", false, -9999, 212, 97, 300, 0, false, kBeamBegin, false},
      {"right end", false, -9999, 120, 97, 212, 0, false, kBeamEnd, false},
      {"middle", false, -9999, 150, 97, 300, 0, false, kBeamContinue, false},
      {"just short, tremolo", false, -9999, 150, 97, 207, 0, false, kBeamEnd, true},
      {"beyond the tremolo reach", false, -9999, 150, 97, 205, 0, false, kBeamNoMatch, false},
      {"slope within 0.2 of the last beam", false, 0, 212, 97, 300, 0.19f, false, kBeamBegin, false},
      {"slope 0.2 off the last beam", false, 0, 212, 97, 300, 0.2f, false, kBeamNoMatch, false},
      {"slope 0.2 off the other way", false, 0, 212, 97, 300, -0.2f, false, kBeamNoMatch, false},
      {"too near the head", false, -9999, 212, 125, 300, 0, false, kBeamNoMatch, false},
      {"beyond the stem end within reach", false, -9999, 212, 91, 300, 0, false, kBeamBegin, false},
      {"beyond the stem end out of reach", false, -9999, 212, 88, 300, 0, false, kBeamNoMatch, false},
      {"below an up stem", false, -9999, 212, 150, 300, 0, false, kBeamNoMatch, false},
      {"below a down stem, left end", true, -9999, 200, 160, 300, 0, true, kBeamBegin, false},
      {"below a down stem, right end", true, -9999, 100, 160, 205, 0, true, kBeamEnd, false},
      {"below a down stem, middle", true, -9999, 150, 160, 300, 0, true, kBeamContinue, false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecSymbol note = BeamPage::Note(200, c.stemDown);
    note.beamSlope = c.previousSlope;
    ObliqueLine line{};
    line.x1 = c.x1;
    line.y1 = c.y1;
    line.x2 = c.x2;
    line.y2 = c.y1 + (c.x2 - c.x1) * c.slope;
    line.slope = c.slope;
    bool tremolo = !c.tremolo;
    EXPECT_EQ(MatchBeamToStem(&note, line, 10, c.beamBelow, &tremolo), c.position);
    if (c.position != kBeamNoMatch) { EXPECT_EQ(tremolo, c.tremolo); }
  }
}

TEST(MatchBeamToStem, ALineJustBeyondTheStemEndLengthensTheStem) {
  RecSymbol note = BeamPage::Note(200);
  ObliqueLine line{};
  line.x1 = 212;
  line.x2 = 300;
  line.y1 = line.y2 = 91;
  bool tremolo = false;
  ASSERT_EQ(MatchBeamToStem(&note, line, 10, false, &tremolo), kBeamBegin);
  EXPECT_FLOAT_EQ(note.note.stemLength, 130 - 91);
}

TEST(MatchBeamToStem, AnyDirectionTriesTheStemsOwnSideFirst) {
  RecSymbol down = BeamPage::Note(200, true);
  ObliqueLine above{};
  above.x1 = 150;
  above.x2 = 300;
  above.y1 = above.y2 = 110;  // above a down stem's head: only the other side
  bool tremolo = false;
  EXPECT_EQ(MatchBeamToStem(&down, above, 10, true, &tremolo), kBeamNoMatch);
  down.note.stemTop = 95;
  EXPECT_EQ(MatchBeamToStemAnyDirection(&down, above, 10, &tremolo), kBeamContinue);
}

TEST(RenameBeamGroup, MovesEveryNoteOfTheOldGroup) {
  RecBar bar{};
  for (int32_t id : {4, 5, 4}) {
    RecSymbol s = BeamPage::Note(10);
    s.beamUniqueId = id;
    ASSERT_TRUE(AppendRecord(&bar.symbols, &s, sizeof s));
  }
  RenameBeamGroup(&bar, 4, 9);
  EXPECT_EQ(SymbolAt(bar.symbols, 0)->beamUniqueId, 9);
  EXPECT_EQ(SymbolAt(bar.symbols, 1)->beamUniqueId, 5);
  EXPECT_EQ(SymbolAt(bar.symbols, 2)->beamUniqueId, 9);
  DisposeHandleBudget(bar.symbols);
}

TEST_F(BeamDetection, OpenLineCountsMultiplyIn64BitsAndKeepWhatDoesNotFit) {
  RecSymbol* big = Add(Note(200));
  big->openLineCount = 32767;
  big->compatibleDuration = big->realDuration = big->displayedDuration = 40320;
  RecSymbol* fits = Add(Note(300));
  fits->openLineCount = 2;
  fits->beamCount = 1;
  fits->beamState = 2;
  fits->compatibleDuration = fits->realDuration = fits->displayedDuration = 10080;
  RecSymbol* half = Add(Note(400, false, kHalfTicks));
  half->openLineCount = 1;
  ApplyOpenLineCounts(page_());
  EXPECT_EQ(at(0).compatibleDuration, 40320);
  EXPECT_EQ(at(1).compatibleDuration, 40320);
  EXPECT_EQ(at(1).beamState, 2);  // a complete beam keeps its group
  EXPECT_EQ(at(2).compatibleDuration, kHalfTicks);
}

}  // namespace beam_detection_test
