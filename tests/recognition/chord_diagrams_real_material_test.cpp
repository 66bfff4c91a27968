// Chord diagrams of PDFs printed by LilyPond and abcm2ps: every fretboard
// above a staff is found as a grid with its strings and frets.
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/capture.h"
#include "recognition/chords/chords.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/systems/systems.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace chord_diagrams_real_material_test {

struct Engraving {
  const char* file;
  long diagrams;  // the chords of the source
  int strings;
  int fretLines;
};

// A fretboard of LilyPond draws its fret-count frets below the nut: five
// frets make six lines. abcm2ps's guitar diagrams (drawn by the tune's
// own PostScript) have four thin fret lines one staff space apart under a
// thicker nut set a little further.
const Engraving kEngravings[] = {
    {"lilypond-fretboards.pdf", 8, 6, 6},
    {"lilypond-fretboards-full-size.pdf", 8, 6, 6},
    {"abcm2ps-deco.pdf", 3, 6, 4},
};

class ChordDiagramsRealMaterial : public testing::TestWithParam<Engraving> {};

TEST_P(ChordDiagramsRealMaterial, EveryFretboardIsFound) {
  const Engraving& e = GetParam();
  CaptureRun run;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file, 1, 9999, &run);
  ASSERT_NE(document, nullptr);
  DetectAllStaves(document);
  ASSERT_TRUE(BuildStavesAndSystems(document));
  long found = 0;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    DetectChordDiagrams(document, page);
    for (long i = 0; i < CountChordDiagrams(page->chordDiagrams); ++i) {
      const ChordDiagram& d = *ChordDiagramAt(page->chordDiagrams, i);
      EXPECT_EQ(d.stringCount, e.strings) << e.file << " diagram " << i;
      EXPECT_EQ(d.fretLineCount, e.fretLines) << e.file << " diagram " << i;
      EXPECT_NE(FindFirstStaffBelowY(page, d.bottom), nullptr) << e.file << " diagram " << i << " stands over a staff";
      ++found;
    }
  }
  EXPECT_EQ(found, e.diagrams) << e.file;
}

INSTANTIATE_TEST_SUITE_P(Engravings, ChordDiagramsRealMaterial, testing::ValuesIn(kEngravings));

}  // namespace chord_diagrams_real_material_test
