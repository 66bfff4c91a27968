// The export goes through the writer installed for its kind; a kind without
// one, or an unknown kind, is refused with the reason.
#include <gtest/gtest.h>

#include <string>

#include "recognition/command_line.h"
#include "recognition/result_export.h"

namespace export_writer_table_test {

// Runs one batch export after another while swapping the BMP entry of the shared writer table, and
// checks the return value, the message and the path that reached the writer.
PDFDocument* const kNoDocument = nullptr;
std::string gWrittenTo;

// Stands in for a real writer: it keeps the joined path and returns 1, which the export call is
// expected to pass back.
int16_t RecordingWriter(PDFDocument*, const char* folder, const char* fileName, char* message) {
  gWrittenTo = std::string(folder) + fileName;
  message[0] = 0;
  return 1;
}

TEST(ExportWriterTable, EachKindGoesToItsOwnWriterOrSaysItIsMissing) {
  const ResultWriter saved = gResultWriters[kExportBmp];
  char message[kExportMessageCapacity];

  gResultWriters[kExportBmp] = nullptr;
  EXPECT_EQ(ExportBatchResult(kNoDocument, "/out/", "doc.bmp", kExportBmp, message), 0);
  EXPECT_STREQ(message, "the BMP format is not available yet");

  gResultWriters[kExportBmp] = RecordingWriter;
  gWrittenTo.clear();
  EXPECT_EQ(ExportBatchResult(kNoDocument, "/out/", "doc.bmp", kExportBmp, message), 1);
  EXPECT_EQ(gWrittenTo, "/out/doc.bmp");
  gWrittenTo.clear();
  // The recorder is still installed for BMP, so a recorded path here would mean the SVG kind had
  // reached another kind's writer.
  EXPECT_EQ(ExportBatchResult(kNoDocument, "/out/", "doc.svg", kExportSvgPages, message), 0);
  EXPECT_EQ(gWrittenTo, "");

  for (const int32_t kind : {int32_t(kExportNone), kResultExportKindCount}) {
    EXPECT_EQ(ExportBatchResult(kNoDocument, "/out/", "doc", kind, message), 0);
    EXPECT_EQ(std::string(message), "unknown export kind " + std::to_string(kind));
  }
  // The table outlives this test; the checks above are all EXPECT, so a failed one still gets
  // here.
  gResultWriters[kExportBmp] = saved;
}

}  // namespace export_writer_table_test
