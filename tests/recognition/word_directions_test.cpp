// Page words made into directions: joined with the words that continue
// them on their line, then read as dynamics, jumps or expression words.
#include "recognition/directions/directions.h"
#include "recognition/symbols/symbols.h"
#include "tests/recognition/beam_page.h"

namespace word_directions_test {

class WordDirections : public BeamPage {
 protected:
  void SetUp() override {
    BeamPage::SetUp();
    document_->options.dynamics = 1;
    document_->options.tempi = 1;
  }
  // A word starting at x on the baseline y, 6 units a letter.
  long Word(const char* text, float x, float y) {
    const long index = AddWord(text, x, y);
    RecWord& w = word(index);
    w.x = x;
    w.right = x + 6.0f * static_cast<float>(std::strlen(text));
    w.y = y;
    w.box = {w.x, y - 10, w.right, y};
    return index;
  }
  // The only direction of the staff's bars, or null.
  RecSymbol* OnlyDirection(int staff) {
    RecSymbol* found = nullptr;
    for (long b = 0; b < 2; ++b)
      for (long i = 0; i < CountSymbols(bar(b, staff)->symbols); ++i) {
        RecSymbol* s = SymbolAt(bar(b, staff)->symbols, i);
        if (s->kind != kSymbolDirection) continue;
        EXPECT_EQ(found, nullptr) << "more than one direction";
        found = s;
      }
    return found;
  }
};

TEST_F(WordDirections, WordsBecomeDirectionsOfTheirKindOnTheirStaff) {
  struct Case {
    const char* text;
    float y;
    int staff;
    int32_t kind;
  };
  const Case cases[] = {
      {"mf", 160, 0, 9},          // at its height: staff 0
      {"cresc.", 160, 0, 40},
      {"Ped.", 160, 0, 38},
      {"D.C. al Fine", 165, 1, 50},  // a jump goes to the staff below
      {"Fine", 165, 1, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    RecWord* w = &word(Word(c.text, 300, c.y));
    ASSERT_TRUE(ClassifyDirectionWord(page_(), document_, w));
    EXPECT_EQ(w->category, kWordDirection);
    EXPECT_FLOAT_EQ(w->relativeSize, 1.2f);
    RecSymbol* d = OnlyDirection(c.staff);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->direction.directionKind, c.kind);
    EXPECT_EQ(d->direction.fromText, 1);
    char text[64];
    GetDirectionText(*d, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(WordDirections, FollowingWordsOnTheLineJoinIntoOneText) {
  const long first = Word("D.S.", 300, 165);
  const long al = Word("al", 330, 166);     // 6 after "D.S." ends
  const long coda = Word("Coda", 346, 165);
  const long other = Word("Coda", 500, 165);  // too far
  ASSERT_TRUE(ClassifyDirectionWord(page_(), document_, &word(first)));
  EXPECT_EQ(word(al).category, 21);
  EXPECT_EQ(word(coda).category, 21);
  EXPECT_EQ(word(other).category, kWordUntreated);
  RecSymbol* d = OnlyDirection(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->direction.directionKind, 53);
  EXPECT_EQ(d->direction.isJump, 1);
}

TEST_F(WordDirections, ADynamicInAGapOfASystemIsPlacedByItsBox) {
  // Staff 0 (100-140) and staff 1 (200-240), halfway at 170. "mf" printed
  // under staff 0 with its baseline past halfway (box 168-178): staff 0
  // within one system, the band of its baseline between systems.
  struct Case {
    const char* text;
    std::vector<StaffRange> systems;
    float baseline;
    int staff;
  };
  const Case cases[] = {
      {"mf", {{0, 1}}, 178, 0},
      {"mf", {{0, 0}, {1, 1}}, 178, 1},
      {"mf", {{0, 1}}, 198, 1},  // its middle an interline from staff 1: on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.baseline));
    TearDown();
    SetUp();
    SetSystems(0, c.systems);
    RecWord* w = &word(Word(c.text, 300, c.baseline));
    ASSERT_TRUE(ClassifyDirectionWord(page_(), document_, w));
    EXPECT_NE(OnlyDirection(c.staff), nullptr);
    EXPECT_EQ(OnlyDirection(1 - c.staff), nullptr);
  }
}

TEST_F(WordDirections, OtherWordsAndSwitchedOffDynamicsStayWords) {
  const long dolce = Word("dolce", 300, 160);
  EXPECT_FALSE(ClassifyDirectionWord(page_(), document_, &word(dolce)));
  EXPECT_EQ(word(dolce).category, kWordUntreated);
  document_->options.dynamics = 0;
  const long mf = Word("mf", 600, 160);
  EXPECT_FALSE(ClassifyDirectionWord(page_(), document_, &word(mf)));
  EXPECT_EQ(word(mf).category, kWordUntreated);
  const long huge = Word(std::string(100000, 'p').c_str(), 300, 360);
  EXPECT_FALSE(ClassifyDirectionWord(page_(), document_, &word(huge)));
  EXPECT_EQ(OnlyDirection(0), nullptr);
}

}  // namespace word_directions_test
