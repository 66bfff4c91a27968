// Hostile bars for the accidental, dot, flag and parenthesis passes: a bar
// crowded with thousands of glyphs, glyphs with empty boxes.
#include <gtest/gtest.h>

#include <cstdint>

#include "recognition/accidentals/accidentals.h"
#include "tests/recognition/modifier_bar.h"

namespace accidentals_bad_input_test {

using AccidentalsBadInput = ModifierBar;

// Every glyph of every bar offered as the modifier pass offers it.
void OfferAll(PDFDocument* document, RecPage* page, RecBar* bar) {
  // Runs before the loop because the loop skips the glyphs this pass has marked used.
  ApplyBarAccidentals(document, page, bar);
  // Both carry over from one dot to the next, so they live outside the loop and start afresh with
  // each bar.
  int32_t shift = 0;
  RecSymbol* last = nullptr;
  for (long m = 0; m < CountGlyphs(bar->characters); ++m) {
    RecGlyph* g = GlyphAt(bar->characters, m);
    if (g->used) continue;
    if (g->glyphCode == 46)
      AttachDot(page, bar, g, &shift, &last);
    else if (IsFlagCode(g->glyphCode))
      AttachFlag(bar, g);
    else if (IsParenthesisCode(g->glyphCode))
      AttachParenthesis(bar, g);
  }
}

TEST_F(AccidentalsBadInput, ABarOfFiveThousandGlyphs) {
  // 46 stands twice, so dots are drawn twice as often as any other code.
  const int32_t codes[] = {35, 98, 110, 186, 220, 308, 312, 46, 46, 106, 74, 1361, 1379, 41, 513, 40, 304, 0};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    // A fixed seed repeats the same draws on each run. The low eight bits are dropped because the
    // lowest bits of such a generator cycle quickly: the last one merely alternates.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int n = 0; n < 60; ++n) {
    // The cast comes before the subtraction, which would otherwise wrap in unsigned arithmetic;
    // positions run from -14 to 5.
    const long note = AddNote(110 + 6.0f * n, static_cast<int>(next(20)) - 14, 0, 0, next(2) == 1);
    if (next(3) == 0) symbol(note).note.hasStem = 0;
  }
  for (int m = 0; m < 5000; ++m) {
    const float x = 100 + static_cast<float>(next(400));
    const float y = 60 + static_cast<float>(next(120));
    // Half the side of a square box around the point; a draw of 0 leaves it empty.
    const float w = static_cast<float>(next(12));
    AddGlyph(codes[next(sizeof codes / sizeof codes[0])], {x, y - w, x + w, y + w}, x, y);
  }
  document_->options.keyChanges = 1;
  OfferAll(document_, page_(), bar());
  // An accidental must end up used even where it finds no note. ASSERT stops at the first failure
  // instead of reporting thousands.
  for (long m = 0; m < CountGlyphs(bar()->characters); ++m)
    if (IsAccidentalCode(glyph(m).glyphCode)) { ASSERT_EQ(glyph(m).used, 1) << m; }
}

TEST_F(AccidentalsBadInput, GlyphsWithEmptyBoxes) {
  AddNote(300, -3);
  AddRest(340, {340, 115, 350, 135});
  // Each code comes twice: at the page's origin, and as a single point between the head at 300 and
  // the rest at 340.
  for (int32_t code : {35, 98, 308, 46, 106, 1376, 41, 513}) {
    AddGlyph(code, {0, 0, 0, 0}, 0, 0);
    AddGlyph(code, {312, 125, 312, 125}, 312, 125);
  }
  OfferAll(document_, page_(), bar());
  for (long m = 0; m < CountGlyphs(bar()->characters); ++m)
    if (IsAccidentalCode(glyph(m).glyphCode)) { EXPECT_EQ(glyph(m).used, 1) << m; }
}

TEST_F(AccidentalsBadInput, ABarWithoutSymbolsOrSpacing) {
  bar(1)->interline = 0;
  AddAccidental(35, 520, -8, 1);
  AddDot(600, 120, 1);
  AddGlyph(106, {700, 80, 708, 100}, 700, 100, 1);
  AddGlyph(41, {800, 110, 804, 130}, 800, 130, 1);
  OfferAll(document_, page_(), bar(1));
  // Only the accidental's outcome is checked; the other three glyphs just have to be survived.
  EXPECT_EQ(glyph(0, 1).used, 1);
}

}  // namespace accidentals_bad_input_test
