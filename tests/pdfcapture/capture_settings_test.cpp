// The settings the driver hands the output device reach the new document
// and the font table; a document made without them takes the defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "pdfcapture/device/capture_settings.h"
#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/fonts/document_fonts.h"

namespace capture_settings_test {

// Builds settings that can be recognised later, with the given mark in the switches and two sizes
// that differ from the defaults. One test passes them through a CaptureRequest to a DumpOutputDev
// and looks for them in the document it creates and in the font table; the other checks the
// defaults of a document made without a device.
CaptureSettings MarkedSettings(uint8_t mark) {
  CaptureSettings settings = DefaultCaptureSettings();
  settings.tlvSynth = mark;
  settings.singing = mark;
  settings.warnMissingFont = mark;
  settings.newDocumentOptions.lyrics = mark;
  settings.newDocumentOptions.tuplets = mark;
  settings.ratioPoliceMusicale = 0.5f;
  settings.tailleMaxImage = 40.0f;
  return settings;
}

TEST(CaptureSettings, TheDeviceGivesThemToTheNewDocumentAndTheFontTable) {
  // Both values are tried, so a switch that is stuck on or off fails in one of the rounds.
  for (const uint8_t mark : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(mark));
    const CaptureSettings settings = MarkedSettings(mark);
    PDFDocument* document = nullptr;
    {
      CaptureRequest request;
      request.pdfName = "settings.pdf";
      request.settings = settings;
      DumpOutputDev device(nullptr, request);
      ASSERT_TRUE(device.isOk());
      // The device is destroyed at the end of this block, but the document outlives it and is
      // released by the test.
      document = currentDocument;
    }
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->tlvSynth, mark);
    EXPECT_EQ(document->singingEnabled, mark);
    EXPECT_EQ(std::memcmp(&document->options, &settings.newDocumentOptions, sizeof(PrmCalcul)), 0);
    EXPECT_EQ(document->captureSettings.ratioPoliceMusicale, 0.5f);
    EXPECT_EQ(document->captureSettings.tailleMaxImage, 40.0f);

    ClearMissingFontNames();
    AddMissingFontName("Garamond");
    // With the warning off, the added name is dropped.
    EXPECT_STREQ(MissingFontNames(), mark ? "Garamond" : "");
    ClearMissingFontNames();
    FreeRecognisedDocument(document);
  }
  // The last round leaves this process-wide switch on, so it is turned off for later tests.
  SetMissingFontWarning(false);
}

TEST(CaptureSettings, ADocumentMadeWithoutThemTakesTheDefaults) {
  PDFDocument* document = NewRecognisedDocument(nullptr, {});
  ASSERT_NE(document, nullptr);
  PrmCalcul defaults{};
  SetDefaultRecognitionOptions(&defaults);
  EXPECT_EQ(std::memcmp(&document->options, &defaults, sizeof defaults), 0);
  EXPECT_EQ(document->tlvSynth, 0);
  EXPECT_EQ(document->singingEnabled, 0);
  EXPECT_EQ(document->captureSettings.ratioPoliceMusicale, 0.25f);
  EXPECT_EQ(document->captureSettings.tailleMaxImage, 300.0f);
  FreeRecognisedDocument(document);
}

}  // namespace capture_settings_test
