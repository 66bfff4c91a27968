// Short horizontal lines over or under a note are its tenuto marks; lines
// of other sizes, ledger lines, and lines on the note's own stem or head
// are not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/recognition/modifier_page.h"

namespace tenuto_lines_test {

using TenutoLines = ModifierPage;

// Puts one line at a time near a stemmed note and checks both sides of the result: the effect on
// the note and the line's active flag. The first case is the accepted one, 15 wide and 1 thick;
// every other case changes a single property of it, so a failure points to one rule.
TEST_F(TenutoLines, AShortLineOverANoteIsItsTenuto) {
  struct Case {
    const char* what;
    FloatRect line;
    uint8_t ledger;
    bool tenuto;
  };
  // The note: head 350-362 by 115-125, stem down to 155.
  const Case cases[] = {
      {"over the head", {347, 100, 362, 101}, 0, true},
      {"under the stem's end, past the search", {347, 165, 362, 166}, 0, false},
      {"as wide as the head plus a little", {345, 100, 364, 101}, 0, false},  // 1.9 interlines
      {"too narrow", {350, 100, 362, 101}, 0, false},                      // 1.2 interlines
      {"too thick", {347, 100, 362, 104}, 0, false},
      {"a ledger line", {347, 100, 362, 101}, 1, false},
      {"across the stem", {347, 130, 362, 131}, 0, false},
      {"within the head", {347, 119, 362, 120}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh page for each case keeps the line at index 0 and the note free of earlier effects.
    TearDown();
    SetUp();
    RecSymbol* note = AddNote(0, 1, 350, 120, +1);
    LineRecord line;
    // Clears the fields not set below, so that no stray value sways the decision.
    std::memset(&line, 0, sizeof line);
    line.active = 1;
    line.ledger = c.ledger;
    line.left = c.line.left;
    line.top = c.line.top;
    line.right = c.line.right;
    line.bottom = c.line.bottom;
    ASSERT_TRUE(AppendRecord(&page_()->horizontalLines, &line, sizeof line));
    AddEffectsFromLines(document_, page_());
    EXPECT_EQ(EffectKinds(note), c.tenuto ? std::vector<int32_t>{ARTICULATION_TENUTO} : std::vector<int32_t>{});
    // A line that becomes a tenuto is switched off, while a refused one stays active.
    EXPECT_EQ(LineAt(page_()->horizontalLines, 0)->active, c.tenuto ? 0 : 1);
    if (c.tenuto) { EXPECT_EQ(EffectAt(note->effects, 0)->glyphCode, 45); }
  }
}

TEST_F(TenutoLines, ARestTakesNoTenuto) {
  RecSymbol* rest = AddRest(0, 1, 350, 120);
  LineRecord line;
  std::memset(&line, 0, sizeof line);
  line.active = 1;
  // The same line that the note accepts in the test above, so only the symbol's kind differs.
  line.left = 347;
  line.top = 100;
  line.right = 362;
  line.bottom = 101;
  ASSERT_TRUE(AppendRecord(&page_()->horizontalLines, &line, sizeof line));
  AddEffectsFromLines(document_, page_());
  EXPECT_TRUE(EffectKinds(rest).empty());
  // The line must not be used up when no mark is made from it.
  EXPECT_EQ(LineAt(page_()->horizontalLines, 0)->active, 1);
}

}  // namespace tenuto_lines_test
