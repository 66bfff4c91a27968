// Staff detection on PDFs printed by LilyPond and MuseScore: every page's
// staves come in whole systems, with the line count of their kind and the
// source's staff space, and the music font stands on them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/staves/staff_detection.h"
#include "tests/pdfcapture/output_device_test_support.h"

namespace staff_detection_real_material_test {

struct Engraving {
  const char* file;
  int stavesPerSystem;
  int lineCount;          // of every staff, 0 when staves and tablatures mix
  float staffSpace;       // in PDF points, from the source
  const char* musicFont;  // a font that must be musical by the staff test
};

// LilyPond: the staff size / 4; MuseScore: the truth's <scaling>, 40
// tenths in millimetres / 4. Both space the six lines of a tablature 1.5
// staff spaces apart.
constexpr float kPointsPerMillimetre = 72.0f / 25.4f;
constexpr float kTablatureSpacing = 1.5f;
const Engraving kEngravings[] = {
    {"lilypond-BWV_0773.pdf", 2, 5, 18.28571428571429f / 4, "Emmentaler"},
    {"lilypond-gtablature.pdf", 1, 6, 20.0f / 4, "Emmentaler"},
    {"musescore-Fugue_1.pdf", 4, 5, 7.056f / 4 * kPointsPerMillimetre, "MScore"},
    {"musescore-BrookeWestSample.pdf", 2, 0, 7.2319f / 4 * kPointsPerMillimetre, "MScore"},
};

int32_t FindFont(PDFDocument* document, const char* name) {
  const long count = CountHandleRecords(document->fonts, sizeof(RecFont));
  for (long i = 0; i < count; ++i)
    if (std::string(GetFontRecord(document, static_cast<int32_t>(i))->fontName).find(name) != std::string::npos)
      return static_cast<int32_t>(i);
  return -1;
}

class StaffDetectionRealMaterial : public testing::TestWithParam<Engraving> {
 protected:
  void SetUp() override { InstallStaffLookUp(); }
  void TearDown() override { gCaptureHooks = HeadlessCaptureHooks(); }
};

TEST_P(StaffDetectionRealMaterial, FindsWholeSystemsAtTheSourceSpacing) {
  const Engraving& e = GetParam();
  CaptureRun run;
  PDFDocument* document = CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/" + e.file, 1, 9999, &run);
  ASSERT_NE(document, nullptr);
  DetectAllStaves(document);
  const long pageCount = CountPageRecords(document->pages);
  ASSERT_GT(pageCount, 0);
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staves = CountStaves(page->staves);
    EXPECT_GT(staves, 0) << e.file << " page " << p;
    EXPECT_EQ(staves % e.stavesPerSystem, 0) << e.file << " page " << p << ": " << staves << " staves";
    for (long s = 0; s < staves; ++s) {
      const RecStaff& staff = *StaffAt(page->staves, s);
      if (e.lineCount) {
        EXPECT_EQ(staff.lineCount, e.lineCount) << e.file << " page " << p << " staff " << s;
      } else {
        EXPECT_TRUE(staff.lineCount == 5 || staff.lineCount == 6) << e.file << " page " << p << " staff " << s;
      }
      const float expected =
          e.staffSpace * (staff.lineCount == 6 ? kTablatureSpacing : 1.0f) * document->captureScale;
      EXPECT_NEAR(staff.interline, expected, expected * 0.01f) << e.file << " page " << p << " staff " << s
                                                               << " lines " << staff.lineCount;
      EXPECT_EQ(staff.staffIndex, s);
    }
  }
  const int32_t font = FindFont(document, e.musicFont);
  ASSERT_GE(font, 0) << e.musicFont;
  EXPECT_TRUE(IsMusicFontByStaves(document, font)) << e.musicFont;
}

INSTANTIATE_TEST_SUITE_P(Engravings, StaffDetectionRealMaterial, testing::ValuesIn(kEngravings),
                         [](const testing::TestParamInfo<Engraving>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace staff_detection_real_material_test
