// Tuplets along beams: the number read from a word beside the beam, the
// beamed notes (and a rest that completes them) joined to it, the message
// for a tuplet whose notes do not add up, and the test that every note of
// a tuplet is a plain binary value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/document_messages.h"
#include "tests/recognition/beam_page.h"

namespace beamed_tuplets_test {

class BeamedTuplets : public BeamPage {
 protected:
  // Every note of the beamed group takes the ratio (0: no tuplet) and stays
  // beamed; the digit is the tuplet's number exactly when there is one.
  void ExpectGroupRatio(long notes, int16_t ratio, long number) {
    for (long i = 0; i < notes; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(at(i).multiplicateur, ratio);
      EXPECT_EQ(at(i).tupletState != 0, ratio != 0);
      EXPECT_NE(at(i).beamState, 0);
    }
    EXPECT_EQ(word(number).category == kWordTupletNumber, ratio != 0);
  }
};

TEST_F(BeamedTuplets, ThreeBeamedEighthsWithA3AboveFormATriplet) {
  AddNotes(3);
  const long number = AddWord("3", 242, 85);
  AddBeamOver(212, 272);
  DetectBeams(document_, page_());
  const int32_t states[] = {1, 2, 3};
  for (long i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).tupletState, states[i]);
    EXPECT_EQ(at(i).multiplicateur, 3);
    EXPECT_EQ(at(i).diviseur, 2);
    EXPECT_EQ(at(i).displayedDuration, 20160);
  }
  EXPECT_EQ(word(number).category, kWordTupletNumber);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(BeamedTuplets, AWrongSumGivesTheTupletMessage) {
  AddNotes(4);
  AddWord("3", 257, 85);
  AddBeamOver(212, 302);
  DetectBeams(document_, page_());
  ASSERT_EQ(CountDocumentMessages(document_->messages), 1);
  const RecognitionMessage& m = *MessageAt(document_->messages, 0);
  EXPECT_EQ(m.kind, 0);
  EXPECT_EQ(std::string(m.text), "text 131/10");
  EXPECT_FLOAT_EQ(m.x, 212);
  EXPECT_TRUE(Logged("E Tuplet duration 80640 3/2 = 120960.00"));
}

TEST_F(BeamedTuplets, ARestUnderTheBeamCompletesTheTuplet) {
  Add(Note(200));
  Add(Rest(235, 20160));
  Add(Note(260));
  AddWord("3", 242, 85);
  AddBeamOver(212, 272);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(1).tupletState, 2);
  EXPECT_EQ(at(1).multiplicateur, 3);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
}

TEST_F(BeamedTuplets, ARestBesideTheBeamIsTriedWhenTheSumIsWrong) {
  AddNotes(2);
  Add(Rest(260, 20160));
  AddWord("3", 227, 85);
  AddBeamOver(212, 242);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(2).tupletState, 2);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
}

// An eighth rest and five beamed chords under a 6: the rest completes the
// sextuplet however many heads each chord has, as a chord counts once.
TEST_F(BeamedTuplets, ARestCompletesATupletOfChords) {
  for (const int heads : {1, 2, 3}) {
    SCOPED_TRACE(heads);
    StartAgain();
    Add(Rest(200, 20160));
    for (int chord = 0; chord < 5; ++chord) {
      for (int h = 0; h < heads; ++h) {
        RecSymbol head = Note(230 + 30.0f * chord);
        head.yPage -= 10.0f * h;
        head.boxTop -= 10.0f * h;
        head.boxBottom -= 10.0f * h;
        head.note.stemUniqueId = 1000 + chord;
        Add(head);
      }
    }
    AddWord("6", 302, 85);
    AddBeamOver(242, 362);
    DetectBeams(document_, page_());
    EXPECT_EQ(at(0).multiplicateur, 6);
    EXPECT_EQ(at(0).diviseur, 4);
    EXPECT_EQ(at(5 * heads).multiplicateur, 6);
    EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
  }
}

// Five beamed notes 40 apart (stems 212 to 372, the beam's middle at 292)
// with a rest beside them, and a number over the middle of rest and notes
// together, more than 1.7 spacings from the beam's middle: the number is
// the group's, rest included, when it counts the group. Without a rest
// beside the beam, or with a number that counts something else (a
// fingering over one note), the beam has no tuplet.
TEST_F(BeamedTuplets, ANumberCentredOverARestAndTheBeamBesideIt) {
  struct Case {
    const char* name;
    float rest;  // -1: none
    const char* text;
    float numberX;
    int16_t actual;  // 0: no tuplet
  } cases[] = {
      {"leading rest", 160, "6", 266, 6},
      {"trailing rest", 408, "6", 310, 6},
      {"no rest", -1, "6", 266, 0},
      {"a number that does not count the group", 160, "3", 266, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    if (c.rest >= 0 && c.rest < 200) Add(Rest(c.rest, 20160));
    for (int i = 0; i < 5; ++i) Add(Note(200 + 40.0f * i))->note.stemUniqueId = 100 + i;
    if (c.rest > 200) Add(Rest(c.rest, 20160));
    const long number = AddWord(c.text, c.numberX, 85);
    AddBeamOver(212, 372);
    DetectBeams(document_, page_());
    for (long i = 0; i < CountSymbols(bar(0)->symbols); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(at(i).multiplicateur, c.actual);
      EXPECT_EQ(at(i).tupletState != 0, c.actual != 0);
    }
    EXPECT_EQ(word(number).category == kWordTupletNumber, c.actual != 0);
    EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
  }
}

// Rest, five beamed notes, rest: the first rest opens this tuplet and the
// second the next one. The number stands over the first rest and the
// notes, and the rest that completes the tuplet is the one nearer it, not
// the first of the bar that would do.
TEST_F(BeamedTuplets, TheRestNearestTheNumberCompletesTheTuplet) {
  Add(Rest(380, 20160));  // listed first: the next group's rest
  Add(Rest(160, 20160));
  for (int i = 0; i < 5; ++i) Add(Note(200 + 30.0f * i));
  AddWord("6", 246, 85);
  AddBeamOver(212, 332);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).multiplicateur, 0);
  EXPECT_EQ(at(1).multiplicateur, 6);
  EXPECT_EQ(at(6).tupletState, 3);
  EXPECT_EQ(CountDocumentMessages(document_->messages), 0);
}

TEST_F(BeamedTuplets, NoTupletWhenDigitsAreFingeringsOrTupletsAreOff) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    document_->digitsAreFingerings = which == 0;
    document_->options.tuplets = which == 1 ? 0 : 1;
    StartAgain();
    AddNotes(3);
    AddWord("3", 242, 85);
    AddBeamOver(212, 272);
    DetectBeams(document_, page_());
    EXPECT_EQ(at(0).tupletState, 0);
    EXPECT_EQ(at(0).beamState, 1);
  }
}

TEST_F(BeamedTuplets, ANumberOnTheHeadSideIsFoundFromTheStem) {
  AddNotes(3);
  // Far from the beam (y 97), beside the heads (y 130).
  const long number = AddWord("3", 242, 145);
  AddBeamOver(212, 272);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).tupletState, 1);
  EXPECT_EQ(at(2).tupletState, 3);
  EXPECT_EQ(word(number).category, kWordTupletNumber);
}

// A digit beside the heads of a beamed group, where fingerings stand: a 2
// by three eighths, or a 3 by four, fewer than the notes and not timing
// them as a tuplet, is a fingering and the group keeps its values; a 3 by
// three eighths or by two stays a tuplet number. (Over the beam a 3 by
// four eighths stays a tuplet and gets the message, as above.)
TEST_F(BeamedTuplets, ADigitByTheHeadsThatCannotNameTheGroupIsAFingering) {
  struct Case {
    const char* digit;
    int notes;
    int16_t ratio;  // the notes' multiplicateur afterwards
  };
  const Case cases[] = {{"2", 3, 0}, {"3", 4, 0}, {"3", 3, 3}, {"3", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digit) + " by " + std::to_string(c.notes));
    StartAgain();
    AddNotes(c.notes);
    const float last = 212 + 30.0f * (c.notes - 1);
    const long number = AddWord(c.digit, (212 + last) / 2, 145);
    AddBeamOver(212, last);
    DetectBeams(document_, page_());
    ExpectGroupRatio(c.notes, c.ratio, number);
  }
}

// Digits found along a beam of quarter heads with up stems (the beam at y
// 97, the heads at 130), between the beam and the heads: by the heads, as
// if found from the stems. A 2 by three eighths is a fingering; a 3 by
// three a tuplet number. Over the beam the 2 stays a tuplet, with its
// message, as above.
TEST_F(BeamedTuplets, ADigitFoundAlongTheBeamOnTheHeadsSideIsWeighedAsByTheHeads) {
  struct Case {
    const char* name;
    const char* digit;
    float y;
    int16_t ratio;  // the notes' multiplicateur afterwards
  };
  const Case cases[] = {{"2 by the heads", "2", 115, 0}, {"3 by the heads", "3", 115, 3}, {"2 over the beam", "2", 85, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    AddNotes(3);
    const long number = AddWord(c.digit, 242, c.y);
    AddBeamOver(212, 272);
    DetectBeams(document_, page_());
    ExpectGroupRatio(3, c.ratio, number);
  }
}

// A digit over a beamed group that cannot time it is the fingering of the
// note it stands over when it stands over the first or the last (a button
// or fret number printed under every note); centred over the group it
// stays a tuplet, with its message. Three eighths set close (heads centred
// at 206, 221 and 236): a 4 neither counts nor times them, a 3 counts them
// wherever it stands. Two eighths (heads centred at 206 and 236): a 4 or a
// 2 times any such group, so its time says nothing, and a 2 counts the
// notes wherever it stands.
TEST_F(BeamedTuplets, ADigitOverOneEndOfTheGroupThatCannotTimeItIsAFingering) {
  struct Case {
    const char* name;
    int notes;
    float spacing;  // between the heads
    const char* digit;
    float x;
    int16_t ratio;  // the notes' multiplicateur afterwards
  };
  const Case cases[] = {{"three: 4 over the first", 3, 15, "4", 211, 0}, {"three: 4 over the last", 3, 15, "4", 236, 0},
                        {"three: 4 centred", 3, 15, "4", 221, 4},        {"three: 3 over the first", 3, 15, "3", 211, 3},
                        {"two: 4 over the first", 2, 30, "4", 211, 0},   {"two: 4 over the last", 2, 30, "4", 236, 0},
                        {"two: 4 centred", 2, 30, "4", 221, 4},          {"two: 2 over the first", 2, 30, "2", 211, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    AddNotes(c.notes, 200, c.spacing);
    const long number = AddWord(c.digit, c.x, 85);
    AddBeamOver(212, 242);
    DetectBeams(document_, page_());
    ExpectGroupRatio(c.notes, c.ratio, number);
  }
}

// An eighth and a sixteenth: the sixteenth's second beam is a stub over its
// stem alone, with a 4 over it (its fingering). Along the stub the digit
// would mark one note: a fingering, which the whole beam does not take
// for its number either.
TEST_F(BeamedTuplets, ADigitOverASixteenthsStubIsNoTuplet) {
  AddNotes(2);
  AddLine(232, 104, 242, 104);  // the stub, listed first
  AddBeamOver(212, 242);
  const long number = AddWord("4", 240, 85);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).multiplicateur, 0);
  EXPECT_EQ(at(1).multiplicateur, 0);
  EXPECT_EQ(word(number).category, kWordFingering);
}

TEST_F(BeamedTuplets, AHostileRatioNeitherOverflowsNorStopsTheBeam) {
  AddNotes(3);
  AddWord("3:32767", 242, 85);
  AddBeamOver(212, 272);
  DetectBeams(document_, page_());
  EXPECT_EQ(at(0).diviseur, 32767);
  EXPECT_EQ(at(0).ratioWritten, 1);
  EXPECT_EQ(at(2).beamState, 3);
}

TEST(IsDureeTupletCorrecte, EveryNoteAPlainBinaryValue) {
  struct Case {
    int64_t sum, actual;
    bool correct;
  } cases[] = {
      {60480, 3, true},    // 161280 / 20160 = 8
      {80640, 3, false},   // 6: two bits
      {120960, 3, true},   // quarter triplet
      {100800, 5, true},   // quintuplet of eighths
      {2, 3, false},       // unit 0: not correct, never divided by
      {0, 3, false},
      {60480, 0, false},
      {int64_t(1) << 40, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    EXPECT_EQ(IsDureeTupletCorrecte(c.sum, c.actual), c.correct);
  }
}

TEST(ReadTupletNumber, CountsAndTheNormalCountTheyImply) {
  struct Case {
    std::u16string text;
    bool read;
    int16_t actual, normal;
    int32_t ratio;
  } cases[] = {
      {u"3", true, 3, 2, 0},      {u"2", true, 2, 3, 0},       {u"4", true, 4, 6, 0},
      {u"5", true, 5, 4, 0},      {u"6", true, 6, 4, 0},       {u"7", true, 7, 4, 0},
      {u"9", true, 9, 2, 0},      {u" 3:2 ", true, 3, 2, 1},   {u"3:32767", true, 3, 32767, 1},
      {u"3:32768", false, 0, 0, 0}, {u"0", false, 0, 0, 0},    {u"3:", false, 0, 0, 0},
      {u"3a", false, 0, 0, 0},    {u"", false, 0, 0, 0},       {u"x", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Handle text = TextHandle(c.text);
    TupletRecord tuplet{};
    EXPECT_EQ(ReadTupletNumber(text, &tuplet), c.read);
    if (c.read) {
      EXPECT_EQ(tuplet.actual, c.actual);
      EXPECT_EQ(tuplet.normal, c.normal);
      EXPECT_EQ(tuplet.ratioWritten, c.ratio);
    }
    if (text) DisposeHandleBudget(text);
  }
}

TEST_F(BeamedTuplets, TheNumberSearchTakesOnlyUntreatedWordsOfTupletSize) {
  word(AddWord("3", 242, 85)).category = kWordDirection;
  const long tiny = AddWord("5", 242, 86);
  word(tiny).size = 5;  // below 0.9 interline
  AddWord("6", 242, 160);  // beyond 4.5 interlines
  AddWord("7", 245, 90);
  const long higher = AddWord("9", 245, 80);
  TupletRecord tuplet{};
  EXPECT_EQ(FindTupletNumber(document_, page_(), 242, 97, 0, 1.7f, 4.5f, 10, &tuplet, false), &word(higher));
  EXPECT_EQ(tuplet.actual, 9);
}

TEST_F(BeamedTuplets, TupletSpanWidensAShortSideToTheLongOne) {
  const RecWord& number = word(AddWord("3", 242, 85));  // box 238..246
  ObliqueLine centred{};
  centred.x1 = 212;
  centred.x2 = 272;
  float left = 0, right = 0;
  TupletSpan(page_(), number, centred, &left, &right);
  EXPECT_FLOAT_EQ(left, 238 - 52);
  EXPECT_FLOAT_EQ(right, 246 + 52);
  ObliqueLine atStart = centred;
  atStart.x1 = 236;  // 2 before the number: 4 < 3 interlines, the long side counts
  TupletSpan(page_(), number, atStart, &left, &right);
  EXPECT_FLOAT_EQ(left, 238 - 52);
}

TEST_F(BeamedTuplets, TheNearestBeamIsAFreeThickLineOverThePoint) {
  AddLine(100, 100, 300, 100, 5);
  const long taken = AddLine(100, 120, 300, 120, 5);
  line(taken).state = OBLIC_LINE_PROCESSED_AS_BEAM;
  AddLine(100, 125, 300, 125, 1);  // too thin for a beam
  EXPECT_FLOAT_EQ(DistanceToNearestBeam(page_(), 200, 123), 23);
  EXPECT_FLOAT_EQ(DistanceToNearestBeam(page_(), 400, 123), 10000);
}

}  // namespace beamed_tuplets_test
