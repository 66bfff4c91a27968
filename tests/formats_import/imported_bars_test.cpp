// The imported score's bars: signatures found for lengths, runs of equal
// measures, bars split where a change falls inside them, and the time,
// key and clef changes and bar-line marks the measures carry.
#include <gtest/gtest.h>

#include "tests/formats_import/measure_pass_support.h"

namespace imported_bars_test {

struct LengthCase {
  int64_t length;
  int32_t beatType;
  int numerator, denominator;
};

TEST(TimeSignatureForLength, FindsTheSignatureOfALength) {
  // A quarter lasts 40320. The beat type is where the search starts: 120960 is 3/4 from 4 but 6/8
  // from 8. A length that is no whole number of such beats takes a finer one, so 141120, three and
  // a half quarters, becomes 7/8, and 40320, half of a half note, becomes 1/4.
  const LengthCase cases[] = {
      {161280, 4, 4, 4},  {120960, 4, 3, 4},   {60480, 0, 3, 8},  {141120, 4, 7, 8},
      {161280 + 630, 4, 64, 64},  // 129/128 halved
      {120960, 8, 6, 8},  {40320, 2, 1, 4},
  };
  for (const LengthCase& c : cases) {
    TimeSignature sig;
    TimeSignatureForLength(c.length, c.beatType, &sig);
    EXPECT_EQ(sig.numerator, c.numerator) << c.length << "/" << c.beatType;
    EXPECT_EQ(sig.denominator, c.denominator) << c.length << "/" << c.beatType;
    EXPECT_EQ(sig.shownNumerator, sig.numerator);
  }
}

// The note's length is independent of the signature, so a test can fill part of a bar, place a
// change there and add the rest itself.
std::string Measure(int beats, int beatType, int quarters) {
  std::string m = "<attributes><divisions>1</divisions><time><beats>" + std::to_string(beats) + "</beats><beat-type>" +
                  std::to_string(beatType) + "</beat-type></time></attributes>";
  return m + Note("<duration>" + std::to_string(quarters) + "</duration>");
}

TEST_F(MeasurePass, RunsOfEqualMeasuresBecomeBarsOfTheirSignature) {
  // The second measure has no attributes and keeps the 4/4 in force.
  ASSERT_TRUE(Run(OnePart({Measure(4, 4, 4), Note("<duration>4</duration>"), Measure(3, 4, 3)})));
  ASSERT_EQ(BarCount(), 3);
  EXPECT_EQ(Bar(0).numerator, 4);
  EXPECT_EQ(Bar(1).numerator, 4);
  EXPECT_EQ(Bar(2).numerator, 3);
  EXPECT_EQ(Bar(2).denominator, 4);
}

TEST_F(MeasurePass, SixEightKeepsItsShownForm) {
  ASSERT_TRUE(Run(OnePart({"<attributes><divisions>2</divisions><time><beats>6</beats><beat-type>8</beat-type></time>"
                           "</attributes>" + Note("<duration>6</duration>")})));
  EXPECT_EQ(Bar(0).shownNumerator, 6);
  EXPECT_EQ(Bar(0).shownDenominator, 8);
  // Six eighths last as long as three quarters, 3 * 40320, so the length alone could not tell this
  // bar from a 3/4 one; the shown form has to be carried along.
  EXPECT_EQ(GetMesureLength(Score(), 0), 120960);
}

// A clef inside a measure leaves the bar whole (one bar, one time
// signature) and is in force from the next bar line.
TEST_F(MeasurePass, AClefInsideAMeasureTakesEffectAtTheNextBar) {
  ASSERT_TRUE(Run(OnePart({Measure(4, 4, 1) + "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                               Note("<duration>3</duration>"),
                           Note("<duration>4</duration>")})));
  ASSERT_EQ(BarCount(), 2);
  EXPECT_EQ(GetMesureLength(Score(), 0), 161280);
  EXPECT_EQ(Frames().at(1).bar, 1);
  ClefSpec clef;
  GetClefAt((*Score())->portees[0], 0, &clef);
  // No clef is written before the first note, so this is the default, and the F clef written after
  // one quarter has not touched it.
  EXPECT_EQ(clef.kind, kClefG);
  GetClefAt((*Score())->portees[0], 1, &clef);
  EXPECT_EQ(clef.kind, kClefF);
  EXPECT_EQ(clef.size, 75);
}

// Unlike a clef, a key change inside a measure cuts it in two, here after one quarter. The first
// measure becomes bars 0 and 1, so the second must start at bar 2 instead of 1.
TEST_F(MeasurePass, ASplitMovesTheLaterFramesOn) {
  ASSERT_TRUE(Run(OnePart({Measure(4, 4, 1) + "<attributes><key><fifths>2</fifths></key></attributes>" +
                               Note("<duration>3</duration>"),
                           Note("<duration>4</duration>")})));
  ASSERT_EQ(BarCount(), 3);
  EXPECT_EQ(Frames().at(1).bar, 2);
}

struct TimeCase {
  const char* time;
  int numerator, denominator, shown, shown2, shownDenominator, symbol;
};

TEST(ReadTimeSignature, ReadsEveryForm) {
  // An additive 3+2 counts as 5 but keeps both parts for display. A single number has -1 as its
  // shown denominator, and missing beats count as 4. The common and cut symbols win over written
  // numbers, so Common over 3/4 still gives 4/4, and cut needs no numbers at all.
  const TimeCase cases[] = {
      {"<time><beats>3+2</beats><beat-type>8</beat-type></time>", 5, 8, 3, 2, 8, 0},
      {"<time symbol='single-number'><beats>3</beats><beat-type>4</beat-type></time>", 3, 4, 3, 0, -1, 0},
      {"<time><beat-type>2</beat-type></time>", 4, 2, 4, 0, 2, 0},
      {"<time symbol='Common'><beats>3</beats><beat-type>4</beat-type></time>", 4, 4, 4, 0, 4, 1},
      {"<time symbol='cut'/>", 2, 2, 2, 0, 2, 1},
  };
  for (const TimeCase& c : cases) {
    Tree tree = ParseText(c.time);
    ASSERT_TRUE(tree);
    TimeSignature sig;
    ReadTimeSignature(tree->nodes[0], &sig);
    SCOPED_TRACE(c.time);
    EXPECT_EQ(sig.numerator, c.numerator);
    EXPECT_EQ(sig.denominator, c.denominator);
    EXPECT_EQ(sig.shownNumerator, c.shown);
    EXPECT_EQ(sig.shownNumerator2, c.shown2);
    EXPECT_EQ(sig.shownDenominator, c.shownDenominator);
    EXPECT_EQ(sig.symbolForm, c.symbol);
  }
}

struct KeyCase {
  const char* key;
  int tonicStep, tonicAccidental, mode;
};

TEST_F(MeasurePass, KeysTakeTheirTonicFromFifthsAndMode) {
  // Steps count from C as 0; accidental 1 is sharp, 2 natural and 3 flat; mode 0 is minor and 1
  // major, also when no mode is written. So three flats in minor give C minor and three sharps F
  // sharp minor. Eight fifths lie beyond the seven a key can have and fall back to C major.
  const KeyCase cases[] = {
      {"<fifths>-3</fifths><mode>minor</mode>", 0, 2, 0},
      {"<fifths>8</fifths>", 0, 2, 1},
      {"<fifths>3</fifths><mode>MINOR</mode>", 3, 1, 0},
      {"<fifths>-7</fifths>", 0, 3, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Clears the previous round's score, since one test runs the pass several times.
    TearDown();
    ASSERT_TRUE(Run(OnePart({std::string("<attributes><key>") + c.key + "</key></attributes>"})));
    KeySignature key;
    GetKeyAt((*Score())->portees[0], 0, &key);
    EXPECT_EQ(key.tonicStep, c.tonicStep);
    EXPECT_EQ(key.tonicAccidental, c.tonicAccidental);
    EXPECT_EQ(key.mode, c.mode);
  }
}

TEST_F(MeasurePass, ATenorClefSitsOneLineAboveTheAltoLine) {
  ASSERT_TRUE(Run(OnePart({"<attributes><clef><sign>C</sign><line>4</line></clef></attributes>"})));
  ClefSpec clef;
  GetClefAt((*Score())->portees[0], 0, &clef);
  EXPECT_EQ(clef.kind, kClefC);
  // The line is counted from the alto clef's, the third: 4 - 3 = 1.
  EXPECT_EQ(clef.line, 1);
  EXPECT_EQ(clef.size, 100);
}

TEST_F(MeasurePass, ATransposeGoesToThePartsInstrument) {
  ASSERT_TRUE(Run(OnePart({"<attributes><transpose><chromatic>-2</chromatic><octave-change>-1</octave-change>"
                           "</transpose></attributes>"})));
  // The octave is folded into semitones: -2 + 12 * -1 = -14. The value is stored with the
  // instrument the staff refers to, not on the staff.
  EXPECT_EQ(GetScoreInstrument(Score(), (*(*Score())->portees[0])->instrument)->transposition, -14);
}

// ---- Bar lines ----

const RenvoiRecord* FindMark(Partition score, int32_t kind) {
  for (int i = 0; i < RenvoiCount(score); ++i)
    if (Renvois(score)[i].kind == kind) return &Renvois(score)[i];
  return nullptr;
}

TEST_F(MeasurePass, RepeatCountsAndLabels) {
  const struct {
    const char* times;
    int count;
    const char* label;
  } cases[] = {{" times='2'", 1, ""}, {" times='3'", 2, "x$P"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times);
    TearDown();
    ASSERT_TRUE(Run(OnePart({Note("<duration>64</duration>") + "<barline location='right'><repeat direction='backward'" +
                             c.times + "/></barline>"})));
    const RenvoiRecord* mark = FindMark(Score(), kRenvoiRepeatEnd);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->count, c.count);
    EXPECT_STREQ(mark->text, c.label);
    EXPECT_EQ(mark->placement, kPlacedAtEnd);
  }
}

TEST_F(MeasurePass, EndingNumbersSetPassFlags) {
  const struct {
    const char* number;
    std::vector<int> passes;
  } cases[] = {{"1, 2", {0, 1}}, {"16", {}}, {"", {}}, {"3", {2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    TearDown();
    ASSERT_TRUE(Run(OnePart({std::string("<barline location='left'><ending type='start' number='") + c.number +
                             "'/></barline>" + Note("<duration>64</duration>")})));
    const RenvoiRecord* mark = FindMark(Score(), kRenvoiEndingStart);
    // An ending that names no pass is played on every pass: it only draws.
    if (c.passes.empty()) {
      EXPECT_EQ(mark, nullptr);
      // The missing mark is the expected result here, and going on would read through null.
      continue;
    }
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->passRule, kPassByFlags);
    std::vector<int> set;
    for (int k = 0; k < 16; ++k)
      if (mark->passFlags[k]) set.push_back(k);
    EXPECT_EQ(set, c.passes);
  }
}

TEST_F(MeasurePass, ADiscontinuedEndingClosesWithoutAHook) {
  ASSERT_TRUE(Run(OnePart({Note("<duration>64</duration>") +
                           "<barline location='right'><ending type='discontinue' number='2'/></barline>"})));
  const RenvoiRecord* mark = FindMark(Score(), kRenvoiEndingEnd);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->placement, kPlacedAtEnd);
  EXPECT_STREQ(mark->text, "");
}

TEST_F(MeasurePass, AHeavyLightLineInsideTheScoreOnlyDraws) {
  ASSERT_TRUE(Run(OnePart({Note("<duration>64</duration>"),
                           "<barline location='left'><bar-style>heavy-light</bar-style></barline>" +
                               Note("<duration>64</duration>"),
                           Note("<duration>64</duration>")})));
  // The playing order exists once the repeats are unrolled. Three played bars for three written
  // ones show that the line caused no jump.
  UnrollRepeats(Score());
  ASSERT_EQ(PlayedMesureCount(Score()), 3);
  EXPECT_EQ(PlayedMesures(Score())[0].bar, 0);
}

TEST_F(MeasurePass, ABarLineAtTheScoresEndClosesItsLastBar) {
  // Without a location the line stands where it is written: after the
  // last note, which is the end of the score.
  ASSERT_TRUE(Run(OnePart({Note("<duration>64</duration>"),
                           Note("<duration>64</duration>") + "<barline><bar-style>light-heavy</bar-style></barline>"})));
  EXPECT_EQ(BarCount(), 2);
  const RenvoiRecord* mark = FindMark(Score(), kRenvoiFinalBarLine);
  ASSERT_NE(mark, nullptr);
  // The line's position is where a third bar would start, but the mark belongs to the last real
  // bar, and the recount below shows that it does not lengthen the score.
  EXPECT_EQ(mark->bar, 1);
  EXPECT_EQ(UpdateMesureCount(Score(), true), 2);
}

TEST_F(MeasurePass, ASegnoAtAMeasuresEndLandsAtTheNextBar) {
  ASSERT_TRUE(Run(OnePart({Note("<duration>64</duration>") + "<barline><segno/></barline>",
                           Note("<duration>64</duration>")})));
  const RenvoiRecord* mark = FindMark(Score(), kRenvoiSegno);
  ASSERT_NE(mark, nullptr);
  // The same position as in the test above, after a measure's last note, but here a bar follows
  // and takes the mark.
  EXPECT_EQ(mark->bar, 1);
}

}  // namespace imported_bars_test
