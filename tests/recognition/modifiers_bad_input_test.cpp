// The modifier pass on hostile bars: thousands of glyphs of every kind in
// one bar, glyphs with empty or non-finite boxes, staves without bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/recognition/modifier_page.h"

namespace modifiers_bad_input_test {

using ModifiersBadInput = ModifierPage;

TEST_F(ModifiersBadInput, FiveThousandModifiersInOneBar) {
  document_->captureSettings.errorEffect = 1;
  document_->captureSettings.errorCroche = 1;
  AddNote(0, 2, 560, 120, +1);
  AddRest(0, 2, 620, 120);
  const int32_t codes[] = {kDotCode, kAccentCode, kFermataUpCode, kArpeggioCode, FIN_REPET, FIN_MUSIQUE, 123, 212,
                           74,       107,         165,            '8',           99,        41,          513, 35,
                           325,      4000};
  for (int i = 0; i < 5000; ++i) {
    // The steps 37 and 13 share no factor with 200 and 140, so the glyphs spread over x 500-699
    // and y 60-199, around the note and the rest. Widths run 0-6 and heights 0-4, so every 35th
    // box is a bare point.
    const float x = 500 + (i * 37) % 200, y = 60 + (i * 13) % 140;
    AddGlyph(0, 2, codes[i % (sizeof codes / sizeof codes[0])], {x, y, x + (i % 7), y + (i % 5)});
  }
  Run(0, 2);
  EXPECT_LE(CountEffects(SymbolAt(bar(0, 2)->symbols, 0)->effects), 66);
}

TEST_F(ModifiersBadInput, EmptyAndNonFiniteBoxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  AddNote(0, 1, 350, 120);
  AddNote(1, 1, 350, 220);
  // An empty box at the origin, an empty one at the very point given for the first note, one whose
  // ordered comparisons are all false, and one that covers the whole page.
  const FloatRect boxes[] = {{0, 0, 0, 0}, {350, 120, 350, 120}, {nan, nan, nan, nan}, {-inf, -inf, inf, inf}};
  for (int32_t code : {kDotCode, kAccentCode, kArpeggioCode, FIN_REPET, 123, 74, 165, 56, 999}) {
    for (const FloatRect& box : boxes) AddGlyph(0, 1, code, box);
  }
  // Nothing is expected of the result: the test passes when both calls return.
  ApplyModifiersPass(document_, page_());
  AddEffectsFromLines(document_, page_());
}

TEST_F(ModifiersBadInput, StavesWithoutBarsAndANeighbourWithout) {
  AddGlyph(1, 1, kAccentCode, {352, 150, 362, 157});
  DisposeBarList(staff(0)->bars);
  // Without this the staff would still point at the list just freed.
  staff(0)->bars = nullptr;
  ApplyModifiersPass(document_, page_());
  EXPECT_FALSE(Glyph(1, 1, 0)->used);
}

}  // namespace modifiers_bad_input_test
