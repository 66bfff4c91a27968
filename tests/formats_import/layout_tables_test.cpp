// The source's layout read into the import's tables: the scale, the page
// and system templates, the appearance, and the pages and systems that
// print elements open.
#include <gtest/gtest.h>

#include "formats/import/musicxml/layout_tables.h"
#include "tests/formats_import/measure_pass_support.h"

namespace layout_tables_test {

// Runs short score-partwise texts through the MeasurePass fixture and checks what ImportLayout()
// holds afterwards. Run resets the import's tables before it reads the defaults, then the part
// list and the measures, so one table ends up with the scale and templates as well as the pages,
// systems and bar widths the parts add. Source lengths are in tenths and come out multiplied by
// mmPerTenth.
TEST_F(MeasurePass, DefaultsSetTheScaleAndTemplates) {
  ASSERT_TRUE(Run("<defaults><scaling><millimeters>7.2</millimeters><tenths>40</tenths></scaling>"
                  "<page-layout><page-width>1190</page-width><page-margins type='odd'><left-margin>100</left-margin>"
                  "</page-margins></page-layout><appearance><line-width type='Heavy barline'>40</line-width>"
                  "<line-width type='stem'>0.5</line-width></appearance></defaults>" +
                  OnePart({""})));
  const ImportLayoutTables& layout = ImportLayout();
  // 7.2 / 40 = 0.18, so the paper width below is 1190 x 0.18 = 214.2 and the odd left margin 100 x
  // 0.18 = 18.
  EXPECT_FLOAT_EQ(layout.mmPerTenth, 0.18f);
  EXPECT_NEAR(layout.pageTemplate.paper[2], 214.2f, 1e-3);
  EXPECT_NEAR(layout.pageTemplate.oddMargins[0], 18.0f, 1e-4);
  // The source gives margins for odd pages alone, so the even ones keep their default.
  EXPECT_FLOAT_EQ(layout.pageTemplate.evenMargins[0], 5.0f);
  EXPECT_FLOAT_EQ(layout.appearance.heavyBarline, 25);
  EXPECT_FLOAT_EQ(layout.appearance.stem, 1);
}

TEST_F(MeasurePass, AScaleNotAboveZeroIsIgnored) {
  ASSERT_TRUE(Run("<defaults><scaling><millimeters>0</millimeters><tenths>40</tenths></scaling></defaults>" +
                  OnePart({""})));
  // 0 / 40 would shrink each length to nothing; the default 0.15 stays in force.
  EXPECT_FLOAT_EQ(ImportLayout().mmPerTenth, 0.15f);
}

TEST_F(MeasurePass, PrintsOpenPagesAndSystemsOnceForAllParts) {
  const std::string print = "<print new-system='yes'/>";
  ASSERT_TRUE(Run("<part-list><score-part id='P1'/><score-part id='P2'/></part-list>"
                  "<part id='P1'><measure number='1'/><measure number='2'>" + print + "</measure>"
                  "<measure number='3'><print new-page='yes' page-number='3'/></measure></part>"
                  "<part id='P2'><measure number='1'/><measure number='2'>" + print + "</measure>"
                  "<measure number='3'><print new-page='yes' page-number='4'/></measure></part>"));
  const ImportLayoutTables& layout = ImportLayout();
  ASSERT_EQ(layout.pages.size(), 2u);
  // Measure 1 opens a system without a print element, and measure 2 opens the second; P2 repeating
  // the same prints adds none.
  ASSERT_EQ(layout.pages[0].systems.size(), 2u);
  EXPECT_EQ(layout.pages[0].systems[0].firstMeasure, 0);
  EXPECT_EQ(layout.pages[0].systems[1].firstMeasure, 1);
  EXPECT_EQ(layout.pages[1].systems.at(0).firstMeasure, 2);
  EXPECT_EQ(layout.pages[1].pageNumber, 4);  // the later part's number wins
}

TEST_F(MeasurePass, BarWidthsOfTheLaterPartWin) {
  ASSERT_TRUE(Run("<part-list><score-part id='P1'/><score-part id='P2'/></part-list>"
                  "<part id='P1'><measure number='1' width='200'/></part>"
                  "<part id='P2'><measure number='1' width='210'/></part>"));
  ASSERT_GE(ImportLayout().barWidths.size(), 1u);
  // Without defaults the scale is 0.15, so P2's 210 gives 31.5 in place of P1's 30.
  EXPECT_FLOAT_EQ(ImportLayout().barWidths[0], 210 * 0.15f);
}

}  // namespace layout_tables_test
