// Dots right of notes and rests: augmentation dots with their vertical
// place, one count per place, and the repeat dots beside a bar line.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/accidentals/accidentals.h"
#include "tests/recognition/modifier_bar.h"

namespace augmentation_and_repeat_dots_test {

class Dots : public ModifierBar {
 protected:
  // Offers the bar's dot glyph to AttachDot with the bar's running state.
  bool Offer(long dot, long barIndex = 0) { return AttachDot(page_(), bar(barIndex), &glyph(dot, barIndex), &shift_, &last_); }

  // A fresh bar with no dot offered yet, for the next case of a table.
  void StartAgain() {
    TearDown();
    SetUp();
    shift_ = 0;
    last_ = nullptr;
  }

  int32_t shift_ = 0;
  RecSymbol* last_ = nullptr;
};

TEST_F(Dots, ADotInTheSpaceAboveAHeadOnALineAndTheChordBelowFollows) {
  const long upper = AddNote(300, -4);
  const long lower = AddNote(300, -2);
  symbol(lower).note.stemUniqueId = symbol(upper).note.stemUniqueId;
  const long first = AddDot(316, PositionOnStaff(0, -5));
  const long second = AddDot(316, PositionOnStaff(0, -3));
  EXPECT_TRUE(Offer(first));
  EXPECT_TRUE(Offer(second));
  EXPECT_EQ(symbol(upper).dots, 1);
  EXPECT_EQ(symbol(upper).dotShift, -1);
  // Left alone, the second dot would be the upper head's, below it.
  EXPECT_EQ(symbol(lower).dots, 1);
  EXPECT_EQ(symbol(lower).dotShift, -1);
  EXPECT_EQ(shift_, -1);
  EXPECT_EQ(last_, &symbol(lower));
}

TEST_F(Dots, AHeadInASpaceTakesTheDotLevelWithIt) {
  const long note = AddNote(300, -3);
  EXPECT_TRUE(Offer(AddDot(316, PositionOnStaff(0, -3))));
  EXPECT_EQ(symbol(note).dots, 1);
  EXPECT_EQ(symbol(note).dotShift, 0);
  EXPECT_FLOAT_EQ(symbol(note).lastDotX, 316);
}

TEST_F(Dots, ADotCountsOncePerPlace) {
  const struct {
    const char* name;
    float secondX;
    int16_t dots;
  } cases[] = {{"within a tenth of a space", 316.5f, 1}, {"a second dot further right", 322, 2}};
  long barIndex = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shift_ = 0;
    last_ = nullptr;
    const float x = barIndex == 0 ? 300 : 700;
    const long note = AddNote(x, -3, barIndex);
    EXPECT_TRUE(Offer(AddDot(x + 16, PositionOnStaff(0, -3), barIndex), barIndex));
    EXPECT_TRUE(Offer(AddDot(x + c.secondX - 300, PositionOnStaff(0, -3), barIndex), barIndex));
    EXPECT_EQ(symbol(note, barIndex).dots, c.dots);
    ++barIndex;
  }
}

TEST_F(Dots, ADottedRest) {
  const long rest = AddRest(300, {300, 115, 310, 135});
  EXPECT_TRUE(Offer(AddDot(314, 125)));
  EXPECT_EQ(symbol(rest).dots, 1);
}

TEST_F(Dots, ADotThatIsNoAugmentationDot) {
  const struct {
    const char* name;
    float x, y;
  } cases[] = {
      {"under the head, inside its span", 305, PositionOnStaff(0, 0)},
      {"beyond one and a half head widths", 331, PositionOnStaff(0, -3)},
      {"far above the head", 316, PositionOnStaff(0, -8)},
  };
  const long note = AddNote(300, -3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Offer(AddDot(c.x, c.y)));
  }
  EXPECT_EQ(symbol(note).dots, 0);
}

// Dense voices on one staff (MuseScore's imports from MIDI) stand a tall
// short rest of one voice in the column of another voice's dotted head: the
// dot at the head's height is the head's, whichever of the two the bar lists
// first and however near the rest's box comes; a dot at the rest's own
// height, clear of the head, stays the rest's.
TEST_F(Dots, ADotBesideAHeadInTheColumnOfAnotherVoicesRest) {
  const struct {
    const char* name;
    bool restFirst;
    int dotPosition;
    bool headDotted;
  } cases[] = {
      {"rest listed first, dot at the head", true, -3, true},
      {"head listed first, dot at the head", false, -3, true},
      {"dot at the rest's height, above the head", true, -9, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    // A 64th rest from above the staff down to the head, its right edge
    // nearer the dot than the head's.
    const FloatRect restBox{299, PositionOnStaff(0, -11), 314, PositionOnStaff(0, -2)};
    long rest = -1, head = -1;
    if (c.restFirst) rest = AddRest(299, restBox);
    head = AddNote(300, -3);
    if (!c.restFirst) rest = AddRest(299, restBox);
    EXPECT_TRUE(Offer(AddDot(317, PositionOnStaff(0, c.dotPosition))));
    EXPECT_EQ(symbol(head).dots, c.headDotted ? 1 : 0);
    EXPECT_EQ(symbol(rest).dots, c.headDotted ? 0 : 1);
  }
}

// A dot under or over another head is taken for its staccato, unless it
// stands at the side of a head where that head's own dot goes, the other
// head's stem points the other way, and the dot is nearer the first head's
// edge (Faure's "Apres un reve", Finale: the bass's dotted half has its
// dot two spaces under the right hand's chord, written in the bass staff).
// A staccato over the next chord of the same voice stays that chord's,
// though the chord before lies at a dot's height (Schubert's sextuplets,
// LilyPond), and so does one nearer the head it marks.
TEST_F(Dots, ADotUnderOrOverAnotherHead) {
  const struct {
    const char* name;
    float overX;
    int overPosition;
    bool overStemDown;
    float dotX, dotY;
    bool augmentation;
  } cases[] = {
      {"dotted half's dot, 2 spaces under a chord head", 307, -9, false, 316, PositionOnStaff(0, -5), true},
      {"staccato over the next head of the voice", 318, -1, true, 322, PositionOnStaff(0, -5), false},
      {"staccato, 0.05 spaces under the head", 314, -7, false, 318.5f, PositionOnStaff(0, -7) + 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    const long dotted = AddNote(300, -4, 0, 0, true);
    AddNote(c.overX, c.overPosition, 0, 0, c.overStemDown);
    EXPECT_EQ(Offer(AddDot(c.dotX, c.dotY)), c.augmentation);
    EXPECT_EQ(symbol(dotted).dots, c.augmentation ? 1 : 0);
    EXPECT_EQ(shift_, c.augmentation ? -1 : 0);
  }
}

// The head over the dot is the second of a chord, drawn on the far side of
// the chord's stem: it touches the stem with its left edge and reads as
// stemmed down on its own. Its stem's direction is the chord's (LilyPond's
// Faure: the bass's dotted half under such a chord lost its dot).
TEST_F(Dots, ADotUnderAChordsSecondTakesTheChordsStemDirection) {
  const struct {
    const char* name;
    bool chordStemDown;
    bool augmentation;
  } cases[] = {
      {"chord stemmed up: another voice", false, true},
      {"chord stemmed down like the dotted note: a staccato", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    const long dotted = AddNote(300, -4, 0, 0, true);
    const long master = AddNote(295, -11, 0, 0, c.chordStemDown);
    const long second = AddNote(307, -9, 0, 0, true);
    symbol(master).note.masterStem = 1;
    symbol(second).note.stemUniqueId = symbol(master).note.stemUniqueId;
    EXPECT_EQ(Offer(AddDot(316, PositionOnStaff(0, -5))), c.augmentation);
    EXPECT_EQ(symbol(dotted).dots, c.augmentation ? 1 : 0);
  }
}

// A head two voices share: its up-stem note and its down-stem twin, made
// from the same glyph, both dotted as the dot pass leaves them.
class SharedHeadDots : public ModifierBar {
 protected:
  struct Pair {
    long up, down;
  };
  Pair AddSharedHead(float x, int position) {
    const long up = AddNote(x, position);
    RecSymbol twin = symbol(up);
    twin.note.stemDown = 1;
    twin.note.stemUniqueId = ++document_->lastPdfIndex;
    const long down = Append(twin, 0, 0);
    for (long n : {up, down}) {
      symbol(n).inDoubleStem = 1;
      symbol(n).dots = 1;
    }
    return {up, down};
  }
  // A note of a beam group with its value.
  void Beam(long index, int32_t beam, int32_t ticks, int staff = 0) {
    RecSymbol& s = symbol(index, 0, staff);
    s.beamUniqueId = beam;
    s.beamState = 2;
    s.displayedDuration = s.realDuration = s.compatibleDuration = ticks;
  }
};

constexpr int32_t kSixteenth = kQuarter / 4, kEighth = kQuarter / 2;

// Four sixteenths whose last crosses to the other staff add up to a
// quarter only without the dot: it is the lower voice's.
TEST_F(SharedHeadDots, ABeamedSixteenthGivesTheDotToTheQuarterBelow) {
  const Pair head = AddSharedHead(120, -3);
  Beam(head.up, 7, kSixteenth);
  Beam(AddNote(150, -1), 7, kSixteenth);
  Beam(AddNote(180, 1), 7, kSixteenth);
  Beam(AddNote(210, -5, 0, 1), 7, kSixteenth, 1);
  SettleSharedHeadDots(page_());
  EXPECT_EQ(symbol(head.up).dots, 0);
  EXPECT_EQ(symbol(head.down).dots, 1);
}

// A dotted eighth beamed with a sixteenth adds up only with its dot: the
// unbeamed quarter of the other voice gives it up.
TEST_F(SharedHeadDots, ADottedEighthUnderABeamKeepsTheDot) {
  const Pair head = AddSharedHead(120, -3);
  Beam(head.up, 7, kEighth);
  Beam(AddNote(160, -1), 7, kSixteenth);
  SettleSharedHeadDots(page_());
  EXPECT_EQ(symbol(head.up).dots, 1);
  EXPECT_EQ(symbol(head.down).dots, 0);
}

// Where the beams tell nothing, every note made from the head keeps it.
TEST_F(SharedHeadDots, WithoutABeamThatDecidesBothKeepTheDot) {
  const struct {
    const char* name;
    int32_t second, third;  // the values of the up note's beamed neighbours, 0 none
  } cases[] = {{"neither beamed", 0, 0},
               {"an eighth, a sixteenth and an eighth: either way", kSixteenth, kEighth}};
  float x = 120;
  int32_t beam = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pair head = AddSharedHead(x, -3);
    if (c.second) {
      Beam(head.up, beam, kEighth);
      Beam(AddNote(x + 30, -1), beam, c.second);
      Beam(AddNote(x + 60, -1), beam, c.third);
    }
    SettleSharedHeadDots(page_());
    EXPECT_EQ(symbol(head.up).dots, 1);
    EXPECT_EQ(symbol(head.down).dots, 1);
    x += 120;
    ++beam;
  }
}

// A beam of eighths with no sixteenth cannot hold a dotted eighth: the
// group would end off its own grid. The dot is the unbeamed note's of the
// other voice (LilyPond's four voices on one staff: an eighth of the upper
// voice and a dotted quarter of a lower one merged, the dot printed once).
TEST_F(SharedHeadDots, ADottedEighthAmongEighthsGivesTheDotAway) {
  const struct {
    const char* name;
    int before, after;  // eighths of the group before and after the head
  } cases[] = {{"third of five eighths", 2, 2}, {"first of three eighths", 0, 2}, {"last of six eighths", 5, 0}};
  float x = 120;
  int32_t beam = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < c.before; ++k, x += 30) Beam(AddNote(x, -1), beam, kEighth);
    const Pair head = AddSharedHead(x, -3);
    Beam(head.up, beam, kEighth);
    for (int k = 0; k < c.after; ++k) Beam(AddNote(x += 30, -1), beam, kEighth);
    SettleSharedHeadDots(page_());
    EXPECT_EQ(symbol(head.up).dots, 0);
    EXPECT_EQ(symbol(head.down).dots, 1);
    x += 120;
    ++beam;
  }
}

// A chord on one stem is no shared head: each of its heads keeps its dot.
TEST_F(SharedHeadDots, AChordsDottedHeadsKeepTheirDots) {
  const long upper = AddNote(120, -4), lower = AddNote(120, -2);
  symbol(lower).note.stemUniqueId = symbol(upper).note.stemUniqueId;
  for (long n : {upper, lower}) {
    Beam(n, 7, kSixteenth);
    symbol(n).dots = 1;
  }
  Beam(AddNote(150, -1), 7, kSixteenth);
  Beam(AddNote(180, -1), 7, kSixteenth);
  Beam(AddNote(210, -1), 7, kSixteenth);
  SettleSharedHeadDots(page_());
  EXPECT_EQ(symbol(upper).dots, 1);
  EXPECT_EQ(symbol(lower).dots, 1);
}

// Two voices in unison on one stem print their heads side by side at one
// height, with one dot right of them: the head without it takes it too.
// Heads of another height, or on a stem of their own, keep what the dot
// pass gave them.
TEST_F(SharedHeadDots, AUnisonOnOneStemSharesItsDot) {
  const struct {
    const char* name;
    int position;   // of the head left of the dotted one
    bool ownStem;
    int16_t dots;   // that head's dots afterwards
  } cases[] = {
      {"unison on one stem", -3, false, 1},
      {"a second on one stem", -4, false, 0},
      {"unison on stems of their own", -3, true, 0},
  };
  float x = 120;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long left = AddNote(x, c.position), right = AddNote(x + 10, -3);
    if (!c.ownStem) symbol(left).note.stemUniqueId = symbol(right).note.stemUniqueId;
    symbol(right).dots = 1;
    SettleSharedHeadDots(page_());
    EXPECT_EQ(symbol(left).dots, c.dots);
    EXPECT_EQ(symbol(right).dots, 1);
    x += 120;
  }
}

struct RepeatCase {
  const char* name;
  float x;        // of both dots, in the second bar (500-900)
  int32_t before;  // the style the bar line gave
  bool atEnd;
  int32_t after;
};

TEST_F(Dots, RepeatDotsBesideABarLine) {
  const RepeatCase cases[] = {
      {"light-heavy end", 880, kBarLightHeavy, true, kBarBackwardRepeat},
      {"heavy end", 880, kBarHeavy, true, kBarBackwardRepeat},
      {"regular end stays", 880, kBarRegular, true, kBarRegular},
      {"heavy-light start", 510, kBarHeavyLight, false, kBarForwardRepeat},
      {"heavy start", 510, kBarHeavy, false, kBarForwardRepeat},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    bar(1)->startStyle = bar(1)->endStyle = kBarRegular;
    (c.atEnd ? bar(1)->endStyle : bar(1)->startStyle) = c.before;
    EXPECT_TRUE(Offer(AddDot(c.x, 115, 1), 1));
    EXPECT_TRUE(Offer(AddDot(c.x, 125, 1), 1));
    EXPECT_EQ(c.atEnd ? bar(1)->endStyle : bar(1)->startStyle, c.after);
  }
}

// A repeat sign's two dots before a thick end line, 1.4 spaces right of the
// bar's last head (MuseScore's room before the sign): no augmentation dots
// of that head, whose own dot, if any, sits close to it. Before a plain
// end line the same pair is a chord's dots. abcm2ps sets the sign closer,
// 0.4 spaces after the head: there the pair is the chord's only when a head
// of the chord stands at each dot.
TEST_F(Dots, RepeatDotsAfterTheLastHeadAreNotItsDots) {
  const struct {
    const char* name;
    int32_t endStyle;
    std::vector<int> heads;  // staff positions of the chord's heads
    float dotX;
    bool dotted;
    int16_t dots;
    int32_t after;
  } cases[] = {
      {"light-heavy end", kBarLightHeavy, {-3}, 879, false, 0, kBarBackwardRepeat},
      {"heavy end, a chord", kBarHeavy, {-3, -5}, 879, false, 0, kBarBackwardRepeat},
      {"a dotted head before the sign", kBarLightHeavy, {-3}, 879, true, 1, kBarBackwardRepeat},
      {"regular end: a chord's dots", kBarRegular, {-3, -5}, 879, false, 1, kBarRegular},
      {"close after a head on the fourth line", kBarLightHeavy, {-6}, 869, false, 0, kBarBackwardRepeat},
      {"close after a head on the middle line", kBarLightHeavy, {-4}, 869, false, 0, kBarBackwardRepeat},
      {"close after a head in a middle space", kBarLightHeavy, {-3}, 869, false, 0, kBarBackwardRepeat},
      {"close after a chord on the lines below", kBarLightHeavy, {-2, -4}, 869, false, 1, kBarLightHeavy},
      {"close after a chord in the middle spaces", kBarHeavy, {-3, -5}, 869, false, 1, kBarHeavy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    bar(1)->endStyle = c.endStyle;
    std::vector<long> heads;
    for (int position : c.heads) {
      heads.push_back(AddNote(853, position, 1));
      symbol(heads.back(), 1).note.stemUniqueId = symbol(heads[0], 1).note.stemUniqueId;
    }
    if (c.dotted) {
      EXPECT_TRUE(Offer(AddDot(868, PositionOnStaff(0, -3), 1), 1));
    }
    const long upper = AddDot(c.dotX, PositionOnStaff(0, -5), 1);
    const long lower = AddDot(c.dotX, PositionOnStaff(0, -3), 1);
    EXPECT_TRUE(Offer(upper, 1));
    EXPECT_TRUE(Offer(lower, 1));
    for (long head : heads) EXPECT_EQ(symbol(head, 1).dots, c.dots) << "head " << head;
    EXPECT_EQ(bar(1)->endStyle, c.after);
  }
}

TEST_F(Dots, AForwardRepeatAfterABackwardOne) {
  bar(0)->endStyle = kBarBackwardRepeat;
  EXPECT_TRUE(Offer(AddDot(510, 115, 1), 1));
  EXPECT_EQ(bar(1)->startStyle, kBarForwardRepeat);
}

TEST_F(Dots, DotsOutsideTheMiddleSpacesOrInTheBarsMiddleAreNoRepeat) {
  bar(1)->endStyle = kBarLightHeavy;
  EXPECT_FALSE(Offer(AddDot(880, 135, 1), 1));
  EXPECT_FALSE(Offer(AddDot(760, 115, 1), 1));
  EXPECT_EQ(bar(1)->endStyle, kBarLightHeavy);
}

}  // namespace augmentation_and_repeat_dots_test
