// Dots right of notes and rests: augmentation dots with their vertical
// place, one count per place, and the repeat dots beside a bar line.
#include <gtest/gtest.h>

#include "recognition/accidentals/accidentals.h"
#include "tests/recognition/modifier_bar.h"

namespace {

class Dots : public ModifierBar {
 protected:
  // Offers the bar's dot glyph to AttachDot with the bar's running state.
  bool Offer(long dot, long barIndex = 0) { return AttachDot(page_(), bar(barIndex), &glyph(dot, barIndex), &shift_, &last_); }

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

}  // namespace
