// An audio rendering of a recognised document sings as the document asks,
// with the high-quality synthesizer.
#include <gtest/gtest.h>

#include "app/preferences/preferences.h"
#include "app/shell/document_export.h"
#include "app/shell/stand_ins.h"
#include "engine/model/lyric_lines.h"
#include "pdfcapture/capture.h"

namespace document_singing_test {

TEST(DocumentSinging, TheEngineTakesTheDocumentsSingingSwitch) {
  PDFDocument* pdf = NewRecognisedDocument(nullptr, {"song.pdf"});
  for (uint8_t singing : {0, 1}) {
    pdf->singingEnabled = singing;
    gSingingEnabled = uint8_t(!singing);
    gSynthesizerSwitches = {};
    SetSingingForDocument(pdf);
    EXPECT_EQ(gSingingEnabled, singing);
    EXPECT_EQ(gSynthesizerSwitches.highQuality, 1);
  }
  gSynthesizerSwitches = {};
  gSingingEnabled = 1;
  FreeRecognisedDocument(pdf);
}

}  // namespace document_singing_test
