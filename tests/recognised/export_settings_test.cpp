// What an export writes besides the music comes with the document: its
// fixed time or else the clock's, and its version text cut at the end of
// the field when nothing ends it sooner; without a document, neither.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "pdfcapture/capture.h"
#include "recognised/output_services.h"

namespace export_settings_test {

TEST(ExportSettings, TheFixedTimeWinsOverTheClock) {
  auto document = std::make_unique<PDFDocument>();
  document->captureSettings.exports.fixedTime = 1797148800;
  EXPECT_EQ(ExportTime(document.get()), time_t(1797148800));

  document->captureSettings.exports.fixedTime = 0;
  const PDFDocument* withoutFixedTime[] = {document.get(), nullptr};
  for (const PDFDocument* d : withoutFixedTime) {
    const time_t before = std::time(nullptr);
    const time_t stamped = ExportTime(d);
    const time_t after = std::time(nullptr);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
  }
}

TEST(ExportSettings, TheVersionTextStaysInsideItsField) {
  auto document = std::make_unique<PDFDocument>();
  char* text = document->captureSettings.exports.versionText;
  EXPECT_EQ(ExportVersionText(document.get()), "");
  std::strcpy(text, "2.0 Build 1F");
  EXPECT_EQ(ExportVersionText(document.get()), "2.0 Build 1F");
  std::memset(text, 'x', kVersionTextCapacity);
  EXPECT_EQ(ExportVersionText(document.get()), std::string(kVersionTextCapacity, 'x'));
  EXPECT_EQ(ExportVersionText(nullptr), "");
}

}  // namespace export_settings_test
