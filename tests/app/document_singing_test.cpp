// An audio rendering of a recognised document sings as the document asks,
// with the high-quality synthesizer.
#include <gtest/gtest.h>

#include "app/preferences/preferences.h"
#include "app/shell/document_export.h"
#include "engine/model/lyric_lines.h"
#include "pdfcapture/capture.h"

namespace {

int gHighQuality = -1;

TEST(DocumentSinging, TheEngineTakesTheDocumentsSingingSwitch) {
  PDFDocument* pdf = NewRecognisedDocument(nullptr, {"song.pdf"});
  const auto saved = gPreferenceServices.SetSynthesizerSwitches;
  gPreferenceServices.SetSynthesizerSwitches = [](uint8_t on) { gHighQuality = on; };
  for (uint8_t singing : {0, 1}) {
    pdf->singingEnabled = singing;
    gSingingEnabled = uint8_t(!singing);
    gHighQuality = -1;
    SetSingingForDocument(pdf);
    EXPECT_EQ(gSingingEnabled, singing);
    EXPECT_EQ(gHighQuality, 1);
  }
  gPreferenceServices.SetSynthesizerSwitches = saved;
  gSingingEnabled = 1;
  FreeRecognisedDocument(pdf);
}

}  // namespace
