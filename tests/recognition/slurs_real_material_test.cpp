// Slurs of a LilyPond page: each drawn curve is one candidate and finds the
// notes at both its ends.
#include <gtest/gtest.h>

#include "recognition/slurs/slurs.h"
#include "tests/recognition/identified_pdf.h"

namespace slurs_real_material_test {

// Takes one captured PDF page through the recognition steps, then counts the slur ends left on its
// notes. Each step works on the same document and page records and builds on what earlier ones
// stored there, so the order of calls matters: staves, then symbols, then bars, then slurs.
class SlursRealMaterial : public identified::IdentifiedPdf {};

TEST_F(SlursRealMaterial, EveryCurveOfTheRepeatsPageIsOneCandidateAttachedToTwoNotes) {
  CaptureRun run;
  // The source of this page has 14 slurs and one tie.
  PDFDocument* document =
      CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-repeats-headword.pdf", 1, 1, &run);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(MergeIdenticalPaths(document) && IdentifyPaths(document));
  DetectAllStaves(document);
  bool musical = false;
  ASSERT_TRUE(ClassifyDocumentFonts(document, &musical));
  IdentifyDocumentImages(document);
  DetectSingleLineStaves(document);
  ASSERT_TRUE(BuildStavesAndSystems(document));
  RecPage* page = PageAt(document->pages, 0);
  const long objects = CountHandleRecords(page->objects, sizeof(PDFObject));
  // Sorts in place using the count taken just above, so nothing may be added to the list between
  // the two.
  std::qsort(*page->objects, objects, sizeof(PDFObject), CompareObjectsByPosition);
  DetectSymbolsOnPage(document, page);
  DetectBarLines(document, page);
  AttachSymbolsToBars(document, page, 1);
  AttachSymbolsToBars(document, page, 0);

  CollectSlurCandidates(document);
  // 14 slurs and one tie make 15. Count before attaching, since AttachSlurCandidates empties this
  // list.
  EXPECT_EQ(CountHandleRecords(page->slurCandidates, sizeof(PDFObject)), 15);
  AttachSlurCandidates(document, page);
  long starts = 0, ends = 0, broken = 0;
  for (long s = 0; s < CountStaves(page->staves); ++s) {
    Handle bars = StaffAt(page->staves, s)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle symbols = BarAt(bars, b)->symbols;
      for (long i = 0; i < CountSymbols(symbols); ++i) {
        const RecSymbol* note = SymbolAt(symbols, i);
        for (long e = 0; note->kind == kSymbolNote && e < CountSlurEnds(note->slurs); ++e) {
          const SlurEnd* end = SlurEndAt(note->slurs, e);
          // Each comparison adds 0 or 1. A broken end counts only in broken, so 15 starts and 15
          // ends stand for whole curves.
          starts += end->isStart && !end->broken;
          ends += !end->isStart && !end->broken;
          broken += end->broken;
        }
      }
    }
  }
  EXPECT_EQ(starts, 15);
  EXPECT_EQ(ends, 15);
  EXPECT_EQ(broken, 0);
}

}  // namespace slurs_real_material_test
