// Staff detection and the oblique-line list on pages that give them
// nothing or nonsense: no staves, segments of no length or upright,
// coordinates far outside any page. Results are empty or finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/staff_detection.h"
#include "tests/pdfcapture/micro_pdf.h"
#include "tests/pdfcapture/output_device_test_support.h"
#include "tests/recognition/one_page_document.h"

namespace staff_detection_bad_input_test {

// Feeds staff detection and the oblique-line list with missing or extreme segments, and checks
// that the results stay finite. The fixture puts line objects straight onto one page, while the
// last test sends similar shapes through a PDF capture. Either way DetectAllStaves runs before
// BuildObliqueLines, and the results are read back from the page record.
struct Line {
  float x, y;  // the object's position
  float x1, y1, x2, y2;
  float width;
};

// Holds one page per SetUp, so a test looping over cases must call TearDown and SetUp itself to
// start each on an empty page.
class StaffDetectionBadInput : public OnePageDocument {
 protected:
  void SetUp() override { OpenPage("bad", 1200, 1600, 0); }
  void AddLine(const Line& l) { AddLineObject(l.x, l.y, l.x1, l.y1, l.x2, l.y2, l.width); }
  void AddStaff() {
    for (int i = 0; i < 5; ++i) {
      const float y = 400 + 10 * i;
      AddLine({200, y, 200, y, 1000, y, 1});
    }
  }
  // Empty lists pass unchecked, so the caller asserts both counts first.
  void ExpectFiniteResults() {
    for (long i = 0; i < CountStaves(page()->staves); ++i) {
      const RecStaff& staff = *StaffAt(page()->staves, i);
      for (float v : {staff.left, staff.top, staff.right, staff.bottom, staff.interline}) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_TRUE(std::isfinite(page()->meanInterline));
    for (long i = 0; i < CountObliqueLines(page()->obliqueLines); ++i) {
      const ObliqueLine& line = *ObliqueLineAt(page()->obliqueLines, i);
      for (float v : {line.x1, line.y1, line.x2, line.y2, line.thickness, line.slope})
        EXPECT_TRUE(std::isfinite(v)) << i;
    }
  }
};

TEST_F(StaffDetectionBadInput, APageWithoutStavesGetsEmptyLists) {
  // A slanted line, 60 down over 200 across, and an upright one: without a staff even the slanted
  // one must stay off the list.
  AddLine({100, 100, 100, 100, 300, 160, 2});
  AddLine({400, 100, 400, 100, 400, 300, 2});
  DetectAllStaves(document_);
  EXPECT_EQ(CountStaves(page()->staves), 0);
  EXPECT_EQ(page()->meanInterline, 0);
  EXPECT_EQ(page()->totalStaffWidth, 0);
  BuildObliqueLines(document_, page());
  EXPECT_EQ(CountObliqueLines(page()->obliqueLines), 0);
  DetectSingleLineStaves(document_);
  EXPECT_EQ(CountStaves(page()->staves), 0);
}

TEST_F(StaffDetectionBadInput, SegmentsOfNoLengthUprightOrFarAwayLeaveFiniteResults) {
  struct Case {
    const char* title;
    Line line;
    long obliqueLines;  // besides the staff's, which are dropped
  };
  // 1e30 fits in a float, whose limit is about 3.4e38, but its square does not, so a length
  // computed in float would become infinite. A line starting at 300, 300 and running to 1e30 is
  // still listed; one positioned at 1e30 is not.
  const Case cases[] = {
      {"of no length", {300, 300, 300, 300, 300, 300, 1}, 0},
      {"upright", {300, 300, 300, 300, 300, 360, 1}, 0},
      {"upright and of no width", {300, 300, 300, 300, 300, 360, 0}, 0},
      {"placed far away", {1e30f, 1e30f, 1e30f, 1e30f, 2e30f, 2e30f, 1}, 0},
      {"placed far to the left", {-1e30f, 300, -1e30f, 300, 300, 320, 1}, 0},
      {"running far away", {300, 300, 300, 300, 1e30f, 1e30f, 1}, 1},
      {"running far upwards", {300, 300, 300, 300, 1e30f, -1e30f, 1}, 1},
      {"thick beyond measure", {300, 300, 300, 300, 500, 320, 1e30f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TearDown();
    SetUp();
    AddStaff();
    AddLine(c.line);
    DetectAllStaves(document_);
    ASSERT_EQ(CountStaves(page()->staves), 1);
    BuildObliqueLines(document_, page());
    EXPECT_EQ(CountObliqueLines(page()->obliqueLines), c.obliqueLines);
    ExpectFiniteResults();
  }
}

TEST(StaffDetectionBadPdf, HugeCoordinatesInAPdfLeaveFiniteResults) {
  const std::string folder = MakeTestFolder("korvalin-staves-bad");
  ASSERT_FALSE(folder.empty());
  MicroPdf pdf;
  pdf.pages = {
      "0 0 0 RG 1 w\n"
      "10 200 m 190 200 l S 10 205 m 190 205 l S 10 210 m 190 210 l S 10 215 m 190 215 l S 10 220 m 190 220 l S\n"
      "10 10 m 100000000000000000000000000000000 100000000000000000000000000000000 l S\n"
      "100000000000000000000000000000000 -100000000000000000000000000000000 m 20 20 l S\n"
      "0 0 0 rg -100000000000000000000000000000000 5 100000000000000000000000000000000 2 re f\n"
      "50 50 m 50 50 l S 60 50 m 60 90 l S\n"};
  ASSERT_TRUE(WriteMicroPdf(folder + "huge.pdf", pdf));
  {
    // The inner block ends the run before the folder with its PDF is removed.
    CaptureRun run;
    PDFDocument* document = CapturePdf(folder + "huge.pdf", 1, 1, &run);
    ASSERT_NE(document, nullptr);
    DetectAllStaves(document);
    RecPage* page = PageAt(document->pages, 0);
    BuildObliqueLines(document, page);
    DetectSingleLineStaves(document);
    EXPECT_TRUE(std::isfinite(page->meanInterline));
    for (long i = 0; i < CountStaves(page->staves); ++i) EXPECT_TRUE(std::isfinite(StaffAt(page->staves, i)->interline));
    for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
      const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
      for (float v : {line.x1, line.y1, line.x2, line.y2, line.slope}) EXPECT_TRUE(std::isfinite(v)) << i;
    }
  }
  RemoveTestFolder(folder);
}

}  // namespace staff_detection_bad_input_test
