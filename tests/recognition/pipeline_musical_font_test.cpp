// The pipeline's decision on a second run: a PDF whose music font a class
// list names is captured and recognised once, never again with its paths
// taken as symbols.
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognition/document_driver.h"
#include "tests/pdfcapture/adapter_log_capture.h"

namespace pipeline_musical_font_test {

int CountLines(const std::string& text) {
  int count = 0;
  for (const std::string& line : LogCapture::lines()) count += line.find(text) != std::string::npos;
  return count;
}

class PipelineMusicalFont : public testing::Test {
 protected:
  void TearDown() override {
    if (PDFDocument* document = DriverDocument()) {
      FreeClassList(&document->userOcrTextFonts);
      FreeRecognisedDocument(document);
      ForgetDriverDocument();
    }
    FreeClassList(&programMusicalFonts);
  }
};

TEST_F(PipelineMusicalFont, ListedMusicFontIsRecognisedInOneRun) {
  FreeClassList(&programMusicalFonts);
  ASSERT_TRUE(AppendToClassList(&programMusicalFonts, "Emmentaler*"));
  const std::string path = std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-gtablature.pdf";
  LogCapture log;
  ProcessPDFDocument(path.c_str(), 1, 9999, nullptr);
  EXPECT_EQ(CountLines("No musical font found"), 0) << log.All();
  EXPECT_EQ(CountLines("ClassifyDocumentFonts: 2 fonts, a musical font was found"), 1) << log.All();
  ASSERT_NE(DriverDocument(), nullptr);
  EXPECT_EQ(DriverDocument()->producerKind, kProducerOther);
  EXPECT_EQ(DriverDocument()->pathsAsSymbolsRerun, 0);
}

}  // namespace pipeline_musical_font_test
