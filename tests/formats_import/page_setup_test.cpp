// The imported page setup: paper and margins as the document's page format,
// pages' margins by parity, system and page breaks, staff sizes and bar
// widths from the source's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/layout/break_marks.h"
#include "engine/layout/staff_kinds.h"
#include "engine/model/score_model.h"
#include "toolbox/graphics/fonts.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/page_setup.h"
#include "tests/formats_import/measure_pass_support.h"

namespace page_setup_test {

struct PageSetup : MeasurePass {
  const PageFormat& Format() { return document.pageFormat; }
  const MesureRecord& BarRecord(int i) { return MesureTable((*Score())->barTables[0])[i]; }
};

std::vector<std::string> Measures(int count, const std::vector<std::pair<int, std::string>>& prints = {}) {
  std::vector<std::string> measures;
  for (int i = 0; i < count; ++i) {
    std::string m = i == 0 ? "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                             "</time></attributes>"
                           : "";
    for (const auto& p : prints)
      if (p.first == i) m = p.second + m;
    measures.push_back(m + Note("<duration>4</duration>"));
  }
  return measures;
}

TEST_F(PageSetup, WithoutPrintOrDefaultsThePaperIsA4WithItsTemplateMargins) {
  ASSERT_TRUE(Run(OnePart(Measures(3))));
  EXPECT_EQ(Format().paperKind, 3);
  EXPECT_EQ(Format().paperRect.right, 595);
  EXPECT_EQ(Format().paperRect.bottom, 841);
  EXPECT_EQ(Format().paperRect.top, 0);
  EXPECT_EQ(Format().printableRect.right, 595);
  for (int16_t margin : Format().pageMargins) EXPECT_EQ(margin, 50);
  EXPECT_FLOAT_EQ(Format().pageScale, 0.6f);
  EXPECT_EQ(Format().useSystemMarks, 0);
  for (int i = 0; i < BarCount(); ++i) {
    EXPECT_EQ(BarRecord(i).systemBreak, 0);
    EXPECT_EQ(BarRecord(i).pageBreak, 0);
  }
  // Every staff keeps its nominal size.
  EXPECT_EQ((*(*Score())->portees[0])->musicSize, 72);
  // The import's spacing and resolution, in the linear view.
  const ScoreLayoutDefaults& spacing = (*Score())->layoutDefaults;
  const uint8_t bytes[] = {1, 1, 0};
  const uint16_t values[] = {200, 160, 120, 72, 56, 48, 40, 8, 40, 35, 8, 300, 9999, 600, 35};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(spacing.bytes[i], bytes[i]) << i;
  for (int i = 0; i < 15; ++i) EXPECT_EQ(spacing.values[i], values[i]) << i;
  EXPECT_EQ((*Score())->hResolution, 72);
  EXPECT_FLOAT_EQ((*Score())->scale, 0.6f);
  EXPECT_EQ((*Score())->viewMode, 0);
  // Every bar keeps 5 points after its notes.
  for (int i = 0; i < BarCount(); ++i) EXPECT_EQ(BarRecord(i).trailingExtra, 5) << i;
}

// A new document's header and footer lines ("(c) $Y <name>", "$Q") give way
// to the source's own credits; the print options take the import's values.
TEST_F(PageSetup, TheHeaderAndFooterLinesAreClearedAndPrintOptionsSet) {
  InitDefaultPageTexts(&document);
  document.pageFormat.printValue2 = 7;
  document.pageFormat.printByte = 9;
  ASSERT_STRNE(document.layoutBlocks[0].firstTexts.text3, "");
  ASSERT_TRUE(Run(OnePart(Measures(2))));
  for (const PageTextSet* set : {&document.layoutBlocks[0].firstTexts, &document.layoutBlocks[0].secondTexts}) {
    EXPECT_EQ(set->flag, 0);
    EXPECT_STREQ(set->text1, "");
    EXPECT_STREQ(set->text2, "");
    EXPECT_STREQ(set->text3, "");
  }
  // Only the working block is the imported page format.
  EXPECT_STREQ(document.layoutBlocks[1].firstTexts.text3, "$Q");
  EXPECT_EQ(document.pageFormat.printValue1, 0);
  EXPECT_EQ(document.pageFormat.printByte, 0);
  EXPECT_EQ(document.pageFormat.printValue2, 256);
  EXPECT_EQ(document.pageFormat.printValue3, 0);
}

TEST_F(PageSetup, PagesTakeTheMarginsOfTheirNumbersParity) {
  const std::string defaults =
      "<defaults><scaling><millimeters>1</millimeters><tenths>8</tenths></scaling><page-layout>"
      "<page-height>2000</page-height><page-width>1600</page-width>"
      "<page-margins type='odd'><left-margin>80</left-margin><right-margin>40</right-margin>"
      "<top-margin>40</top-margin><bottom-margin>40</bottom-margin></page-margins>"
      "<page-margins type='even'><left-margin>160</left-margin><right-margin>40</right-margin>"
      "<top-margin>40</top-margin><bottom-margin>40</bottom-margin></page-margins></page-layout></defaults>";
  ASSERT_TRUE(Run(defaults + OnePart(Measures(6, {{0, "<print new-page='yes'/>"},
                                                  {2, "<print new-page='yes'/>"},
                                                  {4, "<print new-page='yes'/>"}}))));
  const ImportLayoutTables& layout = ImportLayout();
  ASSERT_EQ(layout.pages.size(), 3u);
  const float lefts[] = {10, 20, 10};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(layout.pages[p].pageNumber, p + 1);
    EXPECT_FLOAT_EQ(layout.pages[p].content[0], lefts[p]);
  }
  // The paper is the largest page; the margins those of the union of the contents.
  EXPECT_EQ(Format().paperRect.right, 566);
  EXPECT_EQ(Format().paperRect.bottom, 708);
  EXPECT_EQ(Format().pageMargins[0], 100);
  EXPECT_EQ(Format().pageMargins[2], 50);
  EXPECT_EQ(Format().useSystemMarks, 1);
  // Laid out on pages, at the import's scale.
  EXPECT_EQ((*Score())->viewMode, 1);
  EXPECT_FLOAT_EQ((*Score())->scale, 0.6f);
  // Each page but the last ends with a page break, the last one with none.
  EXPECT_EQ(BarRecord(1).pageBreak, 1);
  EXPECT_EQ(BarRecord(3).pageBreak, 1);
  EXPECT_EQ(BarRecord(5).pageBreak, 0);
  EXPECT_EQ(BarRecord(1).systemBreak, 0);
}

TEST_F(PageSetup, SystemsOfAPageEndWithSystemBreaks) {
  ASSERT_TRUE(Run(OnePart(Measures(5, {{2, "<print new-system='yes'/>"}, {4, "<print new-system='yes'/>"}}))));
  EXPECT_EQ(BarRecord(1).systemBreak, 1);
  EXPECT_EQ(BarRecord(1).keepWithNext, 0);
  EXPECT_EQ(BarRecord(3).systemBreak, 1);
  // The last system of the last page.
  EXPECT_EQ(BarRecord(4).systemBreak, 0);
  EXPECT_EQ(BarRecord(4).pageBreak, 0);
  EXPECT_EQ(LastBarOfFrame(&document, 2), 2);
  EXPECT_EQ(LastBarOfFrame(&document, 99), -1);
}

std::string SystemPrint(int left, int right) {
  return "<print new-system='yes'><system-layout><system-margins><left-margin>" + std::to_string(left) +
         "</left-margin><right-margin>" + std::to_string(right) + "</right-margin></system-margins></system-layout></print>";
}

TEST_F(PageSetup, SystemMarginsBecomeIndentMarksOnTheirBars) {
  // 0.1 mm a tenth; 1 mm is 4.72 layout units.
  const std::string defaults = "<defaults><scaling><millimeters>1</millimeters><tenths>10</tenths></scaling></defaults>";
  ASSERT_TRUE(Run(defaults + OnePart(Measures(4, {{0, SystemPrint(200, 30)}, {2, SystemPrint(100, 50)}}))));
  Portee staff = (*Score())->portees[0];
  // The first system's left indent is the document's, not a mark.
  EXPECT_EQ(Format().firstSystemIndent, 200);
  struct Case {
    int bar;
    int32_t left, right;
  } const cases[] = {{0, 0, 14}, {1, 0, 14}, {2, 47, 23}, {3, 47, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    EXPECT_EQ(GetBreakMarkValue(staff, 'G', c.bar, c.bar), c.left);
    EXPECT_EQ(GetBreakMarkValue(staff, 'D', c.bar, c.bar), c.right);
  }
  // The setup runs twice; each bar keeps one mark of each code: 'D' on all
  // four, 'G' on the second system's two, 'M' on the first system's two,
  // and the staff heights of the two systems' slots ('H', 'B', 'P', 'A'),
  // which reach 5 mm above the first and below the last, on all four.
  EXPECT_EQ(BreakMarkCount(staff), 8 + 4 * 4);
}

TEST_F(PageSetup, AScoreWithoutPrintsGetsNoMarks) {
  ASSERT_TRUE(Run(OnePart(Measures(3))));
  EXPECT_EQ(BreakMarkCount((*Score())->portees[0]), 0);
  EXPECT_EQ(Format().firstSystemIndent, 0);
}

TEST_F(PageSetup, EachPagesFirstSystemGetsItsSpaceAbove) {
  // 20 mm above the first system; the staff may reach 5 mm into it, unless
  // the page's top margin stops it first.
  struct Case {
    int topMargin;  // tenths, 0.1 mm each
    int32_t space;  // layout units
  } const cases[] = {{50, 70}, {180, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topMargin);
    if (document.currentScore) {
      MeasurePass::TearDown();
      document = MusicDocument{};
    }
    const std::string defaults =
        "<defaults><scaling><millimeters>1</millimeters><tenths>10</tenths></scaling><page-layout>"
        "<page-height>2970</page-height><page-width>2100</page-width><page-margins type='both'>"
        "<left-margin>50</left-margin><right-margin>50</right-margin><top-margin>" +
        std::to_string(c.topMargin) + "</top-margin><bottom-margin>50</bottom-margin></page-margins>"
        "</page-layout></defaults>";
    ASSERT_TRUE(Run(defaults + OnePart(Measures(4, {{0, "<print new-page='yes'/>"}, {2, "<print new-page='yes'/>"}}))));
    Portee staff = (*Score())->portees[0];
    for (int bar = 0; bar < 4; ++bar) EXPECT_EQ(GetBreakMarkValue(staff, 'M', bar, bar), c.space) << bar;
  }
}

TEST_F(PageSetup, TheTitlesTakeTheirShareOfTheFirstPagesSpace) {
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  std::strcpy(document.titles[0].text, "Sonata");
  document.titles[0].font.size = 24;
  ASSERT_TRUE(Run(OnePart(Measures(4, {{0, "<print new-page='yes'/>"}, {2, "<print new-page='yes'/>"}}))));
  Portee staff = (*Score())->portees[0];
  const int32_t firstPage = GetBreakMarkValue(staff, 'M', 0, 0);
  const int32_t secondPage = GetBreakMarkValue(staff, 'M', 2, 2);
  // At least the 7 mm gap below the title comes off the first page only.
  EXPECT_LE(firstPage, secondPage - 33);
  EXPECT_EQ(GetBreakMarkValue(staff, 'M', 1, 1), firstPage);
}

TEST_F(PageSetup, ANarrowerSystemSpacesItsBarsCloser) {
  const std::string defaults = "<defaults><scaling><millimeters>1</millimeters><tenths>10</tenths></scaling></defaults>";
  ASSERT_TRUE(Run(defaults + OnePart(Measures(4, {{0, SystemPrint(0, 0)}, {2, SystemPrint(800, 0)}}))));
  const int16_t wide = BarRecord(1).widthPerMille;
  const int16_t narrow = BarRecord(3).widthPerMille;
  EXPECT_GT(narrow, 0);
  EXPECT_LT(narrow, wide);
  // Bars of like content in one system share alike.
  EXPECT_EQ(BarRecord(2).widthPerMille, narrow);
}

TEST_F(PageSetup, ABarsWidthInTheSourceSetsItsSpacingFactor) {
  // 40 mm over the second 4/4 bar.
  std::vector<std::string> measures = Measures(3, {{0, "<print new-system='yes'/>"}});
  std::string part = OnePart(measures);
  const std::string widened = "<measure number='2' width='320'>";
  part.replace(part.find("<measure number='2'>"), std::string("<measure number='2'>").size(), widened);
  ASSERT_TRUE(Run("<defaults><scaling><millimeters>1</millimeters><tenths>8</tenths></scaling></defaults>" + part));
  const MesureRecord& bar = BarRecord(1);
  EXPECT_EQ(bar.widthPerMille, ImportedSpacingFactor(40, bar.leadingWidth, 161280));
  // The neighbours the source gives no width keep theirs.
  EXPECT_NE(BarRecord(2).widthPerMille, bar.widthPerMille);
}

struct SpacingCase {
  float width;
  double leading;
  double ticks;
  int16_t factor;
};

TEST(ImportedBarWidths, SpacingFactorsTable) {
  const SpacingCase cases[] = {
      {40, 0, 161280, 1181},   // one 4/4 bar, its leading zone empty
      {40, 16, 161280, 1081},  // the leading zone's width comes off
      {80, 0, 322560, 1181},   // two such bars
      {40, 0, 80640, 2362},    // one 2/4 bar
      {1, 100, 161280, 20},    // never below 20
      {1e6f, 0, 10, 32767},    // nor past 16 bits
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ImportedSpacingFactor(c.width, c.leading, c.ticks), c.factor);
  }
}

TEST_F(PageSetup, AStaffsSizeFollowsItsImportedHeight) {
  // A five-line staff is 40 tenths: 6 mm, 17.0 points at 0.15 mm a tenth.
  ASSERT_TRUE(Run(OnePart(Measures(3, {{1, "<print new-system='yes'/>"}}))));
  EXPECT_EQ((*(*Score())->portees[0])->musicSize, 85);
  EXPECT_NEAR(StaffSizeFactorOf((*Score())->portees[0]), 17.007874 / 14.4, 1e-4);
}

}  // namespace page_setup_test

namespace page_setup_test {

TEST_F(PageSetup, AStaffTextEndsWhereItsWordsEnd) {
  // Bars have widths once the layout is there, as in the program.
  InstallLayoutServices();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  ASSERT_TRUE(Run(OnePart(Measures(4))));
  Portee staff = (*Score())->portees[0];
  const int shortText = NewTexteAt(staff, "p", 3, 12, 0, 0, 0, 0);
  const int longText = NewTexteAt(staff, "molto espressivo e cantabile", 3, 12, 0, 0, 0, 0);
  ASSERT_GE(shortText, 0);
  ASSERT_GE(longText, 0);
  // As the import does, once its bars are laid out.
  UpdatePartition(Score(), kUpdateMesures | kUpdatePages | kUpdateTimes);
  PlaceImportedStaffTexts(&document);
  const TexteRecord& a = Textes(staff)[shortText];
  const TexteRecord& b = Textes(staff)[longText];
  EXPECT_GT(a.end, a.start);
  EXPECT_GT(b.end, a.end);
  // A bar of 4/4 is wider than one character: "p" ends inside the first bar.
  EXPECT_LT(a.end, GetMesureStartTime(Score(), 1));
}

}  // namespace page_setup_test

namespace page_setup_test {

std::string Appearance(const std::string& lines) {
  return "<defaults><appearance>" + lines + "</appearance></defaults>";
}

// Line widths in tenths become the score's widths for the staves' average
// size (7.6 here: v x 7.6 x 0.54, rounded), after the import has freed its
// layout tables.
TEST_F(PageSetup, AppearanceWidthsFollowTheStavesSize) {
  ASSERT_TRUE(Run(Appearance("<line-width type='stem'>0.5</line-width>"
                             "<line-width type='staff'>1.1</line-width>"
                             "<line-width type='light barline'>1.25</line-width>"
                             "<line-width type='heavy barline'>5</line-width>"
                             "<line-width type='leger'>1.6</line-width>"
                             "<note-size type='grace'>60</note-size>") +
                  OnePart(Measures(2))));
  (*(*Score())->portees[0])->metrics.lineSpacingNominal = 7.6f;
  ResetImportTables(nullptr);  // as the import does before scaling
  ScaleImportedDefaults(&document);
  const ScoreAppearance& a = (*Score())->appearance;
  const struct {
    const char* what;
    int16_t got, want;
  } cases[] = {
      {"stem, raised to 1 tenth", a.stemWidth, 4},
      {"staff line", a.staffLineWidth, 5},
      {"light bar line", a.lightBarlineWidth, 5},
      {"heavy bar line", a.heavyBarlineWidth, 21},
      {"leger line", a.legerLineWidth, 7},
      {"enclosure not given", a.enclosureWidth, 0},
      {"grace size 60 x 5 / 6", a.graceSize, 50},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(PageSetup, BeamsThickenUpTo31AndMarksMoveWithTheSize) {
  ASSERT_TRUE(Run(Appearance("<line-width type='beam'>5</line-width>") + OnePart(Measures(2))));
  Portee staff = (*Score())->portees[0];
  const int mark = AddRenvoi(Score(), 11, 1, true, false);
  ASSERT_GE(mark, 0);
  const struct {
    float spacing;
    int beam, offset;
  } cases[] = {
      {6.0f, 16, 7},    // 5 x 6 x 0.54 = 16.2; offsets x 6 / 7.6
      {12.0f, 31, 15},  // 32.4 stops at 31; offsets x 12 / 7.6
  };
  for (const auto& c : cases) {
    (*staff)->metrics.lineSpacingNominal = c.spacing;
    Renvois(Score())[mark].textOffset1 = 10;
    ScaleImportedDefaults(&document);
    EXPECT_EQ((*staff)->beamThickness, c.beam) << c.spacing;
    EXPECT_EQ(Renvois(Score())[mark].textOffset1, c.offset) << c.spacing;
  }
}

TEST_F(PageSetup, ScalingWithoutStavesOrScoreIsHarmless) {
  ScaleImportedDefaults(nullptr);
  PlaceImportedChordDiagrams(nullptr);
  MusicDocument empty{};
  ScaleImportedDefaults(&empty);
  PlaceImportedChordDiagrams(&empty);
}

// A diagram's tick becomes its x (72 dpi, 32 to the unit); its width and
// height, given in tenths of a staff space, grow by the staff's spacing.
TEST_F(PageSetup, ChordDiagramsGoFromTicksToPositions) {
  ASSERT_TRUE(Run(OnePart(Measures(3))));
  Partition score = Score();
  Portee staff = (*score)->portees[0];
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  (*staff)->metrics.lineSpacingLayout = 6.0f;
  const int32_t ticks[] = {0, 80640, 200000};
  for (int32_t tick : ticks) {
    const int i = NewChordDiagram(staff);
    ASSERT_GE(i, 0);
    ChordDiagramRecord& d = ChordDiagrams(staff)[i];
    d.position = tick;
    d.extent = 42 * 32;
    d.vertical = 10;
    d.height = 600;
  }
  PlaceImportedChordDiagrams(&document);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(ticks[i]);
    const ChordDiagramRecord& r = ChordDiagrams(staff)[i];
    EXPECT_EQ(r.position, TimeToX(score, ticks[i]) * 32);
    EXPECT_EQ(r.extent, r.position + 806);  // 1344 x 6 x 0.1
    EXPECT_EQ(r.height, 46);                // 600 x 6 x 0.01 + 10
  }
  EXPECT_GT(ChordDiagrams(staff)[1].position, 0);
}

TEST_F(PageSetup, AScoreWithoutResolutionPutsDiagramsAtTheEnd) {
  ASSERT_TRUE(Run(OnePart(Measures(1))));
  Portee staff = (*Score())->portees[0];
  const int i = NewChordDiagram(staff);
  ASSERT_GE(i, 0);
  ChordDiagrams(staff)[i].extent = 2000000000;
  (*Score())->hResolution = 0;
  PlaceImportedChordDiagrams(&document);
  EXPECT_EQ(ChordDiagrams(staff)[i].position, INT32_MAX);
  EXPECT_EQ(ChordDiagrams(staff)[i].extent, INT32_MAX);
}

}  // namespace page_setup_test

namespace page_setup_test {

// Three systems of one 4 mm staff on a page: the first may reach 5 mm up
// into the space above it and the last 5 mm down, the middle one keeps its
// frame. The staff takes the averages (band 22/3 mm, lines 17/3 mm, in
// layout units of 4.724 a millimetre: 35 and 27); each system's bars get
// the difference of their own slot.
TEST_F(PageSetup, StavesTakeTheirSlotsAverageHeightAndMarkTheRest) {
  const std::string defaults = "<defaults><scaling><millimeters>1</millimeters><tenths>10</tenths></scaling></defaults>";
  ASSERT_TRUE(Run(defaults + OnePart(Measures(3, {{1, "<print new-system='yes'/>"}, {2, "<print new-system='yes'/>"}}))));
  Portee staff = (*Score())->portees[0];
  EXPECT_EQ((*staff)->metrics.height.nominal, 35);
  EXPECT_EQ((*staff)->metrics.bottomLine.nominal, 27);
  // No fretted family: no 'T' marks.
  EXPECT_EQ(GetBreakMarkValue(staff, 'T', 0, 2), 0);
  const struct {
    int bar;
    int32_t band, lines;
  } cases[] = {
      {0, 41 - 35, 42 - 27},  // 9 mm: 42 units, the band one less
      {1, 17 - 35, 18 - 27},  // 4 mm: 18 units
      {2, 41 - 35, 18 - 27},  // 9 mm band, 4 mm to the lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    EXPECT_EQ(GetBreakMarkValue(staff, 'H', c.bar, c.bar), c.band);
    EXPECT_EQ(GetBreakMarkValue(staff, 'B', c.bar, c.bar), c.lines);
    EXPECT_EQ(GetBreakMarkValue(staff, 'P', c.bar, c.bar), c.lines);
    EXPECT_EQ(GetBreakMarkValue(staff, 'A', c.bar, c.bar), c.lines);
  }
  // The setup runs twice and leaves one mark of a code on a bar: 'H', 'B',
  // 'P', 'A' and 'D' on the three bars, 'G' on the later two systems' and
  // 'M' on the first.
  EXPECT_EQ(BreakMarkCount(staff), 5 * 3 + 2 + 1);
}

}  // namespace page_setup_test

namespace page_setup_test {

// A fretted staff's family lines follow its line area: each system's bars
// take the 'B' difference as their 'T' mark too.
TEST_F(PageSetup, AFrettedStaffsSystemsMoveItsFamilyLinesToo) {
  const std::string defaults = "<defaults><scaling><millimeters>1</millimeters><tenths>10</tenths></scaling></defaults>";
  std::string tuning;
  for (int line = 1; line <= 6; ++line)
    tuning += "<staff-tuning line='" + std::to_string(line) + "'><tuning-step>E</tuning-step><tuning-octave>" +
              std::to_string(2 + line / 3) + "</tuning-octave></staff-tuning>";
  std::vector<std::string> measures = Measures(3, {{1, "<print new-system='yes'/>"}, {2, "<print new-system='yes'/>"}});
  measures[0] = "<attributes><clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines>" +
                tuning + "</staff-details></attributes>" + measures[0];
  ASSERT_TRUE(Run(defaults + OnePart(measures)));
  Portee staff = (*Score())->portees[0];
  ASSERT_NE(GetPorteeFamilyHandlers(staff), nullptr);
  int moved = 0;
  for (int bar = 0; bar < 3; ++bar) {
    SCOPED_TRACE(bar);
    const int32_t b = GetBreakMarkValue(staff, 'B', bar, bar);
    EXPECT_EQ(GetBreakMarkValue(staff, 'T', bar, bar), b);
    moved += b != 0;
  }
  EXPECT_GT(moved, 0);
}

}  // namespace page_setup_test
