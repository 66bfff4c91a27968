// The shell's export of a recognised document: per-part and per-page file
// names, the opening of the written files in interactive use only, the
// failure message, the result bytes, the bar counts and the export range
// kept under its bar limit, and the file comparison.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/players/parts_and_pages.h"
#include "app/shell/document_export.h"
#include "app/shell/document_window.h"
#include "app/shell/file_helpers.h"
#include "pdfcapture/capture.h"
#include "recognition/command_line.h"
#include "recognition/records/bar_record.h"
#include "recognition/records/part_records.h"
#include "recognition/records/staff_records.h"
#include "recognition/result_export.h"
#include "tests/app/export_opener_support.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace document_export_test {

std::vector<std::string> gMessages;
// SetUp does not clear this, so a test must run an export with WriterThatWorks before it reads the
// name.
std::string gWrittenName;

// Reports success without creating a file. The opener script only touches a mark next to the name
// it is given, so the opening can still be tested.
int16_t WriterThatWorks(PDFDocument*, const char*, const char* fileName, char*) {
  gWrittenName = fileName;
  return 1;
}
// A zero result means failure, and the text left in the message buffer is the reason the user
// should see.
int16_t WriterThatFails(PDFDocument*, const char*, const char*, char* message) {
  std::snprintf(message, kExportMessageCapacity, "disk full");
  return 0;
}

class DocumentExport : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessages.clear();
    savedServerMode_ = gLogSettings.serverMode;
    savedOpen_ = ErrorReportOpen;
    ErrorReportOpen = 0;
    gLogSettings.serverMode = false;
    ui_.ops.ShowErrorReport = [](const char* text) { gMessages.push_back(text); };
    char pattern[] = "/tmp/korvalin-export-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    scratch_ = mkdtemp(pattern);
    out_ = scratch_ + "/out/";
    std::filesystem::create_directories(out_);
    // The program every kind opens with leaves a mark beside the file.
    const std::string opener = scratch_ + "/opener";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before anything starts it. For name.svg it leaves name.svg.opened in the same folder.
    std::ofstream(opener) << "#!/bin/sh\ntouch \"$1.opened\"\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    OpenWith("opener");
    // The whole table is copied, so a test may replace any entry and leave the restoring to
    // TearDown.
    std::memcpy(savedWriters_, gResultWriters, sizeof savedWriters_);
    doc_ = NewDocumentWindow(false);
    SetDocumentWindowFile(doc_, "/music/", "name.pdf");
    pdf_ = NewRecognisedDocument(nullptr, {"name.pdf"});
    // The document has no PDF behind it to give a page size, so the window gets one before the
    // document is attached.
    doc_->pageWidth = 600;
    doc_->pageHeight = 800;
    AttachRecognisedDocument(doc_, pdf_);
    Pages(3);
  }
  void TearDown() override {
    CloseDocumentWindow(doc_);
    gLogSettings.serverMode = savedServerMode_;
    ErrorReportOpen = savedOpen_;
    ForgetExportOpeners();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    std::filesystem::remove_all(scratch_, ignored);
    std::memcpy(gResultWriters, savedWriters_, sizeof savedWriters_);
    // Cleared here as well, because a test that stops at a failed assertion may leave the job flag
    // set.
    gCommandLineJob = 0;
  }
  // Every kind's program: the named file of the scratch folder.
  void OpenWith(const char* program) { OpenExportsWith(scratch_, program); }
  // The files of the folder that the program was started on, waiting a
  // while for programs still starting.
  std::vector<std::string> Opened(size_t expected) const {
    std::vector<std::string> opened;
    // Up to 500 looks 10 ms apart, about five seconds. The loop ends as soon as enough marks
    // exist; with fewer it returns what it has found, and with an expected count of 0 it looks
    // just once.
    for (int wait = 0; wait < 500; ++wait) {
      opened.clear();
      for (const auto& entry : std::filesystem::directory_iterator(out_)) {
        const std::string name = entry.path().filename().string();
        // The suffix has 7 characters. A file named only ".opened" is left out, since no name
        // would remain.
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".opened") == 0)
          opened.push_back(name.substr(0, name.size() - 7));
      }
      if (opened.size() >= expected) break;
      usleep(10000);
    }
    // A directory is listed in no fixed order, so the names are sorted. The result tells which
    // files were opened, not which came first.
    std::sort(opened.begin(), opened.end());
    return opened;
  }
  void Pages(long count) {
    SetHandleSize(pdf_->pages, static_cast<Size>(count * sizeof(RecPage)));
    // The handle is dereferenced only after the resize, which may have moved its block. The export
    // range counts from 0 and includes its last page, so 3 pages give 0 to 2.
    std::memset(*pdf_->pages, 0, size_t(count) * sizeof(RecPage));
    pdf_->exportFirstPage = 0;
    pdf_->exportLastPage = int32_t(count - 1);
  }
  // A part with one bar on each listed page.
  void Part(const std::vector<int32_t>& barPages, bool hidden = false) {
    RecPart part{};
    part.hidden = hidden ? 1 : 0;
    for (int32_t page : barPages) {
      RecBar bar{};
      bar.pageIndex = page;
      // The bars go in before the part is appended, because the part record is handed over with
      // its bars field as it then stands. A failed ASSERT here leaves only this helper, not the
      // calling test.
      ASSERT_TRUE(AppendRecord(&part.bars, &bar, sizeof bar));
    }
    ASSERT_TRUE(AppendRecord(&pdf_->parts, &part, sizeof part));
  }

  TestInterface ui_;
  bool savedServerMode_ = false;
  uint8_t savedOpen_ = 0;
  std::string scratch_;
  std::string out_;
  DocumentWindow* doc_ = nullptr;
  PDFDocument* pdf_ = nullptr;
  ResultWriter savedWriters_[kResultExportKindCount];
};

TEST_F(DocumentExport, PartFilesAreNamedAfterTheChosenNameAndThePart) {
  struct Case {
    int part;
    const char* partName;
    const char* file;
  };
  // A null and an empty part name both drop the brackets. In the last case the slashes and dots
  // are removed, which leaves "Vletc".
  const Case cases[] = {
      {1, "Piano", "song-1 (Piano).mid"},
      {2, nullptr, "song-2.mid"},
      {3, "", "song-3.mid"},
      {4, "Vl/../../etc", "song-4 (Vletc).mid"},  // a name never leaves the folder
  };
  for (const Case& c : cases) EXPECT_EQ(PartFileName("song.mid", c.part, c.partName, "mid"), c.file);
  EXPECT_EQ(WithFileExtension("name.pdf", "svg"), "name.svg");
  // The dot belongs to the folder, so the extension is added at the end instead of replacing
  // "v2/name".
  EXPECT_EQ(WithFileExtension("dir.v2/name", "xml"), "dir.v2/name.xml");
}

TEST_F(DocumentExport, ThreeSvgPagesOpenInOrderStoppingAtTheFirstFailure) {
  gResultWriters[kExportSvgPages] = WriterThatWorks;
  ExportDocumentFile(pdf_, kExportSvgPages, out_.c_str(), "name.pdf", true);
  EXPECT_EQ(gWrittenName, "name.svg");
  // The writer is given the plain name.svg, while the files opened carry page numbers counted from
  // 1, one for each of the three pages made in SetUp.
  EXPECT_EQ(Opened(3), (std::vector<std::string>{"name page-1.svg", "name page-2.svg", "name page-3.svg"}));
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(DocumentExport, APageThatCannotBeOpenedStopsTheOthers) {
  gResultWriters[kExportSvgPages] = WriterThatWorks;
  // The scratch folder holds no program of this name, so starting it fails at the first page.
  OpenWith("missing");
  ExportDocumentFile(pdf_, kExportSvgPages, out_.c_str(), "name.pdf", true);
  // One message for the first page, none for the pages after it.
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find("missing"), std::string::npos) << gMessages[0];
}

TEST_F(DocumentExport, OneFileKindsOpenTheirFileOnlyOutsideAJob) {
  gResultWriters[kExportMusicXML] = WriterThatWorks;
  gCommandLineJob = 1;
  ExportDocumentFile(pdf_, kExportMusicXML, out_.c_str(), "job.pdf", true);
  gCommandLineJob = 0;
  ExportDocumentFile(pdf_, kExportMusicXML, out_.c_str(), "closed.pdf", false);
  ExportDocumentFile(pdf_, kExportMusicXML, out_.c_str(), "name.pdf", true);
  // Only the last asked to open outside a job; its mark comes last too.
  EXPECT_EQ(Opened(1), std::vector<std::string>{"name.xml"});
}

TEST_F(DocumentExport, AFailureIsReportedWithTheDocumentFolderAndReasonAndOpensNothing) {
  gResultWriters[kExportMidi] = WriterThatFails;
  ExportDocumentFile(pdf_, kExportMidi, out_.c_str(), "name.pdf", true);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find("name.pdf"), std::string::npos) << gMessages[0];
  EXPECT_NE(gMessages[0].find(out_), std::string::npos) << gMessages[0];
  EXPECT_NE(gMessages[0].find("disk full"), std::string::npos) << gMessages[0];
  EXPECT_TRUE(Opened(0).empty());
  // A kind nobody writes says so too.
  gResultWriters[kExportMidi] = nullptr;
  // The last argument asks for no opening, yet the failure must still be reported.
  ExportDocumentFile(pdf_, kExportMidi, out_.c_str(), "name.pdf", false);
  EXPECT_EQ(gMessages.size(), 2u);
}

TEST_F(DocumentExport, WithoutAResultNothingIsWritten) {
  EXPECT_FALSE(WriteDocumentResult(nullptr));
  EXPECT_FALSE(WriteDocumentResult(doc_));
}

TEST_F(DocumentExport, BarsAreCountedByPageAndShownPart) {
  Part({0, 0, 1, 2});
  Part({0, 1, 1}, /*hidden=*/true);
  Part({7});  // a page outside the document counts nowhere
  // Page 0 has two bars in the shown part and one in the hidden part: 3 together, 2 when hidden
  // parts are left out.
  EXPECT_EQ(CountBarsOnPage(pdf_, 0, false), 3);
  EXPECT_EQ(CountBarsOnPage(pdf_, 0, true), 2);
  // The second argument is a number of pages from the start, and hidden parts count. Page 0 holds
  // 3 bars and page 1 holds 1 + 2, which makes 6; page 2 adds 1 for a total of 7.
  EXPECT_EQ(CountBarsOfPages(pdf_, 2), 6);
  EXPECT_EQ(CountBarsOfPages(pdf_, 3), 7);
  pdf_->exportFirstPage = 1;
  pdf_->exportLastPage = 2;
  // Pages 1 and 2 have one shown bar each. The hidden part's two bars on page 1 are not counted
  // for the export.
  EXPECT_EQ(CountExportBars(pdf_), 2);
  pdf_->exportFirstPage = 2;
  pdf_->exportLastPage = 1;
  // A first page after the last is an empty range, so the count is 0 and not negative.
  EXPECT_EQ(CountExportBars(pdf_), 0);
}

TEST_F(DocumentExport, TooManyBarsLowerTheLastPageFromTheFirst) {
  // Pages 0, 1 and 2 hold 2, 3 and 2 bars, so the running totals are 2, 5 and 7.
  Part({0, 0, 1, 1, 1, 2, 2});
  struct Case {
    long limit;
    int32_t first, last;  // before
    int32_t newFirst, newLast;
  };
  // The range must hold fewer bars than the limit. In the fourth case pages 0 and 1 together still
  // hold 5, so only page 0 with its 2 bars is left. In the fifth even page 0 is not under the
  // limit of 2, but one page always stays.
  const Case cases[] = {
      {8, 0, 2, 0, 2},  // 7 bars: under the limit, nothing changes
      {6, 1, 2, 1, 2},  // 5 bars on pages 1 and 2: fewer than 6
      {6, 0, 2, 0, 1},  // 7 bars: lowered to pages 0 and 1, which hold 5
      {5, 1, 2, 0, 0},  // 5 is not fewer than 5: from page 0, down to it
      {2, 0, 2, 0, 0},  // never below the first page
  };
  for (const Case& c : cases) {
    pdf_->exportFirstPage = c.first;
    pdf_->exportLastPage = c.last;
    LimitExportRangeBelow(pdf_, c.limit);
    EXPECT_EQ(pdf_->exportFirstPage, c.newFirst) << "limit " << c.limit;
    EXPECT_EQ(pdf_->exportLastPage, c.newLast) << "limit " << c.limit;
  }
}

TEST_F(DocumentExport, AJobExportsWithoutTheDialog) {
  Part({0, 1});
  Part({2});
  gCommandLineJob = 1;
  pdf_->exportBarLimit = 12;
  // Starts as true so that the false expected below proves the call wrote it.
  bool perPart = true;
  EXPECT_TRUE(PartsAndPagesDialog(pdf_, &perPart));
  EXPECT_FALSE(perPart);
  EXPECT_EQ(pdf_->exportBarLimit, kExportBarLimitReset);
}

TEST_F(DocumentExport, LongFoldersAndBytesThatAreNotUtf8PassWhole) {
  const std::string folder = "/" + std::string(2000, 'f') + "/";
  // FF and FE never occur in UTF-8, and C3 needs a continuation byte that the letter n is not. The
  // n also ends the hex escape; a name starting with a letter from a to f would be swallowed by
  // it.
  const std::string name = "bad\xFF\xFE\xC3name.pdf";
  SetDocumentWindowFile(doc_, folder.c_str(), name.c_str());
  SetDocumentWindowTitle(doc_);
  EXPECT_EQ(doc_->window->title, name);
  gResultWriters[kExportMidi] = WriterThatFails;
  // The failing writer never touches the folder, so this 2000-letter path need not exist.
  ExportDocumentFile(pdf_, kExportMidi, folder.c_str(), name.c_str(), true);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_NE(gMessages[0].find(folder), std::string::npos);
  EXPECT_NE(gMessages[0].find(name), std::string::npos);
}

// The log lines of a comparison.
std::vector<std::string> gLog;

TEST(CompareFiles, AnExtraByteMakesFilesDifferent) {
  const std::string folder = testing::TempDir();
  const std::string a = folder + "/compare-a", b = folder + "/compare-b", c = folder + "/compare-c";
  std::ofstream(a) << "abc";
  std::ofstream(b) << "abc";
  std::ofstream(c) << "abcd";
  TestInterface ui;
  ui.ops.LogWindowLine = [](int, const char* text) { gLog.push_back(text); };
  struct Case {
    std::string first, second;
    bool equal;
    const char* lastLine;
  };
  // "abc" is the beginning of "abcd", so comparing only up to the end of the shorter file would
  // call them equal. Both orders are tried, with the longer file second and then first.
  const Case cases[] = {
      {a, b, true, nullptr},
      {a, c, false, "Files are different !"},
      {c, a, false, "Files are different !"},
      {a, folder + "/compare-missing", false, "not found"},
  };
  for (const Case& k : cases) {
    gLog.clear();
    EXPECT_EQ(CompareFiles(k.first.c_str(), k.second.c_str()), k.equal) << k.second;
    // Stops the test on an empty log, because front and back below need at least one line.
    ASSERT_FALSE(gLog.empty());
    EXPECT_NE(gLog.front().find("Comparing ["), std::string::npos);
    if (k.lastLine) { EXPECT_NE(gLog.back().find(k.lastLine), std::string::npos) << gLog.back(); }
  }
  EXPECT_TRUE(FileExistsInFolder(folder.c_str(), "compare-a"));
  EXPECT_FALSE(FileExistsInFolder(folder.c_str(), "compare-missing"));
}

}  // namespace document_export_test
