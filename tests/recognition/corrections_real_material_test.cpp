// Stored corrections on a LilyPond print of Fauré's "Après un rêve" (voice
// and piano): recognised once, corrected, recognised again as the page view
// does after a click. A begin bar-line correction gives bar 3 a forward
// repeat in every part; a disabled object's note leaves the recognised bars.
#include <string>

#include "pdfcapture/pages/graphic_objects.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/recognition_pipeline.h"
#include "tests/recognition/identified_pdf.h"

namespace corrections_real_material_test {

using namespace identified;

constexpr int32_t kForwardRepeat = 5;

long CountNotes(PDFDocument* document) {
  long notes = 0;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    Handle bars = PartAt(document->parts, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) notes += CountBarNotes(BarAt(bars, b), false);
  }
  return notes;
}

// The first note of the first part, and the page it is on.
const RecSymbol* FirstNote(PDFDocument* document) {
  Handle bars = PartAt(document->parts, 0)->bars;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i)
      if (SymbolAt(symbols, i)->kind == kSymbolNote) return SymbolAt(symbols, i);
  }
  return nullptr;
}

class CorrectionsRealMaterial : public IdentifiedPdf {
 protected:
  PDFDocument* Recognised(CaptureRun* run) {
    PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-FaurReveSample.pdf", 1,
                                       9999, run);
    if (!document || RunRecognition(document) != 1 || CountPartRecords(document->parts) < 2) return nullptr;
    return document;
  }
};

TEST_F(CorrectionsRealMaterial, ABeginBarLineCorrectionGivesBar3AForwardRepeatInEveryPart) {
  CaptureRun run;
  PDFDocument* document = Recognised(&run);
  ASSERT_NE(document, nullptr);
  for (long p = 0; p < CountPartRecords(document->parts); ++p)
    ASSERT_NE(BarAt(PartAt(document->parts, p)->bars, 2)->startStyle, kForwardRepeat);
  AddCorrection(document, 0, 2, kCorrectionBeginBarLine, kForwardRepeat, 0, true);
  ReprocessDocument(document);
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(BarAt(PartAt(document->parts, p)->bars, 2)->startStyle, kForwardRepeat);
    EXPECT_NE(BarAt(PartAt(document->parts, p)->bars, 3)->startStyle, kForwardRepeat);
  }
}

TEST_F(CorrectionsRealMaterial, ADisabledObjectsNoteLeavesTheRecognisedBars) {
  CaptureRun run;
  PDFDocument* document = Recognised(&run);
  ASSERT_NE(document, nullptr);
  const long before = CountNotes(document);
  const RecSymbol* note = FirstNote(document);
  ASSERT_NE(note, nullptr);
  const int32_t id = note->pdfIndex;
  long page = -1;
  ASSERT_NE(FindObjectById(document, id, &page), nullptr) << "a note's id is its object's PDF index";
  AddCorrection(document, page, id, kCorrectionDisableObject, id, 0, true);
  ReprocessDocument(document);
  EXPECT_EQ(FindSymbolById(document, id), nullptr);
  EXPECT_EQ(CountNotes(document), before - 1);
  // Undone, the note comes back.
  UndoLastCorrection(document);
  EXPECT_NE(FindSymbolById(document, id), nullptr);
  EXPECT_EQ(CountNotes(document), before);
}

}  // namespace corrections_real_material_test
