// A font that no class list names and whose characters stand off the staves
// is tried as a tempo or dynamics font: its glyphs are identified as music
// symbols and learned into the glyph base. When the trial fails (a lyrics
// font's letters), classification leaves the base as it found it; when it
// holds (dynamics), the learned glyphs stay. Identification runs with the
// filters the build made, as a job runs it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/fonts/type3_font.h"
#include "tests/trainer/trainer_test_support.h"
#include "tools/trainer/filter_trainer.h"

namespace tempo_font_trial_test {

using trainer_test::EmmentalerFonts;
using trainer_test::Exists;
using trainer_test::IdentificationScope;

const std::string kTextFace = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";

class TempoFontTrial : public trainer_test::MusicIdentificationTest {
 protected:
  void SetUp() override {
    MusicIdentificationTest::SetUp();
    if (IsSkipped()) return;
    savedClasses_ = gCaptureHooks;
    gCaptureHooks = HeadlessCaptureHooks();
    document_ = NewRecognisedDocument(nullptr, {});
    ASSERT_NE(document_, nullptr);
  }
  void TearDown() override {
    if (document_) {
      FreeClassList(&document_->userOcrTextFonts);
      FreeRecognisedDocument(document_);
      gCaptureHooks = savedClasses_;
    }
    MusicIdentificationTest::TearDown();
  }

  // A Type 3 font of the named glyphs of a font file, not yet identified,
  // with one character of each on a page without staves.
  int32_t AddFontOf(const char* name, const std::string& file, const std::vector<std::string>& glyphs) {
    const int16_t font = CreateFont(document_, nullptr, name, nullptr, kFontType3, true);
    EXPECT_GE(font, 0);
    std::vector<int32_t> stored;
    std::string error;
    EXPECT_TRUE(trainer::ForEachFontGlyph(
        file,
        [&](const std::string& glyph, Handle outline) {
          for (const std::string& wanted : glyphs) {
            if (glyph != wanted) continue;
            Handle copy = CopyHandle(outline);
            if (copy == nullptr) return;
            stored.push_back(StoreType3Glyph(GetFontRecord(document_, font)->type3Manager, &copy,
                                             static_cast<int32_t>(stored.size()) + 33, nullptr));
          }
        },
        &error))
        << error;
    EXPECT_EQ(stored.size(), glyphs.size());
    RecPage page;
    std::memset(&page, 0, sizeof page);
    page.pageIndex = static_cast<int32_t>(CountPageRecords(document_->pages));
    page.document = document_;
    page.pageWidth = page.pageHeight = 100;
    page.objects = NewHandle(0);
    for (int32_t glyph : stored) {
      PDFObject object;
      std::memset(&object, 0, sizeof object);
      object.kind = PDF_CHAR;
      object.enabled = 1;
      object.character.fontIndex = font;
      object.character.charCode = glyph;
      object.character.unicode = 'a' + glyph;
      object.character.isType3Glyph = 1;
      EXPECT_EQ(PtrAndHand(&object, page.objects, sizeof object), noErr);
      ++page.objectCount;
    }
    if (!document_->pages) document_->pages = NewHandle(0);
    EXPECT_EQ(PtrAndHand(&page, document_->pages, sizeof page), noErr);
    return font;
  }

  PDFDocument* document_ = nullptr;

 private:
  CaptureHooks savedClasses_{};
};

TEST_F(TempoFontTrial, AFailedTrialLeavesNoEntryInTheGlyphBase) {
  if (!Exists(kTextFace)) GTEST_SKIP() << "URW base 35 Type 1 fonts not installed (fonts-urw-base35)";
  SetGlyphBaseKept(true);
  const GlyphBaseMark start = MarkGlyphBase();
  const int32_t lyrics = AddFontOf("Lyrics", kTextFace, {"a", "e", "i", "o", "u", "k", "s", "t", "n", "m"});
  bool found = true;
  ASSERT_TRUE(ClassifyDocumentFonts(document_, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(GetFontRecord(document_, lyrics)->isMusical, 0);
  EXPECT_EQ(size_t(CountGlyphBaseEntries()), start.count) << "the trial's identifications were learned for good";
  EXPECT_FALSE(GlyphBaseChanged()) << "nothing is left to write";
}

TEST_F(TempoFontTrial, ADynamicsFontKeepsWhatItsTrialLearned) {
  const std::vector<std::string> emmentaler = EmmentalerFonts();
  SetGlyphBaseKept(true);
  const GlyphBaseMark start = MarkGlyphBase();
  const int32_t dynamics = AddFontOf("Dynamics", emmentaler.front(), {"p", "f", "m"});
  bool found = false;
  ASSERT_TRUE(ClassifyDocumentFonts(document_, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(GetFontRecord(document_, dynamics)->isMusical, 1);
  EXPECT_EQ(size_t(CountGlyphBaseEntries()), start.count + 3);
  EXPECT_TRUE(GlyphBaseChanged());
}

}  // namespace tempo_font_trial_test
