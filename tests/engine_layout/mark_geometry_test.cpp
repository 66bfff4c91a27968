/*
 * Checks the bar line widths, text offsets and boxes of marks, and how the texts at one bar are
 * stacked. A mark is a RenvoiRecord copied from a template and changed field by field. A flag on
 * the width and offset calls chooses between layout units, which follow the score's resolution,
 * and device units, which follow gDrawingZoom. GetMarkGeometry gives one box for the bar line and
 * one for the text, while PlaceVoltas writes new text offsets into the score's own records. Tests
 * that measure text are skipped when no font is installed.
 */
#include "engine/layout/mark_geometry.h"
#include "engine/layout/mark_texts.h"
#include "engine/model/jump_marks.h"
#include "tests/engine_layout/layout_fixture.h"
#include "tests/engine_layout/installed_font_scope.h"

namespace mark_geometry_test {

TEST(MarkGeometry, BarLineWidthOfEachStyleInQuarterPoints) {
  LayoutFixture f;
  // At 288 dots per inch one unit is a quarter point.
  (*f.score)->hResolution = 288;
  (*f.score)->appearance.heavyBarlineWidth = 10;  // w1
  (*f.score)->appearance.lightBarlineWidth = 3;   // w2
  // Read after the resolution and the two line widths are set, as the result is a copy computed
  // from them. The table takes w3 and w4 from it instead of fixing their values.
  const BarLineWidths w = GetScoreBarLineWidths(f.score);
  // A light line counts 3 and the heavy one 10. Styles 6 and 8 are 5 and 7 with 20 more, style 9
  // measures like 2, and 0, 10 and -1 have no width at all.
  const struct {
    int32_t style;
    int32_t width;
  } cases[] = {
      {0, 0},
      {1, 2 * 3 + w.w3},
      {2, 3},
      {3, 2 * 3 + w.w3},
      {4, 3 + 10},
      {5, w.w4 + 3 + 10},
      {6, w.w4 + 3 + 10 + 20},
      {7, w.w4 + 3 + 10},
      {8, w.w4 + 3 + 10 + 20},
      {9, 3},
      {10, 0},
      {-1, 0},
  };
  for (const auto& c : cases) {
    RenvoiRecord mark = kRenvoiTemplates[0];
    mark.barLineStyle = c.style;
    EXPECT_EQ(GetMarkBarLineWidth(false, f.score, &mark), c.width) << c.style;
  }
}

TEST(MarkGeometry, RepeatStartIsTwentyQuarterPointsWiderThanHeavyLight) {
  LayoutFixture f;
  // The two styles differ by the 20 alone, so subtracting their widths cancels the lines and the
  // gap, whatever the score's appearance holds.
  RenvoiRecord heavyLight = kRenvoiTemplates[1];  // style 5
  RenvoiRecord repeatStart = kRenvoiTemplates[3];  // style 6
  ASSERT_EQ(heavyLight.barLineStyle, 5);
  ASSERT_EQ(repeatStart.barLineStyle, 6);
  // 72 dots per inch: 20 quarter points are 5 units; at the output
  // resolution of 144, 10.
  EXPECT_EQ(GetMarkBarLineWidth(false, f.score, &repeatStart) - GetMarkBarLineWidth(false, f.score, &heavyLight), 5);
  // Only the zoom is doubled; the score's resolution stays, so the 10 shows that the device width
  // follows the zoom.
  gDrawingZoom = 144;
  EXPECT_EQ(GetMarkBarLineWidth(true, f.score, &repeatStart) - GetMarkBarLineWidth(true, f.score, &heavyLight), 10);
}

TEST(MarkGeometry, TextOffsetByPlacement) {
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}});
  MesureRecord& bar = MesureTable((*f.score)->barTables[0])[1];
  // Three different widths, so that an answer shows where it came from. After the start attributes
  // the layout offset is timeSigWidth, 30, while the device offset of 45 equals leadingWidth less
  // prefixWidth, 50 - 5.
  bar.prefixWidth = 5;
  bar.timeSigWidth = 30;
  bar.leadingWidth = 50;
  // The score has two bars, so bar 9 has no widths to offer, and the offset falls back to 0 or,
  // after the fixed part, to 16.
  const struct {
    const char* what;
    int16_t bar;
    int32_t placement;
    int32_t layout, device;
  } cases[] = {
      {"at the bar start", 1, 0, 0, 0},
      {"after the start attributes", 1, 1, 30, 45},
      {"after the fixed part", 1, 2, 50, 50},
      {"at the bar end", 1, 3, 0, 0},
      {"after the start attributes, past the last bar", 9, 1, 0, 0},
      {"after the fixed part, past the last bar", 9, 2, 16, 16},
  };
  for (const auto& c : cases) {
    RenvoiRecord mark = kRenvoiTemplates[0];
    mark.bar = c.bar;
    mark.placement = c.placement;
    EXPECT_EQ(GetMarkXOffset(false, f.score, &mark), c.layout) << c.what;
    EXPECT_EQ(GetMarkXOffset(true, f.score, &mark), c.device) << c.what;
  }
}

TEST(MarkGeometry, EndMarksStandBeforeTheirBarLine) {
  // Declared before the layout fixture and so destroyed after it: the score is gone before the
  // font services are put back.
  InstalledFontScope fonts;
  const int32_t font = fonts.font;
  if (font < 0) GTEST_SKIP() << "no installed font";
  LayoutFixture f;
  f.Bars({{4, 4}});
  RenvoiRecord mark = kRenvoiTemplates[13];  // "Fine" at the bar's end
  mark.textStyle.font = static_cast<int16_t>(font);
  mark.barLineStyle = 7;
  Rect bar{}, text{}, shifted{};
  // With false the text box starts at 0, unplaced; with true it is moved so that an end mark's
  // right edge meets the bar's end.
  GetMarkGeometry(f.score, nullptr, &mark, false, &bar, &text);
  const int32_t w = GetMarkBarLineWidth(false, f.score, &mark);
  EXPECT_EQ(bar.left, -w);
  EXPECT_EQ(bar.right, 0);
  EXPECT_EQ(bar.top, -24);  // a third of the nominal size
  EXPECT_EQ(text.left, 0);
  const int32_t tw = text.right - text.left;
  EXPECT_EQ(tw, MeasureMarkText(f.score, &mark, 72));
  EXPECT_GT(tw, 0);
  // Without a staff the baseline is the staff's top line.
  EXPECT_EQ(text.bottom, 0);
  GetMarkGeometry(f.score, nullptr, &mark, true, &bar, &shifted);
  EXPECT_EQ(shifted.right, 0);
  // The first offset moves the text down and the second to the right, so these lift it by 10 and
  // push it 3 past the bar's end.
  mark.textOffset1 = -10;
  mark.textOffset2 = 3;
  GetMarkGeometry(f.score, nullptr, &mark, true, &bar, &shifted);
  EXPECT_EQ(shifted.right, 3);
  EXPECT_EQ(shifted.bottom, -10);
  // On a staff, five line spaces of 6 points above a 4-point margin.
  Portee staff = f.Staff();
  (*staff)->metrics.lineSpacingNominal = 6.0f;
  GetMarkGeometry(f.score, staff, &mark, true, &bar, &shifted);
  // The mark's own offset adds to the staff's distance: -10 - 26 - 4 = -40.
  EXPECT_EQ(shifted.bottom, -10 + (4 - 30) - 4);
}

TEST(MarkGeometry, VoltasStackTheTextsOfOneBar) {
  InstalledFontScope fonts;
  const int32_t font = fonts.font;
  if (font < 0) GTEST_SKIP() << "no installed font";
  LayoutFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  auto add = [&](int t, int bar, bool atStart, const char* text) {
    const int i = AddRenvoi(f.score, t, bar, atStart, false);
    EXPECT_GE(i, 0);
    return i;
  };
  add(9, 1, true, "");             // ending start, "$[$#"
  add(21, 1, true, "");            // bar line of style 9 at the start
  add(11, 1, true, "");            // segno sign
  add(13, 1, false, "");           // "Fine" at the bar's end
  add(11, 2, true, "");            // a segno of another bar
  for (int i = 0; i < RenvoiCount(f.score); ++i) {
    RenvoiRecord& m = Renvois(f.score)[i];
    m.textStyle.font = static_cast<int16_t>(font);
    // An ending of no pass shows an empty label, so one pass is set to give it a text to line up
    // with.
    if (m.kind == kRenvoiEndingStart) m.passFlags[0] = 1;
    if (m.barLineStyle == 9) std::snprintf(m.text, sizeof m.text, "%s", "||");
    // All marks start from the same offset, so any other value afterwards belongs to a mark that
    // PlaceVoltas moved.
    m.textOffset1 = 2;
  }
  // Marks are looked up once all are added, so the test does not depend on where an insertion puts
  // them or what it shifts.
  auto find = [&](int32_t kind, int bar, int32_t style) {
    for (int i = 0; i < RenvoiCount(f.score); ++i) {
      const RenvoiRecord& m = Renvois(f.score)[i];
      if (m.kind == kind && m.bar == bar && m.barLineStyle == style) return i;
    }
    return -1;
  };
  const int ending = find(kRenvoiEndingStart, 1, 0), barLine = find(kRenvoiNone, 1, 9);
  const int segno = find(kRenvoiSegno, 1, 0), fine = find(kRenvoiFine, 1, 0), other = find(kRenvoiSegno, 2, 0);
  ASSERT_TRUE(ending >= 0 && barLine >= 0 && segno >= 0 && fine >= 0 && other >= 0)
      << ending << " " << barLine << " " << segno << " " << fine << " " << other;
  Rect bar{}, endingText{}, barLineText{};
  // Both boxes are taken before PlaceVoltas rewrites the offsets they are compared with.
  GetMarkGeometry(f.score, nullptr, &Renvois(f.score)[ending], false, &bar, &endingText);
  GetMarkGeometry(f.score, nullptr, &Renvois(f.score)[barLine], false, &bar, &barLineText);
  const int32_t h = barLineText.bottom - barLineText.top;
  ASSERT_GT(h, 0);
  // One member's index is enough to place the others on the same side of the bar. The sign rises
  // by the height of the bar line's text: with h = 12 it would go from 2 to -10.
  PlaceVoltas(f.score, segno);
  // The bar line's text lines up with the ending's label, the sign goes above.
  EXPECT_EQ(Renvois(f.score)[barLine].textOffset1, endingText.top);
  EXPECT_EQ(Renvois(f.score)[segno].textOffset1, 2 - h);
  EXPECT_EQ(Renvois(f.score)[ending].textOffset1, 2);
  // Marks of the bar's other side and of other bars stay.
  EXPECT_EQ(Renvois(f.score)[fine].textOffset1, 2);
  EXPECT_EQ(Renvois(f.score)[other].textOffset1, 2);
  // The indices just outside the table, -1 and the count, must be accepted; nothing is checked but
  // that the calls return.
  PlaceVoltas(f.score, -1);
  PlaceVoltas(f.score, RenvoiCount(f.score));
}

}  // namespace mark_geometry_test
