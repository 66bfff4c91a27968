// The octave change of clefs found in a LilyPond PDF whose clefs carry an
// "8" above or below: an 8va glyph standing where the "8" above is drawn
// raises the clef an octave, an 8vb glyph where the "8" below is drawn
// lowers it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/endings/endings.h"
#include "tests/recognition/identified_pdf.h"

namespace clef_octaves_real_material_test {

using namespace identified;

class ClefOctavesRealMaterial : public IdentifiedPdf {};

TEST_F(ClefOctavesRealMaterial, MarksOverTheClefsSetTheirOctave) {
  CaptureRun run;
  const Counts found = Recognise("lilypond-clef-octaves.pdf", true, &run);
  std::vector<FloatRect> clefs;
  for (const FoundSymbol& s : found.symbols)
    if (s.kind == kSymbolClef) clefs.push_back(s.box);
  // treble^8, treble_8, bass_8 and the plain treble clef before the 8va.
  ASSERT_GE(clefs.size(), 4u);
  struct Case {
    int32_t glyph;
    bool above;
    int8_t octave;
  };
  for (size_t c = 0; c < 3; ++c) {
    const Case mark = c == 0 ? Case{OCTAVE_8VA, true, 1} : Case{OCTAVE_8VB, false, -1};
    SCOPED_TRACE(c);
    RecBar bar;
    std::memset(&bar, 0, sizeof bar);
    RecSymbol clef;
    std::memset(&clef, 0, sizeof clef);
    clef.kind = kSymbolClef;
    clef.boxLeft = clefs[c].left;
    clef.boxTop = clefs[c].top;
    clef.boxRight = clefs[c].right;
    clef.boxBottom = clefs[c].bottom;
    ASSERT_TRUE(AppendSymbolToBar(&bar, clef));
    // The "8" is centred on the clef, just outside its box.
    RecSymbol eight;
    std::memset(&eight, 0, sizeof eight);
    eight.kind = kSymbolDirection;
    eight.glyphCode = mark.glyph;
    eight.xPage = (clefs[c].left + clefs[c].right) / 2;
    eight.yPage = mark.above ? clefs[c].top - 2 : clefs[c].bottom + 2;
    EXPECT_TRUE(ApplyOctaveToClef(&bar, &eight));
    EXPECT_EQ(SymbolAt(bar.symbols, 0)->clef.offsetOctave, mark.octave);
    DisposeSymbolList(bar.symbols);
  }
}

}  // namespace clef_octaves_real_material_test
