// A batch export changes what the capture keeps: outside a batch, and in a
// BMP batch, the page drawings are rasterised and kept; in a batch of
// another kind they are not. The caller decides whether the document is
// captured for the batch (the job's page-image export captures it as
// outside one).
#include <gtest/gtest.h>

#include <string>

#include "pdfcapture/pages/graphic_objects.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace output_device_batch_test {

TEST(BatchCapture, TheRequestDecidesWhatTheCaptureKeeps) {
  struct Case {
    const char* name;
    bool batchExport;  // captured for the batch
    int16_t kind;      // the batch's export kind
    bool bitmapKept;
  };
  const Case cases[] = {
      {"no batch", false, -1, true},
      {"MusicXML batch", true, 0, false},
      {"batch of an unnamed kind", true, -1, false},
      {"captured as outside a MusicXML batch", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureRequest request;
    request.batchExport = c.batchExport;
    request.batchExportKind = c.kind;
    CaptureRun run;
    PDFDocument* document =
        CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/abcm2ps-twinkle.pdf", 1, 1, &run, request);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->batchCapture != 0, c.batchExport);
    EXPECT_EQ(document->batchExportKind, c.kind);
    ASSERT_EQ(CountPageRecords(document->pages), 1);
    EXPECT_EQ(PageAt(document->pages, 0)->bitmap != nullptr, c.bitmapKept);
  }
}

}  // namespace output_device_batch_test
