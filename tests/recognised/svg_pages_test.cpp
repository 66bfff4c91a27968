// SVG pages of a captured document: the job's SVG and SVGM files render as
// pdftoppm renders the PDF, pages lie side by side with their comments, the
// page range is cut to the document, and the document's comments are safe
// XML that names no local folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "recognised/svg_outlines.h"
#include "recognised/svg_pages.h"
#include "recognition/command_line.h"
#include "recognition/document_driver.h"
#include "recognition/result_export.h"
#include "recognition/signal_files.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/recognised/page_rendering.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/svg.h"

namespace svg_pages_test {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n line ends as written. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both the handle and the pointer it holds may be null; either gives an empty string. The size is
// passed because the bytes carry no terminator.
std::string HandleText(Handle h) {
  return h && *h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
}

// With --noout xmllint parses the file and prints no copy of it; its messages go to a file in the
// scratch folder.
bool WellFormed(const fs::path& svg, const fs::path& scratch) {
  return RunTool({"xmllint", "--noout", svg.c_str()}, (scratch / "xmllint.txt").string());
}

// The page comments of a document: "TalvexPageStart n·W 0 (n+1)·W H".
std::vector<std::string> PageComments(const std::string& svg) {
  std::vector<std::string> comments;
  for (size_t at = svg.find("<!-- TalvexPageStart "); at != std::string::npos;
       at = svg.find("<!-- TalvexPageStart ", at + 1))
    comments.push_back(svg.substr(at + 5, svg.find(" -->", at) - at - 5));
  return comments;
}

// A conversion job on one PDF copied into a folder of its own.
struct SvgJobTest : testing::Test {
  // Tool output goes to scratch, a folder inside the job's own, so that it does not mix with the
  // SVG files the job writes beside the PDF.
  fs::path folder, scratch, pdf;
  std::string messages;

  void SetUp() override {
    folder = MakeTestFolder("korvalin-svgjob");
    scratch = folder / "scratch";
    fs::create_directory(scratch);
  }
  void TearDown() override {
    // The job runs inside the test process, so batch settings kept in globals would still hold in
    // the next test unless they were put back here.
    BatchExportActive = 0;
    BatchExportKind = kExportNone;
    BatchDestinationFolder[0] = 0;
    SetSignalFiles("", "");
    RemoveTestFolder(folder.string());
  }
  // Runs the command line as a user would type it, options before the file name. The name is
  // relative to start, which falls back to the test's folder when empty; the job's error output is
  // kept in messages for use in failure texts.
  int Run(const char* format, std::vector<const char*> options, const char* name = "x.pdf",
          const fs::path& start = {}) {
    std::vector<const char*> argv = {"/opt/korvalin/korvalin", "-c", "-format", format};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(name);
    // Another process-wide value the job may change; it is put back once the job has returned.
    const uint8_t savedReportOpen = ErrorReportOpen;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunCommandLineJob(int(argv.size()), const_cast<char**>(argv.data()),
                                       (start.empty() ? folder : start).c_str());
    messages = testing::internal::GetCapturedStderr();
    // The text is dropped, but the call is needed: it ends the capture, and GoogleTest refuses to
    // start a second one on the same stream while the first is open.
    testing::internal::GetCapturedStdout();
    ErrorReportOpen = savedReportOpen;
    return code;
  }
};

// ---- What a user sees: the pages as pdftoppm draws them ----

struct EngraverCase {
  const char* title;
  const char* fixture;  // in tests/fixtures/pdf
  const char* format;   // SVG: one file per page; SVGM: all pages in one
  int pages;            // pages captured (from the first)
};

// SvgJobTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EngraverPageSvg : public SvgJobTest, public testing::WithParamInterface<EngraverCase> {};

TEST_P(EngraverPageSvg, IsWellFormedAndRendersAsPdftoppmDraws) {
  const EngraverCase& c = GetParam();
  pdf = folder / "x.pdf";
  fs::copy_file(fs::path(KORVALIN_FIXTURES) / "pdf" / c.fixture, pdf);
  const std::string last = std::to_string(c.pages);
  ASSERT_EQ(Run(c.format, {"-lastpage", last.c_str()}), 0) << messages;
  // The skip comes after the conversion was checked, so a machine without the poppler tools still
  // proves that the job succeeds.
  if (PdfinfoPages(pdf, scratch) < 0) GTEST_SKIP() << "poppler-utils are not installed";
  std::vector<fs::path> files;
  if (std::strcmp(c.format, "SVG") == 0) {
    for (int i = 1; i <= c.pages; ++i) files.push_back(folder / ("x page-" + std::to_string(i) + ".svg"));
  } else {
    files.push_back(folder / "x.svg");
  }
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(WellFormed(file, scratch)) << file;
    const GreyImage rendered = RenderSvg(file, scratch);
    ASSERT_FALSE(rendered.pixels.empty()) << "rsvg-convert or ImageMagick failed on " << file;
    // A lone file holds c.pages pages in either format, because SVG gives a single file just when
    // one page was asked for.
    const int pagesInFile = files.size() == 1 ? c.pages : 1;
    for (int k = 0; k < pagesInFile; ++k) {
      // With several files the page number is the file's place in the vector, found from its
      // address. This works because file is a reference into the vector; a copy would break it.
      const int page = files.size() == 1 ? k + 1 : int(&file - files.data()) + 1;
      const GreyImage reference = Pdftoppm(pdf, page, scratch);
      ASSERT_FALSE(reference.pixels.empty()) << "pdftoppm failed on page " << page;
      // Assumes pages of equal width: in a file of two pages, page 2 starts at half the rendered
      // width.
      const int width = rendered.width / pagesInFile;
      // Two pixels of slack allow for the renderers rounding the page size differently.
      EXPECT_LE(std::abs(width - reference.width), 2);
      EXPECT_LE(std::abs(rendered.height - reference.height), 2);
      const InkFigures figures = CompareInk(CropColumns(rendered, k * width, width), reference);
      // Printed on success too, so that a slow drift towards the limits below can be seen before a
      // test fails.
      std::printf("%s %s page %d: %.2f %% of the reference ink present, %.2f %% extra\n", c.fixture, c.format, page,
                  figures.present * 100, figures.extra * 100);
      EXPECT_GE(figures.present, 0.95) << c.fixture << " page " << page;
      EXPECT_LE(figures.extra, 0.05) << c.fixture << " page " << page;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engravers, EngraverPageSvg,
    testing::Values(EngraverCase{"Finale", "finale-BrookeWestSample.pdf", "SVG", 1},
                    EngraverCase{"FinaleOneFile", "finale-BrookeWestSample.pdf", "SVGM", 1},
                    EngraverCase{"MuseScore", "musescore-Saltarello.pdf", "SVG", 1},
                    EngraverCase{"MuseScoreTwoPagesOneFile", "musescore-Fugue_1.pdf", "SVGM", 2},
                    EngraverCase{"LilyPond", "lilypond-morgenlied.pdf", "SVG", 1},
                    EngraverCase{"LilyPondTwoPages", "lilypond-BWV_0773.pdf", "SVG", 2},
                    EngraverCase{"LilyPondTwoPagesOneFile", "lilypond-BWV_0773.pdf", "SVGM", 2},
                    EngraverCase{"Abcm2ps", "abcm2ps-twinkle.pdf", "SVG", 1},
                    EngraverCase{"Abcm2psOneFile", "abcm2ps-twinkle.pdf", "SVGM", 1}),
    [](const testing::TestParamInfo<EngraverCase>& info) { return info.param.title; });

// A PDF in a folder named "a--b" whose file name is not UTF-8: the file is
// well formed and its comments name the file alone, made valid.
TEST_F(SvgJobTest, AFolderAndFileNameNoCommentCanCarryStayOutOfTheDocument) {
  const fs::path inner = folder / "a--b";
  fs::create_directory(inner);
  MicroPdf micro;
  // One filled rectangle is enough, as this test is about names and not about drawing.
  micro.pages = {"0 0 0 rg 20 200 120 30 re f"};
  // The bytes FF and FE occur nowhere in valid UTF-8, so the name cannot go into an XML file
  // unchanged.
  const std::string name = "x\xff\xfe.pdf";
  ASSERT_TRUE(WriteMicroPdf((inner / name).string(), micro));
  ASSERT_EQ(Run("SVGM", {}, name.c_str(), inner), 0) << messages;
  // On disk the output keeps the raw bytes of the PDF's name; question marks replace them in the
  // comment alone, one for each byte.
  const fs::path svg = inner / "x\xff\xfe.svg";
  ASSERT_TRUE(fs::exists(svg)) << messages;
  EXPECT_TRUE(WellFormed(svg, scratch));
  const std::string text = ReadWhole(svg);
  EXPECT_EQ(text.find("a--b"), std::string::npos);
  EXPECT_EQ(text.find(folder.string()), std::string::npos);
  EXPECT_NE(text.find("<!-- !!Talvex From file 'x??.pdf' page [1 to "), std::string::npos) << text.substr(0, 800);
}

// ---- The page range and the pages side by side ----

struct RangeCase {
  const char* title;
  // Counted from 0, and allowed to lie outside the document, which is what the cases are about.
  long first, last;              // indexes as given
  std::vector<long> pages;       // the page indexes drawn
};

class PageRange : public testing::TestWithParam<RangeCase> {
 protected:
  // The three-page document is captured once and shared by the tests, which must therefore leave
  // it unchanged. If an ASSERT fails here, document_ stays null and each test stops at its own
  // null check.
  static void SetUpTestSuite() {
    folder_ = MakeTestFolder("korvalin-svgrange");
    MicroPdf micro;
    micro.pages = {"0 0 0 rg 10 10 50 5 re f", "0 0 0 rg 20 20 50 5 re f", "0 0 0 rg 30 30 50 5 re f"};
    const std::string path = folder_ + "/three.pdf";
    ASSERT_TRUE(WriteMicroPdf(path, micro));
    ASSERT_EQ(ProcessPDFDocument(path.c_str(), 1, 9999, nullptr), kProcessRecognised);
    document_ = DriverDocument();
  }
  static void TearDownTestSuite() {
    // The driver handed out its own document, so after freeing it here it is also told to forget
    // it. The pointer is cleared because the suite is set up again for the plain TEST_F below,
    // which GoogleTest runs as a separate suite.
    if (document_) FreeRecognisedDocument(document_);
    ForgetDriverDocument();
    document_ = nullptr;
    RemoveTestFolder(folder_);
  }
  static std::string folder_;
  static PDFDocument* document_;
};
std::string PageRange::folder_;
PDFDocument* PageRange::document_ = nullptr;

TEST_P(PageRange, IsCutToTheDocumentAndLaidSideBySide) {
  ASSERT_NE(document_, nullptr);
  ASSERT_EQ(CountPageRecords(document_->pages), 3);
  const RangeCase& c = GetParam();
  // Starting from -1 shows that the call really fills in the fields whose right value is 0.
  PagesSVGSize size{-1, -1, -1, -1};
  Handle h = BuildPagesSVG(document_, c.first, c.last, false, &size);
  ASSERT_NE(h, nullptr);
  const std::string svg = HandleText(h);
  DisposeHandle(h);
  // The first page's size stands for all three, since they come from one MicroPdf without sizes of
  // their own.
  const long w = long(PageAt(document_->pages, 0)->pageWidth), ht = long(PageAt(document_->pages, 0)->pageHeight);
  std::vector<std::string> expected;
  // The comments give positions by page index in the whole document, not by place in this drawing.
  // For pages {1, 2} the first comment runs from w to 2w, although that page is drawn from 0.
  for (long n : c.pages)
    expected.push_back("TalvexPageStart " + std::to_string(n * w) + " 0 " + std::to_string((n + 1) * w) + " " +
                       std::to_string(ht));
  EXPECT_EQ(PageComments(svg), expected);
  // The drawing is as wide as the pages it holds, so pages left out take no room.
  const long total = w * long(c.pages.size());
  EXPECT_EQ(size.left, 0);
  EXPECT_EQ(size.width, total);
  EXPECT_EQ(size.top, 0);
  EXPECT_EQ(size.height, ht);
  const std::string frame = "width=\"" + std::to_string(total) + "\" height=\"" + std::to_string(ht) +
                            "\" viewBox=\"0,0," + std::to_string(total) + "," + std::to_string(ht) + "\"";
  EXPECT_NE(svg.find(frame), std::string::npos) << frame;
  // Each page's own rectangle lies in its own slot, left to right.
  size_t at = 0;
  for (size_t k = 0; k < c.pages.size(); ++k) {
    at = svg.find("<rect x=\"", at);
    ASSERT_NE(at, std::string::npos);
    // Nine characters on, past the searched text, lies the number; stod stops at the closing
    // quote.
    const double x = std::stod(svg.substr(at + 9));
    // Here the slot k counts, not the page index: with pages {1, 2} the rectangle of page 1 must
    // lie between 0 and w.
    EXPECT_GE(x, double(k * w)) << k;
    EXPECT_LT(x, double((k + 1) * w)) << k;
    // Moves off this match, or the next search would find the same rectangle again.
    ++at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, PageRange,
    testing::Values(RangeCase{"AllThree", 0, 2, {0, 1, 2}}, RangeCase{"LastPastTheEnd", 1, 9999, {1, 2}},
                    RangeCase{"NegativeFirst", -3, 0, {0}}, RangeCase{"NegativeLastIsTheLastPage", 0, -1, {0, 1, 2}},
                    RangeCase{"FirstPastTheEndIsTheLastPage", 7, 9999, {2}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.title; });

// The web-score export asks by page numbers from 1, without annotations.
TEST_F(PageRange, AWindowsPagesAreAskedByNumberFromOne) {
  // This test has no parameter, so GetParam must not be called in it.
  ASSERT_NE(document_, nullptr);
  PagesSVGSize size{};
  Handle h = GetPagesSVG(document_, 2, 3, &size);
  ASSERT_NE(h, nullptr);
  const std::string svg = HandleText(h);
  DisposeHandle(h);
  const long w = long(PageAt(document_->pages, 0)->pageWidth);
  EXPECT_EQ(PageComments(svg).size(), 2u);
  // rfind with position 0 tests for a prefix. Page number 2 is index 1, so its comment starts at
  // one page width.
  EXPECT_EQ(PageComments(svg).front().rfind("TalvexPageStart " + std::to_string(w) + " 0 ", 0), 0u);
  EXPECT_EQ(size.width, 2 * w);
  EXPECT_EQ(GetPagesSVG(nullptr, 1, 1, &size), nullptr);
}

// ---- Comments ----

std::string CommentOf(const char* text) {
  Handle h = NewHandle(0);
  BeginSVGOutput(h);
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  WriteSvgComment("%s", text);
  // Read before WriteSVGFontDefs finishes the document, while the output begins with the comment
  // itself; the test below relies on finding its opening at position 0.
  const std::string out = std::string(*gSVGState.output.handle, size_t(gSVGState.output.length));
  WriteSVGFontDefs();
  DisposeHandle(h);
  return out;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    // c_str guarantees a zero byte after the last character, so a sequence cut off at the end
    // meets a byte that cannot continue it.
    const int n = AllowedXmlUtf8Length(reinterpret_cast<const uint8_t*>(s.c_str() + i));
    if (n == 0) return false;
    i += size_t(n);
  }
  return true;
}

TEST(SvgComment, IsValidUtf8WithoutDoubleHyphensAndCutOnACharacter) {
  struct Case {
    const char* title;
    std::string text;
    std::string expected;  // the comment's text; empty: only checked
  };
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";  // "é", two bytes each
  // A hyphen right after a written hyphen becomes an underscore, and the count then starts afresh:
  // in "b---c" the second is replaced and the third stays, giving "b-_-c".
  const Case cases[] = {
      {"plain", "TalvexPageEnd", "TalvexPageEnd"},
      {"double hyphen", "a--b---c", "a-_b-_-c"},
      {"closing", "x-->", "x-_>"},
      {"not UTF-8", "x\xff\xfe.pdf", "x??.pdf"},
      {"control byte", "a\x01z", "a?z"},
      {"too long", "A" + accents, ""},
  };
  for (const Case& c : cases) {
    const std::string out = CommentOf(c.text.c_str());
    ASSERT_EQ(out.compare(0, 5, "<!-- "), 0) << c.title;
    // 11 is the 5 characters of the opening plus the 6 of the ending; the length is asserted first
    // because the substr calls below subtract from it.
    ASSERT_GE(out.size(), 11u) << c.title;
    EXPECT_EQ(out.substr(out.size() - 6), " -->\r\n") << c.title;
    const std::string inner = out.substr(5, out.size() - 11);
    EXPECT_EQ(inner.find("--"), std::string::npos) << c.title;
    EXPECT_TRUE(ValidUtf8(inner)) << c.title;
    EXPECT_LE(inner.size(), 255u) << c.title;
    if (!c.expected.empty()) { EXPECT_EQ(inner, c.expected) << c.title; }
  }
  // The long text keeps every whole character that fits.
  EXPECT_EQ(CommentOf(("A" + accents).c_str()).size(), 11u + 255u);
}

}  // namespace svg_pages_test
