// Directions of real engravings: each PDF recognised whole, as a job does,
// and the dynamics, hairpins, octave shifts and clef octave changes its
// parts carry, against the engraving's own MusicXML (xmllint counts per
// part) or, for the LilyPond fixture, its source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/identification/glyph_base.h"
#include "recognition/document_driver.h"
#include "recognition/parts/part_table.h"
#include "tests/recognition/identified_pdf.h"

namespace directions_real_material_test {

using namespace identified;

struct PartDirections {
  long dynamics = 0;
  long hairpins = 0;     // crescendo and decrescendo starts, each with its end
  long hairpinEnds = 0;
  long shiftStarts = 0;  // 8va, 8vb, 15ma, 15mb
  long shiftEnds = 0;
  std::vector<int> clefOctaves;  // of every clef, in order
};

PartDirections CountPart(const RecPart& part) {
  PartDirections found;
  for (long b = 0; b < CountBarRecords(part.bars); ++b) {
    Handle symbols = BarAt(part.bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* s = SymbolAt(symbols, i);
      if (s->kind == kSymbolClef) found.clefOctaves.push_back(s->clef.offsetOctave);
      if (s->kind != kSymbolDirection) continue;
      const int32_t kind = s->direction.directionKind;
      if (kind >= kDirectionFirstDynamic && kind <= kDirectionLastDynamic) ++found.dynamics;
      if (kind == 1 || kind == 3) ++found.hairpins;
      if (kind == 2 || kind == 4) ++found.hairpinEnds;
      if (kind >= kDirection8va && kind <= kDirection15mb + 1) ++((kind - kDirection8va) % 2 ? found.shiftEnds
                                                                                             : found.shiftStarts);
    }
  }
  return found;
}

struct Engraving {
  const char* file;
  // Per part: the dynamics and hairpins the print shows, and the octave
  // shift starts (each with its end).
  std::vector<long> dynamics, hairpins, shifts;
  std::vector<int> firstClefOctaves;  // of the first part's first clefs
};

// MuseScore prints a part's dynamics and hairpins below its staff, in the
// gap above the next part's staff: each must be in its own part.
// Brassed Up: its dynamics are drawn in the text font "MuseJazz Text" at
// the standard's code points; the engraving's MusicXML holds 13 more that
// the print hides (the source's invisible ones: 3, 4, 5 and 1 per part),
// and its two "fmf" marks (an "f" and an "mf" printed side by side) are
// one other-dynamics there and two dynamics here. Fugue_1: dynamics drawn
// as music-font glyphs, every count as the engraving's. The LilyPond
// fixture: treble^8, treble_8, bass_8, then a plain treble clef under an
// \ottava #1.
const Engraving kEngravings[] = {
    {"musescore-Brassed_Up.pdf", {17, 19, 20, 12}, {13, 12, 16, 6}, {0, 0, 0, 0}, {}},
    {"musescore-Fugue_1.pdf", {8, 10, 10, 9}, {1, 2, 2, 1}, {0, 0, 0, 0}, {}},
    {"lilypond-clef-octaves.pdf", {0}, {0}, {1}, {1, -1, -1, 0}},
    // Reunion: the bare "8" of its ottava line over the last bar's run.
    {"musescore-Reunion.pdf", {5}, {2}, {1}, {}},
};

// Recognised as a job does for a new user: with the program's font-class
// lists and the glyph base it seeds.
class DirectionsRealMaterial : public RecognisedPdf, public testing::WithParamInterface<Engraving> {
 protected:
  void SetUp() override {
    RecognisedPdf::SetUp();
    if (IsSkipped()) return;
    LoadFontClassLists();
    std::filesystem::copy_file(std::string(KORVALIN_OCR_DATA) + kGlyphBaseFileName,
                               glyphFolder_ + "/" + kGlyphBaseFileName);
  }
  void TearDown() override {
    RecognisedPdf::TearDown();
    FreeProgramFontClassLists();
  }
};

TEST_P(DirectionsRealMaterial, PartsCarryTheDirectionsOfTheEngraving) {
  const Engraving& e = GetParam();
  const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file;
  ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CountPartRecords(document->parts), static_cast<long>(e.shifts.size()));
  for (size_t p = 0; p < e.shifts.size(); ++p) {
    SCOPED_TRACE("part " + std::to_string(p + 1));
    PartDirections found = CountPart(*PartAt(document->parts, p));
    EXPECT_EQ(found.dynamics, e.dynamics[p]);
    EXPECT_EQ(found.hairpins, e.hairpins[p]);
    EXPECT_EQ(found.hairpinEnds, e.hairpins[p]);
    EXPECT_EQ(found.shiftStarts, e.shifts[p]);
    EXPECT_EQ(found.shiftEnds, e.shifts[p]);
    if (p == 0 && !e.firstClefOctaves.empty()) {
      ASSERT_GE(found.clefOctaves.size(), e.firstClefOctaves.size());
      found.clefOctaves.resize(e.firstClefOctaves.size());
      EXPECT_EQ(found.clefOctaves, e.firstClefOctaves);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engravings, DirectionsRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           return FixtureTestName(info.param.file);
                         });

}  // namespace directions_real_material_test
