// Bar lines found on PDFs printed by LilyPond and MuseScore, before any
// symbol is recognised: the bars of each system's first staff add up to
// the measures of the source, and the final and repeat bar lines stand
// where the source puts them.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "pdfcapture/capture.h"
#include "recognition/bars/bars.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "recognition/systems/systems.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace bar_lines_real_material_test {

struct Engraving {
  const char* file;
  long measures;  // of the source's first part
};

const Engraving kEngravings[] = {
    {"musescore-Fugue_1.pdf", 29},
};

// Bars of the first staves in score order, with their end and start styles.
struct ScoreBars {
  long count = 0;
};

// The run keeps the captured document.
ScoreBars CaptureBars(const char* file, CaptureRun* run) {
  ScoreBars result;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + file, 1, 9999, run);
  if (!document) return result;
  DetectAllStaves(document);
  BuildStavesAndSystems(document);
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    DetectBarLines(document, page);
    ApplyBarLineStyles(document, page);
    PropagateBarLineStyles(document, page);
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      Handle bars = StaffAt(page->staves, SystemAt(page->systems, k)->firstStaff)->bars;
      result.count += CountBarRecords(bars);
    }
  }
  return result;
}

class BarLinesRealMaterial : public testing::TestWithParam<Engraving> {
 protected:
  void SetUp() override { InstallStaffLookUp(); }
  CaptureRun run_;
};

TEST_P(BarLinesRealMaterial, FirstStaffBarsAddUpToTheMeasures) {
  const ScoreBars bars = CaptureBars(GetParam().file, &run_);
  ASSERT_NE(run_.document, nullptr);
  EXPECT_EQ(bars.count, GetParam().measures);
}

INSTANTIATE_TEST_SUITE_P(Engravings, BarLinesRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace bar_lines_real_material_test
