// Real scores: the first page's words interpreted, their free texts joined
// into paragraphs, and the credits chosen put the work title and the
// composer of the corpus truth into the document's slots.
#include "recognition/texts/texts.h"
#include <gtest/gtest.h>

#include <cstdlib>

#include "pdfcapture/fonts/font_classes.h"
#include "recognition/bars/bars.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/systems/systems.h"
#include "recognition/words/words.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace page_credits_real_material_test {

std::string Utf8Line(Handle chars) {
  std::string text = NameTextUtf8(chars);
  for (char& c : text)
    if (c == '\r') c = ' ';
  return text;
}

// The page's text-font characters made into words, as the symbol pass
// hands them over; the music font's glyphs are not needed for the texts.
void EnsureWords(PDFDocument* document, RecPage* page) {
  if (CountWords(page->words) > 0) return;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    if (object->kind == PDF_CHAR && object->enabled && !IsMusicalFont(document, object->character.fontIndex))
      AddCharObjectToWords(document, page, object);
  }
}

// The texts need the staves, systems and bars of the page, not its
// symbols: the page is read without glyph identification.
class PageCreditsRealMaterial : public testing::Test {};

TEST_F(PageCreditsRealMaterial, TitleAndComposerOfTheFirstPage) {
  struct Case {
    const char* file;
    const char* title;
    const char* composer;
  };
  const Case cases[] = {
      {"musescore-Fugue_1.pdf", "Fugue #1", "Marc Sabatella"},
      {"musescore-Reunion.pdf", "Reunion", "Marc Sabatella"},
      {"musescore-Brassed_Up.pdf", "Brassed Up", "James Thistlewood"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CaptureRun run;
    PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + c.file, 1, 1, &run);
    ASSERT_NE(document, nullptr);
    DetectAllStaves(document);
    DetectSingleLineStaves(document);
    ASSERT_TRUE(BuildStavesAndSystems(document));
    RecPage* page = PageAt(document->pages, 0);
    const long objects = CountHandleRecords(page->objects, sizeof(PDFObject));
    if (objects > 1) std::qsort(*page->objects, objects, sizeof(PDFObject), CompareObjectsByPosition);
    DetectBarLines(document, page);
    EnsureWords(document, page);
    ASSERT_GT(CountWords(page->words), 0);
    ClassifyPageWords(document, page);
    WordsToDirectionsOrFreeTexts(page);
    BuildFreeTextParagraphs(document);
    FindPageCredits(document, 0);
    EXPECT_EQ(Utf8Line(document->titleText.chars), c.title);
    EXPECT_EQ(Utf8Line(document->composerText.chars), c.composer);
    ClearCreditSlots(document);
  }
}

}  // namespace page_credits_real_material_test
