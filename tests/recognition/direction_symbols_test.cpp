// Direction symbols: which staff and bar they go to, the options that keep
// them out, letters joined into dynamics, and the removal of those made
// from words.
#include "recognition/directions/directions.h"
#include "recognition/symbols/symbols.h"
#include "tests/recognition/beam_page.h"

namespace direction_symbols_test {

// Places directions one at a time through Make on the page BeamPage sets up, then reads the bars'
// symbol lists to see where each went or that none was made. Make centres a box 20 wide and 10
// high on the given point and hands both to AddDirectionSymbol, with no staff unless a test names
// one, so the staff has to be found from the position. The symbols made then serve the tests of
// joining letters, finding by box and removal.
class DirectionSymbols : public BeamPage {
 protected:
  void SetUp() override {
    BeamPage::SetUp();
    // With both switches on, a null result comes from the position or from a switch the test
    // itself turns off.
    document_->options.dynamics = 1;
    document_->options.tempi = 1;
  }
  RecSymbol* Make(int32_t kind, float x, float y, bool fromText = false, const char* text = nullptr,
                  RecStaff* staff = nullptr, bool findBelow = false) {
    const FloatRect box = {x - 10, y - 5, x + 10, y + 5};
    return AddDirectionSymbol(document_, page_(), staff, findBelow, x, y, box, kind, 7, text, 0, nullptr, fromText);
  }
  long Count(long barIndex, int staff = 0) { return CountSymbols(bar(barIndex, staff)->symbols); }
};

TEST_F(DirectionSymbols, GoesToTheBarAtItsXOnTheStaffOfItsHeight) {
  RecSymbol* p = Make(7, 300, 160, true, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Count(0), 1);
  EXPECT_EQ(p->kind, kSymbolDirection);
  EXPECT_EQ(p->direction.staffIndex, 0);
  EXPECT_EQ(p->direction.fromText, 1);
  char text[16];
  GetDirectionText(*p, text, sizeof text);
  EXPECT_STREQ(text, "p");
  ASSERT_NE(Make(40, 600, 190), nullptr);  // nearer staff 1 than staff 0
  EXPECT_EQ(Count(1, 1), 1);
  // Above staff 1 but asked for the staff below: staff 1 too.
  ASSERT_NE(Make(49, 300, 175, false, nullptr, nullptr, true), nullptr);
  EXPECT_EQ(Count(0, 1), 1);
}

TEST_F(DirectionSymbols, JumpsStandAtTheRightOfTheirBox) {
  RecSymbol* jump = Make(53, 450, 90, true, "D.S. al Coda");
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->direction.isJump, 1);
  // Make's box runs from 440 to 460, so the symbol has moved from the given x of 450 to the right
  // edge.
  EXPECT_FLOAT_EQ(jump->xPage, 460);
}

TEST_F(DirectionSymbols, SwitchedOffOrOffTheStaffMakesNone) {
  document_->options.dynamics = 0;
  EXPECT_EQ(Make(9, 300, 160), nullptr);
  EXPECT_NE(Make(1, 300, 160), nullptr);  // hairpins are no dynamics
  document_->options.tempi = 0;
  EXPECT_EQ(Make(kDirectionTempo, 300, 90), nullptr);
  EXPECT_EQ(Make(40, kStaffRight + 20, 160), nullptr);
  EXPECT_EQ(Make(40, kStaffLeft - 20, 160), nullptr);
  // The one symbol counted is the kind 1 made above; the refused calls left nothing in the bar.
  EXPECT_EQ(Count(0), 1);
}

TEST_F(DirectionSymbols, LettersJoinWhileTheyMakeADynamic) {
  RecSymbol* m = Make(0, 300, 160, false, "m");
  ASSERT_NE(m, nullptr);
  struct Case {
    int32_t glyph;
    bool joins;
  };
  // After "m", an f gives "mf" and a p gives "mp", while a second m gives no dynamic. Glyph 71 has
  // an empty dynamic name, so it adds no letter.
  const Case cases[] = {{102, true}, {112, true}, {189, false}, {71, false}};  // f, p, m, no letter
  for (const Case& c : cases) EXPECT_EQ(IsDynamicContinuation(*m, c.glyph), c.joins) << c.glyph;
  ASSERT_TRUE(AppendDirectionText(m, GlyphDynamicName(102)));
  char text[16];
  GetDirectionText(*m, text, sizeof text);
  EXPECT_EQ(CvtDynamicTextToCode(text), 9);

  RecSymbol* longText = Make(0, 400, 160, false, std::string(100000, 'p').c_str());
  ASSERT_NE(longText, nullptr);
  // Making a symbol with a very long text works, but a further p is refused because the result
  // would be no dynamic.
  EXPECT_FALSE(IsDynamicContinuation(*longText, 112));
}

TEST_F(DirectionSymbols, FoundByABoxJustRightOfIt) {
  ASSERT_NE(Make(7, 300, 160), nullptr);  // box 290..310 x 155..165
  struct Case {
    FloatRect box;
    bool found;
  };
  // Against the box ending at 310, the first case starts 2 to the right and is found, the third
  // starts 15 to the right and is not. The second overlaps it.
  const Case cases[] = {
      {{312, 156, 322, 164}, true},   // right edge 2 left of a box 10 wide
      {{305, 150, 315, 158}, true},
      {{325, 156, 335, 164}, false},  // too far right
      {{312, 170, 322, 180}, false},  // below
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindDirectionAtBox(bar(0)->symbols, c.box) != nullptr, c.found) << c.box.left << "," << c.box.top;
}

TEST_F(DirectionSymbols, RemovingTextDirectionsKeepsTheOthers) {
  ASSERT_NE(Make(7, 200, 160, true, "p"), nullptr);
  ASSERT_NE(Make(1, 250, 160), nullptr);
  ASSERT_NE(Make(40, 300, 160, true, "dolce"), nullptr);
  ASSERT_NE(Make(47, 600, 90, true, "To Coda"), nullptr);
  RemoveTextDirections(document_);
  // The kind 1 symbol was made without fromText, so it stays although it stood between two that
  // go. Bar 1 is emptied as well, so the removal is not limited to one bar.
  ASSERT_EQ(Count(0), 1);
  EXPECT_EQ(at(0).direction.directionKind, 1);
  EXPECT_EQ(Count(1), 0);
}

}  // namespace direction_symbols_test
