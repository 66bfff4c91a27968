// A batch export changes what the capture keeps: outside a batch, and in a
// BMP batch, the page drawings are rasterised and kept; in a batch of
// another kind they are not. The driver may capture a document as outside
// the batch (the job's page-image export does), whatever the export says.
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace {

bool gBatchActive = false;

TEST(BatchCapture, TheDriversChoiceDecidesWhatTheCaptureKeeps) {
  struct Case {
    const char* name;
    bool batchExport;  // a MusicXML batch export is running
    BatchCapture batch;
    bool batchCapture, bitmapKept;
  };
  const Case cases[] = {
      {"no batch", false, BatchCapture::kAsTheExportAsks, false, true},
      {"MusicXML batch", true, BatchCapture::kAsTheExportAsks, true, false},
      {"MusicXML batch, captured as outside it", true, BatchCapture::kOutsideTheBatch, false, true},
      {"no batch, captured as outside one", false, BatchCapture::kOutsideTheBatch, false, true},
  };
  const CaptureServices savedCapture = gCaptureServices;
  const ObjectServices savedObjects = gObjectServices;
  gCaptureServices.BatchExportActive = [] { return gBatchActive; };
  gObjectServices.BatchExportKind = [] { return int16_t(0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gBatchActive = c.batchExport;
    CaptureRun run;
    PDFDocument* document =
        CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/abcm2ps-twinkle.pdf", 1, 1, &run, c.batch);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->batchCapture != 0, c.batchCapture);
    ASSERT_EQ(CountPageRecords(document->pages), 1);
    EXPECT_EQ(PageAt(document->pages, 0)->bitmap != nullptr, c.bitmapKept);
  }
  gCaptureServices = savedCapture;
  gObjectServices = savedObjects;
}

}  // namespace
