// Whether a PDF's export already lies in the batch destination: the file
// named after the PDF with the kind's extension, or its first page image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/batch/folder_batch.h"
#include "recognition/command_line.h"
#include "recognition/result_export.h"
#include "tests/pdfcapture/micro_pdf.h"

namespace folder_batch_export_exists_test {

namespace fs = std::filesystem;

TEST(ExportExistsTest, LooksForTheKindsFileNameInTheDestination) {
  const std::string folder = MakeTestFolder("korvalin-exists");
  const fs::path src = folder;
  std::snprintf(BatchDestinationFolder, sizeof BatchDestinationFolder, "%s/", src.c_str());
  ASSERT_TRUE(WriteBytes((src / "a page-1.bmp").string(), "BM"));
  ASSERT_TRUE(WriteBytes((src / "a.mid").string(), "MThd"));
  struct Case {
    int32_t kind;
    const char* pdf;
    bool exists;
  } cases[] = {
      {kExportBmp, "a.pdf", true},     {kExportBmp, "b.pdf", false},
      {kExportMidi, "a.PDF", true},    {kExportMusicXML, "a.pdf", false},
  };
  for (const Case& c : cases) {
    BatchExportKind = c.kind;
    EXPECT_EQ(ExportExists(c.pdf), c.exists) << c.kind << " " << c.pdf;
  }
  RemoveTestFolder(folder);
}

}  // namespace folder_batch_export_exists_test
