// The per-document driver: its results for files that cannot be taken up,
// the page range, the second run with paths taken as symbols (never a
// third), the memory budget's one question, and the page display's abort
// check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognition/document_driver.h"
#include "recognition/recognition_pipeline.h"
#include "tests/pdfcapture/adapter_log_capture.h"
#include "tests/pdfcapture/micro_pdf.cpp"  // the micro PDF writer, built once here
#include "tests/support/test_interface.h"
#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"

namespace driver_process_test {

// Runs ProcessPDFDocument on small PDFs, mostly written into a temporary folder, and checks what
// the run leaves behind: its result, the document the driver holds, log lines and global stop
// words. The driver keeps its document after the call, even when processing fails, so tests can
// inspect it through DriverDocument(). TearDown therefore frees that document, makes the driver
// forget it, and then removes the folder. Tests that need an answer from the user replace a
// function in ui.ops before the run.
struct DriverTest : testing::Test {
  std::string folder;
  TestInterface ui;
  void SetUp() override { folder = MakeTestFolder("korvalin-driver"); }
  void TearDown() override {
    if (PDFDocument* document = DriverDocument()) {
      FreeRecognisedDocument(document);
      // Freeing alone would leave the driver pointing at a dead document, which the next test's
      // TearDown could free again.
      ForgetDriverDocument();
    }
    RemoveTestFolder(folder);
  }
  std::string ThreePages() {
    // Each page holds one filled rectangle, at a different height, and no text, so a run takes the
    // way of documents without characters.
    MicroPdf pdf;
    pdf.pages = {"0 0 0 rg 10 10 50 5 re f", "0 0 0 rg 10 30 50 5 re f",
                 "0 0 0 rg 10 50 50 5 re f"};
    const std::string path = folder + "/three.pdf";
    // EXPECT rather than ASSERT, because googletest's fatal assertions can only be used in
    // functions that return void.
    EXPECT_TRUE(WriteMicroPdf(path, pdf));
    return path;
  }
};

struct OpenCase {
  const char* title;
  std::string bytes;      // file content; "@missing" for no file, "@encrypted" for the fixture
  const char* password;
  int16_t result;
};

class DriverOpen : public DriverTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(DriverOpen, GivesThePartsResult) {
  std::string path = folder + "/in.pdf";
  // The two words that begin with an at sign are not written out as content: one switches to the
  // fixture, the other leaves the path without a file.
  if (GetParam().bytes == "@encrypted") {
    path = std::string(KORVALIN_FIXTURES) + "/pdf/encrypted-user-korvalin.pdf";
  } else if (GetParam().bytes != "@missing") {
    ASSERT_TRUE(WriteBytes(path, GetParam().bytes));
  }
  EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, GetParam().password),
            GetParam().result);
}

// A file that is absent or is no PDF gives one result, and an encrypted file without the right
// password another. A null, an empty and a wrong password are not told apart.
INSTANTIATE_TEST_SUITE_P(
    Files, DriverOpen,
    testing::Values(OpenCase{"Missing", "@missing", nullptr, kProcessNotOpened},
                    OpenCase{"NotAPdf", "plain text, no header\n", nullptr, kProcessNotOpened},
                    OpenCase{"EncryptedNoPassword", "@encrypted", nullptr, kProcessPasswordMissing},
                    OpenCase{"EncryptedEmptyPassword", "@encrypted", "", kProcessPasswordMissing},
                    OpenCase{"EncryptedWrongPassword", "@encrypted", "nope", kProcessPasswordMissing},
                    OpenCase{"EncryptedRightPassword", "@encrypted", "korvalin", kProcessRecognised}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.title; });

struct RangeCase {
  const char* title;
  int32_t first, last;
  long pages;
};

class DriverRange : public DriverTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(DriverRange, CapturesTheClampedRange) {
  const std::string path = ThreePages();
  // The result is not checked here. Even a range that selects no page must leave a document, with
  // zero page records.
  ProcessPDFDocument(path.c_str(), GetParam().first, GetParam().last, nullptr);
  ASSERT_NE(DriverDocument(), nullptr);
  EXPECT_EQ(CountPageRecords(DriverDocument()->pages), GetParam().pages);
}

// Pages count from 1 and both ends are included, so 2 to 2 gives one page. A last page of 9999 is
// cut to the three that exist; a first page beyond the last or beyond the end gives none.
INSTANTIATE_TEST_SUITE_P(Ranges, DriverRange,
                         testing::Values(RangeCase{"All", 1, 9999, 3}, RangeCase{"Middle", 2, 2, 1},
                                         RangeCase{"FirstBeyondLast", 3, 2, 0},
                                         RangeCase{"FirstBeyondEnd", 7, 9999, 0}),
                         [](const testing::TestParamInfo<RangeCase>& info) {
                           return info.param.title;
                         });

// Counts the lines that contain the text, not its occurrences. LogCapture::lines() is static, so
// the object passed in is not read.
int CountLines(const LogCapture& log, const std::string& text) {
  int count = 0;
  for (const std::string& line : LogCapture::lines())
    if (line.find(text) != std::string::npos) ++count;
  (void)log;
  return count;
}

// Pages that show no character hold no musical font: their paths are
// taken as symbols from their one capture. A character anywhere, a Type 3
// glyph too, leaves the font classification to decide.
TEST_F(DriverTest, PagesWithoutTextAreCapturedOnceWithPathsAsSymbols) {
  // Two filled four-sided paths without any text operator. The cases add a character to this where
  // they need one.
  const std::string squares = "0 0 0 rg 10 10 m 14 10 l 14 14 l 10 18 l h f 30 10 m 34 10 l 34 14 l 30 18 l h f\n";
  struct Case {
    const char* what;
    std::vector<std::string> pages;
    bool capturedOnce;
  };
  const Case cases[] = {
      {"paths only", {squares}, true},
      {"paths on two pages", {squares, squares}, true},
      {"a word on the second page", {squares, squares + "BT /F1 12 Tf 20 100 Td (x) Tj ET"}, false},
      {"a Type 3 glyph", {squares + "BT /F3 12 Tf 20 100 Td (a) Tj ET"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MicroPdf pdf;
    pdf.pages = c.pages;
    const std::string path = folder + "/paths.pdf";
    ASSERT_TRUE(WriteMicroPdf(path, pdf));
    // Made anew for each case, so that the counts below belong to one run.
    LogCapture log;
    EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr), kProcessRecognised);
    EXPECT_EQ(CountLines(log, "No text in the document"), c.capturedOnce ? 1 : 0) << log.All();
    // When a character is present the fonts decide what happens next, so only the absence of the
    // no-text message is checked for those cases.
    if (!c.capturedOnce) continue;
    // One classification and no reprocessing line together show that there was a single run; a
    // document run twice logs two classifications, as in the next test.
    EXPECT_EQ(CountLines(log, "ClassifyDocumentFonts"), 1) << log.All();
    EXPECT_EQ(CountLines(log, "No musical font found, reprocessing document"), 0);
    ASSERT_NE(DriverDocument(), nullptr);
    EXPECT_EQ(DriverDocument()->producerKind, kProducerPathsAsSymbols);
    EXPECT_EQ(CountPageRecords(DriverDocument()->pages), static_cast<long>(c.pages.size()));
  }
}

// The first run classifies the fonts, finds no musical one and starts a second run with paths as
// symbols. That run finds none either, but the producer kind is already set, so two
// classifications and one reprocessing line are the most there can be.
TEST_F(DriverTest, TextFontsOnlyRunTwiceThenNeverAgain) {
  MicroPdf pdf;
  pdf.pages = {"BT /F1 12 Tf 20 100 Td (Only text here) Tj ET"};
  const std::string path = folder + "/text.pdf";
  ASSERT_TRUE(WriteMicroPdf(path, pdf));
  LogCapture log;
  EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr), kProcessRecognised);
  EXPECT_EQ(CountLines(log, "No musical font found, reprocessing document"), 1) << log.All();
  EXPECT_EQ(CountLines(log, "ClassifyDocumentFonts"), 2) << log.All();
  ASSERT_NE(DriverDocument(), nullptr);
  EXPECT_EQ(DriverDocument()->producerKind, kProducerPathsAsSymbols);
  EXPECT_EQ(DriverDocument()->recognitionState, 0);
  // The page captured by the second run replaces that of the first; if it were added, the count
  // would be 2.
  EXPECT_EQ(CountPageRecords(DriverDocument()->pages), 1);
}

// The question stub captures nothing, so what it was asked is passed to the test through these
// globals.
int gQuestions = 0;
int16_t gQuestionEntry = 0;
std::string gQuestionFile;

TEST_F(DriverTest, SmallBudgetEndsTheDocumentAfterOneQuestion) {
  const std::string path = ThreePages();
  gQuestions = 0;
  ProcessRequest smallBudget;
  // Too small for the three pages, so the budget runs out while the document is being processed.
  smallBudget.budgetLimit = 1000;
  ui.ops.AskYesNo = [](int16_t entry, const char*, const char* file) {
    ++gQuestions;
    gQuestionEntry = entry;
    gQuestionFile = file;
    // Answering no; the document ends as failed with either answer, and the next test covers yes.
    return false;
  };
  EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr, smallBudget), kProcessFailed);
  EXPECT_EQ(gQuestions, 1);
  EXPECT_EQ(gQuestionEntry, 4);
  EXPECT_EQ(gQuestionFile, "three.pdf");
  // Both stop words are still set after the run, while the budget limit is already back at 0.
  EXPECT_EQ(captureStopped, 1);
  EXPECT_EQ(budgetExhausted, 1);
  EXPECT_EQ(AllocationBudget.limit, 0) << "the budget stays armed after the document";
  ASSERT_NE(DriverDocument(), nullptr);
  // The driver still holds the document, with fewer pages than the file has.
  EXPECT_LT(CountPageRecords(DriverDocument()->pages), 3);
}

TEST_F(DriverTest, YesToTheBudgetQuestionOpensTheHelpPage) {
  const std::string path = ThreePages();
  // Static so that a lambda without captures can reach it. Its value would outlast the test, hence
  // the clear before use.
  static std::string opened;
  opened.clear();
  ProcessRequest smallBudget;
  smallBudget.budgetLimit = 1000;
  ui.ops.AskYesNo = [](int16_t, const char*, const char*) { return true; };
  ui.ops.OpenHelpPage = [](const char* page) {
    opened = page;
    return true;
  };
  EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr, smallBudget), kProcessFailed);
  EXPECT_EQ(opened, "faq.htm");
}

TEST_F(DriverTest, NextDocumentStartsWithClearedStopWords) {
  const std::string path = ThreePages();
  ProcessRequest smallBudget;
  smallBudget.budgetLimit = 1000;
  ASSERT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr, smallBudget), kProcessFailed);
  // The failed run above leaves captureStopped and budgetExhausted at 1. The same file without a
  // budget must then give all three pages, which it could not do if the old stop words still
  // counted.
  EXPECT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr), kProcessRecognised);
  EXPECT_EQ(CountPageRecords(DriverDocument()->pages), 3);
}

bool gUserStop = false;

TEST(PageDisplayAbortCheck, StopsOnTheFlagOrAUserStopAndKeepsIt) {
  TestInterface ui;
  ui.ops.StopRequested = [] { return gUserStop; };
  struct Case {
    uint8_t flag;
    bool userStop;
    bool stops;
    // A user stop is written into the flag: in the third row it goes from 0 to 1, so a later check
    // of the same flag stops even if the user stop is no longer reported.
    uint8_t flagAfter;
  } cases[] = {{0, false, false, 0}, {1, false, true, 1}, {0, true, true, 1}, {1, true, true, 1}};
  for (const Case& c : cases) {
    uint8_t flag = c.flag;
    gUserStop = c.userStop;
    EXPECT_EQ(PageDisplayAbortCheck(&flag), c.stops);
    EXPECT_EQ(flag, c.flagAfter);
  }
}

// One current folder: a relative name counts from the files layer's
// current folder, whatever the process's working folder is.
TEST_F(DriverTest, ARelativeNameCountsFromTheCurrentFolder) {
  ThreePages();
  char saved[kMaxLayerPath + 1];
  ASSERT_NE(GetCurrentDirectoryUtf8(saved, sizeof saved), nullptr);
  ASSERT_EQ(SetCurrentDirectoryUtf8(folder.c_str()), 0);
  const int16_t result = ProcessPDFDocument("three.pdf", 1, 9999, nullptr);
  // Put back straight after the run and before any check, since TearDown removes the folder that
  // is current until here.
  SetCurrentDirectoryUtf8(saved);
  EXPECT_EQ(result, kProcessRecognised);
  std::string expected = folder;
  // ProcessedFolder() ends with a slash, which the test folder's name may lack.
  if (expected.back() != '/') expected += '/';
  EXPECT_EQ(std::string(ProcessedFolder()), expected);
  EXPECT_STREQ(ProcessedFileName(), "three.pdf");
}

TEST_F(DriverTest, ClearedPagesAreRecognisedAgain) {
  ASSERT_EQ(ProcessPDFDocument(ThreePages().c_str(), 1, 9999, nullptr), kProcessRecognised);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(CountPageRecords(document->pages), 3);
  // Gives one digit per page in page order, so "101" means that only the middle page is cleared.
  auto processed = [&] {
    std::string flags;
    for (long i = 0; i < 3; ++i) flags += PageAt(document->pages, i)->processed ? '1' : '0';
    return flags;
  };
  // Set by hand, so the test does not depend on what the run left in these flags.
  for (long i = 0; i < 3; ++i) PageAt(document->pages, i)->processed = 1;
  ClearPageProcessed(document, 1);
  EXPECT_EQ(processed(), "101");
  // Valid page indices are 0 to 2. One past the end and a negative index must both leave the flags
  // as they are.
  ClearPageProcessed(document, 3);  // no such page
  ClearPageProcessed(document, -2);
  EXPECT_EQ(processed(), "101");
  ClearAllPagesProcessed(document);
  EXPECT_EQ(processed(), "000");
}

struct PartsCase {
  const char* title;
  long partBytes;  // -1: no part list
  bool hasParts;
  OSErr memoryError;
};

class DocumentParts : public DriverTest, public testing::WithParamInterface<PartsCase> {};

TEST_P(DocumentParts, CountsOnlyAllocatedNonEmptyLists) {
  ASSERT_EQ(ProcessPDFDocument(ThreePages().c_str(), 1, 1, nullptr), kProcessRecognised);
  PDFDocument* document = DriverDocument();
  ASSERT_NE(document, nullptr);
  // The document's own list is set aside and put back at the end, so that TearDown frees the real
  // list and not the test's.
  Handle saved = document->parts;
  document->parts = GetParam().partBytes < 0 ? nullptr : NewHandle(GetParam().partBytes);
  // Cleared after the allocation, so that the error read below comes from DocumentHasParts alone.
  gMemErr = noErr;
  EXPECT_EQ(DocumentHasParts(document), GetParam().hasParts);
  EXPECT_EQ(MemError(), GetParam().memoryError);
  if (document->parts) DisposeHandle(document->parts);
  document->parts = saved;
}

// A list that was never allocated and an empty one both mean no parts, but only the first also
// leaves a memory error.
INSTANTIATE_TEST_SUITE_P(
    Lists, DocumentParts,
    testing::Values(PartsCase{"NeverAllocated", -1, false, -111},
                    PartsCase{"Empty", 0, false, noErr},
                    PartsCase{"OnePart", 64, true, noErr}),
    [](const testing::TestParamInfo<PartsCase>& info) { return info.param.title; });

}  // namespace driver_process_test
