// Staff detection on small PDFs drawn for one edge case each: pieces of a
// line joined or kept apart, six or five lines to a staff, the
// high-definition tolerances, the retries at a larger spacing and at half
// tolerance, short lines with nothing on them, and a page already processed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/lines/page_lines.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/tuning_parameters.h"
#include "tests/pdfcapture/adapter_log_capture.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace staff_detection_edge_cases_test {

// Pages of 600 x 800 points: 1200 x 1600 page units, so that the largest
// spacing of a first search is 1600 / 80 = 20 units.
constexpr double kPageWidth = 600;
constexpr double kPageHeight = 800;

// A filled rectangle given in page units (y downwards), written in points.
std::string Bar(double left, double top, double right, double bottom) {
  char text[160];
  std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f re f\n", left / 2, kPageHeight - bottom / 2,
                (right - left) / 2, (bottom - top) / 2);
  return text;
}

// Lines of one unit from x 200 to 1000 at the given tops.
std::string StaffLines(const std::vector<double>& tops, double thickness = 1) {
  std::string content = "0 0 0 rg\n";
  for (double top : tops) content += Bar(200, top, 1000, top + thickness);
  return content;
}

std::vector<double> Spaced(double first, double spacing, int count) {
  std::vector<double> tops;
  for (int i = 0; i < count; ++i) tops.push_back(first + i * spacing);
  return tops;
}

class StaffDetectionEdgeCases : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-staves");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  // Captures one page of this content; the run frees the document.
  PDFDocument* Capture(const std::string& content, CaptureRun* run) {
    MicroPdf pdf;
    pdf.width = kPageWidth;
    pdf.height = kPageHeight;
    pdf.pages = {content};
    const std::string path = folder_ + "staves.pdf";
    if (!WriteMicroPdf(path, pdf)) return nullptr;
    return CapturePdf(path, 1, 1, run);
  }
  // Staff detection of the one page, with the high-definition option.
  RecPage* Detect(const std::string& content, CaptureRun* run, bool highDefinition = false) {
    PDFDocument* document = Capture(content, run);
    if (!document) return nullptr;
    document->options.highDefinition = highDefinition ? 1 : 0;
    DetectAllStaves(document);
    return PageAt(document->pages, 0);
  }
  std::string folder_;
};

TEST_F(StaffDetectionEdgeCases, PiecesOfALineJoinWithinTheJoiningTolerances) {
  struct Case {
    const char* title;
    double gap;    // between the pieces, page units
    double shift;  // of the middle piece's height
    bool highDefinition;
    long lines;
  };
  // MailleXLigne 1.6 and MailleYLigne 0.45 units, doubled in high definition.
  const Case cases[] = {
      {"gaps below MailleXLigne", 1.0, 0, false, 1},
      {"gaps above MailleXLigne", 2.4, 0, false, 3},
      {"gaps within the doubled tolerance", 2.4, 0, true, 1},
      {"heights within MailleYLigne", 1.0, 0.4, false, 1},
      {"heights beyond MailleYLigne", 1.0, 0.6, false, 3},
      {"heights within the doubled tolerance", 1.0, 0.6, true, 1},
  };
  for (const Case& c : cases) {
    std::string content = "0 0 0 rg\n";
    content += Bar(200, 400, 500, 401);
    content += Bar(500 + c.gap, 400 + c.shift, 800, 401 + c.shift);
    content += Bar(800 + c.gap, 400, 1000, 401);
    CaptureRun run;
    RecPage* page = Detect(content, &run, c.highDefinition);
    ASSERT_NE(page, nullptr) << c.title;
    EXPECT_EQ(CountLineRecords(page->horizontalLines), c.lines) << c.title;
    if (c.lines == 1) {
      const LineRecord& line = *LineAt(page->horizontalLines, 0);
      EXPECT_NEAR(line.left, 200, 0.01) << c.title;
      EXPECT_NEAR(line.right, 1000, 0.01) << c.title;
    }
  }
}

// Upright pieces at one x, one unit wide, beside a staff of spacing 10:
// pieces of one line meet end to end (their caps may overlap by a line's
// width, an added piece of a space or less by a fraction of a space), while
// two voices' stems drawn at one x overlap over more of their length, or
// past their caps with each reaching more than a space past the other, and
// stay two lines.
TEST_F(StaffDetectionEdgeCases, UprightPiecesJoinUnlessTheyAreTwoStemsAtOneX) {
  struct Case {
    const char* title;
    double firstTop, firstBottom, secondTop, secondBottom;
    long lines;
  };
  const Case cases[] = {
      {"pieces end to end", 300, 340, 340, 380, 1},
      {"pieces overlapping by their caps", 300, 341, 340, 380, 1},
      {"a short piece overlapping the end by a fifth of a space", 300, 362, 360, 371, 1},
      {"a piece inside a longer one", 300, 380, 320, 360, 1},
      {"one stem drawn twice", 300, 380, 300, 380, 1},
      {"two stems overlapping by a space", 300, 360, 350, 390, 2},
      {"two stems, the lower one drawn first", 330, 390, 300, 360, 2},
      {"two stems overlapping by a third of a space, each reaching three past the other", 300, 333, 330, 360, 2},
      {"a piece a space long overlapping the end by a third of a space", 300, 333, 330, 340, 1},
  };
  for (const Case& c : cases) {
    std::string content = StaffLines(Spaced(500, 10, 5));
    content += Bar(400, c.firstTop, 401, c.firstBottom);
    content += Bar(400, c.secondTop, 401, c.secondBottom);
    CaptureRun run;
    RecPage* page = Detect(content, &run);
    ASSERT_NE(page, nullptr) << c.title;
    ASSERT_NEAR(page->meanInterline, 10, 0.5) << c.title;
    Handle lines = CollectPageLines(run.document, 0, nullptr, page->objects, nullptr, -1, false, true, 1, nullptr);
    EXPECT_EQ(CountLineRecords(lines), c.lines) << c.title;
    if (c.lines == 1 && CountLineRecords(lines) == 1) {
      const LineRecord& line = *LineAt(lines, 0);
      EXPECT_NEAR(line.top, std::min(c.firstTop, c.secondTop), 0.01) << c.title;
      EXPECT_NEAR(line.bottom, std::max(c.firstBottom, c.secondBottom), 0.01) << c.title;
    }
    if (lines) DisposeHandleBudget(lines);
  }
}

TEST_F(StaffDetectionEdgeCases, SixLinesAreTriedBeforeFiveAndFour) {
  struct Case {
    const char* title;
    std::vector<double> tops;
    long staves;
    int lineCount;
  };
  std::vector<double> sixthOff = Spaced(400, 10, 5);
  sixthOff.push_back(400 + 4 * 10 + 15);  // 1.5 spacings below the fifth
  const Case cases[] = {
      {"six equal lines", Spaced(400, 10, 6), 1, 6},
      {"a sixth line 1.5 spacings off", sixthOff, 1, 5},
      {"five lines", Spaced(400, 10, 5), 1, 5},
      {"four lines", Spaced(400, 10, 4), 1, 4},
      {"three lines make no staff", Spaced(400, 10, 3), 0, 0},
  };
  for (const Case& c : cases) {
    CaptureRun run;
    RecPage* page = Detect(StaffLines(c.tops), &run);
    ASSERT_NE(page, nullptr) << c.title;
    ASSERT_EQ(CountStaves(page->staves), c.staves) << c.title;
    if (!c.staves) continue;
    const RecStaff& staff = *StaffAt(page->staves, 0);
    EXPECT_EQ(staff.lineCount, c.lineCount) << c.title;
    EXPECT_NEAR(staff.interline, 10, 0.01) << c.title;
    EXPECT_NEAR(staff.top, 400, 0.01) << c.title;
    EXPECT_NEAR(staff.bottom, 400 + (c.lineCount - 1) * 10, 0.01) << c.title;
    EXPECT_NEAR(staff.lineY[0], 400.5, 0.01) << c.title;
    EXPECT_NEAR(staff.left, 200, 0.01) << c.title;
    EXPECT_NEAR(staff.right, 1000, 0.01) << c.title;
    EXPECT_EQ(staff.forcedPart, -1) << c.title;
    EXPECT_NEAR(page->meanInterline, 10, 0.01) << c.title;
    // The staff's lines are no longer active page lines.
    for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
      const LineRecord& line = *LineAt(page->horizontalLines, i);
      if (line.top <= staff.bottom) {
        EXPECT_EQ(line.active, 0) << c.title << " line " << i;
      }
    }
    EXPECT_FLOAT_EQ(run.document->staffLineWidthSum.count, 1) << c.title;
    EXPECT_NEAR(run.document->staffLineWidthSum.sum, 1, 0.01) << c.title;
  }
}

TEST_F(StaffDetectionEdgeCases, HighDefinitionDoublesTheThicknessLimit) {
  // EpaisseurMaximaleLignesPortee: 4 units, 8 in high definition.
  for (bool highDefinition : {false, true}) {
    CaptureRun run;
    RecPage* page = Detect(StaffLines(Spaced(400, 12, 5), 5), &run, highDefinition);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CountStaves(page->staves), highDefinition ? 1 : 0) << highDefinition;
  }
}

TEST_F(StaffDetectionEdgeCases, AWideSpacingIsFoundAgainAtATwentiethOfThePage) {
  // Spacing 30 is beyond 1600 / 80; the sixth line lets the retry run.
  std::string content = StaffLines(Spaced(400, 30, 5));
  content += Bar(200, 1300, 600, 1301);
  const float before = gExpertParameters[InterligneMaximale];
  CaptureRun run;
  LogCapture log;
  RecPage* page = Detect(content, &run);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(CountStaves(page->staves), 1);
  EXPECT_NEAR(StaffAt(page->staves, 0)->interline, 30, 0.01);
  EXPECT_EQ(gExpertParameters[InterligneMaximale], before);
  EXPECT_EQ(run.document->lineSourceMode, -1) << "no staff at first: line glyphs were tried";
  EXPECT_TRUE(log.Contains("DeterminePortees  0")) << log.All();
}

TEST_F(StaffDetectionEdgeCases, AStaffAloneOnItsPageIsFoundAgainAtAWiderSpacing) {
  // A small page holds one staff and nothing else drawn with lines: its
  // spacing of 30 is beyond 1600 / 80, and its own lines let the retry run.
  // Three lines are no staff at any spacing.
  struct Case {
    int lines;
    long staves;
  };
  const Case cases[] = {{3, 0}, {4, 1}, {5, 1}};
  for (const Case& c : cases) {
    CaptureRun run;
    RecPage* page = Detect(StaffLines(Spaced(400, 30, c.lines)), &run);
    ASSERT_NE(page, nullptr) << c.lines;
    ASSERT_EQ(CountStaves(page->staves), c.staves) << c.lines;
    if (c.staves == 0) continue;
    EXPECT_EQ(StaffAt(page->staves, 0)->lineCount, c.lines);
    EXPECT_NEAR(page->meanInterline, 30, 0.01) << c.lines;
  }
}

TEST_F(StaffDetectionEdgeCases, AFineSpacingIsCollectedAgainAtHalfTolerance) {
  struct Case {
    const char* title;
    double spacing;
    long lines;  // each staff line is drawn in two pieces 1.2 units apart
  };
  // At half tolerance MailleXLigne is 0.8: the pieces stay apart.
  const Case cases[] = {{"spacing 5", 5, 10}, {"spacing 10", 10, 5}};
  for (const Case& c : cases) {
    std::string content = "0 0 0 rg\n";
    for (double top : Spaced(400, c.spacing, 5)) {
      content += Bar(200, top, 600, top + 1);
      content += Bar(601.2, top, 1000, top + 1);
    }
    CaptureRun run;
    RecPage* page = Detect(content, &run);
    ASSERT_NE(page, nullptr) << c.title;
    EXPECT_EQ(CountLineRecords(page->horizontalLines), c.lines) << c.title;
    ASSERT_EQ(CountStaves(page->staves), 1) << c.title;
    EXPECT_NEAR(page->meanInterline, c.spacing, 0.01) << c.title;
  }
}

TEST_F(StaffDetectionEdgeCases, ShortEqualLinesWithoutAClefOrHeadAreNoStaff) {
  // Five equally long lines a sixth of the page wide, at a staff's spacing:
  // a table's rules, not a staff, while no clef or note head sits on them.
  std::string table = "0 0 0 rg\n";
  for (double top : Spaced(900, 10, 5)) table += Bar(200, top, 400, top + 1);
  struct Case {
    const char* title;
    std::string content;
    long staves;
  };
  const Case cases[] = {{"beside a staff", StaffLines(Spaced(400, 10, 5)) + table, 1},
                        {"alone on the page", table, 0}};
  for (const Case& c : cases) {
    CaptureRun run;
    RecPage* page = Detect(c.content, &run);
    ASSERT_NE(page, nullptr) << c.title;
    DetectSingleLineStaves(run.document);
    ASSERT_EQ(CountStaves(page->staves), c.staves) << c.title;
    if (!c.staves) continue;
    EXPECT_NEAR(StaffAt(page->staves, 0)->left, 200, 0.01) << c.title;
    EXPECT_NEAR(StaffAt(page->staves, 0)->right, 1000, 0.01) << c.title;
  }
}

TEST_F(StaffDetectionEdgeCases, AProcessedPageKeepsItsStaves) {
  CaptureRun run;
  PDFDocument* document = Capture(StaffLines(Spaced(400, 10, 5)), &run);
  ASSERT_NE(document, nullptr);
  RecPage* page = PageAt(document->pages, 0);
  page->processed = 1;
  LogCapture log;
  DetectAllStaves(document);
  EXPECT_EQ(page->staves, nullptr);
  EXPECT_EQ(page->horizontalLines, nullptr);
  EXPECT_EQ(document->lineIdCounter, 0);
  EXPECT_FALSE(log.Contains("DeterminePortees")) << log.All();
  page->processed = 0;
  DetectAllStaves(document);
  EXPECT_EQ(CountStaves(page->staves), 1);
  EXPECT_TRUE(log.Contains("DeterminePortees  1")) << log.All();
}

}  // namespace staff_detection_edge_cases_test
