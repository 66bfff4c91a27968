// The correction palettes on a LilyPond print of a Saltarello: a note's
// palette opened from a click, a half note chosen by dragging, and the
// document recognised again with the stored correction applied; a key
// correction; the stored corrections written as keyed text, read into a new
// capture of the same PDF and applied by its first recognition.
#include <string>

#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/palettes/palettes.h"
#include "recognition/records/part_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/recognition_pipeline.h"
#include "tests/recognition/correction_text.h"
#include "tests/recognition/identified_pdf.h"
#include "tests/recognition/scripted_palette_mouse.h"

namespace palette_corrections_real_material_test {

using namespace identified;

constexpr int32_t kQuarter = 40320, kHalf = 80640;
constexpr int16_t kHalfCell = 5;

// The first quarter note of the first part, by its id.
int32_t FirstQuarterNote(PDFDocument* document) {
  Handle bars = PartAt(document->parts, 0)->bars;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol* s = SymbolAt(symbols, i);
      if (s->kind == kSymbolNote && s->displayedDuration == kQuarter && !s->isGrace) return s->pdfIndex;
    }
  }
  return -1;
}

// The note of that id under the mouse, as the page view finds it.
PaletteHit NoteHit(PDFDocument* document, int32_t id) {
  PaletteHit hit{};
  RecSymbol* note = FindSymbolById(document, id);
  if (!note) return hit;
  hit.kind = kHitSymbol;
  hit.pageIndex = note->page;
  hit.target.symbol = note;
  return hit;
}

class PaletteCorrectionsRealMaterial : public IdentifiedPdf {
 protected:
  PDFDocument* Recognised(CaptureRun* run, const std::string& stored = std::string()) {
    PDFDocument* document =
        CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-Saltarello.pdf", 1, 9999, run);
    if (!document) return nullptr;
    if (!stored.empty() && !ReadCorrectionsText(document, stored)) return nullptr;
    if (RunRecognition(document) != 1 || CountPartRecords(document->parts) < 1) return nullptr;
    return document;
  }
  void TearDown() override {
    ClearPaletteDocument();
    IdentifiedPdf::TearDown();
  }
};

TEST_F(PaletteCorrectionsRealMaterial, AHalfNoteChosenFromTheNotesPaletteSurvivesTheNewRecognition) {
  CaptureRun run;
  PDFDocument* document = Recognised(&run);
  ASSERT_NE(document, nullptr);
  const int32_t id = FirstQuarterNote(document);
  ASSERT_GE(id, 0);
  ResetCorrectionPalettes();
  ScriptedPaletteMouse mouse;
  const PaletteHit hit = NoteHit(document, id);
  ASSERT_EQ(hit.kind, kHitSymbol);
  mouse.Run({At(0, true, Point{300, 300}), OnCell(800, true, 0, kHalfCell), OnCell(1200, false, 0, kHalfCell)},
            {GetCorrectionPalette(PaletteId::kNote)});
  EXPECT_TRUE(OpenCorrectionPaletteAt(document, &hit, mouse.window));
  const CorrectionRecord* stored = FindCorrection(document, id, kCorrectionNoteDuration);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->value, 104);
  // The document was recognised again: a new symbol, the correction on it.
  const RecSymbol* note = FindSymbolById(document, id);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->displayedDuration, kHalf);
  EXPECT_EQ(PaletteDocument(), nullptr) << "the run cleared the palettes' document";
  UndoLastCorrection(document);
  note = FindSymbolById(document, id);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->displayedDuration, kQuarter) << "undone, the recognised value comes back";
}

TEST_F(PaletteCorrectionsRealMaterial, StoredNoteAndKeyCorrectionsActOnTheFirstRunOfANewCapture) {
  CaptureRun run;
  PDFDocument* first = Recognised(&run);
  ASSERT_NE(first, nullptr);
  const int32_t id = FirstQuarterNote(first);
  ASSERT_GE(id, 0);
  Handle bars = PartAt(first->parts, 0)->bars;
  ASSERT_GE(CountBarRecords(bars), 3);
  const RecBar* keyBar = BarAt(bars, 2);
  const int32_t barId = keyBar->barUniqueId;
  ASSERT_FALSE(keyBar->keyAtStart.keyPresent && keyBar->keyAtStart.keySharps == 3);
  // The job test stores corrections of these two by number.
  EXPECT_EQ(id, 272);
  EXPECT_EQ(barId, 1044);
  AddCorrection(first, 0, id, kCorrectionNoteDuration, 104, 0, true);
  AddCorrection(first, 0, barId, kCorrectionKey, 3, 0, true);
  const std::string stored = WrittenCorrections(first);

  CaptureRun again;
  PDFDocument* second = Recognised(&again, stored);
  ASSERT_NE(second, nullptr);
  const RecSymbol* note = FindSymbolById(second, id);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->displayedDuration, kHalf);
  EXPECT_EQ(note->glyphCode, 250);
  // Every other note and rest of the first part keeps its value.
  Handle before = PartAt(first->parts, 0)->bars, after = PartAt(second->parts, 0)->bars;
  ASSERT_EQ(CountBarRecords(after), CountBarRecords(before));
  long compared = 0;
  for (long b = 0; b < CountBarRecords(before); ++b) {
    Handle a = BarAt(before, b)->symbols, c = BarAt(after, b)->symbols;
    ASSERT_EQ(CountSymbols(c), CountSymbols(a)) << "bar " << b;
    for (long i = 0; i < CountSymbols(a); ++i) {
      const RecSymbol* was = SymbolAt(a, i);
      if (was->pdfIndex == id || (was->kind != kSymbolNote && was->kind != kSymbolRest)) continue;
      EXPECT_EQ(SymbolAt(c, i)->displayedDuration, was->displayedDuration) << "bar " << b << ", symbol " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
  const RecBar* bar = FindBarById(second, barId);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->keyAtStart.keyPresent, 1);
  EXPECT_EQ(bar->keyAtStart.keySharps, 3);
  EXPECT_EQ(CountCorrections(second->corrections), 2) << "applying records nothing";
}

}  // namespace palette_corrections_real_material_test
