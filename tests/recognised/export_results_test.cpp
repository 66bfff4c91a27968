// The export of a recognised document: page images from the kept page
// bitmaps and SVG pages named "%s page-%ld", kinds whose writer is not
// there refused with a reason, every file written through a temporary name
// so a failure leaves nothing half written; and the measured sizes that
// the pipeline averages for the score writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognition/command_line.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_pipeline.h"
#include "recognised/page_exports.h"
#include "recognition/result_export.h"
#include "tests/pdfcapture/micro_pdf.h"

namespace export_results_test {

namespace fs = std::filesystem;

// Reads in binary so that the "\r\n" line ends the tests look for arrive unchanged. A missing file
// gives an empty string, not an error.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Captures a three-page PDF through the driver, and the tests then export from that document
// directly. The PDF lies in the export folder itself, which is why "doc.pdf" is in every expected
// list of files.
struct ExportTest : testing::Test {
  std::string folder;
  // Stays null when the set-up stops early, and TearDown then frees nothing.
  PDFDocument* document = nullptr;
  void SetUp() override {
    folder = MakeTestFolder("korvalin-export");
    MicroPdf pdf;
    // The pages serve different checks: the first has a filled box and a line for the path output,
    // the second has text with < and & for the escaping.
    pdf.pages = {"0 0 0 rg 10 10 50 5 re f 1 w 0 0 m 100 100 l S",
                 "BT /F1 12 Tf 20 100 Td (a<b&c) Tj ET", "0 0 0 rg 10 50 50 5 re f"};
    const std::string path = folder + "/doc.pdf";
    ASSERT_TRUE(WriteMicroPdf(path, pdf));
    // Outside a batch the capture keeps every page's bitmap.
    ASSERT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr), kProcessRecognised);
    document = DriverDocument();
    ASSERT_NE(document, nullptr);
    // The tests use page indices 0 to 2 without checking them again, so the count must hold before
    // they run.
    ASSERT_EQ(CountPageRecords(document->pages), 3);
  }
  void TearDown() override {
    // The document came from the driver but is freed here. The driver is then told to forget it,
    // so that it does not keep a pointer to freed memory.
    if (document) FreeRecognisedDocument(document);
    ForgetDriverDocument();
    RemoveTestFolder(folder);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified. In the sorted list "doc page-1.bmp" comes before "doc.pdf",
    // because a space sorts before a full stop; the expected lists follow that order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExportTest, BmpPagesAreNamedAfterTheBaseNameAndHoldTheImage) {
  char message[kExportMessageCapacity];
  // The folder is passed with its closing slash, and the extension of "doc.bmp" moves behind the
  // page number. message must have room for kExportMessageCapacity characters, and stays empty on
  // success.
  ASSERT_EQ(ExportBatchResult(document, (folder + "/").c_str(), "doc.bmp", kExportBmp, message), 1)
      << message;
  const std::vector<std::string> expected = {"doc page-1.bmp", "doc page-2.bmp", "doc page-3.bmp",
                                             "doc.pdf"};
  EXPECT_EQ(Files(), expected);
  const std::string bytes = ReadWhole(folder + "/doc page-1.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(message[0], 0);
}

TEST_F(ExportTest, SvgPagesAreWellFormedAndEscapeText) {
  char message[kExportMessageCapacity];
  ASSERT_EQ(ExportBatchResult(document, (folder + "/").c_str(), "doc.svg", kExportSvgPages, message),
            1)
      << message;
  const std::vector<std::string> expected = {"doc page-1.svg", "doc page-2.svg", "doc page-3.svg",
                                             "doc.pdf"};
  EXPECT_EQ(Files(), expected);
  const std::string page2 = ReadWhole(folder + "/doc page-2.svg");
  // The raw "<" of the page's text would open a tag and break the XML, so it may appear only as
  // "&lt;".
  EXPECT_EQ(page2.find("a<b"), std::string::npos);
  EXPECT_NE(page2.find("&lt;"), std::string::npos);
  EXPECT_NE(ReadWhole(folder + "/doc page-1.svg").find("<path"), std::string::npos);
  // The check for well-formed XML runs only where xmllint is installed. It exits with a code other
  // than 0 when the file does not parse.
  if (fs::exists("/usr/bin/xmllint")) {
    for (int i = 1; i <= 3; ++i) {
      const std::string command =
          "/usr/bin/xmllint --noout '" + folder + "/doc page-" + std::to_string(i) + ".svg'";
      EXPECT_EQ(std::system(command.c_str()), 0) << i;
    }
  }
}

TEST_F(ExportTest, OneSvgOfAllPagesUsesTheFileName) {
  char message[kExportMessageCapacity];
  ASSERT_EQ(
      ExportBatchResult(document, (folder + "/").c_str(), "doc.svg", kExportSvgAllPages, message), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"doc.pdf", "doc.svg"}));
}

// One document: the XML declaration and the svg element sized to the pages
// side by side, the writer's definitions, the drawing, and the closing tag
// once.
TEST_F(ExportTest, OneSvgHoldsHeaderDefinitionsAndDrawingInThatOrder) {
  const std::string path = folder + "/all.svg";
  // Page -1 stands for all pages in one drawing; 0 and above name a single page, counted from 0.
  ASSERT_EQ(WritePageSVG(document, -1, path.c_str()), 1);
  const std::string svg = ReadWhole(path);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<svg ";
  EXPECT_EQ(svg.compare(0, declaration.size(), declaration), 0) << svg.substr(0, 200);
  float width = 0, height = 0;
  for (long i = 0; i < 3; ++i) {
    // Each page gets a slot as wide as the widest one, so the drawing is three times that width
    // and as high as the highest page.
    width = std::max(width, PageAt(document->pages, i)->pageWidth);
    height = std::max(height, PageAt(document->pages, i)->pageHeight);
  }
  char size[160];
  // The width is multiplied before it is cut to a whole number: a widest page of 200.5 gives 601,
  // not 600.
  std::snprintf(size, sizeof size, "width=\"%ld\" height=\"%ld\" viewBox=\"0,0,%ld,%ld\"", long(3 * width),
                long(height), long(3 * width), long(height));
  EXPECT_NE(svg.find(size), std::string::npos) << size;
  const size_t defsEnd = svg.find("</defs>");
  ASSERT_NE(defsEnd, std::string::npos);
  EXPECT_LT(svg.find("<defs>"), defsEnd);
  EXPECT_LT(defsEnd, svg.find("<path d="));
  EXPECT_LT(defsEnd, svg.find("<text"));
  // The search from position 1 finds the first svg element after the declaration. If it is also
  // the last one, no page has opened an element of its own.
  EXPECT_EQ(svg.find("<svg", 1), svg.rfind("<svg"));
  // "</svg>\r\n" is 8 characters long. The first closing tag standing at that place means that it
  // occurs once, with nothing after it.
  EXPECT_EQ(svg.find("</svg>"), svg.size() - 8);
  EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");
  // Nothing of one document is left for the next (only the random id
  // prefix differs).
  ASSERT_EQ(WritePageSVG(document, -1, path.c_str()), 1);
  // The random prefix makes the bytes differ between the two runs, so the lengths are compared.
  // Definitions carried over from the first run would make the second file longer.
  EXPECT_EQ(ReadWhole(path).size(), svg.size());
}

TEST_F(ExportTest, PageSvgRefusesMissingPagesAndUnwritablePaths) {
  struct Case {
    const char* name;
    long page;
    std::string path;
  };
  // With three pages the valid indices are 0 to 2, so 3 is the first one past the end. The
  // negative case uses -2 because -1 asks for all pages.
  const Case cases[] = {
      {"page past the last", 3, folder + "/p.svg"},
      {"negative page", -2, folder + "/p.svg"},
      {"missing folder", 0, folder + "/missing/p.svg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WritePageSVG(document, c.page, c.path.c_str()), 0) << c.name;
  }
  // The list is exact, so a leftover temporary file would fail the test as well.
  EXPECT_EQ(Files(), std::vector<std::string>{"doc.pdf"});
}

TEST_F(ExportTest, KindsWithoutTheirWriterAreRefusedAndWriteNothing) {
  for (int32_t kind : {kExportMusicXML, kExportCompressedMusicXML, kExportNative, kExportMidi,
                       kExportKaraoke, kExportWav, kExportAiff, kExportMp3, kExportOgg,
                       kExportWebScore}) {
    char message[kExportMessageCapacity];
    // The name carries the extension that belongs to the kind, so that the refusal comes from the
    // missing writer and not from an unsuitable name.
    const std::string name = std::string("doc.") + ExportKindExtension(kind);
    EXPECT_EQ(ExportBatchResult(document, (folder + "/").c_str(), name.c_str(), kind, message), 0);
    EXPECT_NE(std::string(message).find("not available yet"), std::string::npos) << kind;
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"doc.pdf"});
}

TEST_F(ExportTest, AFailedPageEndsTheExportAndLeavesNoHalfFile) {
  // The second page loses its stored bitmap: pages after it are not written.
  RecPage* page = PageAt(document->pages, 1);
  // The pointer is cleared after the handle is disposed of, so that freeing the document in
  // TearDown does not meet the same handle again.
  DisposeHandle(page->bitmap);
  page->bitmap = nullptr;
  char message[kExportMessageCapacity];
  EXPECT_EQ(ExportBatchResult(document, (folder + "/").c_str(), "doc.bmp", kExportBmp, message), 0);
  // The message counts pages from 1, so the record at index 1 is "page 2". The file of page 1,
  // finished before the failure, stays.
  EXPECT_NE(std::string(message).find("page 2"), std::string::npos) << message;
  EXPECT_EQ(Files(), (std::vector<std::string>{"doc page-1.bmp", "doc.pdf"}));
}

// A path too long to be written is named whole in the message, not cut.
TEST_F(ExportTest, AFailedExportNamesTheWholePath) {
  // A folder name of 2000 characters is far over the 255 bytes that common file systems allow, so
  // the folder cannot exist and each export fails on opening its file. The message must still have
  // room for the full path.
  const std::string missing = folder + "/" + std::string(2000, 'm') + "/";
  const struct {
    int32_t kind;
    const char* fileName;
    std::string path;
  } cases[] = {
      {kExportBmp, "doc.bmp", missing + "doc page-1.bmp"},
      {kExportSvgPages, "doc.svg", missing + "doc page-1.svg"},
      {kExportSvgAllPages, "doc.svg", missing + "doc.svg"},
  };
  for (const auto& c : cases) {
    char message[kExportMessageCapacity];
    EXPECT_EQ(ExportBatchResult(document, missing.c_str(), c.fileName, c.kind, message), 0) << c.kind;
    const std::string text = message;
    // On failure only the length of the message is printed, enough to see whether it was cut.
    EXPECT_NE(text.find(c.path), std::string::npos) << c.kind << ": " << text.size() << " bytes";
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"doc.pdf"});
}

// A character of an embedded font without a Unicode map (a LilyPond clef)
// is in the page drawing as its glyph's outline, not as a letter.
TEST(SvgPageGlyphs, AnEmbeddedGlyphIsDrawnAsItsOutline) {
  // This test runs without the ExportTest fixture, so it saves the global hooks, frees the
  // document and removes its folder itself.
  const CaptureHooks saved = gCaptureHooks;
  const std::string folder = MakeTestFolder("korvalin-svg-glyph");
  const std::string pdf = std::string(KORVALIN_FIXTURES) + "/pdf/one-glyph-type1c.pdf";
  ASSERT_EQ(ProcessPDFDocument(pdf.c_str(), 1, 1, nullptr), kProcessRecognised);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  char message[kExportMessageCapacity];
  EXPECT_EQ(ExportBatchResult(document, (folder + "/").c_str(), "clef.svg", kExportSvgPages, message), 1)
      << message;
  // The SVG is on disk by now, so the document can go before the file is read back.
  FreeRecognisedDocument(document);
  ForgetDriverDocument();
  gCaptureHooks = saved;
  const std::string svg = ReadWhole(folder + "/clef page-1.svg");
  // The outline is defined once as a path with an id and placed by reference, so both parts must
  // be present. Any text element would mean that the glyph was written as a character.
  EXPECT_NE(svg.find("<use xlink:href="), std::string::npos) << svg.substr(0, 600);
  EXPECT_NE(svg.find("<path id="), std::string::npos);
  EXPECT_EQ(svg.find("<text"), std::string::npos) << "the clef fell back to a letter";
  const std::string check = "/usr/bin/xmllint --noout '" + folder + "/clef page-1.svg' 2>/dev/null";
  // Here xmllint is looked for by running it, which finds it at the same path as the check that
  // follows; the shell discards its output.
  if (std::system("/usr/bin/xmllint --version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  RemoveTestFolder(folder);
}

TEST(WriteFileThroughTemporary, FailureKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string folder = MakeTestFolder("korvalin-temporary");
  const std::string path = folder + "/out.svg";
  // The unnamed stream is closed at the end of the statement, so the content is on disk before the
  // next step. The two writers below rely on the same thing.
  std::ofstream(path) << "old";
  // Fails after writing part of its data, the case in which writing straight to the target would
  // have destroyed the old file. The second parameter is the caller's context pointer, unused here
  // and passed as null.
  auto halfThenFail = [](const char* temporary, void*) {
    std::ofstream(temporary) << "half";
    return false;
  };
  EXPECT_FALSE(WriteFileThroughTemporary(path.c_str(), halfThenFail, nullptr));
  EXPECT_EQ(ReadWhole(path), "old");
  auto writeNew = [](const char* temporary, void*) {
    std::ofstream(temporary) << "new";
    return true;
  };
  EXPECT_TRUE(WriteFileThroughTemporary(path.c_str(), writeNew, nullptr));
  EXPECT_EQ(ReadWhole(path), "new");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  // Only out.svg is left: the temporary of the failed call was removed, and that of the successful
  // one took the target's name.
  EXPECT_EQ(files, 1);
  // The temporary cannot be created in a folder that does not exist, so even a writer that reports
  // success ends in failure.
  EXPECT_FALSE(WriteFileThroughTemporary((folder + "/missing/out.svg").c_str(), writeNew, nullptr));
  RemoveTestFolder(folder);
}

TEST(MeasuredSizes, AveragesCapNoteSizesAndKeepUnmeasuredValues) {
  // Value-initialised, so every sum that is not set below has count 0. The pairs hold the count
  // first and the total second: {4, 100} averages to 25.
  PDFDocument document{};
  document.stemWidthSum = {2.0f, 170.0f};       // 85: widths are not capped
  document.graceNoteSizeSum = {2.0f, 170.0f};   // 85 becomes 70
  document.cueNoteSizeSum = {4.0f, 100.0f};     // 25 stays
  document.beamWidth = 3.5f;                    // count 0: kept
  ComputeMeasuredSizes(&document);
  EXPECT_FLOAT_EQ(document.stemWidth, 85.0f);
  EXPECT_FLOAT_EQ(document.graceNoteSize, 70.0f);
  EXPECT_FLOAT_EQ(document.cueNoteSize, 25.0f);
  EXPECT_FLOAT_EQ(document.beamWidth, 3.5f);
}

}  // namespace export_results_test
